// Desktop host tests on a window double: events are handed in through its queue and its calls are recorded. Each
// test runs in its own process under ctest (the game manager is a process singleton).
#include "app/Kpw_mainform.h"

#include "../graphics/RalRecordingGl.h"
#include "HostTestSupport.h"
#include "app/GameManager.h"
#include "app/HostWindow.h"
#include "foundation/Desktop.h"
#include "foundation/Settings.h"
#include "graphics/Context.h"
#include "input/TextInput.h"

#include <gtest/gtest.h>

#include <deque>

using namespace HostTesting;
using QV::Platform::WindowEvent;
using QV::Platform::WindowEventType;

namespace {

class FakeWindow : public QV::HostWindow {
public:
    bool Open(const char *caption, int width, int height) override {
        this->caption = caption;
        clientW = width;
        clientH = height;
        return openResult;
    }
    void Close() override {}
    bool CreateContext() override { return contextResult; }
    void DestroyContext() override { ++contextDestroyed; }
    void GetClientSize(int *width, int *height) override {
        *width = clientW;
        *height = clientH;
    }
    void SetClientSize(int width, int height) override {
        clientW = width;
        clientH = height;
        bounds[2] = bounds[0] + width;
        bounds[3] = bounds[1] + height;
    }
    void GetBounds(int rect[4]) override { std::copy(bounds, bounds + 4, rect); }
    void SetBounds(const int rect[4]) override {
        std::copy(rect, rect + 4, bounds);
        clientW = rect[2] - rect[0];
        clientH = rect[3] - rect[1];
    }
    void GetMonitorBounds(int rect[4]) override { std::copy(monitor, monitor + 4, rect); }
    bool IsOnAnyDisplay(const int rect[4]) override {
        return rect[0] < monitor[2] && rect[2] > monitor[0] && rect[1] < monitor[3] && rect[3] > monitor[1];
    }
    void SetFullscreen(bool on) override {
        fullscreen = on;
        if (on)
            SetBounds(monitor);
    }
    bool IsActive() override { return active; }
    bool PollEvent(WindowEvent *event) override {
        if (events.empty())
            return false;
        *event = events.front();
        events.pop_front();
        return true;
    }
    void WarpMouse(int x, int y) override { warps.push_back({x, y}); }
    void SetScreenSaverAllowed(bool allowed) override { screenSaver.push_back(allowed); }

    void Push(WindowEventType type, int x = 0, int y = 0) {
        WindowEvent e;
        e.type = type;
        e.x = x;
        e.y = y;
        events.push_back(e);
    }
    void PushChar(unsigned character) {
        WindowEvent e;
        e.type = WindowEventType::TextChar;
        e.character = character;
        events.push_back(e);
    }
    void PushWheel(int delta) {
        WindowEvent e;
        e.type = WindowEventType::MouseWheel;
        e.wheel = delta;
        events.push_back(e);
    }
    void PushFullscreen(bool on) {
        WindowEvent e;
        e.type = WindowEventType::AppMessage;
        e.message = QV::RAL::FullscreenMessage;
        e.wParam = on ? 1 : 0;
        events.push_back(e);
    }

    std::string caption;
    bool openResult = true;
    bool contextResult = true;
    int contextDestroyed = 0;
    int clientW = 0, clientH = 0;
    int bounds[4] = {100, 50, 100, 50};
    int monitor[4] = {0, 0, 1920, 1080};
    bool fullscreen = false;
    bool active = true;
    std::deque<WindowEvent> events;
    std::vector<std::pair<int, int>> warps;
    std::vector<bool> screenSaver;
};

class Host : public ::testing::Test {
protected:
    void SetUp() override {
        dataFolder = UseFreshDataHome();
        InstallFakeClock();
        g_appInit = [this](QV::GameManager *manager) {
            screen = new RecordingScreen(1, "A");
            screen->onUpdate = [](RecordingScreen *s) {
                Log().push_back("input.key:" + std::to_string(QV::GameManager::Instance()->GetInput().GetKey()));
            };
            manager->AddState(screen);
        };
    }
    void TearDown() override {
        g_appInit = nullptr;
        QV::GameManager::Instance()->GetStates().DeleteAll(); // while the recording port still knows the layouts
    }

    std::vector<std::string> KeysSeen() {
        std::vector<std::string> keys;
        for (const std::string &e : Log())
            if (e.rfind("input.key:", 0) == 0 || e.rfind("A.key:", 0) == 0)
                keys.push_back(e);
        Log().clear();
        return keys;
    }

    std::string dataFolder;
    RalTesting::GlRecorder gl;
    FakeLayoutPort port;
    FakeWindow window;
    RecordingScreen *screen = nullptr;
};

} // namespace

TEST_F(Host, ConstructionSizesTheDrawingAreaAndRegistersTheScreens) {
    QV::TKPW_MainForm1 form(&window);
    EXPECT_EQ(window.caption, "Skimwing");
    EXPECT_EQ(window.clientW, 960);
    EXPECT_EQ(window.clientH, 640);
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), 960);
    EXPECT_DOUBLE_EQ(form.GetAspect(), 1.5); // the first aspect item, "3 : 2"
    EXPECT_EQ(QV::GameManager::Instance()->GetStates().GetNext(), screen);
    form.ComboBox1Select("0 x 480"); // not two non-zero numbers: nothing changes
    form.ComboBox2Select("0 : 3");
    EXPECT_EQ(window.clientW, 960);
    EXPECT_DOUBLE_EQ(form.GetAspect(), 1.5);
}

TEST_F(Host, EnterSendsKey3ThisTurnAndKey0TheNext) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    ASSERT_TRUE(form.RunTurn());
    Log().clear();
    window.PushChar(13);
    ASSERT_TRUE(form.RunTurn());
    EXPECT_EQ(KeysSeen(), (std::vector<std::string>{"A.key:3", "input.key:3"}));
    ASSERT_TRUE(form.RunTurn());
    EXPECT_EQ(KeysSeen(), std::vector<std::string>{"input.key:0"});
    window.PushChar(27);
    ASSERT_TRUE(form.RunTurn());
    EXPECT_EQ(KeysSeen(), (std::vector<std::string>{"A.key:2", "input.key:2"}));
}

TEST_F(Host, WheelPassesOneStepPerTurnByItsLastSign) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    form.RunTurn();
    Log().clear();
    window.PushWheel(120);
    window.PushWheel(-240);
    form.RunTurn();
    EXPECT_EQ(KeysSeen(), (std::vector<std::string>{"A.key:5", "input.key:5"}));
    window.PushWheel(1);
    form.RunTurn();
    EXPECT_EQ(KeysSeen(), (std::vector<std::string>{"A.key:4", "input.key:4"}));
    form.RunTurn();
    EXPECT_EQ(KeysSeen(), std::vector<std::string>{"input.key:0"});
}

TEST_F(Host, InactiveWindowPassesNoKeysOrTyping) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    form.RunTurn();
    window.active = false;
    Log().clear();
    window.PushChar(13);
    window.PushWheel(-1);
    form.RunTurn();
    std::vector<std::string> keys = KeysSeen();
    EXPECT_EQ(keys, std::vector<std::string>{"input.key:0"}); // the input keeps its state; nothing new arrives
}

TEST_F(Host, TypedCharacterReachesTextEntryByItsLow8Bits) {
    QV::TKPW_MainForm1 form(&window);
    QV::TextInput_SetField(1);
    QV::TextInput_SetText("");
    form.FormKeyPress(0x20AC);
    QV::StringDyn text;
    EXPECT_EQ(QV::TextInput_Poll(text), 0xAC);
    form.FormKeyPress('x' + 0x100);
    EXPECT_EQ(QV::TextInput_Poll(text), 'x');
    EXPECT_STREQ(text.c_str(), "x");
    QV::TextInput_SetField(0);
}

TEST_F(Host, MouseEventsBecomePointerEvents) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    form.RunTurn();
    QV::Input &input = QV::GameManager::Instance()->GetInput();
    form.OpenGLPanel1MouseDown(100, 200, 1);
    ASSERT_NE(input.FindPointer(1), nullptr);
    EXPECT_TRUE(input.FindPointer(1)->IsDown());
    form.OnMouseMove(110, 210, true);
    EXPECT_EQ(input.FindPointer(1)->GetLastType(), QV::InputEvent::Drag);
    form.OpenGLPanel1MouseUp(110, 210, 1);
    EXPECT_FALSE(input.FindPointer(1)->IsDown());

    // Captured mouse: relative moves, the cursor goes back to the centre, and its echo adds nothing.
    QV::RAL::SetMouseMode(QV::RAL::MouseMode_Captured);
    form.OnMouseMove(500, 300, false);
    ASSERT_EQ(window.warps.size(), 1u);
    EXPECT_EQ(window.warps[0], std::make_pair(480, 320));
    const QV::InputEvent *move = input.FindPointer(-1) ? input.FindPointer(-1)->GetEvent(2, false) : nullptr;
    ASSERT_NE(move, nullptr);
    // The movement from the last position (110, 210), in pixels before the input's own scaling.
    EXPECT_FLOAT_EQ(move->position.x / move->position.y, (500.0f - 110.0f) / (300.0f - 210.0f));
    form.OnMouseMove(480, 320, false);
    EXPECT_EQ(window.warps.size(), 1u);
    QV::RAL::SetMouseMode(QV::RAL::MouseMode_Normal);
}

TEST_F(Host, FullScreenStoresTheWindowRectangleAndLeavingRestoresIt) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    form.RunTurn();
    const int before[4] = {window.bounds[0], window.bounds[1], window.bounds[2], window.bounds[3]};
    window.PushFullscreen(true);
    form.RunTurn();
    EXPECT_TRUE(window.fullscreen);
    EXPECT_EQ(window.clientW, 1920);
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), 1920);
    window.PushFullscreen(false);
    form.RunTurn();
    EXPECT_FALSE(window.fullscreen);
    EXPECT_EQ(std::vector<int>(window.bounds, window.bounds + 4), std::vector<int>(before, before + 4));
}

TEST_F(Host, LeavingFullScreenWithoutStoredRectangleGivesTheMonitorCorner) {
    QV::TKPW_MainForm1 form(&window);
    window.monitor[0] = 1920;
    window.monitor[2] = 3840;
    form.SetFullScreen(false);
    EXPECT_EQ(std::vector<int>(window.bounds, window.bounds + 4), (std::vector<int>{1920, 0, 2944, 768}));
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), 1024);
}

TEST_F(Host, StoredRectangleOffEveryDisplayIsNotRestored) {
    QV::TKPW_MainForm1 form(&window);
    const int offscreen[4] = {5000, 5000, 5960, 5640};
    QV::GameManager::Instance()->SaveWindowRect(offscreen);
    QV::GameManager::Instance()->GetSettings()->SaveTo((dataFolder + "settings.dat").c_str());
    const int before[4] = {window.bounds[0], window.bounds[1], window.bounds[2], window.bounds[3]};
    form.FormShow();
    EXPECT_EQ(std::vector<int>(window.bounds, window.bounds + 4), std::vector<int>(before, before + 4));

    const int visible[4] = {20, 30, 820, 630};
    QV::GameManager::Instance()->SaveWindowRect(visible);
    QV::GameManager::Instance()->GetSettings()->SaveTo((dataFolder + "settings.dat").c_str());
    form.FormShow();
    EXPECT_EQ(std::vector<int>(window.bounds, window.bounds + 4), std::vector<int>(visible, visible + 4));
}

TEST_F(Host, CloseInFullScreenKeepsTheStoredRectangle) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    form.RunTurn();
    const int windowed[4] = {window.bounds[0], window.bounds[1], window.bounds[2], window.bounds[3]};
    window.PushFullscreen(true);
    form.RunTurn();
    window.Push(WindowEventType::Quit);
    EXPECT_FALSE(form.RunTurn());
    EXPECT_TRUE(form.IsClosed());
    EXPECT_FALSE(QV::GameManager::Instance()->IsRunning());
    EXPECT_EQ(window.contextDestroyed, 1);
    QV::Settings saved;
    ASSERT_TRUE(saved.LoadFrom((dataFolder + "settings.dat").c_str()));
    EXPECT_EQ(saved.GetValue("window_left").ToInt(), windowed[0]);
    EXPECT_EQ(saved.GetValue("window_right").ToInt(), windowed[2]);
}

TEST_F(Host, CloseWhenTheManagerStoppedSavesTheRectangleToo) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    form.RunTurn();
    screen->onUpdate = [](RecordingScreen *) { QV::GameManager::Instance()->Shutdown(false); };
    EXPECT_FALSE(form.RunTurn()); // the idle turn closes the form once the manager stopped
    QV::Settings saved;
    ASSERT_TRUE(saved.LoadFrom((dataFolder + "settings.dat").c_str()));
    EXPECT_EQ(saved.GetValue("window_right").ToInt(), window.bounds[2]);
}

TEST_F(Host, CloseDuringStartUpWritesNothing) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    window.Push(WindowEventType::Quit);
    EXPECT_FALSE(form.RunTurn());
    EXPECT_FALSE(QV::GameManager::Instance()->IsRunning());
    EXPECT_FALSE(FileExists(dataFolder + "settings.dat"));
    EXPECT_FALSE(FileExists(dataFolder + "tutorials.dat"));
    EXPECT_EQ(port.leaderboardSaves, 0);
    EXPECT_EQ(g_appSaveCalls, 0);
}

TEST_F(Host, DecliningTheDriverWarningEndsThroughTheClosePath) {
    window.contextResult = false;
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    EXPECT_TRUE(form.IsClosed());
    EXPECT_FALSE(form.RunTurn());
    EXPECT_FALSE(QV::GameManager::Instance()->IsRunning());
}

TEST_F(Host, DisplaySleepFlagDrivesTheScreenSaver) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    form.RunTurn();
    QV::SetScreenSleepAllowed(0);
    form.RunTurn();
    form.RunTurn();
    QV::SetScreenSleepAllowed(1);
    form.RunTurn();
    EXPECT_EQ(window.screenSaver, (std::vector<bool>{true, false, true}));
}
