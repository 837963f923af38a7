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


def lz_compress_block(data: bytes) -> bytes:
    """The compressor's steps with every slot starting at position 0 (our choice for the initial contents)."""
    n = len(data)
    slot = [0] * 256
    out = bytearray()
    p = 0
    items = 8
    flag_pos = 0
    while p < n:
        if items == 8:
            # Abandon once the output has reached n - 17 bytes (never for a negative threshold: n < 17 abandons).
            if len(out) >= n - 17:
                return bytes(data)
            flag_pos = len(out)
            out.append(0)
            items = 0
        if n - p >= 66:
            h = ((data[p] + 13) ^ (data[p + 1] - 13) ^ data[p + 2]) & 0xFF
            offset = (p - slot[h]) & 0x3FF
            slot[h] = p
            c = p - offset
            if c >= 0 and c != p and data[c:c + 3] == data[p:p + 3]:
                length = 3
                while length < 66 and data[c + length] == data[p + length]:
                    length += 1
                out[flag_pos] |= 1 << items
                out.append(((length - 3) << 2) | (offset >> 8))
                out.append(offset & 0xFF)
                p += length
                items += 1
                continue
        out.append(data[p])
        p += 1
        items += 1
    return bytes(out)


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
    # The compressor's own stream for twelve similar rows (matches, literals and the 66-byte literal tail).
    rows = b"".join(b'<item id="%d" value="row"/>' % (i % 4) for i in range(12))
    print("LZCompressBlock of the twelve rows:", len(rows), "->", c_literal(lz_compress_block(rows)))
    # The game's own key, which must never change: files written with it are read back with it.
    game_key = b"hollowmere/skimwing/container/key-0001"
    print("container 'settings' under the game's key:", c_literal(container(b"settings", game_key)))
