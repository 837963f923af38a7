// `QV::SoundManager`: opens the OpenAL device, owns the pool of 32 sound lines, keeps the sounds in use by id and
// applies the master and "sound" volumes. Owned by the game manager; layouts and the game play sounds through it.
#pragma once

#include "audio/Sound.h"
#include "foundation/Array.h"

#include <cstdint>

#include <AL/alc.h>

namespace QV {

class SoundManager {
public:
    static constexpr unsigned LineCount = 32;

    // Becomes the target of the "sound" setting's hook.
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager &) = delete;
    SoundManager &operator=(const SoundManager &) = delete;

    // Opens the default device, makes a context current on it and creates the lines. False at the first failure
    // (the game then runs silent); what was opened stays until Shutdown. The audio library's own messages stay out
    // of the terminal unless the user asked for its log; GetFailure says what went wrong.
    bool Init();
    // As Init on a device that the caller opened (a loopback device, with its context attributes). The manager
    // owns the device from here on, also when this fails.
    bool InitWithDevice(ALCdevice *device, const int *contextAttributes);
    void Shutdown();
    // The application is back in the foreground.
    void Resume();

    uint32_t LoadSoundByName(const char *name);
    // The id when the sound is (or now becomes) listed; 0 when the registry has no such sound.
    uint32_t LoadSound(uint32_t id);
    Sound *FindSound(uint32_t id) const;

    // Plays a listed sound at `position` (three floats; null = the origin) on the next free line.
    void Play(uint32_t id, const float *position = nullptr);
    void StopAll();
    // Stops every line, frees every listed sound's buffer and empties the list.
    void UnloadAll();

    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return m_masterVolume; }
    // Effective gain := "sound" setting x master volume, applied to every line.
    void UpdateVolume();
    void Update() {}

    // Inspection (tests, diagnostics).
    unsigned GetCursor() const { return m_cursor; }
    SoundLine *GetLine(unsigned index) const { return m_lines && index < LineCount ? &m_lines[index] : nullptr; }
    unsigned GetSoundCount() const { return m_sounds.GetCount(); }
    ALCdevice *GetDevice() const { return m_device; }
    // Why the last Init left the manager without sound, in a few words for the player; none when it has sound.
    const char *GetFailure() const { return m_failure; }

private:
    void Advance() { m_cursor = (m_cursor + 1) % LineCount; }

    SoundLine *m_lines = nullptr;
    unsigned m_cursor = 0;
    Array<Sound *, DeletePolicy_Release> m_sounds;
    float m_masterVolume = 1.0f;
    ALCcontext *m_context = nullptr;
    ALCdevice *m_device = nullptr;
    const char *m_failure = nullptr;
};

} // namespace QV
