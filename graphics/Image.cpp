// Decoding dispatch, premultiplication, the resampling steps before an upload, the manipulator registry, colour
// strips and colour texts.
#include "graphics/Image.h"

#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "graphics/Dds.h"
#include "graphics/ImageDecode.h"
#include "graphics/ImageScaler.h"
#include "graphics/Texture.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QV {

namespace {

// Clearing the lowest set bit with n & (n - 1) leaves zero only when n had a single bit, so 8 & 7
// is 0 but 6 & 5 is 4. Zero is excluded first because 0 & 0xFFFFFFFF is also 0.
bool IsPowerOfTwo(uint32_t n) {
    return n != 0 && (n & (n - 1u)) == 0;
}

} // namespace

// Each decoder's result is passed on unchanged, so a PNG failure still carries its PngError code.
// Only an unknown file type gets -1 from here.
int DecodeImage(uint32_t fileType, const unsigned char *data, size_t size, std_vector<unsigned char> &pixels,
                unsigned &width, unsigned &height) {
    switch (fileType) {
    case FileType_Png:
        return decodePNG(pixels, width, height, data, size);
    case FileType_Jpeg:
        return DecodeJPEG(pixels, width, height, data, size);
    case FileType_Dds:
        return DecodeDDS(pixels, width, height, data, size);
    default:
        return -1;
    }
}

int ReadImageHeader(uint32_t fileType, const unsigned char *data, size_t size, ImageHeader &header) {
    switch (fileType) {
    case FileType_Png:
        return ReadPngHeader(data, size, header);
    case FileType_Jpeg:
        return ReadJpegHeader(data, size, header);
    case FileType_Dds:
        return ReadDdsHeader(data, size, header);
    default:
        return -1;
    }
}

// The zero tests are needed because IsWithinSourceCaps is itself false for a zero side, which
// would otherwise be reported as too large.
bool IsImageTooLarge(uint32_t fileType, const ImageHeader &header) {
    // A zero side is damage, which decoding reports, not size.
    return header.width != 0 && header.height != 0 && !IsWithinSourceCaps(fileType, header);
}

int DecodeImageReduced(uint32_t fileType, const unsigned char *data, size_t size, const ImageReduction &reduction,
                       std_vector<unsigned char> &pixels) {
    switch (fileType) {
    case FileType_Png:
        return decodePNGReduced(pixels, reduction, data, size);
    case FileType_Jpeg:
        return DecodeJPEGReduced(pixels, reduction, data, size);
    case FileType_Dds:
        return DecodeDDSReduced(pixels, reduction, data, size);
    default:
        return -1;
    }
}

void PremultiplyAlpha(unsigned char *pixels, uint64_t count) {
    // (c x (a + 1)) >> 8 is already c for alpha 255 and 0 for alpha 0, so four pixels at a time take the formula
    // alone: the channels widened to 16 bits (the product stays below 2^16), each pixel's alpha + 1 spread over its
    // four lanes, and the alpha bytes put back as they were.
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i alphaBytes = _mm_set1_epi32(int32_t(0xFF000000u));
    // Each pass takes 16 bytes (four pixels) and lowers count, so the scalar loop below finishes
    // the remaining count % 4 pixels.
    for (; count >= 4; count -= 4, pixels += 16) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels));
        __m128i low = _mm_unpacklo_epi8(four, zero);
        __m128i high = _mm_unpackhi_epi8(four, zero);
        // The shuffles copy 16-bit lane 3 (the first pixel's alpha) over lanes 0 to 3, and lane 7
        // over lanes 4 to 7. Adding one gives a + 1 in every lane of the pixel.
        const __m128i lowAlpha = _mm_add_epi16(
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(low, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3)), one);
        const __m128i highAlpha = _mm_add_epi16(
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(high, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3)), one);
        // The largest product, 255 x 256 = 65280, fits an unsigned 16-bit lane, and the logical
        // shift keeps it unsigned. For c = 200 and a = 128: 200 x 129 = 25800, and 25800 >> 8 =
        // 100.
        low = _mm_srli_epi16(_mm_mullo_epi16(low, lowAlpha), 8);
        high = _mm_srli_epi16(_mm_mullo_epi16(high, highAlpha), 8);
        // The alpha lanes went through the formula as well: alpha 128 became 128 x 129 >> 8 = 64.
        // The mask therefore drops them here, and the OR restores the loaded alpha bytes.
        const __m128i colours = _mm_andnot_si128(alphaBytes, _mm_packus_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels), _mm_or_si128(colours, _mm_and_si128(four, alphaBytes)));
    }
#endif
    // Alpha 255 and alpha 0 are skipped or cleared directly, matching what the formula gives for
    // them.
    for (uint64_t i = 0; i < count; ++i, pixels += 4) {
        const uint32_t a = pixels[3];
        if (a == 255)
            continue;
        if (a == 0) {
            pixels[0] = pixels[1] = pixels[2] = 0;
            continue;
        }
        pixels[0] = uint8_t((pixels[0] * (a + 1u)) >> 8);
        pixels[1] = uint8_t((pixels[1] * (a + 1u)) >> 8);
        pixels[2] = uint8_t((pixels[2] * (a + 1u)) >> 8);
    }
}

bool ResampleImage(ImageScaler &scaler, std_vector<unsigned char> &pixels, uint32_t &width, uint32_t &height,
                   uint32_t newWidth, uint32_t newHeight) {
    // The check guards the reinterpretation below as width x height 32-bit pixels. It is done in
    // 64 bits so that large sides cannot wrap.
    if (uint64_t(pixels.Size()) < uint64_t(width) * height * 4u)
        return false;
    uint32_t *block = nullptr;
    // When Setup refuses, the vector, width and height are all left as they were.
    if (!scaler.Setup(block, newWidth, newHeight, reinterpret_cast<const uint32_t *>(pixels.Data()), width, height))
        return false;
    // Each step hands over a new block and frees the old one.
    pixels.FreeData();
    pixels.Attach(reinterpret_cast<unsigned char *>(block), newWidth * newHeight * 4u);
    width = newWidth;
    height = newHeight;
    return true;
}

// The fitted size is written even when no fit is needed, because FitWithinMaxSize compares it
// against the limit. For example, 300 x 200 with a square needed gives 512 and 256, then 512 x
// 512, and the result is true.
bool NeedsPowerOfTwoFit(uint32_t width, uint32_t height, bool powerOfTwoNeeded, bool squareNeeded, uint32_t &fitWidth,
                        uint32_t &fitHeight) {
    fitWidth = NextPowerOfTwo(width);
    fitHeight = NextPowerOfTwo(height);
    if (fitWidth == 0 || fitHeight == 0)
        fitWidth = fitHeight = 0; // a side above 2^31 has no power of two in 32 bits
    else if (squareNeeded)
        fitWidth = fitHeight = fitWidth > fitHeight ? fitWidth : fitHeight;
    // IsPowerOfTwo(0) is false, so a zero side counts as not a power of two.
    const bool notPowerOfTwo = !IsPowerOfTwo(width) || !IsPowerOfTwo(height);
    return (powerOfTwoNeeded && notPowerOfTwo) || (squareNeeded && width != height);
}

bool FitToPowerOfTwo(std_vector<unsigned char> &pixels, uint32_t &width, uint32_t &height, bool powerOfTwoNeeded,
                     bool squareNeeded, bool usePadding, bool &padded, Vector3D<float> &coordinateScale) {
    uint32_t newWidth = 0;
    uint32_t newHeight = 0;
    // Returning early leaves padded and coordinateScale untouched, so the caller's values stand.
    if (!NeedsPowerOfTwoFit(width, height, powerOfTwoNeeded, squareNeeded, newWidth, newHeight))
        return true;
    if (newWidth == 0 || newHeight == 0)
        return false;
    // The cap is checked before any block of the fitted size is allocated.
    if (uint64_t(newWidth) * newHeight * 4u > MaxFittedImageBytes)
        return false;
    // The crop scaler's inverse ratios become the texture-coordinate scale, so sampling stays
    // inside the copied image.
    if (usePadding) {
        ImageScaler_Crop crop;
        if (!ResampleImage(crop, pixels, width, height, newWidth, newHeight))
            return false;
        padded = true;
        coordinateScale = Vector3D<float>(crop.GetInverseRatioX(), crop.GetInverseRatioY(), 1.0f);
        return true;
    }
    // Box-averaging stretches the image over the whole fitted block, so padded and coordinateScale
    // are not touched.
    ImageScaler_BoxAvg box;
    return ResampleImage(box, pixels, width, height, newWidth, newHeight);
}

bool FitWithinMaxSize(std_vector<unsigned char> &pixels, uint32_t &width, uint32_t &height, bool powerOfTwoNeeded,
                      bool squareNeeded, bool usePadding, uint32_t maxWidth, uint32_t maxHeight, bool &padded,
                      Vector3D<float> &coordinateScale) {
    uint32_t fitWidth = 0;
    uint32_t fitHeight = 0;
    // For example, 1000 x 600 needing power-of-two sides fits 1024 x 1024. Within a 2048 x 2048
    // limit this takes the two-step path below.
    const bool fit = NeedsPowerOfTwoFit(width, height, powerOfTwoNeeded, squareNeeded, fitWidth, fitHeight);
    const bool beyondLimit = fitWidth > maxWidth || fitHeight > maxHeight;
    const bool blockTooLarge = uint64_t(fitWidth) * fitHeight * 4u > MaxFittedImageBytes;
    // When the fitted size stays within the limit, or (without padding) its block is of a size that is built
    // anyway, the two steps run one after the other, as they always did.
    if (!fit || fitWidth == 0 || fitHeight == 0 || !beyondLimit || (!usePadding && !blockTooLarge)) {
        if (fit && !FitToPowerOfTwo(pixels, width, height, powerOfTwoNeeded, squareNeeded, usePadding, padded,
                                    coordinateScale))
            return false;
        return ClampToMaxSize(pixels, width, height, maxWidth, maxHeight);
    }
    // The fitted block would only be box-averaged down to the limit: average the image (with its zero padding)
    // straight into the clamped size. A 15342 x 3 image squared would otherwise build 16384 x 16384 pixels (1 GiB)
    // to keep 2048 x 2048 of them.
    uint32_t newWidth = fitWidth < maxWidth ? fitWidth : maxWidth;
    uint32_t newHeight = fitHeight < maxHeight ? fitHeight : maxHeight;
    if (uint64_t(newWidth) * newHeight * 4u > MaxFittedImageBytes)
        return false;
    // Without padding, the original image is averaged straight into the clamped size, so the
    // fitted block is never built.
    if (!usePadding) {
        ImageScaler_BoxAvg box;
        return ResampleImage(box, pixels, width, height, newWidth, newHeight);
    }
    // This check is repeated because this path calls Setup itself instead of going through
    // ResampleImage.
    if (uint64_t(pixels.Size()) < uint64_t(width) * height * 4u)
        return false;
    // The scaler is given the real size, while Setup below is given the fitted size as the source
    // size. That difference is what makes the area outside the image count as zero padding.
    ImageScaler_PaddedBoxAvg box(width, height);
    uint32_t *block = nullptr;
    if (!box.Setup(block, newWidth, newHeight, reinterpret_cast<const uint32_t *>(pixels.Data()), fitWidth, fitHeight))
        return false;
    pixels.FreeData();
    pixels.Attach(reinterpret_cast<unsigned char *>(block), newWidth * newHeight * 4u);
    width = newWidth;
    height = newHeight;
    padded = true;
    // The padding scales replace the crop ratios that FitToPowerOfTwo would have set.
    coordinateScale = Vector3D<float>(box.GetPaddingScaleX(), box.GetPaddingScaleY(), 1.0f);
    return true;
}

bool ClampToMaxSize(std_vector<unsigned char> &pixels, uint32_t &width, uint32_t &height, uint32_t maxWidth,
                    uint32_t maxHeight) {
    // Each side is clamped on its own. For example, 4096 x 1024 under a 2048 x 2048 limit becomes
    // 2048 x 1024, and the aspect ratio goes from 4:1 to 2:1.
    if (width <= maxWidth && height <= maxHeight)
        return true;
    ImageScaler_BoxAvg box;
    return ResampleImage(box, pixels, width, height, width < maxWidth ? width : maxWidth,
                         height < maxHeight ? height : maxHeight);
}

bool GetReducedSize(uint32_t width, uint32_t height, int32_t divisor, uint32_t &reducedWidth, uint32_t &reducedHeight) {
    // Refusing divisors below 2 also keeps a negative divisor from being cast to a huge unsigned
    // value below.
    if (divisor < 2 || width < 128u || height < 128u)
        return false;
    // A divisor larger than a side would leave nothing to upload: keep at least one pixel.
    reducedWidth = width / uint32_t(divisor);
    reducedHeight = height / uint32_t(divisor);
    if (reducedWidth == 0)
        reducedWidth = 1;
    if (reducedHeight == 0)
        reducedHeight = 1;
    return true;
}

TextureManipulators &TextureManipulators::Instance() {
    // The function-local static is built on the first call, and C++ makes that first
    // initialisation thread-safe.
    static TextureManipulators instance;
    return instance;
}

bool TextureManipulators::AppliesTo(const Texture &texture) const {
    const uint32_t id = texture.GetManipulatorId();
    // Id 0 means the texture asks for no manipulator, so it never matches a registered one.
    if (id == 0)
        return false;
    for (unsigned i = 0; i < m_manipulators.GetCount(); ++i) {
        const TextureManipulator *manipulator = m_manipulators.At(i);
        if (manipulator && manipulator->GetId() == id)
            return true;
    }
    return false;
}

uint32_t TextureManipulators::Apply(Texture &texture, uint32_t &width, uint32_t &height,
                                    std_vector<unsigned char> &pixels) {
    const uint32_t id = texture.GetManipulatorId();
    const unsigned count = m_manipulators.GetCount();
    if (id == 0 || count == 0)
        return 0;
    // Several manipulators may share an id. Each one runs in turn on the pixels and size left by
    // the one before.
    for (unsigned i = 0; i < count; ++i) {
        TextureManipulator *manipulator = m_manipulators.At(i);
        if (manipulator && manipulator->GetId() == id)
            manipulator->Apply(texture, width, height, pixels);
    }
    return count;
}

unsigned LoadColorStrip(const char *fileName, Color4b *&colours) {
    if (!fileName)
        return 0;
    uint64_t bytes = 0;
    // The file's size is checked through the resolved resource path before the file itself is
    // loaded.
    if (!IsPictureFileWithinCap(PathBuilder::Instance().GetPath(fileName, PathKind_Res).c_str(), bytes))
        return 0;
    FileData file(fileName, PathKind_Res);
    // Only a file whose type is reported as PNG is accepted, and an empty file is refused.
    if (file.GetSize() == 0 || file.GetType() != FileType_Png)
        return 0;
    std_vector<unsigned char> pixels;
    unsigned width = 0;
    unsigned height = 0;
    if (decodePNG(pixels, width, height, file.GetData(), file.GetSize()) != 0)
        return 0;
    // Either side may be 1, so a 1 x 1 PNG yields a strip with one colour.
    if (width != 1 && height != 1)
        return 0;
    // Since one side is 1, the count is the length of the other side.
    const unsigned count = width * height;
    Color4b *strip = new Color4b[count];
    const unsigned char *p = pixels.Data();
    // The decoded bytes are RGBA, four per pixel, in row order. This makes the order left to
    // right, or top to bottom.
    for (unsigned i = 0; i < count; ++i, p += 4)
        strip[i] = Color4b(p[0], p[1], p[2], p[3]);
    colours = strip;
    return count;
}

void ParseColor4b(const char *text, Color4b &colour) {
    // Scanned into full-sized integers: "%x" writes an unsigned int, never a byte.
    unsigned int c[4] = {255u, 255u, 255u, 255u};
    // sscanf stops at the first mismatch, leaving later components at 255. "#ff0000" gives opaque
    // red, and a text without "#" stays opaque white. Each %02x reads at most two hex digits, so
    // "#f" sets red to 15.
    if (text)
        std::sscanf(text, "#%02x%02x%02x%02x", &c[0], &c[1], &c[2], &c[3]);
    // The two-digit limit keeps every component within 0 to 255, so the byte casts lose nothing.
    colour = Color4b(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3]));
}

} // namespace QV
