// Number <-> text conversions that always use the "C" conventions ('.' as decimal point), whatever locale a
// library may have set with setlocale. The settings (and any text that is saved and read back) go through these so
// that a saved "0.500000" never turns into "0,500000" or reads back as 0.
#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace QV {

// atof under the "C" numeric conventions.
double AtofC(const char *text);

// Printf into `out` under the "C" numeric conventions. Returns the new length.
int PrintfC(StringDyn &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Reads exactly eight hexadecimal digits (either case) at `digits` into `value`, as the checksums of the saved files
// are written. False, with `value` unchanged, when one of the eight is not a hexadecimal digit.
bool ParseHex8(const char *digits, uint32_t &value);

} // namespace QV
