// Base64, text cleaning and the character steps of UTF-8 text.

#include "foundation/TextEncoding.h"

namespace QV {

namespace {

// A byte 10xxxxxx: the second, third or fourth byte of a UTF-8 character.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps every byte to its index in the alphabet and every other byte to 255. Being constexpr, it is
// built at compile time, so decoding needs no setup call.
struct Base64InverseTable {
    unsigned char value[256];
    constexpr Base64InverseTable() : value() {
        for (int i = 0; i < 256; ++i)
            value[i] = 255;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<unsigned char>(i);
    }
};

constexpr Base64InverseTable kBase64Inverse;

} // namespace

void Base64Encode(StringDyn &out, const unsigned char *bytes, unsigned n) {
    if (n == 0 || bytes == nullptr)
        return;
    // The existing length, plus four characters for each started group of three bytes, plus slack.
    // For example, n = 4 needs (4 + 2) / 3 * 4 = 8 characters.
    uint64_t need = uint64_t(out.GetLength()) + (uint64_t(n) + 2) / 3 * 4 + 16;
    // A result that would not fit an unsigned length appends nothing.
    if (need >= 0xFFFFFFFFull)
        return;
    unsigned start = out.GetLength();
    if (out.Reserve(unsigned(need)) == 0)
        return;
    // The write pointer is taken only after Reserve, which may move the buffer.
    char *text = out.GetBuffer() + start;
    for (unsigned i = 0; i < n; i += 3) {
        unsigned left = n - i;
        uint32_t b0 = bytes[i];
        // Missing bytes of the last group count as zero for the bit arithmetic. Their output
        // characters are then written as '='. So n = 1 gives two characters and "==".
        uint32_t b1 = left > 1 ? bytes[i + 1] : 0;
        uint32_t b2 = left > 2 ? bytes[i + 2] : 0;
        uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        *text++ = kBase64Alphabet[(group >> 18) & 63];
        *text++ = kBase64Alphabet[(group >> 12) & 63];
        *text++ = left > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        *text++ = left > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    // The new length comes from where writing stopped, measured from the buffer's start. This
    // keeps the earlier contents as well as the padding.
    out.SetLength(unsigned(text - out.c_str()));
}

void Base64Decode(StringDyn &out, const char *text) {
    out.Clear();
    if (text == nullptr)
        return;
    size_t length = strlen(text);
    // Three bytes per four characters, plus one group's worth. When that would overflow, no
    // reserve is made and the appends grow the result instead.
    if (length / 4 * 3 + 3 < 0xFFFFFFF0u)
        out.Reserve(unsigned(length / 4 * 3 + 3)); // one allocation for the whole result
    unsigned char quad[4];
    unsigned read = 0;
    for (const char *p = text; *p; ++p) {
        if (*p == '=') {
            // The unfinished group, completed with zeros, gives one byte less than the characters read. A '=' that
            // opens a group has read nothing and adds nothing.
            if (read >= 2) {
                // The unread positions are zeroed so that they add no bits. Two characters read
                // give 1 byte and three give 2, hence read - 1.
                for (unsigned i = read; i < 4; ++i)
                    quad[i] = 0;
                unsigned char bytes[3] = {
                    static_cast<unsigned char>((quad[0] << 2) | (quad[1] >> 4)),
                    static_cast<unsigned char>((quad[1] << 4) | (quad[2] >> 2)),
                    static_cast<unsigned char>((quad[2] << 6) | quad[3]),
                };
                out.AppendBuffer(reinterpret_cast<const char *>(bytes), read - 1);
            }
            return;
        }
        // There is no check here: a character outside the alphabet enters the bit arithmetic as
        // 255.
        quad[read++] = kBase64Inverse.value[static_cast<unsigned char>(*p)];
        if (read == 4) {
            unsigned char bytes[3] = {
                static_cast<unsigned char>((quad[0] << 2) | (quad[1] >> 4)),
                static_cast<unsigned char>((quad[1] << 4) | (quad[2] >> 2)),
                static_cast<unsigned char>((quad[2] << 6) | quad[3]),
            };
            out.AppendBuffer(reinterpret_cast<const char *>(bytes), 3);
            // A full group of four characters always gives exactly three bytes.
            read = 0;
        }
    }
}

void MakeUrlSafeBase64(StringDyn &text) {
    ReplaceChar(text, '+', '-');
    ReplaceChar(text, '/', '_');
}

void ReplaceChar(StringDyn &text, char from, char to) {
    char *p = text.GetBuffer();
    // The loop is bounded by the stored length, not by a NUL, so the whole buffer is covered.
    for (unsigned i = 0; i < text.GetLength(); ++i)
        if (p[i] == from)
            p[i] = to;
}

void ReplaceControlChars(StringDyn &text, char to) {
    char *p = text.GetBuffer();
    for (unsigned i = 0; i < text.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        // NUL is left alone, and so is DEL (127).
        if (c >= 1 && c <= 31)
            p[i] = to;
    }
}

void SanitizeText(StringDyn &text) {
    ReplaceChar(text, '"', ' ');
    ReplaceChar(text, '\'', ' ');
    ReplaceControlChars(text, ' ');
}

namespace {

// The start of the character that holds byte i of UTF-8 text of `bytes` bytes (i < bytes), as reading the text from
// its start finds it. Every byte that is no continuation byte starts a character, and a character spans at most four
// bytes, so the nearest such byte up to three before i decides.
unsigned CharStartAt(const char *text, unsigned bytes, unsigned i) {
    if (!IsContinuationByte(text[i]))
        return i;
    // A lead byte is looked for at most three bytes back and never before the start of the text.
    for (unsigned back = 1; back < kMaxUtf8CharBytes && back <= i; ++back) {
        const unsigned start = i - back;
        if (IsContinuationByte(text[start]))
            continue;
        uint32_t code;
        // Byte i belongs to that lead byte only if its decoded sequence reaches past i. Otherwise
        // i is a stray continuation byte and is a character of its own. For example, in C3 A9 with
        // i = 1, the start is 0 and the length is 2, so the result is 0.
        return start + DecodeUtf8Char(text + start, bytes - start, code) > i ? start : i;
    }
    return i;
}

} // namespace

void CutUtf8Chars(StringDyn &text, unsigned maxChars) {
    // The text is cut only when the prefix is shorter, so text with fewer characters keeps its
    // length.
    const unsigned keep = Utf8PrefixBytes(text.c_str(), text.GetLength(), maxChars);
    if (keep < text.GetLength())
        text.SetLength(keep);
}

unsigned CountUtf8Chars(const char *text, unsigned bytes) {
    unsigned count = 0;
    uint32_t code;
    for (unsigned i = 0; i < bytes; ++count)
        i += DecodeUtf8Char(text + i, bytes - i, code);
    return count;
}

unsigned Utf8PrefixBytes(const char *text, unsigned bytes, unsigned maxChars) {
    unsigned i = 0;
    uint32_t code;
    for (unsigned count = 0; i < bytes && count < maxChars; ++count)
        i += DecodeUtf8Char(text + i, bytes - i, code);
    return i;
}

unsigned Utf8LastCharStart(const char *text, unsigned bytes) {
    // Looking at the last byte finds the start of the character that ends the text.
    return bytes == 0 ? 0 : CharStartAt(text, bytes, bytes - 1);
}

bool AppendUtf8(StringDyn &out, uint32_t code) {
    char bytes[4];
    unsigned n;
    // One byte up to 0x7F, two up to 0x7FF, three up to 0xFFFF, four up to 0x10FFFF. For example,
    // 0xE9 becomes C3 A9.
    if (code < 0x80u) {
        bytes[0] = char(code);
        n = 1;
    } else if (code < 0x800u) {
        bytes[0] = char(0xC0u | (code >> 6));
        bytes[1] = char(0x80u | (code & 0x3Fu));
        n = 2;
    } else if (code < 0x10000u) {
        // Surrogate halves fall in the three-byte range but are no characters, so they are
        // refused.
        if (code >= 0xD800u && code <= 0xDFFFu)
            return false;
        bytes[0] = char(0xE0u | (code >> 12));
        bytes[1] = char(0x80u | ((code >> 6) & 0x3Fu));
        bytes[2] = char(0x80u | (code & 0x3Fu));
        n = 3;
    } else if (code <= 0x10FFFFu) {
        bytes[0] = char(0xF0u | (code >> 18));
        bytes[1] = char(0x80u | ((code >> 12) & 0x3Fu));
        bytes[2] = char(0x80u | ((code >> 6) & 0x3Fu));
        bytes[3] = char(0x80u | (code & 0x3Fu));
        n = 4;
    } else {
        return false;
    }
    // out is changed only after the code point has been accepted.
    out.AppendBuffer(bytes, n);
    return true;
}

} // namespace QV
