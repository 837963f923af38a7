// Runs the texture loader's decode path without OpenGL over arbitrary bytes: PNG, JPEG and DDS decoding, then the
// CPU steps that prepare an upload (premultiplying, padding within the size limit and the divisor reduction).
#include "foundation/Files.h"
#include "graphics/Image.h"
#include "graphics/ImageScaler.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    for (uint32_t type : {uint32_t(QV::FileType_Png), uint32_t(QV::FileType_Jpeg), uint32_t(QV::FileType_Dds)}) {
        std_vector<unsigned char> pixels;
        unsigned width = 0;
        unsigned height = 0;
        if (QV::DecodeImage(type, data, size, pixels, width, height) != 0)
            continue;
        if (pixels.Size() != width * height * 4u)
            __builtin_trap();
        // The upload steps on images small enough to keep each run quick.
        if (uint64_t(width) * height > 256u * 256u)
            continue;
        QV::PremultiplyAlpha(pixels.Data(), uint64_t(width) * height);
        bool padded = false;
        QV::Vector3D<float> scale(1.0f, 1.0f, 1.0f);
        uint32_t w = width;
        uint32_t h = height;
        const bool square = (size & 1) != 0;
        if (!QV::FitWithinMaxSize(pixels, w, h, true, square, (size & 2) != 0, 64, 64, padded, scale))
            continue;
        uint32_t rw = 0;
        uint32_t rh = 0;
        if (QV::GetReducedSize(w, h, 3, rw, rh)) {
            QV::ImageScaler_BoxAvg box;
            QV::ResampleImage(box, pixels, w, h, rw, rh);
        }
    }
    return 0;
}
