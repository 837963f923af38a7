// Quieting the audio library's log and ALSA's error handler while the sound device is opened, and restoring them.
#include "platform/LibraryOutput.h"

#include <cstdlib>
#include <dlfcn.h>

namespace QV {
namespace Platform {

namespace {

// OpenAL Soft reads its log level from this variable once, at its first call.
const char *const AudioLogLevelVariable = "ALSOFT_LOGLEVEL";

// The sound server's client library (PulseAudio's, which the audio library tries first) prints its errors on standard
// error at every log level it has: with a home it cannot write to, "Failed to create secure directory (…)" for its
// settings folder. Its one setting that keeps them off the terminal is its log target, read from the environment:
// the system log, where a program started without a terminal sends them anyway. The other variables are the user's
// own choice of the client's log, which stays.
const char *const SoundServerLogTargetVariable = "PULSE_LOG_SYSLOG";
const char *const SoundServerLogVariables[] = {"PULSE_LOG", "PULSE_LOG_SYSLOG", "PULSE_LOG_JOURNAL"};

bool IsSoundServerLogChosen() {
    for (const char *variable : SoundServerLogVariables)
        if (std::getenv(variable) != nullptr)
            return true;
    return false;
}

// ALSA's library, loaded by the audio library at run time; its error messages go through a handler that the
// process may replace (snd_lib_error_set_handler; null puts back the default one, which prints to standard error).
// The handler in use is the library's exported variable snd_lib_error.
const char *const SoundSystemLibrary = "libasound.so.2";
using SoundSystemErrorHandler = void (*)(const char *file, int line, const char *function, int error,
                                         const char *format, ...);
using SetSoundSystemErrorHandler = int (*)(SoundSystemErrorHandler handler);

void IgnoreSoundSystemError(const char *, int, const char *, int, const char *, ...) {}

SetSoundSystemErrorHandler FindSetHandler(void *library) {
    return reinterpret_cast<SetSoundSystemErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
}

// The handler in use; null when the library does not export it (then the default one is what restoring gives).
SoundSystemErrorHandler CurrentHandler(void *library) {
    const auto *current = static_cast<const SoundSystemErrorHandler *>(dlsym(library, "snd_lib_error"));
    return current ? *current : nullptr;
}

} // namespace

namespace {

// Set once this process put its own quiet level into the environment; from then on the variable is the program's,
// not the user's.
bool g_levelSetHere = false;

} // namespace

bool IsAudioLibraryLogRequested() {
    return !g_levelSetHere && std::getenv(AudioLogLevelVariable) != nullptr;
}

bool QuietAudioLibraryLog() {
    if (g_levelSetHere)
        return true;
    if (std::getenv(AudioLogLevelVariable) != nullptr)
        return false;
    // The variable stays set for the rest of the run: glibc's setenv and unsetenv are not safe against a getenv in
    // another thread, and the audio library's threads (and those of the libraries below it) may call getenv at any
    // moment. A program the game starts (the browser) inherits the quiet level, which only quiets that program's
    // own copy of the audio library (and of the sound server's client).
    if (!IsSoundServerLogChosen())
        setenv(SoundServerLogTargetVariable, "1", 1);
    g_levelSetHere = setenv(AudioLogLevelVariable, "0", 1) == 0;
    return g_levelSetHere;
}

SoundSystemErrorsToken QuietSoundSystemErrors() {
    SoundSystemErrorsToken token;
    // Held open until the handler is put back, so that the library (and the handler setting in it) stays loaded.
    void *library = dlopen(SoundSystemLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return token;
    SetSoundSystemErrorHandler setHandler = FindSetHandler(library);
    if (!setHandler) {
        dlclose(library);
        return token;
    }
    token.library = library;
    token.previousHandler = reinterpret_cast<void (*)()>(CurrentHandler(library));
    setHandler(IgnoreSoundSystemError);
    return token;
}

void RestoreSoundSystemErrors(const SoundSystemErrorsToken &token) {
    if (!token.library)
        return;
    if (SetSoundSystemErrorHandler setHandler = FindSetHandler(token.library))
        setHandler(reinterpret_cast<SoundSystemErrorHandler>(token.previousHandler));
    dlclose(token.library);
}

} // namespace Platform
} // namespace QV
