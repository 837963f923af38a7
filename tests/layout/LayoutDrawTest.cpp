// Drawing layout items through the recording GL table: blend pairs, scissor boxes, quads, partial rectangles,
// sectors, custom vertices, groups, text alignment and the caret.
#include "layout/Layout.h"

#include "../graphics/ImageFixtures.h"
#include "../graphics/RalRecordingGl.h"
#include "LayoutTestSupport.h"
#include "assets/Resource.h"
#include "assets/Resources.h"
#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/ScreenMetrics.h"
#include "graphics/Font.h"
#include "graphics/Ral.h"
#include "graphics/Texture.h"
#include "graphics/Viewport.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutFromXML.h"
#include "layout/LayoutItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QV;
using RalTesting::GlCall;

// A vertex of the layout's scratch list: x, y, u, v, r, g, b, a.
struct V {
    float x, y, u, v, r, g, b, a;
};

std::vector<V> Vertices(const GlCall &draw) {
    std::vector<V> out;
    if (draw.floatsPerVertex != 8)
        return out;
    for (size_t i = 0; i + 8 <= draw.vertices.size(); i += 8) {
        const float *f = &draw.vertices[i];
        out.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
    }
    return out;
}

// Registers a 64 x 64 white picture "tex64" and the DejaVu font "sans" once for the program.
void RegisterAssets() {
    static bool done = false;
    if (done)
        return;
    done = true;
    const ImageFixtures::Bytes png =
        ImageFixtures::MakePng(64, 64, ImageFixtures::SolidRgba(64, 64, 255, 255, 255, 255));
    const StringDyn path(PathBuilder::Instance().GetPath("layout_draw_64.png", PathKind_Tmp).c_str());
    ASSERT_TRUE(WriteWholeFile(path.c_str(), png.data(), unsigned(png.size()), PathKind_AsIs));
    Resources::Instance()->Add("tex64", path.c_str(), ResourceKind_Texture);
    Resources::Instance()->Add("sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ResourceKind_Font);
}

class LayoutDraw : public LayoutTesting::LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        RAL::InitState();
        RAL::ResetState();
        RegisterAssets();
    }
    void TearDown() override {
        m_layout.reset();
        Resources::Instance()->UnloadUnused();
        LayoutFixture::TearDown();
    }

    Layout &Load(const std::string &body) { return LoadText("<l>" + body + "</l>"); }
    // Draws the layout; returns the draws it made. The recorder keeps every earlier call, since the render layer
    // sends only what changed.
    std::vector<GlCall> Draw() {
        m_start = m_gl.calls.size();
        EXPECT_TRUE(m_layout->Draw());
        std::vector<GlCall> draws;
        for (size_t i = m_start; i < m_gl.calls.size(); ++i)
            if (m_gl.calls[i].name == "DrawArrays")
                draws.push_back(m_gl.calls[i]);
        return draws;
    }
    // The index just past the first draw of the last Draw (or the end).
    size_t FirstDrawEnd() {
        for (size_t i = m_start; i < m_gl.calls.size(); ++i)
            if (m_gl.calls[i].name == "DrawArrays")
                return i;
        return m_gl.calls.size();
    }
    // The blend pair in effect at the first draw.
    std::pair<int, int> FirstBlendPair() {
        std::pair<int, int> pair(-1, -1);
        const size_t end = FirstDrawEnd();
        for (size_t i = 0; i < end; ++i)
            if (m_gl.calls[i].name == "BlendFunc")
                pair = {int(m_gl.calls[i].args[0]), int(m_gl.calls[i].args[1])};
        return pair;
    }
    // Whether the capability is on at the first draw.
    bool Enabled(GLenum capability) {
        bool on = false;
        const size_t end = FirstDrawEnd();
        for (size_t i = 0; i < end; ++i) {
            const GlCall &call = m_gl.calls[i];
            if (call.name == "Enable" && call.args[0] == capability)
                on = true;
            if (call.name == "Disable" && call.args[0] == capability)
                on = false;
        }
        return on;
    }

    RalTesting::GlRecorder m_gl;
    size_t m_start = 0;
};

// One picture item "p" driven by an animation item; `values` go into its key.
std::string Picture(const std::string &itemExtra, const std::string &values) {
    return "<item id='p'><picture value='tex64'/>" + itemExtra + "</item><animation><item value='p'><key value='0'>" +
           values + "</key></item></animation>";
}

TEST_F(LayoutDraw, BlendPairsFollowTheModeAndThePremultiplyFlag) {
    const struct {
        const char *mode;
        bool premultiplied;
        GLenum source, destination;
    } cases[] = {
        {"normal", false, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {"normal", true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {"additive", false, GL_SRC_ALPHA, GL_ONE},
        {"additive", true, GL_SRC_ALPHA, GL_ONE},
        {"multiply", true, GL_DST_COLOR, GL_ZERO},
        {"premultiplied", false, GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {"unknown", true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.premultiplied ? " premultiplied" : ""));
        Load(Picture(std::string("<blend_mode value='") + c.mode + "'/>", "<alpha value='0.5'/>"));
        Texture2D *texture = m_layout->FindItem("p")->GetTexture();
        ASSERT_NE(texture, nullptr);
        texture->SetPremultiply(c.premultiplied);
        const std::vector<GlCall> draws = Draw();
        texture->SetPremultiply(false);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(FirstBlendPair(), std::make_pair(int(c.source), int(c.destination)));
        // Premultiplied colours carry the alpha in r, g, b too.
        const V v = Vertices(draws[0])[0];
        EXPECT_FLOAT_EQ(v.a, 0.5f);
        EXPECT_FLOAT_EQ(v.r, c.premultiplied ? 0.5f : 1.0f);
    }
}

TEST_F(LayoutDraw, OpaqueItemsBlendOnlyBelowFullAlpha) {
    const struct {
        float layoutAlpha;
        bool blend;
    } cases[] = {{1.0f, false}, {0.5f, true}};
    for (const auto &c : cases) {
        Load(Picture("<opaque/>", "<alpha value='1'/>"));
        m_layout->SetAlpha(c.layoutAlpha);
        Draw();
        EXPECT_EQ(Enabled(GL_BLEND), c.blend) << c.layoutAlpha;
    }
}

TEST_F(LayoutDraw, QuadAndScissorBoxInViewportPixels) {
    Load(Picture("", "<alpha value='1'/><position value='100,50'/><scissor value='10,20,240,160'/>"));
    const std::vector<GlCall> draws = Draw();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<V> v = Vertices(draws[0]);
    const float expected[6][4] = {{100, 114, 0, 1}, {164, 114, 1, 1}, {100, 50, 0, 0},
                                  {100, 50, 0, 0},  {164, 114, 1, 1}, {164, 50, 1, 0}};
    ASSERT_EQ(v.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
    }
    // (10, 20, 240, 160) of a 480 x 320 view on a 480 x 320 viewport; GL counts rows from the bottom.
    const std::vector<GlCall> scissor = m_gl.Named("Scissor");
    ASSERT_EQ(scissor.size(), 1u);
    EXPECT_EQ(scissor[0].args, (std::vector<double>{10, 140, 240, 160}));
    EXPECT_TRUE(Enabled(GL_SCISSOR_TEST));
    // Switched off again for what is drawn next.
    RAL::DrawArrays(RAL::Primitive::Triangles, 0, 0);
    bool on = false;
    for (const GlCall &call : m_gl.calls)
        if (call.args.size() == 1 && call.args[0] == GL_SCISSOR_TEST)
            on = call.name == "Enable";
    EXPECT_FALSE(on);
}

TEST_F(LayoutDraw, HiddenColourStillSetsTheScissorAndRunsTheCallback) {
    Load(Picture("<callback value='c'/>", "<alpha value='0.5'/><color value='1,1,1,0'/><scissor value='0,0,48,32'/>"));
    int calls = 0;
    struct Counter {
        int *n;
        void Called(Layout_Object *, const StringDyn &) { ++*n; }
    } counter{&calls};
    m_layout->SetCallback(Closure_2<Layout_Object *, const StringDyn &>(&counter, &Counter::Called));
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_gl.Count("Scissor"), 1u);
}

TEST_F(LayoutDraw, PartialRectangleShrinksTheQuadAndItsTextureCoordinates) {
    Load(Picture("", "<alpha value='1'/><position value='100,50'/><partial value='0,0,32,16'/>"));
    const std::vector<GlCall> draws = Draw();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<V> v = Vertices(draws[0]);
    ASSERT_EQ(v.size(), 6u);
    // (x0, y1) and (x1, y0) corners: a 32 x 16 quad at the item's top-left corner, uv (0, 0, 0.5, 0.25).
    EXPECT_FLOAT_EQ(v[0].x, 100.0f);
    EXPECT_FLOAT_EQ(v[0].y, 66.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.25f);
    EXPECT_FLOAT_EQ(v[5].x, 132.0f);
    EXPECT_FLOAT_EQ(v[5].y, 50.0f);
    EXPECT_FLOAT_EQ(v[5].u, 0.5f);
    EXPECT_FLOAT_EQ(v[5].v, 0.0f);
}

TEST_F(LayoutDraw, SectorsFanAroundThePlacedPosition) {
    const struct {
        const char *angles;
        size_t vertices;
    } cases[] = {
        {"<start_angle value='0'/><end_angle value='90'/>", 6},
        {"<start_angle value='0'/><end_angle value='180'/>", 9},
        {"<start_angle value='30'/><end_angle value='20'/>", 0},
        // The end angle wraps below the start: one triangle, as the fan finds no corner.
        {"<start_angle value='-90'/><end_angle value='90'/>", 3},
        {"<start_angle value='-1e20'/><end_angle value='10'/>", 3},
        {"<start_angle value='$huge'/><end_angle value='10'/>", 0},
        {"<end_angle value='360'/>", 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angles);
        Load("<setvar id='huge' value='-inf'/>" +
             Picture("", std::string("<alpha value='1'/><position value='100,100'/>") + c.angles));
        const std::vector<GlCall> draws = Draw();
        size_t count = 0;
        for (const GlCall &d : draws)
            count += Vertices(d).size();
        EXPECT_EQ(count, c.vertices);
    }
    // 0 to 90: B0 at the top centre, the corner (hx, -hy), B1 at the right centre, around the placed position.
    Load(Picture("", "<alpha value='1'/><position value='100,100'/><start_angle value='0'/><end_angle value='90'/>"));
    const std::vector<V> v = Vertices(Draw()[0]);
    const float expected[6][2] = {{100, 68}, {100, 100}, {132, 68}, {132, 68}, {100, 100}, {132, 100}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-4f) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-4f) << i;
    }
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[5].u, 1.0f);
    EXPECT_FLOAT_EQ(v[5].v, 0.5f);
}

TEST_F(LayoutDraw, ManyCustomVerticesGoOutInChunksOfWholeTriangles) {
    Load(Picture("", "<alpha value='1'/><position value='10,10'/>"));
    Layout_Item *item = m_layout->FindItem("p");
    for (int i = 0; i < 600; ++i) {
        const Layout_Value position[3] = {float(i % 7), float(i / 7), 0.0f};
        const Layout_Value uv[2] = {0.0f, 0.0f};
        const Layout_Value color[4] = {1.0f, 0.5f, 1.0f, 1.0f};
        item->AddVertex(position, uv, color);
    }
    const std::vector<GlCall> draws = Draw();
    size_t total = 0;
    for (const GlCall &d : draws) {
        const size_t n = Vertices(d).size();
        EXPECT_EQ(n % 3, 0u);
        EXPECT_LE(n, 256u);
        total += n;
    }
    EXPECT_EQ(total, 600u);
    const V last = Vertices(draws.back()).back();
    EXPECT_FLOAT_EQ(last.x, 10.0f + float(599 % 7));
    EXPECT_FLOAT_EQ(last.y, 10.0f + float(599 / 7));
    EXPECT_FLOAT_EQ(last.g, 0.5f);
}

TEST_F(LayoutDraw, GroupMultipliesScaleAndAlphaAndRestoresBoth) {
    Load("<group id='g'><scale value='3'/><alpha value='0.5'/><item id='c'><picture value='tex64'/>"
         "<scale value='2'/><alpha value='0.5'/></item></group>"
         "<animation><item value='g'><key value='0'/></item></animation>");
    m_layout->SetAlpha(0.5f);
    const std::vector<GlCall> draws = Draw();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<V> v = Vertices(draws[0]);
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 64.0f * 6.0f);
    EXPECT_FLOAT_EQ(v[0].a, 0.125f);
    Layout_Item *child = m_layout->FindItem("c");
    EXPECT_FLOAT_EQ(child->values.scale.value, 2.0f);
    EXPECT_FLOAT_EQ(child->values.alpha.value, 0.5f);
}

TEST_F(LayoutDraw, HiddenGroupStillSetsLayoutWideValues) {
    Load("<group id='g'><master_alpha value='0.25'/><item id='c'><picture value='tex64'/><alpha value='1'/></item>"
         "</group><animation><item value='g'><key value='0'><alpha value='0'/><master_alpha "
         "value='0.25'/></key></item></animation>");
    EXPECT_TRUE(Draw().empty());
    EXPECT_FLOAT_EQ(m_layout->GetAlpha(), 0.25f);
}

// The glyph quads of the font's draws: x, y, u, v per vertex.
std::vector<std::vector<float>> TextDraws(const std::vector<GlCall> &draws) {
    std::vector<std::vector<float>> out;
    for (const GlCall &d : draws)
        if (d.floatsPerVertex == 4)
            out.push_back(d.vertices);
    return out;
}

TEST_F(LayoutDraw, ParagraphsAlignEachOnItsOwnAndTheBlockCentresInTheBox) {
    Load("<item id='t'><font value='sans'/><text value='Wide line&#10;ab'/><halign value='right'/>"
         "<valign value='box_center'/><size value='100,50'/></item>"
         "<animation><item value='t'><key value='0'><alpha value='1'/><position value='300,100'/></key></item>"
         "</animation>");
    Layout_Item *item = m_layout->FindItem("t");
    // The same text with the default (top) alignment gives the reference height of the block.
    item->vAlign = 0;
    float referenceTop = 1e9f;
    for (const std::vector<float> &quads : TextDraws(Draw()))
        for (size_t i = 0; i < quads.size(); i += 4)
            referenceTop = std::min(referenceTop, quads[i + 1]);
    item->vAlign = StringHash("box_center");
    const std::vector<std::vector<float>> paragraphs = TextDraws(Draw());
    ASSERT_EQ(paragraphs.size(), 2u);
    const float h = item->measuredTextSize.y;
    ASSERT_GT(h, 0.0f);
    float top = 1e9f;
    for (size_t k = 0; k < paragraphs.size(); ++k) {
        float right = -1e9f;
        for (size_t i = 0; i < paragraphs[k].size(); i += 4) {
            right = std::max(right, paragraphs[k][i]);
            top = std::min(top, paragraphs[k][i + 1]);
        }
        // Each paragraph ends at the pen's x (the last glyph's quad stops a little before its advance).
        EXPECT_LE(right, 300.0f + 0.01f) << k;
        EXPECT_GT(right, 300.0f - 4.0f) << k;
    }
    // The block moves down by (50 - h) / 2 in the item's box.
    EXPECT_NEAR(top - referenceTop, (50.0f - h) * 0.5f, 1e-3f);
}

TEST_F(LayoutDraw, CaretBlinksAtThePenOfAnEmptyEditedText) {
    Load("<item id='t'><font value='sans'/><text value='$name'/><halign value='right'/><size value='100,20'/>"
         "</item><animation><item value='t'><clickable/><editable value='8'/><key value='0'><alpha value='1'/>"
         "<position value='40,60'/></key></item></animation>");
    Layout_Animation *animation = m_layout->GetCurrentAnimation();
    animation->SetEditFocus(animation->FindItem("t"));
    const struct {
        float time;
        bool shown;
    } cases[] = {{0.2f, false}, {0.4f, true}, {0.7f, false}, {1.1f, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.time);
        m_layout->SetTime(c.time);
        const std::vector<GlCall> draws = Draw();
        std::vector<V> caret;
        for (const GlCall &d : draws)
            if (d.floatsPerVertex == 8)
                caret = Vertices(d);
        ASSERT_EQ(caret.size(), c.shown ? 6u : 0u);
        if (!c.shown)
            continue;
        const float h = m_layout->FindItem("t")->measuredTextSize.y;
        // (x0, y1) first and (x1, y0) last: 4 wide from the pen, 6 above it, h high; no alignment.
        EXPECT_FLOAT_EQ(caret[0].x, 40.0f);
        EXPECT_FLOAT_EQ(caret[0].y, 54.0f + h);
        EXPECT_FLOAT_EQ(caret[5].x, 44.0f);
        EXPECT_FLOAT_EQ(caret[5].y, 54.0f);
        // Drawn with texturing off, which is switched on again after.
        bool textureOffAtCaret = false, textureOn = true;
        for (const GlCall &call : m_gl.calls) {
            if (call.name == "Disable" && call.args[0] == GL_TEXTURE_2D)
                textureOn = false;
            if (call.name == "Enable" && call.args[0] == GL_TEXTURE_2D)
                textureOn = true;
            if (call.name == "DrawArrays" && call.floatsPerVertex == 8)
                textureOffAtCaret = !textureOn;
        }
        EXPECT_TRUE(textureOffAtCaret);
        EXPECT_TRUE(RAL::Enable(RAL::Capability::Texture2D)) << "texturing is wanted on again";
    }
}

TEST_F(LayoutDraw, UnknownPictureIsAskedForAgainEachFrame) {
    Load("<item id='p'><picture value='not_there'/></item><animation><item value='p'><key value='0'>"
         "<alpha value='1'/></key></item></animation>");
    EXPECT_TRUE(Draw().empty());
    // The picture becomes available: the next frame draws it.
    Resources::Instance()->Add("not_there", Resources::Instance()->GetFilePath(StringHash("tex64")).c_str(),
                               ResourceKind_Texture);
    EXPECT_TRUE(Draw().empty()) << "the frame that acquires it draws nothing";
    EXPECT_EQ(Draw().size(), 1u);
}

TEST_F(LayoutDraw, ProjectionCoversTheViewAreaAndTurnsAboutTheCentre) {
    Load("<coords value='0,0,480,320'/>" + Picture("", "<alpha value='1'/>"));
    m_layout->SetRotationCenter(240.0f, 160.0f);
    m_layout->SetRotation(90.0f);
    m_layout->ApplyProjection();
    Vector3D<float> out;
    RAL::TransformPoint(out, Vector3D<float>(240.0f, 60.0f, 0.0f), RAL::GetMatrix(RAL::MatrixMode::ModelView));
    // 100 above the centre turns to 100 right of it (clockwise on a y-down screen).
    EXPECT_NEAR(out.x, 340.0f, 1e-3f);
    EXPECT_NEAR(out.y, 160.0f, 1e-3f);
    RAL::TransformPoint(out, Vector3D<float>(480.0f, 320.0f, 0.0f), RAL::GetMatrix(RAL::MatrixMode::Projection));
    EXPECT_NEAR(out.x, 1.0f, 1e-5f);
    EXPECT_NEAR(out.y, -1.0f, 1e-5f);
}

} // namespace

namespace {

TEST_F(LayoutDraw, HorizontalAlignmentMovesEachLineFromThePen) {
    // A single line measured w wide in a box 100 wide at scale 1; offsets against the left-aligned draw. `editing`
    // gives the item the edit focus (its caret takes 4 of the box's width).
    float lastX = 0.0f; // the right edge of the last glyph drawn by firstX
    auto firstX = [&](const char *halign, const char *text, float &width, bool editing = false) {
        Load(std::string("<item id='t'><font value='sans'/><text value='") + text + "'/><halign value='" + halign +
             "'/><size value='100,30'/></item><animation><item value='t'><editable value='64'/><key value='0'>"
             "<alpha value='1'/><position value='200,100'/></key></item></animation>");
        if (editing)
            m_layout->GetCurrentAnimation()->SetEditFocus(m_layout->GetCurrentAnimation()->FindItem("t"));
        float minX = 1e9f;
        lastX = -1e9f;
        for (const std::vector<float> &quads : TextDraws(Draw()))
            for (size_t i = 0; i < quads.size(); i += 4) {
                minX = std::min(minX, quads[i]);
                lastX = std::max(lastX, quads[i]);
            }
        width = m_layout->FindItem("t")->measuredTextSize.x;
        return minX;
    };
    const char *shortText = "abc";
    const char *longText = "a line far wider than the box";
    float w = 0.0f, wl = 0.0f;
    const float left = firstX("left", shortText, w);
    // Left-aligned, the long text wraps in the box; its first glyph still starts at the pen.
    const float leftLong = firstX("left", longText, wl);
    const struct {
        const char *halign;
        const char *text;
        bool editing;
        float reference;
        float offset;
    } cases[] = {
        {"right", shortText, false, left, -w},
        {"center", shortText, false, left, -w * 0.5f},
        {"box_center", shortText, false, left, (100.0f - w) * 0.5f},
        {"keep_end", shortText, false, left, 0.0f},
        {"keep_end", shortText, true, left, 0.0f},
        // Not being edited, a long line shows its start: its first glyph where the short text's (both begin with a).
        {"keep_end", longText, false, left, 0.0f},
        // Being edited, it loses whole letters at its start until its end fits the 96 left beside the caret.
        {"keep_end", longText, true, leftLong, std::nanf("")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.halign) + " " + c.text + (c.editing ? " editing" : ""));
        float width = 0.0f;
        const float x = firstX(c.halign, c.text, width, c.editing);
        if (std::isnan(c.offset)) {
            ASSERT_GT(width, 100.0f) << "keep_end does not wrap";
            // From the pen (a letter's own bearing apart) to at most the room beside the caret.
            EXPECT_NEAR(x - c.reference, 0.0f, 2.0f);
            EXPECT_LE(lastX - 200.0f, 96.0f);
            EXPECT_GT(lastX - 200.0f, 80.0f) << "as many letters as fit";
        } else {
            EXPECT_NEAR(x - c.reference, c.offset, 1e-3f);
        }
    }
}

TEST_F(LayoutDraw, TextPenSubtractsTheAnchorUnscaled) {
    auto firstX = [&](const char *anchor) {
        Load(std::string("<item id='t'><font value='sans'/><text value='abc'/><size value='100,30'/></item>"
                         "<animation><item value='t'><key value='0'><alpha value='1'/><scale value='2'/>"
                         "<anchor value='") +
             anchor + "'/><position value='200,100'/></key></item></animation>");
        float minX = 1e9f;
        for (const std::vector<float> &quads : TextDraws(Draw()))
            for (size_t i = 0; i < quads.size(); i += 4)
                minX = std::min(minX, quads[i]);
        return minX;
    };
    // At scale 2 a quad would move by 20; the text's pen moves by the anchor itself.
    EXPECT_NEAR(firstX("10,0,0") - firstX("0,0,0"), -10.0f, 1e-3f);
}

TEST_F(LayoutDraw, FocusHighlightIsDrawnOnlyAtTheFocusedItem) {
    Load("<item id='a'/><item id='b'/><item id='hl'><picture value='tex64'/></item><animation>"
         "<item value='a'><clickable/><focus_item value='hl'/><key value='0'><alpha value='1'/>"
         "<position value='100,100'/></key></item>"
         "<item value='b'><clickable/><key value='0'><alpha value='1'/><position value='300,100'/></key></item>"
         "<item value='hl'><focus_item value='hl'/><key value='0'><alpha value='1'/><position value='0,0'/></key>"
         "</item></animation>");
    Layout_Animation *animation = m_layout->GetCurrentAnimation();
    animation->SetFocus(animation->FindItem("a"));
    m_layout->Update(0.0f, nullptr);
    std::vector<GlCall> draws = Draw();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(Vertices(draws[0])[2].x, 100.0f);
    EXPECT_FLOAT_EQ(Vertices(draws[0])[2].y, 100.0f);
    // b names no highlight: nothing is drawn for its focus.
    animation->SetFocus(animation->FindItem("b"));
    EXPECT_TRUE(Draw().empty());
}

} // namespace
