// `QV::MusicManager`: keeps the songs in use by id, plays, stops and streams them and applies the master and
// "music" volumes. Owned by the game manager; layouts and the in-game screen drive the music through it. Uses the
// OpenAL context that the sound manager made current.
#pragma once

#include "audio/Song.h"
#include "foundation/Array.h"

#include <cstdint>

namespace QV {

class MusicManager {
public:
    // Becomes the target of the "music" setting's hook.
    MusicManager();
    ~MusicManager();
    MusicManager(const MusicManager &) = delete;
    MusicManager &operator=(const MusicManager &) = delete;

    bool Init() { return true; }

    // The id of the listed song, or of a new `QV::Song_Ogg` made from the registry entry (listed even when its
    // file failed to load: it stays silent until the list is cleared). 0 for a "mod" file, which is not played.
    uint32_t LoadSong(uint32_t id);
    Song *FindSong(uint32_t id) const;

    // Ids that are not listed are ignored. Stop with id 0 stops every listed song.
    void Play(uint32_t id);
    void Stop(uint32_t id, bool rewind);

    void SetMasterVolume(float volume);
    float GetMasterVolume() const { return m_masterVolume; }
    // Every song's gain := clamp01("music" x base volume x master volume).
    void ApplyVolumes();
    // Streams every listed song; once per frame and after every asset the registry loads.
    void Update();
    void Resume();
    void UnloadAll();

    unsigned GetSongCount() const { return m_songs.GetCount(); }

private:
    Array<Song *, DeletePolicy_Release> m_songs;
    float m_masterVolume = 1.0f;
};

} // namespace QV
