// The shared empty string that every `QV::StringDyn` without storage hands out.
#include "foundation/String.h"

namespace QV {

namespace detail {
const char g_SharedNul = 0;
} // namespace detail

const StringDyn &EmptyString() {
    // Function-local so that lookups made by other units' static initialisers already find it constructed.
    static const StringDyn empty;
    return empty;
}

} // namespace QV
