// Easing curves, Catmull-Rom, and how value sets copy, fill and move. The expected numbers come from
// easing_golden.py beside this file, written from the curve definitions.
#include "layout/LayoutValues.h"

#include "foundation/StringHash.h"

#include <gtest/gtest.h>

namespace {

using namespace QV;

// One row of the curve table: the curve is looked up by the StringHash of its name, eased at t and
// compared with the expected value.
struct EaseCase {
    const char *name;
    float t;
    float expected;
};

// clang-format off
const EaseCase kEaseCases[] = {
    {"lerp", 0.0f, 0.0000000f},
    {"lerp", 0.3f, 0.3000000f},
    {"lerp", 0.5f, 0.5000000f},
    {"lerp", 0.75f, 0.7500000f},
    {"lerp", 1.0f, 1.0000000f},
    {"hard", 0.0f, 0.0000000f},
    {"hard", 0.3f, 0.0000000f},
    {"hard", 0.5f, 0.0000000f},
    {"hard", 0.75f, 0.0000000f},
    {"hard", 1.0f, 1.0000000f},
    {"hard", 0.99998f, 0.0000000f},
    {"hard", 0.99999f, 1.0000000f},
    {"sin", 0.0f, 0.0000000f},
    {"sin", 0.3f, 0.4539905f},
    {"sin", 0.5f, 0.7071068f},
    {"sin", 0.75f, 0.9238795f},
    {"sin", 1.0f, 1.0000000f},
    {"cos", 0.0f, 0.0000000f},
    {"cos", 0.3f, 0.1089935f},
    {"cos", 0.5f, 0.2928932f},
    {"cos", 0.75f, 0.6173166f},
    {"cos", 1.0f, 1.0000000f},
    {"sin2", 0.0f, 0.0000000f},
    {"sin2", 0.3f, 0.1409012f},
    {"sin2", 0.5f, 0.3826834f},
    {"sin2", 0.75f, 0.7730105f},
    {"sin2", 1.0f, 1.0000000f},
    {"cos2", 0.0f, 0.0000000f},
    {"cos2", 0.3f, 0.0099763f},
    {"cos2", 0.5f, 0.0761205f},
    {"cos2", 0.75f, 0.3656067f},
    {"cos2", 1.0f, 1.0000000f},
    {"sqr", 0.0f, 0.0000000f},
    {"sqr", 0.3f, 0.0900000f},
    {"sqr", 0.5f, 0.2500000f},
    {"sqr", 0.75f, 0.5625000f},
    {"sqr", 1.0f, 1.0000000f},
    {"wave", 0.0f, 0.0000000f},
    {"wave", 0.3f, 0.2061074f},
    {"wave", 0.5f, 0.5000000f},
    {"wave", 0.75f, 0.8535534f},
    {"wave", 1.0f, 1.0000000f},
    {"waveinv", 0.0f, 0.0000000f},
    {"waveinv", 0.3f, 0.4045085f},
    {"waveinv", 0.5f, 0.5000000f},
    {"waveinv", 0.75f, 0.6464466f},
    {"waveinv", 1.0f, 1.0000000f},
    {"spline", 0.0f, 0.0000000f},
    {"spline", 0.3f, 0.3000000f},
    {"spline", 0.5f, 0.5000000f},
    {"spline", 0.75f, 0.7500000f},
    {"spline", 1.0f, 1.0000000f},
    {"unknown", 0.0f, 0.0000000f},
    {"unknown", 0.3f, 0.3000000f},
    {"unknown", 0.5f, 0.5000000f},
    {"unknown", 0.75f, 0.7500000f},
    {"unknown", 1.0f, 1.0000000f},
};

struct CatmullCase {
    float p0, p1, p2, p3, t, expected;
};

// Each row gives p0 to p3 and t. Collinear points such as 0, 1, 2, 3 at t = 0.25 give p1 + 0.25 *
// (p2 - p1) = 1.25. The rows at t = 0 and t = 1 return p1 and p2, so the curve passes through the
// middle two points.
const CatmullCase kCatmullCases[] = {
    {4, 4, 4, 4, 0.3f, 4.0000000f},
    {0, 0, 1, 1, 0.5f, 0.5000000f},
    {0, 1, 2, 3, 0.25f, 1.2500000f},
    {0, 1, 3, 2, 0.75f, 2.6875000f},
    {5, 1, 2, 9, 0.0f, 1.0000000f},
    {5, 1, 2, 9, 1.0f, 2.0000000f},
};
// clang-format on

TEST(LayoutValuesEase, MatchesTheCurveTable) {
    // The tolerance of 2e-7 is about the float rounding near 1. The "unknown" rows show that a
    // name no curve answers to falls back to the straight line.
    for (const EaseCase &c : kEaseCases)
        EXPECT_NEAR(LayoutEase(c.t, StringHash(c.name)), c.expected, 2e-7f) << c.name << " at " << c.t;
}

TEST(LayoutValuesEase, CatmullRomTable) {
    for (const CatmullCase &c : kCatmullCases)
        EXPECT_NEAR(Layout_Value::CatmullRom(c.p0, c.p1, c.p2, c.p3, c.t), c.expected, 1e-6f) << c.t;
}

// The first block checks that a fresh value set has no presence flags and holds the listed
// starting values.
TEST(LayoutValues, DefaultsAndAssignmentKeepTheTargetsReferences) {
    Layout_Values v;
    EXPECT_EQ(v.presence, 0u);
    EXPECT_EQ(v.uv[2].value, 1.0f);
    EXPECT_EQ(v.uv[3].value, 1.0f);
    EXPECT_EQ(v.partial[0].value, -1.0f);
    EXPECT_EQ(v.end_angle.value, 360.0f);
    EXPECT_EQ(v.alpha.value, 0.0f);
    EXPECT_EQ(v.scale.value, 1.0f);

    Layout_Values source;
    source.position[0].variable = StringHash("x");
    source.position[0].value = 7.0f;
    source.Set(Layout_Position);
    source.picture = "pic";
    Layout_Values copy;
    copy.position[0].variable = StringHash("mine");
    // Assignment copies values, presence flags and the picture but keeps each value's variable
    // reference from the target, so copy keeps "mine" while its value becomes 7.
    copy = source;
    EXPECT_EQ(copy.position[0].value, 7.0f);
    EXPECT_EQ(copy.position[0].variable, StringHash("mine"));
    EXPECT_TRUE(copy.HasPosition());
    EXPECT_STREQ(copy.picture.c_str(), "pic");
}

// FillMissingFrom copies b's values into the properties a has not flagged (alpha stays 0.5,
// position takes 9). It does not set a's presence flags. It takes b's picture only while a has
// none of its own.
TEST(LayoutValues, FillMissingFromKeepsPresenceAndOwnPicture) {
    Layout_Values a, b;
    a.alpha.value = 0.5f;
    a.Set(Layout_Alpha);
    b.alpha.value = 1.0f;
    b.position[1].value = 9.0f;
    b.picture = "other";
    a.FillMissingFrom(b);
    EXPECT_EQ(a.alpha.value, 0.5f);
    EXPECT_EQ(a.position[1].value, 9.0f);
    EXPECT_FALSE(a.HasPosition());
    EXPECT_STREQ(a.picture.c_str(), "other");
    a.picture = "own";
    a.FillMissingFrom(b);
    EXPECT_STREQ(a.picture.c_str(), "own");
}

// Only a property flagged on both ends is filled and flagged in k: rotation is filled, scale is
// not. Rotation is a plain lerp, so (350 + 10) / 2 = 180 rather than the short way round through
// 0.
TEST(LayoutValues, FillByInterpolationOnlyWhereBothEndsHaveIt) {
    Layout_Values from, to, k;
    from.rotation.value = 350.0f;
    from.Set(Layout_Rotation);
    to.rotation.value = 10.0f;
    to.Set(Layout_Rotation);
    from.scale.value = 3.0f;
    from.Set(Layout_Scale); // only one end has it
    k.FillByInterpolation(from, to, 0.5f);
    EXPECT_FLOAT_EQ(k.rotation.value, 180.0f); // angles do not wrap
    EXPECT_TRUE(k.Has(Layout_Rotation));
    EXPECT_FALSE(k.Has(Layout_Scale));

    Layout_Values own;
    own.rotation.value = 1.0f;
    own.Set(Layout_Rotation);
    // A target that already flags the property keeps its own value: own's 1.0 is not replaced by
    // 180.
    own.FillByInterpolation(from, to, 0.5f);
    EXPECT_EQ(own.rotation.value, 1.0f);
}

TEST(LayoutValues, InterpolateTowardsMovesOnlyTheTargetsProperties) {
    Layout_Values s, t;
    s.alpha.value = 0.0f;
    s.position[0].value = 5.0f;
    t.alpha.value = 1.0f;
    t.Set(Layout_Alpha);
    t.position[0].value = 100.0f;
    // The move uses the eased fraction: sqr at 0.5 is 0.25 in the table, so alpha goes 0 + (1 - 0)
    // * 0.25. Position is not flagged on t, so it stays 5, and s gains no flags.
    s.InterpolateTowards(t, 0.5f, StringHash("sqr"), nullptr, nullptr);
    EXPECT_FLOAT_EQ(s.alpha.value, 0.25f);
    EXPECT_EQ(s.position[0].value, 5.0f);
    EXPECT_EQ(s.presence, 0u);

    // A spline with no key after the target runs from the target to the target.
    for (float u : {0.0f, 1.0f}) {
        Layout_Values sp;
        sp.alpha.value = 0.0f;
        sp.InterpolateTowards(t, u, StringHash("spline"), nullptr, nullptr);
        EXPECT_EQ(sp.alpha.value, 1.0f);
    }
}

// ParseList takes commas or semicolons. A "$" item stores the StringHash of the name as a
// reference. A number clears any reference. Items past the count are ignored ("7"). Slots with no
// item keep their value, so p[2] stays 6 after "10,20".
TEST(LayoutValues, ParsingListsColoursAndReferences) {
    Layout_Value p[3] = {0.0f, 0.0f, 9.0f};
    Layout_Value::ParseList(p, 3, "1, $x ,3");
    EXPECT_EQ(p[0].value, 1.0f);
    EXPECT_EQ(p[1].variable, StringHash("x ")); // blanks before the separator belong to the name
    Layout_Value::ParseList(p, 3, "4;5;6;7");
    EXPECT_EQ(p[1].value, 5.0f);
    EXPECT_EQ(p[1].variable, 0u);
    EXPECT_EQ(p[2].value, 6.0f);
    Layout_Value::ParseList(p, 3, "10,20");
    EXPECT_EQ(p[2].value, 6.0f);

    Layout_Value c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Hex channels are scaled by 1/255, so ff gives 1.0 and 00 gives 0.0.
    Layout_Value::ParseColor(c, "#ff0000");
    EXPECT_FLOAT_EQ(c[0].value, 1.0f);
    EXPECT_FLOAT_EQ(c[1].value, 0.0f);
    EXPECT_FLOAT_EQ(c[3].value, 1.0f); // missing channels are 255
}

} // namespace
