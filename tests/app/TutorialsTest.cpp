// Tutorial tests: the window is laid out on the recording layout port (its macro text and variables are read back),
// measured with DejaVu as "tut_font" on an offscreen context. Each test runs in its own process under ctest.
#include "app/Tutorials.h"

#include "../graphics/TextTestSupport.h"
#include "HostTestSupport.h"
#include "app/GameManager.h"
#include "assets/Resources.h"
#include "foundation/Files.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace HostTesting;

namespace {

constexpr uint32_t ArrowTag = 0x1234;

// The five macro values of a window text, in the order they are written.
struct Macros {
    float x = 0, y = 0, width = 0, height = 0, wrap = 0;
};

Macros ReadMacros(const std::string &text) {
    Macros m;
    std::sscanf(
        text.c_str(),
        "#define tut_window_x\n%f\n#enddef\n\n#define tut_window_y\n%f\n#enddef\n\n#define tut_window_width\n%f\n"
        "#enddef\n\n#define tut_window_height\n%f\n#enddef\n\n#define tut_word_wrap\n%f\n",
        &m.x, &m.y, &m.width, &m.height, &m.wrap);
    return m;
}

class Tutorials : public ::testing::Test {
protected:
    void SetUp() override {
        dataFolder = UseFreshDataHome();
        InstallFakeClock();
        char folder[] = "/tmp/qv_tutorial_res_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        ASSERT_EQ(chdir(folder), 0);
        QV::CreateFolder("res");
        WriteWindowFile("<layout/>");
        ASSERT_TRUE(TextTesting::OpenContext(64, 64));
        manager = QV::GameManager::Instance();
        manager->GetResources()->Add("tut_font", TextTesting::DejaVuPath(), 4);
        tutorials = QV::Tutorials::GetInstance();
        screen = new RecordingScreen(1, "A");
        manager->AddState(screen);
        manager->Update();
        manager->Render();
        main = Find("A.main");
        main->coords[3] = main->view[3] = 800.0f;
    }
    void TearDown() override {
        tutorials->RemoveAll();
        manager->GetStates().DeleteAll();
    }

    static void WriteWindowFile(const char *text) {
        QV::StringDyn body(text);
        QV::WriteTextFile(body, "res/layout_tutorial_item.xml");
    }
    FakeLayout *Find(const std::string &file) {
        for (FakeLayout *layout : port.live)
            if (layout->file == file)
                return layout;
        return nullptr;
    }
    QV::Tutorial_Item *AddItem(uint32_t id, int screenId, const char *first, const char *second, uint32_t tag = 0) {
        QV::Tutorial_Item *item = new QV::Tutorial_Item();
        item->id = id;
        item->screenId = screenId;
        item->firstTextKey.Assign(first);
        item->secondTextKey.Assign(second);
        item->arrowTargetTag = tag;
        tutorials->AddItem(item);
        return item;
    }
    FakeLayout *Window() { return Fake(tutorials->GetWindow()); }
    // Opens the window for an item queued over the screen's main layout.
    FakeLayout *Open(QV::Tutorial_Item *item) {
        tutorials->Enqueue(item, nullptr);
        tutorials->Update(0.0f, &manager->GetInput(), nullptr);
        return Window();
    }

    std::string dataFolder;
    FakeLayoutPort port;
    QV::GameManager *manager = nullptr;
    QV::Tutorials *tutorials = nullptr;
    RecordingScreen *screen = nullptr;
    FakeLayout *main = nullptr;
};

} // namespace

TEST_F(Tutorials, ArrowStraightBelowTheCentre) {
    main->hasTagged = true;
    main->tag = ArrowTag;
    main->taggedX = 240.0f;
    main->taggedY = 700.0f;
    QV::Tutorial_Item *item = AddItem(1, 1, "Tap here", "to fly", ArrowTag);
    FakeLayout *window = Open(item);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(item->done);
    // Values from tutorials_golden.py.
    EXPECT_EQ(window->Variable("tut_arrow_angle"), "180.000000");
    EXPECT_EQ(window->Variable("tut_arrow_offset_y"), "-90.509666");
    EXPECT_EQ(window->Variable("tut_arrow_visible"), "1");
    EXPECT_EQ(window->Variable("tut_arrow_x"), "240.000000");
    EXPECT_EQ(window->Variable("tut_arrow_y"), "700.000000");
    EXPECT_EQ(window->Variable("tut_text"), "Tap here\n\nto fly");
    EXPECT_EQ(window->text.substr(window->text.size() - 9), "<layout/>");

    // Centred horizontally on the target, its bottom edge the arrow's diagonal above it; borders 64 by default and
    // the wrap width 0.4 of the layout's width less the border.
    const Macros m = ReadMacros(window->text);
    EXPECT_FLOAT_EQ(m.wrap, 0.4f * 480.0f - 64.0f);
    EXPECT_GT(m.width, 64.0f);
    EXPECT_GT(m.height, 64.0f);
    EXPECT_NEAR(m.x, 240.0f - m.width * 0.5f, 1e-3f);
    EXPECT_NEAR(m.y, 700.0f - 181.019333f - m.height, 1e-3f);
    // The window takes the target layout's view.
    EXPECT_FLOAT_EQ(window->coords[3], 800.0f);
    EXPECT_EQ(tutorials->GetState(), 0u);
}

TEST_F(Tutorials, ArrowItemSizeAndClampingIntoTheViewArea) {
    port.nextHasArrow = true;
    port.nextArrowW = 400.0f;
    port.nextArrowH = 300.0f;
    port.nextBorderX = 20.0f;
    port.nextBorderY = 10.0f;
    main->hasTagged = true;
    main->tag = ArrowTag;
    main->taggedX = 200.0f;
    main->taggedY = 400.0f;
    FakeLayout *window = Open(AddItem(1, 1, "", "Left", ArrowTag));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Variable("tut_arrow_angle"), "-90.000000");
    EXPECT_EQ(window->Variable("tut_arrow_offset_x"), "282.842712");
    EXPECT_EQ(window->Variable("tut_text"), "Left"); // no blank line without a first text
    const Macros m = ReadMacros(window->text);
    EXPECT_FLOAT_EQ(m.wrap, 0.4f * 480.0f - 20.0f);
    EXPECT_FLOAT_EQ(m.x, 480.0f - m.width); // pushed past the right edge: clamped
    EXPECT_FLOAT_EQ(m.y, 400.0f);           // a level arrow puts the window's top edge on the target's line
}

TEST_F(Tutorials, WithoutTargetTheWindowIsCentred) {
    FakeLayout *window = Open(AddItem(1, 1, "%%a", "%%b", ArrowTag)); // the tag names no item
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Variable("tut_text"), "%a\n\n%b"); // both scratch results survive the join
    EXPECT_EQ(window->Variable("tut_arrow_visible"), "0");
    EXPECT_EQ(window->Variable("tut_arrow_angle"), "0.000000");
    const Macros m = ReadMacros(window->text);
    EXPECT_FLOAT_EQ(m.x, (480.0f - m.width) * 0.5f);
    EXPECT_FLOAT_EQ(m.y, (800.0f - m.height) * 0.5f);
}

TEST_F(Tutorials, HintIsDoneEvenWhenItsWindowCannotOpen) {
    unlink("res/layout_tutorial_item.xml");
    QV::Tutorial_Item *item = AddItem(1, 1, "a", "b");
    EXPECT_EQ(Open(item), nullptr);
    EXPECT_TRUE(item->done);
    EXPECT_EQ(tutorials->GetQueueCount(), 0u);
}

TEST_F(Tutorials, QueueRules) {
    RecordingScreen *child = new RecordingScreen(10, "C", false);
    screen->GetChildren().Add(child);
    QV::Input *input = &manager->GetInput();

    // A hint for a sub-screen that is not open is dropped, not done.
    QV::Tutorial_Item *forChild = AddItem(1, 10, "a", "b");
    tutorials->Enqueue(forChild, nullptr);
    EXPECT_FALSE(tutorials->Update(0.0f, input, nullptr));
    EXPECT_EQ(tutorials->GetQueueCount(), 0u);
    EXPECT_FALSE(forChild->done);

    // A hint for the top-level screen waits while a sub-screen is open.
    screen->GetChildren().ChangeTo(10);
    QV::Tutorial_Item *forTop = AddItem(2, 1, "a", "b");
    tutorials->Enqueue(forTop, nullptr);
    tutorials->Enqueue(forTop, nullptr); // queued once
    EXPECT_FALSE(tutorials->Update(0.0f, input, nullptr));
    EXPECT_EQ(tutorials->GetQueueCount(), 1u);

    // A hint queued for another target layout is dropped when asked with this one.
    tutorials->ClearQueue();
    tutorials->Enqueue(forChild, main == nullptr ? nullptr : reinterpret_cast<QV::Layout *>(main));
    EXPECT_FALSE(tutorials->Update(0.0f, input, nullptr));
    EXPECT_EQ(tutorials->GetQueueCount(), 0u);

    // The sub-screen's hint opens over the sub-screen once it is current.
    manager->Update();
    tutorials->Enqueue(forChild, nullptr);
    EXPECT_TRUE(tutorials->Update(0.0f, input, nullptr));
    EXPECT_TRUE(forChild->done);
    EXPECT_NE(Window(), nullptr);
}

TEST_F(Tutorials, TriggerQueuesTheFirstDueHint) {
    struct Due {
        uint32_t wanted;
        bool Check(QV::Tutorial_Item *item) { return item->id == wanted; }
    } due{3};
    AddItem(2, 1, "a", "b");
    QV::Tutorial_Item *third = AddItem(3, 1, "c", "d");
    tutorials->SetTrigger(QV::Tutorials::Trigger(&due, &Due::Check));
    EXPECT_TRUE(tutorials->Update(0.0f, &manager->GetInput(), nullptr));
    EXPECT_TRUE(third->done);
    tutorials->SetTrigger(QV::Tutorials::Trigger());
}

TEST_F(Tutorials, FadesInWaitsForInputAndFadesOut) {
    QV::Tutorial_Item *item = AddItem(1, 1, "a", "b");
    item->blocksInput = true;
    Open(item);
    QV::Input &input = manager->GetInput();
    ASSERT_TRUE(tutorials->IsShowing());

    // The manager passes the measured step before clamping: 0.2 s fades in half way while the screen gets 0.05 s.
    float screenDt = 0.0f;
    screen->onUpdate = [&](RecordingScreen *s) { screenDt = s->GetDt(); };
    manager->ResetTimers();
    for (int i = 0; i < 3; ++i)
        tutorials->Update(0.0f, &input, nullptr); // keep the window where it is while the fixed steps pass
    for (int i = 0; i < 3; ++i) {
        AdvanceClockMs(0.0);
        manager->Update();
    }
    const float before = tutorials->GetFade();
    Log().clear();
    AdvanceClockMs(200.0);
    manager->Update();
    EXPECT_NEAR(tutorials->GetFade() - before, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(screenDt, 0.05f);
    EXPECT_FALSE(Log().empty());
    EXPECT_EQ(Find("A.main")->updateHadInput.back(), false); // a blocking hint withholds input from the screens

    tutorials->Update(0.4f, &input, nullptr);
    EXPECT_FLOAT_EQ(tutorials->GetFade(), 1.0f);
    EXPECT_EQ(tutorials->GetState(), 1u);
    tutorials->Update(0.1f, &input, nullptr); // nothing pressed: waits for the next input
    EXPECT_EQ(tutorials->GetState(), 2u);
    QV::InputEvent press;
    press.type = QV::InputEvent::Down;
    press.id = QV::InputEvent::LeftButton;
    input.AddPointerEvent(press);
    tutorials->Update(0.1f, &input, nullptr);
    EXPECT_EQ(tutorials->GetState(), 3u);
    tutorials->Update(0.1f, &input, nullptr);
    EXPECT_FLOAT_EQ(tutorials->GetFade(), 0.75f);
    tutorials->Update(0.3f, &input, nullptr);
    EXPECT_EQ(tutorials->GetWindow(), nullptr);
    EXPECT_FALSE(tutorials->IsShowing());
}

// The step that ends a fade-out showed a window, so it reports one; a hint that opens in that same step also gets the
// step's own update, after the zero step it opened with.
TEST_F(Tutorials, StepThatEndsTheFadeOutReportsTheWindowAndUpdatesTheNextHint) {
    QV::Input *input = &manager->GetInput();
    QV::Tutorial_Item *first = AddItem(1, 1, "a", "b");
    ASSERT_NE(Open(first), nullptr);
    tutorials->Dismiss();
    EXPECT_TRUE(tutorials->Update(0.5f, input, nullptr));
    EXPECT_EQ(tutorials->GetWindow(), nullptr);
    EXPECT_FALSE(tutorials->Update(0.5f, input, nullptr)); // nothing showed, nothing queued

    ASSERT_NE(Open(AddItem(2, 1, "c", "d")), nullptr);
    QV::Tutorial_Item *next = AddItem(3, 1, "e", "f");
    tutorials->Enqueue(next, nullptr);
    tutorials->Dismiss();
    EXPECT_TRUE(tutorials->Update(0.5f, input, nullptr));
    EXPECT_TRUE(next->done);
    ASSERT_NE(tutorials->GetWindow(), nullptr);
    EXPECT_EQ(Window()->updates, (std::vector<float>{0.0f, 0.5f}));
    EXPECT_FLOAT_EQ(Window()->alpha, 0.0f);
    EXPECT_EQ(tutorials->GetState(), 0u);
}

TEST_F(Tutorials, TargetLayoutFreezesTheStepAndTopLevelSwitchesDismiss) {
    QV::Layout *target = reinterpret_cast<QV::Layout *>(main);
    QV::Tutorial_Item *item = AddItem(1, 1, "a", "b");
    tutorials->Enqueue(item, target);
    EXPECT_TRUE(tutorials->Update(0.3f, &manager->GetInput(), target));
    EXPECT_FLOAT_EQ(tutorials->GetFade(), 0.0f); // dt := 0 with a target layout
    EXPECT_TRUE(tutorials->Update(0.3f, &manager->GetInput(), nullptr));
    EXPECT_FLOAT_EQ(tutorials->GetFade(), 0.75f);

    manager->AddState(new RecordingScreen(2, "B", false));
    tutorials->Enqueue(AddItem(2, 2, "c", "d"), nullptr);
    manager->ChangeState(2);
    Find("A.exit")->finished = 1;
    manager->Render();
    manager->Update();
    EXPECT_EQ(tutorials->GetState(), 3u);
    EXPECT_EQ(tutorials->GetQueueCount(), 0u);
}

TEST_F(Tutorials, ProgressFileRoundTrip) {
    const std::string path = dataFolder + "tutorials.dat";
    tutorials->Save();
    tutorials->Load();
    EXPECT_FALSE(FileExists(path)); // no registered items: no file

    QV::Tutorial_Item *first = AddItem(7, 1, "a", "b");
    QV::Tutorial_Item *second = AddItem(9, 1, "c", "d");
    second->done = true;
    tutorials->Save();
    QV::StringDyn text;
    ASSERT_TRUE(QV::ReadTextFile(path.c_str(), text));
    EXPECT_STREQ(text.c_str(), "<tutorials><item id=\"7\" value=\"0\"/><item id=\"9\" value=\"1\"/></tutorials>");

    second->done = false;
    first->done = true;
    tutorials->Load();
    EXPECT_FALSE(first->done);
    EXPECT_TRUE(second->done);

    // Unknown ids are ignored.
    QV::StringDyn other("<tutorials><item id=\"8\" value=\"1\"/><item id=\"7\" value=\"1\"/></tutorials>");
    QV::WriteTextFile(other, path.c_str());
    tutorials->Load();
    EXPECT_TRUE(first->done);
    EXPECT_TRUE(second->done);
}
