// The 32-bit string hash by which the framework matches every name it looks up at run time (XML
// elements, layout variables, resources, sounds, settings and locale keys, file extensions).
// Every function is constexpr, so code can hold the hashes of the names it knows and switch on them.
#pragma once

#include <cstdint>

namespace QV {

// The start words and the byte table. Generated once by tools/make_string_hash_table.py and fixed
// for good: saved files (the leaderboard check values) carry hashes computed with them.
// clang-format off
inline constexpr uint32_t StringHashStart1 = 0x2A21D3BBu;
inline constexpr uint32_t StringHashStart2 = 0xD2F74660u;
inline constexpr uint32_t StringHashTable[256] = {
    0x90B04u, 0x0CBCEu, 0xEEEBFu, 0xEBD58u, 0x981D1u, 0x5A56Bu, 0x8C8FEu, 0x0BD6Cu,
    0xBDCC0u, 0x775E3u, 0x5751Cu, 0x56B7Cu, 0x97C67u, 0x49BDAu, 0x2FC93u, 0x6141Fu,
    0x8A11Fu, 0x3B7EAu, 0x62148u, 0x42EA9u, 0xA6375u, 0xFF132u, 0xF52D5u, 0xBB590u,
    0x3F83Au, 0xB166Bu, 0xB6908u, 0x59F93u, 0x3B233u, 0x24204u, 0xB23DDu, 0xD564Eu,
    0x923F9u, 0xAB411u, 0x2B7D0u, 0x6784Cu, 0xBB18Au, 0x26AB7u, 0xF4921u, 0x59953u,
    0x2586Fu, 0x4EA3Du, 0x133CDu, 0x73024u, 0x55651u, 0x05649u, 0xE48C3u, 0x0B047u,
    0xCE385u, 0xE5611u, 0x3D006u, 0x3DE4Eu, 0x398CBu, 0x1EA6Au, 0xCCB4Cu, 0x941AFu,
    0xA8DE9u, 0xAC48Fu, 0xCD871u, 0x48620u, 0x98863u, 0xEA422u, 0x80DFAu, 0x4B6C9u,
    0x81271u, 0x9FA35u, 0x1660Eu, 0x8BD4Fu, 0x53F21u, 0x23D0Eu, 0x8F461u, 0x5BE61u,
    0x0A776u, 0x1F198u, 0x13FAFu, 0x515A5u, 0x66AEAu, 0x1E02Fu, 0x01B8Au, 0x2AA76u,
    0x3EAF7u, 0xDB321u, 0x145E7u, 0x010F7u, 0x5D0EAu, 0x27FE6u, 0x9746Fu, 0xDBEA7u,
    0x524EFu, 0x1D838u, 0x73EE9u, 0x5E573u, 0x62359u, 0x0E459u, 0x4F419u, 0x57BA5u,
    0xAC777u, 0xC8DE1u, 0x195F8u, 0x49D9Du, 0x56F51u, 0x3B7B0u, 0xEFBCEu, 0x4CB61u,
    0x3FC7Eu, 0x079F4u, 0xA8DC2u, 0x09B06u, 0xA7B88u, 0x37E99u, 0xFD0C0u, 0x2F406u,
    0xD3EBCu, 0x34509u, 0x22C1Fu, 0x4767Fu, 0x05001u, 0xA284Eu, 0x0600Du, 0x6CE64u,
    0x20B26u, 0xBC027u, 0x441C9u, 0xC34F2u, 0x82011u, 0x511CDu, 0xAB209u, 0x9E7C6u,
    0x6F497u, 0xDC901u, 0x38228u, 0xF5D76u, 0x6BEB5u, 0x6FC15u, 0x59D8Fu, 0x74252u,
    0x99668u, 0x0003Du, 0x241D9u, 0xB7D39u, 0x4AEE7u, 0x4BFDAu, 0xB3EAEu, 0x6DF54u,
    0xBF618u, 0x0AB15u, 0xF31A3u, 0x4423Au, 0x35EE8u, 0xDD857u, 0x8FAE0u, 0x58AC3u,
    0x78A72u, 0x2CFF6u, 0xC2D67u, 0xE80CBu, 0x4D519u, 0x654D0u, 0x1B63Eu, 0x06239u,
    0x9614Fu, 0x7FDA9u, 0x8BD42u, 0xDEB63u, 0x7724Au, 0x1261Bu, 0x6B2BAu, 0x3075Cu,
    0x9CBB8u, 0x94E1Au, 0xC9556u, 0xE8834u, 0x5FEB2u, 0xB436Bu, 0x1A62Au, 0x77A86u,
    0x3C00Cu, 0xB54B0u, 0xD3F0Eu, 0xFFF74u, 0x8BC4Au, 0x67477u, 0x44CB1u, 0x73C65u,
    0x43790u, 0xB81EFu, 0xE178Au, 0x44C9Cu, 0xE2136u, 0x9C993u, 0x0E468u, 0x9D1A6u,
    0x69747u, 0x9C296u, 0xF1863u, 0xD96C5u, 0x502A6u, 0xF05ECu, 0x6ECF1u, 0xA5EFCu,
    0xEAC63u, 0x12D4Du, 0x22D39u, 0x4AC0Eu, 0x28320u, 0xBA198u, 0xC7FCBu, 0x32E2Du,
    0x57E22u, 0x9EA80u, 0xA3FF2u, 0x5E42Cu, 0xC7E7Eu, 0x5F8A0u, 0x2E3E9u, 0xFECB2u,
    0x909E3u, 0xDFF55u, 0x790C8u, 0x53753u, 0x38922u, 0x39D28u, 0x58311u, 0x39748u,
    0xFC73Eu, 0xF940Au, 0x1369Cu, 0xBB70Cu, 0x3558Du, 0xAD3B9u, 0x7A1BFu, 0xF226Eu,
    0xE1FFDu, 0xBA5A4u, 0xE933Fu, 0x0B00Du, 0xFCC6Fu, 0x77B9Du, 0x57420u, 0x7E6D5u,
    0x91CD0u, 0x8F76Cu, 0x281F6u, 0x60002u, 0x26498u, 0x0FC75u, 0xABC9Eu, 0x023F2u,
    0xF7509u, 0x20FAAu, 0x833E9u, 0x6BCE5u, 0xB1691u, 0x12658u, 0x7F679u, 0xA5044u,
};
// clang-format on

namespace StringHashDetail {

enum class Stop { Nul, NulNoCase, Word, Until };

// One loop for every variant. The limit counts the bytes hashed and is tested after it is
// decremented, so a limit of 0 never reaches the stop value and means no limit.
constexpr uint64_t Run(const char *text, uint32_t limit, Stop stop, char delimiter) {
    uint32_t h1 = StringHashStart1;
    uint32_t h2 = StringHashStart2;
    if (text == nullptr) {
        return (static_cast<uint64_t>(h2) << 32) | h1;
    }
    for (const char *p = text;; ++p) {
        const char ch = *p;
        if (ch == '\0') {
            break;
        }
        // The word and delimiter variants also end at blanks, control characters and every byte
        // from 0x80 up, which read as negative signed chars.
        if (stop == Stop::Word && static_cast<signed char>(ch) < 33) {
            break;
        }
        if (stop == Stop::Until && (ch == delimiter || static_cast<signed char>(ch) < 32)) {
            break;
        }
        uint32_t c = static_cast<unsigned char>(ch);
        if (stop == Stop::NulNoCase) {
            c &= 0xDFu; // folds ASCII letters to upper case (and moves digits and punctuation too)
        }
        h1 = StringHashTable[c] ^ (h2 + h1);
        h2 = c + h1 + h2 + (h2 << 5) + 3u;
        if (--limit == 0) {
            break;
        }
    }
    return (static_cast<uint64_t>(h2) << 32) | h1;
}

} // namespace StringHashDetail

// The 64-bit form: low word h1 (equal to `StringHash` of the same text), high word h2. Hashes up to the NUL.
constexpr uint64_t StringHash64(const char *text) {
    return StringHashDetail::Run(text, 0, StringHashDetail::Stop::Nul, '\0');
}

// Hashes up to the NUL, or at most `limit` bytes when limit is not 0. A null text hashes as the empty text.
constexpr uint32_t StringHash(const char *text, uint32_t limit = 0) {
    return static_cast<uint32_t>(StringHashDetail::Run(text, limit, StringHashDetail::Stop::Nul, '\0'));
}

// As `StringHash`, but every byte has bit 5 cleared first, so "png", "PNG" and "Png" hash alike.
constexpr uint32_t StringHashNoCase(const char *text, uint32_t limit = 0) {
    return static_cast<uint32_t>(StringHashDetail::Run(text, limit, StringHashDetail::Stop::NulNoCase, '\0'));
}

// Hashes one word: stops at the NUL, a blank, a control character or a byte of 0x80 and above.
constexpr uint32_t StringHashWord(const char *text, uint32_t limit = 0) {
    return static_cast<uint32_t>(StringHashDetail::Run(text, limit, StringHashDetail::Stop::Word, '\0'));
}

// Hashes up to `delimiter`, the NUL, a control character or a byte of 0x80 and above; with '.' it
// hashes a file name without its extension.
constexpr uint32_t StringHashUntil(const char *text, char delimiter, uint32_t limit = 0) {
    return static_cast<uint32_t>(StringHashDetail::Run(text, limit, StringHashDetail::Stop::Until, delimiter));
}

} // namespace QV
