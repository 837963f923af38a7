// Layout values: reading numbers and vectors from text, the easing curves and interpolation between keys.
#include "layout/LayoutValues.h"

#include "foundation/StringHash.h"
#include "layout/Layout.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace QV {

namespace {

// Creates the "C" locale once, on the first call, and returns that same handle ever after. When
// newlocale fails the handle is null, and the parsers below fall back to plain strtod, which
// follows the process locale.
locale_t NumberLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

// The six characters isspace accepts in the C locale, tested here without any locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The hash of `length` bytes of a name; an empty name hashes as the empty text (a limit of 0 means no limit).
uint32_t HashName(const char *name, unsigned length) {
    // ParseList passes length 0 for a '$' followed at once by a separator, as in "$,5". A limit of
    // 0 would hash the rest of the text, so the empty name is hashed instead.
    return length != 0 ? StringHash(name, length) : StringHash("");
}

} // namespace

// Only the leading number counts: "0.5px" gives 0.5, while null or text with no number gives 0.
float LayoutAtof(const char *text) {
    if (!text)
        return 0.0f;
    locale_t c = NumberLocale();
    return float(c ? strtod_l(text, nullptr, c) : strtod(text, nullptr));
}

long double LayoutAtold(const char *text) {
    if (!text)
        return 0.0L;
    locale_t c = NumberLocale();
    return c ? strtold_l(text, nullptr, c) : strtold(text, nullptr);
}

// Trace of "1.5, 2" with count 3: 1.5 is read and the comma passed, then strtod skips the blank
// and reads 2. The terminator is no comma, so 2 is returned and out[2] keeps its value. "1 ,2"
// returns 1.
unsigned LayoutReadFloats(const char *text, float *out, unsigned count) {
    if (!text)
        return 0;
    locale_t c = NumberLocale();
    const char *p = text;
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p != ',')
                return i;
            ++p;
        }
        char *end = nullptr;
        double v = c ? strtod_l(p, &end, c) : strtod(p, &end);
        // No digits were found, as in the empty field of "1,,2".
        if (end == p)
            return i;
        out[i] = float(v);
        p = end;
    }
    return count;
}

// With t in 0..1, each curve runs from 0 to 1. At t = 0.5, "sin" gives 0.707 (fast start), "cos"
// gives 0.293 (slow start) and "sqr" gives 0.25. "hard" stays 0 until t reaches 0.99999.
float LayoutEase(float t, uint32_t interpolation) {
    switch (interpolation) {
    case StringHash("hard"):
        return t < 0.99999f ? 0.0f : 1.0f;
    case StringHash("sin"):
        return float(std::sin(double(t * kHalfPi)));
    case StringHash("cos"):
        return float(1.0 - std::cos(double(t * kHalfPi)));
    case StringHash("sin2"):
        return float(std::sin(double(t * t * kHalfPi)));
    case StringHash("cos2"):
        return float(1.0 - std::cos(double(t * t * kHalfPi)));
    case StringHash("sqr"):
        return t * t;
    case StringHash("wave"):
        // Two halves meet at 0.5 with equal slope: flat at the ends and steep in the middle, so t
        // = 0.25 gives 0.146. "waveinv" is the reverse, flat at 0.5, and t = 0.25 gives 0.354.
        if (t <= 0.5f)
            return float(0.5 * (1.0 - std::cos(double(kPi * t))));
        return float(0.5 + 0.5 * std::sin(double(kPi * (t - 0.5f))));
    case StringHash("waveinv"):
        if (t <= 0.5f)
            return float(0.5 * std::sin(double(kPi * t)));
        return float(1.0 - 0.5 * std::sin(double(kPi * (1.0f - t))));
    default: // "lerp", "spline" and unknown names
        return t;
    }
}

void Layout_Value::Parse(const char *text) {
    if (!text || !*text)
        return;
    // A reference keeps the current number until ResolveVariables replaces it; a number clears any
    // reference.
    if (text[0] == '$') {
        variable = StringHash(text + 1);
        return;
    }
    value = LayoutAtof(text);
    variable = 0;
}

void Layout_Value::ParseList(Layout_Value *components, unsigned count, const char *text) {
    if (!text || !*text)
        return;
    // With count 3, "1, $x;3" gives 1, a reference to x, and 3. Leading blanks are skipped but
    // trailing ones are kept: "$a ,1" hashes "a " with its blank, while a number just stops at the
    // blank.
    const char *p = text;
    for (unsigned i = 0; i < count && *p; ++i) {
        while (IsBlank(*p))
            ++p;
        const char *end = p;
        while (*end && *end != ',' && *end != ';')
            ++end;
        // An empty or blank-only piece, as in "1,,3", leaves its component unchanged.
        if (end != p) {
            if (*p == '$') {
                components[i].variable = HashName(p + 1, unsigned(end - p - 1));
            } else {
                components[i].value = LayoutAtof(p);
                components[i].variable = 0;
            }
        }
        if (!*end)
            break;
        p = end + 1;
    }
}

void Layout_Value::ParseColor(Layout_Value *components, const char *text) {
    if (!text || !*text)
        return;
    if (text[0] != '#') {
        ParseList(components, 4, text);
        return;
    }
    unsigned channels[4] = {255, 255, 255, 255};
    // sscanf stops at the first channel it cannot read, and the rest keep 255: "#ff8000" gives
    // alpha 255.
    sscanf(text, "#%02x%02x%02x%02x", &channels[0], &channels[1], &channels[2], &channels[3]);
    for (unsigned i = 0; i < 4; ++i) {
        // 0.003921569 is 1/255, so 255 maps to 1 and 128 to about 0.502.
        components[i].value = float(channels[i]) * 0.003921569f;
        components[i].variable = 0;
    }
}

void Layout_Value::Lerp(Layout_Value *out, const Layout_Value *a, const Layout_Value *b, unsigned count, float t) {
    for (unsigned i = 0; i < count; ++i) {
        // t is not clamped: t = 1.5 from 0 to 10 gives 15.
        out[i].value = a[i].value + (b[i].value - a[i].value) * t;
        out[i].variable = 0;
    }
}

// A uniform Catmull-Rom curve from p1 to p2, with p0 and p3 shaping the tangents, clamped at the
// ends. With p0 = p1 = 0 and p2 = p3 = 1, t = 0.5 gives 0.5.
float Layout_Value::CatmullRom(float p0, float p1, float p2, float p3, float t) {
    if (t <= 0.0f)
        return p1;
    if (t >= 1.0f)
        return p2;
    float t2 = t * t;
    float t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

void Layout_Value::CatmullRom(Layout_Value *out, const Layout_Value *p0, const Layout_Value *p1, const Layout_Value *p2,
                              const Layout_Value *p3, unsigned count, float t) {
    for (unsigned i = 0; i < count; ++i) {
        out[i].value = CatmullRom(p0[i].value, p1[i].value, p2[i].value, p3[i].value, t);
        out[i].variable = 0;
    }
}

// Starting numbers while no property is present: color, scale, volumes and master alpha at 1,
// uv[2] and uv[3] at 1, end angle 360 and partial[0] at -1.
Layout_Values::Layout_Values() : placed(0.0f, 0.0f, 0.0f) {
    uv[2].value = 1.0f;
    uv[3].value = 1.0f;
    for (Layout_Value &c : color)
        c.value = 1.0f;
    scale.value = 1.0f;
    end_angle.value = 360.0f;
    master_volume.value = 1.0f;
    music_volume.value = 1.0f;
    master_alpha.value = 1.0f;
    partial[0].value = -1.0f;
}

// Members are built with their defaults first, and assignment then copies numbers only, so a copy
// holds no variable references.
Layout_Values::Layout_Values(const Layout_Values &other) : Layout_Values() {
    *this = other;
}

Layout_Values &Layout_Values::operator=(const Layout_Values &other) {
    if (this == &other)
        return *this;
    presence = other.presence;
    for (uint32_t bit = 0; bit < Layout_PropertyCount; ++bit) {
        unsigned n = 0;
        Layout_Value *dst = Property(bit, n);
        const Layout_Value *src = other.Property(bit, n);
        for (unsigned i = 0; i < n; ++i)
            dst[i].value = src[i].value;
    }
    picture.AssignString(other.picture);
    placed = other.placed;
    return *this;
}

Layout_Value *Layout_Values::Property(uint32_t bit, unsigned &count) {
    const Layout_Value *p = static_cast<const Layout_Values *>(this)->Property(bit, count);
    return const_cast<Layout_Value *>(p);
}

const Layout_Value *Layout_Values::Property(uint32_t bit, unsigned &count) const {
    // Single-component properties keep the count at 1. Bit 17 falls to the default, and the loops
    // in this file stop below it.
    count = 1;
    switch (bit) {
    case Layout_Anchor:
        count = 3;
        return anchor;
    case Layout_Position:
        count = 3;
        return position;
    case Layout_Offset:
        count = 3;
        return offset;
    case Layout_Scale:
        return &scale;
    case Layout_Size:
        count = 3;
        return size;
    case Layout_UV:
        count = 4;
        return uv;
    case Layout_Color:
        count = 4;
        return color;
    case Layout_Alpha:
        return &alpha;
    case Layout_Rotation:
        return &rotation;
    case Layout_Scissor:
        count = 4;
        return scissor;
    case Layout_Partial:
        count = 4;
        return partial;
    case Layout_StartAngle:
        return &start_angle;
    case Layout_EndAngle:
        return &end_angle;
    case Layout_MasterVolume:
        return &master_volume;
    case Layout_MusicVolume:
        return &music_volume;
    case Layout_MasterAlpha:
        return &master_alpha;
    case Layout_MasterRotation:
        return &master_rotation;
    default:
        count = 0;
        return nullptr;
    }
}

void Layout_Values::FillMissingFrom(const Layout_Values &other) {
    for (uint32_t bit = 0; bit < Layout_PropertyCount; ++bit) {
        // Presence bits stay as they are, so filled properties still test as absent.
        if (Has(bit))
            continue;
        unsigned n = 0;
        Layout_Value *dst = Property(bit, n);
        const Layout_Value *src = other.Property(bit, n);
        for (unsigned i = 0; i < n; ++i)
            dst[i].value = src[i].value;
    }
    if (picture.GetLength() == 0)
        picture.AssignString(other.picture);
}

// The order of the properties here is the order in which their variables are read.
void Layout_Values::ResolveVariables(Layout *layout) {
    static constexpr uint32_t kOrder[Layout_PropertyCount] = {
        Layout_Anchor,   Layout_Position,     Layout_Offset,      Layout_Size,        Layout_UV,
        Layout_Color,    Layout_Scale,        Layout_Alpha,       Layout_Rotation,    Layout_StartAngle,
        Layout_EndAngle, Layout_MasterVolume, Layout_MusicVolume, Layout_MasterAlpha, Layout_MasterRotation,
        Layout_Scissor,  Layout_Partial};
    if (!layout || presence == 0)
        return;
    for (uint32_t bit : kOrder) {
        if (!Has(bit))
            continue;
        unsigned n = 0;
        Layout_Value *c = Property(bit, n);
        // Each referenced component gets its variable's text read as a C number, so a variable
        // holding no number gives 0.
        for (unsigned i = 0; i < n; ++i)
            if (c[i].variable != 0)
                c[i].value = LayoutAtof(layout->GetVariableByHash(c[i].variable)->c_str());
    }
}

void Layout_Values::FillByInterpolation(const Layout_Values &from, const Layout_Values &to, float t, uint32_t bits) {
    for (uint32_t bit = 0; bit < Layout_PropertyCount; ++bit) {
        // Properties already present are skipped, and the bit set on fill keeps later calls off
        // them. From x = 0 to x = 10 at t = 0.25 gives 2.5, linear whatever the key's curve.
        if (!((bits >> bit) & 1u) || Has(bit) || !from.Has(bit) || !to.Has(bit))
            continue;
        unsigned n = 0;
        Layout_Value *dst = Property(bit, n);
        const Layout_Value *a = from.Property(bit, n);
        const Layout_Value *b = to.Property(bit, n);
        for (unsigned i = 0; i < n; ++i)
            dst[i].value = a[i].value + (b[i].value - a[i].value) * t;
        Set(bit);
    }
}

void Layout_Values::InterpolateTowards(const Layout_Values &target, float t, uint32_t interpolation,
                                       const Layout_Values *after, const Layout_Values *afterAfter) {
    // This set gives p0, the target p1, `after` p2 and `afterAfter` p3. So t = 0 gives the
    // target's number and t = 1 the after set's number. A missing set is replaced by the one
    // before it.
    if (interpolation == StringHash("spline")) {
        const Layout_Values &a = after ? *after : target;
        const Layout_Values &b = afterAfter ? *afterAfter : a;
        for (uint32_t bit = 0; bit < Layout_PropertyCount; ++bit) {
            if (!target.Has(bit))
                continue;
            unsigned n = 0;
            Layout_Value *s = Property(bit, n);
            const Layout_Value *p1 = target.Property(bit, n);
            const Layout_Value *p2 = a.Property(bit, n);
            const Layout_Value *p3 = b.Property(bit, n);
            for (unsigned i = 0; i < n; ++i)
                s[i].value = Layout_Value::CatmullRom(s[i].value, p1[i].value, p2[i].value, p3[i].value, t);
        }
        return;
    }
    // Each property the target has moves the eased fraction of the way from its current number: 0
    // towards 10 with "sqr" at t = 0.5 gives 2.5.
    float e = LayoutEase(t, interpolation);
    for (uint32_t bit = 0; bit < Layout_PropertyCount; ++bit) {
        if (!target.Has(bit))
            continue;
        unsigned n = 0;
        Layout_Value *s = Property(bit, n);
        const Layout_Value *d = target.Property(bit, n);
        for (unsigned i = 0; i < n; ++i)
            s[i].value = s[i].value + (d[i].value - s[i].value) * e;
    }
}

} // namespace QV
