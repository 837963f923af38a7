// Reads arbitrary bytes as the resource list (res.xml), plain or in the protected container, into a registry of
// its own, then looks entries up by id and kind and takes their paths. Nothing is loaded.
#include "assets/Resources.h"
#include "foundation/ProtectedText.h"
#include "foundation/StringHash.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool keyed = false;
    if (!keyed) {
        QV::SetProtectedTextKey("fuzz resource key");
        keyed = true;
    }
    QV::StringDyn text;
    text.AssignBuffer(reinterpret_cast<const char *>(data), unsigned(size));
    if (!QV::DecodeProtectedText(text))
        return 0;
    QV::Resources registry;
    QV::ResourceParser parser(&registry);
    parser.ParseText(text.c_str());
    for (const char *name : {"a", "b", "spark", "bird"}) {
        const uint32_t id = QV::StringHash(name);
        registry.Find(id);
        for (uint32_t kind = 0; kind <= 9; ++kind)
            registry.Find(id, kind);
        registry.GetFilePath(id);
    }
    registry.Clear();
    return 0;
}
