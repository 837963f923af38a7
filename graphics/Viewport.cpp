// The letterboxed viewport of the design aspect, window-to-viewport positions and scissor rectangles.
#include "graphics/Viewport.h"

#include "foundation/ScreenMetrics.h"
#include "graphics/Context.h"

#include <climits>

namespace QV {

namespace {

// Before the first update the viewport is the 1024 x 768 window of the initial screen metrics.
int g_viewportX = 0;
int g_viewportY = 0;
int g_viewportWidth = 1024;
int g_viewportHeight = 768;
unsigned g_designWidth = 1024;
unsigned g_designHeight = 768;

// Truncation toward zero that stays defined for values beyond the int range (a huge aspect) and for NaN.
int TruncToInt(double v) {
    if (!(v == v))
        return 0;
    if (v >= (double)INT_MAX)
        return INT_MAX;
    if (v <= (double)INT_MIN)
        return INT_MIN;
    return (int)v;
}

unsigned TruncToUnsigned(float v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= 4294967296.0f)
        return UINT_MAX;
    return (unsigned)v;
}

} // namespace

void UpdateViewport(double aspect, bool fill) {
    const ScreenMetrics &m = g_ScreenMetrics;
    const int W = m.windowWidth;
    const int H = m.windowHeight;
    const float DW = m.designWidth;
    const float DH = m.designHeight;
    const float M = m.metricScale;

    g_designWidth = TruncToUnsigned(DW);
    g_designHeight = TruncToUnsigned(DH);

    int x, y, width, height;
    if (fill) {
        width = TruncToInt(M * DW);
        height = TruncToInt(DH);
        x = TruncToInt((W - M * DW) * 0.5);
        y = TruncToInt((H - DH) * 0.5);
        // A side of 0 would make every later division by the viewport size infinite.
        if (width < 1)
            width = 1;
        if (height < 1)
            height = 1;
    } else {
        if (aspect < 0) {
            width = TruncToInt(DW);
            height = TruncToInt(DH);
        } else {
            // The aspect arrives as a double (the design aspect's float value widened), so 1024 / 1.7777778 gives
            // 575 rather than the 576 of an all-float computation.
            width = TruncToInt(aspect * DH);
            height = TruncToInt(DH);
            if (width > DW) {
                width = TruncToInt(DW);
                height = TruncToInt(DW / aspect);
            }
            if (width == 0)
                width = 1;
            if (height == 0)
                height = 1;
        }
        width = TruncToInt(width * M);
        if (width < 1)
            width = 1;
        x = (W - width) / 2;
        y = (H - height) / 2;
    }

    g_viewportX = x;
    g_viewportY = y;
    g_viewportWidth = width;
    g_viewportHeight = height;
    RAL::SetViewport(x, y, width, height);
}

void WindowToViewport(float &x, float &y, bool delta) {
    if (!delta) {
        x -= (float)g_viewportX;
        y -= (float)g_viewportY;
    }
    x /= (float)g_viewportWidth;
    y /= (float)g_viewportHeight;
}

void SetScissorRect(float x, float y, float width, float height) {
    const int vx = g_viewportX;
    const int vy = g_viewportY;
    const int vw = g_viewportWidth;
    const int vh = g_viewportHeight;
    int left = TruncToInt(vx + vw * x);
    int bottom = TruncToInt((vy + vh) - (vh * y + vh * height));
    int w = TruncToInt(vw * width);
    int h = TruncToInt(vh * height);
    RAL::SetScissor(left, bottom, w, h);
}

void GetViewportSize(int &width, int &height) {
    width = g_viewportWidth;
    height = g_viewportHeight;
}

void GetViewportRect(int &x, int &y, int &width, int &height) {
    x = g_viewportX;
    y = g_viewportY;
    width = g_viewportWidth;
    height = g_viewportHeight;
}

void GetVirtualScreenSize(unsigned &width, unsigned &height) {
    width = g_designWidth;
    height = g_designHeight;
}

void PresentFrame() {
    RAL::SwapBuffers();
}

} // namespace QV
