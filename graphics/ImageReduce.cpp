// The row-by-row reduction: per axis, the pixels each reduced pixel's box reads, worked out once with the scalers'
// own arithmetic; then each row is summed across into the reduced columns and added into the reduced rows whose
// boxes hold it, and a reduced row is written as soon as its last row has come.
#include "graphics/ImageReduce.h"

#include "graphics/Image.h"
#include "graphics/ImageDecode.h"
#include "graphics/ImageScaler.h"

#include <cstdlib>
#include <cstring>

namespace QV {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// The picture pixel ImageScaler_Simple puts at enlarged position v: the exact doubling copies, any other factor
// samples at truncate(v x inverse ratio + 0.5).
uint32_t EnlargedSource(uint32_t v, uint32_t factor, float inverseRatio, uint32_t pictureSide) {
    if (factor == 1)
        return v;
    if (factor == 2)
        return v >> 1;
    return ScalerSamplePosition(v, inverseRatio, pictureSide);
}

} // namespace

bool IsValidReduction(const ImageReduction &r, uint32_t pictureWidth, uint32_t pictureHeight) {
    if (r.factor == 0 || pictureWidth == 0 || pictureHeight == 0 || r.width == 0 || r.height == 0)
        return false;
    const uint64_t enlargedWidth = uint64_t(pictureWidth) * r.factor;
    const uint64_t enlargedHeight = uint64_t(pictureHeight) * r.factor;
    // A reduction beyond 65536 to 1 along an axis would let a box's sums outgrow their 32 bits across.
    return enlargedWidth <= r.paddedWidth && enlargedHeight <= r.paddedHeight && r.width <= r.paddedWidth &&
           r.height <= r.paddedHeight && r.paddedWidth <= uint64_t(r.width) << 16 &&
           r.paddedHeight <= uint64_t(r.height) << 16 && uint64_t(r.width) * r.height * 4u <= MaxDecodedImageBytes;
}

uint32_t CoveredSide(uint32_t pictureSide, uint32_t factor, uint32_t paddedSide, uint32_t reducedSide) {
    if (paddedSide == 0)
        return 0;
    const uint64_t covered = (uint64_t(pictureSide) * factor * reducedSide + paddedSide - 1u) / paddedSide;
    return covered < reducedSide ? uint32_t(covered) : reducedSide;
}

bool ImageRowReducer::Axis::Build(uint32_t pictureSide, uint32_t factor, uint32_t paddedSide, uint32_t reducedSide,
                                  uint32_t scale, uint32_t rowSide) {
    const uint32_t enlarged = pictureSide * factor; // within 32 bits: IsValidReduction
    const float inverseRatio = ScalerInverseRatio(reducedSide, paddedSide);
    const uint32_t box = BoxAvgSide(inverseRatio);
    const float enlargeInverseRatio = ScalerInverseRatio(enlarged, pictureSide);
    auto rowPixel = [&](uint32_t v) {
        const uint32_t p = EnlargedSource(v, factor, enlargeInverseRatio, pictureSide) / scale;
        return p < rowSide ? p : rowSide - 1u;
    };
    // Twice: the first pass counts the runs, the second fills them in.
    uint32_t runs = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && (!firstRun.Resize(reducedSide + 1u) || !boxLength.Resize(reducedSide) ||
                          !start.Resize(reducedSide) || !runSource.Resize(runs) || !runWeight.Resize(runs)))
            return false;
        runs = 0;
        for (uint32_t d = 0; d < reducedSide; ++d) {
            const uint32_t begin = ScalerSamplePosition(d, inverseRatio, paddedSide);
            const uint32_t end = uint64_t(begin) + box < paddedSide ? begin + box : paddedSide;
            const uint32_t storedEnd = end < enlarged ? end : enlarged;
            if (pass == 1) {
                firstRun[d] = runs;
                boxLength[d] = end - begin;
                start[d] = begin < enlarged ? rowPixel(begin) : kNone;
            }
            uint32_t previous = 0;
            for (uint32_t v = begin; v < storedEnd; ++v) {
                const uint32_t source = rowPixel(v);
                if (v != begin && source == previous) {
                    if (pass == 1)
                        ++runWeight[runs - 1u];
                } else {
                    if (pass == 1) {
                        runSource[runs] = source;
                        runWeight[runs] = 1;
                    }
                    ++runs;
                }
                previous = source;
            }
        }
        if (pass == 1)
            firstRun[reducedSide] = runs;
    }
    return true;
}

ImageRowReducer::~ImageRowReducer() {
    Release();
}

void ImageRowReducer::Release() {
    std::free(m_horizontal);
    std::free(m_sums);
    std::free(m_block);
    m_horizontal = nullptr;
    m_sums = nullptr;
    m_block = nullptr;
}

bool ImageRowReducer::Begin(const ImageReduction &reduction, uint32_t pictureWidth, uint32_t pictureHeight,
                            uint32_t scale, uint32_t rowWidth, uint32_t rowCount) {
    Release();
    m_nextRow = m_nextOpen = m_nextDone = 0;
    if (!IsValidReduction(reduction, pictureWidth, pictureHeight) || scale == 0 || rowWidth == 0 || rowCount == 0 ||
        pictureWidth / scale > rowWidth || pictureHeight / scale > rowCount)
        return false;
    m_reduction = reduction;
    m_rowWidth = rowWidth;
    m_rowCount = rowCount;
    if (!m_x.Build(pictureWidth, reduction.factor, reduction.paddedWidth, reduction.width, scale, rowWidth) ||
        !m_y.Build(pictureHeight, reduction.factor, reduction.paddedHeight, reduction.height, scale, rowCount))
        return false;
    // The reduced rows whose boxes one row can be in at once: boxes only move down, so for each reduced row the
    // ones before it that still reach its first row.
    m_slots = 1;
    uint32_t oldest = 0;
    for (uint32_t d = 0; d < reduction.height; ++d) {
        if (m_y.Runs(d) == 0)
            continue;
        const uint32_t first = m_y.runSource[m_y.firstRun[d]];
        while (oldest < d && (m_y.Runs(oldest) == 0 || m_y.runSource[m_y.firstRun[oldest + 1] - 1u] < first))
            ++oldest;
        if (d - oldest + 1u > m_slots)
            m_slots = d - oldest + 1u;
    }
    const size_t columns = size_t(reduction.width) * 4u;
    m_horizontal = static_cast<uint32_t *>(std::malloc(columns * sizeof(uint32_t)));
    m_sums = static_cast<uint64_t *>(std::malloc(columns * m_slots * sizeof(uint64_t)));
    m_block = static_cast<unsigned char *>(AllocatePixelBlock(columns * reduction.height));
    if (!m_horizontal || !m_sums || !m_block) {
        Release();
        return false;
    }
    return true;
}

void ImageRowReducer::AddRow(unsigned char *rgba) {
    if (!m_block || m_nextRow >= m_rowCount)
        return;
    const uint32_t row = m_nextRow++;
    if (m_reduction.premultiply)
        PremultiplyAlpha(rgba, m_rowWidth);
    const uint32_t width = m_reduction.width;
    const size_t columns = size_t(width) * 4u;
    // The reduced rows whose boxes begin at this row open now (their sums start from this row's, below); rows of
    // padding alone wait for the end.
    while (m_nextOpen < m_reduction.height && m_y.Runs(m_nextOpen) != 0 &&
           m_y.runSource[m_y.firstRun[m_nextOpen]] <= row)
        ++m_nextOpen;
    bool summed = false;
    for (uint32_t d = m_nextDone; d < m_nextOpen; ++d) {
        const uint32_t firstRun = m_y.firstRun[d];
        const uint32_t firstSource = m_y.runSource[firstRun];
        if (row < firstSource || row - firstSource >= m_y.Runs(d))
            continue; // a row between boxes
        const uint64_t weight = m_y.runWeight[firstRun + (row - firstSource)];
        if (!summed) {
            // Across: each reduced column's box, each row pixel as often as it stands in it. (The tables are read
            // through plain pointers, which the compiler keeps in registers across the stores.)
            const uint32_t *columnFirstRun = m_x.firstRun.Data();
            const uint32_t *runSource = m_x.runSource.Data();
            const uint32_t *runWeight = m_x.runWeight.Data();
            for (uint32_t c = 0; c < width; ++c) {
                uint32_t sum[4] = {0, 0, 0, 0};
                for (uint32_t k = columnFirstRun[c]; k < columnFirstRun[c + 1]; ++k) {
                    const unsigned char *p = rgba + size_t(runSource[k]) * 4u;
                    const uint32_t w = runWeight[k];
                    sum[0] += w * p[0];
                    sum[1] += w * p[1];
                    sum[2] += w * p[2];
                    sum[3] += w * p[3];
                }
                std::memcpy(m_horizontal + size_t(c) * 4u, sum, sizeof(sum));
            }
            summed = true;
        }
        uint64_t *sums = m_sums + size_t(d % m_slots) * columns;
        // Rows arrive one by one from the first, so a box's first row is the row that opened it.
        // A pixel's four channels at a time, which the compiler turns into vector operations.
        const uint32_t *horizontal = m_horizontal;
        if (row == firstSource)
            for (size_t i = 0; i < columns; i += 4) {
                sums[i] = weight * horizontal[i];
                sums[i + 1] = weight * horizontal[i + 1];
                sums[i + 2] = weight * horizontal[i + 2];
                sums[i + 3] = weight * horizontal[i + 3];
            }
        else
            for (size_t i = 0; i < columns; i += 4) {
                sums[i] += weight * horizontal[i];
                sums[i + 1] += weight * horizontal[i + 1];
                sums[i + 2] += weight * horizontal[i + 2];
                sums[i + 3] += weight * horizontal[i + 3];
            }
        // The box's first pixel counts once more.
        if (m_y.start[d] == row) {
            for (uint32_t c = 0; c < width; ++c) {
                if (m_x.start[c] == kNone)
                    continue;
                const unsigned char *p = rgba + size_t(m_x.start[c]) * 4u;
                for (int k = 0; k < 4; ++k)
                    sums[size_t(c) * 4u + size_t(k)] += p[k];
            }
        }
    }
    // Reduced rows whose last row this was are complete; they end in order, as their boxes do.
    while (m_nextDone < m_nextOpen) {
        const uint32_t d = m_nextDone;
        if (m_y.runSource[m_y.firstRun[d + 1] - 1u] > row)
            break;
        FinishRow(d);
        ++m_nextDone;
    }
}

void ImageRowReducer::FinishRow(uint32_t row) {
    const uint32_t width = m_reduction.width;
    unsigned char *out = m_block + size_t(row) * width * 4u;
    if (m_y.Runs(row) == 0) {
        std::memset(out, 0, size_t(width) * 4u); // a row of padding alone
        return;
    }
    const uint64_t *sums = m_sums + size_t(row % m_slots) * width * 4u;
    for (uint32_t c = 0; c < width; ++c, out += 4, sums += 4) {
        // Integer division by the box's pixels, padding included, plus the repeated first pixel: a multiplication
        // by the reciprocal (sums stay far below 2^53, so exact as doubles), off by at most one, then corrected.
        // The conversions go through signed integers, which the processor converts in one instruction.
        const int64_t count = int64_t(m_x.boxLength[c]) * m_y.boxLength[row] + 1;
        const double reciprocal = 1.0 / double(count);
        for (int k = 0; k < 4; ++k) {
            const int64_t sum = int64_t(sums[k]);
            int64_t quotient = int64_t(double(sum) * reciprocal);
            if (quotient * count > sum)
                --quotient;
            else if ((quotient + 1) * count <= sum)
                ++quotient;
            out[k] = uint8_t(quotient);
        }
    }
}

bool ImageRowReducer::TakeBlock(std_vector<unsigned char> &pixels) {
    if (!m_block || m_nextRow != m_rowCount)
        return false;
    for (; m_nextDone < m_reduction.height; ++m_nextDone) {
        if (m_y.Runs(m_nextDone) != 0 && m_nextDone >= m_nextOpen)
            return false; // cannot happen once every row has come
        FinishRow(m_nextDone);
    }
    pixels.FreeData();
    pixels.Attach(m_block, m_reduction.width * m_reduction.height * 4u);
    m_block = nullptr;
    Release();
    return true;
}

} // namespace QV
