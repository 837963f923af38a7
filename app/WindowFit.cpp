// The fitting of a saved window rectangle to the displays (see WindowFit.h).
#include "app/WindowFit.h"

#include <algorithm>
#include <cstdint>

namespace QV {

namespace {

// Coordinates are widened to 64 bits so that differences and products of int values cannot
// overflow.
struct Box {
    int64_t left, top, right, bottom;
    int64_t Width() const { return right - left; }
    int64_t Height() const { return bottom - top; }
};

Box ToBox(const int r[4]) {
    return Box{r[0], r[1], r[2], r[3]};
}

// The width of the title-bar row that lies inside the area, or -1 when the row is not between its top and bottom.
int64_t GrabWidthIn(const Box &window, const Box &area, int64_t titleBar) {
    // The row covers the titleBar pixels above the top. With titleBar 0 it is the window's own top
    // row, from top to top + 1.
    const int64_t rowTop = window.top - titleBar;
    const int64_t rowBottom = titleBar > 0 ? window.top : window.top + 1;
    if (rowTop < area.top || rowBottom > area.bottom)
        return -1;
    // The horizontal overlap, floored at 0 when the row and the area do not meet sideways.
    return std::max<int64_t>(0, std::min(window.right, area.right) - std::max(window.left, area.left));
}

int64_t Gap(int64_t lowEnd, int64_t highStart) {
    return std::max<int64_t>(0, highStart - lowEnd);
}

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return std::max(low, std::min(value, high));
}

} // namespace

bool FitWindowRect(const int rect[4], const int (*areas)[4], int areaCount, int titleBar, int out[4]) {
    const Box window = ToBox(rect);
    // A negative title-bar height is taken as 0.
    const int64_t bar = std::max(0, titleBar);
    // For example, a width of 200 needs 200, a width of 1000 needs 320, and a width of 0 or less
    // needs 1.
    const int64_t grabNeeded = std::min<int64_t>(kWindowGrabWidth, std::max<int64_t>(1, window.Width()));
    int reachable = -1, nearest = -1;
    int64_t bestGrab = -1, bestDistance = 0, bestOverlap = -1;
    for (int i = 0; i < areaCount; ++i) {
        const Box area = ToBox(areas[i]);
        if (area.Width() <= 0 || area.Height() <= 0)
            continue;
        const int64_t grab = GrabWidthIn(window, area, bar);
        // The strict comparison keeps the earlier area when two hold equally wide pieces.
        if (grab >= grabNeeded && grab > bestGrab) {
            bestGrab = grab;
            reachable = i;
        }
        const int64_t dx = std::max(Gap(window.right, area.left), Gap(area.right, window.left));
        const int64_t dy = std::max(Gap(window.bottom, area.top), Gap(area.bottom, window.top));
        // Sums of squares of distances between ints stay far inside 64 bits.
        const int64_t distance = dx * dx + dy * dy;
        const int64_t overlap =
            std::max<int64_t>(0, std::min(window.right, area.right) - std::max(window.left, area.left)) *
            std::max<int64_t>(0, std::min(window.bottom, area.bottom) - std::max(window.top, area.top));
        // The first non-empty area is taken outright; after that, a smaller distance wins, then a
        // larger overlap at equal distance.
        if (nearest < 0 || distance < bestDistance || (distance == bestDistance && overlap > bestOverlap)) {
            nearest = i;
            bestDistance = distance;
            bestOverlap = overlap;
        }
    }
    const int chosen = reachable >= 0 ? reachable : nearest;
    if (chosen < 0) {
        std::copy(rect, rect + 4, out);
        return false;
    }
    const Box area = ToBox(areas[chosen]);
    const int64_t width = std::min(window.Width(), area.Width());
    // The height is kept at least 1, even when the area is no taller than the title bar.
    const int64_t height = std::max<int64_t>(1, std::min(window.Height(), area.Height() - bar));
    if (reachable >= 0 && width == window.Width() && height == window.Height()) {
        std::copy(rect, rect + 4, out);
        return false;
    }
    const int64_t left = Clamp(window.left, area.left, area.right - width);
    // The top may not rise above area.top + bar unless the height needs it. For example, top 0,
    // bottom 1080, bar 30 and height 1050 give bounds 30 to 30.
    const int64_t top = Clamp(window.top, std::min(area.top + bar, area.bottom - height), area.bottom - height);
    const int fitted[4] = {int(left), int(top), int(left + width), int(top + height)};
    const bool changed = !std::equal(fitted, fitted + 4, rect);
    std::copy(fitted, fitted + 4, out);
    return changed;
}

} // namespace QV
