// Textures: parameters, and the loader's upload decisions checked on a recording GL table whose answers to the
// non-power-of-two probe the tests choose; then a PNG texture drawn on a real offscreen context.
#include "graphics/Texture.h"

#include "foundation/StringHash.h"
#include "graphics/Context.h"
#include "graphics/Image.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include "ImageFixtures.h"
#include "RalRecordingGl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using ImageFixtures::Bytes;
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

TEST(TextureTest, SetParameters_FilterValues) {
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

TEST(TextureTest, SetParameters_LaterSlotsWinAndUnknownValuesKeepSettings) {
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

class TextureLoadTest : public ::testing::Test {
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

TEST_F(TextureLoadTest, FirstMipmappedTextureOfARunIsPaddedToASquare) {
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

TEST_F(TextureLoadTest, UploadSizeFollowsTheDeviceAndTheSettings) {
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

TEST_F(TextureLoadTest, AThinJpegSquaredForMipmapsStaysWithinTheLargestTexture) {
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

TEST_F(TextureLoadTest, SendsBindFilterMipmapAndWrapBeforeTheUpload) {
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

TEST_F(TextureLoadTest, ReloadKeepsTheNameAndInvalidateDropsIt) {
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

TEST_F(TextureLoadTest, BadFilesFailAndLeaveTheTextureAsItWas) {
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

TEST_F(TextureLoadTest, PremultipliesOnRequest) {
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

TEST_F(TextureLoadTest, ManipulatorChangesLastForOneUploadOnly) {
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

TEST(TextureContextTest, DrawsAPngTexture) {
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
