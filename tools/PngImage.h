// A small RGBA image and its PNG writer, shared by the image generators.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace QVTools {

struct Rgba {
    double r, g, b, a;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // RGBA rows top to bottom

    Image(int w, int h) : width(w), height(h), pixels(size_t(w) * h * 4, 0) {}
    void Set(int x, int y, const Rgba &c) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t *p = &pixels[(size_t(y) * width + x) * 4];
        p[0] = ToByte(c.r);
        p[1] = ToByte(c.g);
        p[2] = ToByte(c.b);
        p[3] = ToByte(c.a);
    }
    static uint8_t ToByte(double v) { return uint8_t(int(std::clamp(v, 0.0, 255.0) + 0.5)); }
};

// A colour given in 0..1 per channel, scaled to the 0..255 the image takes.
inline Rgba FromUnit(const Rgba &c) {
    return {c.r * 255.0, c.g * 255.0, c.b * 255.0, c.a * 255.0};
}

inline bool WritePng(const std::string &path, const Image &image) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // No time or text chunks: the file depends on the pixels alone.
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, &image.pixels[size_t(y) * image.width * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace QVTools
