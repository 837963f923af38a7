#!/usr/bin/env python3
"""Expected texels of the DXT blocks in DdsTest.cpp, decoded from the S3TC rules independently of the C++ reader.

Prints one C++ array per block: 16 texels (row by row) of R, G, B, A.
"""


def widen565(c):
    r, g, b = (c >> 11) & 31, (c >> 5) & 63, c & 31
    return [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)]


def colours(block, dxt1, one_bit_alpha):
    c0 = block[0] | (block[1] << 8)
    c1 = block[2] | (block[3] << 8)
    a, b = widen565(c0), widen565(c1)
    if dxt1 and c0 <= c1:
        mid = [(x + y) >> 1 for x, y in zip(a, b)]
        return [a + [255], b + [255], mid + [255], [0, 0, 0, 0 if one_bit_alpha else 255]]
    c2 = [(2 * x + y + 1) // 3 for x, y in zip(a, b)]
    c3 = [(2 * y + x + 1) // 3 for x, y in zip(a, b)]
    return [a + [255], b + [255], c2 + [255], c3 + [255]]


def indices(block):
    bits = int.from_bytes(bytes(block[4:8]), "little")
    return [(bits >> (2 * i)) & 3 for i in range(16)]


def dxt1(block, one_bit_alpha):
    table = colours(block, True, one_bit_alpha)
    return [table[i] for i in indices(block)]


def dxt3(block):
    bits = int.from_bytes(bytes(block[0:8]), "little")
    table = colours(block[8:], False, False)
    out = []
    for i, index in enumerate(indices(block[8:])):
        a = (bits >> (4 * i)) & 15
        out.append(table[index][:3] + [a | (a << 4)])
    return out


def dxt5(block):
    a0, a1 = block[0], block[1]
    if a0 > a1:
        alphas = [a0, a1] + [((7 - k) * a0 + k * a1 + 3) // 7 for k in range(1, 7)]
    else:
        alphas = [a0, a1] + [((5 - k) * a0 + k * a1 + 2) // 5 for k in range(1, 5)] + [0, 255]
    bits = int.from_bytes(bytes(block[2:8]), "little")
    table = colours(block[8:], False, False)
    return [table[index][:3] + [alphas[(bits >> (3 * i)) & 7]] for i, index in enumerate(indices(block[8:]))]


RED_BLUE = [0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4]  # c0 red, c1 blue, indices 0 1 2 3 per row
EQUAL_GREEN = [0xE0, 0x07, 0xE0, 0x07, 0xE4, 0xE4, 0xE4, 0xE4]  # c0 = c1: three-colour mode
DXT3_ALPHA = [0xA0, 0x5F, 0x00, 0xFF, 0x12, 0x34, 0x56, 0x78]  # texel 0 nibble 0 ... texel 1 nibble 0xA
DXT5_EIGHT = [200, 100, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA]  # indices 0..7, 0..7
DXT5_SIX = [50, 150, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA]

CASES = {
    "kDxt1FourColour": dxt1(RED_BLUE, False),
    "kDxt1ThreeColour": dxt1(EQUAL_GREEN, False),
    "kDxt1ThreeColourAlpha": dxt1(EQUAL_GREEN, True),
    "kDxt3": dxt3(DXT3_ALPHA + RED_BLUE),
    "kDxt5EightAlphas": dxt5(DXT5_EIGHT + RED_BLUE),
    "kDxt5SixAlphas": dxt5(DXT5_SIX + RED_BLUE),
}

for name, texels in CASES.items():
    flat = ", ".join(str(v) for t in texels for v in t)
    print(f"const uint8_t {name}[64] = {{{flat}}};")
