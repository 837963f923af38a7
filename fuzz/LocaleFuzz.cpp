// Reads arbitrary bytes as a locale table, plain or in the protected container, then looks keys up and
// localises texts that name them.
#include "foundation/Locale.h"
#include "foundation/ProtectedText.h"
#include "foundation/StringHash.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool keyed = false;
    if (!keyed) {
        QV::SetProtectedTextKey("fuzz locale key");
        keyed = true;
    }
    QV::StringDyn text;
    text.AssignBuffer(reinterpret_cast<const char *>(data), unsigned(size));
    if (!QV::DecodeProtectedText(text))
        return 0;
    QV::Locale locale;
    QV::LocaleFromXML reader;
    reader.ParseInto(&locale, text.c_str());
    for (const char *key : {"hello", "title", "a", "os", ""})
        locale.GetByName(key);
    for (const char *shown : {"%hello", "%%hello", "plain", "%", "%%", "%title"})
        locale.Localize(shown);
    // A second table read by the same reader.
    reader.ParseInto(&locale, text.c_str() + text.GetLength() / 2);
    locale.Get(QV::StringHash("hello"));
    return 0;
}
