// What a character of UTF-8 text is, for the whole program: the window's typed text here, and above it the text steps
// of foundation/TextEncoding.h, the text entry and the font. It lives in the lowest layer, header only, so that every
// layer reads text by the same rule.
#pragma once

#include <cstdint>

namespace QV {

// A character is a well-formed sequence of one to four bytes (no overlong form, no surrogate half, nothing above
// 0x10FFFF), or else one malformed character: a stray continuation byte (10xxxxxx) or a byte that can never lead
// (0xC0, 0xC1, 0xF5 to 0xFF), one byte each; or a sequence cut short (by the end, a NUL or a byte that cannot come
// next), its lead byte together with the continuation bytes that fitted before the break. The font draws a malformed
// character as one box. So a character never takes more than four bytes, and a limit on characters bounds the bytes
// too.
constexpr unsigned kMaxUtf8CharBytes = 4;
// The code DecodeUtf8Char gives for a malformed byte; no character has it.
constexpr uint32_t kUtf8Malformed = 0xFFFFFFFFu;

// Reads the character that starts UTF-8 text of `bytes` bytes: its code (kUtf8Malformed for a malformed one) and,
// as the result, the bytes it takes (1 to 4; 0 only when bytes is 0). A NUL never continues a sequence, so text that
// ends in a NUL may be read with any bytes >= 1 (kMaxUtf8CharBytes, say): nothing past the NUL is read.
inline unsigned DecodeUtf8Char(const char *text, unsigned bytes, uint32_t &code) {
    code = kUtf8Malformed;
    if (bytes == 0)
        return 0;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    const unsigned lead = s[0];
    if (lead < 0x80u) {
        code = lead;
        return 1;
    }
    // The length and the range of the second byte for each lead byte: the narrower ranges after E0, ED, F0 and F4
    // keep out overlong forms, surrogate halves and values above 0x10FFFF.
    unsigned length;
    unsigned low = 0x80u, high = 0xBFu;
    if (lead >= 0xC2u && lead <= 0xDFu) {
        length = 2;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
        length = 3;
        if (lead == 0xE0u)
            low = 0xA0u;
        else if (lead == 0xEDu)
            high = 0x9Fu;
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
        length = 4;
        if (lead == 0xF0u)
            low = 0x90u;
        else if (lead == 0xF4u)
            high = 0x8Fu;
    } else {
        return 1; // a stray continuation byte or a byte that never leads
    }
    uint32_t value = lead & (0x7Fu >> length);
    for (unsigned i = 1; i < length; ++i) {
        // A sequence cut short (by the end of the text, a NUL or any byte that cannot come next) is one malformed
        // character: the lead byte and the continuation bytes that fitted so far. The byte that broke it is read
        // afresh.
        if (i == bytes)
            return i;
        const unsigned c = s[i];
        if (c < low || c > high)
            return i;
        low = 0x80u;
        high = 0xBFu;
        value = (value << 6) | (c & 0x3Fu);
    }
    code = value;
    return length;
}

} // namespace QV
