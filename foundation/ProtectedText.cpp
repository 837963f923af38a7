// The protected text container: scrambling under the key, escaping, the checksum and the optional LZ step.
#include "foundation/ProtectedText.h"

#include "foundation/LZCompress.h"
#include "foundation/NumberText.h"

#include <cstdlib>
#include <cstring>

namespace QV {

namespace {

// The key pointer is stored, not copied; null stands for "no key", and GetProtectedTextKey turns
// that into "".
const char *g_protectedTextKey = nullptr;

constexpr char kMarker[] = "QVTXT1++";
constexpr unsigned kMarkerLength = 8;
// Both markers share these seven characters; the eighth is '+' for plain bodies and '-' for
// compressed ones.
constexpr unsigned kMarkerTested = 7; // readers test "QVTXT1+" and then look at the last character
constexpr unsigned kChecksumLength = 8;

const unsigned char *KeyBytes() {
    return reinterpret_cast<const unsigned char *>(GetProtectedTextKey());
}

// Steps through the key from its first character, wrapping at its NUL; an empty key stays on its NUL.
inline unsigned NextKeyIndex(const unsigned char *key, unsigned j) {
    // With an empty key, j stays at 0 and key[0] is the NUL, so every byte is XORed with 0.
    if (key[j] == 0)
        return 0;
    ++j;
    return key[j] == 0 ? 0 : j;
}

} // namespace

void SetProtectedTextKey(const char *key) {
    g_protectedTextKey = key;
}

const char *GetProtectedTextKey() {
    return g_protectedTextKey ? g_protectedTextKey : "";
}

unsigned char *ScrambleBytes(const unsigned char *bytes, unsigned n) {
    // At least one byte is allocated, so an empty input still yields a non-null block that the
    // caller frees.
    unsigned char *out = static_cast<unsigned char *>(malloc(n ? n : 1));
    if (!out)
        return nullptr;
    const unsigned char *key = KeyBytes();
    const unsigned char lengthByte = (unsigned char)(n & 0xFF);
    unsigned char prev = lengthByte;
    unsigned j = 0;
    // The walk runs from the last byte to the first. Each output byte mixes in the scrambled byte
    // after it (prev), one key byte and the length's low byte. With no key and n = 1, byte 0x41
    // becomes 0x41 ^ 1 ^ 0 ^ 1 = 0x41.
    for (unsigned i = n; i-- > 0;) {
        out[i] = (unsigned char)(bytes[i] ^ prev ^ key[j] ^ lengthByte);
        prev = out[i];
        j = NextKeyIndex(key, j);
    }
    return out;
}

void DescrambleBytes(unsigned char *bytes, unsigned n) {
    const unsigned char *key = KeyBytes();
    const unsigned char lengthByte = (unsigned char)(n & 0xFF);
    unsigned char prev = lengthByte;
    unsigned j = 0;
    for (unsigned i = n; i-- > 0;) {
        unsigned char c = bytes[i];
        // This is the same XOR as ScrambleBytes, so the chain must come from the still-scrambled
        // byte c, saved before it is overwritten.
        bytes[i] = (unsigned char)(c ^ lengthByte ^ key[j] ^ prev);
        prev = c;
        j = NextKeyIndex(key, j);
    }
}

unsigned EscapeBytes(StringDyn &out, const unsigned char *bytes, unsigned n) {
    out.Clear();
    unsigned sum = 0;
    for (unsigned i = 0; i < n; ++i)
        sum += bytes[i];
    // The checksum is taken before the early return, but an empty input returns 0, the same as sum
    // times n.
    if (n == 0)
        return 0;
    unsigned extra = 0;
    for (unsigned i = 0; i < n; ++i)
        extra += (bytes[i] == 0x00 || bytes[i] == 0xFF) ? 1u : 0u;
    // Each 0x00 or 0xFF byte grows to two. For example, {0x00, 0x41} escapes to FF FD 41, three
    // bytes, with checksum 0x41 * 2 = 0x82.
    unsigned long long escapedLength = (unsigned long long)n + extra;
    if (escapedLength >= 0xFFFFFFFFull || out.Reserve(unsigned(escapedLength)) != escapedLength) {
        out.Clear();
        return sum * n;
    }
    char *w = out.GetBuffer();
    unsigned k = 0;
    for (unsigned i = 0; i < n; ++i) {
        unsigned char b = bytes[i];
        if (b == 0x00) {
            w[k++] = char(0xFF);
            w[k++] = char(0xFD);
        } else if (b == 0xFF) {
            w[k++] = char(0xFF);
            w[k++] = char(0xFE);
        } else {
            w[k++] = char(b);
        }
    }
    out.SetLength(k);
    return sum * n;
}

unsigned UnescapeBytes(StringDyn &text) {
    unsigned n = text.GetLength();
    if (n == 0)
        return 0;
    unsigned char *b = reinterpret_cast<unsigned char *>(text.GetBuffer());
    unsigned r = 0;
    unsigned w = 0;
    unsigned sum = 0;
    while (r < n) {
        unsigned char c = b[r++];
        // FF takes the byte after it; a lone FF at the very end has none and stands for itself.
        if (c == 0xFF && r < n)
            c = b[r++] == 0xFD ? 0x00 : 0xFF;
        b[w++] = c;
        sum += c;
    }
    text.SetLength(w);
    // The checksum covers the unescaped bytes, which are the same bytes EscapeBytes summed, so the
    // two results match.
    return sum * w;
}

bool EncodeProtectedText(StringDyn &text, bool compress) {
    const unsigned char *plain = reinterpret_cast<const unsigned char *>(text.c_str());
    unsigned n = text.GetLength();
    unsigned char *scrambled = nullptr;
    unsigned scrambledLength = 0;
    if (compress) {
        unsigned framedLength = 0;
        unsigned char *framed = LZCompress(plain, n, &framedLength);
        // A null result with n = 0 is not a failure; ScrambleBytes then scrambles zero bytes.
        if (!framed && n != 0)
            return false;
        scrambled = ScrambleBytes(framed, framedLength);
        scrambledLength = framedLength;
        free(framed);
    } else {
        scrambled = ScrambleBytes(plain, n);
        scrambledLength = n;
    }
    if (!scrambled)
        return false;
    StringDyn body;
    unsigned checksum = EscapeBytes(body, scrambled, scrambledLength);
    free(scrambled);
    // A shorter body means EscapeBytes emptied the string because memory ran out; escaping never
    // shrinks the data.
    if (body.GetLength() < scrambledLength)
        return false;
    // The checksum is written as eight uppercase hex digits, the width that DecodeProtectedText
    // cuts off.
    body.AppendPrintf("%08X", checksum);
    body.Append(kMarker);
    if (body.GetLength() != 0 && compress)
        body.GetBuffer()[body.GetLength() - 1] = '-';
    // The suffix is checked to confirm that both appends took effect.
    if (!body.EndsWith(compress ? "QVTXT1+-" : kMarker))
        return false;
    text.AssignString(body);
    return text.GetLength() == body.GetLength();
}

bool DecodeProtectedText(StringDyn &text) {
    unsigned len = text.GetLength();
    // A short text, or one without the seven-character marker prefix, is plain text and passes
    // unchanged.
    if (len <= kMarkerLength || memcmp(text.c_str() + len - kMarkerLength, kMarker, kMarkerTested) != 0)
        return true;
    // A marker without room for the checksum in front of it cannot be a container that we wrote.
    if (len < kMarkerLength + kChecksumLength) {
        text.Clear();
        return false;
    }
    // Any last character other than '-' is read as uncompressed.
    bool compressed = text.c_str()[len - 1] == '-';
    uint32_t expected = 0;
    if (!ParseHex8(text.c_str() + len - kMarkerLength - kChecksumLength, expected)) {
        text.Clear();
        return false;
    }
    // The eight checksum digits and the marker are cut off, leaving the escaped body.
    text.SetLength(len - kMarkerLength - kChecksumLength);
    if (UnescapeBytes(text) != expected) {
        text.Clear();
        return false;
    }
    unsigned n = text.GetLength();
    unsigned char *bytes = reinterpret_cast<unsigned char *>(text.GetBuffer());
    // Descrambling runs only after the checksum has matched, in reverse of the encoder's order:
    // unescape, descramble, then decompress.
    if (n != 0)
        DescrambleBytes(bytes, n);
    if (compressed) {
        // A damaged stream gives a shorter or wrong text, or none when its stored size is impossible.
        unsigned produced = 0;
        unsigned char *plain = LZDecompress(bytes, n, &produced);
        // The decompressed bytes replace the descrambled stream in the string.
        text.AssignBuffer(reinterpret_cast<const char *>(plain), produced);
        free(plain);
    }
    return true;
}

} // namespace QV
