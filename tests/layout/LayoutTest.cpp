// The layout object: the variable store and its operator language, conditions, starting animations, the update
// order and fitting the coordinate rectangle to the screen.
#include "layout/Layout.h"

#include "input/Input.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutFromXML.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QV;

// Builds a layout from XML text. EXPECT_TRUE is used because gtest's fatal assertions only work in
// functions returning void. startMain goes to LoadFromText as its last argument.
std::unique_ptr<Layout> Load(const char *xml, bool startMain = true) {
    std::unique_ptr<Layout> layout(new Layout(nullptr, nullptr, nullptr));
    LayoutFromXML reader;
    StringDyn text(xml);
    EXPECT_TRUE(reader.LoadFromText(layout.get(), text, startMain));
    return layout;
}

// One case: the variable's text before, the expression given to SetVariable, and the expected text
// after.
struct OperatorCase {
    const char *before; // nullptr: the variable does not exist yet
    const char *expression;
    const char *after;
};

TEST(LayoutVariables, OperatorLanguage) {
    // Results that leave the value alone keep its old text, as '2' under '<3' does. Computed
    // results are written with six decimals, but ':', '%' and '?i' write whole numbers. ':' and
    // '%' truncate toward zero, so 7 : 2 = 3, −7 : 2 = −3 and −7 % 3 = −1. Out-of-range input
    // saturates first: 99999999999 becomes 2147483647, which leaves 1 modulo 7.
    const OperatorCase cases[] = {
        {"5", "<3", "3.000000"},
        {"2", "<3", "2"},
        {"5", ">3", "5"},
        {"2", ">3", "3.000000"},
        {"1.5", "?c", "1.000000"},
        {"-2", "?c", "0.000000"},
        {"0.25", "?c", "0.25"},
        {"abcdef", "?l3", "abc"},
        {"abcdef", "?l-2", ""},
        {"abcdef", "?l0", ""},
        {"abc", "?l10", "abc"},
        {"2.5", "?i", "3"},
        {"-1.7", "?i", "-1"},
        {"", "-1", "-1.000000"},
        {nullptr, "-1", "-1.000000"},
        {"x", ".5", "x5"},
        {"7", "=-1", "-1"},
        {"7", "=.5", ".5"},
        {"1", "+2", "3.000000"},
        {"2", "*3", "6.000000"},
        {"1", "/4", "0.250000"},
        {"7", ":2", "3"},
        {"-7", ":2", "-3"},
        {"7", "%3", "1"},
        {"-7", "%3", "-1"},
        {"9", "~0.25", "0.750000"},
        {"9", "hello", "hello"},
        {"9", "", ""},
        {"9", "?gl", "0"},
        {"9", "?glhello", "5"},
        {"9", "?s", "9.000000"},
        {"500", "?sx", "480.000000"},
        {"-5", "?sy", "0.000000"},
        {"100", "?sy", "100.000000"},
        {"9", "?q", "9"},
        {"9", "?x", "9"}, // no current animation item
        // Integer traps leave the value as it was or saturate.
        {"7", "%0", "7"},
        {"7", ":0", "7"},
        {"7", "/0", "7"},
        {"7", "?r0", "7"},
        {"-2147483648", "%-1", "0"},
        {"1e30", ":1", "2147483647"},
        {"-1e30", ":1", "-2147483648"},
        {"99999999999", "%7", "1"}, // 2147483647 % 7
        {"1e30", "?i", "9223372036854775807"},
    };
    // Each case gets a fresh layout, so no value carries over. A null 'before' leaves v uncreated,
    // and this gives the same −1.000000 under '-1' as an empty value.
    for (const OperatorCase &c : cases) {
        Layout layout(nullptr, nullptr, nullptr);
        if (c.before)
            layout.SetVariableLiteral("v", c.before);
        // '?l' with a count keeps that many leading characters: 3 of 'abcdef' gives 'abc', 0 or a
        // negative count gives empty, and a count past the end keeps everything.
        layout.SetVariable("v", c.expression);
        EXPECT_STREQ(layout.GetVariable("v")->c_str(), c.after) << c.before << " " << c.expression;
    }
}

TEST(LayoutVariables, ReferencesAndIndirection) {
    Layout layout(nullptr, nullptr, nullptr);
    layout.SetVariableLiteral("name", "other");
    layout.SetVariableLiteral("other", "deep");
    // name holds 'other' and other holds 'deep'. '$name' reads one level, to 'other'. '?='
    // followed by '$name' reads through two levels, to 'deep'. A missing variable reads empty.
    const struct {
        const char *expression;
        const char *after;
    } cases[] = {
        {"?=name", "other"}, {"?=$name", "deep"}, {"=$name", "other"}, {"$name", "other"}, {"$missing", ""},
    };
    for (const auto &c : cases) {
        layout.SetVariable("v", c.expression);
        EXPECT_STREQ(layout.GetVariable("v")->c_str(), c.after) << c.expression;
    }
    // '!' of a variable: 1 for empty, 0 and non-numbers, 0 otherwise.
    for (const auto &c :
         {std::make_pair("", "1"), std::make_pair("0", "1"), std::make_pair("abc", "1"), std::make_pair("2", "0")}) {
        layout.SetVariableLiteral("x", c.first);
        layout.SetVariable("v", "!$x");
        EXPECT_STREQ(layout.GetVariable("v")->c_str(), c.second) << c.first;
    }
}

TEST(LayoutVariables, InquiriesReadTheClock) {
    Layout layout(nullptr, nullptr, nullptr);
    layout.Update(1.0f / 14.0f, nullptr); // no animation: only the time step is taken
    layout.SetVariableLiteral("s", "0");
    // 1/14 s is half of the 1/7 s step that arrives at once, so from 0 the value goes halfway to
    // 100: 50.
    layout.SetVariable("s", "?_100");
    EXPECT_STREQ(layout.GetVariable("s")->c_str(), "50.000000");
    // s is reset so that the double-underscore form starts from the same 0 and gets the same 50.
    layout.SetVariableLiteral("s", "0");
    layout.SetVariable("s", "?__100");
    EXPECT_STREQ(layout.GetVariable("s")->c_str(), "50.000000");
    layout.Update(1.0f, nullptr); // a step of 1/7 s or more arrives at once
    layout.SetVariable("s", "?_100");
    EXPECT_STREQ(layout.GetVariable("s")->c_str(), "100.000000");
    layout.SetVariable("s", "?a");
    EXPECT_STREQ(layout.GetVariable("s")->c_str(), "1.000000");
    layout.SetEaseFactor(0.5f);
    // '?t' reads back the ease factor just set.
    layout.SetVariable("s", "?t");
    EXPECT_STREQ(layout.GetVariable("s")->c_str(), "0.500000");
    // '?r10' gives a whole number from 0 up to, but not including, 10.
    layout.SetVariable("r", "?r10");
    int r = atoi(layout.GetVariable("r")->c_str());
    EXPECT_TRUE(r >= 0 && r < 10);
}

TEST(LayoutVariables, LiteralTextIsStoredVerbatim) {
    Layout layout(nullptr, nullptr, nullptr);
    layout.SetVariableLiteral("username", "-=Ace=-");
    EXPECT_STREQ(layout.GetVariable("username")->c_str(), "-=Ace=-");
    // The literal write also becomes the slot's initial value.
    Layout_Variable *slot = layout.FindOrAddVariable(StringHash("username"));
    EXPECT_STREQ(slot->initialValue.c_str(), "-=Ace=-");
    // Through the operator language the same text would be arithmetic.
    layout.SetVariable("other", "-=Ace=-");
    EXPECT_STREQ(layout.GetVariable("other")->c_str(), "0.000000");
    // A true third argument also makes the computed result, '5', the initial value.
    layout.SetVariable("stored", "=5", true);
    EXPECT_STREQ(layout.FindOrAddVariable(StringHash("stored"))->initialValue.c_str(), "5");
}

TEST(LayoutVariables, StoreStaysSortedUnderDescendingInsertions) {
    Layout layout(nullptr, nullptr, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("var" + std::to_string(i));
    // Sorting by descending hash makes each new name sort before all stored ones, so every
    // insertion shifts the whole store.
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return StringHash(a.c_str()) > StringHash(b.c_str()); });
    for (const std::string &n : names)
        layout.SetVariableLiteral(n.c_str(), n.c_str());
    ASSERT_EQ(layout.GetVariableCount(), names.size());
    // Hashes must rise strictly from slot to slot, so no name is stored twice.
    for (unsigned i = 1; i < layout.GetVariableCount(); ++i)
        EXPECT_LT(layout.GetVariableSlot(i - 1).nameHash, layout.GetVariableSlot(i).nameHash);
    for (const std::string &n : names)
        EXPECT_STREQ(layout.GetVariable(n.c_str())->c_str(), n.c_str());
}

TEST(LayoutVariables, OperandIsResolvedBeforeTheTargetSlot) {
    // The operand's variable is new and sorts below the target: inserting it moves the target's slot.
    std::string target = "target", operand;
    // Tries op0, op1 and onward until a name hashes below 'target'.
    for (int i = 0; operand.empty(); ++i) {
        std::string n = "op" + std::to_string(i);
        if (StringHash(n.c_str()) < StringHash(target.c_str()))
            operand = n;
    }
    Layout layout(nullptr, nullptr, nullptr);
    layout.SetVariableLiteral(target.c_str(), "1");
    layout.SetVariable(target.c_str(), ("+$" + operand).c_str());
    // The missing operand reads as 0, so 1 + 0 must land in target's moved slot. The operand now
    // exists with an empty value.
    EXPECT_STREQ(layout.GetVariable(target.c_str())->c_str(), "1.000000");
    EXPECT_STREQ(layout.GetVariable(operand.c_str())->c_str(), "");

    // The same for an assignment that caches its slot.
    Layout_Variable source;
    source.Set(target.c_str(), "+1");
    // Passing the assignment itself lets the store keep target's slot in cachedSlot. This write
    // makes target 2.
    layout.SetVariableByHash(source.nameHash, source.value, false, &source);
    EXPECT_EQ(source.cachedSlot, layout.FindOrAddVariable(StringHash(target.c_str())));
    // The new name may shift slots, so the cached pointer must be dropped before it is used again.
    layout.SetVariableLiteral("zzz_new_name", "");
    layout.InvalidateVariableCaches();
    source.cachedSlot = nullptr; // a standalone assignment is not reached by the animations' cache reset
    layout.SetVariableByHash(source.nameHash, source.value, false, &source);
    // 1 + 1 + 1 = 3: the cached write and the uncached write both reached target.
    EXPECT_STREQ(layout.GetVariable(target.c_str())->c_str(), "3.000000");
}

TEST(LayoutVariables, TheStoreRefusesA257thVariable) {
    Layout layout(nullptr, nullptr, nullptr);
    // Fills every slot the store has.
    for (unsigned i = 0; i < Layout::kVariableSlots; ++i)
        layout.SetVariableLiteral(("v" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    ASSERT_EQ(layout.GetVariableCount(), Layout::kVariableSlots);
    // With the store full, the new name is not stored and reads empty, and no earlier variable is
    // lost or changed.
    layout.SetVariable("one_too_many", "=5");
    EXPECT_EQ(layout.GetVariableCount(), Layout::kVariableSlots);
    EXPECT_STREQ(layout.GetVariable("one_too_many")->c_str(), "");
    for (unsigned i = 0; i < Layout::kVariableSlots; ++i)
        EXPECT_STREQ(layout.GetVariable(("v" + std::to_string(i)).c_str())->c_str(), std::to_string(i).c_str());
}

TEST(LayoutVariables, Conditions) {
    Layout layout(nullptr, nullptr, nullptr);
    layout.SetVariableLiteral("v", "2");
    const struct {
        const char *value;
        int kind;
        bool expected;
    } cases[] = {
        {"2", 0, true},  {"2.0", 0, false}, {"2", 1, false}, {"2.0", 1, true}, {"2", 2, false}, {"3", 2, true},
        {"2", 3, false}, {"1", 3, true},    {"2", 4, false}, {"2", 9, false},  {"", 7, false}, // no leaderboards
        {"", 8, true},
    };
    // v is '2'. Kind 0 holds on byte-equal text and kind 1 on differing text, so '2.0' fails kind
    // 0 and passes kind 1. Kind 2 holds when v is below the given value (2 < 3), and kind 3 when
    // it is above (2 > 1).
    for (const auto &c : cases)
        EXPECT_EQ(layout.EvaluateCondition(StringHash("v"), StringDyn(c.value), c.kind), c.expected)
            << c.value << " kind " << c.kind;
    // A variable that was never written reads empty.
    EXPECT_TRUE(layout.EvaluateCondition(StringHash("never"), StringDyn(""), 0));
}

TEST(LayoutAnimations, StartingAnimations) {
    auto layout =
        Load("<l><animation id='first'/><animation id='second'><start_time value='0.25'/></animation></l>", false);
    Layout_Animation *first = layout->GetAnimation(0);
    Layout_Animation *second = layout->GetAnimation(1);
    // An unknown name falls back to the first animation, which waits as pending until the next
    // update.
    layout->StartAnimation("no_such_animation");
    EXPECT_EQ(layout->GetPendingAnimation(), first);
    layout->Update(0.5f, nullptr);
    EXPECT_EQ(layout->GetCurrentAnimation(), first);
    layout->StartAnimation("first");
    // Starting the animation that is already running leaves nothing pending.
    EXPECT_EQ(layout->GetPendingAnimation(), nullptr);

    // The clock is set to 1 first, so the check below shows start_time replacing it with 0.25.
    layout->SetTime(1.0f);
    layout->StartAnimation("second");
    layout->Update(0.0f, nullptr);
    EXPECT_EQ(layout->GetCurrentAnimation(), second);
    EXPECT_FLOAT_EQ(layout->GetTime(), 0.25f);

    // A layout with no animations has none current, whatever name is asked for.
    auto none = Load("<l/>");
    none->StartAnimation("main");
    none->Update(0.1f, nullptr);
    EXPECT_EQ(none->GetCurrentAnimation(), nullptr);
}

TEST(LayoutAnimations, FirstFrameRunsAtTimeZero) {
    auto layout = Load("<l><item id='a'><alpha value='1'/></item><animation><item value='a'>"
                       "<key value='0'><position value='0'/></key><key value='1'><position value='10'/></key>"
                       "</item></animation></l>");
    Layout_AnimationItem *a = layout->GetAnimation(0)->GetItem(0);
    // The first update runs the keys at time 0 and only then adds its 0.5 step.
    layout->Update(0.5f, nullptr);
    EXPECT_FLOAT_EQ(a->animated.position[0].value, 0.0f);
    EXPECT_FLOAT_EQ(layout->GetTime(), 0.5f);
    // The second update runs at 0.5, halfway between positions 0 and 10, giving 5.
    layout->Update(0.5f, nullptr);
    EXPECT_FLOAT_EQ(a->animated.position[0].value, 5.0f);
}

TEST(LayoutAnimations, InputWaitsForIdleAndEditFocusStartsAtTimeZero) {
    auto layout = Load("<l><item id='field'><alpha value='1'/></item><animation><item value='field'>"
                       "<clickable/><editable value='8'/></item></animation></l>");
    Layout_Animation *animation = layout->GetAnimation(0);
    // Loading already gives the focus to the clickable, editable item.
    EXPECT_EQ(animation->GetFocus(), animation->GetItem(0));
    Input input(nullptr);
    ASSERT_TRUE(input.IsIdle());
    EXPECT_FALSE(layout->GetIdleInputSeen());
    // The first update with input marks idle input as seen and gives the edit focus to the focused
    // editable item.
    layout->Update(0.1f, &input);
    EXPECT_TRUE(layout->GetIdleInputSeen());
    EXPECT_EQ(animation->GetEditFocus(), animation->GetItem(0));
    animation->SetEditFocus(nullptr);
    layout->Update(0.1f, &input); // later frames no longer give the edit focus
    EXPECT_EQ(animation->GetEditFocus(), nullptr);
}

TEST(LayoutView, FitsTheCoordinateRectangle) {
    const float coords[4] = {0.0f, 0.0f, 480.0f, 320.0f};
    const struct {
        unsigned w, h;
        int orientation;
        float expected[4];
    } cases[] = {
        {1200, 640, 1, {0.0f, 32.0f, 480.0f, 288.0f}},                                             // crop
        {1200, 640, 0, {-60.0f, 0.0f, 540.0f, 320.0f}},                                            // widen
        {960, 640, 1, {0.0f, 0.0f, 480.0f, 320.0f}},                                               // same aspect
        {960, 640, 0, {0.0f, 0.0f, 480.0f, 320.0f}},    {0, 640, 1, {0.0f, 0.0f, 480.0f, 320.0f}}, // no screen yet
    };
    // The rectangle is 480 × 320, with aspect 1.5, and 1200 × 640 has aspect 1.875. Mode 1 keeps
    // the width and crops the height to 480 / 1.875 = 256, centred as 32 to 288. Mode 0 keeps the
    // height and widens to 320 × 1.875 = 600, centred as −60 to 540.
    for (const auto &c : cases) {
        float out[4];
        Layout::FitViewArea(coords, c.w, c.h, c.orientation, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-4f) << c.w << "x" << c.h << " mode " << c.orientation;
    }
    const float shifted[4] = {10.0f, 20.0f, 490.0f, 340.0f};
    float out[4];
    // The same crop on a shifted rectangle moves with its offset: 20 + 32 = 52 and 340 − 32 = 308.
    Layout::FitViewArea(shifted, 1200, 640, 1, out);
    EXPECT_NEAR(out[1], 52.0f, 1e-4f);
    EXPECT_NEAR(out[3], 308.0f, 1e-4f);

    // A rectangle without width or height is left as it is: no NaN reaches the geometry.
    const float flat[4] = {5.0f, 5.0f, 5.0f, 100.0f};
    Layout::FitViewArea(flat, 1200, 640, 1, out);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], flat[i]);

    // The fit orientation is static state shared by every layout. −1 reads back as 1, which leaves
    // it at 1 after this test.
    Layout::SetFitOrientation(0);
    EXPECT_EQ(Layout::GetFitOrientation(), 0);
    Layout::SetFitOrientation(-1);
    EXPECT_EQ(Layout::GetFitOrientation(), 1);
}

} // namespace

namespace {

TEST(LayoutVariables, TextStopsGrowingAtTheCap) {
    // A key that appends a variable to itself every frame doubles it until one more doubling would pass the cap;
    // from then on the value stays as it is.
    auto layout = Load("<l><setvar id='s' value='ab'/><animation><item value='t'><key value='0'>"
                       "<modvar id='s' value='.$s'/></key></item></animation></l>");
    // Starting from 2 characters, the text doubles on each frame, and the assertion below expects
    // 24 frames to reach the cap exactly.
    for (int frame = 0; frame < 24; ++frame)
        layout->Update(0.016f, nullptr);
    const StringDyn *s = layout->GetVariable("s");
    ASSERT_EQ(s->GetLength(), Layout::kMaxVariableText);
    // Every pair of the capped text must still be 'ab', so growth stopped on a whole doubling,
    // never on a cut copy.
    for (unsigned i = 0; i < s->GetLength(); i += 2)
        ASSERT_EQ(std::string(s->c_str() + i, 2), "ab") << i;

    // Assignments past the cap leave the value too; assignments within it go through.
    const std::string big(Layout::kMaxVariableText + 1, 'x');
    const std::string fits(Layout::kMaxVariableText, 'y');
    layout->SetVariable("t", "short", false);
    // One character over the cap is refused, whether it is written with '=' or as plain text.
    layout->SetVariable("t", ("=" + big).c_str(), false);
    EXPECT_STREQ(layout->GetVariable("t")->c_str(), "short");
    layout->SetVariable("t", big.c_str(), false);
    EXPECT_STREQ(layout->GetVariable("t")->c_str(), "short");
    layout->SetVariable("t", ("=" + fits).c_str(), false);
    EXPECT_EQ(layout->GetVariable("t")->GetLength(), fits.size());
    // Appending one character to a value already at the cap is refused too.
    layout->SetVariable("t", ".z", false);
    EXPECT_EQ(layout->GetVariable("t")->GetLength(), fits.size());
}

TEST(LayoutAnimations, DrawOrderFollowsToFrontAndPlacementMoves) {
    // Items with a to_front key come to the front one after the other in update order every frame, after the
    // file's infront/behind moves: the order is what moving each item in a plain list gives.
    const int n = 40;
    std::string xml = "<l>";
    for (int i = 0; i < n; ++i)
        xml += "<item id='i" + std::to_string(i) + "'/>";
    xml += "<animation>";
    std::vector<int> expected;
    // Models a placement move on the plain list, whose end is the front. The item is taken out and
    // put just after the other item when in front, or just before it when behind.
    auto moveNextTo = [&expected](int item, int other, bool inFront) {
        expected.erase(std::find(expected.begin(), expected.end(), item));
        auto at = std::find(expected.begin(), expected.end(), other);
        expected.insert(inFront ? at + 1 : at, item);
    };
    for (int i = 0; i < n; ++i) {
        xml += "<item value='i" + std::to_string(i) + "'>";
        expected.push_back(i);
        // Items 6, 11, 16 and onward move next to the item five before them: in front when even (6
        // beside 1), behind when odd (11 beside 6).
        if (i >= 5 && i % 5 == 1) {
            const bool inFront = i % 2 == 0;
            xml += std::string(inFront ? "<infront" : "<behind") + " value='i" + std::to_string(i - 5) + "'/>";
            moveNextTo(i, i - 5, inFront);
        }
        // Every third item (0, 3, 6 and onward) comes to the front on each frame.
        if (i % 3 == 0)
            xml += "<key value='0'><to_front/></key>";
        xml += "</item>";
    }
    xml += "</animation></l>";
    auto layout = Load(xml.c_str());
    Layout_Animation *animation = layout->GetAnimation(0);
    for (int frame = 0; frame < 3; ++frame) {
        layout->Update(0.016f, nullptr);
        for (int i = 0; i < n; ++i) {
            // One frame's to_front moves, in update order. An item already last is at the front
            // and stays there.
            if (i % 3 != 0 || expected.back() == i)
                continue;
            expected.erase(std::find(expected.begin(), expected.end(), i));
            expected.push_back(i);
        }
        ASSERT_EQ(animation->GetItemCount(), unsigned(n));
        // Draw slot 0 is the back. IndexInDrawOrder must give back the slot each item was read
        // from.
        for (int d = 0; d < n; ++d) {
            ASSERT_EQ(animation->GetDrawItem(unsigned(d)),
                      animation->FindItem(("i" + std::to_string(expected[d])).c_str()))
                << "frame " << frame << " slot " << d;
            EXPECT_EQ(animation->IndexInDrawOrder(animation->GetDrawItem(unsigned(d))), d);
        }
    }
}

} // namespace
