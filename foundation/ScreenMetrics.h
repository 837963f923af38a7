// The global record of the screen's size, density and aspect. The game manager's resize handling fills it;
// the viewport, layout fitting and the conditional elements of the data files read it.
#pragma once

namespace QV {

struct ScreenMetrics {
    // The window's client area in pixels (at least 1 each).
    int windowWidth = 1024;
    int windowHeight = 768;
    // The design screen: the window shrunk to the ratio of its aspect class, divided by the metric scale.
    float designWidth = 1024.0f;
    float designHeight = 768.0f;
    // Dots per inch; the host writes 240 when it starts.
    int density = 240;
    // The larger of the window's width and height in pixels; chooses the size class.
    int sizeMetric = 1024;
    float metricScale = 1.0f;
    // The window size divided by the metric scale; their quotient chooses the aspect class.
    float aspectWidth = 1024.0f;
    float aspectHeight = 768.0f;
};

// The one record of the program. Its initial values describe a 1024 x 768 window before the first resize.
extern ScreenMetrics g_ScreenMetrics;

} // namespace QV
