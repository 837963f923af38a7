// The PNG and JPEG decoders on files made here with libpng and libjpeg, and on truncated, corrupt and oversized
// ones, which must fail cleanly.
#include "graphics/ImageDecode.h"

#include "ImageFixtures.h"
#include "foundation/Files.h"
#include "graphics/Dds.h"
#include "graphics/Image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ImageFixtures::Bytes;

// A 3 x 2 image with distinct colours and alphas.
const Bytes kPixels = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};

std::vector<uint8_t> AsVector(const std_vector<unsigned char> &v) {
    return std::vector<uint8_t>(v.Data(), v.Data() + v.Size());
}

// A 16-bit PNG made from the samples and decoded whole: its RGBA pixels, or none when it was not made, did not
// decode or decoded at another size.
std::vector<uint8_t> DecodedPng16(unsigned w, unsigned h, const std::vector<uint16_t> &samples, int channels,
                                  bool interlaced, unsigned gamma) {
    const Bytes file = ImageFixtures::MakePng16(w, h, samples, channels, interlaced, gamma);
    std_vector<unsigned char> pixels;
    unsigned width = 0, height = 0;
    if (file.empty() || decodePNG(pixels, width, height, file.data(), file.size()) != 0 || width != w || height != h)
        return {};
    return AsVector(pixels);
}

TEST(ImageDecode, Png_DecodesEveryChannelLayoutToRgba) {
    struct Case {
        int channels;
        Bytes expected;
    };
    const Case cases[] = {
        {4, kPixels},
        {3, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255, 50, 60, 70, 255, 90, 100, 110, 255}},
        {1, {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 10, 10, 255, 50, 50, 50, 255, 90, 90, 90, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        const Bytes file = ImageFixtures::MakePng(3, 2, kPixels, c.channels);
        ASSERT_FALSE(file.empty());
        std_vector<unsigned char> pixels;
        unsigned width = 0, height = 0;
        ASSERT_EQ(decodePNG(pixels, width, height, file.data(), file.size()), 0);
        EXPECT_EQ(width, 3u);
        EXPECT_EQ(height, 2u);
        EXPECT_EQ(AsVector(pixels), c.expected);
    }
}

TEST(ImageDecode, Png16Bit_ScalesEverySampleToTheNearest8BitValue) {
    // 13 x 11 reaches every Adam7 pass with partial blocks. Each 16-bit sample is v * 257 +/- k with k below 128,
    // whose nearest 8-bit value is v. Files without gAMA are taken as sRGB, like 8-bit files; a gAMA of 1/2.2 is
    // the same curve.
    const unsigned w = 13, h = 11;
    for (int channels : {1, 2, 3, 4}) {
        std::vector<uint16_t> samples;
        Bytes expected;
        uint32_t seed = 12345u + unsigned(channels);
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7FFFu;
        };
        for (unsigned i = 0; i < w * h; ++i) {
            uint8_t v[4];
            for (int c = 0; c < channels; ++c) {
                v[c] = uint8_t(next() & 0xFF);
                if ((channels == 2 || channels == 4) && c == channels - 1 && v[c] == 0)
                    v[c] = 1; // libpng's alpha handling may zero the colour of a transparent pixel
                const int k = int(next() % 128u);
                samples.push_back(uint16_t(int(v[c]) * 257 + (v[c] < 128 ? k : -k)));
            }
            const bool grey = channels <= 2;
            const bool alpha = channels == 2 || channels == 4;
            expected.push_back(v[0]);
            expected.push_back(grey ? v[0] : v[1]);
            expected.push_back(grey ? v[0] : v[2]);
            expected.push_back(alpha ? v[channels - 1] : 255);
        }
        for (bool interlaced : {false, true}) {
            for (unsigned gamma : {0u, 45455u}) {
                SCOPED_TRACE(::testing::Message()
                             << channels << " channels, interlaced " << interlaced << ", gAMA " << gamma);
                const std::vector<uint8_t> got = DecodedPng16(w, h, samples, channels, interlaced, gamma);
                ASSERT_EQ(got.size(), expected.size());
                size_t wrong = 0;
                for (size_t i = 0; i < got.size(); ++i)
                    wrong += got[i] != expected[i];
                EXPECT_EQ(wrong, 0u) << "first pixel " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << ","
                                     << int(got[3]) << " expected " << int(expected[0]) << "," << int(expected[1])
                                     << "," << int(expected[2]) << "," << int(expected[3]);
            }
        }
    }
}

// Each Adam7 pass's pixels go to their places, and the picture is complete after the last pass that holds any: for
// sides that leave passes empty (a single row or column) or partial, the interlaced file gives the same pixels as the
// same picture not interlaced.
TEST(ImageDecode, Png_InterlacedPassesLandWhereTheyBelong) {
    const unsigned sides[][2] = {{1, 1}, {1, 2}, {2, 1}, {1, 9}, {9, 1},  {2, 2},  {3, 3}, {4, 5},
                                 {5, 4}, {7, 7}, {8, 8}, {9, 9}, {17, 3}, {3, 17}, {33, 2}};
    uint32_t seed = 99u;
    for (const auto &side : sides) {
        const unsigned w = side[0], h = side[1];
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        std::vector<uint16_t> samples(size_t(w) * h * 4);
        for (uint16_t &v : samples) {
            seed = seed * 1103515245u + 12345u;
            v = uint16_t(seed >> 8);
        }
        // The interlaced one first, so that its block cannot be memory the other one's pixels were left in.
        const std::vector<uint8_t> interlaced = DecodedPng16(w, h, samples, 4, true, 0);
        const std::vector<uint8_t> plain = DecodedPng16(w, h, samples, 4, false, 0);
        ASSERT_EQ(plain.size(), size_t(w) * h * 4u);
        EXPECT_EQ(interlaced, plain);
    }
}

TEST(ImageDecode, Png16Bit_OtherGammaConvertsTheSameInterlacedOrNot) {
    // A linear file (gAMA 1.0): both readers convert it to sRGB; mid-grey linear light is far brighter in sRGB.
    std::vector<uint16_t> samples;
    for (unsigned i = 0; i < 11 * 7; ++i)
        samples.push_back(uint16_t((i * 853u) & 0xFFFF));
    std::vector<uint8_t> decoded[2];
    for (bool interlaced : {false, true})
        decoded[interlaced] = DecodedPng16(11, 7, samples, 1, interlaced, 100000);
    ASSERT_EQ(decoded[0].size(), size_t(11 * 7 * 4));
    ASSERT_EQ(decoded[0].size(), decoded[1].size());
    for (size_t i = 0; i < decoded[0].size(); ++i)
        EXPECT_NEAR(decoded[0][i], decoded[1][i], 1) << i;
    // Sample 40 is 34120 of 65535 (0.52 linear light): 191 on the sRGB curve, 190 on a 2.2 power, not 133.
    EXPECT_NEAR(decoded[0][40 * 4], 190, 2);
    EXPECT_NEAR(decoded[1][40 * 4], 190, 2);
}

TEST(ImageDecode, Png16BitInterlaced_BadFilesFail) {
    std::vector<uint16_t> samples(16 * 16 * 4, 0x1234);
    const Bytes good = ImageFixtures::MakePng16(16, 16, samples, 4, true, 0);
    ASSERT_FALSE(good.empty());
    Bytes corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0xFF;
    for (const Bytes &file : {Bytes(good.begin(), good.end() - 20), Bytes(good.begin(), good.begin() + 40), corrupt}) {
        std_vector<unsigned char> pixels;
        unsigned width = 5, height = 6;
        EXPECT_NE(decodePNG(pixels, width, height, file.data(), file.size()), 0);
        EXPECT_EQ(width, 5u);
        EXPECT_EQ(pixels.Size(), 0u);
    }
}

// Appends a PNG chunk with its CRC.
void PutChunk(Bytes &out, const char *type, const Bytes &data) {
    const uint32_t length = uint32_t(data.size());
    for (int k = 3; k >= 0; --k)
        out.push_back(uint8_t(length >> (8 * k)));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
    for (int k = 3; k >= 0; --k)
        out.push_back(uint8_t(crc >> (8 * k)));
}

// A PNG whose header announces width x height RGBA but whose data is one tiny compressed block.
Bytes PngWithHeader(uint32_t width, uint32_t height, bool interlaced = false) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    for (uint32_t v : {width, height})
        for (int k = 3; k >= 0; --k)
            ihdr.push_back(uint8_t(v >> (8 * k)));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, uint8_t(interlaced ? 1 : 0)});
    PutChunk(out, "IHDR", ihdr);
    const Bytes raw(5, 0); // one filter byte and one pixel
    Bytes compressed(64);
    uLongf size = uLongf(compressed.size());
    compress(compressed.data(), &size, raw.data(), uLong(raw.size()));
    compressed.resize(size);
    PutChunk(out, "IDAT", compressed);
    PutChunk(out, "IEND", {});
    return out;
}

// An RGBA PNG of the pixels, every row with filter 0, in one IDAT; extraRows rows of zeros more in the compressed
// stream than the picture has (data past its last row); ending with IEND unless told not to.
Bytes PngOfRows(uint32_t width, uint32_t height, const Bytes &rgba, uint32_t extraRows, bool end = true) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    for (uint32_t v : {width, height})
        for (int k = 3; k >= 0; --k)
            ihdr.push_back(uint8_t(v >> (8 * k)));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PutChunk(out, "IHDR", ihdr);
    Bytes raw;
    for (uint32_t y = 0; y < height + extraRows; ++y) {
        raw.push_back(0);
        if (y < height)
            raw.insert(raw.end(), rgba.begin() + long(size_t(y) * width * 4u),
                       rgba.begin() + long(size_t(y + 1) * width * 4u));
        else
            raw.insert(raw.end(), size_t(width) * 4u, 0);
    }
    Bytes compressed(compressBound(uLong(raw.size())));
    uLongf size = uLongf(compressed.size());
    compress2(compressed.data(), &size, raw.data(), uLong(raw.size()), 1);
    compressed.resize(size);
    PutChunk(out, "IDAT", compressed);
    if (end)
        PutChunk(out, "IEND", {});
    return out;
}

// Once every row has arrived the file's end does not matter: without IEND, with it cut or with a bad CRC, and with
// compressed data past the last row, a PNG loads exactly as the intact file does, whole and reduced alike (the
// reduced one wider than the largest texture).
TEST(ImageDecode, Png_WhatFollowsTheLastRowDoesNotMatter) {
    struct Size {
        uint32_t width, height;
        bool reduced;
    };
    for (const Size &size : {Size{300, 200, false}, Size{4096, 1024, true}}) {
        SCOPED_TRACE(size.reduced ? "reduced" : "whole");
        const Bytes rgba = ImageFixtures::SmoothNoiseRgba(size.width, size.height, 11);
        const Bytes intact = PngOfRows(size.width, size.height, rgba, 0);
        const Bytes noEnd = PngOfRows(size.width, size.height, rgba, 0, false);
        Bytes badCrc = intact;
        badCrc.back() ^= 0x5A;
        struct Case {
            const char *name;
            Bytes file;
        };
        const Case cases[] = {
            {"intact", intact},
            {"no IEND", noEnd},
            {"IEND cut after its type", Bytes(intact.begin(), intact.end() - 4)},
            {"IEND cut inside its length", Bytes(intact.begin(), intact.end() - 10)},
            {"IEND with a bad CRC", badCrc},
            {"compressed rows past the last one", PngOfRows(size.width, size.height, rgba, 64)},
        };
        QV::ImageReduction reduction;
        reduction.paddedWidth = size.width;
        reduction.paddedHeight = size.height;
        reduction.width = 2048;
        reduction.height = size.height;
        std::vector<unsigned char> expected;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            std_vector<unsigned char> pixels;
            if (size.reduced) {
                ASSERT_EQ(decodePNGReduced(pixels, reduction, c.file.data(), c.file.size()), 0);
            } else {
                unsigned width = 0, height = 0;
                ASSERT_EQ(decodePNG(pixels, width, height, c.file.data(), c.file.size()), 0);
                ASSERT_EQ(width, size.width);
                ASSERT_EQ(height, size.height);
                EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), pixels.Data()));
            }
            const std::vector<unsigned char> got(pixels.Data(), pixels.Data() + pixels.Size());
            if (expected.empty())
                expected = got;
            EXPECT_TRUE(got == expected);
        }
    }
}

TEST(ImageDecode, Png_BadFilesFailWithTheirCodes) {
    const Bytes good = ImageFixtures::MakePng(16, 16, ImageFixtures::SolidRgba(16, 16, 1, 2, 3, 4));
    Bytes corrupt = good;
    corrupt[corrupt.size() / 2] ^= 0xFF; // inside the image data: its CRC no longer matches
    Bytes badSignature = good;
    badSignature[1] = 'Q';

    struct Case {
        const char *name;
        Bytes file;
        int expected;
    };
    const Case cases[] = {
        {"empty", {}, PngError_NoData},
        {"signature only", Bytes(good.begin(), good.begin() + 8), PngError_BadHeader},
        {"bad signature", badSignature, PngError_BadHeader},
        {"cut in the image data", Bytes(good.begin(), good.end() - 20), PngError_BadData},
        {"corrupt image data", corrupt, PngError_BadData},
        {"wider than the limit", PngWithHeader(QV::MaxDecodedImageSide + 1, 1), PngError_TooLarge},
        {"announces 2048 x 2048 with one pixel of data", PngWithHeader(2048, 2048), PngError_BadData},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std_vector<unsigned char> pixels;
        unsigned width = 5, height = 6;
        EXPECT_EQ(decodePNG(pixels, width, height, c.file.empty() ? nullptr : c.file.data(), c.file.size()),
                  c.expected);
        EXPECT_EQ(width, 5u);
        EXPECT_EQ(height, 6u);
        EXPECT_EQ(pixels.Size(), 0u);
    }
}

TEST(ImageDecode, Jpeg_DecodesRgbWithOpaqueAlpha) {
    // Two flat halves survive JPEG compression at quality 100 within a few levels.
    const unsigned w = 16, h = 8;
    Bytes rgb;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            rgb.insert(rgb.end(), x < 8 ? std::initializer_list<uint8_t>{200, 40, 40}
                                        : std::initializer_list<uint8_t>{30, 60, 220});
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Bytes file = ImageFixtures::MakeJpeg(w, h, rgb, 3, progressive);
        std_vector<unsigned char> pixels;
        unsigned width = 0, height = 0;
        ASSERT_EQ(QV::DecodeJPEG(pixels, width, height, file.data(), file.size()), 0);
        ASSERT_EQ(width, w);
        ASSERT_EQ(height, h);
        ASSERT_EQ(pixels.Size(), w * h * 4u);
        const unsigned char *left = pixels.Data() + (3 * w + 2) * 4;
        const unsigned char *right = pixels.Data() + (3 * w + 13) * 4;
        EXPECT_NEAR(left[0], 200, 4);
        EXPECT_NEAR(left[1], 40, 4);
        EXPECT_NEAR(left[2], 40, 4);
        EXPECT_EQ(left[3], 255);
        EXPECT_NEAR(right[0], 30, 4);
        EXPECT_NEAR(right[2], 220, 4);
        EXPECT_EQ(right[3], 255);
    }
}

TEST(ImageDecode, JpegStream_ReadsWhatRemainsAndFlagsTheEnd) {
    const unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    jpeg_decoder_memory_stream stream = {bytes, 10, 0};
    struct Step {
        int maximum;
        int copied;
        bool end;
        unsigned char first; // the first byte copied
    };
    const Step steps[] = {
        {4, 4, false, 0}, // 4 of 10
        {6, 6, false, 4}, // exactly what remains: no end yet
        {3, 0, true, 0},  // nothing left
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.maximum);
        unsigned char buffer[16] = {};
        bool end = false;
        EXPECT_EQ(stream.read(buffer, s.maximum, end), s.copied);
        EXPECT_EQ(end, s.end);
        if (s.copied > 0) {
            EXPECT_EQ(buffer[0], s.first);
        }
    }

    // Asking for more than remains copies the rest and flags the end.
    jpeg_decoder_memory_stream tail = {bytes, 10, 7};
    unsigned char buffer[16] = {};
    bool end = false;
    EXPECT_EQ(tail.read(buffer, 16, end), 3);
    EXPECT_TRUE(end);
    EXPECT_EQ(buffer[2], 9);

    jpeg_decoder_memory_stream none = {nullptr, 0, 0};
    EXPECT_EQ(none.read(buffer, 4, end), -1);
}

TEST(ImageDecode, Jpeg_WarningsStillLoad) {
    // Damage that the decoder reports as a warning and recovers from: the image loads at its full size.
    // Tall enough that the first rows lie well before the middle of the file.
    const unsigned w = 32, h = 96;
    Bytes rgb(w * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 37 + (i >> 5));
    const Bytes good = ImageFixtures::MakeJpeg(w, h, rgb);
    std_vector<unsigned char> reference;
    unsigned width = 0, height = 0;
    ASSERT_EQ(QV::DecodeJPEG(reference, width, height, good.data(), good.size()), 0);

    // Two stray bytes right before the frame header (SOF0: FF C0) are skipped with a warning.
    Bytes stray = good;
    for (size_t i = 2; i + 1 < stray.size(); ++i) {
        if (stray[i] == 0xFF && stray[i + 1] == 0xC0) {
            stray.insert(stray.begin() + long(i), {0x12, 0x34});
            break;
        }
    }
    ASSERT_EQ(stray.size(), good.size() + 2);
    Bytes markers = good;
    for (size_t i = markers.size() / 2; i < markers.size() / 2 + 16; ++i)
        markers[i] = 0xFF; // a run of fill bytes and a marker in the middle of the entropy-coded data
    struct Case {
        const char *name;
        Bytes file;
        bool samePixels;
    };
    const Case cases[] = {
        {"stray bytes before a marker", stray, true},
        {"cut in half", Bytes(good.begin(), good.begin() + long(good.size() / 2)), false},
        {"marker inside the entropy data", markers, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std_vector<unsigned char> pixels;
        width = height = 0;
        ASSERT_EQ(QV::DecodeJPEG(pixels, width, height, c.file.data(), c.file.size()), 0);
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        ASSERT_EQ(pixels.Size(), w * h * 4u);
        if (c.samePixels) {
            EXPECT_EQ(AsVector(pixels), AsVector(reference));
        }
        // The first rows come before any damage.
        EXPECT_TRUE(std::equal(pixels.Data(), pixels.Data() + 4 * w * 4, reference.Data()));
    }
}

TEST(ImageDecode, Jpeg_BadFilesFail) {
    Bytes rgb(32 * 32 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 37 + (i >> 5));
    const Bytes good = ImageFixtures::MakeJpeg(32, 32, rgb);
    const Bytes grey = ImageFixtures::MakeJpeg(8, 8, Bytes(64, 99), 1);
    Bytes huge = good;
    // The frame header (SOF0: FF C0) holds the height and width as 16-bit numbers after length and precision.
    for (size_t i = 0; i + 9 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xFF; // height 65535 - 255
            huge[i + 7] = 0xFF; // width too
            break;
        }
    }
    struct Case {
        const char *name;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", {}},        {"not a JPEG", Bytes(100, 0x42)}, {"header only", Bytes(good.begin(), good.begin() + 20)},
        {"grey-scale", grey}, {"larger than the limit", huge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std_vector<unsigned char> pixels;
        unsigned width = 5, height = 6;
        EXPECT_EQ(QV::DecodeJPEG(pixels, width, height, c.file.empty() ? nullptr : c.file.data(), c.file.size()), -1);
        EXPECT_EQ(width, 5u);
        EXPECT_EQ(height, 6u);
        EXPECT_EQ(pixels.Size(), 0u);
    }
}

// A JPEG whose frame header (SOF0: FF C0, then length, precision, height and width as 16-bit numbers) announces
// width x height while its data hold a 16 x 8 image: the decoder fills in the missing rest.
Bytes JpegAnnouncing(unsigned width, unsigned height) {
    Bytes file = ImageFixtures::MakeJpeg(16, 8, Bytes(16 * 8 * 3, 120));
    for (size_t i = 0; i + 9 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = uint8_t(height >> 8);
            file[i + 6] = uint8_t(height);
            file[i + 7] = uint8_t(width >> 8);
            file[i + 8] = uint8_t(width);
            return file;
        }
    }
    return Bytes();
}

// A DXT1 file of black blocks; without data only its header.
Bytes BlackDxt1(uint32_t width, uint32_t height, bool withData) {
    ImageFixtures::DdsHeader header;
    std::memcpy(header.fourCC, "DXT1", 4);
    header.width = width;
    header.height = height;
    Bytes file = ImageFixtures::MakeDdsHeader(header);
    if (withData)
        file.resize(file.size() + size_t((width + 3u) / 4u) * ((height + 3u) / 4u) * 8u, 0);
    return file;
}

// The pixel cap holds for every format alike: an image whose RGBA block is exactly MaxDecodedImageBytes is taken, one
// a row larger is refused from its header, though both keep their sides within MaxDecodedImageSide. The JPEG at the
// cap decodes whole (the decoder fills in its missing data); the PNG at the cap, with one pixel of data, gets past the
// size and fails on its data; the DDS header check takes the one at the cap and names the refusal of the other.
TEST(ImageDecode, EveryFormatTakesAnImageAtThePixelCapAndRefusesALargerOne) {
    const uint32_t width = QV::MaxDecodedImageSide;
    const uint32_t atCap = uint32_t(QV::MaxDecodedImageBytes / 4u / width); // 1024 rows
    ASSERT_EQ(uint64_t(width) * atCap * 4u, QV::MaxDecodedImageBytes);
    auto png = [](const Bytes &file) {
        std_vector<unsigned char> pixels;
        unsigned w = 0, h = 0;
        return decodePNG(pixels, w, h, file.data(), file.size());
    };
    auto jpeg = [](const Bytes &file) {
        std_vector<unsigned char> pixels;
        unsigned w = 0, h = 0;
        const int result = QV::DecodeJPEG(pixels, w, h, file.data(), file.size());
        return result == 0 && uint64_t(pixels.Size()) != uint64_t(w) * h * 4u ? -100 : result;
    };
    auto dds = [](const Bytes &file) {
        QV::DdsHeaderInfo info;
        return QV::CheckDdsHeader(file.data(), file.size(), info);
    };
    struct Case {
        const char *format;
        std::function<int(const Bytes &)> decode;
        Bytes atCap;
        int atCapResult;
        Bytes above;
        int aboveResult;
    };
    const Case cases[] = {
        {"PNG", png, PngWithHeader(width, atCap), PngError_BadData, PngWithHeader(width, atCap + 1), PngError_TooLarge},
        {"JPEG", jpeg, JpegAnnouncing(width, atCap), 0, JpegAnnouncing(width, atCap + 1), -1},
        {"DDS", dds, BlackDxt1(width, atCap, true), 0, BlackDxt1(width, atCap + 1, false), QV::DdsError_TooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_FALSE(c.atCap.empty());
        EXPECT_EQ(c.decode(c.atCap), c.atCapResult);
        EXPECT_EQ(c.decode(c.above), c.aboveResult);
    }
    // Through the loader's dispatch the refusal is each decoder's failure result, with nothing decoded.
    for (uint32_t type : {QV::FileType_Png, QV::FileType_Jpeg, QV::FileType_Dds}) {
        SCOPED_TRACE(type);
        const Bytes above = type == QV::FileType_Png    ? PngWithHeader(width, atCap + 1)
                            : type == QV::FileType_Jpeg ? JpegAnnouncing(width, atCap + 1)
                                                        : BlackDxt1(width, atCap + 1, true);
        std_vector<unsigned char> pixels;
        unsigned w = 5, h = 6;
        EXPECT_NE(QV::DecodeImage(type, above.data(), above.size(), pixels, w, h), 0);
        EXPECT_EQ(w, 5u);
        EXPECT_EQ(h, 6u);
        EXPECT_EQ(pixels.Size(), 0u);
    }
}

// A progressive JPEG of `scans` scans: a 16 x 8 image's own, then copies of its last scan header without data (each
// walks every block of the image again, which is what the limit bounds).
Bytes ProgressiveJpegWithScans(unsigned scans, unsigned width = 16, unsigned height = 8) {
    const Bytes file = ImageFixtures::MakeJpeg(width, height, Bytes(size_t(width) * height * 3, 90), 3, true);
    // Scan headers (SOS: FF DA) cannot occur inside entropy-coded data, where every FF byte is followed by 00.
    std::vector<size_t> headers;
    for (size_t i = 0; i + 3 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            headers.push_back(i);
    if (headers.empty() || headers.size() > scans || file[file.size() - 1] != 0xD9)
        return Bytes();
    const size_t last = headers.back();
    const Bytes header(file.begin() + long(last),
                       file.begin() + long(last + 2 + ((file[last + 2] << 8) | file[last + 3])));
    Bytes out(file.begin(), file.end() - 2); // without the end-of-image marker
    for (size_t n = headers.size(); n < scans; ++n)
        out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

TEST(ImageDecode, Jpeg_MoreScansThanTheLimitAreRefused) {
    struct Case {
        unsigned scans;
        int result;
    };
    const Case cases[] = {{unsigned(QV::MaxJpegScans), 0}, {unsigned(QV::MaxJpegScans) + 1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scans);
        const Bytes file = ProgressiveJpegWithScans(c.scans);
        ASSERT_FALSE(file.empty());
        std_vector<unsigned char> pixels;
        unsigned width = 5, height = 6;
        EXPECT_EQ(QV::DecodeJPEG(pixels, width, height, file.data(), file.size()), c.result);
        EXPECT_EQ(width, c.result == 0 ? 16u : 5u);
        EXPECT_EQ(pixels.Size(), c.result == 0 ? 16u * 8u * 4u : 0u);
    }
}

// Every scan walks the whole picture, so a picture of more than 2048 x 2048 pixels may have fewer scans: 4096 x 2048,
// twice the pixels, half as many. It is larger than a texture, so it goes through the decoder that reduces it.
TEST(ImageDecode, Jpeg_ALargePictureMayHaveFewerScans) {
    const unsigned width = 4096, height = 2048;
    ASSERT_EQ(QV::MaxJpegScansFor(uint64_t(width) * height), QV::MaxJpegScans / 2);
    QV::ImageReduction reduction;
    reduction.paddedWidth = width;
    reduction.paddedHeight = height;
    reduction.width = width / 2;
    reduction.height = height / 2;
    const int limit = QV::MaxJpegScans / 2;
    for (const int scans : {limit, limit + 1}) {
        SCOPED_TRACE(scans);
        const Bytes file = ProgressiveJpegWithScans(unsigned(scans), width, height);
        ASSERT_FALSE(file.empty());
        std_vector<unsigned char> pixels;
        EXPECT_EQ(QV::DecodeJPEGReduced(pixels, reduction, file.data(), file.size()), scans == limit ? 0 : -1);
        EXPECT_EQ(pixels.Size(), scans == limit ? size_t(width / 2) * (height / 2) * 4u : 0u);
    }
}

// The caps that bound a reduced decode, exact at their edges for every format: a picture of exactly MaxSourcePixels
// (or of a side of exactly MaxDecodedImageSide, or an interlaced PNG of exactly MaxInterlacedPngBytes) is taken, one
// pixel or row more is refused for its size. The headers are read without decoding; the PNG decoder, handed the one
// at the cap with a pixel of data, gets past its size and fails on the data, and refuses the one above for its size.
TEST(ImageDecode, SourceCapsHoldExactlyAtTheirEdges) {
    const uint32_t side = QV::MaxDecodedImageSide;
    const uint32_t capRows = uint32_t(QV::MaxSourcePixels / 8192u);
    ASSERT_EQ(uint64_t(8192) * capRows, QV::MaxSourcePixels);
    const uint32_t interlacedRows = uint32_t(QV::MaxInterlacedPngBytes / 4u / 4096u);
    auto chainedDxt1 = [](uint32_t width, uint32_t height) {
        ImageFixtures::DdsHeader header;
        std::memcpy(header.fourCC, "DXT1", 4);
        header.flags |= 0x20000; // a mipmap count
        header.mipmapCount = 2;
        header.width = width;
        header.height = height;
        return ImageFixtures::MakeDdsHeader(header);
    };
    struct Case {
        const char *name;
        uint32_t type;
        Bytes file;
        bool tooLarge;
    };
    const Case cases[] = {
        {"PNG at the pixel cap", QV::FileType_Png, PngWithHeader(8192, capRows), false},
        {"PNG a row above", QV::FileType_Png, PngWithHeader(8192, capRows + 1), true},
        {"PNG at the side cap", QV::FileType_Png, PngWithHeader(side, 1), false},
        {"PNG a pixel wider", QV::FileType_Png, PngWithHeader(side + 1, 1), true},
        {"interlaced PNG at its cap", QV::FileType_Png, PngWithHeader(4096, interlacedRows, true), false},
        {"interlaced PNG a row above", QV::FileType_Png, PngWithHeader(4096, interlacedRows + 1, true), true},
        {"JPEG at the pixel cap", QV::FileType_Jpeg, JpegAnnouncing(8192, capRows), false},
        {"JPEG a row above", QV::FileType_Jpeg, JpegAnnouncing(8192, capRows + 1), true},
        {"DDS chain at the pixel cap", QV::FileType_Dds, chainedDxt1(8192, capRows), false},
        {"DDS chain a row above", QV::FileType_Dds, chainedDxt1(8192, capRows + 1), true},
        {"DDS without a chain at the block cap", QV::FileType_Dds, BlackDxt1(2048, 2048, false), false},
        {"DDS without a chain a row above", QV::FileType_Dds, BlackDxt1(2048, 2049, false), true},
    };
    QV::ImageReduction reduction;
    reduction.paddedWidth = side + 1;
    reduction.paddedHeight = capRows + 1;
    reduction.width = 2048;
    reduction.height = 2048;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QV::ImageHeader header;
        ASSERT_EQ(QV::ReadImageHeader(c.type, c.file.data(), c.file.size(), header), 0);
        EXPECT_EQ(QV::IsImageTooLarge(c.type, header), c.tooLarge);
        if (c.type == QV::FileType_Png) {
            std_vector<unsigned char> pixels;
            EXPECT_EQ(decodePNGReduced(pixels, reduction, c.file.data(), c.file.size()),
                      c.tooLarge ? PngError_TooLarge : PngError_BadData);
            EXPECT_EQ(pixels.Size(), 0u);
        }
        if (c.type == QV::FileType_Jpeg && c.tooLarge) {
            std_vector<unsigned char> pixels;
            EXPECT_EQ(QV::DecodeJPEGReduced(pixels, reduction, c.file.data(), c.file.size()), -1);
        }
    }
}

// 466 bytes of JPEG announce 15194 x 15107 pixels; the decoder would fill in the missing data and build 876 MiB of
// pixels (1.5 GB at its peak). The size is refused from the header.
TEST(ImageDecode, Jpeg_AFewHundredBytesAnnouncingAHugeImageAreRefused) {
    const char *fixtures = std::getenv("QV_TEST_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    std::ifstream in(std::string(fixtures) + "/jpeg-466B-15194x15107.jpg", std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 466u);
    std_vector<unsigned char> pixels;
    unsigned width = 5, height = 6;
    EXPECT_EQ(QV::DecodeJPEG(pixels, width, height, file.data(), file.size()), -1);
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 6u);
    EXPECT_EQ(pixels.Size(), 0u);
}

} // namespace
