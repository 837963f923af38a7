#include "ImageFixtures.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace ImageFixtures {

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
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return {};
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return {};
    out.resize(size);
    return out;
}

Bytes MakeJpeg(unsigned width, unsigned height, const Bytes &pixels, int components, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char *>(pixels.data()) + size_t(cinfo.next_scanline) * width * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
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

void Put32(Bytes &out, size_t offset, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out[offset + size_t(k)] = uint8_t(v >> (8 * k));
}

} // namespace

Bytes MakeDdsHeader(const DdsHeader &h) {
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
