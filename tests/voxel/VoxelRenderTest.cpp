// Draws a small voxel space on a real OpenGL context (SDL's offscreen driver on Mesa under ctest) and reads the
// pixels back: the faces must show the voxel colour and its darkened shades exactly. Shades from voxel_golden.py.
#include "voxel/VoxelSpace.h"

#include "graphics/Context.h"
#include "graphics/Ral.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

using namespace QV;

namespace {

using Rgb = std::tuple<int, int, int>;

constexpr int kWidth = 96;
constexpr int kHeight = 72;

// One window and context for the whole test program, left to the process exit: destroying the last context
// unloads the software GL driver, whose own allocations the leak checker would then report as ours.
Platform::GameWindow *SharedGlWindow() {
    static Platform::GameWindow *window = [] {
        Platform::GameWindow *w = Platform::CreateGameWindow("voxel render test", kWidth, kHeight);
        if (w && !RAL::CreateContext(w)) {
            Platform::DestroyGameWindow(w);
            w = nullptr;
        }
        return w;
    }();
    return window;
}

class VoxelRender : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = SharedGlWindow();
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        RAL::SetViewport(0, 0, kWidth, kHeight);
    }

    // Draws the space turned by the two angles (about x, then y) and counts the pixels of each colour.
    std::map<Rgb, int> Render(VoxelSpace2 &space, float aboutX, float aboutY) {
        RAL::SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        RAL::Clear(RAL::ClearFlags::All);
        RAL::Disable(RAL::Capability::Fog);
        RAL::SetMatrixMode(RAL::MatrixMode::Projection);
        RAL::LoadIdentity();
        RAL::Ortho(-12.0f, 12.0f, -9.0f, 9.0f, -100.0f, 100.0f);
        RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
        RAL::LoadIdentity();
        RAL::Rotate(aboutX, 1.0f, 0.0f, 0.0f, false);
        RAL::Rotate(aboutY, 0.0f, 1.0f, 0.0f, false);
        // Camera at the block's centre, so it turns about itself.
        space.Draw(Vector3D<float>(6.0f, 6.0f, 6.0f), Vector3Dui(100, 100, 100), 0);
        std::vector<unsigned char> pixels(kWidth * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(RAL::GetError(), uint32_t(GL_NO_ERROR));
        std::map<Rgb, int> counts;
        for (size_t i = 0; i < pixels.size(); i += 4)
            ++counts[Rgb(pixels[i], pixels[i + 1], pixels[i + 2])];
        return counts;
    }

    Platform::GameWindow *m_window = nullptr;
};

TEST_F(VoxelRender, FacesShowTheirDarkenedColours) {
    VoxelSpace2 space;
    ASSERT_TRUE(space.Init(Vector3Dui(16, 16, 16), Vector3Dui(16, 16, 16), 0));
    // A 4 x 4 x 4 block of colour (200, 100, 50) from (4, 4, 4) to (8, 8, 8).
    for (uint32_t z = 4; z < 8; ++z)
        for (uint32_t y = 4; y < 8; ++y)
            for (uint32_t x = 4; x < 8; ++x)
                space.SetVoxel(0x803264C8u, Vector3Dui(x, y, z));

    const Rgb front(200, 100, 50), top(182, 91, 45), left(148, 74, 37), bottom(137, 68, 34), right(160, 80, 40);

    // Tilted so that the front, the top and the right face turn towards the viewer.
    std::map<Rgb, int> seen = Render(space, 30.0f, -30.0f);
    EXPECT_GT(seen[front], 20);
    EXPECT_GT(seen[top], 20);
    EXPECT_GT(seen[right], 20);
    EXPECT_EQ(seen[left], 0);
    EXPECT_EQ(seen[bottom], 0);
    EXPECT_GT(seen[Rgb(0, 0, 0)], 0);
    // Nothing but the background and the three shades: no interior face and no blended colour shows.
    int colours = 0;
    for (const auto &kv : seen)
        colours += kv.second > 0;
    EXPECT_EQ(colours, 4);
    EXPECT_EQ(space.GetChunkTriangles(), 5u * 16 * 2) << "16 faces on each of the five shown sides, no more";

    // Tilted the other way: front, bottom and left.
    seen = Render(space, -30.0f, 30.0f);
    EXPECT_GT(seen[front], 20);
    EXPECT_GT(seen[bottom], 20);
    EXPECT_GT(seen[left], 20);
    EXPECT_EQ(seen[top], 0);
    EXPECT_EQ(seen[right], 0);
}

} // namespace
