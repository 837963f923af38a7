// Runs the texture loader's decode path without OpenGL over arbitrary bytes: PNG, JPEG and DDS decoding, then the
// CPU steps that prepare an upload (premultiplying, padding within the size limit and the divisor reduction), and the
// decoders that reduce a picture while they read it.
#include "foundation/Files.h"
#include "graphics/Dds.h"
#include "graphics/Image.h"
#include "graphics/ImageDecode.h"
#include "graphics/ImageScaler.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace {

// A reduction of the picture the header announces to about half its sides, enlarged and premultiplied as the input's
// length picks, on pictures small enough to keep each run quick.
bool PickReduction(const QV::ImageHeader &header, size_t size, QV::ImageReduction &reduction) {
    if (uint64_t(header.width) * header.height > 512u * 512u)
        return false;
    reduction.factor = (size & 4) != 0 ? 2 : 1;
    reduction.paddedWidth = header.width * reduction.factor + ((size & 8) != 0 ? 3 : 0);
    reduction.paddedHeight = header.height * reduction.factor;
    reduction.width = reduction.paddedWidth / 2 != 0 ? reduction.paddedWidth / 2 : 1;
    reduction.height = reduction.paddedHeight / 2 != 0 ? reduction.paddedHeight / 2 : 1;
    reduction.premultiply = (size & 16) != 0;
    return QV::IsValidReduction(reduction, header.width, header.height);
}

void CheckReduced(int result, const std_vector<unsigned char> &pixels, const QV::ImageReduction &reduction) {
    if (result == 0 && pixels.Size() != uint64_t(reduction.width) * reduction.height * 4u)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QV::ImageHeader header;
    QV::ImageReduction reduction;
    if (ReadPngHeader(data, size, header) == 0 && PickReduction(header, size, reduction)) {
        std_vector<unsigned char> pixels;
        CheckReduced(decodePNGReduced(pixels, reduction, data, size), pixels, reduction);
    }
    header = QV::ImageHeader();
    reduction = QV::ImageReduction();
    if (QV::ReadJpegHeader(data, size, header) == 0 && PickReduction(header, size, reduction)) {
        std_vector<unsigned char> pixels;
        CheckReduced(QV::DecodeJPEGReduced(pixels, reduction, data, size), pixels, reduction);
    }
    header = QV::ImageHeader();
    reduction = QV::ImageReduction();
    if (QV::ReadDdsHeader(data, size, header) == 0 && PickReduction(header, size, reduction)) {
        std_vector<unsigned char> pixels;
        CheckReduced(QV::DecodeDDSReduced(pixels, reduction, data, size), pixels, reduction);
    }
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
