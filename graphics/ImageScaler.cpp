// The three resamplers of the texture loader and the allocation of their pixel blocks.
#include "graphics/ImageScaler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace QV {

size_t HugePageBlockBytes(size_t bytes) {
    if (bytes < HugePageBytes || bytes > SIZE_MAX - HugePageBytes)
        return 0;
    const size_t rounded = (bytes + HugePageBytes - 1u) & ~(HugePageBytes - 1u);
    // The waste is below one huge page, so eight times it stays well within size_t.
    return (rounded - bytes) * 8u <= bytes ? rounded : 0;
}

size_t HugePageAdvisedBytes(size_t bytes) {
    if (const size_t rounded = HugePageBlockBytes(bytes))
        return rounded;
    return bytes & ~(HugePageBytes - 1u);
}

void *AllocatePixelBlock(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The block starts on a huge page and its whole huge pages are advised: rounded up to whole ones where that
    // wastes little, else the tail stays on ordinary pages (an 8.25 MiB block otherwise takes over 2000 page faults
    // the first time it is written).
    if (const size_t advised = HugePageAdvisedBytes(bytes)) {
        const size_t rounded = HugePageBlockBytes(bytes);
        void *block = nullptr;
        if (posix_memalign(&block, HugePageBytes, rounded ? rounded : bytes) != 0)
            return nullptr;
        madvise(block, advised, MADV_HUGEPAGE); // advice only: without huge pages the block works the same
        return block;
    }
#endif
    return std::malloc(bytes);
}

// Kept inside the source: enlarging by 3 or more would reach one past its end.
uint32_t ScalerSamplePosition(uint32_t i, float inverseRatio, uint32_t sourceSide) {
    const uint32_t p = uint32_t(float(i) * inverseRatio + 0.5f);
    return p < sourceSide ? p : sourceSide - 1u;
}

float ScalerInverseRatio(uint32_t destinationSide, uint32_t sourceSide) {
    const float ratio = float(destinationSide) / float(sourceSide);
    return 1.0f / ratio;
}

uint32_t BoxAvgSide(float inverseRatio) {
    const uint32_t side = uint32_t(inverseRatio + 0.5f);
    return side < 2u ? 2u : side;
}

bool ImageScaler::Setup(uint32_t *&destination, uint32_t &destinationWidth, uint32_t &destinationHeight,
                        const uint32_t *source, uint32_t sourceWidth, uint32_t sourceHeight) {
    m_ok = false;
    if (!source)
        return false;
    const uint64_t destinationCount = uint64_t(destinationWidth) * destinationHeight;
    const uint64_t sourceCount = uint64_t(sourceWidth) * sourceHeight;
    if (destinationCount == 0 || sourceCount == 0 || destinationCount > MaxScaledPixels)
        return false;
    const uint64_t destinationBytes = 4u * destinationCount;
    bool allocated = false;
    if (!destination) {
        destination = static_cast<uint32_t *>(AllocatePixelBlock(size_t(destinationBytes)));
        allocated = destination != nullptr;
    }
    if (destination) {
        m_ok = true;
        m_source = source;
        m_destination = destination;
        m_destinationWidth = destinationWidth;
        m_destinationHeight = destinationHeight;
        m_sourceWidth = sourceWidth;
        m_sourceHeight = sourceHeight;
        m_destinationCount = destinationCount;
        m_sourceCount = sourceCount;
        m_destinationBytes = destinationBytes;
        m_sourceBytes = 4u * sourceCount;
        m_ratioX = float(destinationWidth) / float(sourceWidth);
        m_ratioY = float(destinationHeight) / float(sourceHeight);
        m_inverseRatioX = ScalerInverseRatio(destinationWidth, sourceWidth);
        m_inverseRatioY = ScalerInverseRatio(destinationHeight, sourceHeight);
        Scale();
        if (!m_ok && allocated) {
            std::free(destination);
            destination = nullptr;
        }
    }
    return m_ok;
}

void ImageScaler_Simple::Scale() {
    const uint32_t sw = m_sourceWidth;
    const uint32_t sh = m_sourceHeight;
    const uint32_t dw = m_destinationWidth;
    if (dw == 2u * sw && m_destinationHeight == 2u * sh) {
        for (uint32_t y = 0; y < sh; ++y) {
            const uint32_t *in = m_source + size_t(y) * sw;
            uint32_t *row0 = m_destination + size_t(2u * y) * dw;
            uint32_t *row1 = row0 + dw;
            for (uint32_t x = 0; x < sw; ++x) {
                const uint32_t p = in[x];
                row0[2u * x] = p;
                row0[2u * x + 1u] = p;
                row1[2u * x] = p;
                row1[2u * x + 1u] = p;
            }
        }
        return;
    }
    uint32_t *out = m_destination;
    for (uint32_t y = 0; y < m_destinationHeight; ++y) {
        const uint32_t *in = m_source + size_t(ScalerSamplePosition(y, m_inverseRatioY, sh)) * sw;
        for (uint32_t x = 0; x < dw; ++x)
            *out++ = in[ScalerSamplePosition(x, m_inverseRatioX, sw)];
    }
}

namespace {

// The box average of ImageScaler_BoxAvg over a source of sourceWidth x sourceHeight pixels of which only the top-left
// storedWidth x storedHeight are held in `stored` (a row of storedWidth pixels); the rest count as 0, as the zeros
// of a padded block would. Positions, boxes and counts follow the whole source, so the result is the one of the
// whole block.
void BoxAverage(const uint32_t *stored, uint32_t storedWidth, uint32_t storedHeight, uint32_t sourceWidth,
                uint32_t sourceHeight, float inverseRatioX, float inverseRatioY, uint32_t *out,
                uint32_t destinationWidth, uint32_t destinationHeight) {
    const uint32_t boxWidth = BoxAvgSide(inverseRatioX);
    const uint32_t boxHeight = BoxAvgSide(inverseRatioY);
    const uint32_t sw = sourceWidth;
    const uint32_t sh = sourceHeight;
    for (uint32_t y = 0; y < destinationHeight; ++y) {
        const uint32_t startY = ScalerSamplePosition(y, inverseRatioY, sh);
        const uint32_t endY = uint64_t(startY) + boxHeight < sh ? startY + boxHeight : sh;
        const uint32_t storedEndY = endY < storedHeight ? endY : storedHeight;
        for (uint32_t x = 0; x < destinationWidth; ++x) {
            const uint32_t startX = ScalerSamplePosition(x, inverseRatioX, sw);
            const uint32_t endX = uint64_t(startX) + boxWidth < sw ? startX + boxWidth : sw;
            const uint32_t storedEndX = endX < storedWidth ? endX : storedWidth;
            // Sums in 64 bits: a box of a strong reduction may hold millions of pixels.
            const uint32_t first =
                startY < storedHeight && startX < storedWidth ? stored[size_t(startY) * storedWidth + startX] : 0u;
            uint64_t sum[4] = {first & 0xFFu, (first >> 8) & 0xFFu, (first >> 16) & 0xFFu, first >> 24};
            // The start pixel counts once more.
            const uint64_t count = 1u + uint64_t(endY - startY) * (endX - startX);
            for (uint32_t sy = startY; sy < storedEndY; ++sy) {
                const uint32_t *in = stored + size_t(sy) * storedWidth;
                for (uint32_t sx = startX; sx < storedEndX; ++sx) {
                    const uint32_t p = in[sx];
                    sum[0] += p & 0xFFu;
                    sum[1] += (p >> 8) & 0xFFu;
                    sum[2] += (p >> 16) & 0xFFu;
                    sum[3] += p >> 24;
                }
            }
            *out++ = uint32_t(sum[0] / count) | (uint32_t(sum[1] / count) << 8) | (uint32_t(sum[2] / count) << 16) |
                     (uint32_t(sum[3] / count) << 24);
        }
    }
}

} // namespace

void ImageScaler_BoxAvg::Scale() {
    BoxAverage(m_source, m_sourceWidth, m_sourceHeight, m_sourceWidth, m_sourceHeight, m_inverseRatioX, m_inverseRatioY,
               m_destination, m_destinationWidth, m_destinationHeight);
}

void ImageScaler_PaddedBoxAvg::Scale() {
    // The stored pixels must lie inside the padded size; anything else is no padding (Setup then frees the block).
    if (m_storedWidth == 0 || m_storedHeight == 0 || m_storedWidth > m_sourceWidth || m_storedHeight > m_sourceHeight) {
        m_ok = false;
        return;
    }
    BoxAverage(m_source, m_storedWidth, m_storedHeight, m_sourceWidth, m_sourceHeight, m_inverseRatioX, m_inverseRatioY,
               m_destination, m_destinationWidth, m_destinationHeight);
    // The texture-coordinate scale of the padding, as ImageScaler_Crop sets it.
    m_paddingScaleX = float(m_sourceWidth) / (float(m_storedWidth) - 0.5f);
    m_paddingScaleY = float(m_sourceHeight) / (float(m_storedHeight) - 0.5f);
}

void ImageScaler_Crop::Scale() {
    std::memset(m_destination, 0, size_t(m_destinationBytes));
    const uint32_t copyWidth = m_sourceWidth < m_destinationWidth ? m_sourceWidth : m_destinationWidth;
    const uint32_t copyHeight = m_sourceHeight < m_destinationHeight ? m_sourceHeight : m_destinationHeight;
    for (uint32_t y = 0; y < copyHeight; ++y)
        std::memcpy(m_destination + size_t(y) * m_destinationWidth, m_source + size_t(y) * m_sourceWidth,
                    size_t(copyWidth) * 4u);
    m_inverseRatioX = float(m_destinationWidth) / (float(copyWidth) - 0.5f);
    m_inverseRatioY = float(m_destinationHeight) / (float(copyHeight) - 0.5f);
}

} // namespace QV
