// Unpacks arbitrary bytes as an ad package zip into a scratch folder: the zip reader's view of a hostile download,
// the entry-name guards and the size and CRC checks. Whatever was unpacked is removed again after each input.
#include "ads/Ad.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>

namespace {

int RemoveEntry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path);
}

std::string g_parent;

void RemoveScratch() {
    if (!g_parent.empty())
        nftw(g_parent.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

const std::string &ScratchFolder() {
    static std::string folder = [] {
        char pattern[] = "/tmp/qv_adzip_fuzzXXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made)
            return std::string();
        g_parent = made;
        atexit(RemoveScratch);
        return g_parent + "/pkg/";
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &folder = ScratchFolder();
    if (folder.empty() || size > 1024 * 1024)
        return 0;
    QV::Ad::ExtractZip(data, unsigned(size), folder.c_str());
    nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
