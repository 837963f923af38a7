// `QV::MusicManager`: the songs in use by id, play and stop, streaming each frame and the music volume.
#include "audio/MusicManager.h"

#include "audio/AudioAssets.h"
#include "audio/Sound.h"
#include "foundation/Files.h"
#include "foundation/Settings.h"

#include <new>

namespace QV {

namespace {

// The one manager that receives the "music" hook; each new manager replaces the previous one.
MusicManager *g_hookTarget = nullptr;

void OnMusicSettingApplied(Settings &, const Settings_Value &) {
    if (g_hookTarget)
        g_hookTarget->ApplyVolumes();
}

} // namespace

MusicManager::MusicManager() {
    g_hookTarget = this;
    Settings::SetApplyHook(Settings_HookMusic, OnMusicSettingApplied);
}

MusicManager::~MusicManager() {
    // Only the current target unhooks, so destroying an older manager leaves a newer one's hook in
    // place.
    if (g_hookTarget == this) {
        g_hookTarget = nullptr;
        Settings::SetApplyHook(Settings_HookMusic, nullptr);
    }
}

uint32_t MusicManager::LoadSong(uint32_t id) {
    // A listed id returns at once, with no reload and no second entry.
    if (FindSong(id))
        return id;
    if (GetFileType(GetAudioFilePath(id).c_str()) == FileType_Mod)
        return 0;
    Song_Ogg *song = new (std::nothrow) Song_Ogg(id);
    if (song == nullptr)
        return 0;
    // Parameters come before LoadFromFile, so the loop flag already holds while the stream is
    // prefilled.
    if (AudioAssetSource *source = GetAudioAssetSource())
        source->ApplyParameters(song, id);
    // The result is ignored: a song whose file fails still gets listed.
    song->LoadFromFile();
    // A list that cannot grow would lose the song: it is released instead and the request fails.
    if (m_songs.Add(song) == 0) {
        song->Release();
        return 0;
    }
    return id;
}

Song *MusicManager::FindSong(uint32_t id) const {
    for (unsigned i = 0; i < m_songs.GetCount(); ++i) {
        Song *song = m_songs.Get(i);
        if (song->GetId() == id)
            return song;
    }
    return nullptr;
}

void MusicManager::Play(uint32_t id) {
    Song *song = FindSong(id);
    if (song == nullptr)
        return;
    // Base 0.5 with master 0.8 gives SetVolume(0.4); ApplyVolumes then sets every listed song the
    // same way.
    song->SetVolume(song->GetBaseVolume() * m_masterVolume);
    song->Play();
    ApplyVolumes();
}

void MusicManager::Stop(uint32_t id, bool rewind) {
    // Id 0 is the broadcast case: every listed song stops.
    if (id == 0) {
        for (unsigned i = 0; i < m_songs.GetCount(); ++i)
            m_songs.Get(i)->Stop(rewind);
        return;
    }
    if (Song *song = FindSong(id))
        song->Stop(rewind);
}

void MusicManager::SetMasterVolume(float volume) {
    // Out-of-range values are clamped, so 1.5 becomes 1 and -0.2 becomes 0.
    m_masterVolume = Clamp01(volume);
    ApplyVolumes();
}

void MusicManager::ApplyVolumes() {
    for (unsigned i = 0; i < m_songs.GetCount(); ++i) {
        Song *song = m_songs.Get(i);
        song->SetVolume(song->GetBaseVolume() * m_masterVolume);
    }
}

void MusicManager::Update() {
    for (unsigned i = 0; i < m_songs.GetCount(); ++i)
        m_songs.Get(i)->Update();
}

void MusicManager::Resume() {
    for (unsigned i = 0; i < m_songs.GetCount(); ++i) {
        Song *song = m_songs.Get(i);
        // Only songs marked for resume restart; Song_OpenAL's Play ignores one that is already
        // playing.
        if (song->GetResume())
            song->Play();
    }
    ApplyVolumes();
}

void MusicManager::UnloadAll() {
    for (unsigned i = 0; i < m_songs.GetCount(); ++i)
        m_songs.Get(i)->Unload();
    m_songs.Clear();
}

} // namespace QV
