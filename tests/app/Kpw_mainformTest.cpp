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
#include "tests/support/TextFiles.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

using namespace HostTesting;
using QV::Platform::WindowEvent;
using QV::Platform::WindowEventType;

namespace {

class FakeWindow : public QV::HostWindow {
public:
    bool Open(const char *caption, int width, int height, bool fullscreen) override {
        this->caption = caption;
        clientW = width;
        clientH = height;
        openedFullscreen = fullscreen;
        if (fullscreen && !fullscreenFails)
            TakeMonitor();
        return openResult;
    }
    void Close() override {}
    bool CreateContext() override { return contextResult; }
    void DestroyContext() override { ++contextDestroyed; }
    void GetClientSize(int *width, int *height) override {
        *width = clientW;
        *height = clientH;
    }
    // While full screen, as the desktop window does, the size and bounds setters change only the place to go back
    // to (not modelled further: the form gives the windowed bounds itself when it leaves full screen).
    void SetClientSize(int width, int height) override {
        if (fullscreen)
            return;
        clientW = width;
        clientH = height;
        bounds[2] = bounds[0] + width;
        bounds[3] = bounds[1] + height;
    }
    void GetBounds(int rect[4]) override { std::copy(bounds, bounds + 4, rect); }
    void SetBounds(const int rect[4]) override {
        if (fullscreen)
            return;
        std::copy(rect, rect + 4, bounds);
        clientW = rect[2] - rect[0];
        clientH = rect[3] - rect[1];
    }
    void GetMonitorBounds(int rect[4]) override { std::copy(monitor, monitor + 4, rect); }
    bool IsOnAnyDisplay(const int rect[4]) override {
        return rect[0] < monitor[2] && rect[2] > monitor[0] && rect[1] < monitor[3] && rect[3] > monitor[1];
    }
    // The monitor's usable area: all of it but a panel of `panel` pixels at its top.
    int GetDisplayAreas(int areas[][4], int most) override {
        if (!areasKnown || most < 1)
            return 0;
        std::copy(monitor, monitor + 4, areas[0]);
        areas[0][1] += panel;
        return 1;
    }
    int GetTitleBarHeight() override { return titleBar; }
    void Show() override {
        ++shown;
        fullscreenWhenShown = fullscreen;
    }
    void SetFullscreen(bool on) override {
        ++fullscreenSwitches;
        if (on && fullscreenFails)
            return;
        fullscreen = on;
        if (on)
            TakeMonitor();
    }
    bool IsFullscreen() override { return fullscreen; }
    void TakeMonitor() {
        fullscreen = true;
        std::copy(monitor, monitor + 4, bounds);
        clientW = monitor[2] - monitor[0];
        clientH = monitor[3] - monitor[1];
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
    void PushChar(unsigned character, bool repeat = false) {
        WindowEvent e;
        e.type = WindowEventType::TextChar;
        e.character = character;
        e.repeat = repeat;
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
    bool areasKnown = true;
    int panel = 0;
    int titleBar = 0;
    bool fullscreen = false;
    bool openedFullscreen = false;
    int fullscreenSwitches = 0;
    bool fullscreenFails = false; // the window system cannot make the window full screen
    int shown = 0;
    bool fullscreenWhenShown = false;
    bool active = true;
    std::deque<WindowEvent> events;
    std::vector<std::pair<int, int>> warps;
    std::vector<bool> screenSaver;
};

class Kpw_mainform : public ::testing::Test {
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

TEST_F(Kpw_mainform, ConstructionSizesTheDrawingAreaAndRegistersTheScreens) {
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

TEST_F(Kpw_mainform, EnterSendsKey3ThisTurnAndKey0TheNext) {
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

TEST_F(Kpw_mainform, WheelPassesOneStepPerTurnByItsLastSign) {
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

// The screens see one key per frame: keys typed within one turn (Tab then Enter, as a fast hand or a tool types them)
// come in later turns in the order they came, each after a turn without a key (a screen the key before opened takes
// input only once it has seen one), the turn's wheel step after them, so that Enter presses what Tab reached. Every
// press counts, also of the key before it (Tab Tab steps twice); a key's own autorepeat counts once per turn, and so
// does the wheel turned within one turn.
TEST_F(Kpw_mainform, KeysOfOneTurnComeOnePerTurnInTheirOrder) {
    constexpr int Wheel = 0; // a wheel step up; a negative character is that key's autorepeat
    const std::string K0 = "input.key:0";
    const struct {
        std::vector<int> typed;
        std::vector<std::string> seen;
    } cases[] = {
        {{9, 13, Wheel, 27}, {"input.key:8", K0, "input.key:3", K0, "input.key:2", K0, "input.key:4", K0}},
        {{9, 9, 13}, {"input.key:8", K0, "input.key:8", K0, "input.key:3", K0}},
        {{27, 27}, {"input.key:2", K0, "input.key:2", K0}},
        {{13, 13, 13, 13, Wheel, Wheel},
         {"input.key:3", K0, "input.key:3", K0, "input.key:3", K0, "input.key:3", K0, "input.key:4", K0}},
        {{13, -13, -13, Wheel}, {"input.key:3", K0, "input.key:4", K0}},
        {{9, -9, 9, -9, 13}, {"input.key:8", K0, "input.key:8", K0, "input.key:3", K0}},
    };
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    form.RunTurn();
    for (const auto &c : cases) {
        form.RunTurn();
        Log().clear();
        for (int typed : c.typed) {
            if (typed == Wheel)
                window.PushWheel(1);
            else
                window.PushChar(unsigned(std::abs(typed)), typed < 0);
        }
        std::vector<std::string> seen;
        for (size_t turn = 0; turn < c.seen.size(); ++turn) {
            ASSERT_TRUE(form.RunTurn());
            const std::vector<std::string> keys = KeysSeen();
            seen.push_back(keys.empty() ? "" : keys.back());
        }
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(Kpw_mainform, InactiveWindowPassesNoKeysOrTyping) {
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

TEST_F(Kpw_mainform, MouseEventsBecomePointerEvents) {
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

// The window opens hidden and shows once, already full screen when the "fullscreen" setting asks for it; the
// setting's own request, which arrives later, changes nothing and keeps the window's place stored before.
TEST_F(Kpw_mainform, TheWindowShowsInTheFullScreenTheSettingAsksFor) {
    QV::TKPW_MainForm1 form(&window);
    QV::GameManager::Instance()->GetSettings()->SetValue("fullscreen", "1");
    ASSERT_TRUE(QV::GameManager::Instance()->GetSettings()->SaveTo((dataFolder + "settings.dat").c_str()));
    EXPECT_EQ(window.shown, 0);
    const std::vector<int> windowed(window.bounds, window.bounds + 4);
    form.FormShow();
    EXPECT_EQ(window.shown, 1);
    EXPECT_TRUE(window.fullscreenWhenShown);
    EXPECT_TRUE(form.IsFullScreen());
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), 1920);
    int stored[4];
    ASSERT_TRUE(QV::GameManager::Instance()->LoadWindowRect(stored));
    EXPECT_EQ(std::vector<int>(stored, stored + 4), windowed);
    // What the setting's posted request calls.
    form.SetFullScreen(true);
    int after[4];
    ASSERT_TRUE(QV::GameManager::Instance()->LoadWindowRect(after));
    EXPECT_EQ(std::vector<int>(after, after + 4), windowed);
    EXPECT_TRUE(window.fullscreen);
}

// A start with "fullscreen" stored opens the window full screen: no window is switched (the window system would show
// it windowed first), the manager's sizes are the full screen's from the construction on, and the window shows once.
// No windowed place is stored for it: a saved place stays and is where leaving full screen goes; without one, leaving
// gives the monitor's corner at 1024 x 768.
namespace {

struct FullScreenStart {
    const char *name;
    bool savedPlace;
};

void PrintTo(const FullScreenStart &start, std::ostream *out) {
    *out << start.name;
}

class Kpw_mainformFullScreenStart : public Kpw_mainform, public ::testing::WithParamInterface<FullScreenStart> {};

} // namespace

TEST_P(Kpw_mainformFullScreenStart, OpensTheWindowFullScreen) {
    const bool saved = GetParam().savedPlace;
    ASSERT_EQ(std::system(("mkdir -p '" + dataFolder + "'").c_str()), 0);
    TestFiles::WriteText(dataFolder + "settings.dat",
                         std::string("<settings><fullscreen value=\"1\"/>") +
                             (saved ? "<window_left value=\"20\"/><window_top value=\"30\"/>"
                                      "<window_right value=\"820\"/><window_bottom value=\"630\"/>"
                                    : "") +
                             "</settings>");
    QV::TKPW_MainForm1 form(&window);
    EXPECT_TRUE(window.openedFullscreen);
    EXPECT_TRUE(form.IsFullScreen());
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), 1920);
    form.FormShow();
    EXPECT_EQ(window.shown, 1);
    EXPECT_TRUE(window.fullscreenWhenShown);
    EXPECT_EQ(window.fullscreenSwitches, 0);
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), 1920);
    int stored[4];
    ASSERT_EQ(QV::GameManager::Instance()->LoadWindowRect(stored), saved);
    const std::vector<int> place = saved ? std::vector<int>{20, 30, 820, 630} : std::vector<int>{0, 0, 1024, 768};
    if (saved) {
        EXPECT_EQ(std::vector<int>(stored, stored + 4), place);
    }
    // What the setting's request calls when the player leaves full screen.
    form.SetFullScreen(false);
    EXPECT_FALSE(window.fullscreen);
    EXPECT_EQ(std::vector<int>(window.bounds, window.bounds + 4), place);
}

INSTANTIATE_TEST_SUITE_P(Starts, Kpw_mainformFullScreenStart,
                         ::testing::Values(FullScreenStart{"WithoutPlace", false},
                                           FullScreenStart{"WithSavedPlace", true}),
                         [](const ::testing::TestParamInfo<FullScreenStart> &info) {
                             return std::string(info.param.name);
                         });

// A window the window system could not make full screen (a bare X server whose display bounds cannot be read) stays
// windowed, and the form follows the window rather than the request: it shows windowed at its own size, and once
// full screen can be had, the setting's one request (what the Options toggle posts) switches at once.
TEST_F(Kpw_mainform, AFullScreenTheWindowCouldNotTakeLeavesTheFormWindowed) {
    ASSERT_EQ(std::system(("mkdir -p '" + dataFolder + "'").c_str()), 0);
    TestFiles::WriteText(dataFolder + "settings.dat", "<settings><fullscreen value=\"1\"/></settings>");
    window.fullscreenFails = true;
    QV::TKPW_MainForm1 form(&window);
    EXPECT_TRUE(window.openedFullscreen);
    EXPECT_FALSE(form.IsFullScreen());
    form.FormShow();
    EXPECT_EQ(window.shown, 1);
    EXPECT_FALSE(window.fullscreenWhenShown);
    EXPECT_FALSE(form.IsFullScreen());
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), 960);
    form.RunTurn();
    // What the Options box shows.
    EXPECT_FALSE(QV::RAL::IsWindowFullscreen());

    window.fullscreenFails = false;
    window.PushFullscreen(true);
    form.RunTurn();
    EXPECT_TRUE(window.fullscreen);
    EXPECT_TRUE(form.IsFullScreen());
    EXPECT_TRUE(QV::RAL::IsWindowFullscreen());
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), 1920);
}

// A windowed start shows the window as it was opened.
TEST_F(Kpw_mainform, TheWindowShowsWindowedWhenTheSettingIsOff) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    EXPECT_EQ(window.shown, 1);
    EXPECT_FALSE(window.fullscreenWhenShown);
    EXPECT_FALSE(form.IsFullScreen());
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), 960);
}

TEST_F(Kpw_mainform, FullScreenStoresTheWindowRectangleAndLeavingRestoresIt) {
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

TEST_F(Kpw_mainform, LeavingFullScreenWithoutStoredRectangleGivesTheMonitorCorner) {
    QV::TKPW_MainForm1 form(&window);
    window.monitor[0] = 1920;
    window.monitor[2] = 3840;
    form.SetFullScreen(false);
    EXPECT_EQ(std::vector<int>(window.bounds, window.bounds + 4), (std::vector<int>{1920, 0, 2944, 768}));
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), 1024);
}

// A stored place the player could not reach by the title bar (a monitor since unplugged, a place above the screen,
// a corner left on it) opens on the monitor, a size larger than it is cut to fit, and a reachable place opens as
// stored; so too when leaving full screen.
TEST_F(Kpw_mainform, StoredRectangleOpensWhereItCanBeReached) {
    window.panel = 30;
    window.titleBar = 24;
    const struct {
        int stored[4];
        int opened[4];
    } cases[] = {
        {{20, 60, 820, 660}, {20, 60, 820, 660}},    {{5000, 5000, 5960, 5640}, {960, 440, 1920, 1080}},
        {{-300, -400, 660, 240}, {0, 54, 960, 694}}, {{1800, 1000, 2760, 1640}, {960, 440, 1920, 1080}},
        {{0, 0, 2400, 1500}, {0, 54, 1920, 1080}},
    };
    QV::TKPW_MainForm1 form(&window);
    for (const auto &c : cases) {
        QV::GameManager::Instance()->SaveWindowRect(c.stored);
        QV::GameManager::Instance()->GetSettings()->SaveTo((dataFolder + "settings.dat").c_str());
        form.FormShow();
        EXPECT_EQ(std::vector<int>(window.bounds, window.bounds + 4), std::vector<int>(c.opened, c.opened + 4))
            << c.stored[0] << "," << c.stored[1];
        window.fullscreen = true;
        form.SetFullScreen(false);
        EXPECT_EQ(std::vector<int>(window.bounds, window.bounds + 4), std::vector<int>(c.opened, c.opened + 4))
            << c.stored[0] << "," << c.stored[1] << " after full screen";
    }
}

// A window that cannot tell its displays' areas keeps the older rule: a place on no display is not restored.
TEST_F(Kpw_mainform, StoredRectangleOffEveryDisplayIsNotRestoredWithoutDisplayAreas) {
    window.areasKnown = false;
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

TEST_F(Kpw_mainform, CloseInFullScreenKeepsTheStoredRectangle) {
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

TEST_F(Kpw_mainform, CloseWhenTheManagerStoppedSavesTheRectangleToo) {
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    form.RunTurn();
    screen->onUpdate = [](RecordingScreen *) { QV::GameManager::Instance()->Shutdown(false); };
    EXPECT_FALSE(form.RunTurn()); // the idle turn closes the form once the manager stopped
    QV::Settings saved;
    ASSERT_TRUE(saved.LoadFrom((dataFolder + "settings.dat").c_str()));
    EXPECT_EQ(saved.GetValue("window_right").ToInt(), window.bounds[2]);
}

TEST_F(Kpw_mainform, CloseDuringStartUpWritesNothing) {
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

TEST_F(Kpw_mainform, DecliningTheDriverWarningEndsThroughTheClosePath) {
    window.contextResult = false;
    QV::TKPW_MainForm1 form(&window);
    form.FormShow();
    EXPECT_TRUE(form.IsClosed());
    EXPECT_FALSE(form.RunTurn());
    EXPECT_FALSE(QV::GameManager::Instance()->IsRunning());
}

TEST_F(Kpw_mainform, DisplaySleepFlagDrivesTheScreenSaver) {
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

// ---- The host on the program's own SDL window (offscreen driver): events enter as the window system delivers them.

namespace {

// The program's window, with its waits for events counted.
class CountingDesktopWindow : public QV::HostWindow {
public:
    CountingDesktopWindow() : inner(QV::CreateDesktopHostWindow()) {}
    ~CountingDesktopWindow() override { delete inner; }
    bool Open(const char *caption, int width, int height, bool fullscreen) override {
        return inner->Open(caption, width, height, fullscreen);
    }
    void Close() override { inner->Close(); }
    bool CreateContext() override { return inner->CreateContext(); }
    void DestroyContext() override { inner->DestroyContext(); }
    void GetClientSize(int *width, int *height) override { inner->GetClientSize(width, height); }
    void SetClientSize(int width, int height) override { inner->SetClientSize(width, height); }
    void GetBounds(int rect[4]) override { inner->GetBounds(rect); }
    void SetBounds(const int rect[4]) override { inner->SetBounds(rect); }
    void SetFrameBounds(const int rect[4]) override { inner->SetFrameBounds(rect); }
    void GetMonitorBounds(int rect[4]) override { inner->GetMonitorBounds(rect); }
    bool IsOnAnyDisplay(const int rect[4]) override { return inner->IsOnAnyDisplay(rect); }
    void SetFullscreen(bool on) override { inner->SetFullscreen(on); }
    bool IsFullscreen() override { return inner->IsFullscreen(); }
    bool IsActive() override { return inner->IsActive(); }
    bool PollEvent(WindowEvent *event) override { return inner->PollEvent(event); }
    bool WaitEvent(WindowEvent *event, int timeoutMs) override {
        ++waits;
        return inner->WaitEvent(event, timeoutMs);
    }
    void WarpMouse(int x, int y) override { inner->WarpMouse(x, y); }
    void SetScreenSaverAllowed(bool allowed) override { inner->SetScreenSaverAllowed(allowed); }

    QV::HostWindow *inner;
    int waits = 0;
};

class Kpw_mainformOnSdl : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        UseFreshDataHome();
        InstallFakeClock();
        g_appInit = [this](QV::GameManager *manager) {
            screen = new RecordingScreen(1, "A");
            manager->AddState(screen);
        };
    }
    void TearDown() override {
        g_appInit = nullptr;
        QV::GameManager::Instance()->GetStates().DeleteAll();
    }

    static void PushWindowEvent(Uint8 which) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static void PushText(const char *utf8) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    static int Count(const std::string &entry) {
        int n = 0;
        for (const std::string &e : Log())
            n += e == entry ? 1 : 0;
        return n;
    }
    static int CountPrefix(const std::string &prefix) {
        int n = 0;
        for (const std::string &e : Log())
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // One window for the whole process, never closed: closing it would end SDL's video and unload the GL driver it
    // loaded, whose own allocations would then show as leaks.
    static CountingDesktopWindow &SharedWindow() {
        static CountingDesktopWindow *window = new CountingDesktopWindow();
        return *window;
    }

    RalTesting::GlRecorder gl;
    FakeLayoutPort port;
    CountingDesktopWindow &window = SharedWindow();
    RecordingScreen *screen = nullptr;
};

} // namespace

// SDL's offscreen driver has no full screen: the window layer says the window stayed windowed, and the form
// follows it instead of the request.
TEST_F(Kpw_mainformOnSdl, AFullScreenTheDriverCannotGiveLeavesTheFormWindowed) {
    QV::TKPW_MainForm1 form(&window);
    ASSERT_FALSE(form.IsClosed());
    int width = 0, height = 0;
    window.GetClientSize(&width, &height);
    form.SetFullScreen(true); // what the setting's posted request calls
    EXPECT_FALSE(window.IsFullscreen());
    EXPECT_FALSE(form.IsFullScreen());
    EXPECT_EQ(QV::GameManager::Instance()->GetWidth(), width);
}

// Every typed character reaches the text entry whole and is written in UTF-8, whatever its length; DEL is handed on
// but not written. Each typed character is its own text event and turn.
TEST_F(Kpw_mainformOnSdl, TypedCharactersReachTheTextEntryWhole) {
    QV::TKPW_MainForm1 form(&window);
    ASSERT_FALSE(form.IsClosed());
    ASSERT_TRUE(window.IsActive()) << "the offscreen window has no keyboard focus";
    form.RunTurn();
    QV::TextInput_SetField(1);
    QV::TextInput_SetText("");
    struct Case {
        const char *utf8;
        int polled; // what the text entry reports
    };
    const Case cases[] = {
        {"a", 'a'},
        {"\xC3\xA9", 0xE9} /* é */,
        {"\xE6\x9C\xAC", 0x672C} /* 本 */,
        {"~", '~'},
        {"\x7F", 0x7F} /* DEL */,
        {"\xF0\x9F\x90\xA6", 0x1F426} /* a four-byte bird */,
        {" ", ' '},
        // Malformed text is read as everywhere else: a cut sequence or a stray byte is one character, typed as
        // U+FFFD, never as the Latin-1 letters of its bytes.
        {"\xC3", 0xFFFD},
        {"\xE2\x82", 0xFFFD},
        {"\x80", 0xFFFD},
    };
    QV::StringDyn text;
    for (const Case &c : cases) {
        PushText(c.utf8);
        ASSERT_TRUE(form.RunTurn());
        EXPECT_EQ(QV::TextInput_Poll(text), c.polled) << c.utf8;
    }
    EXPECT_STREQ(text.c_str(), "a\xC3\xA9\xE6\x9C\xAC~\xF0\x9F\x90\xA6 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    QV::TextInput_SetField(0);
}

// Characters typed faster than the frames: every text event and Backspace of one turn reaches the text entry, which
// hands them out one per poll in the order they were typed.
TEST_F(Kpw_mainformOnSdl, TypingWithinOneTurnReachesTheTextEntryInOrder) {
    QV::TKPW_MainForm1 form(&window);
    ASSERT_FALSE(form.IsClosed());
    ASSERT_TRUE(window.IsActive()) << "the offscreen window has no keyboard focus";
    form.RunTurn();
    QV::TextInput_SetField(1);
    QV::TextInput_SetText("");
    PushText("abc"); // several characters in one event, as an input method sends them
    for (const char *c = "defgh"; *c; ++c)
        PushText(std::string(1, *c).c_str());
    SDL_Event backspace;
    SDL_zero(backspace);
    backspace.type = SDL_KEYDOWN;
    backspace.key.keysym.sym = SDLK_BACKSPACE;
    ASSERT_EQ(SDL_PushEvent(&backspace), 1);
    PushText("z");
    ASSERT_TRUE(form.RunTurn());
    std::vector<int> polled;
    QV::StringDyn text;
    for (int key; (key = QV::TextInput_Poll(text)) != 0 && polled.size() < 20;)
        polled.push_back(key);
    EXPECT_EQ(polled, (std::vector<int>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 46, 'z'}));
    EXPECT_STREQ(text.c_str(), "abcdefgz");
    QV::TextInput_SetField(0);
}

// Tab and Shift+Tab, as the window system delivers the keys: the turn's key is the focus step of each (8, 9), and 0
// the turn after; the text entry gets Tab as 9 and Shift+Tab as its own code, in order with the characters around
// them, so that a field being edited learns where its text ends and in which direction it is left.
TEST_F(Kpw_mainformOnSdl, TabAndShiftTabSendTheirKeysAndReachTheTextEntryInOrder) {
    QV::TKPW_MainForm1 form(&window);
    ASSERT_FALSE(form.IsClosed());
    ASSERT_TRUE(window.IsActive()) << "the offscreen window has no keyboard focus";
    form.RunTurn();
    QV::TextInput_SetField(1);
    QV::TextInput_SetText("");
    const QV::Input &input = QV::GameManager::Instance()->GetInput();
    const struct {
        Uint16 mod;
        int key;
        int polled;
    } cases[] = {
        {KMOD_NONE, QV::Input::KeyTab, '\t'},
        {KMOD_LSHIFT, QV::Input::KeyShiftTab, int(QV::TextInput_ShiftTab)},
        {KMOD_RSHIFT, QV::Input::KeyShiftTab, int(QV::TextInput_ShiftTab)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mod);
        PushText("a");
        SDL_Event tab;
        SDL_zero(tab);
        tab.type = SDL_KEYDOWN;
        tab.key.keysym.sym = SDLK_TAB;
        tab.key.keysym.mod = c.mod;
        ASSERT_EQ(SDL_PushEvent(&tab), 1);
        PushText("b");
        ASSERT_TRUE(form.RunTurn());
        EXPECT_EQ(input.GetKey(), c.key);
        QV::StringDyn text;
        std::vector<int> polled;
        for (int key; (key = QV::TextInput_Poll(text)) != 0 && polled.size() < 5;)
            polled.push_back(key);
        EXPECT_EQ(polled, (std::vector<int>{'a', c.polled, 'b'}));
        ASSERT_TRUE(form.RunTurn());
        EXPECT_EQ(input.GetKey(), 0);
    }
    QV::TextInput_SetField(0);
}

// Keys as the window system sends them (a press: key down with repeat 0 and key up; a key held down: key downs with
// repeat 1), several within one turn. Every press counts, also of the key pressed just before it: each gives the
// turn's key in a turn of its own, after a turn without a key, and the characters typed after it reach the text
// entry in that turn, so that
// letters typed after a second Tab go where that Tab leads. A key's autorepeat counts once per turn: with its press
// or repeat in the same turn it is nothing more, and in a later turn it is that turn's key.
TEST_F(Kpw_mainformOnSdl, EveryPressOfOneTurnCountsAndAnAutorepeatCountsOncePerTurn) {
    QV::TKPW_MainForm1 form(&window);
    ASSERT_FALSE(form.IsClosed());
    ASSERT_TRUE(window.IsActive()) << "the offscreen window has no keyboard focus";
    const QV::Input &input = QV::GameManager::Instance()->GetInput();
    struct Event {
        SDL_Keycode key; // 0: the text
        int repeat;      // 1: a key down of the key held, without a key up
        const char *text;
    };
    const Event enter{SDLK_RETURN, 0, nullptr}, enterHeld{SDLK_RETURN, 1, nullptr};
    const Event tab{SDLK_TAB, 0, nullptr}, tabHeld{SDLK_TAB, 1, nullptr};
    const Event escape{SDLK_ESCAPE, 0, nullptr};
    struct Turn {
        std::vector<Event> events; // pushed before the turn
        int key;                   // the turn's key
        std::vector<uint32_t> typed;
    };
    const Turn released{{}, 0, {}}; // a turn without a key, between two presses
    const struct {
        const char *name;
        std::vector<Turn> turns;
    } cases[] = {
        {"Enter Enter", {{{enter, enter}, 3, {13}}, released, {{}, 3, {13}}, released}},
        {"Escape Escape", {{{escape, escape}, 2, {27}}, released, {{}, 2, {27}}, released}},
        {"Tab Tab ab", {{{tab, tab, {0, 0, "ab"}}, 8, {9}}, released, {{}, 8, {9, 'a', 'b'}}, released}},
        {"Tab a Enter Enter b",
         {{{tab, {0, 0, "a"}, enter, enter, {0, 0, "b"}}, 8, {9, 'a'}},
          released,
          {{}, 3, {13}},
          released,
          {{}, 3, {13, 'b'}},
          released}},
        {"Enter held", {{{enter, enterHeld, enterHeld}, 3, {13, 13, 13}}, released}},
        {"Tab Tab held x", {{{tab, tab, tabHeld, {0, 0, "x"}}, 8, {9}}, released, {{}, 8, {9, 9, 'x'}}, released}},
        {"Enter held over turns", {{{enter}, 3, {13}}, {{enterHeld}, 3, {13}}, {{}, 0, {}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(form.RunTurn());
        while (QV::TextInput_TakeChar() != 0) {
        }
        for (const Turn &turn : c.turns) {
            for (size_t i = 0; i < turn.events.size(); ++i) {
                const Event &e = turn.events[i];
                if (!e.key) {
                    PushText(e.text);
                    continue;
                }
                SDL_Event event;
                SDL_zero(event);
                event.type = SDL_KEYDOWN;
                event.key.state = SDL_PRESSED;
                event.key.repeat = Uint8(e.repeat);
                event.key.keysym.sym = e.key;
                ASSERT_EQ(SDL_PushEvent(&event), 1);
                // The key comes up unless it is held on: its autorepeat follows.
                if (i + 1 < turn.events.size() && turn.events[i + 1].repeat)
                    continue;
                event.type = SDL_KEYUP;
                event.key.state = SDL_RELEASED;
                event.key.repeat = 0;
                ASSERT_EQ(SDL_PushEvent(&event), 1);
            }
            ASSERT_TRUE(form.RunTurn());
            EXPECT_EQ(input.GetKey(), turn.key);
            std::vector<uint32_t> typed;
            for (uint32_t ch; (ch = QV::TextInput_TakeChar()) != 0 && typed.size() < 10;)
                typed.push_back(ch);
            EXPECT_EQ(typed, turn.typed);
        }
    }
}

TEST_F(Kpw_mainformOnSdl, LostFocusOrMinimisedWindowPausesTheScreenAndAMinimisedOneSleepsWithoutDrawing) {
    QV::TKPW_MainForm1 form(&window);
    ASSERT_FALSE(form.IsClosed());
    form.RunTurn();
    form.RunTurn();
    Log().clear();

    // Focus lost: the screen pauses once and the frames go on.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(form.RunTurn());
    ASSERT_TRUE(form.RunTurn());
    EXPECT_EQ(Count("A.pause"), 1);
    EXPECT_EQ(Count("A.drawmain"), 2);

    // Minimised while already paused: no second pause; nothing is updated or drawn, and every turn waits for an
    // event instead of running.
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_TRUE(form.RunTurn());
    EXPECT_TRUE(form.IsMinimized());
    Log().clear();
    const uint32_t drawn = QV::GameManager::Instance()->GetFramesDrawn();
    const int waitsBefore = window.waits;
    for (int i = 0; i < 3; ++i) {
        AdvanceClockMs(5000.0);
        ASSERT_TRUE(form.RunTurn());
    }
    EXPECT_EQ(window.waits - waitsBefore, 3);
    EXPECT_EQ(QV::GameManager::Instance()->GetFramesDrawn(), drawn);
    EXPECT_EQ(CountPrefix("A.update"), 0);
    EXPECT_EQ(Count("A.drawmain"), 0);
    EXPECT_EQ(Count("A.pause"), 0);

    // Restored: the same turn draws again, and the 15 s spent minimised are no time step (fixed steps follow).
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(form.RunTurn());
    EXPECT_FALSE(form.IsMinimized());
    EXPECT_EQ(Count("A.drawmain"), 1);
    const auto update =
        std::find_if(Log().begin(), Log().end(), [](const std::string &e) { return e.rfind("A.update:", 0) == 0; });
    ASSERT_NE(update, Log().end());
    EXPECT_EQ(*update, "A.update:0.00833333");

    // A minimise without a focus loss before it pauses too; so does the next focus loss after the window is back.
    Log().clear();
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_TRUE(form.RunTurn());
    PushWindowEvent(SDL_WINDOWEVENT_MAXIMIZED); // back from the task bar into the maximised state
    ASSERT_TRUE(form.RunTurn());
    EXPECT_FALSE(form.IsMinimized());
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_TRUE(form.RunTurn());
    EXPECT_EQ(Count("A.pause"), 2);
}

TEST_F(Kpw_mainformOnSdl, CloseRequestWhileMinimisedEndsTheLoop) {
    QV::TKPW_MainForm1 form(&window);
    ASSERT_FALSE(form.IsClosed());
    form.RunTurn();
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_TRUE(form.RunTurn());
    ASSERT_TRUE(form.IsMinimized());
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(form.RunTurn());
    EXPECT_TRUE(form.IsClosed());
    EXPECT_FALSE(QV::GameManager::Instance()->IsRunning());
}
