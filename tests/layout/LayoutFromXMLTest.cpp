// The layout file reader: small layout texts and the structures they give.
#include "layout/LayoutFromXML.h"

#include "foundation/Files.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutItem.h"
#include "layout/LayoutSections.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace QV;

// Reads a layout text into a new Layout built with three null arguments, passing true as the
// reader's last argument. The layout is returned even when the read fails, so callers can still
// update a partly filled one. The reader's result goes to `ok` only when a pointer is given.
std::unique_ptr<Layout> Read(const char *xml, bool *ok = nullptr) {
    std::unique_ptr<Layout> layout(new Layout(nullptr, nullptr, nullptr));
    LayoutFromXML reader;
    StringDyn text(xml);
    bool result = reader.LoadFromText(layout.get(), text, true);
    if (ok)
        *ok = result;
    return layout;
}

// Item i of the layout's first animation, or null when the layout has no animation at index 0.
Layout_AnimationItem *AnimItem(Layout &l, unsigned i = 0) {
    Layout_Animation *a = l.GetAnimation(0);
    return a ? a->GetItem(i) : nullptr;
}

// One table row: a name shown through SCOPED_TRACE, the layout text, and the checks run on what it
// reads into.
struct ReaderCase {
    const char *name;
    const char *xml;
    std::function<void(Layout &)> check;
};

// Each row must read successfully before its checks run, so a row that fails to load still reports
// its name.
TEST(LayoutFromXML, TextsToStructures) {
    const ReaderCase cases[] = {
        {"keys outside sections share one implicit section; a following if is its sibling",
         "<l><item id='a'/><animation><item value='a'><key value='0'/><key value='1'/>"
         "<if id='v' value='1'><key value='0'/></if><on_click id='c' value='1'/></item></animation></l>",
         [](Layout &l) {
             Layout_AnimationItem *a = AnimItem(l);
             ASSERT_NE(a, nullptr);
             // Two sections: the implicit one (variable 0) holds both keys written outside any if,
             // and the if on v follows it as a top-level sibling with a null parent, not as its
             // child.
             ASSERT_EQ(a->sections.GetCount(), 2u);
             EXPECT_EQ(a->sections.Get(0)->variable, 0u);
             EXPECT_EQ(a->sections.Get(0)->GetKeyCount(), 2u);
             EXPECT_EQ(a->sections.Get(1)->variable, StringHash("v"));
             EXPECT_EQ(a->sections.Get(1)->parent, nullptr);
             EXPECT_EQ(a->sections.Get(1)->GetKeyCount(), 1u);
             // The event after the section's end belongs to the animation item.
             EXPECT_EQ(a->events.GetCount(), 1u);
             EXPECT_EQ(a->sections.Get(1)->events.GetCount(), 0u);
             EXPECT_TRUE(a->clickable);
         }},
        {"nested sections, condition kinds without an id",
         "<l><animation><item value='t'><if id='a' value='1'><ifnot id='b' value='2'/></if><if/><if_internet/>"
         "<on_enter id='e' value='1'/><if id='c' value='3'/></item></animation></l>",
         [](Layout &l) {
             Layout_AnimationItem *a = AnimItem(l);
             // Four top-level sections in file order: the if on a (with the ifnot as its only
             // child), the bare if, the if_internet, and the if on c written after on_enter.
             ASSERT_EQ(a->sections.GetCount(), 4u);
             Layout_If *outer = a->sections.Get(0);
             ASSERT_EQ(outer->children.GetCount(), 1u);
             EXPECT_EQ(outer->children.Get(0)->parent, outer);
             EXPECT_EQ(outer->children.Get(0)->kind, 1);
             EXPECT_EQ(a->sections.Get(1)->variable, 0u);
             // The bare if gets variable 0, but if_internet, also without an id, gets
             // kAlwaysEvaluate.
             EXPECT_EQ(a->sections.Get(2)->variable, Layout_If::kAlwaysEvaluate);
             // A section starts with the events its animation item had when it was made.
             EXPECT_EQ(a->sections.Get(2)->events.GetCount(), 0u);
             // The if on c comes after the on_enter event, so it starts with one event, while the
             // earlier if_internet starts with none.
             EXPECT_EQ(a->sections.Get(3)->events.GetCount(), 1u);
         }},
        {"setvar outside keys evaluates and stores the initial value; inside it queues an assignment",
         "<l><setvar id='a' value='5'/><setvar id='b' value='-1'/><animation><item value='t'>"
         "<key value='0'><setvar id='c' value='-1'/><modvar id='d' value='+1'/></key></item></animation></l>",
         [](Layout &l) {
             // A layout-level setvar stores its value at once, as both current and initial value.
             // The expected strings differ: '5' stays "5", but '-1' becomes "-1.000000".
             EXPECT_STREQ(l.GetVariable("a")->c_str(), "5");
             EXPECT_STREQ(l.FindOrAddVariable(StringHash("a"))->initialValue.c_str(), "5");
             EXPECT_STREQ(l.GetVariable("b")->c_str(), "-1.000000");
             // Inside a key nothing is stored yet: the setvar is queued as "=-1", and the modvar
             // keeps its "+1" as written.
             Layout_Key *k = AnimItem(l)->sections.Get(0)->GetKey(0);
             ASSERT_EQ(k->variableChanges.GetCount(), 2u);
             EXPECT_STREQ(k->variableChanges.At(0)->value.c_str(), "=-1");
             EXPECT_STREQ(k->variableChanges.At(1)->value.c_str(), "+1");
         }},
        {"colours, and the colour of the next vertex",
         "<l><item id='g'><color value='#00ff00'/></item><item id='h'><color value='0,1,0'/>"
         "<vertex value='1,2,3'/></item><item id='i'><vertex value='0,0,0'/></item><color value='#ff000080'/></l>",
         [](Layout &l) {
             // '#00ff00' gives r 0, g 1 and alpha 1, and marks the colour as set.
             Layout_Item *g = l.FindItem("g");
             EXPECT_FLOAT_EQ(g->values.color[0].value, 0.0f);
             EXPECT_FLOAT_EQ(g->values.color[1].value, 1.0f);
             EXPECT_FLOAT_EQ(g->values.color[3].value, 1.0f);
             EXPECT_TRUE(g->values.Has(Layout_Color));
             // h's colour '0,1,0' has only three values, so its alpha stays 1. Its vertex takes
             // that colour, but i's vertex is white again after a new item starts.
             Layout_Item *h = l.FindItem("h");
             EXPECT_FLOAT_EQ(h->values.color[0].value, 0.0f);
             EXPECT_FLOAT_EQ(h->values.color[3].value, 1.0f); // white's alpha right after item
             ASSERT_EQ(h->GetVertexCount(), 1u);
             EXPECT_FLOAT_EQ(h->GetVertex(0).color[0].value, 0.0f);
             EXPECT_FLOAT_EQ(h->GetVertex(0).color[1].value, 1.0f);
             EXPECT_FLOAT_EQ(l.FindItem("i")->GetVertex(0).color[0].value, 1.0f); // item resets it to white
             // A color outside any item sets the layout's colour: '#ff000080' gives r 1 and alpha
             // 128 / 255.
             EXPECT_FLOAT_EQ(l.GetColor().r, 1.0f);
             EXPECT_NEAR(l.GetColor().a, 128.0f / 255.0f, 1e-6f);
         }},
        {"lists, references and empty values",
         "<l><item id='a'><position value='1,$x,3'/><position value='4,5,6'/><offset value='10,20'/>"
         "<offset value='$ox'/><scale value=''/><alpha value=''/><size value='$w,2'/></item>"
         "<group id='g'><item id='c'/></group></l>",
         [](Layout &l) {
             // The second position list replaces the first, so [1] is the literal 5 with no
             // variable. '$ox' makes [0] a reference to ox, and [1] keeps 20 from the earlier
             // offset.
             Layout_Values &v = l.FindItem("a")->values;
             EXPECT_EQ(v.position[1].value, 5.0f);
             EXPECT_EQ(v.position[1].variable, 0u);
             EXPECT_EQ(v.offset[0].variable, StringHash("ox"));
             EXPECT_EQ(v.offset[1].value, 20.0f);
             // An empty scale is marked as set with value 1, while an empty alpha leaves alpha
             // unset.
             EXPECT_TRUE(v.Has(Layout_Scale));
             EXPECT_EQ(v.scale.value, 1.0f);
             EXPECT_FALSE(v.HasAlpha());
             EXPECT_EQ(v.size[0].variable, StringHash("w"));
             EXPECT_EQ(v.size[0].value, 0.0f); // an item's own reference is never read
             // A group gets alpha 1, marked as set, unlike the plain item c inside it, which is
             // its first child.
             Layout_Item *g = l.FindItem("g");
             EXPECT_TRUE(g->IsGroup());
             EXPECT_EQ(g->values.alpha.value, 1.0f);
             EXPECT_TRUE(g->values.HasAlpha());
             EXPECT_EQ(g->GetChild(0), l.FindItem("c"));
             EXPECT_FALSE(l.FindItem("c")->values.HasAlpha());
         }},
        {"vertex offsets add up and an empty one clears them",
         "<l><item id='a'><vertex_offset value='10,0,0'/><vertex_offset value='10,0,0'/><vertex value='1,2,3'/>"
         "<vertex_offset value=''/><vertex value='1'/></item></l>",
         [](Layout &l) {
             // Offsets add up: 10 + 10 added to the vertex's x of 1 gives 21. After the empty
             // offset, the next vertex's x is 1 again, and a one-value vertex keeps y 2 from the
             // previous vertex.
             Layout_Item *a = l.FindItem("a");
             ASSERT_EQ(a->GetVertexCount(), 2u);
             EXPECT_EQ(a->GetVertex(0).position[0].value, 21.0f);
             EXPECT_EQ(a->GetVertex(1).position[0].value, 1.0f);
             EXPECT_EQ(a->GetVertex(1).position[1].value, 2.0f); // kept from the previous vertex
         }},
        {"texture coordinates in pixels; a zero size counts as one",
         "<l><item id='a'><vertex_uv_scale value='64,0'/><vertex_uv value='32,16'/><vertex value='0'/></item></l>",
         [](Layout &l) {
             // u is 32 / 64 = 0.5. The zero height counts as 1, so v stays 16.
             const Layout_Vertex &v = l.FindItem("a")->GetVertex(0);
             EXPECT_FLOAT_EQ(v.uv[0].value, 0.5f);
             EXPECT_FLOAT_EQ(v.uv[1].value, 16.0f);
         }},
        {"the nine-cell grid", "<l><item id='a'><size value='100,50'/><grid value='16,16,16,16,1'/></item></l>",
         [](Layout &l) {
             Layout_Item *a = l.FindItem("a");
             // Nine cells of two triangles each: 9 * 6 = 54 vertices.
             ASSERT_EQ(a->GetVertexCount(), 54u);
             std::set<float> xs, ys;
             for (unsigned i = 0; i < a->GetVertexCount(); ++i) {
                 xs.insert(a->GetVertex(i).position[0].value);
                 ys.insert(a->GetVertex(i).position[1].value);
             }
             // With size 100 x 50 and borders of 16, the x edges are 0, 16, 100 and 116, and the y
             // edges are 0, 16, 50 and 66. The outer edge is the size plus one border.
             EXPECT_EQ(xs, (std::set<float>{0.0f, 16.0f, 100.0f, 116.0f}));
             EXPECT_EQ(ys, (std::set<float>{0.0f, 16.0f, 50.0f, 66.0f}));
             // First triangle of the first cell: top-left, bottom-left, top-right.
             EXPECT_EQ(a->GetVertex(1).position[1].value, 16.0f);
             EXPECT_EQ(a->GetVertex(2).position[0].value, 16.0f);
             // The last vertex ends at u = 1.
             EXPECT_EQ(a->GetVertex(53).uv[0].value, 1.0f);
         }},
        {"pictures: a name, a variable, a starred text and a key's picture",
         "<l><item id='a'><picture value='tex'/></item><item id='b'><picture value='$pic'/></item>"
         "<item id='c'><picture value='*named'/></item><animation><item value='a'><key value='0'>"
         "<picture value='other'/></key></item></animation></l>",
         [](Layout &l) {
             // A plain name is kept only as pictureHash, with empty picture text. '$pic' keeps its
             // text and has hash 0. '*named' is stored without the star. A key's picture keeps its
             // text.
             EXPECT_EQ(l.FindItem("a")->pictureHash, StringHash("tex"));
             EXPECT_STREQ(l.FindItem("a")->values.picture.c_str(), "");
             EXPECT_STREQ(l.FindItem("b")->values.picture.c_str(), "$pic");
             EXPECT_EQ(l.FindItem("b")->pictureHash, 0u);
             EXPECT_STREQ(l.FindItem("c")->values.picture.c_str(), "named");
             EXPECT_STREQ(AnimItem(l)->sections.Get(0)->GetKey(0)->values.picture.c_str(), "other");
         }},
        {"static_offset and size_mod",
         "<l><item id='a'><position value='100,50,0'/></item><animation><item value='a'><key value='0'>"
         "<static_offset value='10,0,0'/><size_mod value='5,5,0'/></key></item></animation></l>",
         [](Layout &l) {
             // static_offset is added to the item's own position (100 + 10 = 110, y 50 kept) and
             // marks the key's position as set. size_mod gives the key a size of 5 in x.
             Layout_Values &v = AnimItem(l)->sections.Get(0)->GetKey(0)->values;
             EXPECT_EQ(v.position[0].value, 110.0f);
             EXPECT_EQ(v.position[1].value, 50.0f);
             EXPECT_TRUE(v.HasPosition());
             EXPECT_EQ(v.size[0].value, 5.0f);
             EXPECT_TRUE(v.HasSize());
         }},
        {"center_anchor and the corner position",
         "<l><item id='a'><center_anchor/><size value='10,20'/></item><item id='b'><size value='10,20'/>"
         "<center_anchor/><corner_position value='1,1'/></item></l>",
         [](Layout &l) {
             // Written before any size, center_anchor leaves the anchor at 0 but sets the flag.
             EXPECT_EQ(l.FindItem("a")->values.anchor[0].value, 0.0f);
             EXPECT_TRUE(l.FindItem("a")->flags & Layout_ItemCenterAnchor);
             // Written after size 10,20, it gives anchor (5, 10) without marking it set.
             // corner_position (1, 1) then gives position (1 + 5, 1 + 10) = (6, 11).
             Layout_Values &b = l.FindItem("b")->values;
             EXPECT_EQ(b.anchor[1].value, 10.0f);
             EXPECT_FALSE(b.HasAnchor());
             EXPECT_EQ(b.position[0].value, 6.0f);
             EXPECT_EQ(b.position[1].value, 11.0f);
         }},
        {"layout-wide settings",
         "<l><coords value='0,0,100,50'/><coords_offset value='10,5'/><coords_zoom value='0.5'/><aspect_fit/>"
         "<anim_speed value='2'/><immediate_input/><keep_keys/><layout value='title'/>"
         "<master_rotation value='15'/><master_rotation_pivot value='3,4'/><interpolation value='sin'/>"
         "<animation><item value='t'><key value='1'/></item></animation></l>",
         [](Layout &l) {
             // The expected box runs from (-35, -17.5) to (115, 57.5): 150 x 75, centred on (40,
             // 20).
             const float *c = l.GetCoords();
             EXPECT_FLOAT_EQ(c[0], -35.0f);
             EXPECT_FLOAT_EQ(c[1], -17.5f);
             EXPECT_FLOAT_EQ(c[2], 115.0f);
             EXPECT_FLOAT_EQ(c[3], 57.5f);
             EXPECT_TRUE(l.GetAspectFit());
             EXPECT_EQ(l.GetSpeed(), 2.0f);
             // immediate_input turns waiting for idle input off.
             EXPECT_FALSE(l.GetWaitForIdleInput());
             EXPECT_TRUE(l.GetKeepKeys());
             EXPECT_STREQ(l.GetName().c_str(), "title");
             EXPECT_EQ(l.GetRotation(), 15.0f);
             EXPECT_EQ(l.GetRotationCenter().y, 4.0f);
             EXPECT_EQ(AnimItem(l)->sections.Get(0)->GetKey(0)->interpolation, StringHash("sin"));
         }},
        {"misplaced elements are ignored",
         "<l><key value='1'/><on_click id='x' value='1'/><start_delay value='2'/><modvar id='m' value='5'/>"
         "<time_offset value='3'/><item id='a'><item id='nested'/><can_focus value='0'/></item>"
         "<animation><start_delay value='1.5'/><item value='a'><infront value='a'/><behind value='a'/>"
         "<key value='0'><key value='9'/><item value='a'/></key><key value='1'/></item><item value='ghost'><key "
         "value='0'>"
         "<static_offset value='1,2,3'/></key></item></animation></l>",
         [](Layout &l) {
             // Only item a is kept: the item nested inside it is dropped, and a modvar at layout
             // level leaves m empty.
             EXPECT_EQ(l.GetItemCount(), 1u);
             EXPECT_STREQ(l.GetVariable("m")->c_str(), "");
             Layout_Animation *a = l.GetAnimation(0);
             EXPECT_EQ(a->startDelay, 1.5f);
             ASSERT_EQ(a->GetItemCount(), 2u);
             // infront and behind naming a itself leave a first in draw order.
             EXPECT_EQ(a->IndexInDrawOrder(a->GetItem(0)), 0);
             // ghost names no item, so it has no target. Its key still keeps static_offset's z of
             // 3, and the key nested in a key and the item in a key add nothing, so a has 2 keys.
             EXPECT_EQ(a->GetItem(1)->target, nullptr);
             EXPECT_EQ(a->GetItem(1)->sections.Get(0)->GetKey(0)->values.position[2].value, 3.0f);
             EXPECT_EQ(a->GetItem(0)->sections.Get(0)->GetKeyCount(), 2u);
             EXPECT_TRUE(a->GetItem(0)->canFocus);
         }},
        {"draw order with infront and behind, animation item settings",
         "<l><animation><item value='a'/><item value='b'/><item value='c'><behind value='a'/>"
         "<special_command value='okay'/><focus_item value='c'/><tutorial_id value='tag'/><no_hit_test/>"
         "<no_track_inside/><editable value='8'/><parent value='b'/></item><item value='d'><infront value='a'/>"
         "<parent value='nobody'/></item></animation></l>",
         [](Layout &l) {
             Layout_Animation *a = l.GetAnimation(0);
             // Expected draw order: c (behind a), a, d (in front of a), then b. A parent naming no
             // item gives null.
             EXPECT_EQ(a->GetDrawItem(0), a->FindItem("c"));
             EXPECT_EQ(a->GetDrawItem(1), a->FindItem("a"));
             EXPECT_EQ(a->GetDrawItem(2), a->FindItem("d"));
             EXPECT_EQ(a->GetDrawItem(3), a->FindItem("b"));
             Layout_AnimationItem *c = a->FindItem("c");
             EXPECT_EQ(c->specialCommand, StringHash("okay"));
             EXPECT_EQ(c->focusItem, StringHash("c"));
             EXPECT_EQ(c->tag, StringHash("tag"));
             EXPECT_FALSE(c->hitTestable);
             EXPECT_FALSE(c->trackInside);
             EXPECT_EQ(c->editable, 8u);
             EXPECT_EQ(c->parent, a->FindItem("b"));
             EXPECT_EQ(a->FindItem("d")->parent, nullptr);
             // An animation written without a name gets the hash of "main". FindByTag searches
             // after the given item, so starting after c, the only tagged item, finds nothing.
             EXPECT_EQ(l.GetAnimation(0)->GetNameHash(), StringHash("main"));
             EXPECT_EQ(a->FindByTag(StringHash("tag"), nullptr), c);
             EXPECT_EQ(a->FindByTag(StringHash("tag"), c), nullptr);
         }},
        {"a false condition skips its elements and their ends",
         "<l><os value='!desktop'><item id='a'/><group id='g'></os><item id='b'/></l>",
         [](Layout &l) {
             // The os condition is expected to be false here. a and the group opened but not
             // closed inside it are skipped, and only b is kept.
             ASSERT_EQ(l.GetItemCount(), 1u);
             EXPECT_NE(l.FindItem("b"), nullptr);
             EXPECT_FALSE(l.FindItem("b")->values.HasAlpha());
         }},
        {"event sounds and event items",
         "<l><animation><item value='t'><click_sound value='click'/><on_inside id='v' value='1' name='t'/>"
         "<on_inside id='v' value='1'/><on_click value='1'/><if><enter_sound value='e'/></if></item></animation></l>",
         [](Layout &l) {
             Layout_AnimationItem *a = AnimItem(l);
             // Of the three events written, one is kept: the first, which carries the item name t.
             EXPECT_EQ(a->eventSounds[Layout_OnClick], StringHash("click"));
             EXPECT_EQ(a->events.GetCount(), 1u);
             EXPECT_EQ(a->events.GetEvent(0)->itemNameHash, StringHash("t"));
             // A section made after click_sound gets that sound too. enter_sound inside the
             // section belongs only to the section, not to the animation item.
             Layout_If *s = a->sections.Get(0);
             EXPECT_EQ(s->sounds[Layout_OnClick], StringHash("click"));
             EXPECT_EQ(s->sounds[Layout_OnEnter], StringHash("e"));
             EXPECT_EQ(a->eventSounds[Layout_OnEnter], 0u);
         }},
    };
    // Each row is read into its own layout, which is freed at the end of the iteration.
    for (const ReaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        auto layout = Read(c.xml, &ok);
        EXPECT_TRUE(ok);
        c.check(*layout);
    }
}

// allow_return in the first text keeps the tab in the value. The second text lacks it, and the tab
// becomes a space, so the setting does not carry over between reads with the same reader.
TEST(LayoutFromXML, KeepBlanksResetsForEveryRead) {
    Layout layout(nullptr, nullptr, nullptr);
    LayoutFromXML reader;
    StringDyn first("<l><allow_return value='1'/><setvar id='a' value='x\ty'/></l>");
    ASSERT_TRUE(reader.LoadFromText(&layout, first, false));
    EXPECT_STREQ(layout.GetVariable("a")->c_str(), "x\ty");
    StringDyn second("<l><setvar id='a' value='x\ty'/></l>");
    ASSERT_TRUE(reader.LoadFromText(&layout, second, false));
    EXPECT_STREQ(layout.GetVariable("a")->c_str(), "x y");
}

TEST(LayoutFromXML, TargetlessTimerSetsFinished) {
    auto layout = Read("<l><animation><item value='timer'><key value='0.5'><setvar id='finished' value='1'/>"
                       "</key></item></animation></l>");
    // An animation item naming no item still runs its keys.
    Layout_AnimationItem *timer = AnimItem(*layout);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->target, nullptr);
    // Four updates of 0.2 reach 0.8, past the key at 0.5, so its setvar has run.
    for (int i = 0; i < 4; ++i)
        layout->Update(0.2f, nullptr);
    EXPECT_STREQ(layout->GetVariable("finished")->c_str(), "1");
}

TEST(LayoutFromXML, FilesAndFailures) {
    std::string dir = std::string(getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "/tmp");
    std::string path = dir + "/layout_reader_test.xml";
    ASSERT_TRUE(WriteTextFile(StringDyn("<l><item id='a'/><setvar id='v' value='7'/></l>"), path.c_str()));

    Layout layout(nullptr, nullptr, nullptr);
    LayoutFromXML reader;
    // Loading from a file records its path, and the layout is prepared, since compile is not set
    // to 0.
    ASSERT_TRUE(reader.Load(&layout, path.c_str(), false));
    EXPECT_STREQ(layout.GetFilePath().c_str(), path.c_str());
    EXPECT_TRUE(layout.IsPrepared());

    // A missing file resets the layout (its variables go) and fails.
    EXPECT_FALSE(reader.Load(&layout, (dir + "/no_such_layout.xml").c_str(), false));
    // Even the variable v from the earlier load is gone after the failed load.
    EXPECT_EQ(layout.GetVariableCount(), 0u);

    // compile=0 leaves preparing to the screen.
    Layout lazy(nullptr, nullptr, nullptr);
    // With compile 0 the read still succeeds, but the layout stays unprepared.
    StringDyn text("<l><compile value='0'/></l>");
    ASSERT_TRUE(reader.LoadFromText(&lazy, text, false));
    EXPECT_FALSE(lazy.IsPrepared());
    remove(path.c_str());
}

TEST(LayoutFromXML, ReloadKeepsVariablesAndState) {
    std::string dir = std::string(getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "/tmp");
    std::string path = dir + "/layout_reload_test.xml";
    ASSERT_TRUE(WriteTextFile(StringDyn("<l><setvar id='v' value='1'/><item id='a'/><animation><item value='a'>"
                                        "<key value='0'><position value='0'/></key><key value='2'>"
                                        "<position value='10'/></key></item></animation></l>"),
                              path.c_str()));
    Layout *layout = new Layout(nullptr, nullptr, nullptr);
    LayoutFromXML reader;
    ASSERT_TRUE(reader.Load(layout, path.c_str(), true));
    // Two updates of 0.5 reach time 1, halfway between the keys at 0 and 2. Position is
    // interpolated from 0 toward 10, giving 5, which the rebuilt layout must reproduce.
    layout->Update(0.5f, nullptr);
    layout->Update(0.5f, nullptr);
    layout->SetVariableLiteral("v", "changed");
    // Reload returns the layout to use from then on; only that one is deleted by the test.
    Layout *fresh = Layout::Reload(layout);
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->GetVariable("v")->c_str(), "changed");
    EXPECT_FLOAT_EQ(fresh->GetTime(), 1.0f);
    ASSERT_NE(fresh->GetCurrentAnimation(), nullptr);
    EXPECT_FLOAT_EQ(fresh->GetCurrentAnimation()->GetItem(0)->animated.position[0].value, 5.0f);

    Layout *unsaved = new Layout(nullptr, nullptr, nullptr);
    // A layout never loaded from a file has nothing to reload and comes back unchanged.
    EXPECT_EQ(Layout::Reload(unsaved), unsaved);
    delete unsaved;
    delete fresh;
    remove(path.c_str());
}

// A rebuilt layout keeps the keyboard focus on the control of the same name, wherever the file now places it; a
// control that is gone leaves the fresh layout's own first focus.
TEST(LayoutFromXML, ReloadKeepsTheFocusedControlByName) {
    std::string dir = std::string(getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "/tmp");
    std::string path = dir + "/layout_reload_focus_test.xml";
    // Rewrites the file with the items a, b and c, plus one clickable animation item per letter of
    // `order`, in that order.
    auto write = [&](const char *order) {
        std::string xml = "<l><item id='a'><alpha value='1'/></item><item id='b'><alpha value='1'/></item>"
                          "<item id='c'><alpha value='1'/></item><animation>";
        for (const char *name = order; *name; ++name)
            xml += std::string("<item value='") + *name + "'><clickable/></item>";
        ASSERT_TRUE(WriteTextFile(StringDyn((xml + "</animation></l>").c_str()), path.c_str()));
    };
    write("abc");
    Layout *layout = new Layout(nullptr, nullptr, nullptr);
    LayoutFromXML reader;
    ASSERT_TRUE(reader.Load(layout, path.c_str(), true));
    layout->Update(0.1f, nullptr);
    Layout_Animation *animation = layout->GetCurrentAnimation();
    ASSERT_NE(animation, nullptr);
    // With no focus set, the first clickable animation item gets it.
    EXPECT_EQ(animation->GetFocus(), animation->FindItem("a")) << "the first control has the focus at first";
    animation->SetFocus(animation->FindItem("c"));

    // c moves to second place but keeps the focus after the reload.
    write("bca");
    layout = Layout::Reload(layout);
    animation = layout->GetCurrentAnimation();
    ASSERT_NE(animation, nullptr);
    ASSERT_NE(animation->GetFocus(), nullptr);
    EXPECT_EQ(animation->GetFocus(), animation->FindItem("c"));

    // c is gone, so the focus falls to b, the fresh layout's first control.
    write("ba");
    layout = Layout::Reload(layout);
    animation = layout->GetCurrentAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetFocus(), animation->FindItem("b"));
    delete layout;
    remove(path.c_str());
}

} // namespace

namespace {

// An animation item whose sections nest `depth` deep (an unconditional section at each level); `closed` closes
// them all, and `key` puts a key with a position at the innermost level.
std::string NestedSections(unsigned depth, bool closed, bool underFalse = false) {
    std::string xml = "<l><item id='a'/><animation><item value='a'>";
    // The extra wrapper is an if on a variable the text never sets. It counts toward the nesting,
    // as the cases with underFalse show. With `closed` false the text stops after the innermost
    // key, leaving every element open.
    if (underFalse)
        xml += "<if id='never' value='1'>";
    for (unsigned i = 0; i < depth; ++i)
        xml += "<if>";
    xml += "<key value='0'><position value='7'/></key>";
    if (closed) {
        for (unsigned i = 0; i < depth; ++i)
            xml += "</if>";
        if (underFalse)
            xml += "</if>";
        xml += "</item></animation></l>";
    }
    return xml;
}

} // namespace

TEST(LayoutFromXML, SectionsNestedPastTheLimitAreRefused) {
    // kMaxNesting itself loads and one more level fails. Under the extra wrapper, limit - 1 loads
    // and limit fails. Deep texts of 60000, open or closed, and 160000 under the wrapper must all
    // be refused.
    const unsigned limit = Layout_If::kMaxNesting;
    struct Case {
        unsigned depth;
        bool closed;
        bool underFalse;
        bool loads;
    } cases[] = {
        {limit, true, false, true},  {limit + 1, true, false, false}, {limit - 1, true, true, true},
        {limit, true, true, false},  {60000, true, false, false},     {60000, false, false, false},
        {160000, true, true, false},
    };
    // Two updates run on whatever was kept, failed or not. Each loaded case outside the wrapper
    // must reach position 7 from its innermost key.
    for (const Case &c : cases) {
        bool ok = false;
        auto layout = Read(NestedSections(c.depth, c.closed, c.underFalse).c_str(), &ok);
        EXPECT_EQ(ok, c.loads) << c.depth;
        // Whatever was kept is updated, started and freed without running out of stack.
        layout->Update(0.1f, nullptr);
        layout->Update(0.1f, nullptr);
        if (c.loads && !c.underFalse) {
            Layout_AnimationItem *item = AnimItem(*layout);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->animated.position[0].value, 7.0f) << c.depth;
        }
    }
}

TEST(LayoutFromXML, ItemLookupsFindTheFirstItemOfAName) {
    // Many items, one name given twice, and animation items naming present, doubled and missing items, with
    // `parent`, `infront` and `behind` naming missing ones: every lookup gives what a walk from the front gives.
    const unsigned n = 3000;
    // Items i0 to i2999 get alpha i % 7, and a second i5 with alpha 0.5 is appended after them.
    std::string xml = "<l>";
    for (unsigned i = 0; i < n; ++i)
        xml += "<item id='i" + std::to_string(i) + "'><alpha value='" + std::to_string(i % 7) + "'/></item>";
    xml += "<item id='i5'><alpha value='0.5'/></item><animation>";
    // Animation items name i0 to i3001; the last two name no item. Every one names a missing
    // parent and alternates behind and infront a missing item.
    for (unsigned i = 0; i < n + 2; ++i) {
        xml += "<item value='i" + std::to_string(i) + "'><parent value='missing" + std::to_string(i) + "'/>";
        xml += (i % 2 ? "<infront" : "<behind");
        xml += " value='gone" + std::to_string(i) + "'/></item>";
    }
    xml += "</animation></l>";
    bool ok = false;
    auto layout = Read(xml.c_str(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(layout->GetItemCount(), n + 1);
    Layout_Animation *animation = layout->GetAnimation(0);
    ASSERT_EQ(animation->GetItemCount(), n + 2);
    for (unsigned i = 0; i < n + 2; ++i) {
        const std::string name = "i" + std::to_string(i);
        Layout_Item *first = nullptr;
        // A linear walk from the front gives the reference answer each lookup must match; it stays
        // null for i3000 and i3001.
        for (unsigned k = 0; k < layout->GetItemCount() && !first; ++k)
            if (layout->GetItem(k)->GetNameHash() == StringHash(name.c_str()))
                first = layout->GetItem(k);
        Layout_AnimationItem *a = animation->GetItem(i);
        EXPECT_EQ(a->target, first) << name;
        EXPECT_EQ(layout->FindItem(name.c_str()), first) << name;
        EXPECT_EQ(animation->FindItem(name.c_str()), a) << name;
        EXPECT_EQ(a->parent, nullptr);
        // Moves relative to a missing item change nothing: the draw order is the file order.
        EXPECT_EQ(animation->GetDrawItem(i), a);
    }
    // The first i5 wins: alpha 5 % 7 = 5, not the later 0.5.
    EXPECT_EQ(layout->FindItem("i5")->values.alpha.value, 5.0f);
    EXPECT_EQ(layout->FindItem("nothing"), nullptr);
}
