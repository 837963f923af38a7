// The PNG and JPEG decoders behind the texture loader, the colour strips and the voxel models: compressed image
// bytes in, 32-bit RGBA pixels (bytes R, G, B, A, rows top to bottom) out.
#pragma once

#include "foundation/Vector.h"

#include <cstddef>
#include <cstdint>

namespace QV {

// No decoder accepts an image with a wider or higher side.
inline constexpr uint32_t MaxDecodedImageSide = 16384;

// Nor one whose RGBA pixel block (width x height x 4 bytes) is larger than this: 16 MiB, a 2048 x 2048 image (the
// largest texture, which every larger image is reduced to anyway) or a 16384 x 256 strip. The sides alone would let a
// file of a few hundred bytes (a JPEG whose missing data the decoder fills in) decode into a gigabyte; at four times
// this cap the costliest images (enlarged twice and mipmapped) already took more than a second to load.
inline constexpr uint64_t MaxDecodedImageBytes = uint64_t(16) << 20;

// A progressive JPEG is decoded scan by scan into a buffer of the whole image, and every scan, even one without data,
// walks all of its blocks: a file of a hundred kilobytes could hold thousands of scans and take seconds. Encoders
// write about ten; an image with more scans than this is refused.
inline constexpr int MaxJpegScans = 100;

// Whether the decoders take an image of these sides: neither is 0 or above MaxDecodedImageSide, and the pixel
// block is within MaxDecodedImageBytes. Checked from the header, before anything is decoded.
inline constexpr bool IsDecodableImageSize(uint64_t width, uint64_t height) {
    return width != 0 && height != 0 && width <= MaxDecodedImageSide && height <= MaxDecodedImageSide &&
           width * height * 4u <= MaxDecodedImageBytes;
}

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
    PngError_TooLarge = 3,    // a zero side or a size IsDecodableImageSize refuses
    PngError_OutOfMemory = 4, // the pixel block could not be allocated
    PngError_BadData = 5      // truncated or corrupt image data
};
