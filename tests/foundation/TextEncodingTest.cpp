// Tests of sanitizing text: blanks, quotes and control characters replaced with the length kept.
#include "foundation/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using QV::StringDyn;

namespace {

std::string Bytes(const StringDyn &s) {
    return std::string(s.c_str(), s.GetLength());
}

} // namespace

// Expected texts come from base64_golden.py (Python's base64 module and the decoding rules).
TEST(TextEncodingBase64, EncodeAppendsStandardText) {
    struct Case {
        const char *bytes;
        unsigned length;
        const char *text;
    } cases[] = {
        {"", 0, ""},
        {"\x61", 1, "YQ=="},
        {"\x61\x62", 2, "YWI="},
        {"\x61\x62\x63", 3, "YWJj"},
        {"\x61\x62\x63\x64", 4, "YWJjZA=="},
        {"\x00\xff\xfe", 3, "AP/+"},
        {"\xfb\xff", 2, "+/8="},
        {"\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10, "AAECAwQFBgcICQ=="},
    };
    for (const Case &c : cases) {
        StringDyn out("pre:");
        QV::Base64Encode(out, reinterpret_cast<const unsigned char *>(c.bytes), c.length);
        EXPECT_EQ(Bytes(out), std::string("pre:") + c.text) << c.text;
    }
}

TEST(TextEncodingBase64, DecodeStopsAtPaddingAndDropsUnfinishedGroups) {
    struct Case {
        const char *text;
        const char *bytes;
        unsigned length;
    } cases[] = {
        {"YWJj", "\x61\x62\x63", 3},  {"YQ==", "\x61", 1}, {"YQ", "", 0}, // no padding: the unfinished group is dropped
        {"YWI=", "\x61\x62", 2},      {"YQ=", "\x61", 1},  {"=", "", 0},  // a '=' opening a group adds nothing
        {"YWJj=", "\x61\x62\x63", 3}, {"Y===", "", 0},     {"YWJjZA==", "\x61\x62\x63\x64", 4},
        {"Y!Jj", "\x6f\xf2\x63", 3}, // characters outside the alphabet decode as 255, not skipped
        {"AP/+", "\x00\xff\xfe", 3},  {"", "", 0},
    };
    for (const Case &c : cases) {
        StringDyn out("old contents");
        QV::Base64Decode(out, c.text);
        EXPECT_EQ(Bytes(out), std::string(c.bytes, c.length)) << c.text;
    }
    StringDyn out("x");
    QV::Base64Decode(out, nullptr);
    EXPECT_EQ(out.GetLength(), 0u);
}

TEST(TextEncodingBase64, RoundTripsEveryByteValueAtEveryTailLength) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    for (unsigned n : {254u, 255u, 256u}) {
        StringDyn text;
        QV::Base64Encode(text, reinterpret_cast<const unsigned char *>(all.data()), n);
        EXPECT_EQ(text.GetLength(), (n + 2) / 3 * 4);
        StringDyn back;
        QV::Base64Decode(back, text.c_str());
        EXPECT_EQ(Bytes(back), all.substr(0, n));
    }
}

TEST(TextEncodingBase64, UrlSafeFormChangesOnlyPlusAndSlash) {
    StringDyn s("+/8=a+b/c==");
    QV::MakeUrlSafeBase64(s);
    EXPECT_STREQ(s.c_str(), "-_8=a-b_c==");
}

TEST(TextEncodingSanitize, BlanksQuotesAndControlCharactersKeepingLength) {
    const char raw[] = "a\tb\nc\"d'e\x01\x1f\x7f\xff"; // DEL and bytes above 127 are kept
    StringDyn s;
    s.AssignBuffer(raw, sizeof(raw) - 1);
    QV::SanitizeText(s);
    EXPECT_EQ(Bytes(s), std::string("a b c d e  \x7f\xff"));

    // The NUL is not a control character to replace; text behind it is cleaned too.
    StringDyn withNul;
    withNul.AssignBuffer("x\0\"\r", 4);
    QV::SanitizeText(withNul);
    EXPECT_EQ(Bytes(withNul), std::string("x\0  ", 4));
}

TEST(TextEncodingSanitize, StepsWorkAlone) {
    StringDyn s("a.b.c\t");
    QV::ReplaceChar(s, '.', '/');
    EXPECT_STREQ(s.c_str(), "a/b/c\t");
    QV::ReplaceControlChars(s, '_');
    EXPECT_STREQ(s.c_str(), "a/b/c_");
    StringDyn empty;
    QV::SanitizeText(empty); // a string without storage must not be written
    EXPECT_EQ(empty.GetCapacity(), 0u);
}

TEST(TextEncodingUtf8Chars, CutKeepsWholeCharacters) {
    // "a" (1 byte), "é" (2), "€" (3), "𝄞" (4): cut to every number of characters.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    struct Case {
        unsigned maxChars;
        std::string kept;
    } cases[] = {
        {0, ""}, {1, "a"}, {2, "a\xC3\xA9"}, {3, "a\xC3\xA9\xE2\x82\xAC"}, {4, text}, {200, text},
    };
    for (const Case &c : cases) {
        StringDyn s(text.c_str());
        QV::CutUtf8Chars(s, c.maxChars);
        EXPECT_EQ(Bytes(s), c.kept) << c.maxChars;
    }

    // Continuation bytes with no lead byte are characters of their own: the cut keeps as many as it may.
    StringDyn stray(std::string(10, '\x80').c_str());
    QV::CutUtf8Chars(stray, 8);
    EXPECT_EQ(stray.GetLength(), 8u);
}

// Character steps over "Zoë" + "€" + "𝄞": counts, prefixes and the last character's start are whole characters.
TEST(TextEncodingUtf8Chars, StepsOverWholeCharacters) {
    const std::string text = "Zo\xC3\xAB\xE2\x82\xAC\xF0\x9D\x84\x9E";
    const unsigned n = unsigned(text.size());
    EXPECT_EQ(QV::CountUtf8Chars(text.c_str(), n), 5u);
    EXPECT_EQ(QV::CountUtf8Chars("", 0), 0u);
    const unsigned prefixes[] = {0, 1, 2, 4, 7, 11, 11};
    for (unsigned chars = 0; chars < 7; ++chars)
        EXPECT_EQ(QV::Utf8PrefixBytes(text.c_str(), n, chars), prefixes[chars]) << chars;

    struct Case {
        std::string text;
        unsigned start;
    } cases[] = {
        {"", 0},
        {"ab", 1},
        {text, 7},
        {"Zo\xC3\xAB", 2},
        {"a\x80", 1},                // a continuation byte without a lead byte is a character of its own
        {"\x80\x80\x80\x80\x80", 4}, // however many there are
        {"a\xE2\x82", 1},            // a sequence cut short goes whole
    };
    for (const Case &c : cases)
        EXPECT_EQ(QV::Utf8LastCharStart(c.text.c_str(), unsigned(c.text.size())), c.start) << c.text.size();
}

// Malformed text, character by character: the lengths agree with Python's bytes.decode("utf-8", "replace"), which
// gives one U+FFFD for each malformed character.
TEST(TextEncoding, MalformedBytesAreCharactersOfAtMostFourBytes) {
    struct Case {
        std::string text;
        std::vector<unsigned> lengths; // of its characters, in order
    } cases[] = {
        {"a\x80\x80\x80", {1, 1, 1, 1}},           // stray continuation bytes
        {"\xC0\xAF", {1, 1}},                      // an overlong '/': C0 never leads
        {"\xE0\x80\xAF", {1, 1, 1}},               // overlong three-byte form
        {"\xED\xA0\x80", {1, 1, 1}},               // a surrogate half
        {"\xF4\x90\x80\x80", {1, 1, 1, 1}},        // above 0x10FFFF
        {"\xF8\x88\x80\x80\x80", {1, 1, 1, 1, 1}}, // a five-byte lead
        {"\xFF", {1}},                             // never a lead
        {"\xE2\x82"
         "a",
         {2, 1}},                         // cut short by a letter: one character
        {"\xF0\x9F\x98", {3}},            // cut short by the end
        {"\xF0\x9F\x98\x80", {4}},        // whole
        {"\xE2\x82\xAC\x80", {3, 1}},     // a whole one, then a stray byte
        {"\xF1\x80\x80\xC3\xA9", {3, 2}}, // broken by the lead of the next
    };
    for (const Case &c : cases) {
        const char *text = c.text.c_str();
        const unsigned n = unsigned(c.text.size());
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(QV::CountUtf8Chars(text, n), c.lengths.size());
        unsigned at = 0;
        for (size_t k = 0; k < c.lengths.size(); ++k) {
            uint32_t code = 0;
            EXPECT_EQ(QV::DecodeUtf8Char(text + at, n - at, code), c.lengths[k]) << k;
            EXPECT_EQ(QV::Utf8PrefixBytes(text, n, unsigned(k)), at) << k;
            at += c.lengths[k];
            // Backspace from here removes exactly the character that ends here; a cut here keeps it.
            EXPECT_EQ(QV::Utf8LastCharStart(text, at), at - c.lengths[k]) << k;
            StringDyn cut(text);
            QV::CutUtf8Chars(cut, unsigned(k + 1));
            EXPECT_EQ(cut.GetLength(), at) << k;
        }
    }
}

// "a" and 9,999 stray continuation bytes (a hand-edited name) is 10,000 characters: a limit of 64 characters keeps 64
// bytes, and Backspace takes one byte, not the whole text.
TEST(TextEncoding, StrayContinuationRunCountsEveryByte) {
    const std::string name = "a" + std::string(9999, '\x80');
    const unsigned n = unsigned(name.size());
    EXPECT_EQ(QV::CountUtf8Chars(name.c_str(), n), 10000u);
    EXPECT_EQ(QV::Utf8PrefixBytes(name.c_str(), n, 64), 64u);
    EXPECT_EQ(QV::Utf8LastCharStart(name.c_str(), n), n - 1);
    uint32_t code = 0;
    EXPECT_EQ(QV::DecodeUtf8Char("\x80", 1, code), 1u);
    EXPECT_EQ(code, QV::kUtf8Malformed);
    EXPECT_EQ(QV::DecodeUtf8Char("\xE2\x82\xAC", 3, code), 3u);
    EXPECT_EQ(code, 0x20ACu);
}

// The sequences come from Python's str.encode("utf-8").
TEST(TextEncodingUtf8Chars, AppendWritesTheSequenceOrNothing) {
    struct Case {
        uint32_t code;
        bool written;
        std::string bytes;
    } cases[] = {
        {0x41, true, "A"},
        {0xEB, true, "\xC3\xAB"},
        {0x7FF, true, "\xDF\xBF"},
        {0x2026, true, "\xE2\x80\xA6"},
        {0xFFFD, true, "\xEF\xBF\xBD"},
        {0x1D11E, true, "\xF0\x9D\x84\x9E"},
        {0x10FFFF, true, "\xF4\x8F\xBF\xBF"},
        {0xD800, false, ""},
        {0xDFFF, false, ""},
        {0x110000, false, ""},
    };
    for (const Case &c : cases) {
        StringDyn out("x");
        EXPECT_EQ(QV::AppendUtf8(out, c.code), c.written) << c.code;
        EXPECT_EQ(Bytes(out), "x" + c.bytes) << c.code;
    }
}

// Two- and four-byte characters at the edges of their lengths and one ordinary of each, written and read back: the
// sequences come from Python's str.encode("utf-8"), and reading gives the code value and the whole length.
TEST(TextEncodingUtf8Chars, TwoAndFourByteCodesRoundTrip) {
    struct Case {
        uint32_t code;
        std::string bytes;
    } cases[] = {
        {0x80, "\xC2\x80"},             // the first two-byte value
        {0xE9, "\xC3\xA9"},             // é
        {0x7FF, "\xDF\xBF"},            // the last two-byte value
        {0x10000, "\xF0\x90\x80\x80"},  // the first four-byte value
        {0x1F600, "\xF0\x9F\x98\x80"},  // an emoji
        {0x10FFFF, "\xF4\x8F\xBF\xBF"}, // the last character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        StringDyn out;
        ASSERT_TRUE(QV::AppendUtf8(out, c.code));
        EXPECT_EQ(Bytes(out), c.bytes);
        uint32_t code = 0;
        EXPECT_EQ(QV::DecodeUtf8Char(c.bytes.c_str(), unsigned(c.bytes.size()), code), c.bytes.size());
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(QV::CountUtf8Chars(c.bytes.c_str(), unsigned(c.bytes.size())), 1u);
    }
}
