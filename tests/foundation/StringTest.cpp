// Tests of the framework's strings: growth in steps, printf to any length, editing and fixed buffers.
#include "foundation/String.h"
#include "foundation/StringPairs.h"
#include "foundation/Util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using QV::String32;
using QV::StringDyn;

// A default string owns no storage: Clear, Assign of an empty text and Append of null all leave
// the capacity at 0.
TEST(StringDyn, EmptyStringHasNoStorage) {
    StringDyn s;
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_EQ(s.GetCapacity(), 0u);
    s.Clear();
    s.Assign("");
    s.Append(nullptr);
    EXPECT_EQ(s.GetCapacity(), 0u);
    // Two strings without storage share one NUL and neither can disturb it.
    StringDyn t;
    // Both strings return the same pointer, so an empty string without storage points at one
    // shared NUL.
    EXPECT_EQ(s.c_str(), t.c_str());
}

// Capacity is the length plus one byte for the NUL, rounded up to a step of 32. For example, 31
// characters need 32 bytes and get 32, while 32 characters need 33 bytes and get 64.
TEST(StringDyn, CapacityGrowsInStepsAndKeepsRoomForNul) {
    struct Case {
        size_t length;
        unsigned capacity;
    } cases[] = {{1, 32}, {31, 32}, {32, 64}, {33, 64}, {63, 64}, {64, 96}};
    for (const Case &c : cases) {
        StringDyn s;
        std::string text(c.length, 'x');
        s.Assign(text.c_str());
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.length;
        // The terminating NUL sits at index length, inside the capacity.
        EXPECT_EQ(s.c_str()[c.length], 0);
    }
    StringDyn s("abc");
    s.Assign("");
    EXPECT_EQ(s.GetLength(), 0u);
    // Assigning an empty text only resets the length; the 32 bytes taken for "abc" are kept.
    EXPECT_EQ(s.GetCapacity(), 32u) << "assigning empty keeps the storage";
}

TEST(StringDyn, LargeTextGrowsByHalfItsSize) {
    // Small strings keep their 32-byte steps; past 64 KB each growth adds at least half, so text appended a
    // character at a time is not copied once per 32 bytes.
    StringDyn s;
    s.Reserve(65536);
    // 65536 characters plus the NUL need 65537 bytes, which round up to the next multiple of 32,
    // giving 65568.
    ASSERT_EQ(s.GetCapacity(), 65568u);
    s.SetLength(65536);
    s.Append(std::string(100, 'x').c_str());
    // 98368 is 65568 plus its half (98352), rounded up to the next multiple of 32.
    EXPECT_EQ(s.GetCapacity(), 98368u);
    EXPECT_EQ(s.GetLength(), 65636u);
    unsigned grows = 0, capacity = s.GetCapacity();
    // Growing by at least half each time, the capacity needs about six steps to go from 98368 past
    // the final 1065637 bytes, well under the limit of 10.
    for (int i = 0; i < 1000000; ++i) {
        s.AppendChar('y');
        if (s.GetCapacity() != capacity) {
            ++grows;
            capacity = s.GetCapacity();
        }
    }
    EXPECT_LT(grows, 10u);
    // 65636 characters before the loop plus 1000000 appended ones.
    EXPECT_EQ(s.GetLength(), 1065636u);
}

// Printf returns the character count, like snprintf. The lengths straddle the first 32-byte step,
// and 10000 is far beyond it.
TEST(StringDyn, PrintfFitsAnyLength) {
    for (size_t n : {0u, 31u, 32u, 33u, 10000u}) {
        std::string expected(n, 'a');
        StringDyn s;
        EXPECT_EQ(s.Printf("%s", expected.c_str()), int(n));
        EXPECT_EQ(s.GetLength(), n);
        EXPECT_EQ(expected, s.c_str());
        if (n != 0) {
            EXPECT_GT(s.GetCapacity(), n) << "NUL needs a byte";
        }
    }
    StringDyn s;
    s.Printf("%s", std::string(32, 'z').c_str());
    // 32 characters plus the NUL need 33 bytes, so Printf rounds up to 64, the same as Assign
    // does.
    EXPECT_EQ(s.GetCapacity(), 64u);
}

// Each AppendPrintf writes behind the existing text, never over it. Here that builds
// "key=0,1,…,99,".
TEST(StringDyn, AppendPrintfGrowsBehindText) {
    StringDyn s("key=");
    for (int i = 0; i < 100; ++i)
        s.AppendPrintf("%d,", i);
    std::string expected = "key=";
    for (int i = 0; i < 100; ++i)
        expected += std::to_string(i) + ",";
    EXPECT_EQ(expected, s.c_str());
    s.AppendPrintf(nullptr);
    EXPECT_EQ(s.GetLength(), 0u) << "a null format empties the string";
}

TEST(StringDyn, EditingOperations) {
    StringDyn s("hello world");
    s.Insert(5, ",");
    EXPECT_STREQ(s.c_str(), "hello, world");
    // A position past the end appends at the end.
    s.Insert(100, "!");
    EXPECT_STREQ(s.c_str(), "hello, world!");
    // The source points into the string's own buffer, 7 bytes in at "world!". The result shows
    // that the piece is read as it was before the text moves.
    s.Insert(0, s.c_str() + 7); // a piece of itself
    EXPECT_STREQ(s.c_str(), "world!hello, world!");

    StringDyn e("abcdef");
    // The two bounds may come in either order. (4, 1) removes indexes 1 to 3 ("bcd") and returns
    // the 3 characters removed.
    EXPECT_EQ(e.EraseRange(4, 1), 3u);
    EXPECT_STREQ(e.c_str(), "aef");
    // The end is clamped to the length: of "aef", only "ef" goes, so 2 is returned.
    EXPECT_EQ(e.EraseRange(1, 100), 2u);
    EXPECT_STREQ(e.c_str(), "a");
    // A range lying wholly past the end removes nothing and returns 0.
    EXPECT_EQ(e.EraseRange(5, 7), 0u);

    StringDyn r("abcdef");
    r.RemoveLast(2);
    EXPECT_STREQ(r.c_str(), "abcd");
    // Removing more characters than there are leaves an empty string.
    r.RemoveLast(10);
    EXPECT_STREQ(r.c_str(), "");

    StringDyn t("a.b.c");
    // TruncateAtLast drops the last '.' and everything after it, and returns whether one was
    // found.
    EXPECT_TRUE(t.TruncateAtLast('.'));
    EXPECT_STREQ(t.c_str(), "a.b");
    EXPECT_TRUE(t.TruncateAtFirst('.'));
    EXPECT_STREQ(t.c_str(), "a");
    // Without the character, it returns false and leaves the text as it is.
    EXPECT_FALSE(t.TruncateAtLast('.'));
    EXPECT_STREQ(t.c_str(), "a");
    StringDyn p("dir/sub/file");
    // TruncateAfterLast keeps the '/' itself and drops only what follows it.
    EXPECT_TRUE(p.TruncateAfterLast('/'));
    EXPECT_STREQ(p.c_str(), "dir/sub/");

    StringDyn c("path");
    // c is appended only when the text does not already end in c or in any character of the
    // optional set. The second call sees "path/" and adds nothing.
    c.AppendCharIfMissing('/');
    c.AppendCharIfMissing('/');
    EXPECT_STREQ(c.c_str(), "path/");
    c.AppendCharIfMissing('/', "\\/");
    EXPECT_STREQ(c.c_str(), "path/");
    c.AppendCharIfMissing('\\', "/"); // ends in a character of the set
    EXPECT_STREQ(c.c_str(), "path/");
    c.AppendCharIfMissing('/', "\\"); // ends in c itself, though c is not in the set
    EXPECT_STREQ(c.c_str(), "path/");
    c.AppendCharIfMissing('x', "\\");
    EXPECT_STREQ(c.c_str(), "path/x");
    StringDyn empty;
    empty.AppendCharIfMissing('/');
    // An empty text ends in nothing, so it always gets the character.
    EXPECT_STREQ(empty.c_str(), "/");

    StringDyn b;
    // The buffer is taken by length, so the embedded NUL counts and the length is 3, not 1.
    b.AssignBuffer("a\0b", 3);
    EXPECT_EQ(b.GetLength(), 3u);
    // Appending the string to itself copies all 3 bytes by length, past the NUL, doubling the text
    // to 6 bytes.
    b.AppendString(b);
    EXPECT_EQ(b.GetLength(), 6u);
    EXPECT_EQ(std::string(b.c_str(), 6), std::string("a\0ba\0b", 6));
}

TEST(StringDyn, BufferAndReserve) {
    StringDyn s;
    // Reserve returns the requested 40, while the capacity rounds 41 bytes up to 64.
    EXPECT_EQ(s.Reserve(40), 40u);
    EXPECT_EQ(s.GetCapacity(), 64u);
    // Writing straight into the buffer leaves the stored length alone until UpdateLength measures
    // up to the NUL.
    snprintf(s.GetBuffer(), s.GetCapacity(), "%s", "written");
    s.UpdateLength();
    EXPECT_EQ(s.GetLength(), 7u);
    s.SetLength(3);
    EXPECT_STREQ(s.c_str(), "wri");
    s.SetLength(64); // at or past the capacity: ignored
    EXPECT_STREQ(s.c_str(), "wri");
    // FreeStorage returns the string to the storage-free state that the first test checks.
    s.FreeStorage();
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(StringDyn, Conversions) {
    struct Case {
        const char *text;
        bool value;
    } bools[] = {{"J", true},      {"ja", true},     {"y", true},      {"Yes", true}, {"1", true},  {"true", true},
                 {"TrUe", true},   {"", false},      {"0", false},     {"01", false}, {"t", false}, {"x", false},
                 {"truex", false}, {"trues", false}, {"false", false}, {"no", false}};
    // Case is ignored ("TrUe"), but the whole text must match: "truex", "trues", "t" and "01" are
    // false.
    for (const Case &c : bools)
        EXPECT_EQ(StringDyn(c.text).ToBool(), c.value) << '"' << c.text << '"';
    // Leading blanks are skipped and reading stops at the first non-digit, giving -42.
    EXPECT_EQ(StringDyn("  -42x").ToInt(), -42);
    // 4000000000 is beyond a signed 32-bit int, so only ToUInt can return it.
    EXPECT_EQ(StringDyn("4000000000").ToUInt(), 4000000000ul);
    // 18446744073709551615 is the largest unsigned 64-bit value.
    EXPECT_EQ(StringDyn("18446744073709551615").ToUInt64(), 18446744073709551615ull);
}

TEST(StringDyn, Comparisons) {
    StringDyn a("Model.OBJ");
    // == and CompareCString respect case, while EqualsNoCase and CompareNoCase ignore it. Lengths
    // must still agree: "model.ob" is not equal.
    EXPECT_TRUE(a == StringDyn("Model.OBJ"));
    EXPECT_FALSE(a == StringDyn("model.obj"));
    EXPECT_TRUE(a.EqualsNoCase(StringDyn("model.obj")));
    EXPECT_FALSE(a.EqualsNoCase(StringDyn("model.ob")));
    // A non-empty string ranks after null, and both comparisons return 1.
    EXPECT_EQ(a.CompareCString(nullptr), 1);
    EXPECT_EQ(a.CompareNoCase(nullptr), 1);
    EXPECT_EQ(a.CompareNoCase("MODEL.obj"), 0);
    EXPECT_LT(a.CompareCString("Z"), 0);
    // EndsWith respects case, and is false for a suffix longer than the text or a null suffix.
    EXPECT_TRUE(a.EndsWith(".OBJ"));
    EXPECT_FALSE(a.EndsWith(".obj"));
    EXPECT_FALSE(a.EndsWith("longer than the text"));
    EXPECT_FALSE(a.EndsWith(nullptr));
}

// String32 keeps at most 32 characters: constructing, Append, Printf and Insert all drop whatever
// goes past them.
TEST(String32, CutsAtThirtyTwoCharacters) {
    std::string forty(40, 'q');
    String32 s(forty.c_str());
    EXPECT_EQ(s.GetLength(), 32u);
    EXPECT_EQ(std::string(32, 'q'), s.c_str());
    s.Append("more");
    EXPECT_EQ(s.GetLength(), 32u);
    s.Printf("%s", forty.c_str());
    EXPECT_EQ(s.GetLength(), 32u);
    // A NUL at index 32 follows the 32 kept characters.
    EXPECT_EQ(s.c_str()[32], 0);
    String32 t("abcdefghij");
    // "ab" plus 30 dashes fills all 32 places, so the "cdefghij" pushed behind the insert is
    // dropped.
    t.Insert(2, std::string(30, '-').c_str());
    EXPECT_EQ(t.GetLength(), 32u);
    EXPECT_EQ(std::string("ab") + std::string(30, '-'), t.c_str());
    String32 u;
    u.AssignString(s);
    EXPECT_TRUE(u == s);
}

TEST(StringPairs, LookupByLengthIgnoringCase) {
    QV::StringPairs pairs;
    // Duplicate names are kept as separate entries. The lookup ignores case and returns the first
    // match, so "VALUE" finds "1" from "Value".
    pairs.Add("Value", "1");
    pairs.Add("value", "2");
    pairs.Add("valueX", "3");
    EXPECT_STREQ(pairs.GetValue("VALUE").c_str(), "1");
    // GetValueLen compares exactly 6 characters, case ignored, so "valuex" finds the entry
    // "valueX".
    EXPECT_STREQ(pairs.GetValueLen("valuex", 6).c_str(), "3");
    // A lookup must match the whole name: "val" finds nothing, and neither does null. Both give an
    // empty text.
    EXPECT_STREQ(pairs.GetValue("val").c_str(), "");
    EXPECT_STREQ(pairs.GetValue(nullptr).c_str(), "");
    pairs.Clear();
    EXPECT_EQ(pairs.GetCount(), 0u);
    EXPECT_STREQ(QV::EmptyString().c_str(), "");
}

TEST(StringPairs, RecycledEntriesComeBackEmptiedOfOldTexts) {
    QV::StringPairs pairs;
    pairs.Add("name", "a long value that needed storage of its own");
    pairs.Add("x", "1");
    pairs.Add("y", "2");
    // Recycle empties the list while keeping its entries for later Adds.
    pairs.Recycle();
    EXPECT_EQ(pairs.GetCount(), 0u);
    EXPECT_STREQ(pairs.GetValue("name").c_str(), "");
    // The entry reused here once held a long value, yet the new empty value must read as empty.
    pairs.AddBuffers("value", 5, "", 0);
    pairs.Add("NAME", "b");
    ASSERT_EQ(pairs.GetCount(), 2u);
    EXPECT_STREQ(pairs.GetValue("value").c_str(), "");
    EXPECT_STREQ(pairs.GetValue("name").c_str(), "b");
    // Slots left over after a recycle are not in the count, so their old names are never found.
    EXPECT_STREQ(pairs.GetValue("x").c_str(), "") << "a recycled entry is not listed again";
    pairs.Recycle();
    // FreeSpares releases recycled entries, and Add must still work afterwards.
    pairs.FreeSpares();
    pairs.Add("z", "3");
    EXPECT_STREQ(pairs.GetValue("z").c_str(), "3");
}

TEST(String, AppendChar_AtEveryStorageBoundary) {
    // Character by character across the 32-byte steps of StringDyn and up to the end of String32's buffer, which
    // keeps 32 characters and drops the rest.
    StringDyn dyn;
    String32 fixed;
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        const char c = char('a' + i % 26);
        dyn.AppendChar(c);
        fixed.AppendChar(c);
        expected += c;
        ASSERT_EQ(std::string(dyn.c_str()), expected);
        ASSERT_EQ(dyn.GetLength(), expected.size());
        // The fixed string tracks only the first 32 characters, whatever dyn has grown to.
        ASSERT_EQ(std::string(fixed.c_str()), expected.substr(0, 32));
        ASSERT_EQ(fixed.GetLength(), std::min<size_t>(expected.size(), 32));
    }
}

TEST(StringUtil, CStringHelpers) {
    char text[] = "MiXeD 123";
    // Only letters change; digits and blanks stay.
    QV::ToLowerInPlace(text);
    EXPECT_STREQ(text, "mixed 123");
    // CharInSet returns the character when the set holds it, and 0 otherwise.
    EXPECT_EQ(QV::CharInSet('/', "\\/"), '/');
    EXPECT_EQ(QV::CharInSet('x', "\\/"), 0);
    // A tab counts as blank; a line break does not.
    EXPECT_TRUE(QV::IsBlank('\t'));
    EXPECT_FALSE(QV::IsBlank('\n'));
    // FindSubstring returns a pointer to the first match: "ca" begins at index 2, so the rest
    // reads "cabc".
    EXPECT_STREQ(QV::FindSubstring("abcabc", "ca"), "cabc");
}
