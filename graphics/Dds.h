// The DDS reader of the texture loader: checks a DirectDraw Surface header and decodes DXT1, DXT3 and DXT5 blocks
// (and plain 24- and 32-bit RGB files) in software into RGBA pixels of the top mipmap level.
#pragma once

#include "foundation/Vector.h"
#include "graphics/ImageDecode.h"

#include <cstddef>
#include <cstdint>

namespace QV {

// Results of the header check. The loader reports every one of them as plain failure.
enum DdsError {
    DdsError_Header = -456,         // header size not 124, wrong pitch or linear size, file shorter than a header
    DdsError_Volume = -457,         // a volume texture (depth flag with a depth)
    DdsError_Truncated = -458,      // the data are shorter than the levels the header announces
    DdsError_TooLarge = -459,       // a zero side, a side or pixel count beyond the caps, or without a mipmap chain
                                    // a size IsDecodableImageSize refuses
    DdsError_Flags = -120101,       // the header flags lack caps, height, width or pixel format
    DdsError_PixelFormat = -120102, // masks, FourCC or bit depth the reader does not decode
    DdsError_PixelFormatSize = -120107
};

// Format flags of a checked header.
enum DdsFormat : uint32_t {
    DdsFormat_BlockMask = 0x7, // 1 DXT1, 7 DXT1 with 1-bit alpha, 3 DXT3, 5 DXT5, 0 uncompressed
    DdsFormat_Alpha = 0x10,
    DdsFormat_MipChain = 0x100
};

struct DdsHeaderInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t format = 0; // DdsFormat flags
    uint32_t levels = 1; // the levels of the chain in the file, level 0 first (DdsFormat_MipChain when above 1)
};

// Checks the 128 bytes of magic and header at data. 0 and the info on success, else a DdsError.
int CheckDdsHeader(const unsigned char *data, size_t size, DdsHeaderInfo &info);

// The levels a header announces: with the mipmap-count flag as many as the count gives, at most the whole chain down
// to 1 x 1 (a count of 0 or 1 is level 0 alone); without the flag level 0 alone.
uint32_t DdsAnnouncedLevels(uint32_t flags, uint32_t mipmapCount, uint32_t width, uint32_t height);

// The bytes of the levels the header announces, in 64 bits.
uint64_t DdsDataSize(const DdsHeaderInfo &info);

// The header's size and whether it announces more levels than level 0: 0, or the DdsError of a header that cannot be
// read. A size the reader refuses (DdsError_TooLarge) and a file shorter than its levels are still reported with 0.
int ReadDdsHeader(const unsigned char *data, size_t size, ImageHeader &header);

// Decodes a file straight into the reduction of it: from the smallest level of those in the file with at least as
// many pixels on each side as the reduced block gives the picture, or the smallest in the file (level 0 without a chain
// or for an uncompressed file), that level's rows, one row of blocks (uncompressed, one row) at a time, into an
// ImageRowReducer, so no level is held whole. 0 on success (pixels holding reduction.width x reduction.height RGBA
// pixels); 1 on failure, with the vector cleared.
int DecodeDDSReduced(std_vector<unsigned char> &pixels, const ImageReduction &reduction, const unsigned char *data,
                     size_t size);

} // namespace QV

// Decodes a DDS file into RGBA pixels of level 0. 0 on success (pixels, width and height set); 1 on failure,
// with the vector cleared and width and height unchanged.
int DecodeDDS(std_vector<unsigned char> &pixels, unsigned &width, unsigned &height, const unsigned char *data,
              size_t size);
