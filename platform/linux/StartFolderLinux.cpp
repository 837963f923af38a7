// Linux implementation of platform/StartFolder.h: the executable from /proc/self/exe, folders by chdir.

#include "platform/StartFolder.h"

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace QV {
namespace Platform {

namespace {

// The folder part of an absolute path: everything before its last separator, "/" for a name in the root.
std::string ParentOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string Join(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Anything at the path counts, a dangling symbolic link or an unreadable file too: the reader reports those.
bool HasEntry(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

bool GetExecutableFolder(std::string &out) {
    out.clear();
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0 || path[0] != '/')
        return false;
    path[length] = '\0';
    out = ParentOf(path);
    return true;
}

std::vector<std::string> GetInstallationFolders(const std::string &executableFolder, const char *shareName) {
    std::vector<std::string> folders;
    if (executableFolder.empty())
        return folders;
    folders.push_back(executableFolder);
    folders.push_back(Join(Join(ParentOf(executableFolder), "share"), shareName));
    return folders;
}

StartFolderResult ChangeToStartFolder(const char *marker, const std::vector<std::string> &folders,
                                      std::vector<std::string> &lookedIn) {
    lookedIn.clear();
    char working[PATH_MAX];
    if (getcwd(working, sizeof(working)))
        lookedIn.push_back(working);
    // Relative to the working folder even when its name cannot be told (deleted, too long).
    if (HasEntry(marker))
        return StartFolderResult::Kept;
    for (const std::string &folder : folders) {
        if (std::find(lookedIn.begin(), lookedIn.end(), folder) != lookedIn.end())
            continue;
        lookedIn.push_back(folder);
        if (HasEntry(Join(folder, marker)) && chdir(folder.c_str()) == 0)
            return StartFolderResult::Changed;
    }
    return StartFolderResult::NotFound;
}

} // namespace Platform
} // namespace QV
