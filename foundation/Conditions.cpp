// Evaluating the conditions of "os" and "other_os" elements, and the screen's aspect and size classes.
#include "foundation/Conditions.h"

#include "foundation/AppIdentity.h"
#include "foundation/Connectivity.h"
#include "foundation/ScreenMetrics.h"
#include "foundation/StringHash.h"

#include <cstdlib>

namespace QV {

namespace {

constexpr float kAspectRatios[AspectClass_Count] = {4.0f / 3.0f,  3.0f / 4.0f, 1.5f, 2.0f / 3.0f,
                                                    16.0f / 9.0f, 0.5625f,     1.6f, 0.625f};

OnlineIdentityQuery g_onlineIdentityQuery = nullptr;

// The number at the start of the whole condition text, read once per evaluation however many terms need it.
struct LeadingNumber {
    const char *value;
    bool read = false;
    int number = 0;

    explicit LeadingNumber(const char *v) : value(v) {}
    int Get() {
        if (!read) {
            number = atoi(value);
            read = true;
        }
        return number;
    }
};

// The value of one term. `term` is not NUL-terminated.
bool EvaluateTerm(const char *term, unsigned length, LeadingNumber &leading) {
    // A limit of 0 would hash on to the end of the text, so an empty term hashes as the empty name.
    uint32_t h = length != 0 ? StringHash(term, length) : StringHash("");
    const int density = g_ScreenMetrics.density;
    switch (h) {
    case StringHash("win32"):
    case StringHash("windows"):
    case StringHash("desktop"):
        return true;
    case StringHash("ldpi"):
        return density < 131;
    case StringHash("mdpi"):
        return density >= 131 && density <= 200;
    case StringHash("hdpi"):
        return density >= 201 && density <= 260;
    case StringHash("xhdpi"):
        return density > 260;
    case StringHash("aspect_4x3"):
        return GetAspectClass() == AspectClass_4x3;
    case StringHash("aspect_3x4"):
        return GetAspectClass() == AspectClass_3x4;
    case StringHash("aspect_3x2"):
        return GetAspectClass() == AspectClass_3x2;
    case StringHash("aspect_2x3"):
        return GetAspectClass() == AspectClass_2x3;
    case StringHash("aspect_16x9"):
        return GetAspectClass() == AspectClass_16x9;
    case StringHash("aspect_9x16"):
        return GetAspectClass() == AspectClass_9x16;
    case StringHash("aspect_16x10"):
        return GetAspectClass() == AspectClass_16x10;
    case StringHash("aspect_10x16"):
        return GetAspectClass() == AspectClass_10x16;
    case StringHash("aspect_wide"):
        return GetAspectClass() >= AspectClass_16x9;
    case StringHash("small_screen"):
        return GetSizeClass() == SizeClass_Small;
    case StringHash("normal_screen"):
        return GetSizeClass() == SizeClass_Normal;
    case StringHash("large_screen"):
        return GetSizeClass() == SizeClass_Large;
    case StringHash("xlarge_screen"):
        return GetSizeClass() == SizeClass_XLarge;
    case StringHash("internet"):
        return IsOnline(nullptr);
    case StringHash("online_id"):
        return g_onlineIdentityQuery != nullptr && g_onlineIdentityQuery();
    default: {
        // Any other term is a minimum screen size; the number is read from the start of the whole value, so
        // it counts only in a value that begins with it.
        const int n = leading.Get();
        return n != 0 && n <= g_ScreenMetrics.sizeMetric;
    }
    }
}

inline bool IsOperator(char c) {
    return c == '&' || c == '+' || c == ',' || c == '|';
}

} // namespace

int GetAspectClass() {
    const int first = AppIdentity.orientation != 0 ? AspectClass_4x3 : AspectClass_3x4;
    const float height = g_ScreenMetrics.aspectHeight;
    if (!(height > 0.0f))
        return first;
    const float ratio = g_ScreenMetrics.aspectWidth / height;
    int best = first;
    double bestDifference = 100000.0;
    for (int c = first; c < AspectClass_Count; c += 2) {
        float difference = ratio - kAspectRatios[c];
        if (difference < 0.0f)
            difference = -difference;
        // Strictly smaller only: of two equally near classes the first wins.
        if (difference < bestDifference) {
            bestDifference = difference;
            best = c;
        }
    }
    return best;
}

float GetAspectRatioOfClass(int aspectClass) {
    if (aspectClass < 0 || aspectClass >= AspectClass_Count)
        return 0.0f;
    return kAspectRatios[aspectClass];
}

int GetSizeClass() {
    const int metric = g_ScreenMetrics.sizeMetric;
    if (metric < 481)
        return SizeClass_Small;
    if (metric <= 800)
        return SizeClass_Normal;
    if (metric <= 1024)
        return SizeClass_Large;
    return SizeClass_XLarge;
}

bool EvaluateCondition(const char *value) {
    if (!value || !*value)
        return true;
    bool result = true;
    char pending = '&';
    const char *p = value;
    LeadingNumber leading(value);
    for (;;) {
        bool negate = false;
        if (*p == '!') {
            negate = true;
            ++p;
        }
        const char *term = p;
        while (*p && !IsOperator(*p))
            ++p;
        bool termValue = EvaluateTerm(term, unsigned(p - term), leading);
        if (negate)
            termValue = !termValue;
        if (pending == '&' || pending == '+')
            result = result && termValue;
        else
            result = result || termValue;
        if (!*p)
            break;
        pending = *p++;
    }
    return result;
}

void SetOnlineIdentityQuery(OnlineIdentityQuery query) {
    g_onlineIdentityQuery = query;
}

} // namespace QV
