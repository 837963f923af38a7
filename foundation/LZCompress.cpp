// The small LZ compressor and decompressor of the protected text container, with a bound on the decoded size.
#include "foundation/LZCompress.h"

#include <cstdlib>
#include <cstring>

namespace QV {

namespace {

constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 66;      // six bits of length above the minimum
constexpr unsigned kWindowMask = 0x3FF; // ten bits of offset
constexpr unsigned kGroupBytes = 17;    // a flag byte and eight two-byte matches

} // namespace

unsigned LZCompressBlock(const unsigned char *input, unsigned char *output, unsigned n) {
    // Slots hold input positions; any initial contents are safe because every candidate is compared byte by byte.
    unsigned slot[256] = {};
    unsigned out = 0;
    unsigned p = 0;
    unsigned flagPos = 0;
    unsigned items = 8;
    while (p < n) {
        if (items == 8) {
            // A whole group (flag byte and eight matches) must fit below n, or compression does not pay.
            // Written as out + 17 >= n so that inputs shorter than a group cannot wrap around.
            if (out + kGroupBytes >= n) {
                memcpy(output, input, n);
                return n;
            }
            flagPos = out;
            output[out++] = 0;
            items = 0;
        }
        if (n - p >= kMaxMatch) {
            const unsigned char *s = input + p;
            unsigned h = (unsigned(s[0] + 13) ^ unsigned(s[1] - 13) ^ unsigned(s[2])) & 0xFF;
            unsigned offset = (p - slot[h]) & kWindowMask;
            slot[h] = p;
            if (offset != 0 && offset <= p) {
                const unsigned char *c = s - offset;
                if (c[0] == s[0] && c[1] == s[1] && c[2] == s[2]) {
                    unsigned length = kMinMatch;
                    while (length < kMaxMatch && c[length] == s[length])
                        ++length;
                    output[flagPos] = (unsigned char)(output[flagPos] | (1u << items));
                    output[out++] = (unsigned char)(((length - kMinMatch) << 2) | (offset >> 8));
                    output[out++] = (unsigned char)(offset & 0xFF);
                    p += length;
                    ++items;
                    continue;
                }
            }
        }
        output[out++] = input[p++];
        ++items;
    }
    return out;
}

unsigned LZDecompressBlock(const unsigned char *input, unsigned char *output, unsigned streamLength,
                           unsigned uncompressedSize) {
    if (uncompressedSize <= streamLength) {
        memcpy(output, input, uncompressedSize);
        return uncompressedSize;
    }
    unsigned in = 0;
    unsigned out = 0;
    unsigned flags = 0;
    unsigned items = 8;
    while (in < streamLength && out < uncompressedSize) {
        if (items == 8) {
            flags = input[in++];
            items = 0;
            continue;
        }
        if ((flags & (1u << items)) == 0) {
            output[out++] = input[in++];
        } else {
            if (streamLength - in < 2)
                break;
            unsigned a = input[in];
            unsigned b = input[in + 1];
            in += 2;
            unsigned length = (a >> 2) + kMinMatch;
            unsigned offset = ((a & 3u) << 8) | b;
            // Offset 0 would copy the very bytes being written: as damaged as one reaching before the start.
            if (offset == 0 || offset > out)
                break;
            if (length > uncompressedSize - out)
                length = uncompressedSize - out;
            const unsigned char *from = output + out - offset;
            if (offset >= length) {
                // The source ends before the bytes being written: one block copy. Matches are short, so where the
                // output has room it is copied in fixed 16-byte pieces (inlined by the compiler); a piece may run
                // past the match into bytes that the next items overwrite. With an offset of at least 16 a piece
                // never reads what it writes.
                unsigned char *to = output + out;
                if (offset >= 16 && uncompressedSize - out >= ((length + 15) & ~15u)) {
                    for (unsigned i = 0; i < length; i += 16)
                        memcpy(to + i, from + i, 16);
                } else {
                    memcpy(to, from, length);
                }
            } else {
                // Byte by byte: an offset shorter than the length repeats the pattern.
                for (unsigned i = 0; i < length; ++i)
                    output[out + i] = from[i];
            }
            out += length;
        }
        ++items;
    }
    return out;
}

unsigned long long LZMaxDecodedSize(unsigned streamLength) {
    unsigned long long groups = streamLength / kGroupBytes;
    unsigned rest = streamLength % kGroupBytes;
    unsigned long long most = groups * 8 * kMaxMatch;
    if (rest > 0)
        most += (rest - 1) / 2 * kMaxMatch + (rest - 1) % 2;
    return most;
}

unsigned char *LZCompress(const unsigned char *input, unsigned n, unsigned *outLength) {
    *outLength = 0;
    if (n == 0 || !input || n > 0xFFFFFFFFu - kLZFrameHeader)
        return nullptr;
    unsigned char *framed = static_cast<unsigned char *>(malloc(size_t(n) + kLZFrameHeader));
    if (!framed)
        return nullptr;
    framed[0] = framed[1] = framed[2] = 0;
    framed[3] = (unsigned char)(n & 0xFF);
    framed[4] = (unsigned char)((n >> 8) & 0xFF);
    framed[5] = (unsigned char)((n >> 16) & 0xFF);
    framed[6] = (unsigned char)((n >> 24) & 0xFF);
    *outLength = LZCompressBlock(input, framed + kLZFrameHeader, n) + kLZFrameHeader;
    return framed;
}

unsigned char *LZDecompress(const unsigned char *framed, unsigned length, unsigned *outLength) {
    *outLength = 0;
    if (!framed || length < kLZFrameHeader)
        return nullptr;
    unsigned size =
        unsigned(framed[3]) | (unsigned(framed[4]) << 8) | (unsigned(framed[5]) << 16) | (unsigned(framed[6]) << 24);
    unsigned stream = length - kLZFrameHeader;
    // The stored size is not trusted: a size no stream of this length could produce is refused before allocating.
    if (size == 0 || (size > stream && size > LZMaxDecodedSize(stream)))
        return nullptr;
    unsigned char *output = static_cast<unsigned char *>(malloc(size));
    if (!output)
        return nullptr;
    *outLength = LZDecompressBlock(framed + kLZFrameHeader, output, stream, size);
    return output;
}

} // namespace QV
