// The strict PCM WAV reader: checks every chunk of a file image and finds its samples and buffer format.
#include "audio/Wav.h"

#include <cstring>

namespace QV {

namespace {

uint32_t ReadU32(const unsigned char *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t ReadU16(const unsigned char *p) {
    return uint16_t(p[0] | (p[1] << 8));
}

} // namespace

bool ParseWav(const unsigned char *data, size_t size, WavInfo &info) {
    if (data == nullptr || size <= 44)
        return false;
    if (memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0 || memcmp(data + 12, "fmt ", 4) != 0)
        return false;
    if (uint64_t(ReadU32(data + 4)) != uint64_t(size) - 8)
        return false;

    const uint64_t formatSize = ReadU32(data + 16);
    if (formatSize < 16)
        return false;
    // The data chunk header sits right after the format chunk; a huge format size must not wrap past the file.
    const uint64_t dataHeader = 20 + formatSize;
    if (dataHeader + 8 > size)
        return false;
    const unsigned char *chunk = data + dataHeader;
    if (memcmp(chunk, "data", 4) != 0)
        return false;

    const unsigned tag = ReadU16(data + 20);
    const unsigned channels = ReadU16(data + 22);
    const uint32_t rate = ReadU32(data + 24);
    const unsigned bits = ReadU16(data + 34);
    if (tag != 1 || channels < 1 || channels > 2 || rate == 0)
        return false;

    const uint64_t dataOffset = dataHeader + 8;
    uint64_t dataSize = ReadU32(chunk + 4);
    if (dataSize > size - dataOffset)
        dataSize = size - dataOffset;
    const bool eightBit = bits == 8;
    const uint64_t frameSize = uint64_t(channels) * (eightBit ? 1u : 2u);
    dataSize -= dataSize % frameSize;

    info.format = 0x1100u + (channels == 2 ? 2u : 0u) + (eightBit ? 0u : 1u);
    info.sampleRate = rate;
    info.channels = channels;
    info.bitsPerSample = bits;
    info.dataOffset = size_t(dataOffset);
    info.dataSize = size_t(dataSize);
    return true;
}

} // namespace QV
