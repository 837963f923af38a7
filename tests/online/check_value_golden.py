#!/usr/bin/env python3
"""Check values of leaderboard rows for LeaderboardTest.cpp, from the rule: string hash of the stored name plus
string hash of the value printed as an unsigned decimal number, modulo 2^32. The hash is the independent one of
tests/foundation/string_hash_golden.py."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "foundation"))
from string_hash_golden import hash64  # noqa: E402


def check(name, value):
    return (hash64(name) + hash64(b"%d" % value)) & 0xFFFFFFFF


for name, value in [(b"You", 1000), (b"Bo & co", 800), (b"", 18446744073709551615), (b"It's", 7)]:
    print('{"%s", %du, %du},' % (name.decode(), value, check(name, value)))

# A name an older version saved whole (it took the malformed run C0 80 80 80 for one character) that is 64 characters
# before its end now: its check is over all 67 bytes.
older = b"a" * 60 + b"\xc0\x80\x80\x80" + b"bcd"
print("older malformed name, 1000: %du" % check(older, 1000))
