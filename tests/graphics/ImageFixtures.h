// Image files made in the tests with the libraries the decoders use: PNG through libpng's simplified writer, JPEG
// through libjpeg, DDS headers and DXT blocks written field by field.
#pragma once

#include <cstdint>
#include <vector>

namespace ImageFixtures {

using Bytes = std::vector<unsigned char>;

// rgba holds width x height pixels of 4 bytes. channels 4 writes RGBA, 3 RGB (alpha dropped), 1 grey (red used).
Bytes MakePng(unsigned width, unsigned height, const Bytes &rgba, int channels = 4);

// A 16-bit PNG written by libpng's full writer. samples holds width x height pixels of `channels` 16-bit values
// (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA); interlaced writes Adam7; gamma (in units of 1/100000, 0 for none)
// adds a gAMA chunk.
Bytes MakePng16(unsigned width, unsigned height, const std::vector<uint16_t> &samples, int channels, bool interlaced,
                unsigned gamma);

// rgb holds width x height pixels of `components` bytes (3 RGB, 1 grey); quality 100 keeps colours close.
Bytes MakeJpeg(unsigned width, unsigned height, const Bytes &pixels, int components = 3, bool progressive = false);

// width x height RGBA pixels of smooth noise, in every channel alpha included: random values on a lattice a few
// pixels apart, bilinearly interpolated, so that neighbours differ a little and the picture as a whole a lot.
Bytes SmoothNoiseRgba(unsigned width, unsigned height, unsigned seed = 1);

// width x height pixels of one RGBA colour.
Bytes SolidRgba(unsigned width, unsigned height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A 128-byte DDS magic and header. fourCC is e.g. "DXT5"; flags defaults to caps, height, width, pixel format.
struct DdsHeader {
    uint32_t headerSize = 124;
    uint32_t flags = 0x1007;
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t pitchOrLinearSize = 0;
    uint32_t depth = 0;
    uint32_t mipmapCount = 0;
    uint32_t pixelFormatSize = 32;
    uint32_t pixelFormatFlags = 0x4;
    char fourCC[4] = {'D', 'X', 'T', '5'};
    uint32_t rgbBitCount = 0;
    uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
};
Bytes MakeDdsHeader(const DdsHeader &header);

} // namespace ImageFixtures
