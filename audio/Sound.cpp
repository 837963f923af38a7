// Sound effects: a WAV file loaded into an OpenAL buffer, and the sound lines that play them.
#include "audio/Sound.h"

#include "audio/Wav.h"
#include "foundation/NumberText.h"
#include "foundation/StringHash.h"

#include <AL/al.h>

namespace QV {

namespace {
// The gain every SoundLine shares; Play and UpdateGain multiply each sound's own volume by it and
// clamp the product to 0..1. It starts at 1, so lines play at their sound's volume until the
// manager first sets it.
float g_effectiveSoundGain = 1.0f;

// Keys are compared by hash, so SetParameters matches each parameter with one integer compare. The
// value is compared through its hash too, so only the exact value "true" sets a flag.
constexpr uint32_t KeyVolume = StringHash("volume");
constexpr uint32_t KeyKeepPlaying = StringHash("keepplaying");
constexpr uint32_t KeyLoop = StringHash("loop");
constexpr uint32_t ValueTrue = StringHash("true");
} // namespace

float GetEffectiveSoundGain() {
    return g_effectiveSoundGain;
}
void SetEffectiveSoundGain(float gain) {
    g_effectiveSoundGain = gain;
}

Sound::Sound(uint32_t id) : m_id(id) {}

Sound::~Sound() {
    Unload();
}

// With null parameters all three fields keep their current values. Unknown keys are skipped, and a
// key that appears twice takes its last value.
void Sound::SetParameters(const ResourceParameter *parameters, unsigned count) {
    if (parameters == nullptr)
        return;
    for (unsigned i = 0; i < count; ++i) {
        const ResourceParameter &p = parameters[i];
        // The volume is not clamped here but where gain is applied: volume 2 with gain 0.8 gives
        // 1.6, which Clamp01 cuts to 1.
        if (p.key == KeyVolume)
            m_volume = float(AtofC(p.value.c_str()));
        else if (p.key == KeyKeepPlaying)
            m_keepPlaying = p.valueHash == ValueTrue;
        else if (p.key == KeyLoop)
            m_loop = p.valueHash == ValueTrue;
    }
}

bool Sound::Load(const FileData &file) {
    return LoadFromMemory(file.GetData(), file.GetSize());
}

bool Sound::LoadFromMemory(const unsigned char *data, size_t size) {
    // Parsing comes before Unload, so a file that fails the WAV rules leaves the buffer already
    // loaded in place.
    WavInfo info;
    if (!ParseWav(data, size, info))
        return false;
    // A reload (the registry's restore) replaces the old buffer.
    Unload();

    // Clears any pending error, so the check after alGenBuffers sees only that call's result.
    alGetError();
    ALuint buffer = 0; // stays 0 when there is no current context
    alGenBuffers(1, &buffer);
    // Without a buffer m_buffer stays 0 and IsValid is false; a line playing this sound attaches
    // buffer 0.
    if (alGetError() != AL_NO_ERROR || buffer == 0)
        return true; // no sound device: the file is fine, the game runs silent
    alBufferData(buffer, ALenum(info.format), data + info.dataOffset, ALsizei(info.dataSize), ALsizei(info.sampleRate));
    // Unload already ran, so after this failure the sound has no buffer at all.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buffer);
        return false;
    }
    m_buffer = buffer;
    return true;
}

void Sound::Unload() {
    if (m_buffer != 0) {
        // Copied into an ALuint local, which alDeleteBuffers takes by pointer.
        ALuint buffer = m_buffer;
        alDeleteBuffers(1, &buffer);
        m_buffer = 0;
    }
}

// A source of 0 means generation failed (no current context); every method below checks for 0
// before touching it.
SoundLine::SoundLine() {
    ALuint source = 0;
    alGenSources(1, &source);
    m_source = source;
    if (m_source != 0) {
        alSourcef(m_source, AL_PITCH, 1.0f);
        alSourcef(m_source, AL_GAIN, 1.0f);
        alSourcef(m_source, AL_REFERENCE_DISTANCE, 1.0f);
    }
}

SoundLine::~SoundLine() {
    Stop();
    if (m_source != 0) {
        ALuint source = m_source;
        alDeleteSources(1, &source);
    }
}

// m_sound is recorded before the check, so GetSound reports the sound even on a line without a
// source.
void SoundLine::Play(Sound *sound, const float *position) {
    m_sound = sound;
    if (m_source == 0 || sound == nullptr)
        return;
    // Stopping first lets the buffer be swapped and makes playback restart from the beginning.
    alSourceStop(m_source);
    if (position)
        alSource3f(m_source, AL_POSITION, position[0], position[1], position[2]);
    else
        alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcei(m_source, AL_BUFFER, ALint(sound->GetBuffer()));
    alSourcei(m_source, AL_LOOPING, sound->GetLoop() ? AL_TRUE : AL_FALSE);
    // For example, volume 0.5 with effective gain 0.6 sets gain 0.3.
    alSourcef(m_source, AL_GAIN, Clamp01(sound->GetVolume() * g_effectiveSoundGain));
    alSourcePlay(m_source);
}

bool SoundLine::IsPlaying() const {
    if (m_source == 0)
        return false;
    // Starts as stopped, so a query that writes nothing reads as not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

void SoundLine::Stop() {
    if (m_source != 0) {
        alSourceStop(m_source);
        // OpenAL refuses to delete a buffer that a source still holds; detaching lets UnloadAll free it.
        alSourcei(m_source, AL_BUFFER, 0);
    }
    m_sound = nullptr;
}

// Stopped lines have m_sound cleared and keep their old gain; Play sets a fresh one anyway.
void SoundLine::UpdateGain() {
    if (m_sound && m_source != 0)
        alSourcef(m_source, AL_GAIN, Clamp01(m_sound->GetVolume() * g_effectiveSoundGain));
}

} // namespace QV
