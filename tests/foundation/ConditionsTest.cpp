// Tests of the conditions of "os" elements, the online identity term and the screen's size and aspect classes.
#include "foundation/Conditions.h"
#include "foundation/ScreenMetrics.h"
#include "foundation/StringHash.h"
#include "foundation/Treexml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sets the screen metrics for one test and puts the previous ones back afterwards.
class Conditions : public ::testing::Test {
protected:
    void SetUp() override { m_saved = QV::g_ScreenMetrics; }
    void TearDown() override {
        QV::g_ScreenMetrics = m_saved;
        QV::SetOnlineIdentityQuery(nullptr);
    }
    static void SetScreen(int width, int height, int density) {
        QV::ScreenMetrics &m = QV::g_ScreenMetrics;
        m.windowWidth = width;
        m.windowHeight = height;
        m.density = density;
        m.sizeMetric = width > height ? width : height;
        m.aspectWidth = float(width);
        m.aspectHeight = float(height);
    }

private:
    QV::ScreenMetrics m_saved;
};

// Reads a layout-like document as the conditional readers do: elements are offered to the condition logic
// first and recorded only while the current level is active.
class ConditionalReader : public QV::SimpleXML {
public:
    std::string seen;
    bool OnStartElement(const QV::StringDyn &name, const QV::StringPairs &attributes) override {
        uint32_t h = QV::StringHash(name.c_str());
        if (BeginCondition(h, attributes.GetValueLen("value", 5)) || !IsActive())
            return true;
        seen += name.c_str();
        seen += ' ';
        return true;
    }
    bool OnEndElement(const QV::StringDyn &name) override {
        EndCondition(QV::StringHash(name.c_str()));
        return true;
    }
};

struct ConditionCase {
    const char *value;
    int width, height, density;
    bool active;
};

const ConditionCase kConditionCases[] = {
    {"win32", 1024, 768, 240, true},
    {"!win32", 1024, 768, 240, false},
    {"windows&desktop", 1024, 768, 240, true},
    {"hdpi,xhdpi", 1024, 768, 240, true},
    {"hdpi+xhdpi", 1024, 768, 240, false},
    // Density classes at their edges.
    {"ldpi", 800, 600, 130, true},
    {"mdpi", 800, 600, 131, true},
    {"mdpi", 800, 600, 200, true},
    {"hdpi", 800, 600, 201, true},
    {"hdpi", 800, 600, 260, true},
    {"xhdpi", 800, 600, 260, false},
    {"xhdpi", 800, 600, 261, true},
    // Strictly left to right: (ldpi AND aspect_wide) OR xhdpi.
    {"ldpi&aspect_wide|xhdpi", 1280, 720, 100, true},
    {"ldpi&aspect_wide|xhdpi", 1024, 768, 100, false},
    {"ldpi&aspect_wide|xhdpi", 1024, 768, 300, true},
    // With precedence this would be xhdpi OR (ldpi AND aspect_wide) = true; left to right it is false.
    {"xhdpi|ldpi&aspect_wide", 1024, 768, 300, false},
    {"!ldpi&!xhdpi", 1024, 768, 240, true},
    // Aspect classes.
    {"aspect_4x3", 1024, 768, 240, true},
    {"aspect_16x9", 1280, 720, 240, true},
    {"aspect_16x10", 1280, 800, 240, true},
    {"aspect_3x2", 960, 640, 240, true},
    {"aspect_wide", 1280, 800, 240, true},
    {"aspect_wide", 1024, 768, 240, false},
    {"aspect_3x4", 768, 1024, 240, false}, // a landscape application only picks landscape classes
    // Size classes at their edges.
    {"small_screen", 480, 320, 240, true},
    {"normal_screen", 481, 320, 240, true},
    {"normal_screen", 800, 600, 240, true},
    {"large_screen", 801, 600, 240, true},
    {"large_screen", 1024, 768, 240, true},
    {"xlarge_screen", 1025, 768, 240, true},
    {"xlarge_screen", 1280, 720, 240, true},
    // Unknown terms: a minimum size read from the start of the whole value.
    {"800", 800, 600, 240, true},
    {"800", 799, 600, 240, false},
    {"0", 800, 600, 240, false},
    {"aspect_wide,800", 1024, 768, 240, false},
    {"aspect_wide,800", 1280, 720, 240, true},
    {"800,aspect_wide", 1024, 768, 240, true},
    {"misspelt", 1024, 768, 240, false},
    {"!misspelt", 1024, 768, 240, true},
    {"win32,", 1024, 768, 240, true},
    {"internet", 1024, 768, 240, true},
    {"online_id", 1024, 768, 240, false},
    {"!online_id", 1024, 768, 240, true},
};

TEST_F(Conditions, EvaluateCondition_TableOfExpressions) {
    for (const ConditionCase &c : kConditionCases) {
        SetScreen(c.width, c.height, c.density);
        EXPECT_EQ(QV::EvaluateCondition(c.value), c.active)
            << c.value << " at " << c.width << "x" << c.height << " density " << c.density;
    }
}

TEST_F(Conditions, OnlineIdentityTerm_AsksTheInstalledQuery) {
    static bool answer = false;
    QV::SetOnlineIdentityQuery([] { return answer; });
    answer = true;
    EXPECT_TRUE(QV::EvaluateCondition("online_id"));
    answer = false;
    EXPECT_FALSE(QV::EvaluateCondition("online_id"));
    QV::SetOnlineIdentityQuery(nullptr);
    EXPECT_FALSE(QV::EvaluateCondition("online_id"));
}

TEST_F(Conditions, Classes_OfScreenSizes) {
    struct {
        int width, height;
        int aspect, size;
    } cases[] = {
        {1024, 768, QV::AspectClass_4x3, QV::SizeClass_Large},
        {1280, 720, QV::AspectClass_16x9, QV::SizeClass_XLarge},
        {1920, 1200, QV::AspectClass_16x10, QV::SizeClass_XLarge},
        {480, 320, QV::AspectClass_3x2, QV::SizeClass_Small},
        {2560, 1080, QV::AspectClass_16x9, QV::SizeClass_XLarge}, // wider than every class: the widest
        {1000, 1000, QV::AspectClass_4x3, QV::SizeClass_Large},   // narrower than every class: the narrowest
    };
    for (const auto &c : cases) {
        SetScreen(c.width, c.height, 240);
        EXPECT_EQ(QV::GetAspectClass(), c.aspect) << c.width << "x" << c.height;
        EXPECT_EQ(QV::GetSizeClass(), c.size) << c.width << "x" << c.height;
    }
    QV::g_ScreenMetrics.aspectHeight = 0.0f;
    EXPECT_EQ(QV::GetAspectClass(), QV::AspectClass_4x3) << "no height: the first candidate";
    EXPECT_FLOAT_EQ(QV::GetAspectRatioOfClass(QV::AspectClass_16x9), 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(QV::GetAspectRatioOfClass(QV::AspectClass_9x16), 0.5625f);
    EXPECT_EQ(QV::GetAspectRatioOfClass(8), 0.0f);
    EXPECT_EQ(QV::GetAspectRatioOfClass(-1), 0.0f);
}

TEST_F(Conditions, Reader_SwitchesNestedElements) {
    SetScreen(1280, 720, 240);
    struct {
        const char *document;
        const char *seen;
    } cases[] = {
        {"<l><os value='win32'><a/></os><other_os value='win32'><b/></other_os><os value=''><c/></os></l>", "l a c "},
        {"<l><other_os value='win32'><os value='win32'><a/></os><os value=''><b/></os></other_os><d/></l>", "l d "},
        {"<l><os value='aspect_16x9'><os value='!hdpi'><a/></os><b/></os><c/></l>", "l b c "},
        {"<l><os value='other'><a/></os><b/></l>", "l b "},
        // Ends of conditional elements at level 0 leave the level at 0. (End tags are not matched by name, so
        // the stray ones close "y" and "x" as far as the depth goes.)
        {"<l><x><y></os></other_os><a/></l>", "l x y a "},
    };
    for (const auto &c : cases) {
        ConditionalReader reader;
        reader.Parse(c.document);
        EXPECT_EQ(reader.seen, c.seen) << c.document;
        EXPECT_EQ(reader.GetConditionLevel(), 0u) << c.document;
    }
}

// Builds `depth` nested conditional elements, the one at `offLevel` (1-based, 0 = none) switched off, each with
// an element "in<level>" inside and an element "out<level>" after it.
std::string NestedDocument(int depth, int offLevel) {
    std::string open, close;
    for (int level = 1; level <= depth; ++level) {
        open += level == offLevel ? "<other_os value='win32'>" : "<os value='win32'>";
        open += "<in" + std::to_string(level) + "/>";
    }
    for (int level = depth; level >= 1; --level) {
        close += level == offLevel ? "</other_os>" : "</os>";
        close += "<out" + std::to_string(level) + "/>";
    }
    return "<l>" + open + close + "</l>";
}

std::string ExpectedNested(int depth, int offLevel) {
    std::string seen = "l ";
    for (int level = 1; level <= depth; ++level)
        if (offLevel == 0 || level < offLevel)
            seen += "in" + std::to_string(level) + " ";
    for (int level = depth; level >= 1; --level)
        if (offLevel == 0 || level <= offLevel)
            seen += "out" + std::to_string(level) + " ";
    return seen;
}

TEST_F(Conditions, Reader_NestingBeyondTheTenFlagsStaysExact) {
    for (int depth : {9, 10, 30}) {
        for (int offLevel : {0, 1, 5, 9, 10, 11, 12, 29, 30}) {
            if (offLevel > depth)
                continue;
            ConditionalReader reader;
            reader.Parse(NestedDocument(depth, offLevel).c_str());
            EXPECT_EQ(reader.seen, ExpectedNested(depth, offLevel)) << "depth " << depth << " off at " << offLevel;
            EXPECT_EQ(reader.GetConditionLevel(), 0u);
        }
    }
}

TEST_F(Conditions, Parse_StartsAtConditionLevelZero) {
    ConditionalReader reader;
    std::string unclosed = "<l>";
    for (int i = 0; i < 40; ++i)
        unclosed += "<other_os value='win32'>";
    reader.Parse(unclosed.c_str());
    EXPECT_EQ(reader.GetConditionLevel(), 40u);
    EXPECT_FALSE(reader.IsActive());
    reader.seen.clear();
    reader.Parse("<l><a/></l>");
    EXPECT_EQ(reader.seen, "l a ");
}

TEST(ConditionsNames, BeginAndEnd_OnlyForConditionalElements) {
    QV::SimpleXML reader;
    EXPECT_FALSE(reader.BeginCondition(QV::StringHash("item"), "win32"));
    EXPECT_FALSE(reader.EndCondition(QV::StringHash("item")));
    EXPECT_EQ(reader.GetConditionLevel(), 0u);
    EXPECT_TRUE(reader.EndCondition(QV::StringHash("os")));
    EXPECT_EQ(reader.GetConditionLevel(), 0u);
    EXPECT_TRUE(reader.IsActive());
    EXPECT_TRUE(reader.BeginCondition(QV::StringHash("other_os"), "!win32"));
    EXPECT_TRUE(reader.IsActive());
    EXPECT_TRUE(reader.BeginCondition(QV::StringHash("os"), static_cast<const char *>(nullptr)));
    EXPECT_TRUE(reader.IsActive()) << "no value: as active as the parent";
    EXPECT_EQ(reader.GetConditionLevel(), 2u);
}

} // namespace

TEST_F(Conditions, LongNumbersAndManyTerms_GiveWhatOneTermGives) {
    // A 150 000-digit number (leading zeros, so it still reads as 800) followed by 75 000 unknown terms: each
    // term is the size test of the value's leading number, like a single one.
    const std::string number = std::string(150000, '0') + "800";
    std::string anyOf = number;
    std::string allOf = number;
    for (int i = 0; i < 75000; ++i) {
        anyOf += ",t";
        allOf += "&t";
    }
    const std::string noNumber = "t" + allOf.substr(number.size());
    struct Case {
        int width, height;
        bool large;
    } screens[] = {{1024, 768, true}, {320, 480, false}};
    for (const Case &s : screens) {
        SetScreen(s.width, s.height, 160);
        const bool single = QV::EvaluateCondition("800");
        EXPECT_EQ(single, s.large);
        EXPECT_EQ(QV::EvaluateCondition(anyOf.c_str()), single);
        EXPECT_EQ(QV::EvaluateCondition(allOf.c_str()), single);
        EXPECT_FALSE(QV::EvaluateCondition(noNumber.c_str()));
    }
}
