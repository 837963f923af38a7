// Image files made for the tests: PNG through libpng, JPEG through libjpeg, DDS written field by field.
#include "ImageFixtures.h"

#include "tools/JpegWriter.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ImageFixtures {

// Keeps the first `channels` bytes of each whole 4-byte source pixel and drops the rest, so 3
// drops alpha and 1 keeps only red. Trailing bytes that do not make a whole pixel are skipped.
Bytes MakePng(unsigned width, unsigned height, const Bytes &rgba, int channels) {
    Bytes pixels;
    png_uint_32 format = PNG_FORMAT_RGBA;
    if (channels == 3)
        format = PNG_FORMAT_RGB;
    else if (channels == 1)
        format = PNG_FORMAT_GRAY;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        for (int c = 0; c < channels; ++c)
            pixels.push_back(rgba[i + size_t(c)]);

    png_image image;
    // The simplified libpng API needs the struct zeroed before the version and size fields are
    // set.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    // The first call has no buffer and only asks for the needed size. The second call writes into
    // a buffer of that size. A row stride of 0 means rows are packed tightly. Either failure
    // returns an empty vector.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return {};
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return {};
    // Trims the buffer to the byte count the second call actually wrote.
    out.resize(size);
    return out;
}

namespace {

// libpng calls this with each piece of output and appends it to the Bytes passed to
// png_set_write_fn.
void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
    Bytes *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void NoFlush(png_structp) {}

} // namespace

Bytes MakePng16(unsigned width, unsigned height, const std::vector<uint16_t> &samples, int channels, bool interlaced,
                unsigned gamma) {
    // Indexed by channel count: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA. Index 0 is never used,
    // because counts below 1 are refused.
    static const int kColourTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                        PNG_COLOR_TYPE_RGB_ALPHA};
    // The sample count must match exactly. For example, a 2 x 2 RGB image needs 12 samples.
    if (channels < 1 || channels > 4 || samples.size() != size_t(width) * height * unsigned(channels))
        return {};
    // Big-endian rows, as the file stores them.
    std::vector<png_byte> rows(samples.size() * 2);
    // Each sample is stored high byte first, so 0x1234 becomes 0x12 then 0x34.
    for (size_t i = 0; i < samples.size(); ++i) {
        rows[2 * i] = png_byte(samples[i] >> 8);
        rows[2 * i + 1] = png_byte(samples[i] & 0xFF);
    }
    std::vector<png_bytep> rowPointers(height);
    for (unsigned y = 0; y < height; ++y)
        rowPointers[y] = rows.data() + size_t(y) * width * unsigned(channels) * 2u;

    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // libpng jumps back here on any error. Both structs are freed and the partial output is thrown
    // away.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendToBytes, NoFlush);
    png_set_IHDR(png, info, width, height, 16, kColourTypes[channels],
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (gamma != 0)
        png_set_gAMA_fixed(png, info, png_fixed_point(gamma));
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes MakeJpeg(unsigned width, unsigned height, const Bytes &pixels, int components, bool progressive) {
    QV::JpegWriter::Options options;
    options.progressive = progressive;
    return QV::JpegWriter::Encode(width, height, pixels.data(), components, options);
}

Bytes SmoothNoiseRgba(unsigned width, unsigned height, unsigned seed) {
    const unsigned step = 7;
    // Hashes grid point, channel and seed into one byte, so the same seed always gives the same
    // picture.
    auto lattice = [&](unsigned x, unsigned y, unsigned c) {
        uint32_t h = (x * 0x8DA6B343u) ^ (y * 0xD8163841u) ^ (c * 0xCB1AB31Fu) ^ (seed * 0x9E3779B9u);
        h ^= h >> 13;
        h *= 0x85EBCA6Bu;
        h ^= h >> 16;
        return h & 0xFFu;
    };
    Bytes out(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            for (unsigned c = 0; c < 4; ++c) {
                // Bilinear blend inside a 7 x 7 cell. For example, x = 10 gives gx = 1 and fx = 3,
                // so top = L(1)·4 + L(2)·3. The most it can reach is 255·49/49 = 255, which fits a
                // byte.
                const unsigned gx = x / step, gy = y / step, fx = x % step, fy = y % step;
                const unsigned top = lattice(gx, gy, c) * (step - fx) + lattice(gx + 1, gy, c) * fx;
                const unsigned bottom = lattice(gx, gy + 1, c) * (step - fx) + lattice(gx + 1, gy + 1, c) * fx;
                out[(size_t(y) * width + x) * 4 + c] = uint8_t((top * (step - fy) + bottom * fy) / (step * step));
            }
    return out;
}

Bytes SolidRgba(unsigned width, unsigned height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Bytes out;
    out.reserve(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        out.push_back(r);
        out.push_back(g);
        out.push_back(b);
        out.push_back(a);
    }
    return out;
}

namespace {

// Writes little-endian, so 0x1007 becomes the bytes 07 10 00 00.
void Put32(Bytes &out, size_t offset, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out[offset + size_t(k)] = uint8_t(v >> (8 * k));
}

} // namespace

Bytes MakeDdsHeader(const DdsHeader &h) {
    // Zero-filled, so the fields left unset stay 0. The 4-byte magic comes first, then the
    // 124-byte header. The pixel format starts at offset 76, fourCC is copied raw at 84, and the
    // masks fill 92 to 107.
    Bytes out(128, 0);
    std::memcpy(out.data(), "DDS ", 4);
    Put32(out, 4, h.headerSize);
    Put32(out, 8, h.flags);
    Put32(out, 12, h.height);
    Put32(out, 16, h.width);
    Put32(out, 20, h.pitchOrLinearSize);
    Put32(out, 24, h.depth);
    Put32(out, 28, h.mipmapCount);
    Put32(out, 76, h.pixelFormatSize);
    Put32(out, 80, h.pixelFormatFlags);
    std::memcpy(out.data() + 84, h.fourCC, 4);
    Put32(out, 88, h.rgbBitCount);
    for (int k = 0; k < 4; ++k)
        Put32(out, 92 + 4 * size_t(k), h.masks[k]);
    return out;
}

} // namespace ImageFixtures
