#!/usr/bin/env python3
"""Golden values for ProtectedTextTest.cpp, computed from the container's rules, not from the C++ code.

Scramble of m bytes s[0..m-1] under key K, with L = m & 0xFF: prev = L, j = 0; for i from m-1 down to 0:
out[i] = s[i] ^ prev ^ K[j] ^ L; prev = out[i]; j advances and wraps at the key's end.
Escape: 0x00 -> FF FD, 0xFF -> FF FE. Checksum: sum(scrambled) * len(scrambled) mod 2^32, "%08X".
Marker "QVTXT1++", last character '-' when the body is compressed.
"""


def scramble(data: bytes, key: bytes) -> bytes:
    m = len(data)
    length_byte = m & 0xFF
    out = bytearray(m)
    prev = length_byte
    j = 0
    for i in range(m - 1, -1, -1):
        out[i] = data[i] ^ prev ^ key[j] ^ length_byte
        prev = out[i]
        j = (j + 1) % len(key)
    return bytes(out)


def descramble(data: bytes, key: bytes) -> bytes:
    m = len(data)
    length_byte = m & 0xFF
    out = bytearray(m)
    prev = length_byte
    j = 0
    for i in range(m - 1, -1, -1):
        out[i] = data[i] ^ length_byte ^ key[j] ^ prev
        prev = data[i]
        j = (j + 1) % len(key)
    return bytes(out)


def escape(data: bytes) -> bytes:
    out = bytearray()
    for b in data:
        if b == 0x00:
            out += b"\xff\xfd"
        elif b == 0xFF:
            out += b"\xff\xfe"
        else:
            out.append(b)
    return bytes(out)


def container(text: bytes, key: bytes, framed: bytes = None) -> bytes:
    body = framed if framed is not None else text
    s = scramble(body, key)
    checksum = (sum(s) * len(s)) % (1 << 32)
    marker = b"QVTXT1+-" if framed is not None else b"QVTXT1++"
    return escape(s) + b"%08X" % checksum + marker


def c_literal(data: bytes) -> str:
    return '"' + "".join("\\x%02X" % b for b in data) + '"'


if __name__ == "__main__":
    key = b"ab"
    # Three bytes: the key wraps after two, and the result is not symmetric, so a wrong direction shows.
    print("scramble 41 42 43 under 'ab':", scramble(b"ABC", key).hex(" "))
    print("container 'Hi!' under 'ab':", c_literal(container(b"Hi!", key)))
    # Plain bytes chosen so that their scrambled form holds 0x00 and 0xFF: escaping is exercised.
    data = descramble(bytes([0x00, 0xFF, 0x41, 0xFF, 0x00]), key)
    assert scramble(data, key) == bytes([0x00, 0xFF, 0x41, 0xFF, 0x00])
    print("plain bytes scrambling to 00 FF 41 FF 00 under 'ab':", data.hex(" "))
    print("container of those bytes:", c_literal(container(data, key)))
    # A compressed container with a hand-built frame: filler, size 12 (LE), then the stream
    # flag 0x08 (items 0-2 literals, item 3 a match), 'a' 'b' 'c', match length 9 offset 3: A = (9-3)<<2 = 0x18, B = 3.
    framed = b"\x00\x00\x00" + (12).to_bytes(4, "little") + b"\x08abc\x18\x03"
    print("compressed 'abcabcabcabc' with a hand-built frame:", c_literal(container(b"abcabcabcabc", key, framed)))
