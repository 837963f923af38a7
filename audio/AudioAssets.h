// How the sound, music and movie classes reach the asset registry, which is built above them: the registry
// installs one `QV::AudioAssetSource`, and the managers ask it for sounds, file paths and entry parameters by id.
#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace QV {

class Sound;
class Song;

class AudioAssetSource {
public:
    virtual ~AudioAssetSource() = default;
    // The registry's sound with this id, loaded on first use (the registry keeps its own reference), or null.
    virtual Sound *GetSound(uint32_t id) = 0;
    // The full path of the entry with this id, or the shared empty string when there is none.
    virtual const StringDyn &GetFilePath(uint32_t id) = 0;
    // Hands the entry's parameter slots to the song's SetParameters; nothing when the id is not registered.
    virtual void ApplyParameters(Song *song, uint32_t id) = 0;
};

// Installs the source (null removes it). Not owned.
void SetAudioAssetSource(AudioAssetSource *source);
AudioAssetSource *GetAudioAssetSource();

// The path of the entry, or the shared empty string when no source is installed or the id is unknown.
const StringDyn &GetAudioFilePath(uint32_t id);

} // namespace QV
