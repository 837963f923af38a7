// Tests of the math helpers: powers of two, angle distances, the constants and saturating truncation.
#include "foundation/MathUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Zero maps to zero, exact powers of two map to themselves, and 0x80000000 is the largest power a
// uint32_t holds, so it is both the top input and its own result.
TEST(MathUtil, NextPowerOfTwo) {
    struct Case {
        uint32_t n, expected;
    };
    const Case cases[] = {{0, 0},
                          {1, 1},
                          {2, 2},
                          {3, 4},
                          {5, 8},
                          {1024, 1024},
                          {1025, 2048},
                          {0x7FFFFFFFu, 0x80000000u},
                          {0x80000000u, 0x80000000u}};
    for (const Case &c : cases) {
        EXPECT_EQ(QV::NextPowerOfTwo(c.n), c.expected) << c.n;
    }
    // Compiling this static_assert shows NextPowerOfTwo is constexpr; 180 lies between 128 and
    // 256, so it rounds up to 256.
    static_assert(QV::NextPowerOfTwo(180) == 256, "usable in constant expressions");
}

TEST(MathUtil, AngleDistance) {
    struct Case {
        float a, b, expected;
    };
    // Each result is the shorter way round the circle, within 0 to 180, whatever the turns or
    // sign: 350 and 10 are 20 apart across 0, and 1080.5 is three full turns past 0.5.
    const Case cases[] = {
        {350, 10, 20},        {10, 350, 20},      {-90, 270, 0},   {0, 180, 180}, {0, 0, 0},
        {720, 0, 0},          {-720, 90, 90},     {359, 1, 2},     {-1, 1, 2},    {90, -90, 180},
        {45, 225.5f, 179.5f}, {1080.5f, 0.5f, 0}, {-0.0f, 360, 0},
    };
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(QV::AngleDistance(c.a, c.b), c.expected) << c.a << " " << c.b;
    }
    // A tiny negative angle wraps to 360 - tiny, which rounds to 360 and so to 0.
    EXPECT_EQ(QV::AngleDistance(-1e-10f, 0), 0.0f);
    EXPECT_LE(QV::AngleDistance(-1e-10f, 0), 180.0f);
}

TEST(MathUtil, AngleDistance_HugeAndNonFiniteAnglesReturn) {
    // Stepping by 360 never changes 1e30, so these must not loop.
    const float huge = 1e30f;
    // Only the range of the result is checked here, since its exact value is not pinned at this
    // magnitude.
    const float d = QV::AngleDistance(huge, 0);
    EXPECT_GE(d, 0.0f);
    EXPECT_LE(d, 180.0f);
    EXPECT_FLOAT_EQ(QV::AngleDistance(-huge, -huge), 0.0f);
    // 2^40 is a whole number of turns plus 16 degrees.
    EXPECT_FLOAT_EQ(QV::AngleDistance(1099511627776.0f, 16.0f), 0.0f);

    const float inf = std::numeric_limits<float>::infinity();
    // Infinite and NaN inputs come back as NaN rather than as a number in range.
    EXPECT_TRUE(std::isnan(QV::AngleDistance(inf, 0)));
    EXPECT_TRUE(std::isnan(QV::AngleDistance(0, -inf)));
    EXPECT_TRUE(std::isnan(QV::AngleDistance(std::nanf(""), 0)));
}

TEST(MathUtil, Constants) {
    // The constants are compared exactly, so they must equal these float roundings bit for bit.
    EXPECT_EQ(QV::Pi, 3.14159274f);
    EXPECT_EQ(QV::TwoPi, 6.28318548f);
    // The expected value is computed in double and only then rounded to float.
    EXPECT_EQ(QV::InvSqrt2, static_cast<float>(1.0 / std::sqrt(2.0)));
}

TEST(MathUtil, Vector3D_AddAndMul) {
    QV::Vector3D<float> v(1, 2, 3);
    // Components add one by one, so (1, 2, 3) becomes (1.5, 0, 13); AddAssign below makes it (2.5,
    // 1, 14), and doubling that gives (5, 2, 28).
    v.Add(0.5f, -2, 10);
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 13.0f);
    v.AddAssign(QV::Vector3D<float>(1, 1, 1));
    const QV::Vector3D<float> m = v.Mul(2);
    EXPECT_EQ(m.x, 5.0f);
    EXPECT_EQ(m.y, 2.0f);
    EXPECT_EQ(m.z, 28.0f);
    EXPECT_EQ(v.x, 2.5f); // Mul leaves the original alone

    // Value-initialization with {} leaves every component at zero.
    const QV::Vector3Dui zero{};
    EXPECT_EQ(zero.x + zero.y + zero.z, 0u);

    QV::Color4f c(0.1f, 0.2f, 0.3f, 0.4f);
    c.Set(1, 0.5f, 0.25f, 0);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.25f);
    EXPECT_EQ(c.a, 0.0f);
}

TEST(MathUtil, TruncToIntSaturated_TruncatesTowardZeroAndSaturates) {
    const float inf = std::numeric_limits<float>::infinity();
    // 2147483520 is 2^31 - 128; 2^31 and above saturate to INT_MAX, and NaN maps to 0.
    const struct {
        double in;
        int out;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {2147483520.0f, 2147483520}, // the largest float below 2^31 still converts
        {2147483648.0f, 2147483647},
        {1e20, 2147483647},
        {inf, 2147483647},
        {-2147483648.0f, -2147483647 - 1},
        {-1e20, -2147483647 - 1},
        {-inf, -2147483647 - 1},
        {std::nan(""), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QV::TruncToIntSaturated(c.in), c.out) << c.in;
}

} // namespace
