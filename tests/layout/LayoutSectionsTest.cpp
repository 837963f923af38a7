// Sections and keys: key placement, gap filling, section choice, blends and the time line.
#include "layout/LayoutSections.h"

#include "foundation/Closure.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutFromXML.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace QV;

// Loads a layout with one item "a" (alpha 1) and the given animation item body, and records the callbacks that
// keys make (their text), so that tests see when key actions run.
class LayoutSections : public ::testing::Test {
protected:
    // Replaces any earlier layout, so one test may call Build several times. The item body goes
    // into item 'a' and the keys into its animation item. A failed load ends Build early, but not
    // the calling test.
    void Build(const std::string &body, const std::string &itemBody = "<alpha value='1'/>") {
        layout.reset(new Layout(nullptr, nullptr, nullptr));
        LayoutFromXML reader;
        StringDyn text(
            ("<l><item id='a'>" + itemBody + "</item><animation><item value='a'>" + body + "</item></animation></l>")
                .c_str());
        ASSERT_TRUE(reader.LoadFromText(layout.get(), text, true));
        // The callback is set after loading, so only actions run by later updates are recorded.
        layout->SetCallback(Closure_2<Layout_Object *, const StringDyn &>(this, &LayoutSections::OnCallback));
        // Tests drive this item's sections directly through At, without going through
        // Layout::Update.
        item = layout->GetAnimation(0)->GetItem(0);
    }
    // Texts are kept in order, and tests compare whole vectors, so both order and repeat count are
    // checked.
    void OnCallback(Layout_Object *, const StringDyn &text) { calls.push_back(text.c_str()); }
    // Runs the item's sections at time T.
    void At(float T, float dt = 0.0f) { item->sections.Update(T, dt); }
    float X() const { return item->animated.position[0].value; }
    // Section 0 is the section that the top-level keys form.
    Layout_If *Section(unsigned i = 0) const { return item->sections.Get(i); }

    std::unique_ptr<Layout> layout;
    Layout_AnimationItem *item = nullptr;
    std::vector<std::string> calls;
};

// Each key's start is the running sum of durations up to and including it: 0.5, then 0.5 + 1 =
// 1.5, then 1.5 + 0 = 1.5. Every key's end is the section's total of 1.5, so a zero duration puts
// a key on the start of the one before it.
TEST_F(LayoutSections, KeysArePlacedByTheirDurations) {
    Build("<key value='0.5'/><key value='1'/><key value='0'/>");
    const float starts[] = {0.5f, 1.5f, 1.5f};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(Section()->GetKey(i)->start, starts[i]);
        EXPECT_FLOAT_EQ(Section()->GetKey(i)->end, 1.5f);
    }
}

// Keys start at 0, 1, 2 and 3. Keys 1 and 3 set only alpha, so their positions must come from the
// keys around them.
TEST_F(LayoutSections, GapsAreFilledLinearlyAndHeldAfterTheLastKey) {
    Build("<key value='0'><position value='0'/></key><key value='1'><alpha value='0.5'/></key>"
          "<key value='1'><position value='10'/></key><key value='1'><alpha value='1'/></key>",
          "<alpha value='1'/><size value='7,8'/>");
    // Key 1, at time 1, sits halfway between key 0 (time 0, position 0) and key 2 (time 2,
    // position 10). So it gets 0 + 10 × 1/2 = 5 and counts as having a position.
    EXPECT_FLOAT_EQ(Section()->GetKey(1)->values.position[0].value, 5.0f);
    EXPECT_TRUE(Section()->GetKey(1)->values.HasPosition());
    // Key 3 lies after the last key with a position, so it keeps key 2's 10.
    EXPECT_FLOAT_EQ(Section()->GetKey(3)->values.position[0].value, 10.0f);
    // A property no key names is the item's value when the section starts.
    EXPECT_FLOAT_EQ(Section()->GetKey(2)->values.size[1].value, 8.0f);
}

// Key 0 starts at 0 with position 0 and key 1 at 2 with position 10. At 0.5 the position is 10 ×
// 0.5/2 = 2.5, and only key 0's action has run.
TEST_F(LayoutSections, InterpolatesAndRunsActionsOnce) {
    Build("<key value='0'><position value='0'/><callback value='first'/></key>"
          "<key value='2'><position value='10'/><callback value='second'/></key>");
    At(0.5f);
    EXPECT_FLOAT_EQ(X(), 2.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    // Passing the last key at 3 runs its action. The run at 3.5 must not repeat it, and the
    // position holds at 10.
    At(3.0f);
    At(3.5f);
    EXPECT_FLOAT_EQ(X(), 10.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

TEST_F(LayoutSections, FirstKeyIsCurrentBeforeItsStart) {
    Build("<key value='1'><position value='4'/><callback value='k0'/></key><key value='1'><position value='8'/></key>",
          "<alpha value='1'/><position value='100'/>");
    // Key 0's duration of 1 puts it at time 1. At 0.5 it already holds, giving 4 rather than the
    // item's 100 or a blend toward it, and its action has run once.
    At(0.5f);
    EXPECT_FLOAT_EQ(X(), 4.0f);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(LayoutSections, PositiveOffsetIsAppliedUntilItPassesTheKey) {
    // Keys start at 0, 1, 3 and 5 with positions 0, 10, 30 and 50.
    Build("<key value='0'><position value='0'/></key><key value='1'><position value='10'/>"
          "<time_offset value='0.5'/><callback value='skipped'/></key><key value='2'><position value='30'/></key>"
          "<key value='2'><position value='50'/></key>");
    At(1.2f);
    // 32 is the position at local time 3.2, between key 2 (3, 30) and key 3 (5, 50): 30 + 20 ×
    // 0.2/2. That is 1.2 with key 1's 0.5 added four times, the first such sum past key 2's start.
    EXPECT_FLOAT_EQ(X(), 32.0f);
    // The key whose offset moves time on does not run its own action.
    for (const std::string &c : calls)
        EXPECT_NE(c, "skipped");
}

TEST_F(LayoutSections, NegativeOffsetLoopsTheSecondsBeforeTheKey) {
    // Key 0 starts at 3 with position 0 and key 1 at 5 with 10. Reaching key 1 sends local time
    // back 2 seconds, so it cycles through 3 to 5.
    Build("<key value='3'><position value='0'/></key><key value='2'><position value='10'/>"
          "<time_offset value='-2'/></key>");
    At(5.0f);
    EXPECT_FLOAT_EQ(X(), 0.0f); // local time 3
    At(5.5f);
    EXPECT_FLOAT_EQ(X(), 2.5f); // local 3.5
    // 7.5 is one whole loop of 2 seconds past 5.5, so the position matches the run at 5.5.
    At(7.5f);
    EXPECT_FLOAT_EQ(X(), 2.5f); // and round again
    // Looping leaves timeBase at 0, so the local time here comes from T rather than from moving
    // the base.
    EXPECT_EQ(Section()->timeBase, 0.0f);
}

TEST_F(LayoutSections, NegativeOffsetLongerThanTheKeyStartsOver) {
    // Key 2 starts at 1, which is less than its 2-second step back, so the step cannot land inside
    // the section and the section begins again.
    Build("<key value='0'><callback value='k0'/></key><key value='0.5'/><key value='0.5'><time_offset value='-2'/>"
          "</key>");
    At(0.0f);
    At(0.6f);
    // By 0.6 key 0's action has run once, and key 1 has none.
    EXPECT_EQ(calls.size(), 1u);
    At(1.1f);
    // Starting over sets timeBase to the T of that run, making local time 0 again.
    EXPECT_FLOAT_EQ(Section()->timeBase, 1.1f);
    EXPECT_EQ(calls.size(), 2u); // the first key's actions ran again
}

TEST_F(LayoutSections, EndlessOffsetsEnd) {
    // A negative offset on the first key, and a positive one on the last key, would land on their own key forever.
    Build("<key value='0'><time_offset value='-1'/><position value='3'/></key>");
    // These runs only have to return: the offset on the only key would otherwise send time back
    // onto that key on every pass.
    for (float t : {0.0f, 0.25f, 0.5f})
        At(t, 0.25f);
    Build("<key value='0'/><key value='1'><time_offset value='1'/><position value='3'/></key>");
    // At 2 the run returns with the last key's position of 3 in place.
    At(2.0f);
    EXPECT_FLOAT_EQ(X(), 3.0f);
    // At 1e6 the spacing between floats is 0.0625, so adding 1e-7 leaves the time unchanged. The
    // run must still end.
    Build("<key value='0'/><key value='1'><time_offset value='0.0000001'/></key>");
    At(1e6f);
}

TEST_F(LayoutSections, WaitsForAVariable) {
    // Keys start at 0, 1 and 2 with positions 0, 10 and 20. Key 1 waits for x to read 1 before its
    // action runs and time goes on.
    Build("<key value='0'><position value='0'/></key><key value='1'><position value='10'/>"
          "<wait_for id='x' value='1'/><callback value='reached'/></key><key value='1'><position value='20'/></key>");
    At(0.0f, 0.5f);
    At(1.5f, 0.5f);
    At(2.0f, 0.5f);
    EXPECT_TRUE(calls.empty());
    // While waiting, the item stays on key 1's 10, even though T has passed key 2's start.
    EXPECT_FLOAT_EQ(X(), 10.0f);
    layout->SetVariableLiteral("x", "1");
    At(2.5f, 0.5f);
    EXPECT_EQ(calls, (std::vector<std::string>{"reached"}));
    EXPECT_FLOAT_EQ(Section()->timeBase, 1.0f); // stood still for two updates of 0.5
    // Local time is 2.5 − 1 = 1.5, halfway from key 1 (10) to key 2 (20).
    EXPECT_FLOAT_EQ(X(), 15.0f);
}

TEST_F(LayoutSections, TinySegmentsJump) {
    Build("<key value='0'><position value='1'/></key><key value='0.0000005'><position value='9'/></key>");
    Section()->GetKey(1)->start = Section()->GetKey(0)->start + 0.0000005f; // spell out the tiny span
    At(0.0000001f);
    // Interpolating at 0.2 of the span would give 1 + 8 × 0.2 = 2.6. The expected 1 shows that a
    // span this small is not interpolated.
    EXPECT_FLOAT_EQ(X(), 1.0f);
}

TEST_F(LayoutSections, SectionChoice) {
    // The top-level key and the unconditional key after the if each form a section. They stand
    // beside the section on v and the ifle section on n.
    Build("<key value='0'><position value='1'/></key><if id='v' value='1'><key value='0'><position value='2'/>"
          "</key></if><key value='0'><position value='3'/></key><ifle id='n' value='5'><key value='0'>"
          "<position value='4'/></key></ifle>");
    // The second group of keys after the section is an implicit section too.
    layout->SetVariableLiteral("n", "5");
    // v is unset here, so its section cannot hold.
    At(0.0f);
    EXPECT_FLOAT_EQ(X(), 3.0f); // no condition holds (ifle is strict): the last unconditional section
    layout->SetVariableLiteral("n", "4.9");
    At(0.0f);
    // 4.9 is below 5, so the ifle section now holds and is chosen over the unconditional ones.
    EXPECT_FLOAT_EQ(X(), 4.0f);
    layout->SetVariableLiteral("v", "1");
    At(0.0f);
    EXPECT_FLOAT_EQ(X(), 2.0f); // the first conditional section that holds wins
    // The trailing space makes v differ from '1', and 9 fails the ifle, so neither condition
    // holds.
    layout->SetVariableLiteral("v", "1 ");
    layout->SetVariableLiteral("n", "9");
    At(0.0f);
    EXPECT_FLOAT_EQ(X(), 3.0f); // bytes compare exactly
}

TEST_F(LayoutSections, SideKeyBlendsFromTheOldValues) {
    // The first section has position 0. The section on v has a side key of 0.5 and position 100.
    Build("<key value='0'><position value='0'/></key><if id='v' value='1'><side_key value='0.5'/><key value='0'>"
          "<position value='100'/><callback value='b'/></key></if>");
    At(0.0f, 0.125f); // the first section ever chosen: no blend
    EXPECT_FLOAT_EQ(X(), 0.0f);
    layout->SetVariableLiteral("v", "1");
    const float expected[] = {25.0f, 50.0f, 75.0f, 100.0f};
    for (float e : expected) {
        // T stays 0.125 on all four runs, so the blend advances by dt alone. Each 0.125 of the 0.5
        // side key adds a quarter: 25, 50, 75, 100. The new section's action waits until the blend
        // is over.
        At(0.125f, 0.125f);
        EXPECT_FLOAT_EQ(X(), e);
        EXPECT_TRUE(calls.empty());
    }
    // The run after the blend has finished runs action b once.
    At(0.25f, 0.125f);
    EXPECT_EQ(calls, (std::vector<std::string>{"b"}));
}

TEST_F(LayoutSections, RewindStartsAgainFromTheFirstKey) {
    // The section on v = 1 rewinds and has keys at 0 and 1 with positions 0 and 10.
    Build("<if id='v' value='0'><key value='0'><position value='0'/></key></if><if id='v' value='1'><rewind/>"
          "<key value='0'><position value='0'/><callback value='r'/></key><key value='1'><position value='10'/>"
          "</key></if>");
    layout->SetVariableLiteral("v", "1");
    // Its local time counts from the run that chose it. At 5 it is local 0; at 5.5 it is 0.5,
    // giving 5; at 7 it is past key 1, so 10 holds.
    At(5.0f);
    EXPECT_FLOAT_EQ(X(), 0.0f);
    At(5.5f);
    EXPECT_FLOAT_EQ(X(), 5.0f);
    At(7.0f);
    EXPECT_FLOAT_EQ(X(), 10.0f);
    layout->SetVariableLiteral("v", "0");
    At(6.0f);
    layout->SetVariableLiteral("v", "1");
    // Choosing the section again at 8 starts it from its first key, so the position is 0 and
    // action r runs a second time.
    At(8.0f);
    EXPECT_FLOAT_EQ(X(), 0.0f);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(LayoutSections, NextKeysChangesRunWithTheEasedProgress) {
    // The ?t in key 1's change reads the progress through the segment from key 0 to key 1. At 0.25
    // that is 0.25 of the way.
    Build("<key value='0'/><key value='1'><modvar id='p' value='?t'/></key>");
    layout->SetVariableLiteral("p", "");
    At(0.25f);
    EXPECT_STREQ(layout->GetVariable("p")->c_str(), "0.250000");
    // The progress is eased by the interpolation of the key the segment starts from.
    Build("<key value='0'/><interpolation value='sqr'/><key value='1'><modvar id='p' value='?t'/></key>");
    At(0.5f);
    EXPECT_STREQ(layout->GetVariable("p")->c_str(), "0.500000");
    // Placed before key 0, the interpolation belongs to key 0, and sqr turns 0.5 into 0.5² = 0.25.
    Build("<interpolation value='sqr'/><key value='0'/><key value='1'><modvar id='p' value='?t'/></key>");
    At(0.5f);
    EXPECT_STREQ(layout->GetVariable("p")->c_str(), "0.250000");
}

TEST_F(LayoutSections, GlideMovesToAVariablePosition) {
    // The key takes its position from variable gx and glides to it over 0.5 seconds.
    Build("<key value='0'><position value='$gx'/><glide value='0.5'/></key>");
    layout->SetVariableLiteral("gx", "10");
    At(0.0f, 0.25f);
    EXPECT_FLOAT_EQ(X(), 10.0f); // the first frame only takes the snapshot
    layout->SetVariableLiteral("gx", "20");
    At(0.25f, 0.25f);
    // Moving from the snapshot of 10 toward 20, a quarter second of the half-second glide reaches
    // halfway: 15.
    EXPECT_FLOAT_EQ(X(), 15.0f);
    At(0.5f, 0.25f);
    EXPECT_FLOAT_EQ(X(), 20.0f);
}

TEST_F(LayoutSections, ChildSectionReplacesItsParentsKeys) {
    // The section on b is nested inside the section on a.
    Build("<if id='a' value='1'><key value='0'><position value='1'/></key><if id='b' value='1'><key value='0'>"
          "<position value='2'/></key></if></if>");
    layout->SetVariableLiteral("a", "1");
    At(0.0f);
    EXPECT_FLOAT_EQ(X(), 1.0f);
    layout->SetVariableLiteral("b", "1");
    At(0.0f);
    // With both conditions holding, the inner section's key gives 2, and the outer key's 1 does
    // not remain.
    EXPECT_FLOAT_EQ(X(), 2.0f);
}

TEST_F(LayoutSections, KeysCachedSlotsSurviveInsertions) {
    // Key 0 adds 1 to counter on each run while it is current. The store starts without counter,
    // whose empty value counts as 0.
    Build("<key value='0'><modvar id='counter' value='+1'/></key><key value='1'/>");
    At(0.0f);
    At(0.1f);
    // Thirty new names go into the sorted store between runs, which can move counter's slot. The
    // third run must still reach counter.
    for (int i = 0; i < 30; ++i)
        layout->SetVariableLiteral(("filler" + std::to_string(i)).c_str(), "x");
    At(0.2f);
    // Three runs, at 0, 0.1 and 0.2, give 0 + 1 + 1 + 1 = 3.
    EXPECT_STREQ(layout->GetVariable("counter")->c_str(), "3.000000");
    for (int i = 0; i < 30; ++i)
        EXPECT_STREQ(layout->GetVariable(("filler" + std::to_string(i)).c_str())->c_str(), "x");
}

} // namespace

namespace {

// Keys with random durations (zero ones among them) and a random few of the properties each.
void AddRandomKeys(Layout_If &section, unsigned n, unsigned seed) {
    // Seeding the engine makes two calls with the same seed build identical key lists.
    std::mt19937 random(seed);
    for (unsigned i = 0; i < n; ++i) {
        // The zero duration makes some keys share a start with the key before them.
        const float durations[] = {0.0f, 0.25f, 1.0f, 0.1f, 3.0f};
        Layout_Key *key = section.AddKey(durations[random() % 5], StringHash("lerp"));
        for (uint32_t bit = 0; bit < Layout_PropertyCount; ++bit) {
            // About one property in six is set on each key; the rest are left as gaps.
            if (random() % 6 != 0)
                continue;
            unsigned count = 0;
            Layout_Value *v = key->values.Property(bit, count);
            for (unsigned c = 0; c < count; ++c)
                v[c].value = float(int(random() % 2001) - 1000) / 8.0f;
            // Marking the property present makes it a key value rather than a gap.
            key->values.Set(bit);
        }
    }
}

} // namespace

TEST(LayoutSectionsGaps, FillingMatchesComparingEveryLaterKey) {
    // The gap filling must give exactly what trying every later key for every key gives.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        // Both sections get the same keys from the same seed. Only 'filled' goes through Start,
        // which does the gap filling.
        Layout_If filled(nullptr, StringDyn(), StringDyn(), 0, nullptr);
        Layout_If reference(nullptr, StringDyn(), StringDyn(), 0, nullptr);
        const unsigned n = 300;
        AddRandomKeys(filled, n, seed);
        AddRandomKeys(reference, n, seed);
        filled.Start();

        // The reference first prepares each key with its neighbours: the first key has no previous
        // key and the last has no next key.
        for (unsigned i = 0; i < n; ++i)
            reference.GetKey(i)->Prepare(nullptr, i > 0 ? reference.GetKey(i - 1) : nullptr,
                                         i + 1 < n ? reference.GetKey(i + 1) : nullptr, nullptr);
        // Each inner key is then prepared again with every later key j in turn. This is quadratic
        // in the key count, and the filling must match it.
        for (unsigned i = 1; i + 1 < n; ++i)
            for (unsigned j = i + 1; j < n; ++j)
                reference.GetKey(i)->Prepare(nullptr, reference.GetKey(i - 1), nullptr, reference.GetKey(j));
        // Running forward lets a value filled into key i − 1 carry on into key i.
        for (unsigned i = 1; i < n; ++i)
            reference.GetKey(i)->values.FillMissingFrom(reference.GetKey(i - 1)->values);

        for (unsigned i = 0; i < n; ++i) {
            const Layout_Values &a = filled.GetKey(i)->values;
            const Layout_Values &b = reference.GetKey(i)->values;
            // The sets of present properties must agree before any values are compared.
            ASSERT_EQ(a.presence, b.presence) << "seed " << seed << " key " << i;
            for (uint32_t bit = 0; bit < Layout_PropertyCount; ++bit) {
                unsigned count = 0;
                const Layout_Value *va = a.Property(bit, count);
                const Layout_Value *vb = b.Property(bit, count);
                for (unsigned c = 0; c < count; ++c)
                    ASSERT_EQ(memcmp(&va[c].value, &vb[c].value, sizeof(float)), 0)
                        << "seed " << seed << " key " << i << " property " << bit;
            }
        }
    }
}
