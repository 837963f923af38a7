// Tests that the sound system gets back the error handler it had once the game's quieting ends.
#include "platform/LibraryOutput.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using ErrorHandler = void (*)(const char *file, int line, const char *function, int error, const char *format, ...);
using SetErrorHandler = int (*)(ErrorHandler handler);

void SomeonesHandler(const char *, int, const char *, int, const char *, ...) {}

// The sound system's library and the handler it calls now, read the way it exports them.
struct SoundSystem {
    void *library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    SetErrorHandler set =
        library ? reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler")) : nullptr;
    const ErrorHandler *current =
        library ? static_cast<const ErrorHandler *>(dlsym(library, "snd_lib_error")) : nullptr;
    ~SoundSystem() {
        if (library)
            dlclose(library);
    }
};

// Quieting the sound system for the opening of the audio device gives it back the handler it had: its default one,
// or one that someone else in the process set before.
TEST(LibraryOutput, TheSoundSystemGetsBackTheErrorHandlerItHad) {
    SoundSystem alsa;
    if (!alsa.set || !alsa.current)
        GTEST_SKIP() << "no sound system library with an exported error handler";
    alsa.set(nullptr);
    const ErrorHandler defaultHandler = *alsa.current;
    for (ErrorHandler before : {defaultHandler, ErrorHandler(SomeonesHandler)}) {
        SCOPED_TRACE(before == defaultHandler ? "the default handler" : "someone's handler");
        alsa.set(before);
        const QV::Platform::SoundSystemErrorsToken token = QV::Platform::QuietSoundSystemErrors();
        ASSERT_NE(token.library, nullptr);
        EXPECT_NE(*alsa.current, before);
        QV::Platform::RestoreSoundSystemErrors(token);
        EXPECT_EQ(*alsa.current, before);
    }
    alsa.set(nullptr);
}

} // namespace
