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
const char *const SoundSystemLibrary = "libasound.so.2";
using SoundSystemErrorHandler = void (*)(const char *file, int line, const char *function, int error,
                                         const char *format, ...);
using SetSoundSystemErrorHandler = int (*)(SoundSystemErrorHandler handler);

void IgnoreSoundSystemError(const char *, int, const char *, int, const char *, ...) {}

SetSoundSystemErrorHandler FindSetHandler(void *library) {
    return reinterpret_cast<SetSoundSystemErrorHandler>(dlsym(library, "snd_lib_error_set_handler"));
}

} // namespace

bool IsAudioLibraryLogRequested() {
    return std::getenv(AudioLogLevelVariable) != nullptr;
}

void QuietAudioLibraryLog() {
    setenv(AudioLogLevelVariable, "0", 0);
}

void *QuietSoundSystemErrors() {
    // Held open until the handler is put back, so that the library (and the handler setting in it) stays loaded.
    void *library = dlopen(SoundSystemLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return nullptr;
    SetSoundSystemErrorHandler setHandler = FindSetHandler(library);
    if (!setHandler) {
        dlclose(library);
        return nullptr;
    }
    setHandler(IgnoreSoundSystemError);
    return library;
}

void RestoreSoundSystemErrors(void *token) {
    if (!token)
        return;
    if (SetSoundSystemErrorHandler setHandler = FindSetHandler(token))
        setHandler(nullptr);
    dlclose(token);
}

} // namespace Platform
} // namespace QV
