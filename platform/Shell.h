// Hands a web address to the desktop so that the user's browser opens it. Used by QV::OpenURL; the process
// launcher is replaceable so that tests can watch what would be started without starting anything.
#pragma once

namespace QV {
namespace Platform {

// Starts a program with the given argument vector (argv[0] is the program, looked up in PATH; the vector ends
// with a null pointer). Never goes through a shell. True when the program was started.
using ProcessLauncher = bool (*)(const char *const *argv);

// Installs a launcher and returns the previous one; null restores the system's launcher.
ProcessLauncher SetProcessLauncher(ProcessLauncher launcher);

// True for an address that may be handed to the browser: it begins with "http://" or "https://" (in any case),
// has something behind the scheme and holds no control character.
bool IsBrowsableUrl(const char *url);

// Opens the address in the user's browser through the desktop's opener. Addresses that IsBrowsableUrl refuses
// are never handed on. True when the opener was started.
bool OpenUrlInBrowser(const char *url);

} // namespace Platform
} // namespace QV
