#!/usr/bin/env python3
"""Expected Base64 results for TextEncodingTest.cpp, written from the encoding rules, not from the C++ code.

Encoding uses Python's own base64 module. Decoding follows the framework's rules: groups of four characters give
three bytes; at the first '=' the unfinished group is completed with zeros and gives (characters read - 1) bytes,
none when the '=' opens a group; at the end without '=' an unfinished group is dropped; characters outside the
alphabet decode as 255 and are combined like any other six-bit value, each output byte cut to eight bits.
"""
import base64

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def decode(text):
    out = bytearray()
    quad = []
    for ch in text:
        if ch == "=":
            if len(quad) >= 2:
                n = len(quad) - 1
                q = quad + [0] * (4 - len(quad))
                out += group(q)[:n]
            return bytes(out)
        quad.append(ALPHABET.index(ch) if ch in ALPHABET else 255)
        if len(quad) == 4:
            out += group(quad)
            quad = []
    return bytes(out)


def group(q):
    return bytes([((q[0] << 2) | (q[1] >> 4)) & 255, ((q[1] << 4) | (q[2] >> 2)) & 255, ((q[2] << 6) | q[3]) & 255])


def c_literal(data):
    return '"' + "".join("\\x%02x" % b for b in data) + '"'


encode_cases = [b"", b"a", b"ab", b"abc", b"abcd", b"\x00\xff\xfe", b"\xfb\xff", bytes(range(10))]
print("// encode: bytes, length, text")
for data in encode_cases:
    print("{%s, %d, \"%s\"}," % (c_literal(data), len(data), base64.b64encode(data).decode()))

decode_cases = ["YWJj", "YQ==", "YQ", "YWI=", "YQ=", "=", "YWJj=", "Y===", "YWJjZA==", "Y!Jj", "AP/+", ""]
print("// decode: text, bytes, length")
for text in decode_cases:
    data = decode(text)
    print("{\"%s\", %s, %d}," % (text, c_literal(data), len(data)))
