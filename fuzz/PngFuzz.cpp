// Runs the PNG decoder over arbitrary bytes: every colour type, bit depth and interlacing, through whichever of
// libpng's readers the file takes.
#include "graphics/ImageDecode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std_vector<unsigned char> pixels;
    unsigned width = 0;
    unsigned height = 0;
    if (decodePNG(pixels, width, height, data, size) != 0) {
        if (pixels.Size() != 0 || width != 0 || height != 0)
            __builtin_trap();
        return 0;
    }
    if (width == 0 || height == 0 || pixels.Size() != width * height * 4u)
        __builtin_trap();
    return 0;
}
