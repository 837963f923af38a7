// The texture loader on real-sized pictures larger than the largest texture, which it decodes already reduced (a
// 2112 x 1056 16-bit PNG, a 2100 x 2100 RGBA PNG, a 5640 x 3172 JPEG, a 7680 x 4320 and a 16384 x 2048 progressive
// JPEG, all of smooth noise made here), on the costliest pictures at the caps (the pixel caps, with the PNGs written
// at zlib's default level and at level 9, and the byte cap), on a PNG with compressed data past its last row, and on
// files it must refuse: the 466-byte JPEG that announces 15194 x 15107 pixels, a 16-bit PNG over the pixel cap of
// 16-bit PNGs, and PNGs over the byte cap. Each load runs to a real OpenGL context (SDL's offscreen driver) and prints
// its fastest time (ours_ms) and the peak resident size of the process during a load (the rules: under 1 s and
// 512 MiB), beside the floor measured in the same run: the decoder library alone doing the same work, with its
// fastest ordinary path, into one buffer kept across its runs (library_ms, its fastest of as many runs, each run
// after a load, so that the two alternate), and their ratio (the target: at most 1.15). The same work: a JPEG decoded
// by libjpeg at the scale the loader has libjpeg decode it at (1/2, 1/4 or 1/8 where the loader reduces that far),
// every row's place handed over at once; a PNG read by libpng's ordinary row reader with the loader's conversions
// (16-bit samples scaled to 8 bits and taken as sRGB, an opaque alpha added), interlaced ones through the library's
// own interlace handling. The floor holds none of the loader's other work: the reduction, the enlargement,
// premultiplying, the fresh blocks of each load and the OpenGL upload. Beside them, the OpenGL driver alone taking a
// block of the texture's size with its mipmaps (driver_ms) and the ratio of the load without it to the floor
// (ratio_without_driver): the driver's part is work OpenGL does, not the loader. The real-sized pictures also print
// how far the uploaded texture is from the box average of the whole picture decoded at full scale (largest and mean
// difference of a channel). Each case verifies that it reached the state it names (refused for its size or its
// bytes, or loaded with the size and padding named and uploaded at the size named without an OpenGL error; the floor
// decoded the whole file at the size its scale gives, a JPEG at the very scale the loader had libjpeg decode it at,
// which the link's wrapper of jpeg_start_decompress notes) and fails loudly otherwise.
#include "foundation/Files.h"
#include "foundation/StringHash.h"
#include "graphics/Context.h"
#include "graphics/ImageDecode.h"
#include "graphics/ImageReduce.h"
#include "graphics/ImageScaler.h"
#include "graphics/Texture.h"
#include "platform/Gl.h"
#include "platform/Window.h"
#include "tools/JpegWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

// The scale (1/n) at which libjpeg was last asked to decode, by the loader or the floor; 0 for one that is no such
// fraction. The link wraps jpeg_start_decompress (--wrap), so every call in this program comes through here: a
// benchmark reads the scale the loader used instead of working it out again.
static unsigned g_lastJpegScale = 0;

extern "C" boolean __real_jpeg_start_decompress(j_decompress_ptr cinfo);
extern "C" boolean __wrap_jpeg_start_decompress(j_decompress_ptr cinfo) {
    g_lastJpegScale = cinfo->scale_num == 1 ? cinfo->scale_denom : 0u;
    return __real_jpeg_start_decompress(cinfo);
}

namespace {

using namespace QV;
using Bytes = std::vector<unsigned char>;
using Parameters = std::vector<ResourceParameter>;
// The library alone decoding a file into an RGBA picture.
using LibraryDecode = std::function<bool(std::vector<unsigned char> &)>;

// ---- Memory ----

double StatusMiB(const char *key) {
    std::ifstream status("/proc/self/status");
    const size_t length = std::strlen(key);
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, length, key) == 0)
            return double(std::strtoull(line.c_str() + length, nullptr, 10)) / 1024.0;
    return 0.0;
}

// Starts a new peak: the process's peak resident size (VmHWM) becomes its present size.
bool ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// ---- Files made here ----

Bytes Noise(size_t size, unsigned seed) {
    Bytes out(size);
    std::mt19937 random(seed);
    for (size_t i = 0; i < size; ++i)
        out[i] = uint8_t(random() >> 24);
    return out;
}

// Smooth noise: random values on a lattice 29 pixels apart, bilinearly interpolated, with a little fine noise on
// top, so that neighbours differ a little and the picture as a whole a lot, as in a photograph. 16-bit values.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t c) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ c * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x85EBCA6Bu;
    h ^= h >> 16;
    return h;
}

uint32_t SmoothNoise(uint32_t x, uint32_t y, uint32_t c) {
    const uint32_t step = 29;
    const uint32_t gx = x / step, gy = y / step, fx = x % step, fy = y % step;
    auto at = [&](uint32_t i, uint32_t j) { return (Hash(i, j, c) >> 16) * 15u / 16u; };
    const uint64_t top = uint64_t(at(gx, gy)) * (step - fx) + uint64_t(at(gx + 1, gy)) * fx;
    const uint64_t bottom = uint64_t(at(gx, gy + 1)) * (step - fx) + uint64_t(at(gx + 1, gy + 1)) * fx;
    const uint32_t smooth = uint32_t((top * (step - fy) + bottom * fy) / (step * step));
    return smooth + (Hash(x, y, c + 7) >> 28) * 256u; // up to 15/16 smooth, 1/16 fine
}

// Rows of smooth noise: channels samples a pixel, of 8 or 16 bits (big-endian, as PNG stores them).
void SmoothNoiseRow(uint32_t y, uint32_t width, unsigned channels, bool sixteenBit, unsigned char *out) {
    for (uint32_t x = 0; x < width; ++x)
        for (unsigned c = 0; c < channels; ++c) {
            const uint32_t v = SmoothNoise(x, y, c);
            if (sixteenBit) {
                *out++ = uint8_t(v >> 8);
                *out++ = uint8_t(v);
            } else {
                *out++ = uint8_t(v >> 8);
            }
        }
}

// Pads a progressive JPEG with copies of its last scan header (each walks the whole image again) up to `scans`.
Bytes WithScans(Bytes file, unsigned scans) {
    // Scan headers (FF DA) cannot occur inside entropy-coded data, where every FF byte is followed by 00.
    std::vector<size_t> headers;
    for (size_t i = 0; i + 3 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            headers.push_back(i);
    if (headers.empty() || headers.size() > scans)
        return Bytes();
    const size_t last = headers.back();
    const Bytes header(file.begin() + long(last),
                       file.begin() + long(last + 2 + ((file[last + 2] << 8) | file[last + 3])));
    file.resize(file.size() - 2); // the end-of-image marker goes behind the added scans
    for (size_t n = headers.size(); n < scans; ++n)
        file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

// A JPEG of smooth noise, or of plain noise (the most data per pixel an encoder writes at quality 100).
Bytes MakeJpeg(unsigned width, unsigned height, bool smooth, const JpegWriter::Options &options, unsigned scans = 0) {
    Bytes rgb = smooth ? Bytes(size_t(width) * height * 3) : Noise(size_t(width) * height * 3, 7);
    if (smooth)
        for (unsigned y = 0; y < height; ++y)
            SmoothNoiseRow(y, width, 3, false, rgb.data() + size_t(y) * width * 3);
    Bytes file = JpegWriter::Encode(width, height, rgb.data(), 3, options);
    return scans != 0 && !file.empty() ? WithScans(std::move(file), scans) : file;
}

JpegWriter::Options JpegOptions(int quality, bool progressive, bool fullChroma) {
    JpegWriter::Options options;
    options.quality = quality;
    options.progressive = progressive;
    options.fullChroma = fullChroma;
    return options;
}

// An RGBA PNG written row by row, each row filled in by fill(y, row) (for an interlaced one, once in each pass), so
// that no whole picture need be held.
Bytes WriteRgbaPng(unsigned width, unsigned height, bool sixteenBit, bool interlaced,
                   const std::function<void(unsigned, unsigned char *)> &fill, int level = Z_DEFAULT_COMPRESSION) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Bytes out;
    std::vector<unsigned char> row(size_t(width) * (sixteenBit ? 8u : 4u));
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            Bytes *o = static_cast<Bytes *>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, sixteenBit ? 16 : 8, PNG_COLOR_TYPE_RGBA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (unsigned y = 0; y < height; ++y) {
            fill(y, row.data());
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An RGBA PNG of smooth noise.
Bytes SmoothPng(unsigned width, unsigned height, bool sixteenBit) {
    return WriteRgbaPng(width, height, sixteenBit, false,
                        [&](unsigned y, unsigned char *row) { SmoothNoiseRow(y, width, 4, sixteenBit, row); });
}

// An RGBA PNG of noise: 16 bits per sample and interlaced takes the decoder's slower full reader.
Bytes NoisePng(unsigned width, unsigned height, bool sixteenBitInterlaced) {
    const size_t rowBytes = size_t(width) * (sixteenBitInterlaced ? 8u : 4u);
    const Bytes pixels = Noise(rowBytes * height, 9);
    return WriteRgbaPng(width, height, sixteenBitInterlaced, sixteenBitInterlaced,
                        [&](unsigned y, unsigned char *row) { std::memcpy(row, &pixels[y * rowBytes], rowBytes); });
}

// A DXT5 file of noise blocks with its whole mipmap chain (every level is decoded).
Bytes NoiseDxt5WithMipmaps(unsigned width, unsigned height) {
    Bytes file(128, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    std::memcpy(&file[0], "DDS ", 4);
    put(4, 124);
    put(8, 0x1007 | 0x20000); // caps, height, width, pixel format, mipmap count
    put(12, height);
    put(16, width);
    unsigned levels = 0;
    for (unsigned side = width > height ? width : height; side != 0; side >>= 1)
        ++levels;
    put(28, levels);
    put(76, 32);
    put(80, 0x4); // FourCC
    std::memcpy(&file[84], "DXT5", 4);
    size_t bytes = 0;
    for (unsigned l = 0, w = width, h = height; l<levels; ++l, w = w> 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
        bytes += size_t((w + 3) / 4) * ((h + 3) / 4) * 16;
    const Bytes blocks = Noise(bytes, 11);
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

// A flat 16-bit RGBA PNG, interlaced.
Bytes InterlacedPng16(unsigned width, unsigned height) {
    return WriteRgbaPng(width, height, true, true,
                        [&](unsigned, unsigned char *row) { std::fill(row, row + size_t(width) * 8u, 0x80); });
}

void PutPngChunk(Bytes &out, const char *type, const unsigned char *data, size_t size) {
    for (int k = 3; k >= 0; --k)
        out.push_back(uint8_t(size >> (8 * k)));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uint32_t crc = uint32_t(crc32(0, out.data() + start, uInt(out.size() - start)));
    for (int k = 3; k >= 0; --k)
        out.push_back(uint8_t(crc >> (8 * k)));
}

// An RGBA PNG of smooth noise whose compressed stream holds, after its rows, rows of zeros until extraBytes more
// compressed bytes have been written.
Bytes PngWithDataPastItsRows(unsigned width, unsigned height, size_t extraBytes) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const unsigned char ihdr[13] = {uint8_t(width >> 24),
                                    uint8_t(width >> 16),
                                    uint8_t(width >> 8),
                                    uint8_t(width),
                                    uint8_t(height >> 24),
                                    uint8_t(height >> 16),
                                    uint8_t(height >> 8),
                                    uint8_t(height),
                                    8,
                                    6,
                                    0,
                                    0,
                                    0};
    PutPngChunk(out, "IHDR", ihdr, sizeof(ihdr));
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    deflateInit(&z, 1);
    Bytes compressed;
    std::vector<unsigned char> row(size_t(width) * 4u + 1u), buffer(size_t(1) << 20);
    auto put = [&](int flush) {
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            compressed.insert(compressed.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in != 0);
    };
    for (unsigned y = 0; y < height; ++y) {
        row[0] = 0;
        SmoothNoiseRow(y, width, 4, false, row.data() + 1);
        put(Z_NO_FLUSH);
    }
    const size_t rowsEnd = compressed.size();
    std::fill(row.begin(), row.end(), 0);
    while (compressed.size() < rowsEnd + extraBytes)
        put(Z_NO_FLUSH);
    z.avail_in = 0;
    row.clear();
    put(Z_FINISH);
    deflateEnd(&z);
    PutPngChunk(out, "IDAT", compressed.data(), compressed.size());
    PutPngChunk(out, "IEND", nullptr, 0);
    return out;
}

// ---- The decoder libraries alone, for the floor beside each figure ----

// The picture as RGBA at 1/scale (libjpeg's own scaled decode, the one the loader uses when it reduces), every row's
// place handed over at once, so that the library gives as many rows a call as it can. False unless it came out at
// the size that scale gives.
bool LibjpegDecode(const Bytes &file, unsigned scale, std::vector<unsigned char> &rgba) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = scale;
    jpeg_start_decompress(&cinfo);
    const bool sized = cinfo.output_width == (cinfo.image_width + scale - 1u) / scale &&
                       cinfo.output_height == (cinfo.image_height + scale - 1u) / scale;
    rgba.resize(size_t(cinfo.output_width) * cinfo.output_height * 4); // kept across runs: no clearing
    std::vector<JSAMPROW> rows(cinfo.output_height);
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = rgba.data() + y * cinfo.output_width * 4;
    while (cinfo.output_scanline < cinfo.output_height)
        if (jpeg_read_scanlines(&cinfo, rows.data() + cinfo.output_scanline,
                                cinfo.output_height - cinfo.output_scanline) == 0)
            break;
    const bool complete = cinfo.output_scanline == cinfo.output_height;
    jpeg_abort_decompress(&cinfo); // nothing after the last row is read, as the loader reads none
    jpeg_destroy_decompress(&cinfo);
    return sized && complete && !rgba.empty();
}

struct PngMemory {
    const unsigned char *data;
    size_t size;
    size_t position;
};

void PngReadMemory(png_structp png, png_bytep out, png_size_t size) {
    PngMemory *memory = static_cast<PngMemory *>(png_get_io_ptr(png));
    if (size > memory->size - memory->position)
        png_error(png, "the file ends early");
    std::memcpy(out, memory->data + memory->position, size);
    memory->position += size;
}

// libpng's ordinary reader with the loader's conversions (palettes and low depths expanded, 16-bit samples scaled
// to 8 bits, grey to RGB, an opaque alpha added, sRGB samples), the picture whole as RGBA; interlaced pictures
// through the library's own interlace handling. Nothing after the last row is read.
bool LibpngDecode(const Bytes &file, std::vector<unsigned char> &rgba) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    PngMemory memory = {file.data(), file.size(), 0};
    std::vector<png_bytep> rows;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &memory, PngReadMemory);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_fixed_point fileGamma = 45455;
    if (png_get_valid(png, info, PNG_INFO_gAMA))
        png_get_gAMA_fixed(png, info, &fileGamma);
    png_set_gamma_fixed(png, PNG_DEFAULT_sRGB, fileGamma);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t width = png_get_image_width(png, info);
    const size_t height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != width * 4)
        png_error(png, "not RGBA");
    rgba.resize(width * height * 4); // kept across runs: no clearing
    if (passes == 1) {
        for (size_t y = 0; y < height; ++y)
            png_read_row(png, rgba.data() + y * width * 4, nullptr);
    } else {
        rows.resize(height);
        for (size_t y = 0; y < height; ++y)
            rows[y] = rgba.data() + y * width * 4;
        png_read_image(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return !rgba.empty();
}

// The library alone doing the work the loader hands it for this file, loaded with the enlargement factor given into
// a texture of at most 2048 x 2048: a JPEG at the scale the loader decodes it at (into scale; CheckFloorScale checks
// it against the loader's own), a PNG whole.
LibraryDecode LibraryFor(const Bytes &file, uint32_t type, unsigned width, unsigned height, unsigned factor,
                         unsigned &scale) {
    scale = 1;
    if (type != FileType_Jpeg)
        return [&file](std::vector<unsigned char> &rgba) { return LibpngDecode(file, rgba); };
    if (uint64_t(width) * factor > 2048 || uint64_t(height) * factor > 2048) {
        ImageReduction reduction;
        reduction.factor = factor;
        reduction.paddedWidth = width * factor;
        reduction.paddedHeight = height * factor;
        reduction.width = std::min(reduction.paddedWidth, 2048u);
        reduction.height = std::min(reduction.paddedHeight, 2048u);
        scale = JpegReducedScale(width, height, reduction);
    }
    return [&file, scale](std::vector<unsigned char> &rgba) { return LibjpegDecode(file, scale, rgba); };
}

double Milliseconds(const std::function<bool()> &run, bool *ok) {
    const auto start = std::chrono::steady_clock::now();
    *ok = run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// ---- OpenGL ----

Platform::MessageBoxAnswer GoOn(const char *, const char *, Platform::MessageBoxButtons) {
    return Platform::MessageBoxAnswer::Yes; // the software renderer's warning
}

// A driver without non-power-of-two or non-square mipmapped textures: the probe's trial uploads (without pixels) are
// refused, every real upload goes to the system's OpenGL.
GlTable g_oldDriver;
bool g_trialRefused = false;
void OldDriverTexImage2D(GLenum target, GLint level, GLint format, GLsizei width, GLsizei height, GLint border,
                         GLenum pixelFormat, GLenum type, const void *pixels) {
    if (!pixels) {
        g_trialRefused = true;
        return;
    }
    GlSystemTable().TexImage2D(target, level, format, width, height, border, pixelFormat, type, pixels);
}
GLenum OldDriverGetError() {
    if (g_trialRefused) {
        g_trialRefused = false;
        return GL_INVALID_VALUE;
    }
    return GlSystemTable().GetError();
}

Platform::GameWindow *g_window = nullptr;

// A fresh context, probed, on the system's OpenGL or on it as the old driver.
bool OpenContext(bool oldDriver) {
    RAL::DestroyContext();
    if (oldDriver) {
        g_oldDriver = GlSystemTable();
        g_oldDriver.TexImage2D = OldDriverTexImage2D;
        g_oldDriver.GetError = OldDriverGetError;
        SetGlTable(&g_oldDriver);
    } else {
        SetGlTable(nullptr);
    }
    if (!g_window) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        RAL::SetWarningBoxFunction(GoOn);
        g_window = Platform::CreateGameWindow("image bench", 64, 64, true);
    }
    if (!g_window || !RAL::CreateContext(g_window))
        return false;
    // The probe runs now rather than inside the first load, which would still see the previous context's answers.
    RAL::IsNPOTSupported();
    return true;
}

// The size OpenGL holds for level 0 of the texture.
bool UploadedAt(Texture2D &texture, int width, int height) {
    texture.Bind();
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    return w == width && h == height && glGetError() == GL_NO_ERROR;
}

ResourceParameter Param(const char *key, const char *value) {
    ResourceParameter p;
    p.key = StringHash(key);
    p.valueHash = StringHash(value);
    p.value = value;
    return p;
}

// Enlarged twice, mipmapped (the enlargement stays: the later filter does not reset it), premultiplied.
const Parameters kCostliest = {Param("premultiply", "true"), Param("filter", "bilinear2x"),
                               Param("filter", "trilinear_mipmap")};
const Parameters kPlain = {};

struct Expected {
    bool loaded;
    unsigned width = 0; // the texture's size: the picture's after enlarging (or the size refused)
    unsigned height = 0;
    bool padded = false;
    int uploadWidth = 2048;
    int uploadHeight = 2048;
};

// The OpenGL driver alone taking a width x height RGBA block into a new texture, with the mipmaps it makes itself
// when asked: the fastest of `runs` (and the slowest, when asked). reached stays true when every texture held the
// block and its mipmaps without an OpenGL error.
double DriverUploadMs(const unsigned char *block, int width, int height, bool mipmapped, int64_t runs, double *slowest,
                      bool *reached) {
    int smallestLevel = 0;
    for (int side = width > height ? width : height; side > 1; side /= 2)
        ++smallestLevel;
    double fastest = 0;
    for (int64_t run = 0; run < runs; ++run) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, mipmapped ? GL_TRUE : GL_FALSE);
        const auto start = std::chrono::steady_clock::now();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, block);
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        fastest = fastest == 0 || ms < fastest ? ms : fastest;
        if (slowest)
            *slowest = ms > *slowest ? ms : *slowest;
        GLint levelWidth = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, mipmapped ? smallestLevel : 0, GL_TEXTURE_WIDTH, &levelWidth);
        *reached = *reached && levelWidth == (mipmapped ? 1 : width) && glGetError() == GL_NO_ERROR;
        glDeleteTextures(1, &name);
    }
    return fastest;
}

// Loads the file into a new texture per iteration; the counters: the peak resident size during the loads, the size
// before them (the context and the file) and the file's size. The last texture's level 0 goes into uploaded. For a
// file that loads, the OpenGL driver alone takes a block of the texture's size into a new texture as often, with
// mipmaps when the texture has them (driver_ms): the part of the load that is the driver's own work, which the
// software renderer here does on the processor (its mipmaps above all) and a graphics card does on its own.
// A JPEG's loads note the scale the loader had libjpeg decode it at (loader_jpeg_scale; 0 when the loads differ).
// With library, each load is followed by the library alone decoding the file and then by the driver alone (both
// outside the load's time), so that the three alternate and a change in the machine's speed during the case falls on
// all alike; the library's fastest is library_ms. The peak resident size is then that of one load of its own made
// before them (untimed). Without it, the driver alone runs after the loads.
void RunLoad(benchmark::State &state, const Bytes &file, uint32_t type, const Parameters &parameters, bool oldDriver,
             const Expected &expected, std::vector<unsigned char> *uploaded = nullptr,
             const LibraryDecode &library = nullptr) {
    if (file.empty()) {
        state.SkipWithError("the file could not be made");
        return;
    }
    if (!OpenContext(oldDriver)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const double before = StatusMiB("VmRSS:");
    const bool peakReset = ResetPeakResident();
    // With library, the peak resident size is that of one load of its own, before the library's picture is there.
    double peak = 0;
    if (library) {
        Texture2D *texture = new Texture2D;
        texture->SetParameters(parameters.data(), unsigned(parameters.size()));
        texture->Load(file.data(), file.size(), type);
        glFinish();
        texture->Release();
        peak = StatusMiB("VmHWM:");
    }
    bool reached = true;
    double fastest = 0;
    double libraryFastest = 0;
    std::vector<unsigned char> libraryPicture; // kept across the decodes, as a caller of the library keeps it
    // With library, the driver alone takes a block of the texture's size after each decode too, so that its memory
    // is as fresh as in the loads: taken from the system and cleared by the driver on each upload, or not.
    Bytes driverBlock;
    if (library && expected.loaded)
        driverBlock = Noise(size_t(expected.uploadWidth) * size_t(expected.uploadHeight) * 4, 9);
    double driverFastest = 0;
    bool driverTook = true;
    bool mipmapped = false;
    unsigned loaderScale = 0;
    bool scaleNoted = false;
    for (auto _ : state) {
        Texture2D *texture = new Texture2D;
        texture->SetParameters(parameters.data(), unsigned(parameters.size()));
        g_lastJpegScale = 0;
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = texture->Load(file.data(), file.size(), type);
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        fastest = fastest == 0 || ms < fastest ? ms : fastest;
        state.PauseTiming();
        if (type == FileType_Jpeg && loaded) {
            loaderScale = !scaleNoted || g_lastJpegScale == loaderScale ? g_lastJpegScale : 0u;
            scaleNoted = true;
        }
        reached = reached && loaded == expected.loaded;
        uint32_t refusedWidth = 0, refusedHeight = 0;
        // Refused for its size (the size named) or, named without a size, for its bytes.
        if (!loaded && expected.width != 0)
            reached = reached && texture->GetRefusedSize(refusedWidth, refusedHeight) &&
                      refusedWidth == expected.width && refusedHeight == expected.height;
        if (!loaded && expected.width == 0)
            reached = reached && texture->GetRefusedFileBytes() == file.size();
        if (loaded && expected.loaded) {
            reached = reached && texture->GetSize().x == expected.width && texture->GetSize().y == expected.height &&
                      texture->IsPadded() == expected.padded &&
                      UploadedAt(*texture, expected.uploadWidth, expected.uploadHeight);
            GLint levelOneWidth = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOneWidth);
            mipmapped = levelOneWidth > 0;
            if (uploaded) {
                uploaded->assign(size_t(expected.uploadWidth) * size_t(expected.uploadHeight) * 4, 0);
                glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, uploaded->data());
            }
        }
        texture->Release();
        if (library) {
            bool decoded = false;
            const double libraryMs = Milliseconds([&] { return library(libraryPicture); }, &decoded);
            if (!decoded)
                state.SkipWithError("the library alone did not decode the file");
            libraryFastest = libraryFastest == 0 || libraryMs < libraryFastest ? libraryMs : libraryFastest;
        }
        if (!driverBlock.empty() && loaded) {
            // From a block allocated for it, as the loader's is, so that the memory moves as in a load.
            unsigned char *fresh = static_cast<unsigned char *>(AllocatePixelBlock(driverBlock.size()));
            if (fresh)
                std::memcpy(fresh, driverBlock.data(), driverBlock.size());
            const double driverMs = fresh ? DriverUploadMs(fresh, expected.uploadWidth, expected.uploadHeight,
                                                           mipmapped, 1, nullptr, &driverTook)
                                          : 0;
            driverTook = driverTook && fresh;
            std::free(fresh);
            driverFastest = driverFastest == 0 || driverMs < driverFastest ? driverMs : driverFastest;
        }
        state.ResumeTiming();
    }
    if (!reached)
        state.SkipWithError("the image did not reach the state measured");
    if (library)
        state.counters["library_ms"] = libraryFastest;
    if (scaleNoted)
        state.counters["loader_jpeg_scale"] = loaderScale;
    if (peakReset)
        state.counters["peak_rss_MiB"] = library ? peak : StatusMiB("VmHWM:");
    else
        state.SkipWithError("the peak resident size could not be reset");
    if (expected.loaded && library) {
        state.counters["driver_ms"] = driverFastest;
        if (!driverTook || driverFastest == 0)
            state.SkipWithError("the driver alone did not take the block");
    } else if (expected.loaded) {
        bool uploaded = true;
        const Bytes block = Noise(size_t(expected.uploadWidth) * size_t(expected.uploadHeight) * 4, 9);
        state.counters["driver_ms"] = DriverUploadMs(block.data(), expected.uploadWidth, expected.uploadHeight,
                                                     mipmapped, state.iterations(), nullptr, &uploaded);
        if (!uploaded)
            state.SkipWithError("the driver alone did not take the block");
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["file_MiB"] = double(file.size()) / (1024.0 * 1024.0);
    state.counters["ours_ms"] = fastest;
}

// The library alone decoding the file whole, as often as the loads ran: its fastest time and the peak resident size
// during it, and the ratio of the fastest load to it; beside it, the ratio of the load without the driver's part
// (ours_ms - driver_ms) to it: the loader's own work over the library's. The picture stays in rgba for the
// comparison.
void Floor(benchmark::State &state, const LibraryDecode &decode, std::vector<unsigned char> &rgba) {
    ResetPeakResident();
    double fastest = 0;
    // Timed beside the loads already (RunLoad's library): one decode more, for its peak size and the picture.
    const auto interleaved = state.counters.find("library_ms");
    const int64_t runs = interleaved != state.counters.end() ? 1 : state.iterations();
    for (int64_t run = 0; run < runs; ++run) {
        bool ok = false;
        const double ms = Milliseconds([&] { return decode(rgba); }, &ok);
        if (!ok) {
            state.SkipWithError("the library alone did not decode the file");
            return;
        }
        fastest = fastest == 0 || ms < fastest ? ms : fastest;
    }
    if (interleaved != state.counters.end())
        fastest = interleaved->second;
    state.counters["library_ms"] = fastest;
    state.counters["library_peak_rss_MiB"] = StatusMiB("VmHWM:");
    const auto ours = state.counters.find("ours_ms");
    if (ours != state.counters.end() && fastest > 0)
        state.counters["ratio"] = double(ours->second) / fastest;
    const auto driver = state.counters.find("driver_ms");
    if (ours != state.counters.end() && driver != state.counters.end() && fastest > 0)
        state.counters["ratio_without_driver"] = (double(ours->second) - double(driver->second)) / fastest;
}

// How far the uploaded texture is from the box average of the whole picture to the texture's size (the loader's
// steps from the picture decoded whole): the largest and the mean difference of a channel.
void Closeness(benchmark::State &state, const std::vector<unsigned char> &whole, unsigned width, unsigned height,
               const std::vector<unsigned char> &uploaded, unsigned uploadWidth, unsigned uploadHeight) {
    if (whole.size() != size_t(width) * height * 4 || uploaded.size() != size_t(uploadWidth) * uploadHeight * 4) {
        state.SkipWithError("nothing to compare");
        return;
    }
    ImageScaler_BoxAvg box;
    uint32_t *reference = nullptr;
    if (!box.Setup(reference, uploadWidth, uploadHeight, reinterpret_cast<const uint32_t *>(whole.data()), width,
                   height)) {
        state.SkipWithError("the whole picture could not be box-averaged");
        return;
    }
    const unsigned char *r = reinterpret_cast<const unsigned char *>(reference);
    int largest = 0;
    double total = 0;
    for (size_t i = 0; i < uploaded.size(); ++i) {
        const int difference = std::abs(int(uploaded[i]) - int(r[i]));
        largest = difference > largest ? difference : largest;
        total += difference;
    }
    std::free(reference);
    state.counters["max_channel_difference"] = largest;
    state.counters["mean_channel_difference"] = total / double(uploaded.size());
}

// The floor decodes a JPEG at the scale LibraryFor works out for the loader; the loads noted the scale the loader
// had libjpeg decode at. They must be the same, or the floor measures other work than the loads do.
void CheckFloorScale(benchmark::State &state, uint32_t type, unsigned floorScale) {
    if (type != FileType_Jpeg)
        return;
    state.counters["floor_jpeg_scale"] = floorScale;
    const auto loader = state.counters.find("loader_jpeg_scale");
    if (loader == state.counters.end() || unsigned(loader->second) != floorScale)
        state.SkipWithError("the floor decodes the JPEG at another scale than the loader did");
}

// ---- Cases ----

// A loaded case's floor: the library alone doing the same work (LibraryFor), alternated with the loads.
void LoadWithFloor(benchmark::State &state, const Bytes &file, uint32_t type, const Parameters &parameters,
                   const Expected &expected, unsigned width, unsigned height, unsigned factor) {
    unsigned floorScale = 0;
    const LibraryDecode library = LibraryFor(file, type, width, height, factor, floorScale);
    RunLoad(state, file, type, parameters, false, expected, nullptr, library);
    CheckFloorScale(state, type, floorScale);
    std::vector<unsigned char> picture;
    Floor(state, library, picture);
}

// A real-sized picture, loaded with the default settings: the size, the floor and the closeness (to the box average
// of the picture decoded whole at full scale).
void RealPicture(benchmark::State &state, const Bytes &file, uint32_t type, unsigned width, unsigned height,
                 int uploadWidth = 2048, int uploadHeight = 2048) {
    unsigned floorScale = 0;
    const LibraryDecode library = LibraryFor(file, type, width, height, 1, floorScale);
    std::vector<unsigned char> uploaded;
    RunLoad(state, file, type, kPlain, false, {true, width, height, false, uploadWidth, uploadHeight}, &uploaded,
            library);
    CheckFloorScale(state, type, floorScale);
    std::vector<unsigned char> picture;
    Floor(state, library, picture);
    std::vector<unsigned char> whole;
    if (!(type == FileType_Jpeg ? LibjpegDecode(file, 1, whole) : LibpngDecode(file, whole)))
        state.SkipWithError("the library alone did not decode the whole picture");
    Closeness(state, whole, width, height, uploaded, unsigned(uploadWidth), unsigned(uploadHeight));
}

// A 16-bit PNG as large as the byte cap lets it be, written at zlib's fastest level (smooth noise then takes about
// 6.75 bytes a pixel).
void BM_Png2112x1056Rgba16Bit(benchmark::State &state) {
    const Bytes file = WriteRgbaPng(
        2112, 1056, true, false, [](unsigned y, unsigned char *row) { SmoothNoiseRow(y, 2112, 4, true, row); }, 1);
    if (file.size() > MaxPictureFileBytes(FileType_Png))
        state.SkipWithError("the file is over the byte cap");
    RealPicture(state, file, FileType_Png, 2112, 1056, 2048, 1056);
}

// A larger one, 56 MiB, is refused for its bytes before anything of it is decoded.
void BM_Refused_Png3840x2160Rgba16BitOverTheByteCap(benchmark::State &state) {
    RunLoad(state, SmoothPng(3840, 2160, true), FileType_Png, kPlain, false, {false, 0, 0});
}

void BM_Png2100x2100Rgba(benchmark::State &state) {
    RealPicture(state, SmoothPng(2100, 2100, false), FileType_Png, 2100, 2100);
}

void BM_Jpeg5640x3172(benchmark::State &state) {
    RealPicture(state, MakeJpeg(5640, 3172, true, JpegOptions(90, false, false)), FileType_Jpeg, 5640, 3172);
}

// Decoded by libjpeg at 1/2, the floor too.
void BM_Jpeg7680x4320Progressive(benchmark::State &state) {
    RealPicture(state, MakeJpeg(7680, 4320, true, JpegOptions(90, true, false)), FileType_Jpeg, 7680, 4320);
}

void BM_Jpeg16384x2048Progressive(benchmark::State &state) {
    RealPicture(state, MakeJpeg(16384, 2048, true, JpegOptions(90, true, false)), FileType_Jpeg, 16384, 2048);
}

void BM_Refused_466ByteJpegAnnouncing15194x15107(benchmark::State &state) {
    std::ifstream in(std::string(QV_TEST_FIXTURES) + "/jpeg-466B-15194x15107.jpg", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() != 466) {
        state.SkipWithError("the fixture is missing");
        return;
    }
    const LibraryDecode library = [&](std::vector<unsigned char> &rgba) { return LibjpegDecode(file, 1, rgba); };
    RunLoad(state, file, FileType_Jpeg, kCostliest, false, {false, 15194, 15107}, nullptr, library);
    std::vector<unsigned char> whole;
    Floor(state, library, whole);
}

// The pictures at the pixel caps whose work is all in their pixels: almost no data (one flat colour) for the most
// pixels the loader takes, with the costliest settings, the PNGs written at zlib's default level (and one at its
// best). The JPEG is progressive without chroma subsampling (6 bytes of coefficients a pixel, kept whole) and has the
// most scans it may have, each walking every block (libjpeg decodes it at 1/2, the floor too). Their sides: the
// cap's pixels as 8192 x (cap / 8192).
void BM_JpegAtTheSourceCap444MostScansEnlargedMipmapped(benchmark::State &state) {
    const unsigned width = 8192;
    const unsigned height = unsigned(MaxSourcePixels / width);
    const Bytes rgb(size_t(width) * height * 3, 200);
    Bytes file = JpegWriter::Encode(width, height, rgb.data(), 3, JpegOptions(90, true, true));
    file = file.empty() ? file : WithScans(std::move(file), unsigned(MaxJpegScansFor(uint64_t(width) * height)));
    LoadWithFloor(state, file, FileType_Jpeg, kCostliest, {true, width * 2, height * 2, false}, width, height, 2);
}

Bytes FlatPng(unsigned width, unsigned height, bool sixteenBit, int level) {
    return WriteRgbaPng(
        width, height, sixteenBit, false,
        [&](unsigned, unsigned char *row) { std::fill(row, row + size_t(width) * (sixteenBit ? 8u : 4u), 0x80); },
        level);
}

void PngAtTheCap(benchmark::State &state, bool sixteenBit, int level) {
    const unsigned width = 8192;
    const unsigned height = unsigned((sixteenBit ? MaxSixteenBitPngPixels : MaxSourcePixels) / width);
    const Bytes file = FlatPng(width, height, sixteenBit, level);
    LoadWithFloor(state, file, FileType_Png, kCostliest, {true, width * 2, height * 2, false}, width, height, 2);
}

// A flat 16-bit PNG of 8192 x 4096 pixels, within the pixel cap of other pictures, is over the one of 16-bit PNGs:
// refused from its header, with its size.
void BM_Refused_Png8192x4096Flat16BitOverItsPixelCap(benchmark::State &state) {
    RunLoad(state, FlatPng(8192, 4096, true, Z_DEFAULT_COMPRESSION), FileType_Png, kCostliest, false,
            {false, 8192, 4096});
}

// An interlaced PNG is decoded whole before it is reduced: the largest one taken (one flat colour at 16 bits a
// sample, the most pixels for the least data) and one of noise at 16 bits a sample (the most data for its pixels)
// as large as the byte cap lets it be. Their floor reads the picture with the library's own interlace handling.
void BM_PngAtTheInterlacedCap16BitEnlargedMipmapped(benchmark::State &state) {
    const unsigned side = 4096;
    static_assert(uint64_t(side) * side * 4u == MaxInterlacedPngBytes, "the interlaced cap's picture");
    const Bytes file = InterlacedPng16(side, side);
    LoadWithFloor(state, file, FileType_Png, kCostliest, {true, side * 2, side * 2, false}, side, side, 2);
}

void BM_PngInterlaced16BitNoiseAtTheByteCapEnlargedMipmapped(benchmark::State &state) {
    // 8 bytes of noise a pixel, which do not compress: rows of 4096 pixels up to the cap, less the chunks' overhead.
    const unsigned width = 4096;
    const unsigned height = unsigned(MaxPictureFileBytes(FileType_Png) / (width * 8u + 1u)) * 97u / 100u;
    const Bytes file = NoisePng(width, height, true);
    if (file.size() > MaxPictureFileBytes(FileType_Png))
        state.SkipWithError("the file is over the byte cap");
    LoadWithFloor(state, file, FileType_Png, kCostliest, {true, width * 2, height * 2, false, 2048, int(height) * 2},
                  width, height, 2);
}

// The costliest file of the byte cap's size for the work on its data: a progressive JPEG of noise at quality 100
// without chroma subsampling, as tall as the cap lets it be at 4096 pixels wide.
void BM_JpegNoiseAtTheByteCap444ProgressiveEnlargedMipmapped(benchmark::State &state) {
    const unsigned width = 4096;
    const JpegWriter::Options options = JpegOptions(100, true, true);
    const Bytes strip = MakeJpeg(width, 64, false, options);
    unsigned height =
        strip.empty() ? 0 : unsigned(double(MaxPictureFileBytes(FileType_Jpeg)) / strip.size() * 64 * 0.98);
    Bytes file = MakeJpeg(width, height, false, options);
    while (file.size() > MaxPictureFileBytes(FileType_Jpeg) && height > 64) {
        height -= height / 50;
        file = MakeJpeg(width, height, false, options);
    }
    LoadWithFloor(state, file, FileType_Jpeg, kCostliest,
                  {true, width * 2, height * 2, false, 2048, int(std::min(height * 2, 2048u))}, width, height, 2);
    state.counters["height"] = height;
}

// A PNG (without filters, so larger than the others of its size) whose compressed stream goes on past its last row
// with 1 MiB of compressed zeros (about a gigabyte inflated):
// the loader stops at the last row, so it loads in the time of the same PNG without them, which is its floor here.
void BM_Png2100x1400With1MiBOfZlibDataPastItsRows(benchmark::State &state) {
    const Bytes plain = PngWithDataPastItsRows(2100, 1400, 0);
    const Bytes file = PngWithDataPastItsRows(2100, 1400, size_t(1) << 20);
    if (file.size() > MaxPictureFileBytes(FileType_Png))
        state.SkipWithError("the file is over the byte cap");
    RunLoad(state, file, FileType_Png, kPlain, false, {true, 2100, 1400, false, 2048, 1400});
    const auto ours = state.counters.find("ours_ms");
    if (ours == state.counters.end())
        return;
    const double withData = ours->second;
    double fastest = 0;
    for (int64_t run = 0; run < state.iterations(); ++run) {
        Texture2D texture;
        bool ok = false;
        const double ms = Milliseconds(
            [&] {
                const bool loaded = texture.Load(plain.data(), plain.size(), FileType_Png);
                glFinish();
                return loaded;
            },
            &ok);
        if (!ok)
            state.SkipWithError("the PNG without the data did not load");
        fastest = fastest == 0 || ms < fastest ? ms : fastest;
    }
    state.counters["without_the_data_ms"] = fastest;
    state.counters["ratio"] = withData / fastest;
}

void BM_Jpeg2048x2048Noise100ScansEnlargedMipmapped(benchmark::State &state) {
    const Bytes file = MakeJpeg(2048, 2048, false, JpegOptions(100, true, true), MaxJpegScans);
    LoadWithFloor(state, file, FileType_Jpeg, kCostliest, {true, 4096, 4096, false}, 2048, 2048, 2);
}

// Files of the costliest kind at the old whole-picture cap whose bytes are now over the byte cap (2048 x 2048 noise at
// 16 bits a sample, 32 MiB; 16384 x 256 noise, 16 MiB and more): refused for their bytes.
void BM_Refused_Png2048x2048Noise16BitInterlacedOverTheByteCap(benchmark::State &state) {
    RunLoad(state, NoisePng(2048, 2048, true), FileType_Png, kCostliest, false, {false, 0, 0});
}

void BM_Refused_Png16384x256NoiseOverTheByteCap(benchmark::State &state) {
    RunLoad(state, NoisePng(16384, 256, false), FileType_Png, kCostliest, true, {false, 0, 0});
}

void BM_Dds16384x256Dxt5ChainEnlargedSquaredOnAnOldDriver(benchmark::State &state) {
    const Bytes file = NoiseDxt5WithMipmaps(16384, 256);
    RunLoad(state, file, FileType_Dds, kCostliest, true, {true, 32768, 512, true});
}

// The OpenGL driver alone taking a 2048 x 2048 RGBA block into a new texture, with and without the mipmaps it makes
// itself, the fastest and the slowest of eight (the software renderer here does on the processor what a graphics card
// does on its own, and its time depends on whether the memory it takes is fresh or was used before).
void BM_DriverUploadAlone(benchmark::State &state, bool mipmapped) {
    if (!OpenContext(false)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    double slowest = 0;
    bool reached = true;
    const Bytes block = Noise(size_t(2048) * 2048 * 4, 9);
    double fastest = 0;
    for (auto _ : state) {
        const double ms = DriverUploadMs(block.data(), 2048, 2048, mipmapped, 1, &slowest, &reached);
        fastest = fastest == 0 || ms < fastest ? ms : fastest;
    }
    if (!reached)
        state.SkipWithError("the texture did not hold the block (and its mipmaps)");
    state.counters["upload_ms"] = fastest;
    state.counters["slowest_upload_ms"] = slowest;
}

BENCHMARK_CAPTURE(BM_DriverUploadAlone, 2048x2048, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_DriverUploadAlone, 2048x2048_mipmapped, true)->Unit(benchmark::kMillisecond)->Iterations(8);

// The row reducer alone on rows already decoded (one row of noise, given again for each row of the picture): the
// time per picture pixel, for the reductions of the cases above. Verifies that the reduced block came out whole.
void BM_RowReducerAlone(benchmark::State &state, uint32_t width, uint32_t height, uint32_t factor,
                        uint32_t reducedWidth, uint32_t reducedHeight, bool premultiply) {
    ImageReduction reduction;
    reduction.factor = factor;
    reduction.paddedWidth = width * factor;
    reduction.paddedHeight = height * factor;
    reduction.width = reducedWidth;
    reduction.height = reducedHeight;
    reduction.premultiply = premultiply;
    const Bytes noise = Noise(size_t(width) * 4, 5);
    Bytes row;
    bool reached = true;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ImageRowReducer reducer;
        reached = reached && reducer.Begin(reduction, width, height, 1, width, height);
        for (uint32_t y = 0; y < height; ++y) {
            row = noise;
            reducer.AddRow(row.data());
        }
        std_vector<unsigned char> block;
        reached = reached && reducer.TakeBlock(block) && block.Size() == reducedWidth * reducedHeight * 4u;
    }
    if (!reached)
        state.SkipWithError("the reducer did not give the whole block");
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["ns_per_picture_pixel"] = ns / (double(width) * height * double(state.iterations()));
}

BENCHMARK_CAPTURE(BM_RowReducerAlone, 5640x3172_to_2048x2048, 5640, 3172, 1, 2048, 2048, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowReducerAlone, 2100x2100_to_2048x2048, 2100, 2100, 1, 2048, 2048, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowReducerAlone, 8192x4096_enlarged_twice_premultiplied_to_2048x2048, 8192, 4096, 2, 2048, 2048,
                  true)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Png2112x1056Rgba16Bit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Refused_Png3840x2160Rgba16BitOverTheByteCap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Png2100x2100Rgba)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Jpeg5640x3172)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Jpeg7680x4320Progressive)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Jpeg16384x2048Progressive)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Refused_466ByteJpegAnnouncing15194x15107)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JpegAtTheSourceCap444MostScansEnlargedMipmapped)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(PngAtTheCap, 16bit_zlib_default_enlarged_mipmapped, true, Z_DEFAULT_COMPRESSION)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(PngAtTheCap, 16bit_zlib_9_enlarged_mipmapped, true, 9)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(PngAtTheCap, 8bit_zlib_default_enlarged_mipmapped, false, Z_DEFAULT_COMPRESSION)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(PngAtTheCap, 8bit_zlib_9_enlarged_mipmapped, false, 9)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Refused_Png8192x4096Flat16BitOverItsPixelCap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PngAtTheInterlacedCap16BitEnlargedMipmapped)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PngInterlaced16BitNoiseAtTheByteCapEnlargedMipmapped)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JpegNoiseAtTheByteCap444ProgressiveEnlargedMipmapped)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Png2100x1400With1MiBOfZlibDataPastItsRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Jpeg2048x2048Noise100ScansEnlargedMipmapped)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Refused_Png2048x2048Noise16BitInterlacedOverTheByteCap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Refused_Png16384x256NoiseOverTheByteCap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Dds16384x256Dxt5ChainEnlargedSquaredOnAnOldDriver)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
