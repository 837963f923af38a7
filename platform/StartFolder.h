// The folder the program runs from. The game reads its assets relative to the working folder, as a program started
// by a shortcut whose start folder is its own; on Linux the program picks that folder itself at start, so that it
// runs when started from a shell in any folder, from a menu entry, or installed under a prefix. Used by the
// program's main only, before anything is read.
#pragma once

#include <string>
#include <vector>

namespace QV {
namespace Platform {

// The folder that holds the running executable, without a trailing separator ("/" for the root). False and empty
// when the system does not tell.
bool GetExecutableFolder(std::string &out);

// The folders the program looks in for its installation after the working folder, in order, for an executable in
// `executableFolder`: that folder itself (a build tree, an unpacked archive) and <its parent>/share/<shareName> (an
// installed tree: <prefix>/bin and <prefix>/share/<shareName>). None when the folder is empty (not known).
std::vector<std::string> GetInstallationFolders(const std::string &executableFolder, const char *shareName);

enum class StartFolderResult {
    Kept,    // the working folder has the marker
    Changed, // the working folder is now the first of the folders that has it
    NotFound // none has it; the working folder is unchanged
};

// Keeps the working folder when anything is at `marker` there (a relative path such as "res/res.xml"): a marker
// that turns out to be damaged is the installation the user started, whose fault must be reported, never a reason
// to run on another folder's files. Otherwise changes to the first of `folders` that has the marker. `lookedIn`
// receives the working folder and every other folder looked in, in order, each once.
StartFolderResult ChangeToStartFolder(const char *marker, const std::vector<std::string> &folders,
                                      std::vector<std::string> &lookedIn);

} // namespace Platform
} // namespace QV
