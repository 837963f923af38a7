// Base64, text cleaning and the character steps of UTF-8 text.

#include "foundation/TextEncoding.h"

namespace QV {

namespace {

// A byte 10xxxxxx: the second, third or fourth byte of a UTF-8 character.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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
    uint64_t need = uint64_t(out.GetLength()) + (uint64_t(n) + 2) / 3 * 4 + 16;
    if (need >= 0xFFFFFFFFull)
        return;
    unsigned start = out.GetLength();
    if (out.Reserve(unsigned(need)) == 0)
        return;
    char *text = out.GetBuffer() + start;
    for (unsigned i = 0; i < n; i += 3) {
        unsigned left = n - i;
        uint32_t b0 = bytes[i];
        uint32_t b1 = left > 1 ? bytes[i + 1] : 0;
        uint32_t b2 = left > 2 ? bytes[i + 2] : 0;
        uint32_t group = (b0 << 16) | (b1 << 8) | b2;
        *text++ = kBase64Alphabet[(group >> 18) & 63];
        *text++ = kBase64Alphabet[(group >> 12) & 63];
        *text++ = left > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        *text++ = left > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    out.SetLength(unsigned(text - out.c_str()));
}

void Base64Decode(StringDyn &out, const char *text) {
    out.Clear();
    if (text == nullptr)
        return;
    size_t length = strlen(text);
    if (length / 4 * 3 + 3 < 0xFFFFFFF0u)
        out.Reserve(unsigned(length / 4 * 3 + 3)); // one allocation for the whole result
    unsigned char quad[4];
    unsigned read = 0;
    for (const char *p = text; *p; ++p) {
        if (*p == '=') {
            // The unfinished group, completed with zeros, gives one byte less than the characters read. A '=' that
            // opens a group has read nothing and adds nothing.
            if (read >= 2) {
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
        quad[read++] = kBase64Inverse.value[static_cast<unsigned char>(*p)];
        if (read == 4) {
            unsigned char bytes[3] = {
                static_cast<unsigned char>((quad[0] << 2) | (quad[1] >> 4)),
                static_cast<unsigned char>((quad[1] << 4) | (quad[2] >> 2)),
                static_cast<unsigned char>((quad[2] << 6) | quad[3]),
            };
            out.AppendBuffer(reinterpret_cast<const char *>(bytes), 3);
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
    for (unsigned i = 0; i < text.GetLength(); ++i)
        if (p[i] == from)
            p[i] = to;
}

void ReplaceControlChars(StringDyn &text, char to) {
    char *p = text.GetBuffer();
    for (unsigned i = 0; i < text.GetLength(); ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 1 && c <= 31)
            p[i] = to;
    }
}

void SanitizeText(StringDyn &text) {
    ReplaceChar(text, '"', ' ');
    ReplaceChar(text, '\'', ' ');
    ReplaceControlChars(text, ' ');
}

void CutUtf8(StringDyn &text, unsigned maxBytes) {
    if (text.GetLength() <= maxBytes)
        return;
    // The byte at the cut belongs to the dropped part; while it continues a character (10xxxxxx), that
    // character's first bytes are dropped too. A character has at most four bytes, so at most three steps back.
    const char *bytes = text.c_str();
    unsigned cut = maxBytes;
    for (unsigned steps = 0; steps < 3 && cut > 0 && IsContinuationByte(bytes[cut]); ++steps)
        --cut;
    text.SetLength(cut);
}

unsigned CountUtf8Chars(const char *text, unsigned bytes) {
    unsigned count = 0;
    for (unsigned i = 0; i < bytes; ++i)
        if (!IsContinuationByte(text[i]))
            ++count;
    return count;
}

unsigned Utf8PrefixBytes(const char *text, unsigned bytes, unsigned maxChars) {
    unsigned count = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        if (!IsContinuationByte(text[i]) && count++ == maxChars)
            return i;
    }
    return bytes;
}

unsigned Utf8LastCharStart(const char *text, unsigned bytes) {
    if (bytes == 0)
        return 0;
    // A character has at most three continuation bytes behind its lead byte (11xxxxxx).
    unsigned start = bytes - 1;
    for (unsigned steps = 0; steps < 3 && start > 0 && IsContinuationByte(text[start]); ++steps)
        --start;
    if (static_cast<unsigned char>(text[start]) < 0xC0u)
        return bytes - 1;
    return start;
}

bool AppendUtf8(StringDyn &out, uint32_t code) {
    char bytes[4];
    unsigned n;
    if (code < 0x80u) {
        bytes[0] = char(code);
        n = 1;
    } else if (code < 0x800u) {
        bytes[0] = char(0xC0u | (code >> 6));
        bytes[1] = char(0x80u | (code & 0x3Fu));
        n = 2;
    } else if (code < 0x10000u) {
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
    out.AppendBuffer(bytes, n);
    return true;
}

} // namespace QV
