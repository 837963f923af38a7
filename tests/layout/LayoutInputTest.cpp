// Pointer captures, presses, navigation keys, special commands, focus moves and text entry of layout animations,
// driven through a real input over a 480 x 320 window whose pixels are the layout's units.
#include "layout/Layout.h"

#include "../graphics/RalRecordingGl.h"
#include "LayoutTestSupport.h"
#include "foundation/Connectivity.h"
#include "foundation/ScreenMetrics.h"
#include "graphics/Ral.h"
#include "graphics/Viewport.h"
#include "input/Input.h"
#include "input/TextInput.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutFromXML.h"
#include "platform/Connectivity.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QV;

std::vector<std::string> g_opened;

bool RecordLaunch(const char *const *argv) {
    // argv: the opener, then the address.
    g_opened.push_back(argv[1] ? argv[1] : "");
    return true;
}

bool Reachable(const char *) {
    return true;
}

class LayoutInput : public LayoutTesting::LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        g_opened.clear();
        m_launcher = Platform::SetProcessLauncher(RecordLaunch);
        m_probe = Platform::SetHostProbe(Reachable);
        ResetOnlineState();
        TextInput_SetField(0);
    }
    void TearDown() override {
        m_layout.reset();
        TextInput_SetField(0);
        Platform::SetProcessLauncher(m_launcher);
        Platform::SetHostProbe(m_probe);
        ResetOnlineState();
        LayoutFixture::TearDown();
    }

    Layout &Load(const std::string &body) { return LoadText("<l><immediate_input/>" + body + "</l>"); }
    Layout_Animation &Animation() { return *m_layout->GetCurrentAnimation(); }
    std::string Var(const char *name) { return m_layout->GetVariable(name)->c_str(); }

    struct Event {
        uint32_t type;
        float x, y;
        int id;
    };
    // One frame: the events, then the layout's update.
    void Frame(std::initializer_list<Event> events, int key = 0, float dt = 1.0f / 60.0f) {
        m_input.BeginFrame();
        for (const Event &e : events) {
            InputEvent event;
            event.type = e.type;
            event.position = Vector2D<float>(e.x, e.y);
            event.id = e.id;
            m_input.AddPointerEvent(event);
        }
        m_input.SetKey(key);
        m_layout->Update(dt, &m_input);
        m_input.EndFrame();
    }
    static Event Down(float x, float y, int id = 1) { return {InputEvent::Down, x, y, id}; }
    static Event Move(float x, float y, int id = 1) { return {InputEvent::Drag, x, y, id}; }
    static Event Up(float x, float y, int id = 1) { return {InputEvent::Up, x, y, id}; }

    Platform::ProcessLauncher m_launcher = nullptr;
    Platform::HostProbe m_probe = nullptr;
    Input m_input{nullptr};
};

// A 100 x 50 button at (100, 100) whose events append letters to "log".
std::string Button(const char *extra = "", const char *url = "https://example.org/b") {
    return std::string("<item id='b'><position value='100,100'/><size value='100,50'/><alpha value='1'/><url value='") +
           url + "'/></item><animation><item value='b'>" + extra +
           "<on_enter id='log' value='.E'/><on_leave id='log' value='.L'/><on_click id='log' value='.C'/>"
           "<on_drag id='log' value='.D'/><key value='0'/></item></animation>";
}

TEST_F(LayoutInput, CaptureReleasesInsideOrOutsideTheRectangleOfThePress) {
    const struct {
        const char *name;
        const char *extra;
        float releaseX, releaseY;
        const char *log;
        bool opened;
    } cases[] = {
        {"released on the item", "", 190, 140, "EDLC", true},
        {"released on the bottom-right edge", "", 200, 150, "EDLC", true},
        {"released outside", "", 250, 140, "EDL", false},
        {"released outside without tracking", "<no_track_inside/>", 400, 300, "EDLC", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        g_opened.clear();
        Load(Button(c.extra));
        Frame({Down(150, 125)});
        EXPECT_EQ(Animation().GetCapture(0).item, Animation().FindItem("b"));
        Frame({Move(160, 130)});
        Frame({Up(c.releaseX, c.releaseY)});
        EXPECT_EQ(Var("log"), c.log);
        EXPECT_EQ(Animation().GetCapture(0).item, nullptr);
        EXPECT_EQ(g_opened.size(), c.opened ? 1u : 0u);
        // Nothing more happens afterwards.
        Frame({});
        EXPECT_EQ(Var("log"), c.log);
    }
}

TEST_F(LayoutInput, CaptureTestsTheRectangleOfThePressNotTheMovedItem) {
    // The item follows a variable; moving it away after the press does not change what counts as inside.
    Load("<item id='b'><size value='100,50'/><alpha value='1'/></item><animation><item value='b'>"
         "<on_click id='log' value='.C'/><key value='0'><position value='$bx,100'/></key></item></animation>");
    m_layout->SetVariable("bx", "100");
    Frame({});
    Frame({Down(150, 125)});
    m_layout->SetVariable("bx", "300");
    Frame({});
    Frame({Up(150, 125)});
    EXPECT_EQ(Var("log"), "C");
}

TEST_F(LayoutInput, ClickWithinOneFrameReleasesOnTheNextAndConsumesThePointersEvents) {
    Load(Button());
    Frame({Down(150, 125), Up(150, 125)});
    EXPECT_EQ(Var("log"), "E");
    m_input.BeginFrame();
    m_layout->Update(1.0f / 60.0f, &m_input);
    EXPECT_EQ(Var("log"), "ELC");
    EXPECT_EQ(m_input.FindPointer(1)->GetEventCount(), 0u);
    EXPECT_EQ(g_opened.size(), 1u);
}

TEST_F(LayoutInput, PressesWalkTheDrawOrderFromTheTopAndHitButNotClickableBlocks) {
    const struct {
        const char *name;
        const char *panel;
        const char *log;
    } cases[] = {
        {"panel without events blocks", "", ""},
        {"panel without hit test lets the press through", "<no_hit_test/>", "E"},
        {"panel hidden at alpha 0 is not hit", "<key value='0'><alpha value='0'/></key>", "E"},
        {"clickable panel takes the press", "<clickable/>", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Load(std::string(
                 "<item id='b'><position value='100,100'/><size value='100,50'/><alpha value='1'/></item>"
                 "<item id='p'><position value='0,0'/><size value='480,320'/><alpha value='1'/></item>"
                 "<animation><item value='b'><on_enter id='log' value='.E'/><key value='0'/></item><item value='p'>") +
             c.panel + "</item></animation>");
        Frame({Down(150, 125)});
        EXPECT_EQ(Var("log"), c.log);
    }
}

TEST_F(LayoutInput, ElevenPointersCaptureTenItemsAndTheEleventhPressIsIgnored) {
    std::string items, anims;
    for (int i = 0; i < 11; ++i) {
        const std::string n = "i" + std::to_string(i);
        items += "<item id='" + n + "'><position value='" + std::to_string(i * 40) +
                 ",0'/><size value='30,30'/><alpha value='1'/></item>";
        anims += "<item value='" + n + "'><on_enter id='entered' value='+1'/><key value='0'/></item>";
    }
    Load(items + "<animation>" + anims + "</animation>");
    // One frame in which all eleven pointers go down (or up), each over its own item.
    auto allPointers = [&](uint32_t type) {
        m_input.BeginFrame();
        for (int i = 0; i < 11; ++i) {
            InputEvent e;
            e.type = type;
            e.position = Vector2D<float>(float(i * 40 + 10), 10.0f);
            e.id = 100 + i;
            m_input.AddPointerEvent(e);
        }
        m_layout->Update(1.0f / 60.0f, &m_input);
    };
    m_input.SetPointerCount(11);
    allPointers(InputEvent::Down);
    m_input.EndFrame();
    EXPECT_EQ(std::stoi(Var("entered")), 10);
    for (unsigned slot = 0; slot < Layout_Animation::kCaptureSlots; ++slot)
        EXPECT_NE(Animation().GetCapture(slot).item, nullptr);
    // Every pointer goes up: all ten are released and clicked.
    allPointers(InputEvent::Up);
    for (unsigned slot = 0; slot < Layout_Animation::kCaptureSlots; ++slot)
        EXPECT_EQ(Animation().GetCapture(slot).item, nullptr);
}

TEST_F(LayoutInput, SpecialCommandsNeedAnActivatableItemSearchedFromTheTop) {
    Load("<item id='ok1'><size value='10,10'/><alpha value='1'/></item>"
         "<item id='ok2'><size value='10,10'/><alpha value='1'/></item>"
         "<item id='no'><size value='10,10'/><alpha value='1'/></item>"
         "<animation><item value='ok1'><can_focus value='0'/><special_command value='okay'/>"
         "<on_click id='log' value='.1'/><key value='0'/></item>"
         "<item value='ok2'><can_focus value='0'/><special_command value='okay'/><on_click id='log' value='.2'/><key "
         "value='0'/></item>"
         "<item value='no'><can_focus value='0'/><special_command value='cancel'/><on_click id='log' value='.X'/>"
         "<key value='0'><alpha value='0'/></key></item></animation>");
    ASSERT_EQ(Animation().GetFocus(), nullptr);
    Frame({}, Input::KeyEnter);
    EXPECT_EQ(Var("log"), "2");
    EXPECT_EQ(m_input.GetKey(), 0) << "a handled key is consumed";
    // The cancel item is hidden: nothing fires and the key stays for the layouts below.
    Frame({}, Input::KeyEscape);
    EXPECT_EQ(Var("log"), "2");
    EXPECT_EQ(m_input.GetKey(), Input::KeyEscape);
}

TEST_F(LayoutInput, EnterActivatesTheFocusedItem) {
    Load(Button());
    ASSERT_EQ(Animation().GetFocus(), Animation().FindItem("b"));
    Frame({}, Input::KeyEnter);
    EXPECT_EQ(Var("log"), "C");
    EXPECT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(m_input.GetKey(), 0);
}

// Three focusable items of size (0, 0): the focus starts on a at (100, 100).
const char *kFocusGrid = "<item id='a'><position value='100,100'/><alpha value='1'/></item>"
                         "<item id='far'><position value='200,300'/><alpha value='1'/></item>"
                         "<item id='near'><position value='200,100'/><alpha value='1'/></item>";

TEST_F(LayoutInput, MoveFocusPrefersTheDirectionThenTheDistance) {
    Load(std::string(kFocusGrid) + "<animation><item value='a'><clickable/></item><item value='far'><clickable/>"
                                   "</item><item value='near'><clickable/></item></animation>");
    Layout_Animation &anim = Animation();
    anim.SetFocus(anim.FindItem("a"));
    anim.MoveFocus(90.0f);
    EXPECT_EQ(anim.GetFocus(), anim.FindItem("near"));
    // From near, up finds nothing within 75 degrees: the focus cycles backwards in item order (near -> far).
    anim.MoveFocus(0.0f);
    EXPECT_EQ(anim.GetFocus(), anim.FindItem("far"));
    // Down from a with nothing below within 75 degrees of straight down except far (about 27 degrees off).
    anim.SetFocus(anim.FindItem("a"));
    anim.MoveFocus(180.0f);
    EXPECT_EQ(anim.GetFocus(), anim.FindItem("far"));
}

TEST_F(LayoutInput, NavigationKeysAreConsumedUnlessKeepKeysAndEventsStopTheMove) {
    const struct {
        const char *name;
        const char *extra;
        const char *aEvents;
        int key;
        const char *focus;
        int keyAfter;
    } cases[] = {
        {"right moves the focus", "", "", 7, "near", 0},
        {"left finds nothing and cycles back, still consumed", "", "", 6, "near", 0},
        {"keep-keys leaves the key", "<keep_keys/>", "", 7, "near", 7},
        {"an on_right event replaces the move", "", "<on_right id='log' value='.R'/>", 7, "a", 0},
        {"pause without a pause item is not consumed", "", "", 1, "a", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Load(std::string(c.extra) + kFocusGrid + "<animation><item value='a'><clickable/>" + c.aEvents +
             "<key value='0'/></item><item value='far'><clickable/></item><item value='near'><clickable/></item>"
             "</animation>");
        Animation().SetFocus(Animation().FindItem("a"));
        Frame({}, c.key);
        EXPECT_EQ(Animation().GetFocus(), Animation().FindItem(c.focus));
        EXPECT_EQ(m_input.GetKey(), c.keyAfter);
        Frame({}, 0);
    }
}

TEST_F(LayoutInput, CycleFocusPrefersItemsWithAFocusHighlightThenActivatableOnes) {
    const struct {
        const char *name;
        const char *items;
        const char *expected;
    } cases[] = {
        {"first pass: an item with a highlight",
         "<item value='x'><clickable/></item><item value='y'><clickable/>"
         "<focus_item value='hl'/></item><item value='hl'><clickable/>"
         "<focus_item value='hl'/></item>",
         "y"},
        {"second pass: the first activatable item",
         "<item value='x'><can_focus value='0'/><clickable/></item>"
         "<item value='y'/><item value='z'><clickable/></item>",
         "z"},
        {"nothing can take it", "<item value='x'/><item value='y'><can_focus value='0'/><clickable/></item>", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Load(std::string("<item id='x'><alpha value='1'/></item><item id='y'><alpha value='1'/></item>"
                         "<item id='z'><alpha value='1'/></item><item id='hl'><alpha value='1'/></item><animation>") +
             c.items + "</animation>");
        Layout_AnimationItem *focus = Animation().GetFocus();
        EXPECT_EQ(focus, *c.expected ? Animation().FindItem(c.expected) : nullptr);
    }
}

TEST_F(LayoutInput, EditableFieldTruncatesEndsOnEnterAndOnAnyPress) {
    RalTesting::GlRecorder gl;
    // The focused editable field takes the edit focus at the layout's first update, with its text.
    Load("<setvar id='name' value='abc'/><item id='f'><position value='0,0'/><size value='100,20'/><alpha value='1'/>"
         "<text value='$name'/></item><animation><item value='f'><clickable/><editable value='8'/></item></animation>");
    ASSERT_EQ(Animation().GetEditFocus(), Animation().FindItem("f"));
    // The limit counts characters: "é" and "€" take two and three bytes but one place each.
    const uint32_t typed[] = {0xE9, 0x20AC, 'f', 'g', 'h', 'i'};
    for (const uint32_t ch : typed) {
        TextInput_SetPendingChar(ch, 0);
        m_layout->Draw();
    }
    EXPECT_EQ(Var("name"), "abc\xC3\xA9\xE2\x82\xAC"
                           "fgh")
        << "the ninth character is dropped";
    EXPECT_GE(Animation().GetEditLimitTime(), 0.0f) << "the refused character is shown";
    TextInput_SetPendingChar('\r', 0);
    m_layout->Draw();
    EXPECT_EQ(Animation().GetEditFocus(), nullptr);
    TextInput_SetPendingChar('x', 0);
    m_layout->Draw();
    EXPECT_EQ(Var("name"), "abc\xC3\xA9\xE2\x82\xAC"
                           "fgh");

    // A click on the field gives it the edit focus; a press anywhere else ends it.
    Frame({Down(50, 10)});
    Frame({Up(50, 10)});
    EXPECT_EQ(Animation().GetEditFocus(), Animation().FindItem("f"));
    Frame({Down(300, 300)});
    EXPECT_EQ(Animation().GetEditFocus(), nullptr);
}

// A hand-edited name of stray bytes in a field: each byte is a character, so the limit also bounds the bytes.
TEST_F(LayoutInput, EditableFieldLimitCountsEachMalformedByte) {
    RalTesting::GlRecorder gl;
    Load("<setvar id='name' value=''/><item id='f'><position value='0,0'/><size value='100,20'/><alpha value='1'/>"
         "<text value='$name'/></item><animation><item value='f'><clickable/><editable value='8'/></item></animation>");
    ASSERT_EQ(Animation().GetEditFocus(), Animation().FindItem("f"));
    const std::string stray = "a" + std::string(100, '\x80');
    m_layout->SetVariableLiteral("name", stray.c_str());
    TextInput_SetText(stray.c_str());
    TextInput_SetPendingChar('b', 0);
    m_layout->Draw();
    EXPECT_EQ(Var("name"), stray.substr(0, 8));
}

// A character typed while the focused field is not being edited starts editing it and is written into it; typing
// on another control, a control character or a layout without input starts nothing, and what no field took is
// dropped when the layout draws, so it never lands in the field the focus reaches next.
TEST_F(LayoutInput, TypingOnTheFocusedFieldStartsEditingIt) {
    RalTesting::GlRecorder gl;
    // The field above, a button below it.
    Load("<setvar id='name' value='ab'/><item id='f'><position value='0,0'/><size value='100,20'/><alpha value='1'/>"
         "<text value='$name'/></item><item id='b'><position value='0,100'/><size value='100,20'/><alpha value='1'/>"
         "</item><animation><item value='f'><clickable/><editable value='8'/></item><item value='b'><clickable/>"
         "<key value='0'/></item></animation>");
    Layout_AnimationItem *field = Animation().FindItem("f");
    ASSERT_EQ(Animation().GetEditFocus(), field);
    auto type = [&](const char *text, bool withInput = true) {
        for (const char *p = text; *p; ++p)
            TextInput_SetPendingChar(*p, 0);
        if (withInput)
            Frame({});
        else
            m_layout->Update(1.0f / 60.0f, nullptr);
        for (size_t i = 0; text[i]; ++i)
            m_layout->Draw();
    };
    type("\r"); // Enter ends the edit; the field keeps the focus
    ASSERT_EQ(Animation().GetEditFocus(), nullptr);
    ASSERT_EQ(Animation().GetFocus(), field);

    // Backspace starts the edit as a letter does, and removes the last character; a second one the next.
    type("\b");
    EXPECT_EQ(Animation().GetEditFocus(), field) << "Backspace starts the edit";
    EXPECT_EQ(Var("name"), "a");
    type("b\r");
    ASSERT_EQ(Animation().GetEditFocus(), nullptr);
    type("\b\b");
    EXPECT_EQ(Var("name"), "") << "Backspace twice on a field not being edited removes two characters";
    type("ab\r");
    type("c", false);
    EXPECT_EQ(Animation().GetEditFocus(), nullptr) << "a layout without input starts nothing";
    type("cd");
    EXPECT_EQ(Animation().GetEditFocus(), field);
    EXPECT_EQ(Var("name"), "abcd") << "the character that started the edit is kept";

    // Typed in one frame before an Enter: written, then the Enter ends the edit.
    type("\r");
    type("e\r");
    EXPECT_EQ(Var("name"), "abcde");
    EXPECT_EQ(Animation().GetEditFocus(), nullptr);

    // Typed on the button: dropped; the field that the focus reaches next takes none of it.
    Frame({}, Input::KeyWheelDown);
    ASSERT_EQ(Animation().GetFocus(), Animation().FindItem("b"));
    type("xy");
    Frame({}, Input::KeyWheelUp);
    ASSERT_EQ(Animation().GetFocus(), field);
    m_layout->Draw();
    Frame({});
    m_layout->Draw();
    EXPECT_EQ(Animation().GetEditFocus(), nullptr);
    EXPECT_EQ(Var("name"), "abcde");
}

// A click on a field starts its edit with the keys typed after it, also when a slow frame brings the click's
// release and the first keys in together.
TEST_F(LayoutInput, AClickOnAFieldKeepsTheKeysTypedRightAfterIt) {
    RalTesting::GlRecorder gl;
    Load("<setvar id='name' value='ab'/><setvar id='mail' value='m'/>"
         "<item id='f'><position value='0,0'/><size value='100,20'/><alpha value='1'/><text value='$name'/></item>"
         "<item id='g'><position value='0,100'/><size value='100,20'/><alpha value='1'/><text value='$mail'/></item>"
         "<animation><item value='f'><clickable/><editable value='16'/></item>"
         "<item value='g'><clickable/><editable value='16'/></item></animation>");
    // Each frame draws after its update, as the game's do; a draw takes one waiting character.
    auto frame = [&](std::initializer_list<Event> events, const char *typedBefore = "") {
        for (const char *p = typedBefore; *p; ++p)
            TextInput_SetPendingChar(uint8_t(*p), 0);
        Frame(events);
        m_layout->Draw();
    };
    frame({}, "\r"); // the field that starts edited ends its edit
    ASSERT_EQ(Animation().GetEditFocus(), nullptr);

    frame({Down(50, 110)});
    frame({Up(50, 110)}, "xyz");
    EXPECT_EQ(Animation().GetEditFocus(), Animation().FindItem("g"));
    frame({});
    frame({});
    EXPECT_EQ(Var("mail"), "mxyz") << "the keys typed with the click's release";
    EXPECT_EQ(Var("name"), "ab");
}

// Typing that arrives while an animation waits out its start delay (a key pressed on the screen before, too) is
// dropped when the layout draws: once the delay is over it does not start an edit of the focused field. Typing
// after the delay does.
TEST_F(LayoutInput, TypingDuringTheStartDelayStartsNoEdit) {
    RalTesting::GlRecorder gl;
    const std::string field = "<item value='f'><clickable/><editable value='8'/><key value='0'/></item>";
    Load("<setvar id='name' value='ab'/><item id='f'><position value='0,0'/><size value='100,20'/><alpha value='1'/>"
         "<text value='$name'/></item><animation id='a'>" +
         field + "</animation><animation id='b'><start_time value='0.01'/><start_delay value='0.5'/>" + field +
         "</animation>");
    // The first animation edits the focused field from its start; Enter ends the edit.
    Frame({});
    TextInput_SetPendingChar('\r', 0);
    Frame({});
    m_layout->Draw();
    ASSERT_EQ(Animation().GetEditFocus(), nullptr);

    // The next one starts after a delay, with the field focused and not edited.
    m_layout->StartAnimation("b");
    TextInput_SetPendingChar('x', 0);
    Frame({}, 0, 0.25f);
    m_layout->Draw();
    ASSERT_EQ(&Animation(), m_layout->GetAnimation(1));
    ASSERT_EQ(Animation().GetFocus(), Animation().FindItem("f"));
    Frame({}, 0, 0.5f);
    m_layout->Draw();
    Frame({}); // the delay is over
    m_layout->Draw();
    EXPECT_EQ(Animation().GetEditFocus(), nullptr);
    EXPECT_EQ(Var("name"), "ab");

    TextInput_SetPendingChar('c', 0);
    Frame({});
    m_layout->Draw();
    EXPECT_EQ(Animation().GetEditFocus(), Animation().FindItem("f"));
    EXPECT_EQ(Var("name"), "abc");
}

// Tab and Shift+Tab step the focus exactly as the wheel turned down and up does: to the same item from every
// starting item, through an on_down or on_up event where the focused item has one, and the key is consumed.
TEST_F(LayoutInput, TabAndShiftTabStepTheFocusAsTheWheelDoes) {
    const struct {
        const char *name;
        const char *aEvents;
        int tab;
        int wheel;
    } cases[] = {
        {"Tab is the wheel down", "", Input::KeyTab, Input::KeyWheelDown},
        {"Shift+Tab is the wheel up", "", Input::KeyShiftTab, Input::KeyWheelUp},
        {"Tab fires on_down", "<on_down id='log' value='.D'/>", Input::KeyTab, Input::KeyWheelDown},
        {"Shift+Tab fires on_up", "<on_up id='log' value='.U'/>", Input::KeyShiftTab, Input::KeyWheelUp},
    };
    for (const auto &c : cases) {
        for (const char *from : {"a", "far", "near"}) {
            SCOPED_TRACE(std::string(c.name) + " from " + from);
            uint32_t reached[2] = {0, 0};
            std::string log[2];
            for (int pass = 0; pass < 2; ++pass) {
                Load(std::string(kFocusGrid) + "<animation><item value='a'><clickable/>" + c.aEvents +
                     "<key value='0'/></item><item value='far'><clickable/></item><item value='near'><clickable/>"
                     "</item></animation>");
                Animation().SetFocus(Animation().FindItem(from));
                Frame({}, pass == 0 ? c.wheel : c.tab);
                EXPECT_EQ(m_input.GetKey(), 0);
                Layout_AnimationItem *focus = Animation().GetFocus();
                reached[pass] = focus ? focus->GetNameHash() : 0;
                log[pass] = Var("log");
                Frame({}, 0);
            }
            EXPECT_EQ(reached[1], reached[0]);
            EXPECT_EQ(log[1], log[0]);
        }
    }
}

// Tab in a field being edited ends the edit, keeping its text, and moves on as the wheel does: what was typed before
// it stays in the field and what comes after it goes into the next field, also when all of it is typed within one
// frame (the Tab's key does not step the focus a second time). Shift+Tab goes back. Typed after a Tab that reached a
// button, the text is dropped.
TEST_F(LayoutInput, TabInAFieldBeingEditedMovesTheTypingToTheNextField) {
    RalTesting::GlRecorder gl;
    // The name field, the mail field below it and a button below that.
    Load("<setvar id='name' value=''/><setvar id='mail' value=''/>"
         "<item id='f'><position value='0,0'/><size value='100,20'/><alpha value='1'/><text value='$name'/></item>"
         "<item id='g'><position value='0,50'/><size value='100,20'/><alpha value='1'/><text value='$mail'/></item>"
         "<item id='b'><position value='0,100'/><size value='100,20'/><alpha value='1'/></item>"
         "<animation><item value='f'><clickable/><editable value='64'/></item>"
         "<item value='g'><clickable/><editable value='64'/></item><item value='b'><clickable/><key value='0'/>"
         "</item></animation>");
    Layout_AnimationItem *name = Animation().FindItem("f");
    Layout_AnimationItem *mail = Animation().FindItem("g");
    Layout_AnimationItem *button = Animation().FindItem("b");
    Frame({});
    ASSERT_EQ(Animation().GetEditFocus(), name);
    // Typed within one frame as the host passes it: every character queued, the Tabs also as the frame's key.
    auto type = [&](const std::vector<uint32_t> &typed) {
        int key = 0;
        for (const uint32_t ch : typed) {
            TextInput_SetPendingChar(ch, 0);
            if (ch == '\t' || ch == TextInput_ShiftTab)
                key = ch == '\t' ? Input::KeyTab : Input::KeyShiftTab;
        }
        Frame({}, key);
        for (size_t i = 0; i < typed.size(); ++i)
            m_layout->Draw();
        Frame({});
        m_layout->Draw();
    };
    auto chars = [](const char *text) { return std::vector<uint32_t>(text, text + std::strlen(text)); };

    type(chars("Wren\twren@example.org"));
    EXPECT_EQ(Var("name"), "Wren");
    EXPECT_EQ(Var("mail"), "wren@example.org");
    EXPECT_EQ(Animation().GetFocus(), mail);
    EXPECT_EQ(Animation().GetEditFocus(), mail);

    std::vector<uint32_t> back = chars("x");
    back.push_back(TextInput_ShiftTab);
    back.push_back('!');
    type(back);
    EXPECT_EQ(Var("mail"), "wren@example.orgx");
    EXPECT_EQ(Var("name"), "Wren!");
    EXPECT_EQ(Animation().GetFocus(), name);
    EXPECT_EQ(Animation().GetEditFocus(), name);

    // Tab alone, one frame: the edit ends with its text and the mail field has the focus, not yet edited.
    type(chars("\t"));
    EXPECT_EQ(Animation().GetFocus(), mail);
    EXPECT_EQ(Animation().GetEditFocus(), nullptr);
    EXPECT_EQ(Var("name"), "Wren!");

    // From the mail field, being edited again, onto the button: what follows the Tab is dropped, and the mail field
    // that Shift+Tab reaches again takes none of it.
    type(chars("?\tzz"));
    EXPECT_EQ(Animation().GetFocus(), button);
    EXPECT_EQ(Animation().GetEditFocus(), nullptr);
    type({TextInput_ShiftTab});
    EXPECT_EQ(Animation().GetFocus(), mail);
    EXPECT_EQ(Animation().GetEditFocus(), nullptr);
    EXPECT_EQ(Var("mail"), "wren@example.orgx?");
    EXPECT_EQ(Var("name"), "Wren!");

    // From a field not being edited, a Shift+Tab first in a burst: the characters after it go into the field it
    // reaches, and the focus moves once.
    type({TextInput_ShiftTab, 'B', 'o'});
    EXPECT_EQ(Animation().GetFocus(), name);
    EXPECT_EQ(Animation().GetEditFocus(), name);
    EXPECT_EQ(Var("name"), "Wren!Bo");
    EXPECT_EQ(Var("mail"), "wren@example.orgx?");
}

TEST_F(LayoutInput, AnimationItemWithoutLayoutItemIsSafeEverywhere) {
    RalTesting::GlRecorder gl;
    Load("<animation><item value='ghost'><clickable/><editable value='4'/><on_click id='log' value='.C'/>"
         "<key value='0'><alpha value='1'/><size value='50,50'/><position value='0,0'/></key></item></animation>");
    Frame({});
    Frame({Down(10, 10)});
    Frame({Up(10, 10)});
    EXPECT_EQ(Var("log"), "C");
    EXPECT_EQ(Animation().GetEditFocus(), Animation().FindItem("ghost"));
    TextInput_SetPendingChar('q', 0);
    EXPECT_TRUE(m_layout->Draw());
    Frame({}, Input::KeyEnter);
    EXPECT_EQ(Var("log"), "CC");
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(LayoutInput, OnlyWebAddressesOpenFromAClick) {
    const struct {
        const char *url;
        bool opened;
    } cases[] = {
        {"https://example.org/x", true}, {"http://example.org", true}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},  {"example.org", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        g_opened.clear();
        Load(Button("", c.url));
        Frame({Down(150, 125)});
        Frame({Up(150, 125)});
        EXPECT_EQ(Var("log"), "ELC");
        ASSERT_EQ(g_opened.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(g_opened[0], c.url);
        }
    }
}

TEST_F(LayoutInput, StartDelayHoldsInputAndDrawingBack) {
    RalTesting::GlRecorder gl;
    Load("<item id='b'><position value='100,100'/><size value='100,50'/><alpha value='1'/></item>"
         "<animation><start_delay value='1.5'/><item value='b'><on_enter id='log' value='.E'/>"
         "<callback value='drawn'/><key value='0'/></item></animation>");
    int callbacks = 0;
    struct Counter {
        int *n;
        void Called(Layout_Object *, const StringDyn &) { ++*n; }
    } counter{&callbacks};
    m_layout->SetCallback(Closure_2<Layout_Object *, const StringDyn &>(&counter, &Counter::Called));
    Frame({Down(150, 125)}, 0, 1.0f);
    Frame({Up(150, 125)}, 0, 0.25f);
    m_layout->Draw();
    EXPECT_EQ(Var("log"), "");
    EXPECT_EQ(callbacks, 0);
    Frame({}, 0, 0.5f); // the layout clock passes 1.5
    Frame({Down(150, 125)});
    m_layout->Draw();
    EXPECT_EQ(Var("log"), "E");
    EXPECT_EQ(callbacks, 1);
}

} // namespace
