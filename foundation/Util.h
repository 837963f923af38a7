// Small helpers over C strings shared by the XML reader, the path code and the loaders.
#pragma once

namespace QV {

// Lower-cases a C string in place, byte by byte.
void ToLowerInPlace(char *s);
// Returns c when it occurs in the C string `set`, else 0.
char CharInSet(char c, const char *set);
// The blank test of the XML reader: space and TAB.
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
// strstr: the first occurrence of `needle` in `haystack`, or null.
const char *FindSubstring(const char *haystack, const char *needle);

} // namespace QV
