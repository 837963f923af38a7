// Evaluates arbitrary bytes as the value of a conditional element, with and without an online identity, and
// checks that '!' turns a single term around.
#include "foundation/Conditions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool HasIdentity() {
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // the value ends at its first NUL
    for (QV::OnlineIdentityQuery query : {static_cast<QV::OnlineIdentityQuery>(nullptr), &HasIdentity}) {
        QV::SetOnlineIdentityQuery(query);
        const bool value = QV::EvaluateCondition(text.c_str());
        // A single term without operators: its negation gives the opposite answer. (A value that begins with a
        // number is a minimum screen size, read from the start of the whole value, so "!" changes the number.)
        if (!text.empty() && text.find_first_of("!&+,|") == std::string::npos && atoi(text.c_str()) == 0 &&
            QV::EvaluateCondition(("!" + text).c_str()) == value)
            __builtin_trap();
    }
    QV::SetOnlineIdentityQuery(nullptr);
    return 0;
}
