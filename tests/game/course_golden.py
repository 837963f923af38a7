#!/usr/bin/env python3
"""Golden values for CourseGeneratorTest.cpp, computed from the course rules rather than from the generator's code.

The seeded generator is the framework's Mersenne Twister variant (tests/foundation/random_golden.py). Every float
operation is rounded to single precision in the written order, as the course demands:
  ground  = NextFloat * 0.5 * 48
  size    = Next mod 3 + 2, raised to the difficulty's minimum
  passage = (size + 1) + NextFloat * factor[size] * 48
  object roll; on success an on-floor roll, then a kind roll (rolls are Next mod 100 + 1, succeeding when < chance)
  tunnel: a roll when the previous record has no tunnel, else counting down to a record that ends the tunnel
  tunnel or tunnel end: passage + 5 and ground = NextFloat * 5; after a tunnel end ground = NextFloat * 5 again
  passage capped at 27
Building segments first..4 draws once per tunnel segment (the block choice), then once per even column from 16*first
to 75 (the decoration), plus once more when that number AND the decoration mask is not 0 (the depth).

Writes tests/game/CourseGolden.inc: for each difficulty and decoration mask (quality classes 0, 1-2, 3, 4) the first
40 records; for mask 7 the column heights trunc(max(G(c/16), 2)) of every built column and every coin placement.
The file opens with a line that names this script and says not to edit it; GeneratedFiles.CourseGolden writes it
again into the build folder and fails when the committed one differs.

usage: course_golden.py [<output file>]   (tests/game/CourseGolden.inc unless given)
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "foundation"))
from random_golden import Generator  # noqa: E402


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def next_float(g):
    v = struct.unpack("<f", struct.pack("<I", (g.next() & 0x007FFFFF) | 0x3F800000))[0]
    return f32(v - 1.0)


def roll(g):
    return g.next() % 100 + 1


F = f32
FACTOR = [F(0.4), F(0.4), F(0.4), F(0.375), F(0.35)]
# seed, minimum passage size, object, on-floor, flower, mushroom, bomb, tunnel
DIFFICULTIES = [
    (265765, 4, 50, 80, 50, 30, 20, 5),
    (497765, 3, 30, 70, 50, 25, 25, 10),
    (865765, 2, 20, 50, 50, 20, 30, 10),
]
MASKS = [0, 1, 5, 7]


class Record:
    def __init__(self):
        self.on_floor = False
        self.reset()

    def reset(self):
        self.ground = 0.0
        self.passage = 0.0
        self.size = 2
        self.flower = self.mushroom = self.bomb = False
        self.tunnel = 0
        self.tunnel_end = False

    def copy(self):
        r = Record()
        r.__dict__.update(self.__dict__)
        return r


def catmull_rom(p0, p1, p2, p3, t):
    if t <= 0:
        return p1
    if t >= 1:
        return p2
    t2 = F(t * t)
    t3 = F(t2 * t)
    a = F(2 * p1)
    b = F(F(p2 - p0) * t)
    c = F(F(F(F(2 * p0) - F(5 * p1)) + F(4 * p2)) - p3)
    d = F(F(F(F(3 * p1) - p0) - F(3 * p2)) + p3)
    s = F(F(F(a + b) + F(c * t2)) + F(d * t3))
    return F(0.5 * s)


class Course:
    def __init__(self, difficulty, mask):
        self.p = DIFFICULTIES[difficulty]
        self.mask = mask
        self.records = [Record() for _ in range(8)]
        self.generated = 0
        self.coins = 0
        self.gen = None
        self.log = []      # every record in the order generated
        self.heights = []  # per build, the column heights of the built columns
        self.placed = []   # per build, the coins (x, y, dx, dy, tag)
        self.curves = []   # first build: (G, P) at every column, unrounded

    def generate(self):
        seed, minimum, obj, floor, flower, mushroom, bomb, tunnel = self.p
        if self.generated == 0:
            self.gen = Generator(seed)
        g = self.gen
        self.records = self.records[1:] + [self.records[7].copy()]
        r = self.records[7]
        r.reset()
        prev = self.records[6]
        self.generated += 1
        r.ground = F(F(next_float(g) * 0.5) * 48)
        r.size = max(g.next() % 3 + 2, minimum)
        r.passage = F(F(r.size + 1) + F(F(next_float(g) * FACTOR[r.size]) * 48))
        if roll(g) < obj:
            r.on_floor = roll(g) < floor
            k = roll(g)
            if k < flower:
                r.flower = True
            elif k - flower < mushroom:
                r.mushroom = True
            else:
                r.bomb = k - flower - mushroom < bomb
        if prev.tunnel == 0:
            if roll(g) < tunnel:
                r.tunnel = 5
        else:
            r.tunnel = prev.tunnel - 1
            r.tunnel_end = r.tunnel == 0
        if r.tunnel > 0 or r.tunnel_end:
            r.passage = F(r.passage + 5)
            r.ground = F(next_float(g) * 5)
        if prev.tunnel_end:
            r.ground = F(next_float(g) * 5)
        r.passage = min(r.passage, 27.0)
        self.log.append(r.copy())

    def curve(self, s, field, t):
        v = [getattr(self.records[s + i], field) for i in range(4)]
        return catmull_rom(v[0], v[1], v[2], v[3], t)

    def build(self, first):
        heights = []
        for s in range(first, 5):
            for c in range(16):
                if first == 0:
                    t = F(c / 16.0)
                    self.curves.append((self.curve(s, "ground", t), self.curve(s, "passage", t)))
                heights.append(int(max(self.curve(s, "ground", F(c / 16.0)), 2.0)))
        for s in range(first, 5):
            if self.records[s].tunnel > 0:
                self.gen.next()
        for x in range(16 * first, 76, 2):
            if self.gen.next() & self.mask:
                self.gen.next()
        coins = []
        for s in range(max(first, 3), 5):
            half = int(F(4 * self.curve(s, "passage", 0.5)))
            if self.records[s].tunnel == 0:
                self.coins += 1
                coins.append((64 * s, int(F(4 * self.curve(s, "passage", 0.0))), -1, -5, 0x10 | (self.coins & 7)))
                self.coins += 1
                coins.append((64 * s + 32, half, -1, -5, 0x10 | (self.coins & 7)))
            else:
                self.coins += 1
                coins.append((64 * s + 32, half, 10, -8, 0x10 | (self.coins & 7)))
        self.heights.append(heights)
        self.placed.append(coins)

    def next_segments(self):
        if self.generated == 0:
            for _ in range(8):
                self.generate()
            self.build(0)
        else:
            self.generate()
            self.build(4)


RECORDS = 40
BUILDS = RECORDS - 7  # the first build holds 8 records, each later one adds one


def main(path):
    out = ["// Generated by tests/game/course_golden.py from the course rules it holds and tests/foundation/"
           "random_golden.py; do not edit: run python3 tests/game/course_golden.py",
           "// ground bits, passage bits, passage size, tunnel, flags (1 flower, 2 mushroom, 4 bomb, 8 on floor,"
           " 16 tunnel end)",
           "static const GoldenRecord kGoldenRecords[3][4][%d] = {" % RECORDS]
    heights = {}
    coins = {}
    curves = {}
    for d in range(3):
        out.append("    {")
        for mask in MASKS:
            c = Course(d, mask)
            for _ in range(BUILDS):
                c.next_segments()
            assert len(c.log) == RECORDS
            out.append("        {")
            for r in c.log:
                flags = (r.flower * 1) | (r.mushroom * 2) | (r.bomb * 4) | (r.on_floor * 8) | (r.tunnel_end * 16)
                out.append("            {0x%08Xu, 0x%08Xu, %d, %d, %d}," % (bits(r.ground), bits(r.passage), r.size,
                                                                            r.tunnel, flags))
            out.append("        },")
            if mask == 7:
                heights[d] = c.heights
                curves[d] = c.curves
                coins[d] = c.placed
        out.append("    },")
    out.append("};")
    columns = 80 + (BUILDS - 1) * 16
    out.append("// Column heights trunc(max(G, 2)) of every built column, mask 7: 80 for the first build, 16 per later one.")
    out.append("static const uint8_t kGoldenHeights[3][%d] = {" % columns)
    for d in range(3):
        flat = [h for build in heights[d] for h in build]
        assert len(flat) == columns
        out.append("    {" + ", ".join(str(h) for h in flat) + "},")
    out.append("};")
    out.append("// G and P at every column of the first build (t = c/16), mask 7, as float bits.")
    out.append("static const uint32_t kGoldenCurves[3][80][2] = {")
    for d in range(3):
        out.append("    {" + ", ".join("{0x%08Xu, 0x%08Xu}" % (bits(g), bits(p)) for g, p in curves[d]) + "},")
    out.append("};")
    out.append("// Coins per build, mask 7: build, x, y (placement), offset x, offset y, tag.")
    for d in range(3):
        rows = []
        for b, placed in enumerate(coins[d]):
            for (x, y, dx, dy, tag) in placed:
                rows.append("    {%d, %d, %d, %d, %d, 0x%02X}," % (b, x, y, dx, dy, tag))
        out.append("static const GoldenCoin kGoldenCoins%d[] = {" % d)
        out.extend(rows)
        out.append("};")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), "CourseGolden.inc"))
