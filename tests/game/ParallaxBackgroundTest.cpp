// Tests of the parallax background: band speeds and wrapping, the quads' geometry and what it draws.
#include "game/ParallaxBackground.h"

#include "game/Flight.h"
#include "graphics/Ral.h"
#include "graphics/Texture.h"
#include "tests/graphics/RalRecordingGl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using Skimwing::ParallaxBackground;

TEST(ParallaxBackground, Update_ScrollsBandsAtTheirSpeedsAndWrapsAboveOne) {
    ParallaxBackground bg(nullptr, nullptr, false);
    bg.Update(0.5f);
    bg.Update(0.5f);
    const float expected[4] = {1.0f, 0.75f, 0.5f, 1.0f};
    for (uint32_t b = 0; b < 4; ++b)
        EXPECT_EQ(bg.GetOffset(b), expected[b]) << b;
    bg.Update(0.5f);
    EXPECT_EQ(bg.GetOffset(0), 0.5f);
    EXPECT_EQ(bg.GetOffset(1), 0.125f);
    EXPECT_EQ(bg.GetOffset(2), 0.75f);
    bg.Update(7.25f);
    EXPECT_EQ(bg.GetOffset(0), 0.75f);
    bg.Reset();
    for (uint32_t b = 0; b < 4; ++b)
        EXPECT_EQ(bg.GetOffset(b), 0.0f);
}

TEST(ParallaxBackground, Geometry) {
    ParallaxBackground bg(nullptr, nullptr, true);
    const auto &bands = bg.GetBands();
    ASSERT_EQ(bands.GetVertexCount(), 24u);
    const float k = 48.0f / 2.1f;
    // Band 0 runs from the top edge k down, with v from 0 and the middle 80 % of the width.
    EXPECT_EQ(bands.GetPosition(0).x, -38.4f);
    EXPECT_FLOAT_EQ(bands.GetPosition(2).y, k);
    EXPECT_EQ(bands.GetTexCoord(2).y, 0.0f);
    EXPECT_FLOAT_EQ(bands.GetTexCoord(0).x, 0.1f);
    EXPECT_FLOAT_EQ(bands.GetTexCoord(1).x, 0.9f);
    EXPECT_FLOAT_EQ(bands.GetPosition(22).y, -k); // the last band ends at the bottom edge
    ASSERT_NE(bg.GetLightQuad(), nullptr);
    EXPECT_FLOAT_EQ(bg.GetLightQuad()->GetPosition(1).x, 38.4f);
    EXPECT_FLOAT_EQ(bg.GetLightQuad()->GetPosition(0).y, -25.6f);
    ParallaxBackground title(nullptr, nullptr, false);
    EXPECT_EQ(title.GetLightQuad(), nullptr);
}

namespace {

// A background texture of a known height, as a loaded one reports it.
class SizedTexture : public QV::Texture2D {
public:
    SizedTexture(unsigned width, unsigned height) { m_size = QV::Vector3D<unsigned int>(width, height, 0u); }
};

} // namespace

// The texture repeats in both directions: at v = 0 the filter would blend the ground's last row into the top of the
// sky (a one-pixel seam). The outer edges keep half a texel inside; the edges between the bands stay as they are.
TEST(ParallaxBackground, Geometry_OuterEdgesKeepHalfATexelInsideTheImage) {
    RalTesting::GlRecorder gl;
    SizedTexture *texture = new SizedTexture(512, 512); // holds one reference
    {
        ParallaxBackground bg(texture, nullptr, false);
        const auto &bands = bg.GetBands();
        ASSERT_EQ(bands.GetVertexCount(), 24u);
        const float k = 48.0f / 2.1f;
        const float inset = 0.5f / 512.0f;
        float lowest = 1.0f, highest = 0.0f;
        for (uint32_t i = 0; i < 24; ++i) {
            const float v = bands.GetTexCoord(i).y;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
            const float y = bands.GetPosition(i).y;
            if (y == k) {
                EXPECT_EQ(v, inset) << i; // the sky's top edge
            } else if (y == -k) {
                EXPECT_EQ(v, 1.0f - inset) << i; // the ground's bottom edge
            }
        }
        EXPECT_EQ(lowest, inset);
        EXPECT_EQ(highest, 1.0f - inset);
        // Between bands 0 and 1 the coordinate is the table's own.
        EXPECT_EQ(bands.GetTexCoord(0).y, ParallaxBackground::BandV[1]);
        EXPECT_EQ(bands.GetTexCoord(6 + 2).y, ParallaxBackground::BandV[1]);
    }
    texture->Release();
}

// With the bird at the ceiling the bands are lowered by their largest offset, and the light overlay, drawn before
// them, would show in the strip they leave at the top of the window. A cap on band 0 repeats the sky's top row (so it
// joins without a seam) up past the window's top edge at z = -43.5 under the game's 52.5 degree field of view.
TEST(ParallaxBackground, Geometry_CapContinuesTheSkyAboveTheLoweredBands) {
    RalTesting::GlRecorder gl;
    SizedTexture *texture = new SizedTexture(512, 512);
    {
        ParallaxBackground bg(texture, nullptr, false);
        const auto &bands = bg.GetBands();
        const auto &cap = bg.GetCap();
        ASSERT_EQ(cap.GetVertexCount(), 6u);
        const float k = 48.0f / 2.1f;
        const float inset = 0.5f / 512.0f;
        float lowest = 1e9f, highest = -1e9f;
        for (uint32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(cap.GetTexCoord(i).y, inset) << i;
            EXPECT_EQ(cap.GetTexCoord(i).x, bands.GetTexCoord(i).x) << i;
            EXPECT_EQ(cap.GetPosition(i).x, bands.GetPosition(i).x) << i;
            lowest = std::min(lowest, cap.GetPosition(i).y);
            highest = std::max(highest, cap.GetPosition(i).y);
        }
        EXPECT_FLOAT_EQ(lowest, k);
        Skimwing::Flight flight;
        flight.camera.y = 0.2f * Skimwing::Flight::Ceiling - 10.0f;
        const float viewTop = 43.5f * std::tan(52.5f * 3.14159265f / 360.0f);
        EXPECT_GT(highest - flight.BackgroundOffset(), viewTop);
    }
    texture->Release();
}

TEST(ParallaxBackground, Draw_ShiftsTextureCoordinatesAndSkipsAMissingLight) {
    RalTesting::GlRecorder gl;
    QV::RAL::SetDefaultState();
    ParallaxBackground bg(nullptr, nullptr, true);
    bg.Update(0.25f);
    gl.Clear();
    bg.Draw(-3.0f, true);
    const auto &bands = bg.GetBands();
    EXPECT_FLOAT_EQ(bands.GetTexCoord(0).x, 0.1f + 0.25f);
    EXPECT_FLOAT_EQ(bands.GetTexCoord(6).x, 0.1f + 0.1875f);
    EXPECT_FLOAT_EQ(bands.GetTexCoord(13).x, 0.9f + 0.125f);
    // The cap above the bands scrolls with band 0.
    EXPECT_FLOAT_EQ(bg.GetCap().GetTexCoord(0).x, 0.1f + 0.25f);
    EXPECT_FLOAT_EQ(bg.GetCap().GetTexCoord(1).x, 0.9f + 0.25f);
    // Only the bands and their cap are drawn: no light texture was given.
    ASSERT_EQ(gl.Count("DrawArrays"), 2u);
    EXPECT_EQ(gl.Named("DrawArrays")[0].args[2], 24.0);
    EXPECT_EQ(gl.Named("DrawArrays")[1].args[2], 6.0);
    // The negative vertical offset draws as 0: the model-view sent is the plain translation to z = -43.5.
    const auto matrices = gl.Named("LoadMatrixf");
    ASSERT_FALSE(matrices.empty());
    const auto &m = matrices.back().matrix;
    ASSERT_EQ(m.size(), 16u);
    EXPECT_EQ(m[13], 0.0f);
    EXPECT_EQ(m[14], -43.5f);
}

TEST(ParallaxBackground, Subdivide_SplitsTrianglesAtMidpoints) {
    ParallaxBackground::Quads quads;
    ASSERT_TRUE(quads.Allocate(6));
    QV::AddRectVertices(quads, 0.0f, 0.0f, 4.0f, 2.0f, 0.0f, 0.0f, 1.0f, 1.0f, QV::Color4f(1, 1, 1, 1));
    EXPECT_TRUE(ParallaxBackground::Subdivide(quads, 0));
    EXPECT_EQ(quads.GetVertexCount(), 6u);
    EXPECT_TRUE(ParallaxBackground::Subdivide(quads, 2));
    ASSERT_EQ(quads.GetVertexCount(), 96u);
    // The first corner stays; the second vertex is the midpoint of the first edge, (0, 2)-(4, 2).
    EXPECT_EQ(quads.GetPosition(0).x, 0.0f);
    EXPECT_EQ(quads.GetPosition(0).y, 2.0f);
    EXPECT_EQ(quads.GetPosition(1).x, 1.0f);
    EXPECT_EQ(quads.GetTexCoord(1).x, 0.25f);
}
