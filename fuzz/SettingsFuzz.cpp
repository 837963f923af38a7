// Loads arbitrary bytes as settings.dat, saves the result and loads that again: the reloaded settings must hold
// the same value for every key that was saved, and saving them again must write the same text.
#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string g_folder;

bool SameText(const QV::StringDyn &a, const QV::StringDyn &b) {
    return a.GetLength() == b.GetLength() && memcmp(a.c_str(), b.c_str(), a.GetLength()) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (g_folder.empty()) {
        // Saves flush to disk; in memory (/dev/shm) that costs little, on a disk it would take most of each run.
        char shm[] = "/dev/shm/qvfuzzsettingsXXXXXX";
        char tmp[] = "/tmp/qvfuzzsettingsXXXXXX";
        const char *made = mkdtemp(shm);
        if (!made)
            made = mkdtemp(tmp);
        if (!made)
            abort();
        g_folder = std::string(made) + "/";
    }
    const std::string input = g_folder + "settings.dat";
    const std::string saved = g_folder + "saved.dat";
    if (!QV::WriteWholeFile(input.c_str(), data, unsigned(size), QV::PathKind_AsIs) && size != 0)
        return 0;
    if (size == 0)
        unlink(input.c_str());

    QV::Settings first;
    first.Register("username", "");
    first.LoadFrom(input.c_str());
    if (!first.SaveTo(saved.c_str()))
        return 0;
    QV::StringDyn firstText;
    QV::ReadTextFile(saved.c_str(), firstText);

    QV::Settings second;
    second.Register("username", "");
    if (!second.LoadFrom(saved.c_str()))
        __builtin_trap(); // what was saved must read back
    for (unsigned i = 0; i < second.GetCount(); ++i) {
        const QV::Settings_Value *v = second.GetEntry(i);
        if (!SameText(v->value, first.GetValue(v->key.c_str())))
            __builtin_trap();
    }
    if (!second.SaveTo(saved.c_str()))
        return 0;
    QV::StringDyn secondText;
    QV::ReadTextFile(saved.c_str(), secondText);
    if (!SameText(firstText, secondText))
        __builtin_trap();
    return 0;
}
