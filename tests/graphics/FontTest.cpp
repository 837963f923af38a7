// Fonts with DejaVu Sans on a real OpenGL context (SDL's offscreen driver). Expected metrics are taken from FreeType
// directly, at the pixel size the rules give (1.5 x the size), and scaled by 2/3 in the test.
#include "graphics/Font.h"

#include "TextTestSupport.h"
#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/StringHash.h"
#include "foundation/TextEncoding.h"
#include "graphics/Context.h"
#include "graphics/Ral.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using TextTesting::GlCapture;
using TextTesting::LoadDejaVu;

constexpr int kWindowWidth = 160;
constexpr int kWindowHeight = 64;
constexpr float kMetricScale = 2.0f / 3.0f;

// FreeType's own view of a glyph at a pixel size, loaded as the font loads it.
struct FtMetrics {
    long advance = 0; // 26.6
    int left = 0;
    int top = 0;
};

class FreeTypeFace {
public:
    explicit FreeTypeFace(int pixelSize) {
        if (FT_Init_FreeType(&m_library) != 0)
            return;
        if (FT_New_Face(m_library, TextTesting::DejaVuPath(), 0, &m_face) != 0)
            return;
        FT_Set_Pixel_Sizes(m_face, FT_UInt(pixelSize), FT_UInt(pixelSize));
    }
    ~FreeTypeFace() {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    FtMetrics Glyph(unsigned long code) const {
        FtMetrics m;
        if (m_face && FT_Load_Char(m_face, code, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) == 0) {
            m.advance = m_face->glyph->advance.x;
            m.left = m_face->glyph->bitmap_left;
            m.top = m_face->glyph->bitmap_top;
        }
        return m;
    }
    long Kerning(unsigned long a, unsigned long b) const {
        FT_Vector delta{0, 0};
        if (m_face)
            FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, a), FT_Get_Char_Index(m_face, b), FT_KERNING_UNFITTED,
                           &delta);
        return delta.x;
    }
    // Advance and kerning in drawing units (draw scale 1).
    float Advance(unsigned long code) const { return float(Glyph(code).advance) / 64.0f * kMetricScale; }
    float Kern(unsigned long a, unsigned long b) const { return float(Kerning(a, b)) * kMetricScale / 64.0f; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// Pen x of each drawn glyph: the quad's left edge minus the glyph's x offset (draw scale 1).
std::vector<float> GlyphPenX(const std::vector<float> &vertices, const std::vector<const QV::Glyph_TextGL *> &glyphs) {
    std::vector<float> pens;
    for (size_t g = 0; g * 24 < vertices.size() && g < glyphs.size(); ++g)
        pens.push_back(vertices[g * 24] - glyphs[g]->xOffset);
    return pens;
}

class Font : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_haveContext = TextTesting::OpenContext(kWindowWidth, kWindowHeight); }
    static void TearDownTestSuite() { TextTesting::CloseContext(); }
    void SetUp() override {
        ASSERT_TRUE(s_haveContext) << "no offscreen OpenGL context";
        TextTesting::PrepareFrame(kWindowWidth, kWindowHeight);
    }
    const QV::Glyph_TextGL *G(const QV::Font &font, char c) { return font.GetAtlasGlyph(uint32_t(c)); }

    static bool s_haveContext;
};
bool Font::s_haveContext = false;

TEST_F(Font, Load_RendersAtOneAndAHalfTimesTheSizeIntoAPowerOfTwoAtlas) {
    struct Case {
        int size;
        int pixelSize;
        uint32_t atlasSide;
    };
    const Case cases[] = {{18, 27, 256}, {25, 37, 256}, {12, 18, 128}, {40, 60, 512}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        QV::Font font;
        ASSERT_TRUE(LoadDejaVu(font, {{"size", std::to_string(c.size)}}));
        EXPECT_TRUE(font.IsValid());
        EXPECT_EQ(QV::Font::PixelSizeFor(c.size), c.pixelSize);
        // The side comes from the size; when the cells do not fit, only the height doubles.
        EXPECT_EQ(font.GetAtlasWidth(), c.atlasSide);
        EXPECT_GE(font.GetAtlasHeight(), c.atlasSide);
        EXPECT_EQ(font.GetAtlasHeight() & (font.GetAtlasHeight() - 1), 0u);
        if (c.size == 18) {
            EXPECT_EQ(font.GetAtlasHeight(), 256u);
        }
        EXPECT_FLOAT_EQ(font.GetLineHeight(), float(c.size));
        EXPECT_NE(font.GetAtlasTexture(), 0u);

        const FreeTypeFace ft(c.pixelSize);
        for (char ch : std::string("M a.")) {
            const QV::Glyph_TextGL *g = G(font, ch);
            ASSERT_NE(g, nullptr);
            const FtMetrics m = ft.Glyph(uint32_t(ch));
            EXPECT_FLOAT_EQ(g->advance, float(m.advance) / 64.0f * kMetricScale) << ch;
            EXPECT_FLOAT_EQ(g->xOffset, float(m.left) * kMetricScale) << ch;
            EXPECT_FLOAT_EQ(g->yOffset, float(c.size - m.top - 1) * kMetricScale) << ch;
            EXPECT_EQ(g->texture, font.GetAtlasTexture());
        }
    }
}

TEST_F(Font, Load_RefusesSizeZeroOrBelowAndBadBytes) {
    for (const char *size : {"0", "-3"}) {
        QV::Font font;
        EXPECT_FALSE(LoadDejaVu(font, {{"size", size}})) << size;
        EXPECT_FALSE(font.IsValid());
        EXPECT_EQ(font.GetAtlasTexture(), 0u);
        EXPECT_FLOAT_EQ(font.DrawText("abc", 0.0f, false, nullptr, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ(font.TextWidth("abc", 0, false), 0.0f);
    }
    // Not a font at all: a text file. The library and the copy are released again.
    const std::string path = std::string(getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "/tmp") + "/notafont.ttf";
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("this is not a font file", f);
    fclose(f);
    QV::FileData *file = new QV::FileData(path.c_str(), QV::PathKind_AsIs);
    QV::Font font;
    EXPECT_FALSE(font.Load(*file));
    EXPECT_FALSE(font.IsValid());
    file->Release();
}

TEST_F(Font, Load_AtlasThatDoesNotFitDoublesOnlyItsHeight) {
    // Size 1: a 16 x 16 atlas cannot hold 96 cells that are at least 4 pixels apart.
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font, {{"size", "1"}}));
    EXPECT_EQ(font.GetAtlasWidth(), 16u);
    EXPECT_GT(font.GetAtlasHeight(), 16u);
    EXPECT_EQ(font.GetAtlasHeight() & (font.GetAtlasHeight() - 1), 0u);
    // Every cell lies inside the atlas.
    for (uint32_t c = 0x20; c <= 0x7F; ++c) {
        const QV::Glyph_TextGL *g = font.GetAtlasGlyph(c);
        EXPECT_LE(g->u_max, 1.0f);
        EXPECT_LE(g->v_max, 1.0f);
    }
}

TEST_F(Font, Load_FailsWhenTheAtlasWouldOutgrow2048) {
    // 205: the first side, 10 x 205 = 2050, is already too large. 204: 2048 x 2048 holds fewer than 96 cells of
    // a 306-pixel font, and the height does not double beyond 2048.
    for (const char *size : {"205", "204"}) {
        SCOPED_TRACE(size);
        QV::Font font;
        EXPECT_FALSE(LoadDejaVu(font, {{"size", size}}));
        EXPECT_FALSE(font.IsValid());
        EXPECT_EQ(font.GetAtlasTexture(), 0u);
        EXPECT_EQ(font.GetAtlasGlyph('a'), nullptr);
    }
}

TEST_F(Font, SetParameters_ColoursShadowAndFlags) {
    const std::vector<std::pair<std::string, std::string>> parameters = {
        {"end_color", "#10203040"}, {"color", "#ff8000"}, {"shadow", "#00000080"},
        {"shadow_offset", "9,-2"},  {"bold", "true"},     {"premultiply", "yes"},
        {"char_width", "7.5"},      {"tab", "32"},        {"size", "20"}};
    std::vector<QV::ResourceParameter> slots(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
        slots[i].key = QV::StringHash(parameters[i].first.c_str());
        slots[i].valueHash = QV::StringHash(parameters[i].second.c_str());
        slots[i].value.Assign(parameters[i].second.c_str());
    }
    QV::Font font;
    font.SetParameters(slots.data(), unsigned(slots.size()));
    // "color" sets both colours and overwrites an earlier "end_color"; missing alpha digits give 255.
    EXPECT_EQ(font.GetColor().ToUInt(), QV::Color4b(255, 128, 0, 255).ToUInt());
    EXPECT_EQ(font.GetEndColor().ToUInt(), QV::Color4b(255, 128, 0, 255).ToUInt());
    EXPECT_EQ(font.GetShadowColor().ToUInt(), QV::Color4b(0, 0, 0, 128).ToUInt());
    // Offsets outside 0..3 would not fit the cell: clamped.
    EXPECT_EQ(font.GetShadowOffsetX(), 3);
    EXPECT_EQ(font.GetShadowOffsetY(), 0);
    EXPECT_TRUE(font.IsBold());
    EXPECT_FALSE(font.IsPremultiplied());
    EXPECT_FLOAT_EQ(font.GetCharWidth(), 7.5f);
    EXPECT_FLOAT_EQ(font.GetTabWidth(), 32.0f);
    EXPECT_EQ(font.GetSize(), 20);

    // A value the text does not supply keeps its old value; an empty slot matches nothing.
    QV::ResourceParameter partial[2];
    partial[0].key = QV::StringHash("shadow_offset");
    partial[0].value.Assign("1");
    font.SetParameters(partial, 2);
    EXPECT_EQ(font.GetShadowOffsetX(), 1);
    EXPECT_EQ(font.GetShadowOffsetY(), 0);
}

TEST_F(Font, Load_AtlasFormatFollowsColourAndPremultiply) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> parameters;
        GLenum format;
        QV::Color4b colour; // after loading
        QV::Color4b endColour;
    };
    const QV::Color4b none(0, 0, 0, 0), white(255, 255, 255, 255);
    const Case cases[] = {
        {{}, GL_ALPHA, none, none},
        // Premultiplication alone bakes white glyphs.
        {{{"premultiply", "true"}}, GL_RGBA, white, white},
        {{{"color", "#ff0000ff"}, {"end_color", "#0000ffff"}, {"shadow", "#000000ff"}},
         GL_RGBA,
         QV::Color4b(255, 0, 0, 255),
         QV::Color4b(0, 0, 255, 255)},
    };
    for (const Case &c : cases) {
        GlCapture capture;
        QV::Font font;
        ASSERT_TRUE(LoadDejaVu(font, c.parameters));
        ASSERT_EQ(capture.uploads.size(), 1u);
        EXPECT_EQ(capture.uploads[0].format, c.format);
        EXPECT_EQ(capture.uploads[0].minFilter, GL_LINEAR_MIPMAP_NEAREST);
        EXPECT_EQ(font.GetColor().ToUInt(), c.colour.ToUInt());
        EXPECT_EQ(font.GetEndColor().ToUInt(), c.endColour.ToUInt());
    }
}

TEST_F(Font, Load_ShadowGrowsCellsOnlyWhenItIsVisible) {
    QV::Font plain, faint, shadowed;
    ASSERT_TRUE(LoadDejaVu(plain, {{"color", "#ffffffff"}}));
    ASSERT_TRUE(LoadDejaVu(faint, {{"color", "#ffffffff"}, {"shadow", "#00000000"}, {"shadow_offset", "3,3"}}));
    ASSERT_TRUE(LoadDejaVu(shadowed, {{"color", "#ffffffff"}, {"shadow", "#000000ff"}, {"shadow_offset", "3,1"}}));
    const QV::Glyph_TextGL *a = plain.GetAtlasGlyph('A');
    EXPECT_FLOAT_EQ(faint.GetAtlasGlyph('A')->width, a->width);
    EXPECT_FLOAT_EQ(faint.GetAtlasGlyph('A')->height, a->height);
    EXPECT_FLOAT_EQ(shadowed.GetAtlasGlyph('A')->width, a->width + 3.0f * kMetricScale);
    EXPECT_FLOAT_EQ(shadowed.GetAtlasGlyph('A')->height, a->height + 1.0f * kMetricScale);
}

TEST_F(Font, Load_FailedRetryUploadIsAFailure) {
    {
        // The first upload fails: the atlas goes up again without mipmaps, and the font is loaded.
        GlCapture capture(1);
        QV::Font font;
        EXPECT_TRUE(LoadDejaVu(font));
        ASSERT_EQ(capture.uploads.size(), 2u);
        EXPECT_EQ(capture.uploads[0].minFilter, GL_LINEAR_MIPMAP_NEAREST);
        EXPECT_EQ(capture.uploads[1].minFilter, GL_LINEAR);
        EXPECT_TRUE(font.IsValid());
    }
    {
        // Both fail: not loaded, everything released.
        GlCapture capture(2);
        QV::Font font;
        EXPECT_FALSE(LoadDejaVu(font));
        EXPECT_EQ(capture.uploads.size(), 2u);
        EXPECT_FALSE(font.IsValid());
        EXPECT_EQ(font.GetAtlasTexture(), 0u);
    }
}

TEST_F(Font, Tab_MeasuresToTheStopAndDrawsTheRestFromIt) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font, {{"tab", "40"}}));
    const FreeTypeFace ft(27);
    const float ab = ft.Advance('a') + ft.Kern('a', 'b') + ft.Advance('b');
    ASSERT_LT(ab, 40.0f);
    // A tab ends the measured segment at the next stop.
    EXPECT_FLOAT_EQ(font.TextWidth("ab\tcd", 0, false), 40.0f);

    GlCapture capture;
    float widest = 0.0f;
    const float height = font.DrawText("ab\tcd", 0.0f, false, &widest, 0.0f);
    EXPECT_FLOAT_EQ(height, 18.0f);
    const std::vector<float> vertices = capture.AllVertices();
    ASSERT_EQ(vertices.size(), 4u * 24u);
    const std::vector<float> pens = GlyphPenX(vertices, {G(font, 'a'), G(font, 'b'), G(font, 'c'), G(font, 'd')});
    // The kerning chain runs on across the tab (b to c).
    const float c = 40.0f + ft.Kern('b', 'c');
    EXPECT_NEAR(pens[0], 0.0f, 1e-4);
    EXPECT_NEAR(pens[2], c, 1e-4);
    EXPECT_NEAR(pens[3], c + ft.Advance('c') + ft.Kern('c', 'd'), 1e-4);
    EXPECT_NEAR(widest, c + ft.Advance('c') + ft.Kern('c', 'd') + ft.Advance('d'), 1e-4);
}

TEST_F(Font, CharWidth_MeasuredOnceDrawnBeforeAndAfterEachGlyph) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font, {{"char_width", "10"}}));
    EXPECT_FLOAT_EQ(font.TextWidth("abc", 0, false), 30.0f);
    font.SetPenPosition(QV::Vector3D<float>(5.0f, 0.0f, 0.0f));
    GlCapture capture;
    float widest = 0.0f;
    font.DrawText("abc", 0.0f, false, &widest, 0.0f);
    const std::vector<float> pens = GlyphPenX(capture.AllVertices(), {G(font, 'a'), G(font, 'b'), G(font, 'c')});
    ASSERT_EQ(pens.size(), 3u);
    EXPECT_FLOAT_EQ(pens[0], 5.0f);
    EXPECT_FLOAT_EQ(pens[1], 25.0f);
    EXPECT_FLOAT_EQ(pens[2], 45.0f);
    EXPECT_FLOAT_EQ(widest, 50.0f);

    // The draw scale multiplies char_width in both.
    font.SetDrawScale(2.0f);
    EXPECT_FLOAT_EQ(font.TextWidth("abc", 0, false), 60.0f);
    // Max characters counts characters.
    font.SetDrawScale(1.0f);
    EXPECT_FLOAT_EQ(font.TextWidth("abcdef", 2, false), 20.0f);
}

TEST_F(Font, LineFeed_EndsTheMeasurementAndStartsANewLine) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font));
    EXPECT_FLOAT_EQ(font.TextWidth("ab\ncd", 0, false), font.TextWidth("ab", 0, false));
    EXPECT_FLOAT_EQ(font.TextWidth("ab cd", 0, true), font.TextWidth("ab", 0, false));

    font.SetPenPosition(QV::Vector3D<float>(3.0f, 4.0f, 0.0f));
    GlCapture capture;
    EXPECT_FLOAT_EQ(font.DrawText("ab\ncd", 0.0f, false, nullptr, 0.0f), 36.0f);
    const std::vector<float> v = capture.AllVertices();
    ASSERT_EQ(v.size(), 4u * 24u);
    // The third glyph starts the second line at the line start, one line height down.
    EXPECT_FLOAT_EQ(v[2 * 24] - G(font, 'c')->xOffset, 3.0f);
    EXPECT_FLOAT_EQ(v[2 * 24 + 1] - G(font, 'c')->yOffset, 4.0f + 18.0f);
}

TEST_F(Font, Wrap_BreaksBeforeAWordThatWouldCrossAndStopsBelowMaxHeight) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font));
    const float word = font.TextWidth("xx", 0, false);
    const float blank = font.TextWidth(" ", 0, false);
    // Two words fit a line, a third does not.
    const float maxWidth = 2.0f * word + blank + word * 0.5f;

    GlCapture capture;
    float widest = 0.0f;
    const float height = font.DrawText("xx xx xx xx xx xx xx xx", maxWidth, false, &widest, 40.0f);
    // Lines at 0, 18 and 36; the fourth would start at 54, at or below max height 40, and is not drawn.
    EXPECT_FLOAT_EQ(height, 54.0f + 18.0f);
    const std::vector<float> v = capture.AllVertices();
    std::vector<float> tops;
    for (size_t g = 0; g * 24 < v.size(); ++g) {
        const float top = v[g * 24 + 1] - G(font, 'x')->yOffset;
        if (v[g * 24] == v[g * 24 + 8])
            continue; // a blank's empty quad
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
    }
    EXPECT_EQ(tops, (std::vector<float>{0.0f, 18.0f, 36.0f}));
    EXPECT_LE(widest, maxWidth);

    // A single word longer than the width is not broken: it gets its own line.
    capture.Clear();
    EXPECT_FLOAT_EQ(font.DrawText("x xxxxxxxxxxxx x", word, false, &widest, 0.0f), 54.0f);
    // The widest line is the long word with the blank after it.
    EXPECT_FLOAT_EQ(widest, font.TextWidth("xxxxxxxxxxxx ", 0, false));
}

TEST_F(Font, WidthOnly_DrawsNothingAndMeasuresAsDrawingDoes) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font, {{"tab", "24"}}));
    const char *text = "Wrap these words\tand a line\nplus caf\xC3\xA9 au lait";
    float drawnWidest = 0.0f;
    float measuredWidest = 0.0f;
    float drawnHeight;
    {
        GlCapture capture;
        drawnHeight = font.DrawText(text, 90.0f, false, &drawnWidest, 0.0f);
        EXPECT_FALSE(capture.draws.empty());
    }
    GlCapture capture;
    const float measuredHeight = font.DrawText(text, 90.0f, true, &measuredWidest, 0.0f);
    EXPECT_TRUE(capture.draws.empty());
    EXPECT_TRUE(capture.binds.empty());
    EXPECT_FLOAT_EQ(measuredHeight, drawnHeight);
    EXPECT_FLOAT_EQ(measuredWidest, drawnWidest);
    EXPECT_GT(drawnHeight, 18.0f * 2.0f);
}

TEST_F(Font, NonAscii_RenderedOnFirstDrawIntoTheBucketOfItsLastByte) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font));
    const char *eAcute = "\xC3\xA9";
    // Never rendered by measuring.
    EXPECT_FLOAT_EQ(font.TextWidth(eAcute, 0, false), 0.0f);
    EXPECT_EQ(font.GetGlyphBucket(0xA9), nullptr);

    GlCapture capture;
    font.DrawText(eAcute, 0.0f, true, nullptr, 0.0f);
    // Width-only still renders it, into its own texture.
    ASSERT_EQ(capture.uploads.size(), 1u);
    const QV::GlyphBucket *bucket = font.GetGlyphBucket(0xA9);
    ASSERT_NE(bucket, nullptr);
    ASSERT_EQ(bucket->GetCount(), 1u);
    const QV::Glyph_TextGL *g = bucket->At(0);
    EXPECT_EQ(g->character, 0xE9u);
    EXPECT_NE(g->texture, 0u);
    EXPECT_NE(g->texture, font.GetAtlasTexture());
    EXPECT_EQ(font.GetGlyphBucket(0xC3), nullptr);
    const FreeTypeFace ft(27);
    EXPECT_FLOAT_EQ(g->advance, ft.Advance(0xE9));
    // The block is 4 pixels larger than the bitmap each way; the cell is the bitmap.
    EXPECT_FLOAT_EQ(g->u_min, 0.0f);
    EXPECT_LT(g->u_max, 1.0f);
    EXPECT_FLOAT_EQ(font.TextWidth(eAcute, 0, false), g->advance);

    // Met again: found, not rendered again.
    capture.Clear();
    font.DrawText("\xC3\xA9\xC3\xA9", 0.0f, true, nullptr, 0.0f);
    EXPECT_TRUE(capture.uploads.empty());
    EXPECT_EQ(bucket->GetCount(), 1u);
}

// Malformed text: every malformed character (a stray byte, a byte that never leads, a sequence cut short, an overlong
// form, a surrogate half) is one box, the face's missing glyph, which a letter the face lacks also draws; all of them
// share one rendered box; nothing past the terminator is read.
TEST_F(Font, Malformed_EachMalformedCharacterIsOneBox) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font));
    const float a = font.TextWidth("a", 0, false);
    font.DrawText("\x80", 0.0f, true, nullptr, 0.0f);
    const QV::GlyphBucket *boxes = font.GetGlyphBucket(0);
    ASSERT_NE(boxes, nullptr);
    ASSERT_EQ(boxes->GetCount(), 1u);
    const QV::Glyph_TextGL *box = boxes->At(0);
    EXPECT_NE(box->texture, 0u);
    const FreeTypeFace ft(27);
    EXPECT_FLOAT_EQ(box->advance, ft.Advance(0x10FFFF)); // a character DejaVu lacks: its missing glyph

    struct Case {
        const char *text;
        int boxes;
    } cases[] = {
        {"a\xC3", 1},
        {"a\xE2\x82", 1},
        {"a\xF0\x9F\x98", 1},
        {"a\x80\x80\x80", 3},
        {"a\xC0\xAF", 2},
        {"a\xED\xA0\x80", 3},
        {"a\xFF\xFE", 2},
        {"a\xE2\x82"
         "b",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        // Exact-size buffers, so reading past the terminator is caught by the address sanitizer.
        const size_t n = strlen(c.text) + 1;
        std::unique_ptr<char[]> copy(new char[n]);
        memcpy(copy.get(), c.text, n);
        const float letters = a + (strchr(c.text, 'b') ? font.TextWidth("b", 0, false) : 0.0f);
        const float expected = letters + float(c.boxes) * box->advance;
        EXPECT_NEAR(font.TextWidth(copy.get(), 0, false), expected, 0.5f);
        float widest = 0.0f;
        GlCapture capture;
        font.DrawText(copy.get(), 0.0f, false, &widest, 0.0f);
        EXPECT_NEAR(widest, expected, 0.5f);
        EXPECT_EQ(capture.AllVertices().size(), size_t(1 + c.boxes + (strchr(c.text, 'b') ? 1 : 0)) * 24);
    }
    // "a" and 9,999 stray bytes is 10,000 glyphs wide: the measure stops at its 10,000-character limit, not at 5,000.
    const std::string stray = "a" + std::string(9999, '\x80');
    const float strayWidth = a + 9999.0f * box->advance;
    EXPECT_NEAR(font.TextWidth(stray.c_str(), 0, false), strayWidth, strayWidth * 1e-4f);
    EXPECT_EQ(boxes->GetCount(), 1u);
    for (uint32_t b = 1; b < QV::Font::BucketCount; ++b)
        EXPECT_EQ(font.GetGlyphBucket(b), nullptr) << b;
}

// One line fitted to a width: whole when it fits, else the longest start (cut between characters, blanks before the
// cut dropped) with "…" after it, within the width; a long run of boxes is cut like letters.
TEST_F(Font, FitWithEllipsis_KeepsTheLongestStartThatFitsWithTheEllipsis) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font));
    const std::string ellipsis = "\xE2\x80\xA6";
    const float width = 100.0f;
    const std::string cases[] = {
        "Short",
        "a" + std::string(9999, '\x80'),
        "Zo\xC3\xAB J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
        "denscheidt",
        "Jo                                           x",
        std::string(40, '\xE2') + "z",
    };
    for (const std::string &name : cases) {
        SCOPED_TRACE(::testing::PrintToString(name.substr(0, 40)));
        QV::StringDyn line(name.c_str());
        const float fitted = font.FitWithEllipsis(line, width);
        const std::string shown(line.c_str(), line.GetLength());
        float measured = 0.0f;
        font.DrawText(line.c_str(), -1.0f, true, &measured, 0.0f);
        EXPECT_FLOAT_EQ(fitted, measured);
        EXPECT_LE(fitted, width);
        if (name == "Short") {
            EXPECT_EQ(shown, name);
            continue;
        }
        ASSERT_GT(shown.size(), ellipsis.size());
        EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
        const std::string start = shown.substr(0, shown.size() - ellipsis.size());
        ASSERT_GT(start.size(), 0u);
        EXPECT_EQ(name.compare(0, start.size(), start), 0) << "the start of the name";
        const unsigned chars = QV::CountUtf8Chars(name.c_str(), unsigned(name.size()));
        const unsigned kept = QV::CountUtf8Chars(start.c_str(), unsigned(start.size()));
        EXPECT_EQ(QV::Utf8PrefixBytes(name.c_str(), unsigned(name.size()), kept), start.size()) << "between characters";
        EXPECT_NE(start.back(), ' ');
        // One character more would not have fitted (blanks aside).
        if (name[start.size()] != ' ') {
            ASSERT_LT(kept, chars);
            float ellipsisWidth = 0.0f;
            font.DrawText(ellipsis.c_str(), -1.0f, true, &ellipsisWidth, 0.0f);
            EXPECT_GT(font.TextWidth(name.c_str(), int(kept + 1), false) + ellipsisWidth, width);
        }
    }
}

TEST_F(Font, Batches_DrawPerTextureAndEvery1024Glyphs) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font));
    // Render the lazy glyph first, so the draw below only switches textures.
    font.DrawText("\xC3\xA9", 0.0f, true, nullptr, 0.0f);
    const uint32_t eTexture = font.GetGlyphBucket(0xA9)->At(0)->texture;
    {
        GlCapture capture;
        font.DrawText("ab\xC3\xA9"
                      "c",
                      0.0f, false, nullptr, 0.0f);
        ASSERT_EQ(capture.draws.size(), 3u);
        EXPECT_EQ(capture.draws[0].texture, font.GetAtlasTexture());
        EXPECT_EQ(capture.draws[0].VertexCount(), 12u);
        EXPECT_EQ(capture.draws[1].texture, eTexture);
        EXPECT_EQ(capture.draws[1].VertexCount(), 6u);
        EXPECT_EQ(capture.draws[2].texture, font.GetAtlasTexture());
    }
    {
        // A glyph met for the first time while drawing must not steal the waiting quads' texture.
        GlCapture capture;
        font.DrawText("a\xC3\xB6"
                      "b",
                      0.0f, false, nullptr, 0.0f);
        ASSERT_EQ(capture.draws.size(), 3u);
        EXPECT_EQ(capture.draws[0].texture, font.GetAtlasTexture());
        EXPECT_EQ(capture.draws[2].texture, font.GetAtlasTexture());
    }
    {
        GlCapture capture;
        const std::string many(1500, 'a');
        font.DrawText(many.c_str(), 0.0f, false, nullptr, 0.0f);
        ASSERT_EQ(capture.draws.size(), 2u);
        EXPECT_EQ(capture.draws[0].VertexCount(), 1023u * 6u);
        EXPECT_EQ(capture.draws[1].VertexCount(), (1500u - 1023u) * 6u);
    }
}

TEST_F(Font, FlipY_SwapsTheRowsAndKeepsTheTextureCoordinates) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font));
    GlCapture capture;
    font.DrawText("A", 0.0f, false, nullptr, 0.0f);
    font.SetFlipY(true);
    font.DrawText("A", 0.0f, false, nullptr, 0.0f);
    ASSERT_EQ(capture.draws.size(), 2u);
    const std::vector<float> &down = capture.draws[0].vertices;
    const std::vector<float> &up = capture.draws[1].vertices;
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(up[i * 4], down[i * 4]);
        EXPECT_FLOAT_EQ(up[i * 4 + 2], down[i * 4 + 2]);
        EXPECT_FLOAT_EQ(up[i * 4 + 3], down[i * 4 + 3]);
    }
    // (x0, y0) becomes (x0, y1) and the other way round.
    EXPECT_FLOAT_EQ(up[1], down[5]);
    EXPECT_FLOAT_EQ(up[5], down[1]);
}

TEST_F(Font, Drawn_TextLightsPixelsWhereItIsAndNowhereElse) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font));
    const float penX = 20.0f;
    const float penY = 20.0f;
    font.SetPenPosition(QV::Vector3D<float>(penX, penY, 0.0f));
    const char *text = "Hi \xC3\xA9t\xC3\xA9";
    float widest = 0.0f;
    font.DrawText(text, 0.0f, true, &widest, 0.0f);

    QV::RAL::SetBlendFunc(QV::RAL::BlendFactor::SrcAlpha, QV::RAL::BlendFactor::OneMinusSrcAlpha);
    QV::RAL::SetColor(QV::Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    font.DrawText(text, 0.0f, false, nullptr, 0.0f);

    std::vector<unsigned char> pixels(size_t(kWindowWidth) * kWindowHeight * 4);
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Glyphs may rise above the pen by a few units (their offsets come from the nominal size).
    const int left = int(penX) - 3;
    const int right = int(std::ceil(penX + widest)) + 3;
    const int top = int(penY) - 6;
    const int bottom = int(penY + 18.0f) + 3;
    int inside = 0;
    int outside = 0;
    int accentArea = 0;
    const int accentLeft = int(penX + font.TextWidth("Hi ", 0, false)) + 1;
    for (int y = 0; y < kWindowHeight; ++y) {
        const int row = kWindowHeight - 1 - y; // read back from the bottom
        for (int x = 0; x < kWindowWidth; ++x) {
            const unsigned char *p = &pixels[(size_t(row) * kWindowWidth + x) * 4];
            if (p[0] < 64)
                continue;
            if (x >= left && x <= right && y >= top && y <= bottom) {
                ++inside;
                if (x >= accentLeft)
                    ++accentArea;
            } else {
                ++outside;
            }
        }
    }
    EXPECT_GT(inside, 40);
    EXPECT_GT(accentArea, 10); // the lazily rendered glyphs were drawn too
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(QV::RAL::GetError(), 0u);
}

// The strongest coverage (0..255) of a glyph drawn alone at a draw scale, the weakest of that over a few pen positions
// between pixel centres (whether a thin quad covers a pixel centre depends on where it falls).
int WorstCoverage(QV::Font &font, char c, float scale, std::vector<unsigned char> &pixels) {
    const char one[2] = {c, 0};
    int worst = 255;
    font.SetDrawScale(scale);
    for (float dy : {0.0f, 1.0f / 3.0f, 2.0f / 3.0f}) {
        for (float dx : {0.0f, 1.0f / 3.0f, 2.0f / 3.0f}) {
            TextTesting::PrepareFrame(kWindowWidth, kWindowHeight);
            font.SetPenPosition(QV::Vector3D<float>(8.0f + dx, 8.0f + dy, 0.0f));
            font.DrawText(one, 0.0f, false, nullptr, 0.0f);
            // The left half of the window holds the glyph at every scale.
            glReadPixels(0, 0, kWindowWidth / 2, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            int strongest = 0;
            for (size_t i = 0; i < pixels.size(); i += 4)
                strongest = std::max(strongest, int(pixels[i]));
            worst = std::min(worst, strongest);
        }
    }
    font.SetDrawScale(1.0f);
    return worst;
}

// The layouts are drawn for 960 x 540 and fitted into the window, and the smallest texts are drawn at half size: at
// 320 x 240 the game's font (size 32, rendered at 48 pixels) shrinks nine times. A glyph quad narrower than a pixel,
// such as that of l, i or |, may then cover no pixel centre and vanish; every glyph must keep visible ink at every
// window size the host offers, wherever it falls between pixels.
TEST_F(Font, Minified_EveryGlyphKeepsVisibleInkAtEachSizeTheHostOffers) {
    QV::Font font;
    ASSERT_TRUE(LoadDejaVu(font, {{"size", "32"}}));
    QV::RAL::SetBlendFunc(QV::RAL::BlendFactor::SrcAlpha, QV::RAL::BlendFactor::OneMinusSrcAlpha);
    QV::RAL::SetColor(QV::Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    const int hostSizes[][2] = {{320, 240}, {480, 320}, {800, 600}, {960, 640}, {1024, 768}, {1280, 720}, {1280, 800}};
    std::vector<unsigned char> pixels(size_t(kWindowWidth / 2) * kWindowHeight * 4);
    for (const auto &size : hostSizes) {
        const float fit = std::min(float(size[0]) / 960.0f, float(size[1]) / 540.0f);
        for (const float textScale : {0.5f, 1.0f}) {
            const float scale = fit * textScale;
            std::string weak;
            for (char c = '!'; c <= '~'; ++c) {
                const int coverage = WorstCoverage(font, c, scale, pixels);
                // A vanished glyph has no ink at all; the faintest whole ones (the dots of . : and `) keep a sixth.
                if (coverage < 24)
                    weak += std::string(1, c) + " " + std::to_string(coverage) + "  ";
            }
            EXPECT_TRUE(weak.empty()) << size[0] << " x " << size[1] << ", text scale " << textScale << ": " << weak;
        }
    }
}

} // namespace
