// The three resamplers of the texture loader.
#include "graphics/ImageScaler.h"

#include <cstdlib>
#include <cstring>

namespace QV {

namespace {

// truncate(i x inverse ratio + 0.5), kept inside the source: enlarging by 3 or more would reach one past its end.
uint32_t SamplePosition(uint32_t i, float inverseRatio, uint32_t sourceSide) {
    const uint32_t p = uint32_t(float(i) * inverseRatio + 0.5f);
    return p < sourceSide ? p : sourceSide - 1u;
}

} // namespace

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
        destination = static_cast<uint32_t *>(std::malloc(size_t(destinationBytes)));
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
        m_inverseRatioX = 1.0f / m_ratioX;
        m_inverseRatioY = 1.0f / m_ratioY;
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
        const uint32_t *in = m_source + size_t(SamplePosition(y, m_inverseRatioY, sh)) * sw;
        for (uint32_t x = 0; x < dw; ++x)
            *out++ = in[SamplePosition(x, m_inverseRatioX, sw)];
    }
}

void ImageScaler_BoxAvg::Scale() {
    uint32_t boxWidth = uint32_t(m_inverseRatioX + 0.5f);
    uint32_t boxHeight = uint32_t(m_inverseRatioY + 0.5f);
    if (boxWidth < 2u)
        boxWidth = 2u;
    if (boxHeight < 2u)
        boxHeight = 2u;
    const uint32_t sw = m_sourceWidth;
    const uint32_t sh = m_sourceHeight;
    uint32_t *out = m_destination;
    for (uint32_t y = 0; y < m_destinationHeight; ++y) {
        const uint32_t startY = SamplePosition(y, m_inverseRatioY, sh);
        const uint32_t endY = uint64_t(startY) + boxHeight < sh ? startY + boxHeight : sh;
        for (uint32_t x = 0; x < m_destinationWidth; ++x) {
            const uint32_t startX = SamplePosition(x, m_inverseRatioX, sw);
            const uint32_t endX = uint64_t(startX) + boxWidth < sw ? startX + boxWidth : sw;
            // Sums in 64 bits: a box of a strong reduction may hold millions of pixels.
            const uint32_t first = m_source[size_t(startY) * sw + startX];
            uint64_t sum[4] = {first & 0xFFu, (first >> 8) & 0xFFu, (first >> 16) & 0xFFu, first >> 24};
            uint64_t count = 1; // the start pixel counts once more
            for (uint32_t sy = startY; sy < endY; ++sy) {
                const uint32_t *in = m_source + size_t(sy) * sw;
                for (uint32_t sx = startX; sx < endX; ++sx) {
                    const uint32_t p = in[sx];
                    sum[0] += p & 0xFFu;
                    sum[1] += (p >> 8) & 0xFFu;
                    sum[2] += (p >> 16) & 0xFFu;
                    sum[3] += p >> 24;
                }
                count += endX - startX;
            }
            *out++ = uint32_t(sum[0] / count) | (uint32_t(sum[1] / count) << 8) | (uint32_t(sum[2] / count) << 16) |
                     (uint32_t(sum[3] / count) << 24);
        }
    }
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
