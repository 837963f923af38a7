// Keeps the diagnostics that system libraries print on their own out of the player's terminal. The sound manager
// uses it around opening the audio device: without a sound card the audio library and the sound system below it
// print many lines of errors, while the program only needs to say once that sound is off. Each library is quieted
// through its own setting; the process's standard error is never redirected, so nothing else printed meanwhile
// (another thread's lines, a sanitizer's report) is lost.
#pragma once

namespace QV {
namespace Platform {

// Whether the user asked to see the audio library's own messages (by setting its log level in the environment).
bool IsAudioLibraryLogRequested();
// Sets the audio library's log level to quiet, unless the user set one; call before the library's first use.
void QuietAudioLibraryLog();

// Stops the sound system below the audio library (ALSA) from printing its error messages until
// RestoreSoundSystemErrors with the returned token, by giving it an error handler that prints nothing. Null when that
// sound system is not installed (then restoring does nothing).
void *QuietSoundSystemErrors();
void RestoreSoundSystemErrors(void *token);

} // namespace Platform
} // namespace QV
