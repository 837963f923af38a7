#!/usr/bin/env python3
"""Golden values for ViewportTest.cpp, computed from the letterbox rules with single-precision rounding emulated
where the engine's values are floats (design size, metric scale, products with them) and double precision where
they are doubles (the aspect argument and everything combined with it)."""
import math
import struct


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def trunc(v):
    return int(math.trunc(v))


def update_viewport(W, H, DW, DH, M, aspect, fill):
    DW, DH, M = f32(DW), f32(DH), f32(M)
    if fill:
        mdw = f32(M * DW)
        width = trunc(mdw)
        height = trunc(DH)
        x = trunc(f32(W - mdw) * 0.5)
        y = trunc(f32(H - DH) * 0.5)
        width, height = max(width, 1), max(height, 1)
    else:
        if aspect < 0:
            width, height = trunc(DW), trunc(DH)
        else:
            width = trunc(aspect * DH)
            height = trunc(DH)
            if f32(width) > DW:
                width = trunc(DW)
                height = trunc(DW / aspect)
            width = width or 1
            height = height or 1
        width = max(trunc(f32(width * M)), 1)
        x = int((W - width) / 2)
        y = int((H - height) / 2)
    return x, y, width, height


ASPECT = f32(16.0 / 9.0)  # the design aspect as the game holds it, widened to double
CASES = [
    # W, H, DW, DH, M, aspect, fill
    (1280, 800, 1280, 800, 1.0, ASPECT, False),
    (1024, 768, 1024, 768, 1.0, ASPECT, False),
    (1024, 768, 1024, 768, 1.0, ASPECT, True),
    (1100, 600, 600 * 16 / 9, 600, 1.0, ASPECT, False),
    (1027, 768, 1024, 768, 1.0, ASPECT, False),
    (1100, 600, 600 * 16 / 9, 600, 1.0, -1.0, False),
    (1, 1, 1, 0.75, 1.0, ASPECT, False),
    (1280, 720, 640, 360, 2.0, ASPECT, False),
    (1280, 720, 640, 360, 2.0, ASPECT, True),
    (1024, 768, 1024, 768, 1.0, 0.0, False),
    (1024, 768, 1024, 768, 1.0, 1e30, False),
    (1, 1, 1, 0.75, 1.0, ASPECT, True),
]

if __name__ == "__main__":
    for W, H, DW, DH, M, aspect, fill in CASES:
        x, y, w, h = update_viewport(W, H, DW, DH, M, aspect, fill)
        print(f"{{{W}, {H}, {f32(DW)!r}f, {f32(DH)!r}f, {M}f, {aspect!r}, {str(fill).lower()}, {x}, {y}, {w}, {h}}},")
