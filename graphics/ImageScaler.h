// Resamplers of the texture loader: nearest-neighbour enlargement (`QV::ImageScaler_Simple`), box-average
// reduction (`QV::ImageScaler_BoxAvg`) and padding or cropping into a larger block (`QV::ImageScaler_Crop`).
// Each is created on the stack for one resampling of 32-bit RGBA pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QV {

// A block for pixels, released with free. A block of at least one huge page is aligned to one and backed by huge
// pages (as HugePageAdvisedBytes tells) where the system offers them: a picture's block is written once right after it
// is allocated, and touching it a 4 KiB page at a time can cost more than decoding into it.
void *AllocatePixelBlock(size_t bytes);

inline constexpr size_t HugePageBytes = size_t(2) << 20;

// The size AllocatePixelBlock allocates a block of `bytes` with on huge pages: rounded up to whole huge pages where
// that wastes at most 1/8 of the block; 0 where it would waste more (a block just over 2 MiB would take two huge pages
// resident, twice its size) or the block is smaller than one, for an ordinary allocation.
size_t HugePageBlockBytes(size_t bytes);

// How much of a block of `bytes` AllocatePixelBlock puts on huge pages: the rounded size where HugePageBlockBytes
// rounds it; otherwise the whole huge pages the block holds (from its start, which is aligned to one), the tail on
// ordinary pages; 0 for a block smaller than one huge page.
size_t HugePageAdvisedBytes(size_t bytes);

class ImageScaler {
public:
    ImageScaler() = default;
    ImageScaler(const ImageScaler &) = delete;
    ImageScaler &operator=(const ImageScaler &) = delete;
    virtual ~ImageScaler() = default;

    // Resamples source (sourceWidth x sourceHeight) into destination (destinationWidth x destinationHeight). When
    // destination is null a block is allocated with AllocatePixelBlock (the caller frees it with free). False, with
    // nothing allocated, when the source is missing, a side is 0, or the destination would exceed MaxScaledPixels.
    virtual bool Setup(uint32_t *&destination, uint32_t &destinationWidth, uint32_t &destinationHeight,
                       const uint32_t *source, uint32_t sourceWidth, uint32_t sourceHeight);

    bool IsOk() const { return m_ok; }
    float GetInverseRatioX() const { return m_inverseRatioX; }
    float GetInverseRatioY() const { return m_inverseRatioY; }

    // The largest destination a scaler produces: the largest pixel count whose byte count still fits 32 bits.
    static constexpr uint64_t MaxScaledPixels = (uint64_t(1) << 30) - 1u;

protected:
    virtual void Scale() = 0;

    const uint32_t *m_source = nullptr;
    uint32_t *m_destination = nullptr;
    uint32_t m_destinationWidth = 0;
    uint32_t m_destinationHeight = 0;
    uint32_t m_sourceWidth = 0;
    uint32_t m_sourceHeight = 0;
    // Counts in 64 bits: a product of two 32-bit sides may not fit 32.
    uint64_t m_destinationCount = 0;
    uint64_t m_sourceCount = 0;
    uint64_t m_destinationBytes = 0;
    uint64_t m_sourceBytes = 0;
    float m_ratioX = 1.0f;
    float m_ratioY = 1.0f;
    float m_inverseRatioX = 0.0f;
    float m_inverseRatioY = 0.0f;
    bool m_ok = false;
};

// Nearest neighbour; the exact 2x enlargement copies each pixel into a 2 x 2 block.
class ImageScaler_Simple : public ImageScaler {
protected:
    void Scale() override;
};

// Each destination pixel averages a box of source pixels whose first pixel counts twice.
class ImageScaler_BoxAvg : public ImageScaler {
protected:
    void Scale() override;
};

// The box average of a block padded with zeros, without the padded block: Setup's source is the padded size, and
// the pointer holds only its top-left storedWidth x storedHeight pixels (rows of storedWidth). The result is the one
// of padding with ImageScaler_Crop and box-averaging that, and the padding's texture-coordinate scale is what the
// Crop would have set. Used when the padded size would exceed the largest texture, which reduces it anyway. Setup
// fails when the stored size does not lie inside the padded one.
class ImageScaler_PaddedBoxAvg : public ImageScaler {
public:
    ImageScaler_PaddedBoxAvg(uint32_t storedWidth, uint32_t storedHeight)
        : m_storedWidth(storedWidth), m_storedHeight(storedHeight) {}
    float GetPaddingScaleX() const { return m_paddingScaleX; }
    float GetPaddingScaleY() const { return m_paddingScaleY; }

protected:
    void Scale() override;

private:
    uint32_t m_storedWidth;
    uint32_t m_storedHeight;
    float m_paddingScaleX = 1.0f;
    float m_paddingScaleY = 1.0f;
};

// The arithmetic the resamplers share, for code that resamples a picture it never holds whole (the decoders that
// deliver a large picture already reduced): with these it lands on the very pixels the scalers would.
// The inverse ratio Setup gives one axis: 1 / (destination side / source side), in float.
float ScalerInverseRatio(uint32_t destinationSide, uint32_t sourceSide);
// truncate(i x inverse ratio + 0.5), kept inside the source.
uint32_t ScalerSamplePosition(uint32_t i, float inverseRatio, uint32_t sourceSide);
// The box side of ImageScaler_BoxAvg along an axis: truncate(inverse ratio + 0.5), at least 2.
uint32_t BoxAvgSide(float inverseRatio);

// Copies the top-left part that fits and fills the rest with 0. Afterwards the inverse ratios are destination size /
// (copied size - 0.5): the texture-coordinate scale of a padded texture.
class ImageScaler_Crop : public ImageScaler {
protected:
    void Scale() override;
};

} // namespace QV
