// The PNG and JPEG decoders behind the texture loader, the colour strips and the voxel models: compressed image
// bytes in, 32-bit RGBA pixels (bytes R, G, B, A, rows top to bottom) out.
#pragma once

#include "foundation/Files.h"
#include "foundation/Vector.h"
#include "graphics/ImageReduce.h"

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

// Since every scan walks the whole image, a large picture may have fewer: as many as keep scans x pixels within
// MaxJpegScans scans of a 2048 x 2048 picture, but never fewer than MinJpegScans (twice what encoders write), so an
// 8K picture may have 20.
inline constexpr int MinJpegScans = 20;
inline constexpr uint64_t MaxJpegScanPixels = uint64_t(MaxJpegScans) * 2048u * 2048u;
inline constexpr int MaxJpegScansFor(uint64_t pixels) {
    const uint64_t scans = pixels == 0 ? uint64_t(MaxJpegScans) : MaxJpegScanPixels / pixels;
    return scans >= uint64_t(MaxJpegScans) ? MaxJpegScans : scans <= uint64_t(MinJpegScans) ? MinJpegScans : int(scans);
}

// Whether the decoders take an image of these sides: neither is 0 or above MaxDecodedImageSide, and the pixel
// block is within MaxDecodedImageBytes. Checked from the header, before anything is decoded.
inline constexpr bool IsDecodableImageSize(uint64_t width, uint64_t height) {
    return width != 0 && height != 0 && width <= MaxDecodedImageSide && height <= MaxDecodedImageSide &&
           width * height * 4u <= MaxDecodedImageBytes;
}

// A picture larger than its texture is decoded already reduced (the Decode...Reduced functions below), so only its
// reduced block is ever held whole; what bounds the work then is the number of pixels the decoder goes through. No
// picture with more pixels than this is decoded at all: 32 Mi pixels, 8192 x 4096, which takes an 8K picture
// (7680 x 4320). Measured on one core (bench_ImageBench), the costliest file of this size that is all pixels and no
// data (a progressive JPEG without chroma subsampling with as many scans as it may have, each walking every block,
// whose coefficients, 6 bytes a pixel, libjpeg keeps whole whatever the picture is reduced to) stays within 512 MiB
// and 1 s, less than libjpeg alone takes to decode it whole; time and memory grow in proportion to the pixels. Work
// on the file's data grows with its bytes.
inline constexpr uint64_t MaxSourcePixels = uint64_t(1) << 25;

// An interlaced PNG brings each row in seven passes spread over the whole picture, so a reduced one is still
// decoded whole first; its RGBA block may take at most this (64 MiB, 4096 x 4096 pixels).
inline constexpr uint64_t MaxInterlacedPngBytes = uint64_t(64) << 20;

// A PNG with 16-bit samples inflates, unfilters and scales down 8 bytes a pixel, twice what an 8-bit RGBA one does:
// libpng alone took 1.1-1.2 s for a flat 16-bit RGBA picture of MaxSourcePixels at zlib's default level. Such a PNG
// may have half as many pixels: 16 Mi pixels, 8192 x 2048 or 4096 x 4096.
inline constexpr uint64_t MaxSixteenBitPngPixels = MaxSourcePixels / 2u;

// No picture file with more bytes than this is read at all: the decoders' work on a file's data grows with its bytes
// (inflating a PNG, the entropy decoding of a JPEG), so the pixel caps alone would let a file of noise take seconds.
// Measured through the texture loader on one quiet core (bench_ImageBench), the costliest PNG or JPEG of this size,
// a progressive JPEG of noise without chroma subsampling, loads within 1 s. A DDS file's blocks cost little each and
// only what its levels announce is read, so its cap is the largest chain at the source cap (DXT5, one byte a pixel,
// and a third more for the smaller levels). The size is checked before the file is read.
inline constexpr uint64_t MaxCompressedPictureFileBytes = uint64_t(16) << 20;
inline constexpr uint64_t MaxDdsFileBytes = uint64_t(48) << 20;
inline constexpr uint64_t MaxPictureFileBytes(uint32_t fileType) {
    return fileType == FileType_Dds ? MaxDdsFileBytes : MaxCompressedPictureFileBytes;
}

// What a file's header says of the picture, read without decoding it.
struct ImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    bool interlaced = false; // a PNG with Adam7 passes
    bool sixteenBit = false; // a PNG with 16-bit samples
    bool mipChain = false;   // a DDS file holding its mipmap levels
};

// The cap of a kind of picture (a PNG's 16-bit samples or interlacing, a DDS file without a chain) that a picture
// within the caps of every picture (its sides, MaxSourcePixels) is over: its name and the pixels it takes; no name
// when it is over none. A picture over a cap of every picture gets no name either, whatever its kind: the refusal
// names the cap that was crossed first, and a 16-bit 16384 x 4096 PNG is too large for any picture, not only for
// a 16-bit one.
struct KindCap {
    const char *name = nullptr;
    uint64_t pixels = 0;
};
// The caps of every picture, from what the header says: no side is 0 or beyond MaxDecodedImageSide, and the picture
// has at most MaxSourcePixels.
inline constexpr bool IsWithinEveryPicturesCaps(const ImageHeader &header) {
    const uint64_t width = header.width;
    const uint64_t height = header.height;
    return width != 0 && height != 0 && width <= MaxDecodedImageSide && height <= MaxDecodedImageSide &&
           width * height <= MaxSourcePixels;
}

inline constexpr KindCap KindCapExceeded(uint32_t fileType, const ImageHeader &header) {
    if (!IsWithinEveryPicturesCaps(header))
        return {};
    const uint64_t pixels = uint64_t(header.width) * header.height;
    if (fileType == FileType_Png && header.sixteenBit && pixels > MaxSixteenBitPngPixels)
        return {"16-bit PNGs", MaxSixteenBitPngPixels};
    if (fileType == FileType_Png && header.interlaced && pixels * 4u > MaxInterlacedPngBytes)
        return {"interlaced PNGs", MaxInterlacedPngBytes / 4u};
    if (fileType == FileType_Dds && !header.mipChain && !IsDecodableImageSize(header.width, header.height))
        return {"DDS files without mipmaps", MaxDecodedImageBytes / 4u};
    return {};
}

// The one size check of every decoder that may decode a picture reduced, and of the texture loader before it
// decodes: from what the header says, no side is 0 or beyond MaxDecodedImageSide, the picture has at most
// MaxSourcePixels and is over no cap of its kind (KindCapExceeded).
inline constexpr bool IsWithinSourceCaps(uint32_t fileType, const ImageHeader &header) {
    return IsWithinEveryPicturesCaps(header) && KindCapExceeded(fileType, header).name == nullptr;
}

// The header of a JPEG with three components. 0 on success, -1 otherwise (header unreadable, other components).
int ReadJpegHeader(const unsigned char *data, size_t size, ImageHeader &header);

// The scale DecodeJPEGReduced decodes a width x height picture at for the reduction: the largest of 8, 4 and 2 at
// which libjpeg's picture (the sides divided by it, rounded up) still has at least as many pixels along each side as
// the reduced block gives the picture; 1 when none has.
unsigned JpegReducedScale(unsigned width, unsigned height, const ImageReduction &reduction);

// Decodes a JPEG as DecodeJPEG does, straight into the reduction of it (pictures up to MaxSourcePixels): decoded
// by libjpeg at the smallest of the scales 1/8, 1/4 and 1/2 that still covers the reduced block's pixels, or
// whole, row by row into an ImageRowReducer. 0 on success (pixels holding reduction.width x reduction.height
// RGBA pixels); -1 otherwise, with the vector cleared.
int DecodeJPEGReduced(std_vector<unsigned char> &pixels, const ImageReduction &reduction, const unsigned char *data,
                      size_t size);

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

// The header of a PNG: 0 on success, else PngError_NoData or PngError_BadHeader.
int ReadPngHeader(const unsigned char *data, size_t size, QV::ImageHeader &header);

// Decodes a PNG as decodePNG does, straight into the reduction of it (pictures up to MaxSourcePixels; interlaced
// ones up to MaxInterlacedPngBytes decoded whole): row by row into an ImageRowReducer. 0 on success (pixels holding
// reduction.width x reduction.height RGBA pixels); a PngError otherwise, with the vector cleared.
int decodePNGReduced(std_vector<unsigned char> &pixels, const QV::ImageReduction &reduction, const unsigned char *data,
                     size_t size);

enum PngError {
    PngError_NoData = 1,      // no bytes at all
    PngError_BadHeader = 2,   // not a PNG, or a header the decoder refuses
    PngError_TooLarge = 3,    // a zero side or a size IsDecodableImageSize refuses
    PngError_OutOfMemory = 4, // the pixel block could not be allocated
    PngError_BadData = 5      // truncated or corrupt image data
};
