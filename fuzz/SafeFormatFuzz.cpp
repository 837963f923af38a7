// Runs the checked formatter over arbitrary format texts (as a translated locale text may be) with the argument
// sets the game passes: a count, a name and a number, and none. The output must stay a terminated text inside its
// buffer whatever the format asks for.
#include "foundation/SafeFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096)
        return 0;
    const std::string format(reinterpret_cast<const char *>(data), size);
    char out[48];
    QV::SafeFormat(out, sizeof(out), format.c_str(), 7u);
    if (strlen(out) >= sizeof(out))
        __builtin_trap();
    QV::SafeFormat(out, sizeof(out), format.c_str(), "player", -12, 3.5);
    if (strlen(out) >= sizeof(out))
        __builtin_trap();
    QV::SafeFormat(out, sizeof(out), format.c_str());
    if (strlen(out) >= sizeof(out))
        __builtin_trap();
    return 0;
}
