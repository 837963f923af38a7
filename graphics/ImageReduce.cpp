// The row-by-row reduction: per axis, the pixels each reduced pixel's box reads, worked out once with the scalers'
// own arithmetic; then each row is summed across into the reduced columns and added into the reduced rows whose
// boxes hold it, and a reduced row is written as soon as its last row has come.
#include "graphics/ImageReduce.h"

#include "graphics/Image.h"
#include "graphics/ImageDecode.h"
#include "graphics/ImageScaler.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace QV {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// A pixel's four channels as one value, which the compiler keeps in a vector register.
typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef int32_t I32x4 __attribute__((vector_size(16)));
typedef float F32x4 __attribute__((vector_size(16)));

// A pixel's four bytes, each widened to 32 bits.
inline U32x4 Widen(const unsigned char *p) {
#if defined(__SSE2__)
    int32_t bytes;
    std::memcpy(&bytes, p, sizeof(bytes));
    const __m128i zero = _mm_setzero_si128();
    return U32x4(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero));
#else
    return U32x4{p[0], p[1], p[2], p[3]};
#endif
}

inline U32x4 Load(const uint32_t *p) {
    U32x4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store(uint32_t *p, U32x4 v) {
    std::memcpy(p, &v, sizeof(v));
}

// Sums up to this bound (and so the boxes' pixel counts, each under 1/255 of it) are kept in 32 bits and divided
// in single precision, which is exact below 2^24 for the sum plus the count: the correctly rounded quotient of two
// such integers never reaches the next integer unless it is one.
constexpr uint64_t kNarrowSums = uint64_t(1) << 23;
// Sums below this bound are kept in 16 bits, where the processor has the vector loops that make them pay (SSE2):
// without them the 32-bit sums, one pixel's four channels in a vector, take half the time.
constexpr uint64_t kShortSums = uint64_t(1) << 16;
#if defined(__SSE2__)
constexpr bool kShortSumsPay = true;
#else
constexpr bool kShortSumsPay = false;
#endif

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

// A reduced row that a row of 16-bit sums goes into: its sums, the row's weight in its box, and whether the row
// begins the box. The first row of a box starts its sums, and it is also the row of the box's first pixel, which
// counts once more: a box that holds picture pixels begins in the picture, where its first row is the one its first
// pixel lies in.
struct ImageRowReducer::ShortTarget {
    uint16_t *sums;
    uint32_t weight;
    bool opens;
};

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

// The 16-bit product's high half with floor(2^16 / n) falls short of sum / n by less than one (the multiplier by
// less than one, the sum being below 2^16), so it is the quotient or one less, and the remainder tells which.
uint32_t ShortSumQuotient(uint32_t sum, uint32_t n) {
    const uint32_t q = (sum * (65536u / n)) >> 16;
    return sum - q * n >= n ? q + 1u : q;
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
    if (!evenWeight.Resize(reducedSide))
        return false;
    covered = 0;
    longestBox = 0;
    for (uint32_t d = 0; d < reducedSide; ++d) {
        if (Runs(d) != 0)
            covered = d + 1u; // boxes move forward, so the ones holding picture pixels come first
        longestBox = boxLength[d] > longestBox ? boxLength[d] : longestBox;
        uint32_t weight = Runs(d) != 0 ? runWeight[firstRun[d]] : 0u;
        for (uint32_t k = firstRun[d] + 1u; k < firstRun[d + 1u] && weight != 0; ++k)
            if (runWeight[k] != weight || runSource[k] != runSource[k - 1u] + 1u)
                weight = 0;
        evenWeight[d] = weight;
    }
    if (!firstPixel.Resize(covered))
        return false;
    for (uint32_t d = 0; d < covered; ++d)
        firstPixel[d] = runSource[firstRun[d]];
    sameLength = 0;
    while (sameLength < reducedSide && boxLength[sameLength] == boxLength[0])
        ++sameLength;
    alikeCount = 0;
    alikeRuns = covered != 0 ? Runs(0) : 0u;
    alikeWeight = covered != 0 ? evenWeight[0] : 0u;
    while (alikeCount < covered && alikeWeight != 0 && Runs(alikeCount) == alikeRuns &&
           evenWeight[alikeCount] == alikeWeight)
        ++alikeCount;
    return true;
}

bool ImageRowReducer::Axis::KeepsEachPixel(uint32_t rowSide) const {
    const uint32_t side = boxLength.Size();
    if (covered != side || rowSide != side || firstRun[side] != side)
        return false;
    for (uint32_t d = 0; d < side; ++d)
        if (runSource[d] != d || runWeight[d] != boxLength[d])
            return false;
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
    // The sums of such boxes, each pixel's copies and the pixel once more, divided by their count, give the pixel.
    m_keepsEachPixel = m_x.KeepsEachPixel(rowWidth) && m_y.KeepsEachPixel(rowCount);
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
    // The largest sum a box can reach: 255 for each padded pixel it counts, and once more for its first pixel.
    const uint64_t largestSum = (uint64_t(m_x.longestBox) * m_y.longestBox + 1u) * 255u;
    m_sumsWidth = kShortSumsPay && largestSum < kShortSums ? Sums::Short
                  : largestSum < kNarrowSums               ? Sums::Narrow
                                                           : Sums::Wide;
    const size_t sumBytes = m_sumsWidth == Sums::Short    ? sizeof(uint16_t)
                            : m_sumsWidth == Sums::Narrow ? sizeof(uint32_t)
                                                          : sizeof(uint64_t);
    m_horizontal = static_cast<uint32_t *>(std::malloc(columns * sizeof(uint32_t)));
    m_sums = std::malloc(columns * m_slots * sumBytes);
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
    if (m_keepsEachPixel) {
        std::memcpy(m_block + size_t(row) * m_rowWidth * 4u, rgba, size_t(m_rowWidth) * 4u);
        m_nextOpen = m_nextDone = row + 1u;
        return;
    }
    // The reduced rows whose boxes begin at this row open now (their sums start from this row's, below); rows of
    // padding alone wait for the end.
    while (m_nextOpen < m_reduction.height && m_y.Runs(m_nextOpen) != 0 &&
           m_y.runSource[m_y.firstRun[m_nextOpen]] <= row)
        ++m_nextOpen;
    const bool isShort = m_sumsWidth == Sums::Short;
    ShortTarget targets[kShortTargets];
    uint32_t targetCount = 0;
    bool summed = false;
    for (uint32_t d = m_nextDone; d < m_nextOpen; ++d) {
        const uint32_t firstRun = m_y.firstRun[d];
        const uint32_t firstSource = m_y.runSource[firstRun];
        if (row < firstSource || row - firstSource >= m_y.Runs(d))
            continue; // a row between boxes
        const uint32_t weight = m_y.runWeight[firstRun + (row - firstSource)];
        if (isShort) {
            // Rows arrive one by one from the first, so a box's first row is the row that opened it.
            targets[targetCount++] = {static_cast<uint16_t *>(m_sums) + size_t(d % m_slots) * m_reduction.width * 4u,
                                      weight, row == firstSource};
            if (targetCount == kShortTargets) {
                AddRowShort(rgba, targets, targetCount);
                targetCount = 0;
            }
            continue;
        }
        if (!summed) {
            SumAcross(rgba);
            summed = true;
        }
        if (m_sumsWidth == Sums::Narrow)
            AddToRow<uint32_t>(d, row, weight, rgba);
        else
            AddToRow<uint64_t>(d, row, weight, rgba);
    }
    if (targetCount != 0)
        AddRowShort(rgba, targets, targetCount);
    // Reduced rows whose last row this was are complete; they end in order, as their boxes do.
    while (m_nextDone < m_nextOpen) {
        const uint32_t d = m_nextDone;
        if (m_y.runSource[m_y.firstRun[d + 1] - 1u] > row)
            break;
        FinishRow(d);
        ++m_nextDone;
    }
}

namespace {

// Boxes of `Count` consecutive pixels of one weight, each summed without a loop.
template <uint32_t Count>
void SumAlikeBoxes(const unsigned char *rgba, const uint32_t *firstPixel, uint32_t boxes, uint32_t weight,
                   uint32_t *horizontal) {
    for (uint32_t c = 0; c < boxes; ++c, horizontal += 4) {
        const unsigned char *p = rgba + size_t(firstPixel[c]) * 4u;
        U32x4 sum = Widen(p);
        for (uint32_t k = 1; k < Count; ++k)
            sum += Widen(p + 4u * k);
        if (weight != 1)
            sum *= weight;
        Store(horizontal, sum);
    }
}

} // namespace

// Across: each reduced column's box, each row pixel as often as it stands in it. Columns past the picture stay
// unread: their sums are never used.
void ImageRowReducer::SumAcross(const unsigned char *rgba) {
    const uint32_t *columnFirstRun = m_x.firstRun.Data();
    const uint32_t *runSource = m_x.runSource.Data();
    const uint32_t *runWeight = m_x.runWeight.Data();
    const uint32_t *evenWeight = m_x.evenWeight.Data();
    uint32_t *horizontal = m_horizontal;
    // The first boxes, alike in the usual reductions, by the loop for their length.
    uint32_t c = 0;
    const uint32_t alike = m_x.alikeCount;
    if (m_x.alikeRuns >= 1 && m_x.alikeRuns <= 4) {
        const uint32_t *firstPixel = m_x.firstPixel.Data();
        switch (m_x.alikeRuns) {
        case 1:
            SumAlikeBoxes<1>(rgba, firstPixel, alike, m_x.alikeWeight, horizontal);
            break;
        case 2:
            SumAlikeBoxes<2>(rgba, firstPixel, alike, m_x.alikeWeight, horizontal);
            break;
        case 3:
            SumAlikeBoxes<3>(rgba, firstPixel, alike, m_x.alikeWeight, horizontal);
            break;
        default:
            SumAlikeBoxes<4>(rgba, firstPixel, alike, m_x.alikeWeight, horizontal);
            break;
        }
        c = alike;
        horizontal += size_t(alike) * 4u;
    }
    for (; c < m_x.covered; ++c, horizontal += 4) {
        U32x4 sum = {0, 0, 0, 0};
        const uint32_t first = columnFirstRun[c];
        const uint32_t end = columnFirstRun[c + 1];
        const uint32_t weight = evenWeight[c];
        if (weight != 0) {
            // Consecutive pixels of one weight: added up, then weighted once.
            const unsigned char *p = rgba + size_t(runSource[first]) * 4u;
            for (const unsigned char *last = p + size_t(end - first) * 4u; p != last; p += 4)
                sum += Widen(p);
            if (weight != 1)
                sum *= weight;
        } else {
            for (uint32_t k = first; k < end; ++k)
                sum += Widen(rgba + size_t(runSource[k]) * 4u) * runWeight[k];
        }
        Store(horizontal, sum);
    }
}

namespace {

#if defined(__SSE2__)
// Two boxes of `Count` consecutive pixels, the first at a and the second at b, summed: eight 16-bit values, box a's
// four channels first; first gets the two boxes' first pixels the same way. Only the boxes' own bytes are read.
template <uint32_t Count> inline __m128i SumTwoBoxes(const unsigned char *a, const unsigned char *b, __m128i &first) {
    if constexpr (Count > 4) {
        // The first four pixels of each box, then the rest.
        __m128i restFirst;
        return _mm_add_epi16(SumTwoBoxes<4>(a, b, first), SumTwoBoxes<Count - 4u>(a + 16, b + 16, restFirst));
    }
    const __m128i zero = _mm_setzero_si128();
    auto load32 = [](const unsigned char *p) {
        int32_t bytes;
        std::memcpy(&bytes, p, sizeof(bytes));
        return _mm_cvtsi32_si128(bytes);
    };
    auto load64 = [](const unsigned char *p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); };
    if (Count == 1) {
        first = _mm_unpacklo_epi8(_mm_unpacklo_epi32(load32(a), load32(b)), zero);
        return first;
    }
    if (Count == 4) {
        // Pixels 0 + 2 and 1 + 3 of each box, then the two halves.
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        const __m128i xLow = _mm_unpacklo_epi8(x, zero);
        const __m128i yLow = _mm_unpacklo_epi8(y, zero);
        first = _mm_unpacklo_epi64(xLow, yLow);
        const __m128i sa = _mm_add_epi16(xLow, _mm_unpackhi_epi8(x, zero));
        const __m128i sb = _mm_add_epi16(yLow, _mm_unpackhi_epi8(y, zero));
        return _mm_add_epi16(_mm_unpacklo_epi64(sa, sb), _mm_unpackhi_epi64(sa, sb));
    }
    // Pixels 0 and 1 of both boxes: a0 a1 b0 b1, widened to a0 a1 and b0 b1, then a0 b0 + a1 b1.
    const __m128i x = _mm_unpacklo_epi64(load64(a), load64(b));
    const __m128i lo = _mm_unpacklo_epi8(x, zero);
    const __m128i hi = _mm_unpackhi_epi8(x, zero);
    first = _mm_unpacklo_epi64(lo, hi);
    __m128i sum = _mm_add_epi16(first, _mm_unpackhi_epi64(lo, hi));
    if (Count == 3)
        sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(_mm_unpacklo_epi32(load32(a + 8), load32(b + 8)), zero));
    return sum;
}
#endif

} // namespace

namespace {

#if defined(__SSE2__)
// One reduced row's part of a pair of boxes: the sum weighted, then added to its sums, or, in the row that opens the
// box, starting them together with the boxes' first pixels.
template <bool Weighted, bool Opens> inline void AddToLane(__m128i *sums, __m128i weight, __m128i sum, __m128i first) {
    const __m128i value = Weighted ? _mm_mullo_epi16(sum, weight) : sum;
    _mm_storeu_si128(sums, _mm_add_epi16(value, Opens ? first : _mm_loadu_si128(sums)));
}

// Each pair of alike boxes summed once and added into one reduced row's sums (a second's when Lanes is 2), with
// what each needs made constant.
template <uint32_t Count, bool Weighted, uint32_t Lanes, bool Opens0, bool Opens1>
void AddAlikePairs(const unsigned char *rgba, const uint32_t *firstPixel, uint32_t pairs, __m128i *sums0,
                   __m128i weight0, __m128i *sums1, __m128i weight1) {
    for (uint32_t p = 0; p < pairs; ++p) {
        __m128i first;
        const __m128i sum =
            SumTwoBoxes<Count>(rgba + size_t(firstPixel[2 * p]) * 4u, rgba + size_t(firstPixel[2 * p + 1]) * 4u, first);
        AddToLane<Weighted, Opens0>(sums0 + p, weight0, sum, first);
        if (Lanes == 2)
            AddToLane<Weighted, Opens1>(sums1 + p, weight1, sum, first);
    }
}

// Calls call with the number of target rows (1 or 2) and whether each opens its box, as constants.
template <typename Call> inline void WithLanesAndOpens(uint32_t lanes, bool opens0, bool opens1, const Call &call) {
    using One = std::integral_constant<uint32_t, 1>;
    using Two = std::integral_constant<uint32_t, 2>;
    using Yes = std::true_type;
    using No = std::false_type;
    if (lanes != 2)
        opens0 ? call(One(), Yes(), No()) : call(One(), No(), No());
    else if (opens0)
        opens1 ? call(Two(), Yes(), Yes()) : call(Two(), Yes(), No());
    else
        opens1 ? call(Two(), No(), Yes()) : call(Two(), No(), No());
}

template <uint32_t Count, bool Weighted>
void AddAlikePairsTo(const unsigned char *rgba, const uint32_t *firstPixel, uint32_t pairs, uint32_t lanes,
                     __m128i *sums0, __m128i weight0, bool opens0, __m128i *sums1, __m128i weight1, bool opens1) {
    WithLanesAndOpens(lanes, opens0, opens1, [&](auto kLanes, auto kOpens0, auto kOpens1) {
        AddAlikePairs<Count, Weighted, decltype(kLanes)::value, decltype(kOpens0)::value, decltype(kOpens1)::value>(
            rgba, firstPixel, pairs, sums0, weight0, sums1, weight1);
    });
}
#endif

} // namespace

// The first boxes across, alike, two at a time, each pair summed once and added straight into every target's sums
// (two targets at once: a row is in at most two boxes in the usual reductions). Returns the boxes done.
template <uint32_t Count>
uint32_t ImageRowReducer::AddAlikeBoxesShort(const unsigned char *rgba, const ShortTarget *targets,
                                             uint32_t targetCount) {
#if defined(__SSE2__)
    const uint32_t pairs = m_x.alikeCount / 2u;
    const uint32_t *firstPixel = m_x.firstPixel.Data();
    for (uint32_t done = 0; done < targetCount;) {
        const uint32_t lanes = targetCount - done >= 2u ? 2u : 1u;
        const ShortTarget &a = targets[done];
        const ShortTarget &b = targets[lanes == 2 ? done + 1u : done];
        // At most 256 each: the weights within a box.
        const uint32_t weightA = m_x.alikeWeight * a.weight;
        const uint32_t weightB = m_x.alikeWeight * b.weight;
        const bool weighted = weightA != 1 || weightB != 1;
        __m128i *sumsA = reinterpret_cast<__m128i *>(a.sums);
        __m128i *sumsB = reinterpret_cast<__m128i *>(b.sums);
        const __m128i wA = _mm_set1_epi16(int16_t(weightA));
        const __m128i wB = _mm_set1_epi16(int16_t(weightB));
        if (weighted)
            AddAlikePairsTo<Count, true>(rgba, firstPixel, pairs, lanes, sumsA, wA, a.opens, sumsB, wB, b.opens);
        else
            AddAlikePairsTo<Count, false>(rgba, firstPixel, pairs, lanes, sumsA, wA, a.opens, sumsB, wB, b.opens);
        done += lanes;
    }
    return pairs * 2u;
#else
    (void)rgba;
    (void)targets;
    (void)targetCount;
    return 0;
#endif
}

// A row into the 16-bit sums of the reduced rows whose boxes hold it: each box across summed once and added, with
// the row's weight in each reduced row's box, into each (the first row of a box starts its sums), and the box's
// first pixel once more where the row holds it.
void ImageRowReducer::AddRowShort(const unsigned char *rgba, const ShortTarget *targets, uint32_t targetCount) {
    uint32_t c = 0;
    switch (m_x.alikeRuns) {
    case 1:
        c = AddAlikeBoxesShort<1>(rgba, targets, targetCount);
        break;
    case 2:
        c = AddAlikeBoxesShort<2>(rgba, targets, targetCount);
        break;
    case 3:
        c = AddAlikeBoxesShort<3>(rgba, targets, targetCount);
        break;
    case 4:
        c = AddAlikeBoxesShort<4>(rgba, targets, targetCount);
        break;
    case 5:
        c = AddAlikeBoxesShort<5>(rgba, targets, targetCount);
        break;
    case 6:
        c = AddAlikeBoxesShort<6>(rgba, targets, targetCount);
        break;
    case 7:
        c = AddAlikeBoxesShort<7>(rgba, targets, targetCount);
        break;
    case 8:
        c = AddAlikeBoxesShort<8>(rgba, targets, targetCount);
        break;
    default:
        break;
    }
    const uint32_t *columnFirstRun = m_x.firstRun.Data();
    const uint32_t *runSource = m_x.runSource.Data();
    const uint32_t *runWeight = m_x.runWeight.Data();
    const uint32_t *start = m_x.start.Data();
    for (; c < m_x.covered; ++c) {
        U32x4 sum = {0, 0, 0, 0};
        for (uint32_t k = columnFirstRun[c]; k < columnFirstRun[c + 1]; ++k)
            sum += Widen(rgba + size_t(runSource[k]) * 4u) * runWeight[k];
        for (uint32_t t = 0; t < targetCount; ++t) {
            const ShortTarget &target = targets[t];
            uint16_t *sums = target.sums + size_t(c) * 4u;
            U32x4 value = sum * target.weight;
            if (target.opens)
                value += Widen(rgba + size_t(start[c]) * 4u);
            for (int k = 0; k < 4; ++k)
                sums[k] = uint16_t((target.opens ? 0u : sums[k]) + value[k]);
        }
    }
}

// Adds this row's sums across, weighted, into reduced row d's sums; the first row of the box starts them. A pixel's
// four channels at a time, as one vector value for 32-bit sums.
template <typename Sum>
void ImageRowReducer::AddToRow(uint32_t d, uint32_t row, uint64_t weight, const unsigned char *rgba) {
    Sum *sums = static_cast<Sum *>(m_sums) + size_t(d % m_slots) * m_reduction.width * 4u;
    const uint32_t *horizontal = m_horizontal;
    const uint32_t *start = m_x.start.Data();
    const uint32_t covered = m_x.covered;
    // Rows arrive one by one from the first, so a box's first row is the row that opened it.
    const bool opens = row == m_y.runSource[m_y.firstRun[d]];
    // The box's first pixel counts once more (every covered column has one).
    const bool counted = m_y.start[d] == row;
    if (std::is_same<Sum, uint32_t>::value) {
        const uint32_t w = uint32_t(weight); // within 32 bits: a narrow box's whole weight is
        for (uint32_t c = 0; c < covered; ++c) {
            uint32_t *s = reinterpret_cast<uint32_t *>(sums) + size_t(c) * 4u;
            U32x4 v = Load(horizontal + size_t(c) * 4u);
            if (w != 1)
                v *= w;
            if (!opens)
                v += Load(s);
            if (counted)
                v += Widen(rgba + size_t(start[c]) * 4u);
            Store(s, v);
        }
        return;
    }
    for (uint32_t c = 0; c < covered; ++c) {
        Sum *s = sums + size_t(c) * 4u;
        const uint32_t *h = horizontal + size_t(c) * 4u;
        for (int k = 0; k < 4; ++k)
            s[k] = (opens ? Sum(0) : s[k]) + Sum(weight) * h[k];
        if (counted)
            for (int k = 0; k < 4; ++k)
                s[k] += rgba[size_t(start[c]) * 4u + size_t(k)];
    }
}

void ImageRowReducer::FinishRow(uint32_t row) {
    const uint32_t width = m_reduction.width;
    unsigned char *out = m_block + size_t(row) * width * 4u;
    if (m_y.Runs(row) == 0) {
        std::memset(out, 0, size_t(width) * 4u); // a row of padding alone
        return;
    }
    if (m_sumsWidth == Sums::Short)
        FinishShort(row, out);
    else if (m_sumsWidth == Sums::Narrow)
        FinishNarrow(row, out);
    else
        FinishWide(row, out);
    // Columns of padding alone.
    std::memset(out + size_t(m_x.covered) * 4u, 0, size_t(width - m_x.covered) * 4u);
}

// Division by the box's pixels, padding included, plus the repeated first pixel (ShortSumQuotient), four pixels at
// a time where the boxes are alike in length.
void ImageRowReducer::FinishShort(uint32_t row, unsigned char *out) {
    const uint16_t *sums = static_cast<const uint16_t *>(m_sums) + size_t(row % m_slots) * m_reduction.width * 4u;
    const uint32_t boxRows = m_y.boxLength[row];
    const uint32_t *boxColumns = m_x.boxLength.Data();
    const uint32_t covered = m_x.covered;
    // The first boxes are alike in length (all but the last few), and so share one count.
    const uint32_t sameLength = m_x.sameLength < covered ? m_x.sameLength : covered;
    uint32_t c = 0;
#if defined(__SSE2__)
    const uint32_t count = boxColumns[0] * boxRows + 1u;
    const __m128i multiplier = _mm_set1_epi16(int16_t(uint16_t(65536u / count)));
    const __m128i n = _mm_set1_epi16(int16_t(count));
    const __m128i belowN = _mm_set1_epi16(int16_t(count - 1u));
    auto divide = [&](__m128i s) {
        const __m128i q = _mm_mulhi_epu16(s, multiplier);
        // The remainder (below 2n, at most 513) over n - 1: -1, which adds one.
        return _mm_sub_epi16(q, _mm_cmpgt_epi16(_mm_sub_epi16(s, _mm_mullo_epi16(q, n)), belowN));
    };
    for (; c + 4u <= sameLength; c += 4, out += 16, sums += 16) {
        const __m128i a = divide(_mm_loadu_si128(reinterpret_cast<const __m128i *>(sums)));
        const __m128i b = divide(_mm_loadu_si128(reinterpret_cast<const __m128i *>(sums + 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, b));
    }
#endif
    for (; c < covered; ++c, out += 4, sums += 4) {
        const uint32_t n = boxColumns[c] * boxRows + 1u;
        for (int k = 0; k < 4; ++k)
            out[k] = uint8_t(ShortSumQuotient(sums[k], n));
    }
}

// Integer division by the box's pixels, padding included, plus the repeated first pixel.
void ImageRowReducer::FinishNarrow(uint32_t row, unsigned char *out) {
    const uint32_t *sums = static_cast<const uint32_t *>(m_sums) + size_t(row % m_slots) * m_reduction.width * 4u;
    const uint32_t boxRows = m_y.boxLength[row];
    const uint32_t *boxColumns = m_x.boxLength.Data();
    for (uint32_t c = 0; c < m_x.covered; ++c, out += 4, sums += 4) {
        // Both below 2^23 (kNarrowSums), so exact as floats, and so is the truncated quotient.
        const float count = float(boxColumns[c] * boxRows + 1u);
        const F32x4 sum = __builtin_convertvector(__builtin_convertvector(Load(sums), I32x4), F32x4);
        const I32x4 quotient = __builtin_convertvector(sum / count, I32x4);
#if defined(__SSE2__)
        // Each channel's quotient (at most 255) into its byte.
        const __m128i words = _mm_packs_epi32(__m128i(quotient), __m128i(quotient));
        const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out, &bytes, sizeof(bytes));
#else
        out[0] = uint8_t(quotient[0]);
        out[1] = uint8_t(quotient[1]);
        out[2] = uint8_t(quotient[2]);
        out[3] = uint8_t(quotient[3]);
#endif
    }
}

void ImageRowReducer::FinishWide(uint32_t row, unsigned char *out) {
    const uint64_t *sums = static_cast<const uint64_t *>(m_sums) + size_t(row % m_slots) * m_reduction.width * 4u;
    for (uint32_t c = 0; c < m_x.covered; ++c, out += 4, sums += 4) {
        // A multiplication by the reciprocal (sums stay far below 2^53, so exact as doubles), off by at most one,
        // then corrected. The conversions go through signed integers, which the processor converts in one
        // instruction.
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
