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
// Sets the audio library's log level to quiet, unless the user set one; call before the library's first use. True
// when it set the variable: pass the result to RestoreAudioLibraryLog once the device is open.
bool QuietAudioLibraryLog();
// Puts the environment back as it was before QuietAudioLibraryLog: the variable it set goes again (one the user set
// was never touched). The library keeps the level it read; later openings and child processes see only the user's.
void RestoreAudioLibraryLog(bool quieted);

// What QuietSoundSystemErrors changed, for RestoreSoundSystemErrors: the sound system's library, held loaded until
// then, and the error handler that was in place before.
struct SoundSystemErrorsToken {
    void *library = nullptr;             // null when the sound system is not installed; restoring then does nothing
    void (*previousHandler)() = nullptr; // the sound system's handler, kept without its own signature
};

// Stops the sound system below the audio library (ALSA) from printing its error messages until
// RestoreSoundSystemErrors with the returned token, by giving it an error handler that prints nothing.
SoundSystemErrorsToken QuietSoundSystemErrors();
// Gives the sound system back the error handler it had before QuietSoundSystemErrors (its default one, or one that
// someone else in the process set).
void RestoreSoundSystemErrors(const SoundSystemErrorsToken &token);

} // namespace Platform
} // namespace QV
