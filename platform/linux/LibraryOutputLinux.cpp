#include "platform/LibraryOutput.h"

#include <cstdlib>
#include <dlfcn.h>

namespace QV {
namespace Platform {

namespace {

// OpenAL Soft reads its log level from this variable once, at its first call.
const char *const AudioLogLevelVariable = "ALSOFT_LOGLEVEL";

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

bool IsAudioLibraryLogRequested() {
    return std::getenv(AudioLogLevelVariable) != nullptr;
}

bool QuietAudioLibraryLog() {
    if (IsAudioLibraryLogRequested())
        return false;
    return setenv(AudioLogLevelVariable, "0", 1) == 0;
}

void RestoreAudioLibraryLog(bool quieted) {
    if (quieted)
        unsetenv(AudioLogLevelVariable);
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
