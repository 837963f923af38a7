// The animatable values of layout items (`QV::Layout_Value`, `QV::Layout_Values`), the easing curves and the
// interpolation between value sets. Items, animation items, keys and sections all keep their state in these.
#pragma once

#include "foundation/MathUtil.h"
#include "foundation/String.h"

#include <cstdint>

namespace QV {

class Layout;

// The easing curve named by `interpolation` (a string hash) at progress t; unknown names are linear.
float LayoutEase(float t, uint32_t interpolation);

// One component: a number, and the hash of the layout variable it is read from (0 = a plain number).
struct Layout_Value {
    float value = 0.0f;
    uint32_t variable = 0;

    Layout_Value() = default;
    Layout_Value(float v) : value(v) {}
    Layout_Value(const Layout_Value &other) = default;
    // Assignment carries the number only: a variable reference stays with the set the file filled.
    Layout_Value &operator=(const Layout_Value &other) {
        value = other.value;
        return *this;
    }
    // Both fields, for the places that copy a component whole (custom vertices).
    void CopyFull(const Layout_Value &other) {
        value = other.value;
        variable = other.variable;
    }

    // One component from text: empty changes nothing, "$name" references a variable, anything else is a number.
    void Parse(const char *text);
    // Up to `count` components separated by ',' or ';'; missing pieces keep their components.
    static void ParseList(Layout_Value *components, unsigned count, const char *text);
    // "#rrggbbaa" (missing channels 255) or a list of four components.
    static void ParseColor(Layout_Value *components, const char *text);

    static void Lerp(Layout_Value *out, const Layout_Value *a, const Layout_Value *b, unsigned count, float t);
    static float CatmullRom(float p0, float p1, float p2, float p3, float t);
    static void CatmullRom(Layout_Value *out, const Layout_Value *p0, const Layout_Value *p1, const Layout_Value *p2,
                           const Layout_Value *p3, unsigned count, float t);
};

// Presence bits of `QV::Layout_Values`, one per property, in the order the properties are iterated.
enum Layout_Property : uint32_t {
    Layout_Anchor = 0,
    Layout_Position = 1,
    Layout_Offset = 2,
    Layout_Scale = 3,
    Layout_Size = 4,
    Layout_UV = 5,
    Layout_Color = 6,
    Layout_Alpha = 7,
    Layout_Rotation = 8,
    Layout_Scissor = 9,
    Layout_Partial = 10,
    Layout_StartAngle = 11,
    Layout_EndAngle = 12,
    Layout_MasterVolume = 13,
    Layout_MusicVolume = 14,
    Layout_MasterAlpha = 15,
    Layout_MasterRotation = 16,
    Layout_PropertyCount = 17,
    // Not a property: marks a section's blend snapshot as taken for a glide.
    Layout_SnapshotTaken = 17,
};

class Layout_Values {
public:
    Layout_Values();
    Layout_Values(const Layout_Values &other);
    // Mask, numbers, picture and placed position; the target keeps its own variable references.
    Layout_Values &operator=(const Layout_Values &other);

    bool Has(uint32_t bit) const { return (presence >> bit) & 1u; }
    void Set(uint32_t bit) { presence |= 1u << bit; }
    bool HasAnchor() const { return Has(Layout_Anchor); }
    bool HasPosition() const { return Has(Layout_Position); }
    bool HasSize() const { return Has(Layout_Size); }
    bool HasAlpha() const { return Has(Layout_Alpha); }
    bool HasMasterAlpha() const { return Has(Layout_MasterAlpha); }

    // The components of property `bit` and their count (0 and none for a bit that is no property).
    Layout_Value *Property(uint32_t bit, unsigned &count);
    const Layout_Value *Property(uint32_t bit, unsigned &count) const;

    // Properties absent here take the other set's numbers; presence stays; the picture only when empty here.
    void FillMissingFrom(const Layout_Values &other);
    // Present components that reference a variable read its current number.
    void ResolveVariables(Layout *layout);
    // Properties absent here but present in both get from + (to - from) * t, and become present; only those whose
    // bit is in `bits`.
    void FillByInterpolation(const Layout_Values &from, const Layout_Values &to, float t, uint32_t bits = ~0u);
    // Moves the properties the target has towards it; `after` and `afterAfter` feed the spline.
    void InterpolateTowards(const Layout_Values &target, float t, uint32_t interpolation, const Layout_Values *after,
                            const Layout_Values *afterAfter);

    uint32_t presence = 0;
    Layout_Value anchor[3];
    Layout_Value position[3];
    Layout_Value offset[3];
    Layout_Value size[3];
    Layout_Value uv[4];
    Layout_Value color[4];
    Layout_Value scale;
    Layout_Value alpha;
    Layout_Value rotation;
    Layout_Value start_angle;
    Layout_Value end_angle;
    Layout_Value master_volume;
    Layout_Value music_volume;
    Layout_Value master_alpha;
    Layout_Value master_rotation;
    Layout_Value scissor[4];
    Layout_Value partial[4];
    StringDyn picture;
    Vector3D<float> placed;
};

// Reads up to `count` floats written as "%f,%f,..." (only commas separate) in the C conventions; fields not read
// stay as they are. Returns how many were read.
unsigned LayoutReadFloats(const char *text, float *out, unsigned count);
// Numbers in layout variables and files are always C numbers, whatever the process locale is.
float LayoutAtof(const char *text);
long double LayoutAtold(const char *text);

} // namespace QV
