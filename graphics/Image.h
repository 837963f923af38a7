// The image side of the texture loader: decoding by file type, premultiplied alpha, the registry of texture
// manipulators, the power-of-two and size steps before an upload, colour strips and colour texts. Used by
// `QV::Texture2D::Load`, the fonts, the particles and the game's colour ramps.
#pragma once

#include "foundation/Array.h"
#include "foundation/Color4b.h"
#include "foundation/MathUtil.h"
#include "foundation/Vector.h"
#include "graphics/ImageDecode.h"

#include <cstddef>
#include <cstdint>

namespace QV {

class ImageScaler;
class Texture;

// Decodes PNG (1), DDS (2) or JPEG (3) file bytes (FileType codes) into RGBA pixels. 0 on success; otherwise the
// decoder's non-zero result, or -1 for another file type.
int DecodeImage(uint32_t fileType, const unsigned char *data, size_t size, std_vector<unsigned char> &pixels,
                unsigned &width, unsigned &height);

// Reads the picture's size from the header of PNG (1), DDS (2) or JPEG (3) file bytes without decoding it. 0 on
// success; non-zero when the header cannot be read or the file type is another.
int ReadImageHeader(uint32_t fileType, const unsigned char *data, size_t size, ImageHeader &header);

// Whether the decoders refuse a picture for its size alone (IsWithinSourceCaps). A zero side is damage, not size.
bool IsImageTooLarge(uint32_t fileType, const ImageHeader &header);

// Decodes PNG, DDS or JPEG file bytes straight into a reduction of the picture (DecodeJPEGReduced,
// decodePNGReduced, DecodeDDSReduced). 0 on success; otherwise the decoder's non-zero result, or -1 for another
// file type.
int DecodeImageReduced(uint32_t fileType, const unsigned char *data, size_t size, const ImageReduction &reduction,
                       std_vector<unsigned char> &pixels);

// Multiplies R, G and B of count RGBA pixels by their alpha in place: alpha 255 keeps the pixel, alpha 0 clears
// it, otherwise c becomes (c x (a + 1)) >> 8.
void PremultiplyAlpha(unsigned char *pixels, uint64_t count);

// Resamples the width x height image held in pixels to newWidth x newHeight with the scaler, replacing the block
// and the size. False, with the image unchanged, when the vector holds fewer bytes than the size says or the
// scaler refuses (a zero or oversized side, no memory).
bool ResampleImage(ImageScaler &scaler, std_vector<unsigned char> &pixels, uint32_t &width, uint32_t &height,
                   uint32_t newWidth, uint32_t newHeight);

// The largest pixel block the power-of-two steps build: 64 MiB, a 4096 x 4096 RGBA image. Larger fitted sizes are
// refused rather than allocated; the texture loader's own limit (2048 x 2048, 16 MiB) keeps its blocks below it.
constexpr uint64_t MaxFittedImageBytes = uint64_t(64) << 20;

// The power-of-two step's one decision: whether a width x height image must be fitted (power-of-two sides needed and
// a side is not one, or a square needed and the sides differ), with the fitted size: each side's next power of two,
// both the larger one for a square (0 for a side above 2^31, which has none in 32 bits).
bool NeedsPowerOfTwoFit(uint32_t width, uint32_t height, bool powerOfTwoNeeded, bool squareNeeded, uint32_t &fitWidth,
                        uint32_t &fitHeight);

// Step before an upload: when power-of-two sides are needed and a side is not one, or a square is needed and the
// sides differ, the image goes into the next power-of-two size (both sides the larger one for a square). With
// padding it is copied into the top-left corner of a zeroed block, padded is set and coordinateScale becomes
// (new width / (width - 0.5), new height / (height - 0.5), 1); without padding it is box-averaged. False when
// the new block would exceed MaxFittedImageBytes or a resampling fails.
bool FitToPowerOfTwo(std_vector<unsigned char> &pixels, uint32_t &width, uint32_t &height, bool powerOfTwoNeeded,
                     bool squareNeeded, bool usePadding, bool &padded, Vector3D<float> &coordinateScale);

// Box-averages an image whose width or height exceeds the limit to (min(width, maxWidth), min(height,
// maxHeight)): each side on its own, so the aspect may change. False only when the resampling fails.
bool ClampToMaxSize(std_vector<unsigned char> &pixels, uint32_t &width, uint32_t &height, uint32_t maxWidth,
                    uint32_t maxHeight);

// FitToPowerOfTwo followed by ClampToMaxSize, with their results, but without building a fitted block only to
// reduce it: a fitted size beyond maxWidth or maxHeight is box-averaged (with padding: with its zero padding)
// straight into the clamped size in one step. Without padding that happens only where the fitted block would exceed
// MaxFittedImageBytes; smaller ones keep the two steps. False when a resampling fails.
bool FitWithinMaxSize(std_vector<unsigned char> &pixels, uint32_t &width, uint32_t &height, bool powerOfTwoNeeded,
                      bool squareNeeded, bool usePadding, uint32_t maxWidth, uint32_t maxHeight, bool &padded,
                      Vector3D<float> &coordinateScale);

// The size of the reduced upload for a down-scale divisor: false (upload unreduced) when the divisor is below 2 or
// a side is below 128; otherwise the sides divided by the divisor, each at least 1.
bool GetReducedSize(uint32_t width, uint32_t height, int32_t divisor, uint32_t &reducedWidth, uint32_t &reducedHeight);

// Changes a texture's pixels while it loads (after decoding and enlarging, before the power-of-two steps). It may
// replace the pixels and the size, and may change the texture's filter, mipmap flag, wrap, scale and down-scale
// divisor for this upload only.
class TextureManipulator {
public:
    explicit TextureManipulator(uint32_t id) : m_id(id) {}
    virtual void Apply(Texture &texture, uint32_t &width, uint32_t &height, std_vector<unsigned char> &pixels) = 0;
    virtual ~TextureManipulator() = default;

    uint32_t GetId() const { return m_id; }

private:
    uint32_t m_id;
};

// The registry of texture manipulators; it owns them. Empty unless something registers one.
class TextureManipulators {
public:
    static TextureManipulators &Instance();

    // Takes ownership.
    void Add(TextureManipulator *manipulator) { m_manipulators.Add(manipulator); }
    // Deletes every registered manipulator.
    void Clear() { m_manipulators.Clear(); }

    // Runs every manipulator whose id is the texture's manipulator id, in registration order. 0 when the texture
    // has no manipulator id or the registry is empty; otherwise the number of registered manipulators.
    uint32_t Apply(Texture &texture, uint32_t &width, uint32_t &height, std_vector<unsigned char> &pixels);
    // Whether Apply would run any manipulator on the texture.
    bool AppliesTo(const Texture &texture) const;

private:
    Array<TextureManipulator *, DeletePolicy_Delete> m_manipulators;
};

// Reads a PNG exactly one pixel wide or one pixel high from the resource folder as a colour ramp: colours
// becomes a new[] array (the caller delete[]s it) of the pixels in order. The count; 0 on any failure, with
// colours untouched.
unsigned LoadColorStrip(const char *fileName, Color4b *&colours);

// Parses "#rrggbbaa" (hexadecimal); components missing from the text are 255.
void ParseColor4b(const char *text, Color4b &colour);

} // namespace QV
