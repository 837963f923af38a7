// What the benchmark programs share: a count of heap allocations, for the rules that a frame allocates nothing, and
// a GL table whose entries do nothing, so that only the framework's own work is measured.
#pragma once

#include "platform/Gl.h"

namespace QV {
namespace Bench {

// Every malloc, calloc and realloc of the process so far (operator new reaches malloc too).
long AllocationCount();

const GlTable &NullGlTable();

} // namespace Bench
} // namespace QV
