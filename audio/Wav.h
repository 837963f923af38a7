// The strict PCM WAV reader behind `QV::Sound::Load`: checks a whole file image and tells where its samples lie
// and which OpenAL buffer format they need. Also used by the asset tests and the WAV fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QV {

// OpenAL buffer formats, by value (AL_FORMAT_MONO8 ... AL_FORMAT_STEREO16).
enum WavFormat : uint32_t {
    WavFormat_Mono8 = 0x1100,
    WavFormat_Mono16 = 0x1101,
    WavFormat_Stereo8 = 0x1102,
    WavFormat_Stereo16 = 0x1103
};

struct WavInfo {
    uint32_t format = 0;     // WavFormat
    uint32_t sampleRate = 0; // Hz
    unsigned channels = 0;   // 1 or 2
    unsigned bitsPerSample = 0;
    size_t dataOffset = 0; // where the samples start in the file image
    size_t dataSize = 0;   // bytes of samples, whole frames only
};

// Accepts exactly this layout (little-endian): "RIFF", a size equal to the file size - 8, "WAVE", "fmt " with a
// chunk of at least 16 bytes holding PCM (tag 1) with one or two channels, then directly the "data" chunk. The file
// must be longer than 44 bytes. Bits per sample 8 gives 8-bit samples, any other value 16-bit ones.
// A data size that runs past the end of the file is cut to the bytes present, and the data is cut to whole frames
// so OpenAL never sees a partial sample. A sample rate of 0 is refused: no buffer could take it.
// False for anything else; `info` is only written on success.
bool ParseWav(const unsigned char *data, size_t size, WavInfo &info);

} // namespace QV
