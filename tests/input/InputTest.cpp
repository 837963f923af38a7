// Tests of the frame input: presses within a frame, drags, letterbox positions and captured mouse moves.
#include "input/Input.h"

#include "foundation/ScreenMetrics.h"
#include "foundation/Settings.h"
#include "graphics/Viewport.h"
#include "platform/Gl.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// No-op in place of the GL viewport call, so UpdateViewport can run in these tests without a GL
// context.
void IgnoreViewport(GLint, GLint, GLsizei, GLsizei) {}

// A 1000 x 500 window whose viewport is the whole window, so window pixel p maps to p / size.
class Input : public ::testing::Test {
protected:
    // Works on globals, so order matters: install a copy of the system GL table with Viewport
    // stubbed, save the screen metrics, then set a 1000 x 500 window whose design size matches at
    // scale 1 before UpdateViewport computes the viewport from them.
    void SetUp() override {
        m_table = QV::GlSystemTable();
        m_table.Viewport = IgnoreViewport;
        QV::SetGlTable(&m_table);
        m_saved = QV::g_ScreenMetrics;
        QV::g_ScreenMetrics.windowWidth = 1000;
        QV::g_ScreenMetrics.windowHeight = 500;
        QV::g_ScreenMetrics.designWidth = 1000.0f;
        QV::g_ScreenMetrics.designHeight = 500.0f;
        QV::g_ScreenMetrics.metricScale = 1.0f;
        QV::UpdateViewport(-1.0, false);
    }
    // Restores the saved metrics and clears the GL table, so later tests don't inherit the 1000 x
    // 500 window or the stub.
    void TearDown() override {
        QV::g_ScreenMetrics = m_saved;
        QV::SetGlTable(nullptr);
    }
    // Builds a pointer event; time defaults to -1.0 unless a test passes its own.
    static QV::InputEvent Event(uint32_t type, float x, float y, int id, double time = -1.0) {
        QV::InputEvent e;
        e.type = type;
        e.position = QV::Vector2D<float>(x, y);
        e.id = id;
        e.time = time;
        return e;
    }
    QV::GlTable m_table;
    QV::ScreenMetrics m_saved;
    // Built with no settings object, so bindings are neither loaded nor saved for this member.
    QV::Input m_input{nullptr};
};

// AddPointerEvent returns whether the pointer is down after the event: true for the Down, false
// for the Up. WasDownThisFrame still reports the press after the release in the same frame, and
// the next BeginFrame clears it. Position is window pixels over window size: 100 / 1000 = 0.1 and
// 50 / 500 = 0.1.
TEST_F(Input, Click_PressAndReleaseInOneFrameStillCountsAsPress) {
    m_input.BeginFrame();
    EXPECT_TRUE(m_input.AddPointerEvent(Event(QV::InputEvent::Down, 100, 50, QV::InputEvent::LeftButton)));
    EXPECT_FALSE(m_input.AddPointerEvent(Event(QV::InputEvent::Up, 100, 50, QV::InputEvent::LeftButton)));
    QV::InputPointer *p = m_input.GetPointer(0);
    EXPECT_FALSE(p->IsActive());
    EXPECT_EQ(p->GetLastType(), (uint32_t)QV::InputEvent::Up);
    EXPECT_TRUE(p->WasDownThisFrame());
    EXPECT_FLOAT_EQ(p->GetPosition().x, 0.1f);
    EXPECT_FLOAT_EQ(p->GetPosition().y, 0.1f);
    m_input.EndFrame();
    m_input.BeginFrame();
    EXPECT_FALSE(p->WasDownThisFrame());
    // A release alone is no press.
    m_input.AddPointerEvent(Event(QV::InputEvent::Up, 100, 50, QV::InputEvent::LeftButton));
    EXPECT_FALSE(p->WasDownThisFrame());
}

TEST_F(Input, Drag_SlotStaysActiveUntilUpAndFollowsInViewportCoordinates) {
    struct Step {
        uint32_t type;
        float x, y;
        bool down, active;
        float ex, ey;
    };
    // Expected positions are x / 1000 and y / 500, e.g. (300, 250) gives (0.3, 0.5) and (320, 260)
    // gives (0.32, 0.52); only the Up clears down and active.
    const Step steps[] = {
        {QV::InputEvent::Down, 100, 100, true, true, 0.1f, 0.2f},
        {QV::InputEvent::Drag, 200, 100, true, true, 0.2f, 0.2f},
        {QV::InputEvent::Drag, 300, 250, true, true, 0.3f, 0.5f},
        {QV::InputEvent::Up, 320, 260, false, false, 0.32f, 0.52f},
    };
    for (const Step &s : steps) {
        m_input.BeginFrame();
        EXPECT_EQ(m_input.AddPointerEvent(Event(s.type, s.x, s.y, QV::InputEvent::LeftButton)), s.down);
        QV::InputPointer *p = m_input.FindPointer(QV::InputEvent::LeftButton);
        // A hard assert, since the checks below dereference p; the button keeps slot 0 for the
        // whole drag.
        ASSERT_EQ(p, m_input.GetPointer(0));
        EXPECT_EQ(p->IsActive(), s.active);
        EXPECT_EQ(m_input.IsPointerDown(0), s.down);
        EXPECT_FLOAT_EQ(m_input.GetPointerPosition(0).x, s.ex);
        EXPECT_FLOAT_EQ(m_input.GetPointerPosition(0).y, s.ey);
        m_input.EndFrame();
    }
}

TEST_F(Input, Letterbox_PositionsOutsideViewportLeaveZeroToOne) {
    QV::g_ScreenMetrics.windowWidth = 1024;
    QV::g_ScreenMetrics.windowHeight = 768;
    QV::g_ScreenMetrics.designWidth = 1024.0f;
    QV::g_ScreenMetrics.designHeight = 768.0f;
    // With the viewport band starting 96 pixels down, y = 48 lies in the bar above it and maps
    // below zero, while x = 512 of 1024 still gives 0.5.
    QV::UpdateViewport((double)1.7777778f, false); // (0, 96, 1024, 575)
    m_input.AddPointerEvent(Event(QV::InputEvent::Down, 512, 48, QV::InputEvent::LeftButton));
    EXPECT_FLOAT_EQ(m_input.GetPointerPosition(0).x, 0.5f);
    EXPECT_LT(m_input.GetPointerPosition(0).y, 0.0f);
}

// Both axes come out divided by 1000 here: 50 gives 0.05 and -20 gives -0.02, not the -0.04 the
// 500-pixel height would give. A relative move leaves its slot inactive.
TEST_F(Input, CapturedMouse_RelativeMovesScaledIntoFirstFreeSlot) {
    m_input.BeginFrame();
    EXPECT_FALSE(m_input.AddPointerEvent(Event(QV::InputEvent::RelativeMove, 50, -20, QV::InputEvent::Relative)));
    QV::InputPointer *p = m_input.GetPointer(0);
    EXPECT_FALSE(p->IsActive());
    EXPECT_FLOAT_EQ(p->GetPosition().x, 0.05f);
    EXPECT_FLOAT_EQ(p->GetPosition().y, -0.02f);

    // With slot 0 held by a button, moves go to slot 1 and do not accumulate (that slot is never active).
    m_input.AddPointerEvent(Event(QV::InputEvent::Down, 10, 10, QV::InputEvent::LeftButton));
    // Two moves of 5 still read 0.005, not 0.01: each move replaces the slot's position.
    m_input.AddPointerEvent(Event(QV::InputEvent::RelativeMove, 5, 5, QV::InputEvent::Relative));
    m_input.AddPointerEvent(Event(QV::InputEvent::RelativeMove, 5, 5, QV::InputEvent::Relative));
    EXPECT_TRUE(m_input.GetPointer(0)->IsActive());
    EXPECT_FLOAT_EQ(m_input.GetPointerPosition(1).x, 0.005f);
    EXPECT_FALSE(m_input.GetPointer(1)->IsActive());
}

// Ids 1 to 10 fill the ten slots in order; the eleventh Down finds none free, clears every slot to
// id 0 and inactive, and takes slot 0, so id 1 can no longer be found.
TEST_F(Input, EleventhPointer_ResetsAllSlots) {
    for (int id = 1; id <= 10; ++id)
        EXPECT_TRUE(m_input.AddPointerEvent(Event(QV::InputEvent::Down, 10.0f * id, 10, id)));
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(m_input.GetPointer(i)->GetId(), (int)i + 1);
    EXPECT_TRUE(m_input.AddPointerEvent(Event(QV::InputEvent::Down, 500, 10, 11)));
    EXPECT_EQ(m_input.GetPointer(0)->GetId(), 11);
    EXPECT_TRUE(m_input.GetPointer(0)->IsActive());
    for (unsigned i = 1; i < 10; ++i) {
        EXPECT_FALSE(m_input.GetPointer(i)->IsActive());
        EXPECT_EQ(m_input.GetPointer(i)->GetId(), 0);
    }
    EXPECT_EQ(m_input.FindPointer(1), nullptr);
}

TEST_F(Input, PointerQueries_OutOfRangeAndSlotCountChanges) {
    // Index 10 is one past the last slot: queries answer not down, (0, 0) and null instead of
    // reading out of range.
    EXPECT_EQ(m_input.GetPointerCount(), 10u);
    EXPECT_FALSE(m_input.IsPointerDown(10));
    EXPECT_FLOAT_EQ(m_input.GetPointerPosition(10).x, 0.0f);
    EXPECT_FLOAT_EQ(m_input.GetPointerPosition(10).y, 0.0f);
    EXPECT_EQ(m_input.GetPointer(10), nullptr);

    m_input.AddPointerEvent(Event(QV::InputEvent::Down, 10, 10, 1));
    // Changing the count replaces the slots, so the pointer held in slot 0 is gone.
    m_input.SetPointerCount(2);
    EXPECT_EQ(m_input.GetPointerCount(), 2u);
    EXPECT_FALSE(m_input.GetPointer(0)->IsActive()); // fresh slots
    // Without slots an event has nowhere to go and is dropped.
    m_input.SetPointerCount(0);
    EXPECT_FALSE(m_input.AddPointerEvent(Event(QV::InputEvent::Down, 10, 10, 1)));
    EXPECT_FALSE(m_input.IsPointerDown(0));
}

TEST_F(Input, EventTime_NotPositiveBecomesNow) {
    // The event time is compared with std::time taken before and after, so a time of 0.0 must be
    // replaced by a current time in seconds.
    time_t before = std::time(nullptr);
    m_input.AddPointerEvent(Event(QV::InputEvent::Down, 10, 10, 1, 0.0));
    const QV::InputEvent *e = m_input.GetPointer(0)->GetEvent(QV::InputEvent::Down, false);
    EXPECT_GE(e->time, (double)before);
    EXPECT_LE(e->time, (double)std::time(nullptr));
    m_input.AddPointerEvent(Event(QV::InputEvent::Drag, 10, 10, 1, 12.5));
    // GetEvent with false gives the latest event of that type, with true the one before it.
    EXPECT_EQ(m_input.GetPointer(0)->GetEvent(QV::InputEvent::Drag, false)->time, 12.5);
    // The previous record of a type keeps the older event.
    m_input.AddPointerEvent(Event(QV::InputEvent::Drag, 20, 10, 1, 13.5));
    EXPECT_EQ(m_input.GetPointer(0)->GetEvent(QV::InputEvent::Drag, true)->time, 12.5);
}

// SetKey before BeginFrame makes the key that frame's GetKey. The same key in consecutive turns
// counts only in the first, e.g. 3, 3, 0, 3 reads 3, 0, 0, 3, since the 0 turn breaks the repeat;
// different keys each count.
TEST_F(Input, SetKey_AKeyLastsOneFrame) {
    struct Case {
        const char *name;
        std::vector<int> keysPerTurn;
        std::vector<int> keyOfFrame;
    };
    const Case cases[] = {
        {"enter held over turns counts once", {3, 3, 0, 3}, {3, 0, 0, 3}},
        {"wheel up in consecutive turns", {4, 4, 4}, {4, 0, 0}},
        {"zero between presses counts twice", {3, 0, 3}, {3, 0, 3}},
        {"different keys", {2, 3, 5}, {2, 3, 5}},
        {"nothing", {0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        // A fresh Input per case, so the last key of one case can't suppress the first of the
        // next.
        QV::Input input(nullptr);
        for (size_t i = 0; i < c.keysPerTurn.size(); ++i) {
            input.SetKey(c.keysPerTurn[i]);
            input.BeginFrame();
            EXPECT_EQ(input.GetKey(), c.keyOfFrame[i]) << c.name << " turn " << i;
            input.EndFrame();
        }
    }
}

// Idle needs no events in this frame or the one before, no key set and no button held.
TEST_F(Input, IsIdle_WaitsForAQuietFrame) {
    m_input.BeginFrame();
    EXPECT_TRUE(m_input.IsIdle());
    m_input.AddPointerEvent(Event(QV::InputEvent::Down, 10, 10, 1));
    EXPECT_FALSE(m_input.IsIdle());
    m_input.AddPointerEvent(Event(QV::InputEvent::Up, 10, 10, 1));
    m_input.EndFrame();
    m_input.BeginFrame();
    EXPECT_FALSE(m_input.IsIdle()); // events last frame
    m_input.EndFrame();
    m_input.BeginFrame();
    EXPECT_TRUE(m_input.IsIdle());
    m_input.SetKey(QV::Input::KeyEnter);
    EXPECT_FALSE(m_input.IsIdle());
    m_input.ResetKey();
    EXPECT_TRUE(m_input.IsIdle());
    m_input.EndFrame();
    // A held button keeps it busy.
    m_input.AddPointerEvent(Event(QV::InputEvent::Down, 10, 10, 1));
    for (int i = 0; i < 3; ++i) {
        m_input.BeginFrame();
        EXPECT_FALSE(m_input.IsIdle());
        m_input.EndFrame();
    }
}

// Parse needs four unsigned numbers and four '-' separators; the name is everything after the
// fourth, '-' included, cut to 31 characters in the long case. Any failure resets the values to
// zero and the name to empty, as the preset 77 and "old" show.
TEST(InputBinding, Parse_TextForms) {
    struct Case {
        const char *text;
        unsigned v[4];
        const char *name;
    };
    const Case cases[] = {
        {"1-2-3-4-jump", {1, 2, 3, 4}, "jump"},
        {"1-2-3", {0, 0, 0, 0}, ""},
        {"1-2-3-4", {0, 0, 0, 0}, ""}, // four numbers but only three '-'
        {"1-2-3-4-", {1, 2, 3, 4}, ""},
        {"5-6-7-8-a-b", {5, 6, 7, 8}, "a-b"},
        {"x-1-2-3-4", {0, 0, 0, 0}, ""},
        {"9-9-9-9-0123456789012345678901234567890123456789", {9, 9, 9, 9}, "0123456789012345678901234567890"},
    };
    for (const Case &c : cases) {
        QV::InputBinding b;
        b.values[0] = 77;
        b.SetName("old");
        b.Parse(c.text);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b.values[i], c.v[i]) << c.text;
        EXPECT_STREQ(b.name, c.name) << c.text;
    }
    // Empty text is the exception: it leaves the binding as it was.
    QV::InputBinding unchanged;
    unchanged.values[2] = 5;
    unchanged.Parse("");
    EXPECT_EQ(unchanged.values[2], 5u);
}

// Format joins the four values and the name with '-', as Parse reads them; 4000000000 shows values
// go past the signed 32-bit range.
TEST(InputBinding, Format_EmptyIsEmptyText) {
    QV::InputBinding b;
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_STREQ(b.Format(), "");
    b.values[0] = 1;
    b.values[3] = 4000000000u;
    b.SetName("fire");
    EXPECT_STREQ(b.Format(), "1-0-0-4000000000-fire");
    b.Clear();
    EXPECT_TRUE(b.IsEmpty());
}

TEST(InputBindings, LoadAndSave_ThroughSettings) {
    QV::Settings settings;
    // bind_jump has no default and gets its text from SetString; bind_fire keeps its registered
    // default; bind_none is never registered.
    settings.Register("bind_jump", nullptr);
    settings.Register("bind_fire", "7-7-7-7-old");
    settings.SetString("bind_jump", "1-2-3-4-jump");
    QV::Input input(&settings);
    input.AddTrigger(new QV::InputTrigger("bind_jump"));
    input.AddTrigger(new QV::InputTrigger("bind_fire"));
    input.AddTrigger(new QV::InputTrigger("bind_none"));
    input.LoadBindings();
    EXPECT_EQ(input.GetTrigger(0)->GetBinding().values[3], 4u);
    EXPECT_STREQ(input.GetTrigger(0)->GetBinding().name, "jump");
    EXPECT_STREQ(input.GetTrigger(1)->GetBinding().name, "old");
    // A key that holds nothing leaves the binding as it was.
    EXPECT_TRUE(input.GetTrigger(2)->GetBinding().IsEmpty());

    input.GetTrigger(0)->GetBinding().values[0] = 9;
    input.GetTrigger(1)->GetBinding().Clear();
    // Writes each trigger's Format result back under its key.
    input.SaveBindings();
    EXPECT_STREQ(settings.GetValue("bind_jump").c_str(), "9-2-3-4-jump");
    // An empty binding is stored as the empty text.
    EXPECT_STREQ(settings.GetValue("bind_fire").c_str(), "");

    // Without a settings object nothing is read or written.
    QV::Input noSettings(nullptr);
    // Load and save are both no-ops here: the binding stays empty and the shared settings keep the
    // earlier text.
    noSettings.AddTrigger(new QV::InputTrigger("bind_jump"));
    noSettings.LoadBindings();
    noSettings.SaveBindings();
    EXPECT_TRUE(noSettings.GetTrigger(0)->GetBinding().IsEmpty());
    EXPECT_STREQ(settings.GetValue("bind_jump").c_str(), "9-2-3-4-jump");
}

// The second trigger is built with true and reports repeated presses as not pressed until it is
// released.
TEST(InputTrigger, PressedStateAcrossFrames) {
    QV::Input input(nullptr);
    QV::InputTrigger *normal = new QV::InputTrigger("a");
    QV::InputTrigger *once = new QV::InputTrigger("b", true);
    input.AddTrigger(normal);
    input.AddTrigger(once);

    normal->SetPressed(true);
    once->SetPressed(true);
    EXPECT_TRUE(normal->IsPressed());
    EXPECT_TRUE(once->IsPressed());
    // BeginFrame keeps a trigger pressed if it was pressed in the frame before, but
    // IsPressedThisFrame turns false.
    input.BeginFrame(); // pressed this frame: kept
    EXPECT_TRUE(normal->IsPressed());
    EXPECT_FALSE(normal->IsPressedThisFrame());
    normal->SetPressed(true);
    once->SetPressed(true); // a press-once trigger reports the repeat as not pressed
    EXPECT_TRUE(normal->IsPressed());
    EXPECT_FALSE(once->IsPressed());
    input.BeginFrame();
    // The press at 307 carries through the first BeginFrame; the second follows a frame without a
    // press and releases the trigger.
    input.BeginFrame(); // a frame without press releases
    EXPECT_FALSE(normal->IsPressed());
    once->SetPressed(true); // count reset by the release
    EXPECT_TRUE(once->IsPressed());
}

} // namespace
