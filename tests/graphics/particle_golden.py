#!/usr/bin/env python3
"""Golden values for ParticleEffectTest, computed from the simulation rules in 32-bit floats.

One emitter: a point at (1, 1, 0), rate 1, fixed start and end direction (1, 2, 0) with speed 3, fixed
acceleration (0, -4, 0), life 2, fade in 0.5, fade out 0.5, angle 0, size 1, colour #ff804020 at start and end.
Trigger, then three updates of 0.1 s: the first one emits one particle (the accumulator goes from 1 to 1.1).
Every operation is rounded to a 32-bit float in the order the rules write it.
"""
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def mul(a, b):
    return f32(f32(a) * f32(b))


def add(a, b):
    return f32(f32(a) + f32(b))


def sub(a, b):
    return f32(f32(a) - f32(b))


def div(a, b):
    return f32(f32(a) / f32(b))


t = f32(0.1)
inv255 = div(1.0, 255.0)
start_alpha = mul(0x20, inv255)
red = mul(0xff, inv255)
green = mul(0x80, inv255)
blue = mul(0x40, inv255)

# Prepare multiplies the directions by the speeds.
vel = [mul(1, 3), mul(2, 3), mul(0, 3)]
acc = [0.0, -4.0, 0.0]
life = 2.0
inv_fade_in = div(1.0, 0.5)

pos = [1.0, 1.0, 0.0]
gained = list(acc)  # a newborn particle starts with its start acceleration as gained velocity
remaining = life
for step in range(3):
    if step > 0:
        remaining = sub(remaining, t)  # ageing; the newborn is not aged in the update that emits it
    for k in range(3):
        gained[k] = add(gained[k], mul(acc[k], t))
        pos[k] = add(pos[k], mul(add(vel[k], gained[k]), t))
    elapsed = sub(life, remaining)
    alpha = start_alpha
    if elapsed < 0.5:
        alpha = mul(mul(alpha, elapsed), inv_fade_in)
    print(f"after update {step + 1}: position ({pos[0]!r}, {pos[1]!r}, {pos[2]!r}) alpha {alpha!r}")


def to_byte(v):
    s = mul(v, 255.0)
    if not s > 0:
        return 0
    if s >= 255:
        return 255
    return int(s)


print("colour bytes", to_byte(red), to_byte(green), to_byte(blue), to_byte(alpha))
# Quad corners of size 1 at angle 0 around the centre: (-1, 1), (-1, -1), (1, 1), (1, -1).
print("corners", [(add(pos[0], dx), add(pos[1], dy)) for dx, dy in ((-1, 1), (-1, -1), (1, 1), (1, -1))])
