// DirectDraw Surface reading: header check, level walk, and the S3TC block decoders (DXT1, DXT3, DXT5).
#include "graphics/Dds.h"

#include "graphics/ImageDecode.h"

#include <cstdlib>
#include <cstring>

namespace QV {

namespace {

constexpr size_t kDataOffset = 128; // magic (4) + header (124)

constexpr uint32_t kFlagsRequired = 0x1007; // caps, height, width, pixel format
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagMipmapCount = 0x20000;
constexpr uint32_t kFlagLinearSize = 0x80000;
constexpr uint32_t kFlagDepth = 0x800000;

constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRGB = 0x40;

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

uint32_t ReadU32(const unsigned char *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t BlockFormat(const DdsHeaderInfo &info) {
    return info.format & DdsFormat_BlockMask;
}

bool IsBlockFormat(const DdsHeaderInfo &info) {
    return BlockFormat(info) != 0;
}

uint64_t RoundUp4(uint64_t v) {
    return (v + 3u) & ~uint64_t(3);
}

// Uncompressed rows are padded to a multiple of 4 bytes, as the pitch field gives them, in every level.
uint64_t UncompressedPitch(const DdsHeaderInfo &info, uint64_t width) {
    return RoundUp4(uint64_t(info.bitsPerPixel) * width / 8u);
}

uint64_t UncompressedPitch(const DdsHeaderInfo &info) {
    return UncompressedPitch(info, info.width);
}

// Calls visit(levelWidth, levelHeight, roundedWidth, roundedHeight, sourceBytes) for each level in the file: blocks
// of 4 x 4 texels, or rows of texels one pitch apart.
template <class Visit> void WalkLevels(const DdsHeaderInfo &info, Visit visit) {
    const bool block = IsBlockFormat(info);
    uint32_t w = info.width;
    uint32_t h = info.height;
    for (uint32_t level = 0;;) {
        const uint64_t rw = block ? RoundUp4(w) : w;
        const uint64_t rh = block ? RoundUp4(h) : h;
        visit(w, h, rw, rh, block ? rw * rh * info.bitsPerPixel / 8u : UncompressedPitch(info, w) * h);
        if (++level >= info.levels || (w == 1 && h == 1))
            break;
        w = w / 2 ? w / 2 : 1;
        h = h / 2 ? h / 2 : 1;
    }
}

// Uncompressed files are read with 24 or 32 bits a texel.
bool IsUncompressedDecodable(const DdsHeaderInfo &info) {
    return info.bitsPerPixel == 24 || info.bitsPerPixel == 32;
}

// One uncompressed row of info.width texels, 3 bytes (R, G, B) or 4 (R, G, B, A) each as the masks say, into RGBA
// (alpha 255 without an alpha mask).
void ExpandUncompressedRow(const DdsHeaderInfo &info, const unsigned char *in, unsigned char *out) {
    const unsigned texelBytes = info.bitsPerPixel / 8u;
    const bool alpha = texelBytes == 4 && (info.format & DdsFormat_Alpha) != 0;
    for (uint32_t x = 0; x < info.width; ++x, in += texelBytes, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = alpha ? in[3] : 255;
    }
}

struct Rgba {
    uint8_t c[4];
};

void Expand565(uint32_t v, Rgba &out) {
    const uint32_t r = (v >> 11) & 31u;
    const uint32_t g = (v >> 5) & 63u;
    const uint32_t b = v & 31u;
    out.c[0] = uint8_t((r << 3) | (r >> 2));
    out.c[1] = uint8_t((g << 2) | (g >> 4));
    out.c[2] = uint8_t((b << 3) | (b >> 2));
    out.c[3] = 255;
}

// The four colours of a colour block and its 32 bits of 2-bit indices.
void DecodeColourBlock(const unsigned char *p, uint32_t blockFormat, Rgba colours[4], uint32_t &indices) {
    const uint32_t c0 = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    const uint32_t c1 = uint32_t(p[2]) | (uint32_t(p[3]) << 8);
    Expand565(c0, colours[0]);
    Expand565(c1, colours[1]);
    const bool dxt1 = blockFormat == 1 || blockFormat == 7;
    if (dxt1 && c0 <= c1) {
        for (int k = 0; k < 3; ++k)
            colours[2].c[k] = uint8_t((colours[0].c[k] + colours[1].c[k]) >> 1);
        colours[2].c[3] = 255;
        colours[3].c[0] = colours[3].c[1] = colours[3].c[2] = 0;
        colours[3].c[3] = blockFormat == 7 ? 0 : 255;
    } else {
        for (int k = 0; k < 3; ++k) {
            colours[2].c[k] = uint8_t((2u * colours[0].c[k] + colours[1].c[k] + 1u) / 3u);
            colours[3].c[k] = uint8_t((2u * colours[1].c[k] + colours[0].c[k] + 1u) / 3u);
        }
        colours[2].c[3] = 255;
        colours[3].c[3] = 255;
    }
    indices = ReadU32(p + 4);
}

void DecodeDxt5Alphas(const unsigned char *p, uint8_t alphas[16]) {
    const uint32_t a0 = p[0];
    const uint32_t a1 = p[1];
    uint32_t table[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    if (a0 > a1) {
        for (uint32_t k = 1; k <= 6; ++k)
            table[k + 1] = ((7u - k) * a0 + k * a1 + 3u) / 7u;
    } else {
        for (uint32_t k = 1; k <= 4; ++k)
            table[k + 1] = ((5u - k) * a0 + k * a1 + 2u) / 5u;
        table[6] = 0;
        table[7] = 255;
    }
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64_t(p[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i)
        alphas[i] = uint8_t(table[(bits >> (3 * i)) & 7u]);
}

void DecodeDxt3Alphas(const unsigned char *p, uint8_t alphas[16]) {
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k)
        bits |= uint64_t(p[k]) << (8 * k);
    for (int i = 0; i < 16; ++i) {
        const uint32_t a = uint32_t(bits >> (4 * i)) & 15u;
        alphas[i] = uint8_t(a | (a << 4));
    }
}

// The 16 texels of one block, row by row, as RGBA (alpha 255 for DXT1 without alpha).
void DecodeBlock(const unsigned char *src, uint32_t blockFormat, Rgba texels[16]) {
    const unsigned blockBytes = (blockFormat == 1 || blockFormat == 7) ? 8u : 16u;
    Rgba colours[4];
    uint32_t indices = 0;
    uint8_t alphas[16];
    DecodeColourBlock(blockBytes == 16 ? src + 8 : src, blockFormat, colours, indices);
    if (blockFormat == 3)
        DecodeDxt3Alphas(src, alphas);
    else if (blockFormat == 5)
        DecodeDxt5Alphas(src, alphas);
    for (int i = 0; i < 16; ++i) {
        texels[i] = colours[(indices >> (2 * i)) & 3u];
        if (blockFormat == 3 || blockFormat == 5)
            texels[i].c[3] = alphas[i];
        else if (blockFormat == 1)
            texels[i].c[3] = 255;
    }
}

// The decoded image of a DDS file: every walked level, each with rows of the rounded-up width, one after another.
class Tex {
public:
    DdsHeaderInfo info;
    std_vector<unsigned char> pixels;

    // Decodes all walked levels from data (the image data of the file, long enough by the header check).
    bool DecodeBlocks(const unsigned char *data) {
        const uint32_t blockFormat = BlockFormat(info);
        const unsigned texelBytes = blockFormat == 1 ? 3u : 4u;
        const unsigned blockBytes = (blockFormat == 1 || blockFormat == 7) ? 8u : 16u;
        uint64_t outBytes = 0;
        WalkLevels(info,
                   [&](uint32_t, uint32_t, uint64_t rw, uint64_t rh, uint64_t) { outBytes += rw * rh * texelBytes; });
        if (outBytes > 0xFFFFFFFFull || !pixels.Resize(unsigned(outBytes)))
            return false;

        unsigned char *out = pixels.Data();
        const unsigned char *src = data;
        WalkLevels(info, [&](uint32_t, uint32_t, uint64_t rw, uint64_t rh, uint64_t) {
            const size_t rowBytes = size_t(rw) * texelBytes;
            for (uint64_t by = 0; by < rh / 4u; ++by) {
                for (uint64_t bx = 0; bx < rw / 4u; ++bx, src += blockBytes) {
                    Rgba texels[16];
                    DecodeBlock(src, blockFormat, texels);
                    for (int i = 0; i < 16; ++i) {
                        unsigned char *t = out + size_t(by * 4u + unsigned(i / 4)) * rowBytes +
                                           size_t(bx * 4u + unsigned(i % 4)) * texelBytes;
                        std::memcpy(t, texels[i].c, texelBytes);
                    }
                }
            }
            out += rowBytes * rh;
        });
        // From here on the pixels are uncompressed.
        info.bitsPerPixel = texelBytes * 8u;
        info.format &= ~uint32_t(DdsFormat_BlockMask);
        return true;
    }
};

} // namespace

int CheckDdsHeader(const unsigned char *data, size_t size, DdsHeaderInfo &info) {
    if (!data || size < kDataOffset)
        return DdsError_Header;
    const unsigned char *h = data + 4;
    if (ReadU32(h + 0) != 124)
        return DdsError_Header;
    const uint32_t flags = ReadU32(h + 4);
    if ((flags & kFlagsRequired) != kFlagsRequired)
        return DdsError_Flags;
    info = DdsHeaderInfo();
    info.height = ReadU32(h + 8);
    info.width = ReadU32(h + 12);
    const uint32_t pitchOrLinearSize = ReadU32(h + 16);
    const uint32_t depth = ReadU32(h + 20);
    const uint32_t mipmapCount = ReadU32(h + 24);
    // A file with smaller levels may be larger than the whole-image cap: it is decoded reduced, from a level.
    const uint32_t levels = DdsAnnouncedLevels(flags, mipmapCount, info.width, info.height);
    const bool chain = levels > 1;
    ImageHeader header;
    header.width = info.width;
    header.height = info.height;
    header.mipChain = chain;
    if (!IsWithinSourceCaps(FileType_Dds, header))
        return DdsError_TooLarge;

    const unsigned char *pf = h + 72; // pixel format, at file offset 76
    if (ReadU32(pf + 0) != 32)
        return DdsError_PixelFormatSize;
    const uint32_t pfFlags = ReadU32(pf + 4);
    if (pfFlags & kPixelRGB) {
        info.bitsPerPixel = ReadU32(pf + 12);
        if (pfFlags & kPixelAlpha) {
            if (ReadU32(pf + 28) != 0xFF000000u)
                return DdsError_PixelFormat;
            info.format |= DdsFormat_Alpha;
        }
        if (ReadU32(pf + 16) != 0xFFu || ReadU32(pf + 20) != 0xFF00u || ReadU32(pf + 24) != 0xFF0000u)
            return DdsError_PixelFormat;
    } else {
        if (!(pfFlags & kPixelFourCC))
            return DdsError_PixelFormat;
        const uint32_t fourCC = ReadU32(pf + 8);
        if (fourCC == FourCC('D', 'X', 'T', '1')) {
            info.bitsPerPixel = 4;
            info.format |= (pfFlags & kPixelAlpha) ? (7u | DdsFormat_Alpha) : 1u;
        } else if (fourCC == FourCC('D', 'X', 'T', '3')) {
            info.bitsPerPixel = 8;
            info.format |= 3u | DdsFormat_Alpha;
        } else if (fourCC == FourCC('D', 'X', 'T', '5')) {
            info.bitsPerPixel = 8;
            info.format |= 5u | DdsFormat_Alpha;
        } else {
            return DdsError_PixelFormat;
        }
    }

    const bool block = IsBlockFormat(info);
    const uint64_t w = block ? RoundUp4(info.width) : info.width;
    const uint64_t hgt = block ? RoundUp4(info.height) : info.height;
    const uint64_t rowBytes = uint64_t(info.bitsPerPixel) * w / 8u;
    // The pitch is the byte length of one row of texels (bits per pixel x width / 8, rounded to 4), also for the
    // block formats: not the byte length of a row of blocks.
    if ((flags & kFlagPitch) && RoundUp4(rowBytes) != pitchOrLinearSize)
        return DdsError_Header;
    if (flags & kFlagLinearSize) {
        const uint64_t level0 = rowBytes * hgt;
        // The linear size may give level 0 or, roughly, the whole chain (4/3 of level 0).
        const int64_t chain = int64_t(double(level0) * 1.333333);
        int64_t difference = int64_t(pitchOrLinearSize) - chain;
        if (difference < 0)
            difference = -difference;
        if (level0 != pitchOrLinearSize && difference > 64)
            return DdsError_Header;
    }
    if (chain)
        info.format |= DdsFormat_MipChain;
    info.levels = levels;
    if ((flags & kFlagDepth) && depth != 0)
        return DdsError_Volume;
    // The reader never reads past the data: a file shorter than the levels it announces is refused. Only level 0 of
    // an uncompressed file is ever read, but its smaller levels must be there too; the padding of the last level's
    // last row may be missing.
    uint64_t needed = DdsDataSize(info);
    if (!block) {
        uint32_t lastWidth = 0;
        WalkLevels(info, [&](uint32_t w, uint32_t, uint64_t, uint64_t, uint64_t) { lastWidth = w; });
        needed -= UncompressedPitch(info, lastWidth) - uint64_t(info.bitsPerPixel) * lastWidth / 8u;
    }
    if (needed > uint64_t(size - kDataOffset))
        return DdsError_Truncated;
    return 0;
}

uint32_t DdsAnnouncedLevels(uint32_t flags, uint32_t mipmapCount, uint32_t width, uint32_t height) {
    if (!(flags & kFlagMipmapCount) || mipmapCount <= 1)
        return 1;
    // Writers may stop the chain early (at the smallest level a block format needs, say); a count past 1 x 1 stops
    // there.
    uint32_t whole = 1;
    for (uint32_t side = width > height ? width : height; side > 1; side /= 2)
        ++whole;
    return mipmapCount < whole ? mipmapCount : whole;
}

uint64_t DdsDataSize(const DdsHeaderInfo &info) {
    uint64_t total = 0;
    WalkLevels(info, [&](uint32_t, uint32_t, uint64_t, uint64_t, uint64_t bytes) { total += bytes; });
    return total;
}

int ReadDdsHeader(const unsigned char *data, size_t size, ImageHeader &header) {
    DdsHeaderInfo info;
    const int result = CheckDdsHeader(data, size, info);
    if (result != 0 && result != DdsError_TooLarge && result != DdsError_Truncated)
        return result;
    // A size the reader refuses is still reported, for the loader to say so (the rest of such a header is
    // unchecked), and so is the size of a file shorter than its levels, which decoding then refuses.
    const unsigned char *h = data + 4;
    header = ImageHeader();
    header.height = ReadU32(h + 8);
    header.width = ReadU32(h + 12);
    header.mipChain = DdsAnnouncedLevels(ReadU32(h + 4), ReadU32(h + 24), header.width, header.height) > 1;
    return 0;
}

int DecodeDDSReduced(std_vector<unsigned char> &pixels, const ImageReduction &reduction, const unsigned char *data,
                     size_t size) {
    pixels.Clear();
    DdsHeaderInfo info;
    if (CheckDdsHeader(data, size, info) != 0)
        return 1;
    const uint32_t blockFormat = BlockFormat(info);
    ImageRowReducer reducer;
    if (blockFormat == 0) {
        // An uncompressed file has level 0 read, one row at a time: the level is never held whole, so a level larger
        // than the whole-picture decoders' cap loads as a compressed one does.
        if (!IsUncompressedDecodable(info) ||
            !reducer.Begin(reduction, info.width, info.height, 1, info.width, info.height))
            return 1;
        unsigned char *row = static_cast<unsigned char *>(std::malloc(size_t(info.width) * 4u));
        if (!row)
            return 1;
        const size_t pitch = size_t(UncompressedPitch(info));
        for (uint32_t y = 0; y < info.height; ++y) {
            ExpandUncompressedRow(info, data + kDataOffset + size_t(y) * pitch, row);
            reducer.AddRow(row);
        }
        std::free(row);
        return reducer.TakeBlock(pixels) ? 0 : 1;
    }
    // The smallest level that still has at least as many pixels as the reduced block gives the picture along each
    // side (a smaller one would repeat its rows or columns where the box average of level 0 has detail), or the
    // smallest the file holds.
    const uint32_t coveredWidth = CoveredSide(info.width, reduction.factor, reduction.paddedWidth, reduction.width);
    const uint32_t coveredHeight = CoveredSide(info.height, reduction.factor, reduction.paddedHeight, reduction.height);
    const unsigned blockBytes = (blockFormat == 1 || blockFormat == 7) ? 8u : 16u;
    uint32_t level = 0;
    uint32_t w = info.width;
    uint32_t h = info.height;
    const unsigned char *source = data + kDataOffset;
    while (level + 1u < info.levels && w / 2u >= coveredWidth && h / 2u >= coveredHeight) {
        source += size_t(RoundUp4(w) / 4u) * size_t(RoundUp4(h) / 4u) * blockBytes;
        w = w / 2 ? w / 2 : 1;
        h = h / 2 ? h / 2 : 1;
        ++level;
    }
    // Level k is the picture at 1/2^k, each side rounded down (at least 1): picture pixel p reads level pixel
    // p >> k, the last ones of an odd side the level's last.
    if (level > 31 || !reducer.Begin(reduction, info.width, info.height, uint32_t(1) << level, w, h))
        return 1;
    // One row of blocks at a time: four rows of the level are held, never the level whole.
    unsigned char *rows = static_cast<unsigned char *>(std::malloc(size_t(w) * 16u));
    if (!rows)
        return 1;
    for (uint32_t by = 0; by < (h + 3u) / 4u; ++by) {
        for (uint32_t bx = 0; bx < (w + 3u) / 4u; ++bx, source += blockBytes) {
            Rgba texels[16];
            DecodeBlock(source, blockFormat, texels);
            const uint32_t columns = w - bx * 4u < 4u ? w - bx * 4u : 4u;
            for (uint32_t r = 0; r < 4u; ++r)
                std::memcpy(rows + (size_t(r) * w + bx * 4u) * 4u, texels[r * 4u].c, size_t(columns) * 4u);
        }
        for (uint32_t r = 0; r < 4u && by * 4u + r < h; ++r)
            reducer.AddRow(rows + size_t(r) * w * 4u);
    }
    std::free(rows);
    return reducer.TakeBlock(pixels) ? 0 : 1;
}

} // namespace QV

int DecodeDDS(std_vector<unsigned char> &pixels, unsigned &width, unsigned &height, const unsigned char *data,
              size_t size) {
    using namespace QV;
    pixels.Clear();
    Tex tex;
    if (CheckDdsHeader(data, size, tex.info) != 0 || !IsDecodableImageSize(tex.info.width, tex.info.height))
        return 1;
    const uint32_t w = tex.info.width;
    const uint32_t h = tex.info.height;
    const unsigned char *source = data + kDataOffset;

    if (!IsBlockFormat(tex.info)) {
        if (!IsUncompressedDecodable(tex.info) || !pixels.Resize(w * h * 4u))
            return 1;
        const size_t pitch = size_t(UncompressedPitch(tex.info));
        for (uint32_t y = 0; y < h; ++y)
            ExpandUncompressedRow(tex.info, source + size_t(y) * pitch, pixels.Data() + size_t(y) * w * 4u);
        width = w;
        height = h;
        return 0;
    }

    const uint32_t blockFormat = BlockFormat(tex.info);
    if (!tex.DecodeBlocks(source)) {
        pixels.Clear();
        return 1;
    }
    // Level 0 has rows of the width rounded up to 4: copy the image's own width x height texels into RGBA.
    const unsigned texelBytes = blockFormat == 1 ? 3u : 4u;
    const size_t rowBytes = size_t(RoundUp4(w)) * texelBytes;
    if (!pixels.Resize(w * h * 4u))
        return 1;
    unsigned char *out = pixels.Data();
    for (uint32_t y = 0; y < h; ++y) {
        const unsigned char *in = tex.pixels.Data() + size_t(y) * rowBytes;
        for (uint32_t x = 0; x < w; ++x, in += texelBytes, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = texelBytes == 4 ? in[3] : 255;
        }
    }
    width = w;
    height = h;
    return 0;
}
