// Loads arbitrary bytes as a layout file and runs a few frames of it: the reader, the sections and keys it builds,
// the operator language of their variable changes and the time line.
#include "foundation/String.h"
#include "layout/Layout.h"
#include "layout/LayoutFromXML.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A seventeenth event in one section ends the process by design; inputs that could hold one, directly or through
// macros, are left out so the fuzzer reports only real faults.
bool CouldExceedEventLimit(const std::string &text) {
    if (text.find("#define") != std::string::npos || text.find("#include") != std::string::npos)
        return true;
    unsigned events = 0;
    for (size_t p = text.find("on_"); p != std::string::npos; p = text.find("on_", p + 1))
        ++events;
    return events > 16;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 64 * 1024)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str(); // the reader sees the text up to its first NUL
    if (CouldExceedEventLimit(text))
        return 0;
    QV::Layout layout(nullptr, nullptr, nullptr);
    QV::LayoutFromXML reader;
    QV::StringDyn buffer(text.c_str());
    if (!reader.LoadFromText(&layout, buffer, true))
        return 0;
    const float steps[] = {0.0f, 0.016f, 0.5f, 1.0f, 3.0f};
    for (float dt : steps)
        layout.Update(dt, nullptr);
    layout.SetVariableLiteral("v", "1");
    layout.StartAnimation("second");
    layout.Update(0.1f, nullptr);
    return 0;
}
