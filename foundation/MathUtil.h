// The framework's math header: the float constants, a few helpers (power-of-two sizes for textures
// and font atlases, angle distances for the game) and the small vector and colour value types that
// vertex lists, layouts, voxel spaces, particles and the render layer pass around.
#pragma once

#include "foundation/Color4b.h"

#include <cmath>
#include <cstdint>

namespace QV {

inline constexpr float Pi = 3.14159274f;
inline constexpr float TwoPi = 2.0f * Pi;
inline const float InvSqrt2 = static_cast<float>(1.0 / std::sqrt(2.0));

// The smallest power of two >= n for n >= 1; 0 for n = 0 (and for n above 2^31, which has none).
constexpr uint32_t NextPowerOfTwo(uint32_t n) {
    n -= 1u;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1u;
}

// The angle between two directions in degrees, 0 to 180. A non-finite angle gives NaN.
float AngleDistance(float a, float b);

// A number truncated toward zero to int; values out of range saturate and NaN gives 0, so a stray value never
// becomes undefined behaviour. Floats convert to double exactly, so the result is the same for both.
int TruncToIntSaturated(double v);

// The empty constructors leave the components as they are (zero only when value-initialised).
template <typename T> struct Vector2D {
    T x, y;

    Vector2D() = default;
    constexpr Vector2D(T x_, T y_) : x(x_), y(y_) {}
};

template <typename T> struct Vector3D {
    T x, y, z;

    Vector3D() = default;
    constexpr Vector3D(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    // Adds the components in place.
    void Add(T dx, T dy, T dz) {
        x += dx;
        y += dy;
        z += dz;
    }
    // Adds another vector in place.
    void AddAssign(const Vector3D &other) {
        x += other.x;
        y += other.y;
        z += other.z;
    }
    // A copy scaled by s.
    Vector3D Mul(T s) const { return Vector3D(x * s, y * s, z * s); }
};

using Vector3Dui = Vector3D<unsigned int>;

// Four floats: a colour (0 to 1), and elsewhere a rectangle (x, y, w, h) or a light vector.
struct Color4f {
    float r, g, b, a;

    Color4f() = default;
    constexpr Color4f(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Each byte becomes a float unscaled (0 to 255): the font gradient blends colours in byte units.
    explicit constexpr Color4f(const Color4b &c) : r(float(c.r)), g(float(c.g)), b(float(c.b)), a(float(c.a)) {}

    void Set(float r_, float g_, float b_, float a_) {
        r = r_;
        g = g_;
        b = b_;
        a = a_;
    }

    // Component-wise; a blend a + (b - a) * t is built from these.
    constexpr Color4f operator+(const Color4f &o) const { return Color4f(r + o.r, g + o.g, b + o.b, a + o.a); }
    constexpr Color4f operator-(const Color4f &o) const { return Color4f(r - o.r, g - o.g, b - o.b, a - o.a); }
    constexpr Color4f operator*(float s) const { return Color4f(r * s, g * s, b * s, a * s); }
};

} // namespace QV
