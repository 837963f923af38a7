// `QV::SoundManager`: opening the OpenAL device, the pool of 32 sound lines and the sound volume.
#include "audio/SoundManager.h"

#include "audio/AudioAssets.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"
#include "platform/LibraryOutput.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <new>

namespace QV {

namespace {

SoundManager *g_hookTarget = nullptr;

void OnSoundSettingApplied(Settings &, const Settings_Value &) {
    if (g_hookTarget)
        g_hookTarget->UpdateVolume();
}

} // namespace

SoundManager::SoundManager() {
    g_hookTarget = this;
    Settings::SetApplyHook(Settings_HookSound, OnSoundSettingApplied);
}

SoundManager::~SoundManager() {
    if (g_hookTarget == this) {
        g_hookTarget = nullptr;
        Settings::SetApplyHook(Settings_HookSound, nullptr);
    }
    Shutdown();
}

bool SoundManager::Init() {
    if (m_device != nullptr)
        return InitWithDevice(nullptr, nullptr);
    // Without a sound card the audio library and the sound system below it print a screen of errors while the
    // device is sought; the program reports the silence once itself. Both are quieted through their own settings,
    // and standard error stays where it is. A user who set the library's log level sees everything.
    // The sound system's handler is put back once the device is open. The library's level stays in the environment
    // for the whole run (the program sets it before any thread starts; this call only covers a caller that did not):
    // the library's threads may read the environment at any moment, and changing it under them is not safe.
    const bool logRequested = !Platform::QuietAudioLibraryLog() && Platform::IsAudioLibraryLogRequested();
    Platform::SoundSystemErrorsToken token;
    if (!logRequested)
        token = Platform::QuietSoundSystemErrors();
    ALCdevice *device = alcOpenDevice(nullptr);
    Platform::RestoreSoundSystemErrors(token);
    return InitWithDevice(device, nullptr);
}

bool SoundManager::InitWithDevice(ALCdevice *device, const int *contextAttributes) {
    if (m_device != nullptr) {
        // Already initialised: the extra device is not needed.
        if (device && device != m_device)
            alcCloseDevice(device);
        return m_lines != nullptr;
    }
    m_device = device;
    if (m_device == nullptr) {
        m_failure = "no audio output device could be opened";
        return false;
    }
    m_context = alcCreateContext(m_device, contextAttributes);
    if (m_context == nullptr) {
        m_failure = "the audio device refused a playback context";
        return false;
    }
    if (!alcMakeContextCurrent(m_context)) {
        m_failure = "the audio device's playback context could not be made current";
        return false;
    }
    m_lines = new (std::nothrow) SoundLine[LineCount];
    if (m_lines == nullptr) {
        m_failure = "out of memory for the sound lines";
        return false;
    }
    m_cursor = 0;
    m_failure = nullptr;
    return true;
}

void SoundManager::Shutdown() {
    UnloadAll();
    delete[] m_lines;
    m_lines = nullptr;
    if (m_device) {
        if (m_context) {
            if (alcGetCurrentContext() == m_context)
                alcMakeContextCurrent(nullptr);
            alcDestroyContext(m_context);
            m_context = nullptr;
        }
        alcCloseDevice(m_device);
        m_device = nullptr;
    }
}

void SoundManager::Resume() {
    if (m_context) {
        alcMakeContextCurrent(m_context);
        alcProcessContext(m_context);
    }
    UpdateVolume();
}

uint32_t SoundManager::LoadSoundByName(const char *name) {
    return LoadSound(StringHash(name));
}

uint32_t SoundManager::LoadSound(uint32_t id) {
    if (FindSound(id))
        return id;
    AudioAssetSource *source = GetAudioAssetSource();
    Sound *sound = source ? source->GetSound(id) : nullptr;
    if (sound == nullptr)
        return 0;
    sound->AddRef();
    // A list that cannot grow must not keep the reference it never stored.
    if (m_sounds.Add(sound) == 0) {
        sound->Release();
        return 0;
    }
    return sound->GetId();
}

Sound *SoundManager::FindSound(uint32_t id) const {
    for (unsigned i = 0; i < m_sounds.GetCount(); ++i) {
        Sound *sound = m_sounds.Get(i);
        if (sound->GetId() == id)
            return sound;
    }
    return nullptr;
}

void SoundManager::Play(uint32_t id, const float *position) {
    Sound *sound = FindSound(id);
    if (sound == nullptr || m_lines == nullptr)
        return;
    if (sound->GetKeepPlaying()) {
        // One full turn: the cursor ends where it started.
        bool playing = false;
        for (unsigned i = 0; i < LineCount; ++i) {
            SoundLine &line = m_lines[m_cursor];
            Advance();
            if (!playing && line.GetSound() == sound && line.IsPlaying())
                playing = true;
        }
        if (playing)
            return;
    }
    SoundLine *chosen = nullptr;
    for (unsigned i = 0; i < LineCount; ++i) {
        SoundLine &line = m_lines[m_cursor];
        Advance();
        // The 32nd line is taken even while it plays.
        if (i == LineCount - 1 || !line.IsPlaying()) {
            chosen = &line;
            break;
        }
    }
    chosen->Play(sound, position);
}

void SoundManager::StopAll() {
    if (m_lines == nullptr)
        return;
    for (unsigned i = 0; i < LineCount; ++i)
        m_lines[i].Stop();
}

void SoundManager::UnloadAll() {
    StopAll();
    for (unsigned i = 0; i < m_sounds.GetCount(); ++i)
        m_sounds.Get(i)->Unload();
    m_sounds.Clear();
}

void SoundManager::SetMasterVolume(float volume) {
    m_masterVolume = Clamp01(volume);
    UpdateVolume();
}

void SoundManager::UpdateVolume() {
    SetEffectiveSoundGain(Settings::Instance().GetSoundVolume() * m_masterVolume);
    if (m_lines == nullptr)
        return;
    for (unsigned i = 0; i < LineCount; ++i)
        m_lines[i].UpdateGain();
}

} // namespace QV
