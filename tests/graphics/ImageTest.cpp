// The CPU side of the texture loader: premultiplication, the three resamplers, the power-of-two, size-limit and
// divisor steps, manipulators, colour strips, colour texts and Color4f arithmetic.
#include "graphics/Image.h"

#include "graphics/ImageReduce.h"
#include "graphics/ImageScaler.h"
#include "graphics/Texture.h"

#include "ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

using ImageFixtures::Bytes;
using QV::Color4b;

std_vector<unsigned char> ToPixels(const Bytes &bytes) {
    std_vector<unsigned char> v;
    v.Append(bytes.data(), unsigned(bytes.size()));
    return v;
}

std::vector<uint8_t> PixelAt(const std_vector<unsigned char> &v, uint32_t width, uint32_t x, uint32_t y) {
    const unsigned char *p = v.Data() + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(Image, PremultiplyAlpha_ScalesByAlphaPlusOne) {
    unsigned char pixels[] = {200, 100, 50, 128, 10, 20, 30, 0, 7, 8, 9, 255, 255, 255, 255, 1};
    QV::PremultiplyAlpha(pixels, 4);
    const unsigned char expected[] = {100, 50, 25, 128, 0, 0, 0, 0, 7, 8, 9, 255, 1, 1, 1, 1};
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 16), std::vector<uint8_t>(expected, expected + 16));

    // Every colour with every alpha, in runs long and short, against the formula pixel by pixel.
    Bytes all;
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c)
            all.insert(all.end(), {uint8_t(c), uint8_t(255 - c), uint8_t(c ^ 0x5A), uint8_t(a)});
    for (const size_t count : {size_t(1), size_t(3), size_t(7), all.size() / 4}) {
        SCOPED_TRACE(count);
        Bytes got(all.begin(), all.begin() + ptrdiff_t(count * 4));
        QV::PremultiplyAlpha(got.data(), count);
        for (size_t i = 0; i < count * 4; ++i) {
            const uint32_t a = all[i | 3];
            const uint32_t want = (i & 3) == 3 ? a : (all[i] * (a + 1u)) >> 8;
            ASSERT_EQ(got[i], want) << "byte " << i;
        }
    }
}

TEST(Image, BoxAvg_CountsTheStartPixelTwice) {
    // 4 x 1 -> 2 x 1: boxes of 2 x 2 cut to 2 x 1, plus the start pixel: (0 + 255 + 0) / 3 = 85 for both.
    const uint32_t source[4] = {0x00000000u, 0xFFFFFFFFu, 0x00000000u, 0xFFFFFFFFu};
    uint32_t *destination = nullptr;
    uint32_t width = 2, height = 1;
    QV::ImageScaler_BoxAvg box;
    ASSERT_TRUE(box.Setup(destination, width, height, source, 4, 1));
    EXPECT_EQ(destination[0], 0x55555555u);
    EXPECT_EQ(destination[1], 0x55555555u);
    std::free(destination);
}

TEST(Image, Simple_DoublesIntoTwoByTwoBlocksAndSamplesOtherwise) {
    const uint32_t source[6] = {1, 2, 3, 4, 5, 6}; // 3 x 2
    uint32_t *destination = nullptr;
    uint32_t width = 6, height = 4;
    QV::ImageScaler_Simple simple;
    ASSERT_TRUE(simple.Setup(destination, width, height, source, 3, 2));
    const uint32_t doubled[24] = {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6};
    EXPECT_EQ(std::vector<uint32_t>(destination, destination + 24), std::vector<uint32_t>(doubled, doubled + 24));
    std::free(destination);

    // Enlarging 1 x 1 -> 4 x 1 samples at truncate(x * 0.25 + 0.5): never past the single source pixel.
    const uint32_t one = 9;
    destination = nullptr;
    width = 4;
    height = 1;
    ASSERT_TRUE(simple.Setup(destination, width, height, &one, 1, 1));
    EXPECT_EQ(std::vector<uint32_t>(destination, destination + 4), (std::vector<uint32_t>{9, 9, 9, 9}));
    std::free(destination);

    // Enlarging 2 x 1 -> 6 x 1 (factor 3): position 5 would be truncate(5 / 3 + 0.5) = 2, kept at 1.
    const uint32_t two[2] = {1, 2};
    destination = nullptr;
    width = 6;
    ASSERT_TRUE(simple.Setup(destination, width, height, two, 2, 1));
    EXPECT_EQ(std::vector<uint32_t>(destination, destination + 6), (std::vector<uint32_t>{1, 1, 2, 2, 2, 2}));
    std::free(destination);
}

// The row-by-row reduction gives exactly what the whole-picture steps give (premultiplying, enlarging, padding with
// zeros, the box average), on noise in every channel: reductions by whole and by uneven ratios, enlargements by two
// and by three, thin pictures along each axis, and reductions so steep that a box's sums no longer fit in 32 bits.
// The reducer divides its 16-bit sums with a multiplication and a correction; every count and every sum it can meet.
TEST(Image, RowReducer_ShortSumQuotientIsExact) {
    for (uint32_t n = 2; n <= 257; ++n) {
        uint32_t wrong = 0;
        for (uint32_t sum = 0; sum <= 255u * n; ++sum)
            wrong += QV::ShortSumQuotient(sum, n) != sum / n;
        ASSERT_EQ(wrong, 0u) << "count " << n;
    }
}

TEST(Image, RowReducer_GivesWhatTheWholePictureStepsGive) {
    struct Case {
        const char *name;
        uint32_t width, height, factor, paddedWidth, paddedHeight, reducedWidth, reducedHeight;
        bool premultiply;
    };
    const Case cases[] = {
        {"halved", 64, 32, 1, 64, 32, 32, 16, false},
        {"uneven ratios", 300, 7, 1, 300, 7, 37, 3, false},
        {"boxes of three pixels and two rows a little over one and a half apart", 110, 31, 1, 110, 31, 40, 20, false},
        {"enlarged twice and halved again", 33, 17, 2, 66, 34, 33, 17, true},
        {"padded, then reduced", 70, 50, 1, 128, 64, 32, 32, false},
        {"enlarged twice, padded, premultiplied", 33, 17, 2, 128, 64, 16, 8, true},
        {"enlarged three times", 50, 40, 3, 256, 128, 64, 32, false},
        {"enlarged nine times and not reduced: each row in nine reduced rows", 10, 5, 9, 90, 45, 90, 45, true},
        {"boxes of five pixels and two rows", 100, 10, 1, 100, 10, 20, 5, true},
        {"boxes of eight pixels, each row in two boxes", 256, 16, 1, 256, 16, 32, 16, false},
        {"a thin column", 5, 400, 1, 8, 512, 8, 3, true},
        {"boxes of 30 x 30 pixels, whose sums outgrow 16 bits", 600, 300, 1, 600, 300, 20, 10, true},
        {"boxes of 16 x 16 pixels, the largest whose sums fit in 16 bits", 512, 256, 1, 512, 256, 32, 16, false},
        {"so steep that the sums need 64 bits", 2000, 300, 1, 2048, 512, 4, 2, false},
        {"steep and enlarged", 600, 500, 2, 1200, 1000, 3, 1, true},
    };
    std::mt19937 random(17);
    // Each row is a vector of its own size, so that a read past its end shows under the address sanitizer.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes picture(size_t(c.width) * c.height * 4);
        for (uint8_t &v : picture)
            v = uint8_t(random() >> 24);

        // The whole-picture steps.
        std_vector<unsigned char> expected = ToPixels(picture);
        if (c.premultiply)
            QV::PremultiplyAlpha(expected.Data(), uint64_t(c.width) * c.height);
        uint32_t width = c.width, height = c.height;
        if (c.factor != 1) {
            QV::ImageScaler_Simple simple;
            ASSERT_TRUE(QV::ResampleImage(simple, expected, width, height, width * c.factor, height * c.factor));
        }
        Bytes padded(size_t(c.paddedWidth) * c.paddedHeight * 4, 0);
        for (uint32_t y = 0; y < height; ++y)
            std::copy_n(expected.Data() + size_t(y) * width * 4, size_t(width) * 4,
                        padded.begin() + ptrdiff_t(size_t(y) * c.paddedWidth * 4));
        expected = ToPixels(padded);
        width = c.paddedWidth;
        height = c.paddedHeight;
        QV::ImageScaler_BoxAvg box;
        ASSERT_TRUE(QV::ResampleImage(box, expected, width, height, c.reducedWidth, c.reducedHeight));

        // The same, row by row.
        QV::ImageReduction reduction;
        reduction.factor = c.factor;
        reduction.paddedWidth = c.paddedWidth;
        reduction.paddedHeight = c.paddedHeight;
        reduction.width = c.reducedWidth;
        reduction.height = c.reducedHeight;
        reduction.premultiply = c.premultiply;
        QV::ImageRowReducer reducer;
        ASSERT_TRUE(reducer.Begin(reduction, c.width, c.height, 1, c.width, c.height));
        for (uint32_t y = 0; y < c.height; ++y) {
            Bytes row(picture.begin() + ptrdiff_t(size_t(y) * c.width * 4),
                      picture.begin() + ptrdiff_t(size_t(y + 1) * c.width * 4));
            reducer.AddRow(row.data());
        }
        std_vector<unsigned char> reduced;
        ASSERT_TRUE(reducer.TakeBlock(reduced));
        ASSERT_EQ(reduced.Size(), expected.Size());
        EXPECT_TRUE(std::equal(reduced.Data(), reduced.Data() + reduced.Size(), expected.Data()));
    }
}

TEST(Image, Setup_RefusesMissingSourceZeroAndOversizedSides) {
    const uint32_t source[4] = {};
    QV::ImageScaler_BoxAvg box;
    struct Case {
        const uint32_t *source;
        uint32_t dw, dh, sw, sh;
    };
    const Case cases[] = {
        {nullptr, 2, 2, 2, 2},        {source, 0, 2, 2, 2},           {source, 2, 2, 0, 2},
        {source, 65536, 65536, 2, 2}, {source, 0xFFFFFFFFu, 2, 2, 2}, {source, 32768, 32768, 2, 2},
    };
    for (const Case &c : cases) {
        uint32_t *destination = nullptr;
        uint32_t dw = c.dw, dh = c.dh;
        EXPECT_FALSE(box.Setup(destination, dw, dh, c.source, c.sw, c.sh));
        EXPECT_EQ(destination, nullptr);
        EXPECT_FALSE(box.IsOk());
    }
}

// Pixel blocks go on whole huge pages only where the rounding wastes at most 1/8 of the block: a block just over
// 2 MiB (2064 KiB) would take 4 MiB resident and stays an ordinary allocation; past 16 MiB every size is taken.
TEST(Image, HugePageBlockBytes_RoundsOnlyWhereTheWasteIsAtMostAnEighth) {
    constexpr size_t MiB = size_t(1) << 20;
    // The smallest blocks the rounding to 4 and to 16 MiB wastes at most an eighth of (8/9 of them, rounded up).
    constexpr size_t fourEdge = 3728271, sixteenEdge = 14913081;
    const struct {
        size_t bytes, expected;
    } cases[] = {
        {0, 0},
        {2 * MiB - 1, 0},
        {2 * MiB, 2 * MiB},
        {2 * MiB + 1, 0},
        {2064 * 1024, 0},
        {4 * MiB, 4 * MiB},
        {fourEdge - 1, 0},
        {fourEdge, 4 * MiB},
        {sixteenEdge - 1, 0},
        {sixteenEdge, 16 * MiB},
        {16 * MiB + 1, 18 * MiB},
        {SIZE_MAX - 2 * MiB + 1, 0},
        {SIZE_MAX, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(QV::HugePageBlockBytes(c.bytes), c.expected);
    }
}

// A block the rounding would waste too much of still has its whole huge pages advised (from its start, aligned to a
// huge page), the tail on ordinary pages; one it rounds is advised whole, rounded.
TEST(Image, HugePageAdvisedBytes_CoversTheWholeHugePagesOfABlock) {
    constexpr size_t MiB = size_t(1) << 20;
    const struct {
        size_t bytes, expected;
    } cases[] = {
        {0, 0},
        {2 * MiB - 1, 0},
        {2 * MiB, 2 * MiB},
        {2 * MiB + 1, 2 * MiB},
        {size_t(2048) * 1056 * 4, 8 * MiB}, // 8.25 MiB: rounding to 10 MiB wastes more than an eighth
        {4 * MiB - 1, 4 * MiB},             // rounded
        {16 * MiB + 1, 18 * MiB},
        {SIZE_MAX, SIZE_MAX & ~(2 * MiB - 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(QV::HugePageAdvisedBytes(c.bytes), c.expected);
    }
#if defined(__linux__)
    // The advice only takes whole huge pages, so the block must start on one.
    for (size_t bytes : {size_t(2048) * 1056 * 4, 4 * MiB - 1}) {
        unsigned char *block = static_cast<unsigned char *>(QV::AllocatePixelBlock(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % QV::HugePageBytes, 0u);
        block[0] = 1; // usable to both ends
        block[bytes - 1] = 2;
        std::free(block);
    }
#endif
}

TEST(Image, FitToPowerOfTwo_PadsWithZerosAndSetsTheCoordinateScale) {
    struct Case {
        bool powerOfTwo, square;
        uint32_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {{true, false, 128, 64}, {false, true, 128, 128}, {true, true, 128, 128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.powerOfTwo << c.square);
        std_vector<unsigned char> pixels = ToPixels(ImageFixtures::SolidRgba(100, 60, 9, 8, 7, 6));
        uint32_t width = 100, height = 60;
        bool padded = false;
        QV::Vector3D<float> scale(1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(QV::FitToPowerOfTwo(pixels, width, height, c.powerOfTwo, c.square, true, padded, scale));
        EXPECT_EQ(width, c.expectedWidth);
        EXPECT_EQ(height, c.expectedHeight);
        ASSERT_EQ(pixels.Size(), width * height * 4u);
        EXPECT_TRUE(padded);
        EXPECT_FLOAT_EQ(scale.x, float(c.expectedWidth) / 99.5f);
        EXPECT_FLOAT_EQ(scale.y, float(c.expectedHeight) / 59.5f);
        EXPECT_FLOAT_EQ(scale.z, 1.0f);
        EXPECT_EQ(PixelAt(pixels, width, 99, 59), (std::vector<uint8_t>{9, 8, 7, 6}));
        EXPECT_EQ(PixelAt(pixels, width, 100, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
        EXPECT_EQ(PixelAt(pixels, width, 0, 60), (std::vector<uint8_t>{0, 0, 0, 0}));
    }
}

TEST(Image, FitToPowerOfTwo_LeavesImagesThatNeedNothing) {
    struct Case {
        uint32_t width, height;
        bool powerOfTwo, square;
    };
    const Case cases[] = {
        {100, 60, false, false}, {128, 64, true, false}, {64, 64, true, true}, {100, 100, false, true}};
    for (const Case &c : cases) {
        std_vector<unsigned char> pixels = ToPixels(ImageFixtures::SolidRgba(c.width, c.height, 1, 2, 3, 4));
        const unsigned char *before = pixels.Data();
        uint32_t width = c.width, height = c.height;
        bool padded = false;
        QV::Vector3D<float> scale(1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(QV::FitToPowerOfTwo(pixels, width, height, c.powerOfTwo, c.square, true, padded, scale));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(pixels.Data(), before);
        EXPECT_FALSE(padded);
    }
}

TEST(Image, ClampToMaxSize_ClampsEachSideOnItsOwn) {
    std_vector<unsigned char> pixels = ToPixels(ImageFixtures::SolidRgba(3000, 200, 40, 50, 60, 70));
    uint32_t width = 3000, height = 200;
    ASSERT_TRUE(QV::ClampToMaxSize(pixels, width, height, 2048, 2048));
    EXPECT_EQ(width, 2048u);
    EXPECT_EQ(height, 200u);
    ASSERT_EQ(pixels.Size(), 2048u * 200u * 4u);
    EXPECT_EQ(PixelAt(pixels, width, 2047, 199), (std::vector<uint8_t>{40, 50, 60, 70}));

    uint32_t w2 = 2048, h2 = 200;
    const unsigned char *before = pixels.Data();
    ASSERT_TRUE(QV::ClampToMaxSize(pixels, w2, h2, 2048, 2048));
    EXPECT_EQ(pixels.Data(), before);
}

TEST(Image, FitWithinMaxSize_GivesTheResultOfPaddingThenClampingInOneBoundedStep) {
    // The reference is the two steps run one after the other on the whole padded block.
    struct Case {
        uint32_t width, height;
        bool powerOfTwo, square, usePadding;
        uint32_t maxWidth, maxHeight;
    };
    const Case cases[] = {
        {100, 60, true, false, true, 2048, 2048}, // fits within the limit: the plain two steps
        {100, 60, false, true, true, 64, 64},     // square beyond the limit on both sides
        {100, 60, true, false, true, 64, 2048},   // one side beyond the limit
        {300, 3, false, true, true, 32, 32},      // a thin strip squared
        {3, 300, true, true, true, 16, 64},       // tall, a strong reduction
        {77, 45, true, false, true, 33, 17},      // limits that are not powers of two
        {100, 60, false, true, false, 64, 64},    // without padding: box-averaged, then clamped
        {3000, 200, false, false, true, 2048, 2048},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " pot " << c.powerOfTwo << " square "
                                        << c.square << " padding " << c.usePadding << " max " << c.maxWidth << " x "
                                        << c.maxHeight);
        Bytes source(size_t(c.width) * c.height * 4u);
        uint32_t state = 12345u;
        for (unsigned char &b : source) {
            state = state * 1103515245u + 12345u;
            b = uint8_t(state >> 16);
        }
        std_vector<unsigned char> expected = ToPixels(source);
        uint32_t ew = c.width, eh = c.height;
        bool expectedPadded = false;
        QV::Vector3D<float> expectedScale(1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(
            QV::FitToPowerOfTwo(expected, ew, eh, c.powerOfTwo, c.square, c.usePadding, expectedPadded, expectedScale));
        ASSERT_TRUE(QV::ClampToMaxSize(expected, ew, eh, c.maxWidth, c.maxHeight));

        std_vector<unsigned char> pixels = ToPixels(source);
        uint32_t w = c.width, h = c.height;
        bool padded = false;
        QV::Vector3D<float> scale(1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(QV::FitWithinMaxSize(pixels, w, h, c.powerOfTwo, c.square, c.usePadding, c.maxWidth, c.maxHeight,
                                         padded, scale));
        EXPECT_EQ(w, ew);
        EXPECT_EQ(h, eh);
        EXPECT_EQ(padded, expectedPadded);
        EXPECT_EQ(scale.x, expectedScale.x);
        EXPECT_EQ(scale.y, expectedScale.y);
        EXPECT_EQ(scale.z, expectedScale.z);
        ASSERT_EQ(pixels.Size(), expected.Size());
        EXPECT_TRUE(std::equal(pixels.Data(), pixels.Data() + pixels.Size(), expected.Data()));
    }
}

TEST(Image, FitToPowerOfTwo_RefusesABlockAboveTheCap) {
    // 5000 x 1 squared would be 8192 x 8192 pixels: 256 MiB, above the 64 MiB cap. Refused before allocating.
    std_vector<unsigned char> pixels = ToPixels(ImageFixtures::SolidRgba(5000, 1, 1, 2, 3, 4));
    uint32_t width = 5000, height = 1;
    bool padded = false;
    QV::Vector3D<float> scale(1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(QV::FitToPowerOfTwo(pixels, width, height, false, true, true, padded, scale));
    EXPECT_EQ(width, 5000u);
    EXPECT_EQ(height, 1u);
    EXPECT_FALSE(padded);
    // Through the texture step it is averaged straight into the limit instead, with padding and without.
    for (const bool usePadding : {true, false}) {
        std_vector<unsigned char> image = ToPixels(ImageFixtures::SolidRgba(5000, 1, 1, 2, 3, 4));
        uint32_t w = 5000, h = 1;
        bool pad = false;
        ASSERT_TRUE(QV::FitWithinMaxSize(image, w, h, false, true, usePadding, 2048, 2048, pad, scale)) << usePadding;
        EXPECT_EQ(w, 2048u);
        EXPECT_EQ(h, 2048u);
        EXPECT_EQ(pad, usePadding);
        EXPECT_EQ(image.Size(), 2048u * 2048u * 4u);
    }
}

TEST(Image, GetReducedSize_OnlyFromDivisorTwoAndSidesOf128) {
    struct Case {
        uint32_t width, height;
        int32_t divisor;
        bool reduced;
        uint32_t reducedWidth, reducedHeight;
    };
    const Case cases[] = {
        {256, 256, 2, true, 128, 128},
        {200, 100, 4, false, 0, 0},
        {256, 256, 1, false, 0, 0},
        {256, 256, 0, false, 0, 0},
        {256, 256, -4, false, 0, 0},
        {128, 128, 3, true, 42, 42},
        {300, 129, 2, true, 150, 64},
        {127, 512, 2, false, 0, 0},
        // A divisor above a side keeps one pixel instead of an empty upload.
        {256, 128, 1000000, true, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "/" << c.divisor);
        uint32_t w = 0, h = 0;
        EXPECT_EQ(QV::GetReducedSize(c.width, c.height, c.divisor, w, h), c.reduced);
        if (c.reduced) {
            EXPECT_EQ(w, c.reducedWidth);
            EXPECT_EQ(h, c.reducedHeight);
        }
    }
}

TEST(Image, ResampleImage_RefusesAVectorShorterThanItsSize) {
    std_vector<unsigned char> pixels = ToPixels(ImageFixtures::SolidRgba(4, 4, 1, 2, 3, 4));
    uint32_t width = 8, height = 8; // claims more than it holds
    QV::ImageScaler_BoxAvg box;
    EXPECT_FALSE(QV::ResampleImage(box, pixels, width, height, 2, 2));
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(pixels.Size(), 64u);
}

TEST(Image, ParseColor4b_MissingComponentsAre255) {
    struct Case {
        const char *text;
        Color4b expected;
    };
    const Case cases[] = {
        {"#ff8000", Color4b(255, 128, 0, 255)},  {"#11223344", Color4b(0x11, 0x22, 0x33, 0x44)},
        {"#FFfF", Color4b(255, 255, 255, 255)},  {"", Color4b(255, 255, 255, 255)},
        {"ff8000", Color4b(255, 255, 255, 255)}, {"#0a", Color4b(10, 255, 255, 255)},
        {"#1", Color4b(1, 255, 255, 255)},       {"#zz", Color4b(255, 255, 255, 255)},
        {nullptr, Color4b(255, 255, 255, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        Color4b colour(1, 2, 3, 4);
        QV::ParseColor4b(c.text, colour);
        EXPECT_EQ(colour.ToUInt(), c.expected.ToUInt());
    }
}

TEST(Image, Color4f_FromBytesIsNotScaledAndBlends) {
    const QV::Color4f a(Color4b(255, 128, 0, 10));
    EXPECT_EQ(a.r, 255.0f);
    EXPECT_EQ(a.g, 128.0f);
    EXPECT_EQ(a.b, 0.0f);
    EXPECT_EQ(a.a, 10.0f);
    const QV::Color4f b(55.0f, 28.0f, 100.0f, 20.0f);
    const QV::Color4f mid = a + (b - a) * 0.5f;
    EXPECT_EQ(mid.r, 155.0f);
    EXPECT_EQ(mid.g, 78.0f);
    EXPECT_EQ(mid.b, 50.0f);
    EXPECT_EQ(mid.a, 15.0f);
}

// Halves the image and switches the texture to nearest filtering with a divisor, for this upload.
class HalvingManipulator : public QV::TextureManipulator {
public:
    explicit HalvingManipulator(uint32_t id, int *calls) : TextureManipulator(id), m_calls(calls) {}
    void Apply(QV::Texture &texture, uint32_t &width, uint32_t &height, std_vector<unsigned char> &pixels) override {
        ++*m_calls;
        QV::ImageScaler_BoxAvg box;
        QV::ResampleImage(box, pixels, width, height, width / 2, height / 2);
        texture.SetFilter(QV::RAL::TextureFilter::Nearest);
        texture.SetDownScaleDivisor(8);
    }

private:
    int *m_calls;
};

TEST(Image, TextureManipulators_RunThoseWithTheTexturesId) {
    QV::TextureManipulators &registry = QV::TextureManipulators::Instance();
    registry.Clear();
    QV::Texture2D texture;
    std_vector<unsigned char> pixels = ToPixels(ImageFixtures::SolidRgba(8, 8, 1, 2, 3, 4));
    uint32_t width = 8, height = 8;
    EXPECT_EQ(registry.Apply(texture, width, height, pixels), 0u); // empty registry

    int callsA = 0, callsB = 0;
    registry.Add(new HalvingManipulator(77, &callsA));
    registry.Add(new HalvingManipulator(78, &callsB));
    EXPECT_EQ(registry.Apply(texture, width, height, pixels), 0u); // the texture has no manipulator id
    EXPECT_EQ(callsA + callsB, 0);

    texture.SetManipulatorId(77);
    EXPECT_EQ(registry.Apply(texture, width, height, pixels), 2u);
    EXPECT_EQ(callsA, 1);
    EXPECT_EQ(callsB, 0);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 4u);
    registry.Clear();
}

// Runs a test body inside a fresh working folder whose res/ holds the given files.
class ResourceFolder {
public:
    ResourceFolder() {
        char pattern[] = "/tmp/qv_images_XXXXXX";
        m_dir = mkdtemp(pattern);
        std::filesystem::create_directories(m_dir / "res");
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }
    ~ResourceFolder() {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_dir);
    }
    void Write(const char *name, const Bytes &bytes) {
        std::ofstream(m_dir / "res" / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};

TEST(Image, LoadColorStrip_OnlyOneRowOrColumn) {
    ResourceFolder folder;
    Bytes row;
    for (int i = 0; i < 16; ++i)
        row.insert(row.end(), {uint8_t(i * 16), uint8_t(255 - i), uint8_t(i), uint8_t(200 + i)});
    folder.Write("ramp.png", ImageFixtures::MakePng(16, 1, row));
    folder.Write("column.png", ImageFixtures::MakePng(1, 16, row));
    Bytes twoRows = row;
    twoRows.insert(twoRows.end(), row.begin(), row.end());
    folder.Write("two.png", ImageFixtures::MakePng(16, 2, twoRows));
    folder.Write("ramp.jpg", ImageFixtures::MakeJpeg(16, 1, Bytes(48, 100)));
    Bytes broken = ImageFixtures::MakePng(16, 1, row);
    broken.resize(broken.size() / 2);
    folder.Write("broken.png", broken);

    for (const char *name : {"ramp.png", "column.png"}) {
        SCOPED_TRACE(name);
        Color4b *colours = nullptr;
        ASSERT_EQ(QV::LoadColorStrip(name, colours), 16u);
        ASSERT_NE(colours, nullptr);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(colours[i].ToUInt(),
                      Color4b(uint8_t(i * 16), uint8_t(255 - i), uint8_t(i), uint8_t(200 + i)).ToUInt());
        delete[] colours;
    }
    for (const char *name : {"two.png", "ramp.jpg", "broken.png", "missing.png"}) {
        SCOPED_TRACE(name);
        Color4b sentinel;
        Color4b *colours = &sentinel;
        EXPECT_EQ(QV::LoadColorStrip(name, colours), 0u);
        EXPECT_EQ(colours, &sentinel);
    }
}

} // namespace
