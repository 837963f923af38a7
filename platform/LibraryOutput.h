// Keeps the diagnostics that system libraries print on their own out of the player's terminal. The sound manager
// uses it around opening the audio device: without a sound card the audio library and the sound system and sound
// server below it print many lines of errors, while the program only needs to say once that sound is off. Each library
// is quieted through its own setting; the process's standard error is never redirected, so nothing else printed
// meanwhile (another thread's lines, a sanitizer's report) is lost.
#pragma once

namespace QV {
namespace Platform {

// Whether the user asked to see the audio library's own messages (by setting its log level in the environment
// before the program started; the quiet level QuietAudioLibraryLog set is not the user's).
bool IsAudioLibraryLogRequested();
// Sets the audio library's log level to quiet for the rest of the process, unless the user set one; with it, the
// sound server's client library below it logs to the system log instead of standard error, unless the user chose
// its log. The environment is changed only here and never put back: call it before any thread starts (the program
// does so first thing in main) and at the latest before the library's first use. True when the quiet level is the
// program's.
bool QuietAudioLibraryLog();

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
