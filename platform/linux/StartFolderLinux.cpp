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

// `relative` resolved against the absolute `folder` by name: "." parts dropped, ".." removing the folder before it
// (never above the root). An absolute `relative` is resolved on its own.
std::string Resolve(const std::string &folder, const std::string &relative) {
    std::vector<std::string> parts;
    const std::string path = relative[0] == '/' ? relative : folder + "/" + relative;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const std::string &part : parts)
        resolved += "/" + part;
    return resolved.empty() ? "/" : resolved;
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

std::vector<std::string> GetInstallationFolders(const std::string &executableFolder, const char *dataFromExecutable) {
    std::vector<std::string> folders;
    if (executableFolder.empty())
        return folders;
    folders.push_back(executableFolder);
    if (dataFromExecutable && dataFromExecutable[0])
        folders.push_back(Resolve(executableFolder, dataFromExecutable));
    return folders;
}

StartFolderResult ChangeToStartFolder(const char *marker, const std::vector<std::string> &folders,
                                      std::vector<std::string> &lookedIn) {
    lookedIn.clear();
    for (const std::string &folder : folders) {
        if (std::find(lookedIn.begin(), lookedIn.end(), folder) != lookedIn.end())
            continue;
        lookedIn.push_back(folder);
        if (HasEntry(Join(folder, marker)) && chdir(folder.c_str()) == 0)
            return StartFolderResult::Changed;
    }
    char working[PATH_MAX];
    if (getcwd(working, sizeof(working)) &&
        std::find(lookedIn.begin(), lookedIn.end(), std::string(working)) == lookedIn.end())
        lookedIn.push_back(working);
    // Relative to the working folder even when its name cannot be told (deleted, too long).
    return HasEntry(marker) ? StartFolderResult::Kept : StartFolderResult::NotFound;
}

} // namespace Platform
} // namespace QV
