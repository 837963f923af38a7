// The texture loader on the largest images it takes and on the 466-byte JPEG that announces 15194 x 15107 pixels,
// which it must refuse: decode, enlargement, fit to the largest texture and the upload to a real OpenGL context
// (SDL's offscreen driver). The worst images are generated here at the decoders' pixel cap (2048 x 2048, or a
// 16384 x 256 strip) with content that compresses worst, loaded with the settings that cost most: enlarged twice
// ("bilinear2x"), mipmapped, premultiplied, and padded to a square on a driver without non-square mipmaps. Each case
// prints its time per load and the peak resident size of the process during its loads (the rules: under 1 s and
// 512 MiB), beside the decoder library's own decode of the same file where there is one. Each verifies that it
// reached the state it names (refused, or loaded with the size and padding named and uploaded at 2048 x 2048 without
// an OpenGL error) and fails loudly otherwise.
#include "foundation/Files.h"
#include "foundation/StringHash.h"
#include "graphics/Context.h"
#include "graphics/ImageDecode.h"
#include "graphics/Texture.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include <benchmark/benchmark.h>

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

namespace {

using namespace QV;
using Bytes = std::vector<unsigned char>;
using Parameters = std::vector<ResourceParameter>;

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

// A progressive JPEG of noise at quality 100 without chroma subsampling, the most data per pixel an encoder writes;
// `scans` pads it with copies of its last scan header (each walks the whole image again) up to that many scans.
Bytes NoiseJpeg(unsigned width, unsigned height, unsigned scans) {
    const Bytes rgb = Noise(size_t(width) * height * 3, 7);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    for (int c = 0; c < 3; ++c)
        cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char *>(rgb.data()) + size_t(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(buffer, buffer + size);
    std::free(buffer);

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

// An RGBA PNG of noise: 16 bits per sample and interlaced takes the decoder's slower full reader.
Bytes NoisePng(unsigned width, unsigned height, bool sixteenBitInterlaced) {
    const unsigned bytesPerPixel = sixteenBitInterlaced ? 8u : 4u;
    const Bytes pixels = Noise(size_t(width) * height * bytesPerPixel, 9);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    Bytes out;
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
    png_set_IHDR(png, info, width, height, sixteenBitInterlaced ? 16 : 8, PNG_COLOR_TYPE_RGBA,
                 sixteenBitInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::vector<png_bytep> rows(height);
    for (unsigned y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels.data()) + size_t(y) * width * bytesPerPixel;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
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

// ---- The decoder libraries alone, for the floor beside each figure ----

bool LibjpegDecode(const Bytes &file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<unsigned char> rgb(size_t(cinfo.output_width) * cinfo.output_height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return !rgb.empty();
}

bool LibpngDecode(const Bytes &file) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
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

struct Expected {
    bool loaded;
    unsigned width = 0; // the texture's size after decoding and enlarging
    unsigned height = 0;
    bool padded = false;
};

// Loads the file into a new texture per iteration; the counters: the peak resident size during the loads, the size
// before them (the context and the file) and the file's size.
void RunLoad(benchmark::State &state, const Bytes &file, uint32_t type, const Parameters &parameters, bool oldDriver,
             const Expected &expected) {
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
    bool reached = true;
    for (auto _ : state) {
        Texture2D *texture = new Texture2D;
        texture->SetParameters(parameters.data(), unsigned(parameters.size()));
        const bool loaded = texture->Load(file.data(), file.size(), type);
        glFinish();
        state.PauseTiming();
        reached = reached && loaded == expected.loaded;
        if (loaded && expected.loaded)
            reached = reached && texture->GetSize().x == expected.width && texture->GetSize().y == expected.height &&
                      texture->IsPadded() == expected.padded && UploadedAt(*texture, 2048, 2048);
        texture->Release();
        state.ResumeTiming();
    }
    if (!reached)
        state.SkipWithError("the image did not reach the state measured");
    if (peakReset)
        state.counters["peak_rss_MiB"] = StatusMiB("VmHWM:");
    else
        state.SkipWithError("the peak resident size could not be reset");
    state.counters["rss_before_MiB"] = before;
    state.counters["file_MiB"] = double(file.size()) / (1024.0 * 1024.0);
}

void Floor(benchmark::State &state, const std::function<bool()> &decode) {
    bool ok = false;
    const double ms = Milliseconds(decode, &ok);
    if (!ok)
        state.SkipWithError("the library alone did not decode the file");
    state.counters["library_decode_ms"] = ms;
}

// ---- Cases ----

void BM_Refused_466ByteJpegAnnouncing15194x15107(benchmark::State &state) {
    std::ifstream in(std::string(QV_TEST_FIXTURES) + "/jpeg-466B-15194x15107.jpg", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() != 466) {
        state.SkipWithError("the fixture is missing");
        return;
    }
    RunLoad(state, file, FileType_Jpeg, kCostliest, false, {false});
}

void BM_Jpeg2048x2048Noise100ScansEnlargedMipmapped(benchmark::State &state) {
    const Bytes file = NoiseJpeg(2048, 2048, MaxJpegScans);
    RunLoad(state, file, FileType_Jpeg, kCostliest, false, {true, 4096, 4096, false});
    Floor(state, [&] { return LibjpegDecode(file); });
}

void BM_Png2048x2048Noise16BitInterlacedEnlargedMipmapped(benchmark::State &state) {
    const Bytes file = NoisePng(2048, 2048, true);
    RunLoad(state, file, FileType_Png, kCostliest, false, {true, 4096, 4096, false});
    Floor(state, [&] { return LibpngDecode(file); });
}

// 32768 x 512 after the enlargement, padded to a 32768 square and averaged straight into 2048 x 2048.
void BM_Png16384x256NoiseEnlargedSquaredOnAnOldDriver(benchmark::State &state) {
    const Bytes file = NoisePng(16384, 256, false);
    RunLoad(state, file, FileType_Png, kCostliest, true, {true, 32768, 512, true});
    Floor(state, [&] { return LibpngDecode(file); });
}

void BM_Dds16384x256Dxt5ChainEnlargedSquaredOnAnOldDriver(benchmark::State &state) {
    const Bytes file = NoiseDxt5WithMipmaps(16384, 256);
    RunLoad(state, file, FileType_Dds, kCostliest, true, {true, 32768, 512, true});
}

BENCHMARK(BM_Refused_466ByteJpegAnnouncing15194x15107)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Jpeg2048x2048Noise100ScansEnlargedMipmapped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Png2048x2048Noise16BitInterlacedEnlargedMipmapped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Png16384x256NoiseEnlargedSquaredOnAnOldDriver)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Dds16384x256Dxt5ChainEnlargedSquaredOnAnOldDriver)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
