// Number to text and back in the "C" conventions, whatever locale a library has set.
#include "foundation/NumberText.h"

#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <locale.h>

namespace QV {

namespace {

// One "C" locale object for the process, made on first use. Null when it cannot be made; the conversions then
// fall back to the current locale, which is "C" unless someone changed it.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// Switches this thread to the "C" locale for the lifetime of the object. uselocale affects only the calling
// thread, so other threads (and the global setting) are left as they are.
class ScopedCLocale {
public:
    ScopedCLocale() {
        locale_t c = CLocale();
        m_previous = c ? uselocale(c) : locale_t(0);
    }
    ~ScopedCLocale() {
        if (m_previous)
            uselocale(m_previous);
    }
    ScopedCLocale(const ScopedCLocale &) = delete;
    ScopedCLocale &operator=(const ScopedCLocale &) = delete;

private:
    locale_t m_previous;
};

} // namespace

double AtofC(const char *text) {
    if (!text)
        return 0.0;
    locale_t c = CLocale();
    if (c)
        return strtod_l(text, nullptr, c);
    return atof(text);
}

int PrintfC(StringDyn &out, const char *fmt, ...) {
    ScopedCLocale pin;
    va_list ap;
    va_start(ap, fmt);
    int n = out.VPrintf(fmt, ap);
    va_end(ap);
    return n;
}

bool ParseHex8(const char *digits, uint32_t &value) {
    if (!digits)
        return false;
    uint32_t v = 0;
    for (unsigned i = 0; i < 8; ++i) {
        const char c = digits[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else
            return false; // also stops at the string's end
        v = (v << 4) | d;
    }
    value = v;
    return true;
}

} // namespace QV
