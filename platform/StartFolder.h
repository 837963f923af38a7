// The folder the program runs from. The game reads its assets relative to the working folder, as a program started
// by a shortcut whose start folder is its own; on Linux the program picks that folder itself at start: its own
// installation first, so that it runs the same when started from a shell in any folder (a source checkout holding
// the unbuilt resources included), from a menu entry, or installed under any prefix and layout. Used by the
// program's main only, before anything is read.
#pragma once

#include <string>
#include <vector>

namespace QV {
namespace Platform {

// The folder that holds the running executable, without a trailing separator ("/" for the root). False and empty
// when the system does not tell.
bool GetExecutableFolder(std::string &out);

// The folders that may hold the program's installation, in the order it looks in them, for an executable in
// `executableFolder`: that folder itself (a build tree, an unpacked archive), then the installed data folder, which
// is `dataFromExecutable` resolved against it ("../share/skimwing" for <prefix>/bin beside <prefix>/share/skimwing,
// "../share/games/skimwing" for Debian's games layout; an absolute path is taken as it is). Dot and dot-dot parts
// are resolved by name. None when the executable folder is empty (not known).
std::vector<std::string> GetInstallationFolders(const std::string &executableFolder, const char *dataFromExecutable);

enum class StartFolderResult {
    Changed, // the working folder is now the first of the folders that has the marker
    Kept,    // none of them has it, the working folder does
    NotFound // none has it; the working folder is unchanged
};

// Changes to the first of `folders` that has anything at `marker` (a relative path such as "res/res.xml"); when none
// has, keeps the working folder if it has. Anything at the marker counts, a dangling link or a folder in its place
// too: the folder chosen is the installation the program runs on, and a damaged marker there is for the reader to
// report, never a reason to run on another folder's files. `lookedIn` receives every folder looked in, in order,
// each once: the folders up to the one chosen, and the working folder last when it was looked in.
StartFolderResult ChangeToStartFolder(const char *marker, const std::vector<std::string> &folders,
                                      std::vector<std::string> &lookedIn);

} // namespace Platform
} // namespace QV
