#!/usr/bin/env python3
"""Prints the constants of the string hash (foundation/StringHash.h): the two start words and the
256-entry byte table, every entry below 2^20 and all entries distinct.

The values were generated once with this script and committed as literals. They must never change:
saved files carry hashes computed with them. The script is kept to show where they came from."""

MASK64 = (1 << 64) - 1


def splitmix64(state):
    while True:
        state = (state + 0x9E3779B97F4A7C15) & MASK64
        z = state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        yield z ^ (z >> 31)


def constants(seed=0x536B696D77696E67):  # "Skimwing"
    gen = splitmix64(seed)
    h1 = next(gen) >> 32
    h2 = next(gen) >> 32
    table, seen = [], set()
    while len(table) < 256:
        v = next(gen) >> 44  # top 20 bits
        if v not in seen:
            seen.add(v)
            table.append(v)
    return h1, h2, table


def main():
    h1, h2, table = constants()
    print("inline constexpr uint32_t StringHashStart1 = 0x%08Xu;" % h1)
    print("inline constexpr uint32_t StringHashStart2 = 0x%08Xu;" % h2)
    print("inline constexpr uint32_t StringHashTable[256] = {")
    for row in range(0, 256, 8):
        print("    " + ", ".join("0x%05Xu" % v for v in table[row:row + 8]) + ",")
    print("};")


if __name__ == "__main__":
    main()
