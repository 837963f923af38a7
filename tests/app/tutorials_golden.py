#!/usr/bin/env python3
"""Expected arrow values of the tutorial window, worked out from the placement rules in single precision.

Directions count from up, clockwise, with y growing downwards; the arrow's diagonal is the length of the arrow size
made square by its larger side; the offset runs from the target back along the arrow by half that diagonal.
"""
import math
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def arrow(target, coords, arrow_size=(128.0, 128.0)):
    cx, cy = f32((coords[0] + coords[2]) * 0.5), f32((coords[1] + coords[3]) * 0.5)
    dx, dy = f32(target[0] - cx), f32(target[1] - cy)
    length = f32(math.sqrt(f32(dx * dx + dy * dy)))
    angle = f32(math.degrees(math.atan2(dx, -dy)))
    side = max(arrow_size)
    diagonal = f32(math.sqrt(f32(f32(side * side) + f32(side * side))))
    ux, uy = f32(dx / length), f32(dy / length)
    half = f32(-0.5 * diagonal)
    return {'angle': '%f' % angle, 'offset_x': '%f' % f32(ux * half), 'offset_y': '%f' % f32(uy * half),
            'diagonal': '%f' % diagonal}


if __name__ == '__main__':
    # Straight below the centre, no "arrow" item.
    print(arrow((240.0, 700.0), (0.0, 0.0, 480.0, 800.0)))
    # Left of the centre with a 400 x 300 arrow item.
    print(arrow((200.0, 400.0), (0.0, 0.0, 480.0, 800.0), (400.0, 300.0)))
