// C string helpers: lower-casing in place, finding a character in a set and a substring.
#include "foundation/Util.h"

#include <cctype>
#include <cstring>

namespace QV {

void ToLowerInPlace(char *s) {
    if (!s)
        return;
    for (; *s; ++s)
        *s = char(tolower(static_cast<unsigned char>(*s)));
}

char CharInSet(char c, const char *set) {
    if (!set || c == 0)
        return 0;
    return strchr(set, c) ? c : 0;
}

const char *FindSubstring(const char *haystack, const char *needle) {
    if (!haystack || !needle)
        return nullptr;
    return strstr(haystack, needle);
}

} // namespace QV
