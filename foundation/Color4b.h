// `QV::Color4b`: a colour as four unsigned bytes red, green, blue, alpha, in that memory order (the order the
// render layer reads four unsigned-byte colour components). Moving voxels, fonts and particles keep colours so.
#pragma once

#include <cstdint>

namespace QV {

struct Color4b {
    uint8_t r, g, b, a;

    Color4b() = default;
    constexpr Color4b(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}

    // From a voxel value or pixel word: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
    static constexpr Color4b FromUInt(uint32_t v) {
        return Color4b(uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF), uint8_t(v >> 24));
    }
    constexpr uint32_t ToUInt() const {
        return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
    }
};
static_assert(sizeof(Color4b) == 4, "four bytes, no padding");

} // namespace QV
