// Keeps the diagnostics that system libraries print on their own out of the player's terminal. The sound manager
// uses it around opening the audio device: without a sound card the audio library and the sound system below it
// print many lines of errors, while the program only needs to say once that sound is off.
#pragma once

namespace QV {
namespace Platform {

// Whether the user asked to see the audio library's own messages (by setting its log level in the environment).
bool IsAudioLibraryLogRequested();
// Sets the audio library's log level to quiet, unless the user set one; call before the library's first use.
void QuietAudioLibraryLog();

// Sends the process's standard error to nothing until RestoreStandardError with the returned token; -1 when it could
// not be redirected (then restoring does nothing).
int SilenceStandardError();
void RestoreStandardError(int token);

} // namespace Platform
} // namespace QV
