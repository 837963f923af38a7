// Golden containers and scramble vectors come from protected_text_golden.py, written from the container's rules.
#include "foundation/ProtectedText.h"
#include "foundation/AppIdentity.h"
#include "foundation/LZCompress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using QV::StringDyn;

namespace {

// A 38-character key in the form the game uses.
const char kGameLikeKey[] = "hollowmere/skimwing/container/key-0001";

// Every test runs under a known key and leaves the previous one in place afterwards.
class ProtectedText : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedKey = QV::GetProtectedTextKey();
        QV::SetProtectedTextKey(kGameLikeKey);
    }
    void TearDown() override { QV::SetProtectedTextKey(m_savedKey); }

    const char *m_savedKey = nullptr;
};

std::string ToStd(const StringDyn &s) {
    return std::string(s.c_str(), s.GetLength());
}

StringDyn FromStd(const std::string &s) {
    StringDyn out;
    out.AssignBuffer(s.data(), s.size());
    return out;
}

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = char(gen() & 0xFF);
    return s;
}

std::string RepetitiveText(size_t n) {
    static const char kLine[] = "<item name=\"button_play\" x=\"120\" y=\"48\" picture=\"btn_play.png\"/>\r\n";
    std::string s;
    while (s.size() < n)
        s += kLine;
    s.resize(n);
    return s;
}

struct FreeDeleter {
    void operator()(unsigned char *p) const { free(p); }
};

} // namespace

TEST_F(ProtectedText, RoundTripsPlainAndCompressedForAllLengths) {
    const size_t lengths[] = {0, 1, 16, 17, 18, 65, 66, 67, 1024, 1025};
    std::vector<std::string> inputs;
    for (size_t n : lengths) {
        inputs.push_back(RepetitiveText(n));
        inputs.push_back(RandomBytes(n, unsigned(n)));
    }
    inputs.push_back(RepetitiveText(100 * 1024));
    inputs.push_back(RandomBytes(100 * 1024, 7));
    inputs.push_back(std::string(100 * 1024, 'a'));
    for (const std::string &input : inputs) {
        for (bool compress : {false, true}) {
            StringDyn s = FromStd(input);
            ASSERT_TRUE(QV::EncodeProtectedText(s, compress));
            std::string encoded = ToStd(s);
            ASSERT_GE(encoded.size(), 16u);
            EXPECT_EQ(encoded.substr(encoded.size() - 8), compress ? "QVTXT1+-" : "QVTXT1++");
            EXPECT_EQ(encoded.find('\0'), std::string::npos) << "a container never holds a NUL byte";
            ASSERT_TRUE(QV::DecodeProtectedText(s)) << input.size() << (compress ? " compressed" : " plain");
            EXPECT_TRUE(ToStd(s) == input) << input.size() << (compress ? " compressed" : " plain");
        }
    }
}

TEST_F(ProtectedText, CompressionShrinksRepetitiveText) {
    std::string input = RepetitiveText(100 * 1024);
    StringDyn s = FromStd(input);
    ASSERT_TRUE(QV::EncodeProtectedText(s, true));
    EXPECT_LT(s.GetLength(), input.size() / 4);
}

TEST_F(ProtectedText, GameKeyReadsItsGoldenContainer) {
    // The identity table's key may never change: a container written under it must keep decoding.
    EXPECT_EQ(strlen(QV::AppIdentity.containerKey), 38u);
    QV::SetProtectedTextKey(QV::AppIdentity.containerKey);
    const std::string golden("\x1A\x04\x04\x0F\x1C\x11\x1B\x1B"
                             "000004A0QVTXT1++");
    StringDyn s = FromStd(golden);
    ASSERT_TRUE(QV::DecodeProtectedText(s));
    EXPECT_EQ(ToStd(s), "settings");
    StringDyn again = FromStd("settings");
    ASSERT_TRUE(QV::EncodeProtectedText(again, false));
    EXPECT_EQ(ToStd(again), golden);
}

TEST_F(ProtectedText, MatchesGoldenContainers) {
    QV::SetProtectedTextKey("ab");
    struct Case {
        std::string plain;
        std::string container;
        bool compressed;
    } cases[] = {
        {"", "00000000QVTXT1++", false},
        {"Hi!",
         std::string("\x62\x48\x40"
                     "000002BEQVTXT1++"),
         false},
        // The scrambled form of these bytes is 00 FF 41 FF 00: both escapes appear.
        {std::string("\x9b\xd9\xda\x98\x61", 5),
         std::string("\xFF\xFD\xFF\xFE\x41\xFF\xFE\xFF\xFD"
                     "00000B3BQVTXT1++",
                     25),
         false},
        // A hand-built frame: size 12, flag 0x08, literals "abc", a match of length 9 at offset 3.
        {"abcabcabcabc",
         std::string("\x1E\x72\x1D\x71\x12\x7E\x11\x7D\x1A\x17\x1A\x15\x62"
                     "000026E6QVTXT1+-"),
         true},
    };
    for (const Case &c : cases) {
        StringDyn s = FromStd(c.container);
        ASSERT_TRUE(QV::DecodeProtectedText(s)) << c.plain;
        EXPECT_EQ(ToStd(s), c.plain);
        if (!c.compressed) {
            StringDyn e = FromStd(c.plain);
            ASSERT_TRUE(QV::EncodeProtectedText(e, false));
            EXPECT_EQ(ToStd(e), c.container) << c.plain;
        }
    }
}

TEST_F(ProtectedText, ScrambleWalksDataFromEndAndKeyFromStart) {
    QV::SetProtectedTextKey("ab");
    const unsigned char input[3] = {0x41, 0x42, 0x43};
    std::unique_ptr<unsigned char, FreeDeleter> out(QV::ScrambleBytes(input, 3));
    ASSERT_TRUE(out);
    EXPECT_EQ(out.get()[0], 0x22);
    EXPECT_EQ(out.get()[1], 0x01);
    EXPECT_EQ(out.get()[2], 0x22);
    QV::DescrambleBytes(out.get(), 3);
    EXPECT_EQ(memcmp(out.get(), input, 3), 0);
}

TEST_F(ProtectedText, EscapingKeepsNulOutAndSumsTheRawBytes) {
    const unsigned char bytes[] = {0x00, 0xFF, 0x41, 0xFE, 0xFD, 0x00};
    StringDyn s;
    unsigned checksum = QV::EscapeBytes(s, bytes, sizeof bytes);
    EXPECT_EQ(checksum, (0u + 0xFF + 0x41 + 0xFE + 0xFD + 0u) * 6u);
    EXPECT_EQ(ToStd(s), std::string("\xFF\xFD\xFF\xFE\x41\xFE\xFD\xFF\xFD", 9));
    EXPECT_EQ(QV::UnescapeBytes(s), checksum);
    EXPECT_EQ(ToStd(s), std::string(reinterpret_cast<const char *>(bytes), sizeof bytes));
}

TEST_F(ProtectedText, TextWithoutMarkerPassesUnchanged) {
    const char *texts[] = {"", "QVTXT1++", "<layout><item name=\"a\"/></layout>", "QVTXT1+ at the start"};
    for (const char *t : texts) {
        StringDyn s(t);
        EXPECT_TRUE(QV::DecodeProtectedText(s));
        EXPECT_STREQ(s.c_str(), t);
    }
}

TEST_F(ProtectedText, DamagedContainersFail) {
    StringDyn original("<settings><sound value=\"1\"/></settings>");
    StringDyn encoded(original);
    ASSERT_TRUE(QV::EncodeProtectedText(encoded, true));

    // Every single-byte change in the body that alters the sum of the scrambled bytes is caught.
    for (unsigned i = 0; i < encoded.GetLength() - 16; ++i) {
        StringDyn s(encoded);
        unsigned char &b = reinterpret_cast<unsigned char &>(s.GetBuffer()[i]);
        bool escapePair = b == 0xFF || (i > 0 && (unsigned char)s.c_str()[i - 1] == 0xFF);
        if (escapePair)
            continue;
        b = (unsigned char)(b == 0x01 ? 0x02 : 0x01);
        EXPECT_FALSE(QV::DecodeProtectedText(s)) << "byte " << i;
        EXPECT_EQ(s.GetLength(), 0u) << "a damaged container yields no text";
    }

    // A checksum that is not hexadecimal, and a marker with no room for a checksum in front of it
    // (9 to 15 bytes): both fail without reading before the text.
    std::string bad = ToStd(encoded);
    bad[bad.size() - 10] = 'G';
    StringDyn s = FromStd(bad);
    EXPECT_FALSE(QV::DecodeProtectedText(s));
    for (size_t n = 9; n < 16; ++n) {
        std::string shortText = std::string(n - 8, '0') + "QVTXT1++";
        StringDyn t = FromStd(shortText);
        EXPECT_FALSE(QV::DecodeProtectedText(t)) << n;
    }
    // 16 bytes is the empty container.
    StringDyn empty("00000000QVTXT1+-");
    EXPECT_TRUE(QV::DecodeProtectedText(empty));
    EXPECT_EQ(empty.GetLength(), 0u);
}

TEST_F(ProtectedText, TrailingLoneEscapeByteStandsForItself) {
    // Body FF with nothing after it: one byte 0xFF, checksum 0xFF * 1.
    StringDyn s = FromStd(std::string("\xFF"
                                      "000000FFQVTXT1++"));
    ASSERT_TRUE(QV::DecodeProtectedText(s));
    EXPECT_EQ(s.GetLength(), 1u);
}

TEST_F(ProtectedText, OtherKeyPassesChecksumButGivesOtherText) {
    StringDyn s("<locale><string key=\"play\" value=\"Play\"/></locale>");
    StringDyn original(s);
    ASSERT_TRUE(QV::EncodeProtectedText(s, false));
    QV::SetProtectedTextKey("another/key");
    EXPECT_TRUE(QV::DecodeProtectedText(s));
    EXPECT_FALSE(s.Equals(original));
}

TEST_F(ProtectedText, PlainBodyMarkedCompressedGivesNoTextInsteadOfHugeAllocation) {
    // The filler and size bytes of a plain text read as a size of hundreds of megabytes that its stream could
    // never produce: the decoder refuses it rather than allocating it.
    StringDyn s("<layout><item name=\"a\"/></layout>");
    ASSERT_TRUE(QV::EncodeProtectedText(s, false));
    s.GetBuffer()[s.GetLength() - 1] = '-';
    EXPECT_TRUE(QV::DecodeProtectedText(s));
    EXPECT_EQ(s.GetLength(), 0u);
}

TEST(ProtectedTextLZCompress, IncompressibleInputIsStoredRaw) {
    // Below 17 bytes even a single group cannot pay; random data never does.
    for (unsigned n : {1u, 2u, 16u, 17u, 18u, 1000u}) {
        std::string input = RandomBytes(n, n + 100);
        unsigned framedLength = 0;
        std::unique_ptr<unsigned char, FreeDeleter> framed(
            QV::LZCompress(reinterpret_cast<const unsigned char *>(input.data()), n, &framedLength));
        ASSERT_TRUE(framed);
        ASSERT_EQ(framedLength, 7 + n);
        EXPECT_EQ(framed.get()[3] | framed.get()[4] << 8 | framed.get()[5] << 16 | framed.get()[6] << 24, int(n));
        EXPECT_EQ(memcmp(framed.get() + 7, input.data(), n), 0);
    }
    unsigned framedLength = 5;
    EXPECT_EQ(QV::LZCompress(nullptr, 0, &framedLength), nullptr);
    EXPECT_EQ(framedLength, 0u);
}

TEST(ProtectedTextLZCompress, BlockShorterThanAGroupStaysInsideItsOutput) {
    // The output buffer is exactly n bytes; the sanitizer build catches any write behind it.
    for (unsigned n = 1; n <= 17; ++n) {
        std::string input(n, 'x');
        std::unique_ptr<unsigned char, FreeDeleter> out(static_cast<unsigned char *>(malloc(n)));
        EXPECT_EQ(QV::LZCompressBlock(reinterpret_cast<const unsigned char *>(input.data()), out.get(), n), n);
        EXPECT_EQ(memcmp(out.get(), input.data(), n), 0);
    }
}

TEST(ProtectedTextLZCompress, DecodesHandBuiltStream) {
    // Group 1: flag 0x80 (item 7 a match): literals a..g, match length 7 offset 7.
    // Group 2: flag 0x01 (item 0 a match): match length 3 offset 1, literal 'z'.
    const unsigned char stream[] = {0x80, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0x10, 0x07, 0x01, 0x00, 0x01, 'z'};
    const char expected[] = "abcdefgabcdefgggg"
                            "z";
    unsigned char out[18];
    ASSERT_EQ(QV::LZDecompressBlock(stream, out, sizeof stream, 18), 18u);
    EXPECT_EQ(memcmp(out, expected, 18), 0);

    // An offset above 255 keeps its two high bits in the first match byte: 300 literals, then a match of
    // length 66 at offset 258 (A = (66 - 3) << 2 | 1, B = 2), which is item 4 of the 38th group. The output
    // (366 bytes) must outgrow the stream (340 bytes), or the decoder takes the stream as stored raw.
    std::vector<unsigned char> s;
    std::string plain;
    for (int i = 0; i < 300; ++i) {
        if (i % 8 == 0)
            s.push_back(0);
        s.push_back((unsigned char)('A' + i % 26));
        plain.push_back(char('A' + i % 26));
    }
    s[s.size() - 1 - 300 % 8] = 1u << (300 % 8);
    s.push_back((63 << 2) | 1);
    s.push_back(2);
    plain += plain.substr(300 - 258, 66);
    std::vector<unsigned char> decoded(plain.size());
    ASSERT_EQ(QV::LZDecompressBlock(s.data(), decoded.data(), unsigned(s.size()), unsigned(plain.size())),
              plain.size());
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), plain);
}

// Streams of literals and matches of every kind of overlap, decoded against a byte-by-byte decoder written here;
// the output buffer is exactly the decoded size, so a copy that runs past it is caught by the sanitizers.
TEST(ProtectedTextLZCompress, MatchesOfEveryOverlapDecodeLikeByteCopies) {
    std::mt19937 rng(5);
    const unsigned offsets[] = {1, 2, 3, 15, 16, 17, 31, 65, 66, 67, 300, 1023};
    const unsigned lengths[] = {3, 4, 15, 16, 17, 32, 33, 65, 66};
    for (unsigned offset : offsets)
        for (unsigned length : lengths) {
            std::vector<unsigned char> stream, plain;
            unsigned items = 8;
            size_t flagAt = 0;
            auto item = [&](bool match) {
                if (items == 8) {
                    flagAt = stream.size();
                    stream.push_back(0);
                    items = 0;
                }
                if (match)
                    stream[flagAt] = (unsigned char)(stream[flagAt] | (1u << items));
                ++items;
            };
            auto match = [&](unsigned matchOffset, unsigned matchLength) {
                item(true);
                stream.push_back((unsigned char)(((matchLength - 3) << 2) | (matchOffset >> 8)));
                stream.push_back((unsigned char)(matchOffset & 0xFF));
                for (unsigned i = 0; i < matchLength; ++i)
                    plain.push_back(plain[plain.size() - matchOffset]);
            };
            // Enough history for every offset, from random literals and long matches (so that the output
            // outgrows the stream, or the decoder would take the stream as stored raw).
            while (plain.size() < 1100) {
                for (int i = 0; i < 5; ++i) {
                    item(false);
                    stream.push_back((unsigned char)rng());
                    plain.push_back(stream.back());
                }
                match(1 + unsigned(rng() % std::min<size_t>(plain.size(), 1023)), 66);
            }
            for (int m = 0; m < 3; ++m) // three matches in a row, the last one ending the output
                match(offset, length);
            std::unique_ptr<unsigned char, FreeDeleter> out(static_cast<unsigned char *>(malloc(plain.size())));
            ASSERT_EQ(QV::LZDecompressBlock(stream.data(), out.get(), unsigned(stream.size()), unsigned(plain.size())),
                      plain.size());
            EXPECT_EQ(memcmp(out.get(), plain.data(), plain.size()), 0) << "offset " << offset << " length " << length;
        }
}

TEST(ProtectedTextLZCompress, CompressesToTheGoldenStream) {
    // A round trip cannot tell a wrong hash, window or group rule from the right one; the stream itself can.
    std::string rows;
    for (int i = 0; i < 12; ++i)
        rows += "<item id=\"" + std::to_string(i % 4) + "\" value=\"row\"/>";
    ASSERT_EQ(rows.size(), 312u);
    const std::string expected(
        "\x00\x3C\x69\x74\x65\x6D\x20\x69\x64\x00\x3D\x22\x30\x22\x20\x76\x61\x6C\x00\x75\x65\x3D\x22\x72\x6F\x77"
        "\x22\x54\x2F\x3E\x1C\x1A\x31\x58\x1A\x32\x58\x1A\x33\x0F\x58\x1A\xFC\x68\x24\x9C\xFC\x68\x2F\x3E\x3C\x69"
        "\x00\x74\x65\x6D\x20\x69\x64\x3D\x22\x00\x32\x22\x20\x76\x61\x6C\x75\x65\x00\x3D\x22\x72\x6F\x77\x22\x2F"
        "\x3E\x00\x3C\x69\x74\x65\x6D\x20\x69\x64\x00\x3D\x22\x33\x22\x20\x76\x61\x6C\x00\x75\x65\x3D\x22\x72\x6F"
        "\x77\x22\x00\x2F\x3E",
        109);
    std::vector<unsigned char> out(rows.size());
    unsigned length =
        QV::LZCompressBlock(reinterpret_cast<const unsigned char *>(rows.data()), out.data(), unsigned(rows.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(out.data()), length), expected);
}

TEST(ProtectedTextLZCompress, DamagedStreamsStayInsideTheOutput) {
    struct Case {
        std::vector<unsigned char> stream;
        unsigned size;
        unsigned produced;
    } cases[] = {
        {{0x02, 'a', 0xFC, 0x01}, 5, 5},           // match of 66 after one byte: cut at the size
        {{0x01, 0x00, 0x05, 'x', 'y'}, 9, 0},      // offset before the start of the output
        {{0x02, 'a', 0x00, 0x00, 'x', 'y'}, 9, 1}, // offset 0 would copy the bytes being written
        {{0x02, 'a', 0x04}, 9, 1},                 // match cut off by the end of the stream
    };
    for (const Case &c : cases) {
        std::unique_ptr<unsigned char, FreeDeleter> out(static_cast<unsigned char *>(malloc(c.size)));
        EXPECT_EQ(QV::LZDecompressBlock(c.stream.data(), out.get(), unsigned(c.stream.size()), c.size), c.produced);
    }
}

TEST(ProtectedTextLZCompress, RefusesSizesTheStreamCannotProduce) {
    // 17 stream bytes produce at most eight 66-byte matches: 528 bytes.
    std::vector<unsigned char> framed(7 + 17, 0);
    auto setSize = [&](unsigned n) {
        for (int i = 0; i < 4; ++i)
            framed[3 + i] = (unsigned char)(n >> (8 * i));
    };
    unsigned produced = 1;
    setSize(529);
    EXPECT_EQ(QV::LZDecompress(framed.data(), unsigned(framed.size()), &produced), nullptr);
    EXPECT_EQ(produced, 0u);
    setSize(0xFFFFFFFFu);
    EXPECT_EQ(QV::LZDecompress(framed.data(), unsigned(framed.size()), &produced), nullptr);
    setSize(528);
    std::unique_ptr<unsigned char, FreeDeleter> out(
        QV::LZDecompress(framed.data(), unsigned(framed.size()), &produced));
    EXPECT_TRUE(out);
    EXPECT_EQ(QV::LZDecompress(framed.data(), 6, &produced), nullptr);

    EXPECT_EQ(QV::LZMaxDecodedSize(0), 0u);
    EXPECT_EQ(QV::LZMaxDecodedSize(3), 66u);
    EXPECT_EQ(QV::LZMaxDecodedSize(4), 67u);
    EXPECT_EQ(QV::LZMaxDecodedSize(17), 528u);
    EXPECT_EQ(QV::LZMaxDecodedSize(20), 528u + 66u);
}
