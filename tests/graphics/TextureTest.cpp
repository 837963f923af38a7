// Textures: parameters, and the loader's upload decisions checked on a recording GL table whose answers to the
// non-power-of-two probe the tests choose; then a PNG texture drawn on a real offscreen context.
#include "graphics/Texture.h"

#include "foundation/StringHash.h"
#include "graphics/Context.h"
#include "graphics/Image.h"
#include "graphics/ImageDecode.h"
#include "graphics/ImageScaler.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include "ImageFixtures.h"
#include "RalRecordingGl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using ImageFixtures::Bytes;

// The largest channel difference allowed between a JPEG decoded at a smaller scale and reduced, and the same JPEG
// decoded whole and box-averaged: libjpeg's scaled decoding filters in its own way. On the test's noise (a lattice 7
// pixels apart) at a quarter of the scale it is 14, with a mean of 1.7 over the picture.
constexpr int kScaledJpegLargestDifference = 20;
using QV::RAL::TextureFilter;
using QV::RAL::TextureWrap;

QV::ResourceParameter Param(const char *key, const char *value) {
    QV::ResourceParameter p;
    p.key = QV::StringHash(key);
    p.valueHash = QV::StringHash(value);
    p.value = value;
    return p;
}

void Apply(QV::Texture &texture, std::initializer_list<QV::ResourceParameter> parameters) {
    std::vector<QV::ResourceParameter> list(parameters);
    texture.SetParameters(list.data(), unsigned(list.size()));
}

TEST(Texture, SetParameters_FilterValues) {
    struct Case {
        const char *value;
        TextureFilter filter;
        bool mipmaps;
        uint32_t upscale;
    };
    const Case cases[] = {
        {"nearest", TextureFilter::Nearest, false, 0},
        {"bilinear", TextureFilter::Bilinear, false, 0},
        {"bilinear_mipmap", TextureFilter::BilinearMipmapNearest, true, 0},
        {"trilinear_mipmap", TextureFilter::Trilinear, true, 0},
        {"bilinear2x", TextureFilter::Bilinear, false, 2},
        {"default", TextureFilter::BilinearMipmapNearest, true, 0}, // mipmapped NPOT always works here
        {"sharp", TextureFilter::Trilinear, true, 0},               // unknown: unchanged
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        QV::Texture2D texture;
        texture.SetFilter(TextureFilter::Trilinear);
        texture.SetMipmaps(true);
        Apply(texture, {Param("filter", c.value)});
        EXPECT_EQ(texture.GetFilter(), c.filter);
        EXPECT_EQ(texture.GetMipmaps(), c.mipmaps);
        EXPECT_EQ(texture.GetUpscaleFactor(), c.upscale);
    }
}

TEST(Texture, SetParameters_LaterSlotsWinAndUnknownValuesKeepSettings) {
    QV::Texture2D texture;
    EXPECT_EQ(texture.GetFilter(), TextureFilter::Bilinear);
    EXPECT_EQ(texture.GetWrap(), TextureWrap::ClampToEdge);
    EXPECT_EQ(texture.GetDownScaleDivisor(), 1);

    Apply(texture, {Param("filter", "bilinear2x"), Param("filter", "bilinear"), Param("repeat", "repeat"),
                    Param("repeat", "mirror"), Param("premultiply", "true"), Param("manipulator", "glow"),
                    Param("down_scale", "4"), Param("unknown", "true")});
    EXPECT_EQ(texture.GetFilter(), TextureFilter::Bilinear);
    EXPECT_EQ(texture.GetUpscaleFactor(), 2u); // "bilinear" does not reset the factor
    EXPECT_EQ(texture.GetWrap(), TextureWrap::Repeat);
    EXPECT_TRUE(texture.GetPremultiply());
    EXPECT_EQ(texture.GetManipulatorId(), QV::StringHash("glow"));
    EXPECT_EQ(texture.GetDownScaleDivisor(), 4);

    Apply(texture, {Param("repeat", "clamp"), Param("premultiply", "TRUE"), Param("down_scale", "99999999999")});
    EXPECT_EQ(texture.GetWrap(), TextureWrap::ClampToEdge);
    EXPECT_FALSE(texture.GetPremultiply());
    EXPECT_EQ(texture.GetDownScaleDivisor(), INT32_MAX);

    // An empty slot matches nothing, whatever its value says.
    QV::ResourceParameter empty = Param("filter", "nearest");
    empty.key = 0;
    texture.SetParameters(&empty, 1);
    EXPECT_EQ(texture.GetFilter(), TextureFilter::Bilinear);
    texture.SetParameters(nullptr, 8);
}

// The recording table's answers to the probe's trial uploads: a refused upload raises GL_INVALID_VALUE.
struct DeviceAnswers {
    bool npot = true;
    bool nonSquare = true;
    bool repeat = true;
};
DeviceAnswers g_answers;
QV::GlTable g_recording;
GLenum g_pendingError = GL_NO_ERROR;
GLint g_lastWrap = GL_CLAMP_TO_EDGE;
std::vector<uint8_t> g_lastUpload; // pixels of the last upload that had pixels

void TexParameteriHook(GLenum target, GLenum name, GLint value) {
    if (name == GL_TEXTURE_WRAP_S)
        g_lastWrap = value;
    g_recording.TexParameteri(target, name, value);
}

void TexImage2DHook(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                    GLenum format, GLenum type, const void *pixels) {
    if (!pixels) {
        const bool ok = (width == 256 && height == 128) ? g_answers.nonSquare
                                                        : (g_lastWrap == GL_REPEAT ? g_answers.repeat : g_answers.npot);
        if (!ok)
            g_pendingError = GL_INVALID_VALUE;
    } else {
        const uint8_t *p = static_cast<const uint8_t *>(pixels);
        g_lastUpload.assign(p, p + size_t(width) * size_t(height) * 4u);
    }
    g_recording.TexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

GLenum GetErrorHook() {
    g_recording.GetError();
    const GLenum error = g_pendingError;
    g_pendingError = GL_NO_ERROR;
    return error;
}

class TextureLoad : public ::testing::Test {
protected:
    void SetUp() override {
        g_recording = QV::Gl();
        m_table = g_recording;
        m_table.TexParameteri = TexParameteriHook;
        m_table.TexImage2D = TexImage2DHook;
        m_table.GetError = GetErrorHook;
        QV::SetGlTable(&m_table);
        g_answers = DeviceAnswers();
        g_lastUpload.clear();
    }
    void TearDown() override {
        QV::TextureManipulators::Instance().Clear();
        QV::RAL::DestroyContext(); // forgets the recorded probe answer
    }

    // Makes the probe run again with these answers.
    void Answer(bool npot, bool nonSquare, bool repeat) {
        g_answers = {npot, nonSquare, repeat};
        QV::RAL::DestroyContext();
        QV::RAL::IsNPOTSupported();
        gl.Clear();
    }

    // The size of the last upload that carried pixels (the probe's trial uploads carry none).
    std::pair<int, int> Uploaded() const {
        for (auto it = gl.calls.rbegin(); it != gl.calls.rend(); ++it)
            if (it->name == "TexImage2D" && it->pointer)
                return {int(it->args[3]), int(it->args[4])};
        return {-1, -1};
    }

    RalTesting::GlRecorder gl;
    QV::GlTable m_table;
};

Bytes Png(unsigned width, unsigned height) {
    return ImageFixtures::MakePng(width, height, ImageFixtures::SolidRgba(width, height, 10, 20, 30, 255));
}

TEST_F(TextureLoad, FirstMipmappedTextureOfARunIsPaddedToASquare) {
    // The non-square answer is read before the probe runs: still unknown at the first load of the run.
    if (QV::RAL::IsNonSquareMipmapSupported())
        GTEST_SKIP() << "the probe already ran in this process";
    QV::RAL::DestroyContext();
    const Bytes file = Png(100, 60);

    QV::Texture2D first;
    Apply(first, {Param("filter", "bilinear_mipmap")});
    ASSERT_TRUE(first.Load(file.data(), file.size(), QV::FileType_Png));
    EXPECT_EQ(Uploaded(), std::make_pair(128, 128));
    EXPECT_TRUE(first.IsPadded());
    EXPECT_EQ(first.GetSize().x, 100u);
    EXPECT_EQ(first.GetSize().y, 60u);
    EXPECT_FLOAT_EQ(first.GetCoordinateScale().x, 128.0f / 99.5f);
    EXPECT_FLOAT_EQ(first.GetCoordinateScale().y, 128.0f / 59.5f);

    // The probe has answered yes to everything by now.
    QV::Texture2D second;
    Apply(second, {Param("filter", "bilinear_mipmap")});
    ASSERT_TRUE(second.Load(file.data(), file.size(), QV::FileType_Png));
    EXPECT_EQ(Uploaded(), std::make_pair(100, 60));
    EXPECT_FALSE(second.IsPadded());
}

TEST_F(TextureLoad, UploadSizeFollowsTheDeviceAndTheSettings) {
    struct Case {
        const char *name;
        DeviceAnswers answers;
        unsigned width, height;
        std::vector<QV::ResourceParameter> parameters;
        int uploadWidth, uploadHeight;
        bool padded;
    };
    const Case cases[] = {
        {"no NPOT: padded", {false, true, true}, 100, 60, {}, 128, 64, true},
        {"mipmaps without non-square support: square",
         {false, false, true},
         100,
         60,
         {Param("filter", "trilinear_mipmap")},
         128,
         128,
         true},
        {"NPOT and clamp: as it is", {true, true, false}, 100, 60, {}, 100, 60, false},
        {"repeat without NPOT repeat: padded",
         {true, true, false},
         100,
         60,
         {Param("repeat", "repeat")},
         128,
         64,
         true},
        {"repeat with NPOT repeat: as it is", {true, true, true}, 100, 60, {Param("repeat", "repeat")}, 100, 60, false},
        {"wider than 2048: box-averaged", {true, true, true}, 3000, 200, {}, 2048, 200, false},
        {"divisor 2 on 256 x 256", {true, true, true}, 256, 256, {Param("down_scale", "2")}, 128, 128, false},
        {"divisor 4 on 200 x 100: unreduced",
         {true, true, true},
         200,
         100,
         {Param("down_scale", "4")},
         200,
         100,
         false},
        {"huge divisor keeps a pixel", {true, true, true}, 256, 128, {Param("down_scale", "1000000")}, 1, 1, false},
        {"bilinear2x doubles", {true, true, true}, 3, 2, {Param("filter", "bilinear2x")}, 6, 4, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Answer(c.answers.npot, c.answers.nonSquare, c.answers.repeat);
        const Bytes file = Png(c.width, c.height);
        QV::Texture2D texture;
        texture.SetParameters(c.parameters.data(), unsigned(c.parameters.size()));
        ASSERT_TRUE(texture.Load(file.data(), file.size(), QV::FileType_Png));
        EXPECT_EQ(Uploaded(), std::make_pair(c.uploadWidth, c.uploadHeight));
        EXPECT_EQ(texture.IsPadded(), c.padded);
        // The size is the image's own (after enlarging), whatever was uploaded.
        const uint32_t factor = texture.GetUpscaleFactor() ? texture.GetUpscaleFactor() : 1;
        EXPECT_EQ(texture.GetSize().x, c.width * factor);
        EXPECT_EQ(texture.GetSize().y, c.height * factor);
        EXPECT_EQ(g_lastUpload.size(), size_t(c.uploadWidth) * size_t(c.uploadHeight) * 4u);
        // A padded texture binds with its scale: the texture matrix is no longer identity at the next draw.
        if (c.padded) {
            EXPECT_FLOAT_EQ(texture.GetCoordinateScale().x, float(c.uploadWidth) / (float(c.width) - 0.5f));
            EXPECT_FLOAT_EQ(texture.GetCoordinateScale().y, float(c.uploadHeight) / (float(c.height) - 0.5f));
        }
    }
}

// The current size of the process's data (heap and private mappings), from /proc/self/status; 0 when unknown.
uint64_t DataBytesInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 7, "VmData:") == 0)
            return uint64_t(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024u;
    return 0;
}

TEST_F(TextureLoad, AThinJpegSquaredForMipmapsStaysWithinTheLargestTexture) {
    // 593 bytes of progressive JPEG, 15342 x 3 pixels. Squared for mipmaps it would be padded to 16384 x 16384
    // (1 GiB) before being reduced to 2048 x 2048; the load must get there without that block.
    const char *fixtures = std::getenv("QV_TEST_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    std::ifstream in(std::string(fixtures) + "/jpeg-15342x3.jpg", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 593u);

    Answer(true, false, true); // non-square mipmaps unsupported: the square is needed
    // In a child whose data may grow by 256 MiB at most: the 1 GiB block cannot be allocated there.
    EXPECT_EXIT(
        {
            const uint64_t inUse = DataBytesInUse();
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = rlim_t(inUse + (uint64_t(256) << 20));
            if (inUse == 0 || setrlimit(RLIMIT_DATA, &limit) != 0)
                std::_Exit(2);
            QV::Texture2D texture;
            Apply(texture, {Param("filter", "trilinear_mipmap")});
            const bool loaded = texture.Load(file.data(), file.size(), QV::FileType_Jpeg);
            std::fprintf(stderr, "loaded %d, uploaded %d x %d, size %u x %u, padded %d\n", int(loaded),
                         Uploaded().first, Uploaded().second, texture.GetSize().x, texture.GetSize().y,
                         int(texture.IsPadded()));
            const bool ok = loaded && Uploaded() == std::make_pair(2048, 2048) && texture.GetSize().x == 15342u &&
                            texture.GetSize().y == 3u && texture.IsPadded() &&
                            texture.GetCoordinateScale().x == 16384.0f / 15341.5f &&
                            texture.GetCoordinateScale().y == 16384.0f / 2.5f &&
                            g_lastUpload.size() == size_t(2048) * 2048u * 4u;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// What the loader's steps give from the picture decoded whole: premultiplied, enlarged by nearest neighbour, fitted
// to powers of two and to the largest texture. For pictures whose RGBA block the whole decoders still take.
struct WholePicturePath {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    bool padded = false;
    QV::Vector3D<float> scale{1.0f, 1.0f, 1.0f};
};

WholePicturePath ThroughTheWholePicture(const Bytes &file, uint32_t type, bool premultiply, uint32_t factor,
                                        bool powerOfTwoNeeded, bool squareNeeded) {
    WholePicturePath out;
    std_vector<unsigned char> pixels;
    unsigned width = 0, height = 0;
    if (QV::DecodeImage(type, file.data(), file.size(), pixels, width, height) != 0)
        return out;
    if (premultiply && type != QV::FileType_Jpeg)
        QV::PremultiplyAlpha(pixels.Data(), uint64_t(width) * height);
    QV::ImageScaler_Simple simple;
    if (factor != 0 && !QV::ResampleImage(simple, pixels, width, height, width * factor, height * factor))
        return out;
    if (!QV::FitWithinMaxSize(pixels, width, height, powerOfTwoNeeded, squareNeeded, true, 2048, 2048, out.padded,
                              out.scale))
        return out;
    out.pixels.assign(pixels.Data(), pixels.Data() + size_t(width) * height * 4u);
    out.width = width;
    out.height = height;
    return out;
}

// A picture larger than the largest texture is decoded already reduced; the texture must hold what the loader's
// steps give from the whole picture: the same pixels where the decoder reads every pixel (PNG, a JPEG at full
// scale), pixels close to them where libjpeg decodes at a smaller scale. The pictures are smooth noise.
TEST_F(TextureLoad, PicturesLargerThanTheLargestTextureLoadAsTheirWholePictureWould) {
    auto png16 = [](unsigned width, unsigned height) {
        const Bytes rgba = ImageFixtures::SmoothNoiseRgba(width, height, 3);
        std::vector<uint16_t> samples(rgba.begin(), rgba.end());
        for (uint16_t &v : samples)
            v = uint16_t(v * 257u); // exactly the 8-bit value again when scaled back
        return ImageFixtures::MakePng16(width, height, samples, 4, true, 0);
    };
    auto jpeg = [](unsigned width, unsigned height, bool progressive) {
        const Bytes rgba = ImageFixtures::SmoothNoiseRgba(width, height, 5);
        Bytes rgb;
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        return ImageFixtures::MakeJpeg(width, height, rgb, 3, progressive);
    };
    auto png = [](unsigned width, unsigned height) {
        return ImageFixtures::MakePng(width, height, ImageFixtures::SmoothNoiseRgba(width, height, 7));
    };
    struct Case {
        const char *name;
        Bytes file;
        uint32_t type;
        std::vector<QV::ResourceParameter> parameters;
        DeviceAnswers answers;
        bool powerOfTwoNeeded, squareNeeded;
        int uploadWidth, uploadHeight;
        int largestDifference;
    };
    const Case cases[] = {
        {"a PNG wider than the largest texture", png(2100, 40), QV::FileType_Png, {}, {}, false, false, 2048, 40, 0},
        {"a PNG enlarged twice and premultiplied",
         png(1100, 30),
         QV::FileType_Png,
         {Param("premultiply", "true"), Param("filter", "bilinear2x")},
         {},
         false,
         false,
         2048,
         60,
         0},
        {"a PNG padded on a device without NPOT",
         png(2100, 30),
         QV::FileType_Png,
         {},
         {false, true, true},
         true,
         false,
         2048,
         32,
         0},
        {"an interlaced 16-bit PNG, decoded whole first",
         png16(2100, 20),
         QV::FileType_Png,
         {},
         {},
         false,
         false,
         2048,
         20,
         0},
        {"a PNG taller than the largest texture", png(40, 2100), QV::FileType_Png, {}, {}, false, false, 40, 2048, 0},
        {"a tall PNG padded on a device without NPOT",
         png(30, 2100),
         QV::FileType_Png,
         {Param("premultiply", "true")},
         {false, true, true},
         true,
         false,
         32,
         2048,
         0},
        {"a PNG larger along both axes, enlarged twice and squared for mipmaps",
         png(1100, 1030),
         QV::FileType_Png,
         {Param("filter", "bilinear2x"), Param("filter", "trilinear_mipmap")},
         {true, false, true},
         false,
         true,
         2048,
         2048,
         0},
        {"a JPEG decoded at full scale", jpeg(2100, 24, false), QV::FileType_Jpeg, {}, {}, false, false, 2048, 24, 0},
        {"a tall JPEG decoded at full scale",
         jpeg(24, 2100, false),
         QV::FileType_Jpeg,
         {},
         {},
         false,
         false,
         24,
         2048,
         0},
        {"a JPEG larger along both axes once enlarged twice, decoded at full scale",
         jpeg(1100, 1030, false),
         QV::FileType_Jpeg,
         {Param("filter", "bilinear2x")},
         {},
         false,
         false,
         2048,
         2048,
         0},
        {"a progressive JPEG squared for mipmaps, decoded at a quarter of its scale",
         jpeg(4200, 24, true),
         QV::FileType_Jpeg,
         {Param("filter", "trilinear_mipmap")},
         {true, false, true},
         false,
         true,
         2048,
         2048,
         kScaledJpegLargestDifference},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        Answer(c.answers.npot, c.answers.nonSquare, c.answers.repeat);
        QV::Texture2D texture;
        texture.SetParameters(c.parameters.data(), unsigned(c.parameters.size()));
        const WholePicturePath whole = ThroughTheWholePicture(
            c.file, c.type, texture.GetPremultiply(), texture.GetUpscaleFactor(), c.powerOfTwoNeeded, c.squareNeeded);
        ASSERT_EQ(whole.width, uint32_t(c.uploadWidth));
        ASSERT_EQ(whole.height, uint32_t(c.uploadHeight));
        ASSERT_TRUE(texture.Load(c.file.data(), c.file.size(), c.type));
        ASSERT_EQ(Uploaded(), std::make_pair(c.uploadWidth, c.uploadHeight));
        ASSERT_EQ(g_lastUpload.size(), whole.pixels.size());
        EXPECT_EQ(texture.IsPadded(), whole.padded);
        EXPECT_EQ(texture.GetCoordinateScale().x, whole.scale.x);
        EXPECT_EQ(texture.GetCoordinateScale().y, whole.scale.y);
        int largest = 0;
        for (size_t i = 0; i < whole.pixels.size(); ++i)
            largest = std::max(largest, std::abs(int(g_lastUpload[i]) - int(whole.pixels[i])));
        EXPECT_LE(largest, c.largestDifference);
        if (c.largestDifference == 0) {
            EXPECT_EQ(g_lastUpload, whole.pixels);
        }
        // The picture's own size, whatever was decoded.
        QV::ImageHeader header;
        ASSERT_EQ(QV::ReadImageHeader(c.type, c.file.data(), c.file.size(), header), 0);
        const uint32_t factor = texture.GetUpscaleFactor() ? texture.GetUpscaleFactor() : 1;
        EXPECT_EQ(texture.GetSize().x, header.width * factor);
        EXPECT_EQ(texture.GetSize().y, header.height * factor);
    }
}

// A DXT1 file with a mipmap chain (or without): level 0 of solid blocks whose colours run across the picture (each
// block's two colours equal, so every texel is exactly that colour), level 1 green, the rest blue. The blocks'
// colours as RGB 5:6:5 by block column and row.
uint16_t Level0Colour(uint32_t bx, uint32_t by) {
    return uint16_t(((bx * 7u) % 32u) << 11 | ((by * 5u + bx) % 64u) << 5 | ((bx + by * 3u) % 32u));
}

Bytes ChainedDxt1(uint32_t width, uint32_t height, bool chain) {
    ImageFixtures::DdsHeader header;
    std::memcpy(header.fourCC, "DXT1", 4);
    header.width = width;
    header.height = height;
    if (chain) {
        header.flags |= 0x20000; // a mipmap count
        header.mipmapCount = 1;
        for (uint32_t side = std::max(width, height); side > 1; side /= 2)
            ++header.mipmapCount;
    }
    Bytes file = ImageFixtures::MakeDdsHeader(header);
    for (uint32_t level = 0, w = width, h = height;; ++level) {
        for (uint32_t by = 0; by < (h + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (w + 3) / 4; ++bx) {
                const uint16_t colour = level == 0 ? Level0Colour(bx, by) : level == 1 ? 0x07E0 : 0x001F;
                file.insert(file.end(),
                            {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 8), 0, 0, 0, 0});
            }
        if (!chain || (w == 1 && h == 1))
            break;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    return file;
}

// Whether the last upload is the box average of the RGBA level 0 (width x height) down to the upload's size.
::testing::AssertionResult UploadIsBoxAverageOf(const std::vector<uint8_t> &level0, uint32_t width, uint32_t height,
                                                unsigned uploadWidth, unsigned uploadHeight) {
    uint32_t *reference = nullptr;
    uint32_t referenceWidth = uploadWidth, referenceHeight = uploadHeight;
    QV::ImageScaler_BoxAvg box;
    if (!box.Setup(reference, referenceWidth, referenceHeight, reinterpret_cast<const uint32_t *>(level0.data()), width,
                   height))
        return ::testing::AssertionFailure() << "the box average could not be made";
    const bool same = g_lastUpload.size() == size_t(referenceWidth) * referenceHeight * 4u &&
                      std::memcmp(reference, g_lastUpload.data(), g_lastUpload.size()) == 0;
    std::free(reference);
    if (!same)
        return ::testing::AssertionFailure() << "the upload is not the box average of level 0";
    return ::testing::AssertionSuccess();
}

// Level 0 of ChainedDxt1 as RGBA, its 5:6:5 colours widened as the format does.
std::vector<uint8_t> ChainedDxt1Level0(uint32_t width, uint32_t height) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4u);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint16_t c = Level0Colour(x / 4u, y / 4u);
            const uint32_t r = c >> 11, g = (c >> 5) & 63u, b = c & 31u;
            uint8_t *p = &rgba[(size_t(y) * width + x) * 4u];
            p[0] = uint8_t((r << 3) | (r >> 2));
            p[1] = uint8_t((g << 2) | (g >> 4));
            p[2] = uint8_t((b << 3) | (b >> 2));
            p[3] = 255;
        }
    return rgba;
}

// A DDS file above the largest texture loads from the smallest level of its chain with at least the texture's pixels
// on both sides, whatever its sides (odd ones too): level 0 gives exactly the box average of level 0 the loader would
// take of the whole picture; a smaller level gives its own colour everywhere.
TEST_F(TextureLoad, LargeDdsLoadsFromTheSmallestLevelWithTheTexturesSize) {
    struct Case {
        uint32_t width, height;
        int uploadWidth, uploadHeight;
        int level; // the level the texture must come from
    };
    const Case cases[] = {
        {4097, 1025, 2048, 1025, 0},  // level 1 has 512 rows
        {16384, 260, 2048, 260, 0},   // level 1 has 130 rows
        {16383, 2047, 2048, 2047, 0}, // level 1 has 1023 rows
        {2049, 2049, 2048, 2048, 0},
        {4097, 4097, 2048, 2048, 1}, // level 1 is 2048 x 2048; the last picture pixels read its last ones
        {8192, 4096, 2048, 2048, 1}, // level 1 is 4096 x 2048; level 2 would double every row
    };
    Answer(true, true, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Bytes file = ChainedDxt1(c.width, c.height, true);
        QV::Texture2D texture;
        ASSERT_TRUE(texture.Load(file.data(), file.size(), QV::FileType_Dds));
        ASSERT_EQ(Uploaded(), std::make_pair(c.uploadWidth, c.uploadHeight));
        EXPECT_EQ(texture.GetSize().x, c.width);
        EXPECT_EQ(texture.GetSize().y, c.height);
        ASSERT_EQ(g_lastUpload.size(), size_t(c.uploadWidth) * size_t(c.uploadHeight) * 4u);
        if (c.level == 0) {
            std::vector<uint8_t> level0 = ChainedDxt1Level0(c.width, c.height);
            EXPECT_TRUE(UploadIsBoxAverageOf(level0, c.width, c.height, c.uploadWidth, c.uploadHeight));
        } else {
            const uint8_t green[4] = {0, 255, 0, 255};
            size_t notGreen = 0;
            for (size_t i = 0; i < g_lastUpload.size(); ++i)
                notGreen += g_lastUpload[i] != green[i % 4];
            EXPECT_EQ(notGreen, 0u) << "level 1 throughout";
        }
        uint32_t width = 0, height = 0;
        EXPECT_FALSE(texture.GetRefusedSize(width, height));
        gl.Clear();
    }
}

// An uncompressed DDS file with its whole mipmap chain, rows padded to 4 bytes in every level: 32-bit RGBA or 24-bit
// RGB whose level 0 texel (x, y) is LevelTexel(x, y); the smaller levels hold bytes of 0xEE, which level 0's box
// average would not give.
void LevelTexel(uint32_t x, uint32_t y, uint8_t out[4]) {
    out[0] = uint8_t(x * 3u + y);
    out[1] = uint8_t(y * 5u + (x >> 4));
    out[2] = uint8_t((x ^ y) >> 2);
    out[3] = uint8_t(255u - ((x + y) & 63u));
}

Bytes ChainedUncompressed(uint32_t width, uint32_t height, uint32_t bits) {
    ImageFixtures::DdsHeader header;
    header.width = width;
    header.height = height;
    header.flags |= 0x20000; // a mipmap count
    header.mipmapCount = 1;
    for (uint32_t side = std::max(width, height); side > 1; side /= 2)
        ++header.mipmapCount;
    header.pixelFormatFlags = bits == 32 ? 0x40 | 0x1 : 0x40;
    header.rgbBitCount = bits;
    header.masks[0] = 0xFF;
    header.masks[1] = 0xFF00;
    header.masks[2] = 0xFF0000;
    header.masks[3] = bits == 32 ? 0xFF000000u : 0;
    Bytes file = ImageFixtures::MakeDdsHeader(header);
    const size_t texelBytes = bits / 8u;
    for (uint32_t level = 0, w = width, h = height;; ++level) {
        const size_t pitch = (w * texelBytes + 3u) & ~size_t(3);
        const size_t at = file.size();
        file.resize(at + pitch * h, level == 0 ? 0 : 0xEE);
        for (uint32_t y = 0; level == 0 && y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t texel[4];
                LevelTexel(x, y, texel);
                std::memcpy(&file[at + y * pitch + x * texelBytes], texel, texelBytes);
            }
        if (w == 1 && h == 1)
            break;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    return file;
}

// An uncompressed DDS file larger than the largest texture, with its mipmap chain, loads within the caps although its
// level 0 is larger than the whole-picture decoders take (16 MiB of RGBA): the texture holds exactly the box average
// of level 0, as for any other picture of that size. A file larger than the byte cap for DDS files is refused with
// its byte count, and one that ends inside the last level of its chain as damaged.
TEST_F(TextureLoad, LargeUncompressedDdsWithAChainLoadsFromLevel0) {
    struct Case {
        const char *name;
        uint32_t width, height, bits;
        bool cut;   // a byte of the last level short
        bool loads; // else refused
        int uploadWidth, uploadHeight;
    };
    const Case cases[] = {
        {"32-bit 2049 x 2048", 2049, 2048, 32, false, true, 2048, 2048},
        {"32-bit 2900 x 2900", 2900, 2900, 32, false, true, 2048, 2048},
        {"24-bit 3300 x 3300", 3300, 3300, 24, false, true, 2048, 2048},
        {"24-bit 3300 x 3300, the last texel cut", 3300, 3300, 24, true, false, 0, 0},
        {"32-bit 2049 x 2048, the last texel cut", 2049, 2048, 32, true, false, 0, 0},
        {"32-bit 3300 x 3300, over the byte cap", 3300, 3300, 32, false, false, 0, 0},
    };
    Answer(true, true, true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = ChainedUncompressed(c.width, c.height, c.bits);
        if (c.cut) // a byte of the last texel (the 24-bit 1 x 1 level's padding may be missing)
            file.resize(file.size() - (c.bits == 24 ? 2u : 1u));
        const bool overByteCap = file.size() > QV::MaxPictureFileBytes(QV::FileType_Dds);
        gl.Clear();
        g_lastUpload.clear();
        QV::Texture2D texture;
        ASSERT_EQ(texture.Load(file.data(), file.size(), QV::FileType_Dds), c.loads);
        uint32_t width = 0, height = 0;
        EXPECT_FALSE(texture.GetRefusedSize(width, height));
        EXPECT_EQ(texture.GetRefusedFileBytes(), overByteCap ? file.size() : 0u);
        if (!c.loads) {
            EXPECT_TRUE(overByteCap || c.cut);
            continue;
        }
        ASSERT_EQ(Uploaded(), std::make_pair(c.uploadWidth, c.uploadHeight));
        EXPECT_EQ(texture.GetSize().x, c.width);
        EXPECT_EQ(texture.GetSize().y, c.height);
        ASSERT_EQ(g_lastUpload.size(), size_t(c.uploadWidth) * size_t(c.uploadHeight) * 4u);

        std::vector<uint8_t> level0(size_t(c.width) * c.height * 4u);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                uint8_t *p = &level0[(size_t(y) * c.width + x) * 4u];
                LevelTexel(x, y, p);
                if (c.bits == 24)
                    p[3] = 255;
            }
        // The box average of the texels in the top left corner, by hand: the box of 2 x 2 texels from (0, 0), its
        // first texel counted twice.
        for (int k = 0; k < 4; ++k) {
            const unsigned sum = 2u * level0[k] + level0[4 + k] + level0[size_t(c.width) * 4u + k] +
                                 level0[size_t(c.width) * 4u + 4 + k];
            EXPECT_EQ(g_lastUpload[k], uint8_t(sum / 5u)) << "channel " << k;
        }
        EXPECT_TRUE(UploadIsBoxAverageOf(level0, c.width, c.height, c.uploadWidth, c.uploadHeight));
    }
}

// A PNG whose header announces the given size (its data those of a 16 x 16 picture).
Bytes PngAnnouncing(uint32_t width, uint32_t height, bool sixteenBit) {
    Bytes file = sixteenBit ? ImageFixtures::MakePng16(16, 16, std::vector<uint16_t>(16 * 16 * 4, 0x8000), 4, false, 0)
                            : ImageFixtures::MakePng(16, 16, ImageFixtures::SolidRgba(16, 16, 1, 2, 3, 255));
    for (int k = 0; k < 4; ++k) {
        file[16 + k] = uint8_t(width >> (24 - 8 * k));
        file[20 + k] = uint8_t(height >> (24 - 8 * k));
    }
    return file;
}

// A DDS file above the whole-image cap without a chain is refused for its size, and so are the 466-byte JPEG that
// announces 15194 x 15107 pixels and a 16-bit PNG over the pixel cap of 16-bit PNGs (naming that cap), from their
// headers alone; a file of more bytes than the byte cap for its type is refused with its byte count before anything
// of it is looked at. An 8-bit PNG of the 16-bit one's size is within the caps (and fails as damaged here).
TEST_F(TextureLoad, TooLargePicturesAreRefusedWithTheirSize) {
    Answer(true, true, true);
    uint32_t width = 0, height = 0;
    const char *fixtures = std::getenv("QV_TEST_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    std::ifstream in(std::string(fixtures) + "/jpeg-466B-15194x15107.jpg", std::ios::binary);
    const Bytes hostile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(hostile.size(), 466u);
    Bytes overCap = ImageFixtures::MakePng(16, 16, ImageFixtures::SolidRgba(16, 16, 1, 2, 3, 255));
    overCap.resize(size_t(QV::MaxPictureFileBytes(QV::FileType_Png)) + 1u, 0);
    // One pixel over the pixel cap of 16-bit PNGs, half of the cap of every picture.
    static_assert(4097u * 4096u > QV::MaxSixteenBitPngPixels && 4097u * 4096u <= QV::MaxSourcePixels, "");
    struct Refused {
        const char *name;
        Bytes file;
        uint32_t type;
        uint32_t width, height;
        uint64_t bytes;
        const char *kind; // the kind of picture whose own cap it is over
        uint64_t kindPixels;
    };
    const Refused refused[] = {
        {"a DDS file without a chain", ChainedDxt1(16384, 260, false), QV::FileType_Dds, 16384, 260, 0,
         "DDS files without mipmaps", 4u << 20},
        {"the 466-byte JPEG", hostile, QV::FileType_Jpeg, 15194, 15107, 0, nullptr, 0},
        {"a 16-bit PNG over its pixel cap", PngAnnouncing(4097, 4096, true), QV::FileType_Png, 4097, 4096, 0,
         "16-bit PNGs", 16u << 20},
        {"an 8-bit PNG of that size", PngAnnouncing(4097, 4096, false), QV::FileType_Png, 0, 0, 0, nullptr, 0},
        {"a PNG a byte over the byte cap", overCap, QV::FileType_Png, 0, 0, overCap.size(), nullptr, 0},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        gl.Clear();
        QV::Texture2D other;
        EXPECT_FALSE(other.Load(r.file.data(), r.file.size(), r.type));
        EXPECT_EQ(other.GetRefusedSize(width, height), r.width != 0);
        EXPECT_EQ(width, r.width);
        EXPECT_EQ(height, r.height);
        EXPECT_EQ(other.GetRefusedFileBytes(), r.bytes);
        const char *kind = nullptr;
        uint64_t kindPixels = 0;
        EXPECT_EQ(other.GetRefusedKindCap(kind, kindPixels), r.kind != nullptr);
        EXPECT_EQ(std::string(kind ? kind : ""), std::string(r.kind ? r.kind : ""));
        EXPECT_EQ(kindPixels, r.kindPixels);
        if (r.width != 0 || r.bytes != 0)
            EXPECT_TRUE(gl.calls.empty()); // refused before any OpenGL object was asked for
        width = height = 0;
    }
}

TEST_F(TextureLoad, SendsBindFilterMipmapAndWrapBeforeTheUpload) {
    Answer(true, true, true);
    const Bytes file = Png(4, 4);
    QV::Texture2D texture;
    Apply(texture, {Param("filter", "nearest"), Param("repeat", "repeat")});
    ASSERT_TRUE(texture.Load(file.data(), file.size(), QV::FileType_Png));
    std::vector<std::string> names;
    for (const std::string &n : gl.Names())
        if (n == "GenTextures" || n == "BindTexture" || n == "TexParameteri" || n == "TexImage2D")
            names.push_back(n);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "GenTextures");
    EXPECT_EQ(names.back(), "TexImage2D");
    bool nearest = false, repeat = false;
    for (const RalTesting::GlCall &call : gl.Named("TexParameteri")) {
        nearest |= call.args[1] == GL_TEXTURE_MIN_FILTER && call.args[2] == GL_NEAREST;
        repeat |= call.args[1] == GL_TEXTURE_WRAP_T && call.args[2] == GL_REPEAT;
    }
    EXPECT_TRUE(nearest);
    EXPECT_TRUE(repeat);
}

TEST_F(TextureLoad, ReloadKeepsTheNameAndInvalidateDropsIt) {
    Answer(true, true, true);
    const Bytes file = Png(8, 8);
    QV::Texture2D texture;
    EXPECT_FALSE(texture.IsValid());
    ASSERT_TRUE(texture.Load(file.data(), file.size(), QV::FileType_Png));
    EXPECT_TRUE(texture.IsValid());
    const uint32_t name = texture.GetName();
    EXPECT_EQ(gl.Count("GenTextures"), 1u);

    const Bytes bigger = Png(16, 8);
    ASSERT_TRUE(texture.Load(bigger.data(), bigger.size(), QV::FileType_Png));
    EXPECT_EQ(texture.GetName(), name);
    EXPECT_EQ(gl.Count("GenTextures"), 1u);
    EXPECT_EQ(texture.GetSize().x, 16u);

    texture.Invalidate();
    EXPECT_FALSE(texture.IsValid());
    EXPECT_EQ(gl.Count("DeleteTextures"), 1u);
    ASSERT_TRUE(texture.Load(file.data(), file.size(), QV::FileType_Png));
    EXPECT_TRUE(texture.IsValid());
}

TEST_F(TextureLoad, BadFilesFailAndLeaveTheTextureAsItWas) {
    Answer(true, true, true);
    const Bytes good = Png(8, 8);
    Bytes truncated = good;
    truncated.resize(good.size() - 20); // into the image data
    const Bytes notDds(200, 0);

    QV::Texture2D texture;
    struct Case {
        const char *name;
        const Bytes *file;
        uint32_t type;
    };
    const Case cases[] = {
        {"truncated PNG", &truncated, QV::FileType_Png},
        {"PNG bytes as JPEG", &good, QV::FileType_Jpeg},
        {"zeros as DDS", &notDds, QV::FileType_Dds},
        {"unknown type", &good, QV::FileType_Wav},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(texture.Load(c.file->data(), c.file->size(), c.type));
        EXPECT_FALSE(texture.IsValid());
        EXPECT_EQ(texture.GetSize().x, 0u);
    }
    EXPECT_EQ(gl.Count("GenTextures"), 0u);
    EXPECT_EQ(gl.Count("TexImage2D"), 0u);
}

TEST_F(TextureLoad, PremultipliesOnRequest) {
    Answer(true, true, true);
    const Bytes file = ImageFixtures::MakePng(1, 1, {200, 100, 50, 128});
    for (bool premultiply : {false, true}) {
        QV::Texture2D texture;
        texture.SetPremultiply(premultiply);
        ASSERT_TRUE(texture.Load(file.data(), file.size(), QV::FileType_Png));
        EXPECT_EQ(g_lastUpload,
                  premultiply ? (std::vector<uint8_t>{100, 50, 25, 128}) : (std::vector<uint8_t>{200, 100, 50, 128}));
    }
}

// Switches filtering to nearest, adds a divisor and replaces the image by a 256 x 256 block, for one upload.
class ReplacingManipulator : public QV::TextureManipulator {
public:
    using TextureManipulator::TextureManipulator;
    void Apply(QV::Texture &texture, uint32_t &width, uint32_t &height, std_vector<unsigned char> &pixels) override {
        texture.SetFilter(TextureFilter::Nearest);
        texture.SetDownScaleDivisor(2);
        pixels.Resize(256 * 256 * 4, 7);
        width = height = 256;
    }
};

// Claims a size that its pixels do not cover.
class LyingManipulator : public QV::TextureManipulator {
public:
    using TextureManipulator::TextureManipulator;
    void Apply(QV::Texture &, uint32_t &width, uint32_t &height, std_vector<unsigned char> &) override {
        width = height = 4096;
    }
};

TEST_F(TextureLoad, ManipulatorChangesLastForOneUploadOnly) {
    Answer(true, true, true);
    QV::TextureManipulators::Instance().Add(new ReplacingManipulator(QV::StringHash("swap")));
    QV::TextureManipulators::Instance().Add(new LyingManipulator(QV::StringHash("lie")));
    const Bytes file = Png(8, 8);

    QV::Texture2D texture;
    Apply(texture, {Param("manipulator", "swap")});
    ASSERT_TRUE(texture.Load(file.data(), file.size(), QV::FileType_Png));
    EXPECT_EQ(Uploaded(), std::make_pair(128, 128));
    bool nearestSent = false;
    for (const RalTesting::GlCall &call : gl.Named("TexParameteri"))
        nearestSent |= call.args[1] == GL_TEXTURE_MIN_FILTER && call.args[2] == GL_NEAREST;
    EXPECT_TRUE(nearestSent);
    EXPECT_EQ(texture.GetFilter(), TextureFilter::Bilinear);
    EXPECT_EQ(texture.GetDownScaleDivisor(), 1);
    EXPECT_EQ(texture.GetSize().x, 8u); // the size is taken before the manipulators run

    QV::Texture2D lied;
    Apply(lied, {Param("manipulator", "lie")});
    gl.Clear();
    EXPECT_FALSE(lied.Load(file.data(), file.size(), QV::FileType_Png));
    EXPECT_EQ(Uploaded(), std::make_pair(-1, -1));
}

// A real OpenGL context on SDL's offscreen driver: a 2 x 2 PNG drawn over the whole viewport.
QV::Platform::MessageBoxAnswer AnswerYes(const char *, const char *, QV::Platform::MessageBoxButtons) {
    return QV::Platform::MessageBoxAnswer::Yes;
}

TEST(TextureContext, DrawsAPngTexture) {
    QV::Platform::GameWindow *window = QV::Platform::CreateGameWindow("texture test", 64, 64);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    QV::RAL::SetWarningBoxFunction(AnswerYes);
    ASSERT_NE(QV::RAL::CreateContext(window), nullptr);
    QV::RAL::SetViewport(0, 0, 64, 64);
    {
        // Rows top to bottom: red, green / blue, white; nearest filtering keeps the texels apart.
        const Bytes file =
            ImageFixtures::MakePng(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
        QV::Texture2D texture;
        Apply(texture, {Param("filter", "nearest")});
        ASSERT_TRUE(texture.Load(file.data(), file.size(), QV::FileType_Png));
        EXPECT_TRUE(texture.IsValid());

        QV::RAL::SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        QV::RAL::Clear(QV::RAL::ClearFlags::Color | QV::RAL::ClearFlags::Depth);
        QV::RAL::SetMatrixMode(QV::RAL::MatrixMode::Projection);
        QV::RAL::LoadIdentity();
        QV::RAL::Ortho(0.0f, 64.0f, 0.0f, 64.0f, -1.0f, 1.0f);
        QV::RAL::SetMatrixMode(QV::RAL::MatrixMode::ModelView);
        QV::RAL::LoadIdentity();
        QV::RAL::Disable(QV::RAL::Capability::Blend);
        QV::RAL::Disable(QV::RAL::Capability::DepthTest);
        QV::RAL::Enable(QV::RAL::Capability::Texture2D);
        QV::RAL::SetColor(QV::Color4f(1.0f, 1.0f, 1.0f, 1.0f));
        texture.Bind();

        static const float positions[12] = {0, 0, 64, 0, 64, 64, 0, 0, 64, 64, 0, 64};
        static const float texCoords[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
        QV::RAL::EnableClientState(QV::RAL::ClientArray::Vertex);
        QV::RAL::EnableClientState(QV::RAL::ClientArray::TexCoord);
        QV::RAL::DisableClientState(QV::RAL::ClientArray::Color);
        QV::RAL::VertexPointerFloat(2, 0, positions);
        QV::RAL::TexCoordPointerFloat(2, 0, texCoords);
        QV::RAL::DrawArrays(QV::RAL::Primitive::Triangles, 0, 6);
        EXPECT_EQ(QV::Gl().GetError(), GLenum(GL_NO_ERROR));

        // Texture coordinate t = 0 is the image's first (top) row; the quad puts it at the bottom of the window.
        struct Probe {
            int x, y;
            uint8_t r, g, b;
        };
        const Probe probes[] = {{16, 16, 255, 0, 0}, {48, 16, 0, 255, 0}, {16, 48, 0, 0, 255}, {48, 48, 255, 255, 255}};
        for (const Probe &p : probes) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
            unsigned char rgba[4] = {};
            QV::Gl().ReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            EXPECT_EQ(rgba[0], p.r);
            EXPECT_EQ(rgba[1], p.g);
            EXPECT_EQ(rgba[2], p.b);
        }
        QV::RAL::DisableClientState(QV::RAL::ClientArray::TexCoord);
    }
    QV::RAL::DestroyContext();
    QV::RAL::SetWarningBoxFunction(nullptr);
    QV::Platform::DestroyGameWindow(window);
}

} // namespace
