// Feeds arbitrary bytes to the WAV reader: it must accept or refuse, never read outside the image, and what it
// accepts must lie inside the image in whole frames.
#include "audio/Wav.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QV::WavInfo info;
    if (QV::ParseWav(data, size, info)) {
        const size_t frame = info.channels * (info.bitsPerSample == 8 ? 1u : 2u);
        if (info.dataOffset + info.dataSize > size || info.dataSize % frame != 0)
            abort();
    }
    return 0;
}
