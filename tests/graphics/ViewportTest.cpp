// Tests of the viewport: a table of letterboxed windows, window-to-viewport positions and scissor rectangles.
#include "graphics/Viewport.h"

#include "foundation/ScreenMetrics.h"
#include "platform/Gl.h"

#include <gtest/gtest.h>

namespace {

// A rectangle captured from the last recorded viewport or scissor call.
struct Rect {
    int x, y, w, h;
};

// Written only by the recorders below. The sentinel values of -9 set before a call show when no
// call reached the table.
Rect g_lastViewport;
Rect g_lastScissor;

void RecordViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    g_lastViewport = {x, y, w, h};
}
void RecordScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
    g_lastScissor = {x, y, w, h};
}

// The system table with the two calls under test recorded instead of sent.
class Viewport : public ::testing::Test {
protected:
    // Copies the system table and swaps two entries for recorders; installing the copy routes the
    // viewport code's calls through it.
    void SetUp() override {
        m_table = QV::GlSystemTable();
        m_table.Viewport = RecordViewport;
        m_table.Scissor = RecordScissor;
        QV::SetGlTable(&m_table);
        g_lastViewport = {-9, -9, -9, -9};
        // The metrics are global and each test overwrites them, so they are saved here and
        // restored in TearDown.
        m_savedMetrics = QV::g_ScreenMetrics;
    }
    void TearDown() override {
        QV::SetGlTable(nullptr);
        QV::g_ScreenMetrics = m_savedMetrics;
    }
    // Sets the window size in pixels, the design size and the metric scale that the viewport code
    // reads.
    static void SetMetrics(int w, int h, float dw, float dh, float m) {
        QV::g_ScreenMetrics.windowWidth = w;
        QV::g_ScreenMetrics.windowHeight = h;
        QV::g_ScreenMetrics.designWidth = dw;
        QV::g_ScreenMetrics.designHeight = dh;
        QV::g_ScreenMetrics.metricScale = m;
    }
    QV::GlTable m_table;
    QV::ScreenMetrics m_savedMetrics;
};

// The design aspect as the game holds it (a float), widened to the double the viewport takes.
const double DesignAspect = (double)1.7777778f;

TEST_F(Viewport, UpdateViewport_LetterboxTable) {
    // Each row holds the screen metrics, the requested aspect and fill flag, then the expected x,
    // y, width and height.
    struct Case {
        int w, h;
        float dw, dh, m;
        double aspect;
        bool fill;
        int x, y, vw, vh;
    };
    // Expected values from viewport_golden.py.
    const Case cases[] = {
        {1280, 800, 1280.0f, 800.0f, 1.0f, DesignAspect, false, 0, 40, 1280, 719},
        {1024, 768, 1024.0f, 768.0f, 1.0f, DesignAspect, false, 0, 96, 1024, 575},
        {1024, 768, 1024.0f, 768.0f, 1.0f, DesignAspect, true, 0, 0, 1024, 768},
        {1100, 600, 1066.6666259765625f, 600.0f, 1.0f, DesignAspect, false, 17, 0, 1066, 600},
        {1027, 768, 1024.0f, 768.0f, 1.0f, DesignAspect, false, 1, 96, 1024, 575},
        {1100, 600, 1066.6666259765625f, 600.0f, 1.0f, -1.0, false, 17, 0, 1066, 600},
        {1, 1, 1.0f, 0.75f, 1.0f, DesignAspect, false, 0, 0, 1, 1},
        {1280, 720, 640.0f, 360.0f, 2.0f, DesignAspect, false, 0, 180, 1280, 360},
        {1280, 720, 640.0f, 360.0f, 2.0f, DesignAspect, true, 0, 180, 1280, 360},
        {1024, 768, 1024.0f, 768.0f, 1.0f, 0.0, false, 511, 0, 1, 768},
        {1024, 768, 1024.0f, 768.0f, 1.0f, 1e+30, false, 0, 383, 1024, 1},
        {1, 1, 1.0f, 0.75f, 1.0f, DesignAspect, true, 0, 0, 1, 1},
    };
    // Example, 1024x768 at the float aspect: 1024 / 1.7777778 is just under 576, so the height
    // truncates to 575, and y = (768 - 575) / 2 = 96.5 truncates to 96. For 1100x600 the width is
    // 600 * 1.7777778 = 1066.67, truncated to 1066, and x = (1100 - 1066) / 2 = 17. Aspects 0 and
    // 1e30 keep one pixel: width 1 at x 511, or height 1 at y 383.
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " design " << c.dw << "x" << c.dh << " scale " << c.m
                                          << " aspect " << c.aspect << " fill " << c.fill);
        SetMetrics(c.w, c.h, c.dw, c.dh, c.m);
        QV::UpdateViewport(c.aspect, c.fill);
        int x, y, w, h;
        // The rectangle is read back through GetViewportRect and through the recorded call, so the
        // stored rectangle and the one sent must agree.
        QV::GetViewportRect(x, y, w, h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.vw);
        EXPECT_EQ(h, c.vh);
        // Applied at once, with the same rectangle.
        EXPECT_EQ(g_lastViewport.x, c.x);
        EXPECT_EQ(g_lastViewport.y, c.y);
        EXPECT_EQ(g_lastViewport.w, c.vw);
        EXPECT_EQ(g_lastViewport.h, c.vh);
        int sw, sh;
        QV::GetViewportSize(sw, sh);
        EXPECT_EQ(sw, c.vw);
        EXPECT_EQ(sh, c.vh);
    }
}

TEST_F(Viewport, GetVirtualScreenSize_IsTruncatedDesignSizeOfLastUpdate) {
    // A design width of 1066.6666 gives a virtual width of 1066 after truncation.
    SetMetrics(1100, 600, 1066.6666f, 600.0f, 1.0f);
    QV::UpdateViewport(DesignAspect, false);
    unsigned w = 0, h = 0;
    QV::GetVirtualScreenSize(w, h);
    EXPECT_EQ(w, 1066u);
    EXPECT_EQ(h, 600u);
    // Changing the metrics alone does not change it; the next update does.
    SetMetrics(1280, 800, 1280.0f, 800.0f, 1.0f);
    QV::GetVirtualScreenSize(w, h);
    EXPECT_EQ(w, 1066u);
    QV::UpdateViewport(DesignAspect, true);
    QV::GetVirtualScreenSize(w, h);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 800u);
}

TEST_F(Viewport, WindowToViewport_PositionsAndMovements) {
    SetMetrics(1024, 768, 1024.0f, 768.0f, 1.0f);
    // (0,96) maps to (0,0), the viewport's top left, and (1024,671), which is 96 + 575 down, maps
    // to the bottom right at (1,1).
    QV::UpdateViewport(DesignAspect, false); // (0, 96, 1024, 575)
    struct Case {
        float x, y;
        bool delta;
        float ex, ey;
    };
    // A movement is only divided by the viewport size, not shifted: 287.5 / 575 = 0.5.
    const Case cases[] = {
        {0.0f, 96.0f, false, 0.0f, 0.0f},
        {1024.0f, 671.0f, false, 1.0f, 1.0f},
        {512.0f, 287.5f, true, 0.5f, 0.5f},
        {0.0f, 0.0f, false, 0.0f, -96.0f / 575.0f}, // in the top bar: below 0
    };
    for (const Case &c : cases) {
        float x = c.x, y = c.y;
        QV::WindowToViewport(x, y, c.delta);
        EXPECT_FLOAT_EQ(x, c.ex) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(y, c.ey) << c.x << "," << c.y;
    }
}

TEST_F(Viewport, SetScissorRect_ConvertsToWindowPixelsBottomUp) {
    SetMetrics(1024, 768, 1024.0f, 768.0f, 1.0f);
    QV::UpdateViewport(DesignAspect, false); // (0, 96, 1024, 575)
    struct Case {
        float x, y, w, h;
        Rect expected;
    };
    // The cases fit a y counted from the bottom as 96 + (1 - y - h) * 575, with sizes scaled by
    // 1024 and 575 and truncated. The lower half gives y 96 and a height of 287.5, truncated to
    // 287. The third case gives x 256 and y 383.5, truncated to 383.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 1.0f, {0, 96, 1024, 575}},
        {0.0f, 0.5f, 1.0f, 0.5f, {0, 96, 1024, 287}}, // the lower half
        {0.25f, 0.0f, 0.5f, 0.5f, {256, 383, 512, 287}},
    };
    for (const Case &c : cases) {
        // Reset before each case, so each case proves that its own scissor call happened.
        g_lastScissor = {-9, -9, -9, -9};
        QV::SetScissorRect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(g_lastScissor.x, c.expected.x);
        EXPECT_EQ(g_lastScissor.y, c.expected.y);
        EXPECT_EQ(g_lastScissor.w, c.expected.w);
        EXPECT_EQ(g_lastScissor.h, c.expected.h);
    }
}

} // namespace
