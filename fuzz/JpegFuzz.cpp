// Runs the JPEG decoder over arbitrary bytes: baseline and progressive files, damaged ones that load with a
// warning, and those it must refuse.
#include "graphics/ImageDecode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std_vector<unsigned char> pixels;
    unsigned width = 0;
    unsigned height = 0;
    if (QV::DecodeJPEG(pixels, width, height, data, size) != 0) {
        if (pixels.Size() != 0 || width != 0 || height != 0)
            __builtin_trap();
        return 0;
    }
    if (width == 0 || height == 0 || pixels.Size() != width * height * 4u)
        __builtin_trap();
    return 0;
}
