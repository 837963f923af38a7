// The game's own sound effects and music, synthesised from code: the short WAV effects and the looping Ogg Vorbis
// songs that make_audio writes into the resource folder, and the encoders the audio tests use for their fixtures.
#pragma once

#include <cstdint>
#include <vector>

namespace QV {
namespace AudioSynth {

// Interleaved 16-bit PCM.
struct Pcm {
    unsigned channels = 1;
    unsigned rate = 22050;
    std::vector<int16_t> samples;
};

// The effect names the game asks for (bump1, energyup, coin, flap, checkpoint, die, explode), and the songs
// (ingame, invincible). Each list ends with null.
const char *const *SoundNames();
const char *const *SongNames();

// The effect or song of that name; false for an unknown name.
bool SynthesizeSound(const char *name, Pcm &out);
bool SynthesizeSong(const char *name, Pcm &out);

// A canonical PCM WAV file: "RIFF" with the exact size, "fmt " (16 bytes) and then "data", nothing else.
std::vector<unsigned char> EncodeWav(const Pcm &pcm);

// An Ogg Vorbis file at the given quality (-0.1 to 1). Deterministic: the stream serial number is fixed.
// False when the encoder refuses the format.
bool EncodeOggVorbis(const Pcm &pcm, float quality, std::vector<unsigned char> &out);

} // namespace AudioSynth
} // namespace QV
