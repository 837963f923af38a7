// The viewport of the design aspect, letterboxed into the design rectangle of the window. The game manager updates
// it after every resize and view change; the input converts mouse positions with it, the layout renderer turns clip
// rectangles into scissor boxes with it, the asset registry and the layouts read its sizes.
#pragma once

namespace QV {

// Computes the viewport from the screen metrics and applies it at once. aspect < 0 takes the design rectangle as it
// is; fill takes the design rectangle scaled by the metric scale.
void UpdateViewport(double aspect, bool fill);
// Window pixels (from the top-left corner) to viewport-relative coordinates: 0 to 1 inside the viewport, origin
// top-left. With delta the pair is a movement and is only divided by the viewport size.
void WindowToViewport(float &x, float &y, bool delta);
// Viewport-relative rectangle (origin top-left, y downwards) to the scissor box in window pixels. The scissor test
// itself is switched by the caller.
void SetScissorRect(float x, float y, float width, float height);
// The size in pixels of the letterboxed viewport of the last update.
void GetViewportSize(int &width, int &height);
// The viewport rectangle in window pixels, origin bottom-left as OpenGL has it.
void GetViewportRect(int &x, int &y, int &width, int &height);
// The design size of the last update, truncated: the layouts' full-screen reference.
void GetVirtualScreenSize(unsigned &width, unsigned &height);
// Presents the finished frame.
void PresentFrame();

} // namespace QV
