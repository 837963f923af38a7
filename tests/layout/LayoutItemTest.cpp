// Items: placement, hit tests, parent and group transforms, vertex storage, commands and events.
#include "layout/LayoutItem.h"

#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutEvents.h"
#include "layout/LayoutFromXML.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace QV;

// Reading failure is only recorded by a non-fatal expectation, so the layout is returned either
// way and the test goes on with whatever was read.
std::unique_ptr<Layout> Read(const char *xml) {
    std::unique_ptr<Layout> layout(new Layout(nullptr, nullptr, nullptr));
    LayoutFromXML reader;
    StringDyn text(xml);
    EXPECT_TRUE(reader.LoadFromText(layout.get(), text, true));
    return layout;
}

// Only alpha, position and size are set; alpha must be nonzero, because an item with alpha 0 is
// never hit.
Layout_Values Visible(float x, float y, float w, float h) {
    Layout_Values v;
    v.alpha.value = 1.0f;
    v.placed = Vector3D<float>(x, y, 0.0f);
    v.size[0].value = w;
    v.size[1].value = h;
    return v;
}

TEST(LayoutItemHits, EdgesAlphaPartialAndAdjustment) {
    Layout_Values v = Visible(10.0f, 20.0f, 30.0f, 40.0f);
    const struct {
        float x, y;
        bool hit;
    } points[] = {{10, 20, true}, {40, 60, true}, {40.01f, 60, false}, {9.99f, 30, false}, {25, 61, false}};
    for (const auto &p : points)
        EXPECT_EQ(Layout_Item::HitTest(v, p.x, p.y, nullptr, nullptr), p.hit) << p.x << "," << p.y;

    float out[4] = {};
    // The adjustment moves each edge outward by 10, giving x 0 to 50 and y 10 to 70. The point (0,
    // 10) is then exactly the new top-left corner.
    const float grow[4] = {-10.0f, -10.0f, 10.0f, 10.0f};
    EXPECT_TRUE(Layout_Item::HitTest(v, 0.0f, 10.0f, out, grow));
    // out receives the adjusted box as left, top, right, bottom: left 10 − 10 = 0 and bottom 20 +
    // 40 + 10 = 70.
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[3], 70.0f);

    v.color[3].value = 0.0f; // colour alpha does not hide it from hits
    EXPECT_TRUE(Layout_Item::HitTest(v, 20.0f, 30.0f, nullptr, nullptr));
    // Only the item's own alpha decides visibility to hits.
    v.alpha.value = 0.0f;
    EXPECT_FALSE(Layout_Item::HitTest(v, 20.0f, 30.0f, nullptr, nullptr));

    // Partial (10, 0, 20, 10) at scale 2: the hit rectangle's offset is not scaled.
    Layout_Values p = Visible(100.0f, 0.0f, 64.0f, 64.0f);
    p.scale.value = 2.0f;
    const float partial[4] = {10.0f, 0.0f, 20.0f, 10.0f};
    for (int i = 0; i < 4; ++i)
        p.partial[i].value = partial[i];
    float rect[4];
    Layout_Item::GetRect(p, rect);
    // The expected values fit partial read as edges: left 100 + 10 = 110, right 110 + (20 − 10) ×
    // 2 = 130, bottom 0 + (10 − 0) × 2 = 20.
    EXPECT_EQ(rect[0], 110.0f);
    EXPECT_EQ(rect[2], 130.0f);
    EXPECT_EQ(rect[3], 20.0f);

    // Zero-size items hit only their point and give no NaN.
    Layout_Values z = Visible(5.0f, 5.0f, 0.0f, 0.0f);
    // The zero-size box degenerates to the single point (5, 5), which still counts as a hit.
    EXPECT_TRUE(Layout_Item::HitTest(z, 5.0f, 5.0f, nullptr, nullptr));
}

TEST(LayoutItemPlace, AlignsToTheViewArea) {
    auto layout = Read("<l><item id='r'><pos_halign value='right'/><pos_valign value='center'/>"
                       "<position value='-20,0'/></item><item id='n'/></l>");
    layout->UpdateViewArea();
    Layout_Item *r = layout->FindItem("r");
    // Place writes into a copy, so r's stored values stay unaligned for the second call below.
    Layout_Values v = r->values;
    Layout_Item::Place(v, r, layout.get());
    EXPECT_EQ(v.placed.x, 460.0f);
    EXPECT_EQ(v.placed.y, 160.0f);
    Layout_Values w = r->values;
    Layout_Item::Place(w, nullptr, layout.get()); // no item: no alignment
    // Without an item, the raw position −20 stays as it is.
    EXPECT_EQ(w.placed.x, -20.0f);
}

TEST(LayoutItemTransforms, GroupAndParentCarryChildren) {
    auto layout = Read("<l><group id='g'><position value='100,100'/><rotation value='90'/><item id='c'>"
                       "<position value='10,0'/></item></group><item id='p'><alpha value='1'/>"
                       "<anchor value='5,5'/><scale value='2'/><position value='50,50'/></item>"
                       "<item id='k'><position value='3,4'/></item><animation><item value='g'/><item value='p'/>"
                       "<item value='k'><parent value='p'/></item></animation></l>");
    // A zero time step applies the first keys and the parent and group transforms without
    // advancing anything.
    layout->Update(0.0f, nullptr);
    // The group's corner is where its values were last placed (drawing copies them in; here it is the origin).
    Layout_Item *c = layout->FindItem("c");
    EXPECT_NEAR(c->values.placed.x, 0.0f, 1e-4f);
    // Rotating the child's offset (10, 0) by 90 degrees about the group's corner at the origin
    // gives (0, −10).
    EXPECT_NEAR(c->values.placed.y, -10.0f, 1e-4f);
    Layout_Item *g = layout->FindItem("g");
    g->values.placed = Vector3D<float>(100.0f, 100.0f, 0.0f);
    // The transform is applied again by hand, this time with the group's corner at (100, 100), so
    // (0, −10) becomes (100, 90).
    layout->GetCurrentAnimation()->FindItem("g")->ApplyParentTransform();
    EXPECT_NEAR(c->values.placed.x, 100.0f, 1e-4f);
    EXPECT_NEAR(c->values.placed.y, 90.0f, 1e-4f);
    // A parent animation item at (50, 50), anchor (5, 5), scale 2: its top-left corner is (40, 40).
    Layout_AnimationItem *k = layout->GetCurrentAnimation()->FindItem("k");
    // k's position is scaled by its parent too: 40 + 3 × 2 = 46 and 40 + 4 × 2 = 48.
    EXPECT_NEAR(k->animated.placed.x, 46.0f, 1e-4f);
    EXPECT_NEAR(k->animated.placed.y, 48.0f, 1e-4f);
}

TEST(LayoutItemHits, AnimationItemsBlockOrHit) {
    auto layout = Read("<l><item id='b'><alpha value='1'/><size value='10,10'/><hit_area_offset value='-5,0,0,0'/>"
                       "</item><animation><item value='b'/></animation></l>");
    layout->Update(0.0f, nullptr);
    Layout_AnimationItem *b = layout->GetCurrentAnimation()->GetItem(0);
    // The offset widens the hit area 5 to the left, so x −3 is inside even though the size starts
    // at 0.
    EXPECT_EQ(b->HitTest(-3.0f, 5.0f, nullptr), -1); // hit, not clickable: blocks
    b->clickable = true;
    EXPECT_EQ(b->HitTest(5.0f, 5.0f, nullptr), 1);
    // x 11 is past the 10-wide box, so it is a miss.
    EXPECT_EQ(b->HitTest(11.0f, 5.0f, nullptr), 0);
    b->hitTestable = false;
    // With hit testing off, a point inside the box neither hits nor blocks.
    EXPECT_EQ(b->HitTest(5.0f, 5.0f, nullptr), 0);
}

TEST(LayoutItemVertices, StorageGrowsInStepsOfTwelve) {
    Layout layout(nullptr, nullptr, nullptr);
    Layout_Item *item = layout.CreateItem("v");
    const Layout_Value p[3] = {1.0f, 2.0f, 3.0f}, uv[2] = {0.0f, 0.0f}, c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    item->AddVertex(p, uv, c);
    EXPECT_EQ(item->GetVertexCapacity(), 12u);
    for (int i = 1; i < 12; ++i)
        item->AddVertex(p, uv, c);
    // Twelve vertices already give capacity 24, so storage grows when the twelfth fills the first
    // step, not on the thirteenth.
    EXPECT_EQ(item->GetVertexCapacity(), 24u);
    item->AddVertex(p, uv, c);
    EXPECT_EQ(item->GetVertexCount(), 13u);
    EXPECT_EQ(item->GetVertex(12).position[2].value, 3.0f);
}

TEST(LayoutItemVertices, StoragePastTheFirstStepsAtLeastDoubles) {
    // Many vertices (a hostile file gives 80 000) are stored with few reallocations, each keeping every vertex.
    Layout layout(nullptr, nullptr, nullptr);
    Layout_Item *item = layout.CreateItem("v");
    const Layout_Value uv[2] = {0.0f, 0.0f}, c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const unsigned n = 80000;
    unsigned reallocations = 0;
    unsigned capacity = 0;
    for (unsigned i = 0; i < n; ++i) {
        const Layout_Value p[3] = {float(i), 2.0f, 3.0f};
        item->AddVertex(p, uv, c);
        if (item->GetVertexCapacity() != capacity) {
            // Below 24 the steps may be smaller. From there on, minimal doubling needs 14
            // reallocations to pass 80 000 (12, 24, then 24 × 2^12 = 98 304), within the limit of
            // 16.
            EXPECT_TRUE(capacity < 24 || item->GetVertexCapacity() >= 2 * capacity) << i;
            capacity = item->GetVertexCapacity();
            ++reallocations;
        }
    }
    EXPECT_LE(reallocations, 16u);
    ASSERT_EQ(item->GetVertexCount(), n);
    // Each vertex must still hold its own index after all the moves.
    for (unsigned i = 0; i < n; ++i)
        ASSERT_EQ(item->GetVertex(i).position[0].value, float(i));
}

TEST(LayoutItemCommands, MissingTargetsAndEffectsAreIgnored) {
    // ghost and nobody name no item, and fx has no particle effect, so none of these commands has
    // anything to act on.
    auto layout = Read("<l><item id='fx'/><animation><item value='ghost'><key value='0'>"
                       "<setvar id='!spawn' value='fx'/><setvar id='!reset' value='ghost'/>"
                       "<setvar id='!enable' value='nobody'/></key></item></animation></l>");
    // Two updates of 0.1 s make sure the key at time 0 has run.
    layout->Update(0.1f, nullptr);
    layout->Update(0.1f, nullptr);
    EXPECT_EQ(layout->GetVariableCount(), 0u); // item commands write no variable
    // fx has no effect loaded, so the test only requires this call to return.
    layout->FindItem("fx")->SendCommand(StringHash("!spawn"));
}

TEST(LayoutItemEvents, FiringByKind) {
    auto layout = Read("<l><item id='a'><alpha value='1'/><size value='10,10'/></item><item id='d'>"
                       "<alpha value='1'/><position value='5,5'/></item><animation><item value='a'/><item value='d'>"
                       "<on_click id='c' value='+1'/><on_click id='c' value='+10'/><on_click id='!spawn' value='1'/>"
                       "<on_inside id='in' value='yes' name='a'/><on_outside id='out' value='yes' name='a'/>"
                       "<on_inside id='never' value='yes' name='nobody'/><key value='0'/></item></animation></l>");
    layout->Update(0.0f, nullptr);
    Layout_AnimationItem *d = layout->GetCurrentAnimation()->FindItem("d");
    // d at (5, 5) lies within a's 10 × 10 box. On the first update, only the on_inside section
    // naming a writes its variable.
    EXPECT_STREQ(layout->GetVariable("in")->c_str(), "yes");
    EXPECT_STREQ(layout->GetVariable("out")->c_str(), "");
    EXPECT_STREQ(layout->GetVariable("never")->c_str(), "");
    EXPECT_TRUE(d->FireEvent(Layout_OnClick));
    EXPECT_TRUE(d->FireEvent(Layout_OnClick));
    // Both sections run on each of the two clicks, adding 11 per click. The 22 comes back in
    // six-decimal form.
    EXPECT_STREQ(layout->GetVariable("c")->c_str(), "22.000000");
    // Unlike the key commands above, an event section writes a !-named id as a plain variable.
    EXPECT_STREQ(layout->GetVariable("!spawn")->c_str(), "1");
    EXPECT_FALSE(d->FireEvent(Layout_OnDrag));
    EXPECT_TRUE(d->FireEvent(Layout_OnInside));
    // Firing an event makes d the layout's current animation item.
    EXPECT_EQ(layout->GetCurrentAnimationItem(), d);
    // An animation item without sections fires nothing.
    EXPECT_FALSE(layout->GetCurrentAnimation()->FindItem("a")->FireEvent(Layout_OnClick));
}

TEST(LayoutItemEvents, ContainerCopiesAndRunsInOrder) {
    Layout layout(nullptr, nullptr, nullptr);
    Layout_EventsContainer events;
    // An empty container fires nothing and reports false.
    EXPECT_FALSE(events.Fire(Layout_OnClick, &layout, nullptr));
    events.Add(Layout_OnClick, StringDyn("v"), StringDyn("=first"), nullptr);
    events.Add(Layout_OnClick, StringDyn("v"), StringDyn("=second"), nullptr);
    events.Add(Layout_OnInside, StringDyn("w"), StringDyn("1"), nullptr);
    Layout_EventsContainer copy;
    copy.CopyFrom(events);
    EXPECT_EQ(copy.GetCount(), 3u);
    EXPECT_TRUE(copy.Fire(Layout_OnClick, &layout, nullptr));
    // Sections of one kind run in the order they were added, and the leading '=' assigns the rest
    // literally, so the second value wins.
    EXPECT_STREQ(layout.GetVariable("v")->c_str(), "second");
    EXPECT_FALSE(copy.Fire(Layout_OnDrag, &layout, nullptr));
}

TEST(LayoutItemEventsDeathTest, SeventeenthEventEndsTheProcess) {
    Layout_EventsContainer events;
    for (unsigned i = 0; i < Layout_EventsContainer::kCapacity; ++i)
        events.Add(Layout_OnClick, StringDyn("v"), StringDyn("1"), nullptr);
    // Exit statuses keep only their low byte, so the expected code is uint8_t(−1234), that is 46.
    EXPECT_EXIT(events.Add(Layout_OnClick, StringDyn("v"), StringDyn("1"), nullptr),
                ::testing::ExitedWithCode(uint8_t(-1234)), "");
}

} // namespace
