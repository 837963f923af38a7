// Sound effects: `QV::Sound`, the asset that holds one WAV file in an OpenAL buffer, and `QV::SoundLine`, one
// OpenAL source of the sound manager's pool. The asset registry creates and loads sounds; the sound manager plays
// them for layouts and the game.
#pragma once

#include "foundation/Files.h"
#include "foundation/Refcounting.h"
#include "foundation/ResourceParameter.h"

#include <cstddef>
#include <cstdint>

namespace QV {

// 0 below 0, 1 above 1, else x.
inline float Clamp01(float x) {
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// The product of the "sound" setting and the sound manager's master volume; every line's gain derives from it.
float GetEffectiveSoundGain();
void SetEffectiveSoundGain(float gain);

class Sound : public RefCounting {
public:
    explicit Sound(uint32_t id);
    ~Sound() override;

    // Keys "volume" (a decimal number), "keepplaying" and "loop" ("true" sets, anything else clears).
    void SetParameters(const ResourceParameter *parameters, unsigned count);

    // Parses the WAV image (ParseWav) and uploads its samples into a new buffer. The result depends on the file
    // alone: without a sound device a valid file still loads (and stays without buffer, so nothing plays).
    // False for a file that breaks the WAV rules, or when a device refuses the samples; nothing is kept then.
    bool Load(const FileData &file);
    bool LoadFromMemory(const unsigned char *data, size_t size);
    // A sound never finds its own file: the registry reads it and calls Load.
    bool LoadFromFile() { return false; }

    bool IsValid() const { return m_buffer != 0; }
    // Deletes the buffer. The caller makes sure no source still has it attached.
    void Unload();
    void Invalidate() { Unload(); }

    uint32_t GetId() const { return m_id; }
    uint32_t GetBuffer() const { return m_buffer; }
    float GetVolume() const { return m_volume; }
    bool GetLoop() const { return m_loop; }
    bool GetKeepPlaying() const { return m_keepPlaying; }

private:
    float m_volume = 1.0f;
    uint32_t m_id;
    bool m_loop = false;
    bool m_keepPlaying = false;
    uint32_t m_buffer = 0;
};

class SoundLine {
public:
    // Generates the source (pitch, gain and reference distance 1). Needs a current OpenAL context.
    SoundLine();
    ~SoundLine();
    SoundLine(const SoundLine &) = delete;
    SoundLine &operator=(const SoundLine &) = delete;

    // Plays the sound from its start at `position` (three floats; null = the origin), cutting off what played.
    void Play(Sound *sound, const float *position);
    bool IsPlaying() const;
    // Stops the source and detaches the buffer, so that the buffer can be deleted afterwards.
    void Stop();
    // Applies the sound's volume times the effective sound gain.
    void UpdateGain();

    Sound *GetSound() const { return m_sound; }
    uint32_t GetSource() const { return m_source; }

private:
    Sound *m_sound = nullptr; // not referenced: the manager's list keeps it alive
    uint32_t m_source = 0;
};

} // namespace QV
