// Texture names, parameters and the image loader's upload sequence.
#include "graphics/Texture.h"

#include "foundation/StringHash.h"
#include "graphics/Context.h"
#include "graphics/Image.h"
#include "graphics/ImageScaler.h"
#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace QV {

namespace {

// Parameter keys and values are compared by hash; `StringHash` is `constexpr`, so these are
// compile-time constants.
constexpr uint32_t kKeyFilter = StringHash("filter");
constexpr uint32_t kKeyRepeat = StringHash("repeat");
constexpr uint32_t kKeyPremultiply = StringHash("premultiply");
constexpr uint32_t kKeyManipulator = StringHash("manipulator");
constexpr uint32_t kKeyDownScale = StringHash("down_scale");

constexpr uint32_t kFilterNearest = StringHash("nearest");
constexpr uint32_t kFilterBilinear = StringHash("bilinear");
constexpr uint32_t kFilterBilinearMipmap = StringHash("bilinear_mipmap");
constexpr uint32_t kFilterTrilinearMipmap = StringHash("trilinear_mipmap");
constexpr uint32_t kFilterBilinear2x = StringHash("bilinear2x");
constexpr uint32_t kFilterDefault = StringHash("default");

constexpr uint32_t kRepeatClamp = StringHash("clamp");
constexpr uint32_t kRepeatRepeat = StringHash("repeat");

constexpr uint32_t kTrue = StringHash("true");

// A decimal integer text; values beyond 32 bits saturate instead of overflowing.
int32_t ParseDivisor(const char *text) {
    // Leading whitespace is skipped, and text without digits parses as 0. Example: "5000000000"
    // exceeds 32 bits and becomes `INT32_MAX`.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

} // namespace

Texture::~Texture() {
    Unload();
}

void Texture::Unload() {
    // A name of 0 means none was obtained, so there is nothing to delete.
    if (m_name != 0)
        RAL::DeleteTextures(1, &m_name);
}

bool Texture::Create() {
    // An existing name is reused, so a reload uploads into the same texture.
    if (m_name != 0)
        return true;
    RAL::GenTextures(1, &m_name);
    return m_name != 0;
}

void Texture::SetParameters(const ResourceParameter *parameters, unsigned count) {
    if (!parameters)
        return;
    // Entries apply in order, so a later entry with the same key overrides an earlier one.
    for (unsigned i = 0; i < count; ++i) {
        const ResourceParameter &p = parameters[i];
        if (p.key == 0)
            continue;
        if (p.key == kKeyFilter) {
            if (p.valueHash == kFilterNearest) {
                m_filter = RAL::TextureFilter::Nearest;
                m_mipmaps = false;
            } else if (p.valueHash == kFilterBilinear) {
                m_filter = RAL::TextureFilter::Bilinear;
                m_mipmaps = false;
            } else if (p.valueHash == kFilterBilinearMipmap) {
                m_filter = RAL::TextureFilter::BilinearMipmapNearest;
                m_mipmaps = true;
            } else if (p.valueHash == kFilterTrilinearMipmap) {
                m_filter = RAL::TextureFilter::Trilinear;
                m_mipmaps = true;
            } else if (p.valueHash == kFilterBilinear2x) {
                m_filter = RAL::TextureFilter::Bilinear;
                m_mipmaps = false;
                m_upscaleFactor = 2;
            } else if (p.valueHash == kFilterDefault) {
                // Mipmapping is turned on only where non-power-of-two mipmaps are supported.
                const bool mipmaps = RAL::IsNPOTMipmapSupported();
                m_filter = mipmaps ? RAL::TextureFilter::BilinearMipmapNearest : RAL::TextureFilter::Bilinear;
                m_mipmaps = mipmaps;
            }
        } else if (p.key == kKeyRepeat) {
            if (p.valueHash == kRepeatClamp)
                m_wrap = RAL::TextureWrap::ClampToEdge;
            else if (p.valueHash == kRepeatRepeat)
                m_wrap = RAL::TextureWrap::Repeat;
        } else if (p.key == kKeyPremultiply) {
            // Any value other than "true" turns premultiplying off.
            m_premultiply = p.valueHash == kTrue;
        } else if (p.key == kKeyManipulator) {
            // The value's hash itself becomes the manipulator id.
            m_manipulatorId = p.valueHash;
        } else if (p.key == kKeyDownScale) {
            // Unlike the other keys, this one is parsed from the value text, not its hash.
            m_downScaleDivisor = ParseDivisor(p.value.c_str());
        }
    }
}

void Texture2D::Bind() {
    if (m_padded)
        RAL::BindTextureScaled(m_name, m_coordinateScale);
    else
        RAL::BindTexture(m_name);
}

bool Texture2D::Load(const FileData &file) {
    return Load(file.GetData(), file.GetSize(), file.GetType());
}

bool Texture2D::GetRefusedSize(uint32_t &width, uint32_t &height) const {
    // A refused width of 0 means the last Load did not refuse for size. Load clears this at the
    // start of every call.
    if (m_refusedWidth == 0)
        return false;
    width = m_refusedWidth;
    height = m_refusedHeight;
    return true;
}

bool Texture2D::GetRefusedKindCap(const char *&kind, uint64_t &pixels) const {
    if (m_refusedWidth == 0 || !m_refusedKind)
        return false;
    kind = m_refusedKind;
    pixels = m_refusedKindPixels;
    return true;
}

bool IsPictureFileWithinCap(const char *path, uint64_t &bytes) {
    bytes = 0;
    FILE *file = path ? Platform::OpenRegularFile(path, bytes) : nullptr;
    // A missing path or an unopenable file counts as within the cap. `bytes` stays 0 unless
    // `OpenRegularFile` sets it.
    if (!file)
        return true;
    std::fclose(file);
    return bytes <= MaxPictureFileBytes(GetFileType(path));
}

void Texture2D::DecidePowerOfTwo(bool &squareNeeded, bool &powerOfTwoNeeded) const {
    // The non-square answer is read before IsNPOTSupported runs the probe: at the first texture load of a run
    // it is still unknown, so the first mipmapped texture is padded to a square.
    squareNeeded = m_mipmaps && !RAL::IsNonSquareMipmapSupported();
    powerOfTwoNeeded = (m_mipmaps && !RAL::IsNPOTMipmapSupported()) || !RAL::IsNPOTSupported();
    // Repeat wrapping adds its own power-of-two need where the device lacks non-power-of-two
    // repeat.
    if (m_wrap == RAL::TextureWrap::Repeat && !RAL::IsNPOTRepeatSupported())
        powerOfTwoNeeded = true;
}

bool Texture2D::Load(const unsigned char *data, size_t size, uint32_t fileType) {
    // The refusal record is cleared first, so the getters describe only this call.
    m_refusedWidth = m_refusedHeight = 0;
    m_refusedKind = nullptr;
    m_refusedKindPixels = 0;
    m_refusedBytes = 0;
    // The byte cap is checked before anything is decoded.
    if (uint64_t(size) > MaxPictureFileBytes(fileType)) {
        m_refusedBytes = size;
        return false;
    }
    ImageHeader header;
    // An unreadable header does not refuse the file; decoding decides later. Without a header,
    // though, the reduced path is never taken.
    const bool headerRead = ReadImageHeader(fileType, data, size, header) == 0;
    if (headerRead && IsImageTooLarge(fileType, header)) {
        m_refusedWidth = header.width;
        m_refusedHeight = header.height;
        const KindCap cap = KindCapExceeded(fileType, header);
        m_refusedKind = cap.name;
        m_refusedKindPixels = cap.pixels;
        return false;
    }
    const uint32_t maxWidth = uint32_t(RAL::GetMaxTextureWidth());
    const uint32_t maxHeight = uint32_t(RAL::GetMaxTextureHeight());
    // An upscale factor of 0 means none, treated as 1.
    const uint32_t factor = m_upscaleFactor != 0 ? m_upscaleFactor : 1u;
    // A picture larger than the largest texture is decoded already reduced to the block the steps below would
    // bring it to, so it is never held whole.
    const bool reduce =
        headerRead && (uint64_t(header.width) * factor > maxWidth || uint64_t(header.height) * factor > maxHeight);

    std_vector<unsigned char> pixels;
    unsigned width = 0;
    unsigned height = 0;
    Vector3D<unsigned int> size3(0u, 0u, 0u);
    bool decided = false;
    bool squareNeeded = false;
    bool powerOfTwoNeeded = false;
    bool paddedInDecode = false;
    Vector3D<float> paddingScale(1.0f, 1.0f, 1.0f);
    if (reduce) {
        const uint64_t enlargedWidth = uint64_t(header.width) * factor;
        const uint64_t enlargedHeight = uint64_t(header.height) * factor;
        // Enlarged sides that do not fit in 32 bits fail the load.
        if (enlargedWidth > 0xFFFFFFFFu || enlargedHeight > 0xFFFFFFFFu)
            return false;
        ImageReduction reduction;
        reduction.factor = factor;
        reduction.paddedWidth = uint32_t(enlargedWidth);
        reduction.paddedHeight = uint32_t(enlargedHeight);
        // Premultiplying happens inside the reduced decode here, where the normal path does it
        // after decoding.
        reduction.premultiply = m_premultiply && fileType != FileType_Jpeg;
        // Manipulators see the picture unpadded, as they would have; without them the power-of-two step is
        // decided now, and a padding goes into the reduction (the zeros averaged in as they would have been).
        if (!TextureManipulators::Instance().AppliesTo(*this)) {
            DecidePowerOfTwo(squareNeeded, powerOfTwoNeeded);
            decided = true;
            const uint32_t w = reduction.paddedWidth;
            const uint32_t h = reduction.paddedHeight;
            uint32_t fitWidth = 0;
            uint32_t fitHeight = 0;
            if (NeedsPowerOfTwoFit(w, h, powerOfTwoNeeded, squareNeeded, fitWidth, fitHeight) &&
                RAL::UsePaddingForNPOT()) {
                if (fitWidth == 0 || fitHeight == 0)
                    return false;
                reduction.paddedWidth = fitWidth;
                reduction.paddedHeight = fitHeight;
                paddedInDecode = true;
                // Example: w = 300 fitted to 512 gives a coordinate scale of 512 / 299.5 ≈ 1.7095
                // in s.
                paddingScale =
                    Vector3D<float>(float(fitWidth) / (float(w) - 0.5f), float(fitHeight) / (float(h) - 0.5f), 1.0f);
            }
        }
        // The decoded block is capped at the largest texture size on each side.
        reduction.width = reduction.paddedWidth < maxWidth ? reduction.paddedWidth : maxWidth;
        reduction.height = reduction.paddedHeight < maxHeight ? reduction.paddedHeight : maxHeight;
        if (DecodeImageReduced(fileType, data, size, reduction, pixels) != 0 || !Create())
            return false;
        width = reduction.width;
        height = reduction.height;
        // `m_size` records the enlarged picture size, not the reduced block.
        size3 = Vector3D<unsigned int>(uint32_t(enlargedWidth), uint32_t(enlargedHeight), 0u);
    } else {
        if (DecodeImage(fileType, data, size, pixels, width, height) != 0)
            return false;
        if (width == 0 || height == 0 || !Create())
            return false;

        // A JPEG is opaque throughout: nothing to premultiply.
        if (m_premultiply && fileType != FileType_Jpeg)
            PremultiplyAlpha(pixels.Data(), uint64_t(width) * height);

        // Upscaling uses the simple scaler. Example: factor 2 turns 100 × 60 into 200 × 120,
        // failing if a side would exceed 32 bits.
        if (m_upscaleFactor != 0) {
            const uint64_t upWidth = uint64_t(m_upscaleFactor) * width;
            const uint64_t upHeight = uint64_t(m_upscaleFactor) * height;
            ImageScaler_Simple simple;
            if (upWidth > 0xFFFFFFFFu || upHeight > 0xFFFFFFFFu ||
                !ResampleImage(simple, pixels, width, height, uint32_t(upWidth), uint32_t(upHeight)))
                return false;
        }
        size3 = Vector3D<unsigned int>(width, height, 0u);
    }
    // `m_size` is set before the manipulators run and stays even if a later step fails.
    m_size = size3;

    // Manipulators may change these for this upload only.
    KeepValue<RAL::TextureFilter> keepFilter(m_filter);
    KeepValue<bool> keepMipmaps(m_mipmaps);
    KeepValue<RAL::TextureWrap> keepWrap(m_wrap);
    KeepValue<float> keepScale(m_scale);
    KeepValue<int32_t> keepDivisor(m_downScaleDivisor);

    // Manipulators may replace the pixels and change width and height.
    TextureManipulators::Instance().Apply(*this, width, height, pixels);
    // A manipulator that left a size its pixels do not cover would make every later step read past the block.
    if (width == 0 || height == 0 || uint64_t(pixels.Size()) < uint64_t(width) * height * 4u)
        return false;

    if (!decided)
        DecidePowerOfTwo(squareNeeded, powerOfTwoNeeded);

    Bind();
    RAL::SetTextureFilter(m_filter);
    RAL::SetGenerateMipmap(m_mipmaps);
    RAL::SetTextureWrap(m_wrap, m_wrap);

    // Power-of-two sides, then the largest texture size, in one bounded step: a thin image fitted to a square is
    // never built beyond the size it is reduced to. A reduced decode has done both already when it padded.
    if (paddedInDecode) {
        // The padding done during decode already set the size, so only the flag and coordinate
        // scale are recorded.
        m_padded = true;
        m_coordinateScale = paddingScale;
    } else if (!FitWithinMaxSize(pixels, width, height, powerOfTwoNeeded, squareNeeded, RAL::UsePaddingForNPOT(),
                                 maxWidth, maxHeight, m_padded, m_coordinateScale)) {
        return false;
    }

    RAL::GetError(); // clears errors left by earlier calls

    uint32_t reducedWidth = 0;
    uint32_t reducedHeight = 0;
    // The down-scale divisor is applied after fitting, box-averaging the fitted block when
    // `GetReducedSize` reports a smaller size.
    if (GetReducedSize(width, height, m_downScaleDivisor, reducedWidth, reducedHeight)) {
        ImageScaler_BoxAvg box;
        if (!ResampleImage(box, pixels, width, height, reducedWidth, reducedHeight))
            return false;
    }
    // Prepared and uploaded with the final width and height after every resize.
    RAL::PrepareTexImage(int(width), int(height), RAL::TextureFormat::RGBA, RAL::PixelType::UnsignedByte,
                         pixels.Data());
    RAL::TexImage2D(RAL::TextureFormat::RGBA, int(width), int(height), RAL::PixelType::UnsignedByte, pixels.Data());
    // An OpenGL error of the upload does not change the result.
    return true;
}

} // namespace QV
