#!/usr/bin/env python3
"""Golden matrices for RalMatrixTest.cpp, computed in double precision from the fixed-function rules:
column-major 4x4 matrices, every operation multiplies on the right (current := current x T) with T as
glTranslatef, glScalef, glRotatef, glFrustum and glOrtho define it. Run it and paste the output into the test."""
import math


def identity():
    return [1.0 if i % 5 == 0 else 0.0 for i in range(16)]


def mul(a, b):
    r = [0.0] * 16
    for c in range(4):
        for row in range(4):
            r[c * 4 + row] = sum(a[k * 4 + row] * b[c * 4 + k] for k in range(4))
    return r


def translate(x, y, z):
    m = identity()
    m[12], m[13], m[14] = x, y, z
    return m


def scale(x, y, z):
    m = identity()
    m[0], m[5], m[10] = x, y, z
    return m


def rotate(angle, x, y, z):
    n = math.sqrt(x * x + y * y + z * z)
    x, y, z = x / n, y / n, z / n
    a = math.radians(angle)
    c, s = math.cos(a), math.sin(a)
    k = 1 - c
    rows = [[x * x * k + c, x * y * k - z * s, x * z * k + y * s],
            [y * x * k + z * s, y * y * k + c, y * z * k - x * s],
            [x * z * k - y * s, y * z * k + x * s, z * z * k + c]]
    m = identity()
    for row in range(3):
        for col in range(3):
            m[col * 4 + row] = rows[row][col]
    return m


def frustum(l, r, b, t, n, f):
    m = [0.0] * 16
    m[0] = 2 * n / (r - l)
    m[5] = 2 * n / (t - b)
    m[8] = (r + l) / (r - l)
    m[9] = (t + b) / (t - b)
    m[10] = -(f + n) / (f - n)
    m[11] = -1.0
    m[14] = -2 * f * n / (f - n)
    return m


def ortho(l, r, b, t, n, f):
    m = identity()
    m[0] = 2 / (r - l)
    m[5] = 2 / (t - b)
    m[10] = -2 / (f - n)
    m[12] = -(r + l) / (r - l)
    m[13] = -(t + b) / (t - b)
    m[14] = -(f + n) / (f - n)
    return m


def perspective(w, h, fovy, n, f, aspect):
    if aspect <= 0:
        aspect = w / h
    ymax = math.tan(fovy * math.pi / 360) * n
    return frustum(-ymax * aspect, ymax * aspect, -ymax, ymax, n, f)


def chain(*ms):
    m = identity()
    for t in ms:
        m = mul(m, t)
    return m


ARBITRARY = [1, 2, 3, 0, -1, 0.5, 2, 0, 0.25, -3, 1, 0, 4, 5, 6, 1]

cases = [
    ("TranslateRotateScale", chain(translate(1, 2, 3), rotate(30, 0, 0, 1), scale(2, 3, 4))),
    ("RotateAxisThenTranslate", chain(rotate(45, 1, 1, 0), translate(5, 0, 0))),
    ("TranslateThenMultMatrix", chain(translate(1, 0, 0), ARBITRARY)),
    ("PerspectiveAspectFromSize", chain(perspective(800, 600, 60, 1, 100, 0))),
    ("PerspectiveGivenAspect", chain(perspective(800, 600, 60, 1, 100, 1.5))),
    ("TranslateThenPerspective", chain(translate(0, 0, -5), perspective(640, 480, 90, 0.5, 50, -1))),
    ("OrthoLayout", chain(ortho(0, 480, 320, 0, -1, 1))),
    ("ScaleThenOrtho", chain(scale(2, 2, 1), ortho(-1, 3, -2, 2, 0, 10))),
    ("TranslateThenFrustum", chain(translate(0, 0, -5), frustum(-1, 2, -3, 4, 1, 10))),
]

for name, m in cases:
    print("    {\"%s\", {%s}}," % (name, ", ".join("%.9g" % v for v in m)))

m = cases[0][1]
p = (1.0, 1.0, 1.0)
out = [m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] for r in range(3)]
print("TransformPoint of (1, 1, 1) by TranslateRotateScale: {%s}" % ", ".join("%.9g" % v for v in out))
