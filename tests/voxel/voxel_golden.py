#!/usr/bin/env python3
"""Golden values for the voxel tests, computed from the written rules of the voxel engine (not from its code).

Run: python3 tests/voxel/voxel_golden.py
"""

# Shading: face colour = floor(channel * c / 35); c = 32 top, 26 left, 24 bottom, 28 right; front unchanged.
SHADES = {"front": 35, "top": 32, "left": 26, "bottom": 24, "right": 28}


def shade(channel, face):
    return channel * SHADES[face] // 35


def darken_rows():
    return [[i * c // 35 for i in range(256)] for c in (32, 26, 24, 28)]


# Cube corners relative to the voxel, and the faces (neighbour bit, corners of two triangles), front first.
CORNERS = [(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1), (0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
FACES = [(32, "front", [2, 3, 0, 1, 2, 0]), (2, "left", [4, 0, 3, 7, 4, 3]), (4, "right", [2, 1, 5, 6, 2, 5]),
         (8, "bottom", [1, 0, 4, 5, 1, 4]), (16, "top", [7, 3, 2, 6, 7, 2])]


def carve_count(r, sphere):
    n = 0
    for z in range(-r, r + 1):
        for y in range(-r, r + 1):
            for x in range(-r, r + 1):
                if not sphere or x * x + y * y + z * z <= r * r:
                    n += 1
    return n


def raw_file(size, indices, palette):
    """size (X, Y, Z); indices in file order; palette: dict index -> (p0, p1, p2)."""
    X, Y, Z = size
    out = bytearray()
    for v in size:
        out += v.to_bytes(4, "little")
    out += bytes(indices)
    pal = bytearray(768)
    for i, (a, b, c) in palette.items():
        pal[3 * i:3 * i + 3] = bytes((a, b, c))
    return bytes(out + pal)


def convert(size, indices, palette):
    """The model after loading: size (Z, X, Y); file (x, y, z) -> model (z, X-1-x, y); value * 4 | alpha."""
    X, Y, Z = size
    model = {}
    for z in range(Z):
        for y in range(Y):
            for x in range(X):
                idx = indices[x + X * y + X * Y * z]
                if idx == 255:
                    v = 0
                else:
                    p = palette.get(idx, (0, 0, 0))
                    v = p[0] | p[1] << 8 | p[2] << 16 | 0xFF000000
                    v = ((v * 4) & 0xFFFFFFFF) | 0xFF000000
                model[(z, X - 1 - x, y)] = v
    return (Z, X, Y), model


def crafted_visible(w=16):
    """Visible voxels of a w^3 chunk filled where (x + 2y + 3z + 5) mod 6 != 0: a voxel shows when its x-1, x+1,
    y-1, y+1 or z+1 neighbour is empty or outside the chunk (the back face never shows)."""
    def solid(x, y, z):
        return 0 <= x < w and 0 <= y < w and 0 <= z < w and (x + 2 * y + 3 * z + 5) % 6 != 0
    n = 0
    for z in range(w):
        for y in range(w):
            for x in range(w):
                if solid(x, y, z) and not all(solid(*p) for p in
                                              ((x - 1, y, z), (x + 1, y, z), (x, y - 1, z), (x, y + 1, z), (x, y, z + 1))):
                    n += 1
    return n


if __name__ == "__main__":
    print("255 shaded top/left/bottom/right:", [shade(255, f) for f in ("top", "left", "bottom", "right")])
    c = (200, 100, 50)
    for face in ("front", "top", "left", "bottom", "right"):
        print("colour", c, face, tuple(shade(ch, face) for ch in c))
    print("indices of a lone voxel:", [i for _, _, cs in FACES for i in cs])
    print("crafted 16^3 pattern visible voxels:", crafted_visible(), "capacity", 16 ** 3 - 14 ** 3 // 4)
    print("carve r=2 sphere/box:", carve_count(2, True), carve_count(2, False))
    print("carve r=1 sphere, r=3 sphere:", carve_count(1, True), carve_count(3, True))
    print("raw 2x1x3 file size:", len(raw_file((2, 1, 3), [255] * 6, {})))
    print("palette (63, 0, 32) ->", hex(convert((1, 1, 1), [7], {7: (63, 0, 32)})[1][(0, 0, 0)]))
    size, model = convert((4, 1, 2), list(range(8)), {i: (i, 2 * i, 3 * i) for i in range(8)})
    print("4x1x2 model size:", size, "file (0,0,1) = index 4 at model (1,3,0):", hex(model[(1, 3, 0)]))
    print("hostile header 769546 x 494770 x 48448661 modulo 2^64:", (769546 * 494770 * 48448661) % 2 ** 64)
    print("model voxels:", {k: hex(v) for k, v in sorted(model.items())})
