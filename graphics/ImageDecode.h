// The PNG and JPEG decoders behind the texture loader, the colour strips and the voxel models: compressed image
// bytes in, 32-bit RGBA pixels (bytes R, G, B, A, rows top to bottom) out.
#pragma once

#include "foundation/Vector.h"

#include <cstddef>
#include <cstdint>

namespace QV {

// No decoder accepts an image with a wider or higher side: the pixel block of the largest accepted image
// (1 GiB) still has a byte count that fits 32 bits.
inline constexpr uint32_t MaxDecodedImageSide = 16384;

// Decodes a baseline or progressive JPEG with three colour components into RGBA with alpha 255. 0 on success
// (pixels, width and height set); -1 for anything else (grey-scale, CMYK, truncated or corrupt data, too large),
// with the vector cleared and width and height unchanged.
int DecodeJPEG(std_vector<unsigned char> &pixels, unsigned &width, unsigned &height, const unsigned char *data,
               size_t size);

} // namespace QV

// The bytes a JPEG is decoded from, read front to back by the decoder.
struct jpeg_decoder_memory_stream {
    const unsigned char *data;
    uint32_t size;
    uint32_t position;

    // Copies min(maximum, remaining) bytes to buffer from the read position and advances it; sets end when more
    // was asked for than remained. Returns the number copied (0 with end set when nothing is left), or -1 when
    // there are no data.
    int read(unsigned char *buffer, int maximum, bool &end);
};

// Decodes a PNG of any colour type and bit depth into 8-bit RGBA. 0 on success (pixels, width and height set); a
// PngError code otherwise, with the vector cleared and width and height unchanged.
int decodePNG(std_vector<unsigned char> &pixels, unsigned &width, unsigned &height, const unsigned char *data,
              size_t size);

enum PngError {
    PngError_NoData = 1,      // no bytes at all
    PngError_BadHeader = 2,   // not a PNG, or a header the decoder refuses
    PngError_TooLarge = 3,    // a side above MaxDecodedImageSide
    PngError_OutOfMemory = 4, // the pixel block could not be allocated
    PngError_BadData = 5      // truncated or corrupt image data
};
