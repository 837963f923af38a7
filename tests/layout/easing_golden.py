#!/usr/bin/env python3
"""Expected easing and Catmull-Rom values for LayoutValuesTest.cpp, computed from the curve definitions."""
import math

def f32(x):
    import struct
    return struct.unpack('f', struct.pack('f', x))[0]

PI = f32(3.1415927)
HALF = f32(1.5707964)

def ease(name, t):
    t = f32(t)
    if name == 'hard':
        return 0.0 if t < f32(0.99999) else 1.0
    if name == 'sin':
        return math.sin(f32(t * HALF))
    if name == 'cos':
        return 1 - math.cos(f32(t * HALF))
    if name == 'sin2':
        return math.sin(f32(f32(t * t) * HALF))
    if name == 'cos2':
        return 1 - math.cos(f32(f32(t * t) * HALF))
    if name == 'sqr':
        return t * t
    if name == 'wave':
        return 0.5 * (1 - math.cos(f32(PI * t))) if t <= 0.5 else 0.5 + 0.5 * math.sin(f32(PI * f32(t - 0.5)))
    if name == 'waveinv':
        return 0.5 * math.sin(f32(PI * t)) if t <= 0.5 else 1 - 0.5 * math.sin(f32(PI * f32(1 - t)))
    return t

def catmull(p0, p1, p2, p3, t):
    if t <= 0: return p1
    if t >= 1: return p2
    t2 = t * t; t3 = t2 * t
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 + (-p0 + 3 * p1 - 3 * p2 + p3) * t3)

for name in ['lerp', 'hard', 'sin', 'cos', 'sin2', 'cos2', 'sqr', 'wave', 'waveinv', 'spline', 'unknown']:
    for t in ([0.0, 0.3, 0.5, 0.75, 1.0] + ([0.99998, 0.99999] if name == 'hard' else [])):
        print('{"%s", %.6ff, %.7ff},' % (name, t, ease(name, t)))
for args in [(4, 4, 4, 4, 0.3), (0, 0, 1, 1, 0.5), (0, 1, 2, 3, 0.25), (0, 1, 3, 2, 0.75), (5, 1, 2, 9, 0.0), (5, 1, 2, 9, 1.0)]:
    print('{%g, %g, %g, %g, %.6ff, %.7ff},' % (args + (catmull(*args),)))
