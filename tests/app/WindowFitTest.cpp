// The saved window rectangle against the displays' usable areas: reachable places come back to the pixel, the rest
// is moved (and cut) onto the nearest display with its title bar inside.
#include "app/WindowFit.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

namespace {

struct FitCase {
    const char *name;
    std::vector<int> rect;
    std::vector<std::vector<int>> areas;
    int titleBar;
    std::vector<int> expected;
};

// One 1600 x 1000 display whose usable area leaves a 40-pixel panel at the top; a second display of 1280 x 800 to its
// right, lower by 200 pixels.
const std::vector<int> kPanelled = {0, 40, 1600, 1000};
const std::vector<int> kRight = {1600, 200, 2880, 1000};

TEST(WindowFit, TableOfSavedPlaces) {
    const FitCase cases[] = {
        // Reachable places are kept to the pixel.
        {"inside", {200, 150, 1160, 790}, {kPanelled}, 24, {200, 150, 1160, 790}},
        {"title bar just below the panel", {10, 64, 970, 704}, {kPanelled}, 24, {10, 64, 970, 704}},
        {"most of it off the right edge", {1280, 300, 2240, 940}, {kPanelled}, 24, {1280, 300, 2240, 940}},
        {"hanging below the bottom", {100, 900, 1060, 1540}, {kPanelled}, 24, {100, 900, 1060, 1540}},
        {"across two displays", {1400, 300, 2360, 940}, {kPanelled, kRight}, 24, {1400, 300, 2360, 940}},
        {"no title bar, top row at the area's top", {0, 40, 960, 680}, {kPanelled}, 0, {0, 40, 960, 680}},
        // The title bar above the screen, or under the panel.
        {"above and left of the screen", {-300, -400, 660, 240}, {kPanelled}, 24, {0, 64, 960, 704}},
        {"title bar under the panel", {200, 50, 1160, 690}, {kPanelled}, 24, {200, 64, 1160, 704}},
        // Only a corner shown: too little of the title-bar row to grab.
        {"a 200 x 100 corner", {1400, 900, 2360, 1540}, {{0, 0, 1600, 1000}}, 24, {640, 360, 1600, 1000}},
        {"fully off to the right", {5000, 300, 5960, 940}, {kPanelled}, 24, {640, 300, 1600, 940}},
        // A narrow window needs its whole row inside.
        {"narrow window half off", {-100, 300, 220, 540}, {kPanelled}, 24, {0, 300, 320, 540}},
        {"narrow window inside", {0, 300, 320, 540}, {kPanelled}, 24, {0, 300, 320, 540}},
        // Larger than the usable area: cut to it, the title bar's height left free.
        {"larger than the screen", {0, 0, 1800, 1200}, {{0, 0, 1280, 800}}, 24, {0, 24, 1280, 800}},
        {"larger, reachable title bar", {0, 30, 1800, 1230}, {{0, 0, 1280, 800}}, 24, {0, 24, 1280, 800}},
        {"larger, no title bar", {-50, -50, 1800, 1200}, {{0, 0, 1280, 800}}, 0, {0, 0, 1280, 800}},
        // The nearest display takes a place on none.
        {"nearest is the second display", {4000, 600, 4960, 1240}, {kPanelled, kRight}, 24, {1920, 360, 2880, 1000}},
        {"a display that is gone, left of the rest",
         {-2000, 100, -1040, 740},
         {kPanelled, kRight},
         24,
         {0, 100, 960, 740}},
        // Values of any size, and areas that are empty.
        {"huge values", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {kPanelled}, 24, {0, 64, 1600, 1000}},
        {"empty area skipped", {-300, -400, 660, 240}, {{0, 0, 0, 0}, kPanelled}, 24, {0, 64, 960, 704}},
        {"no area: kept", {-300, -400, 660, 240}, {}, 24, {-300, -400, 660, 240}},
    };
    for (const FitCase &c : cases) {
        std::vector<std::array<int, 4>> areas;
        for (const std::vector<int> &a : c.areas)
            areas.push_back({a[0], a[1], a[2], a[3]});
        int out[4] = {0, 0, 0, 0};
        const bool changed = QV::FitWindowRect(c.rect.data(), reinterpret_cast<const int(*)[4]>(areas.data()),
                                               int(areas.size()), c.titleBar, out);
        EXPECT_EQ(std::vector<int>(out, out + 4), c.expected) << c.name;
        EXPECT_EQ(changed, c.expected != c.rect) << c.name;
    }
}

// The result may be written over the input, as the host does.
TEST(WindowFit, FitsInPlace) {
    int rect[4] = {-300, -400, 660, 240};
    const int areas[1][4] = {{0, 0, 1280, 800}};
    EXPECT_TRUE(QV::FitWindowRect(rect, areas, 1, 30, rect));
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{0, 30, 960, 670}));
}

} // namespace
