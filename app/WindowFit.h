// Where a saved window rectangle may open: a place that the player can still reach by the window's title bar comes
// back to the pixel; one that no display shows enough of is moved onto the nearest display, and a size larger than
// that display's usable area is made to fit it.
#pragma once

namespace QV {

// The piece of the title-bar row that one display's usable area must hold for the window to count as reachable: this
// many pixels wide, or the whole width of a narrower window.
constexpr int kWindowGrabWidth = 320;

// Fits `rect` (the drawing area's left, top, right, bottom in desktop coordinates) to the displays' usable areas
// (left, top, right, bottom each; the desktop without task bars and docks). `titleBar` is the height the window
// manager's frame takes above the drawing area (0 where it draws none).
//
// Reachable: the title-bar row, the `titleBar` pixels above the drawing area (its own top row when there is no title
// bar), lies between the top and the bottom of one display's usable area, and at least kWindowGrabWidth pixels of it
// (the whole row when the window is narrower) lie within that area's left and right.
//
// A reachable rectangle whose size fits that area, with the title bar above it, is kept as it is. Otherwise the area
// is the reachable one (the one holding the widest piece of the row) or, when none is, the nearest one (the least
// distance between the rectangles, then the largest overlap); the size is cut to the area's width and to its height
// less the title bar, and the rectangle is moved by the least that puts it, with its title bar, inside the area.
// Writes the result to `out` (which may be `rect`) and returns whether it differs. Without any non-empty area the
// rectangle is kept. Saved values of any size are taken without overflow.
bool FitWindowRect(const int rect[4], const int (*areas)[4], int areaCount, int titleBar, int out[4]);

} // namespace QV
