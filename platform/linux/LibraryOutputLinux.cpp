#include "platform/LibraryOutput.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace QV {
namespace Platform {

namespace {

// OpenAL Soft reads its log level from this variable once, at its first call.
const char *const AudioLogLevelVariable = "ALSOFT_LOGLEVEL";

} // namespace

bool IsAudioLibraryLogRequested() {
    return std::getenv(AudioLogLevelVariable) != nullptr;
}

void QuietAudioLibraryLog() {
    setenv(AudioLogLevelVariable, "0", 0);
}

int SilenceStandardError() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    if (saved < 0)
        return -1;
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing < 0 || dup2(nothing, STDERR_FILENO) < 0) {
        if (nothing >= 0)
            close(nothing);
        close(saved);
        return -1;
    }
    close(nothing);
    return saved;
}

void RestoreStandardError(int token) {
    if (token < 0)
        return;
    std::fflush(stderr);
    dup2(token, STDERR_FILENO);
    close(token);
}

} // namespace Platform
} // namespace QV
