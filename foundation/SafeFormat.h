// Formatting with a text that comes from data (a locale text used as a printf format): the text's conversions are
// checked against the arguments actually given, each conversion is printed for the argument's real type, and a
// text that does not match (an unknown or unsafe conversion, too few arguments, a string for a number) is copied
// as it is. Output goes into a caller's buffer, so nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QV {

struct SafeFormatArg {
    enum Kind : uint8_t { Signed, Unsigned, Float, Text };

    Kind kind;
    union {
        long long i;
        unsigned long long u;
        double d;
        const char *s;
    };

    SafeFormatArg(int v) : kind(Signed), i(v) {}
    SafeFormatArg(long v) : kind(Signed), i(v) {}
    SafeFormatArg(long long v) : kind(Signed), i(v) {}
    SafeFormatArg(unsigned v) : kind(Unsigned), u(v) {}
    SafeFormatArg(unsigned long v) : kind(Unsigned), u(v) {}
    SafeFormatArg(unsigned long long v) : kind(Unsigned), u(v) {}
    SafeFormatArg(float v) : kind(Float), d(v) {}
    SafeFormatArg(double v) : kind(Float), d(v) {}
    SafeFormatArg(const char *v) : kind(Text), s(v) {}
};

// Writes the formatted text into out (always terminated when size > 0, cut to fit). Returns false when the format
// did not match its arguments and the plain text was copied instead.
bool SafeFormatArgs(char *out, size_t size, const char *format, const SafeFormatArg *args, unsigned count);

template <class... A> bool SafeFormat(char *out, size_t size, const char *format, A... args) {
    const SafeFormatArg list[] = {SafeFormatArg(args)..., SafeFormatArg(0)};
    return SafeFormatArgs(out, size, format, list, unsigned(sizeof...(A)));
}

} // namespace QV
