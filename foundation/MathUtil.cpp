// The math helpers that are not inline: angle wrapping and distances, and saturating truncation to int.
#include "foundation/MathUtil.h"

namespace QV {

namespace {

// Brings an angle into [0, 360). fmod keeps huge angles from needing countless steps of 360 (a float
// of 1e30 minus 360 is still 1e30); for angles within one turn of the range it gives the same result
// as adding or subtracting 360 once.
float WrapDegrees(float angle) {
    float r = std::fmod(angle, 360.0f);
    if (r < 0.0f) {
        r += 360.0f;
    }
    // A tiny negative angle plus 360 rounds to 360 itself.
    if (r >= 360.0f) {
        r -= 360.0f;
    }
    return r;
}

} // namespace

float AngleDistance(float a, float b) {
    a = WrapDegrees(a);
    b = WrapDegrees(b);
    const float d = std::fabs(a - b);
    if (d > 180.0f) {
        return 360.0f - d;
    }
    return d;
}

int TruncToIntSaturated(double v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int(v);
}

} // namespace QV
