// Runs the text preprocessor over arbitrary text: every input must end within the preprocessor's limits.
// Includes are looked up in ./res/ of the working folder; a fuzzing run normally has none, so they insert nothing.
#include "foundation/Preprocessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1u << 16)
        return 0;
    QV::StringDyn s;
    s.AssignBuffer(reinterpret_cast<const char *>(data), size);
    QV::Preprocess(s);
    if (s.GetLength() > QV::kPreprocessMaxLength)
        abort();
    return 0;
}
