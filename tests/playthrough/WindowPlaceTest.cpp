// The window's place from one start to the next, as a player sees it on an X server: started windowed from a saved
// place, closed with the window manager's close (WM_DELETE_WINDOW), started again, the drawing area stands at the same
// pixel each time; so too after full screen was switched on and off, and after a start in full screen that the
// player leaves. Under openbox (a frame with a title bar), evilwm (a border of one pixel) and on a bare server. The
// place is read from the X server on a connection of the test's own, never from what the program reports.
#include "app/WindowFit.h"
#include "graphics/Context.h"
#include "platform/Window.h"
#include "tests/playthrough/PlayerStart.h"
#include "tests/support/TextFiles.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>

namespace {

using namespace PlayerTesting;

// The saved place: the drawing area's left, top, right and bottom, as the settings have always stored it.
constexpr int kPlace[4] = {200, 150, 1160, 790};
// How long the window system may take to show, frame, move or close the window; a start that gets there in time
// goes on at once, so only a window that never gets there waits this long.
constexpr auto kWindowSystemDeadline = std::chrono::seconds(10);

// The game's window as the X server holds it, seen on a connection of the test's own.
class ServerView {
public:
    ServerView() {
        m_display = XOpenDisplay(nullptr);
        START_CHECK(m_display);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        SDL_Window *window = SDL_GL_GetCurrentWindow();
        START_CHECK(window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11);
        m_window = info.info.x11.window;
        m_root = DefaultRootWindow(m_display);
    }
    ~ServerView() { XCloseDisplay(m_display); }

    // The drawing area's left, top, right and bottom on the screen; false while the window is not on the screen.
    bool Place(int rect[4]) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, m_window, &attributes) || attributes.map_state != IsViewable)
            return false;
        Window child = None;
        XTranslateCoordinates(m_display, m_window, m_root, 0, 0, &rect[0], &rect[1], &child);
        rect[2] = rect[0] + attributes.width;
        rect[3] = rect[1] + attributes.height;
        return true;
    }
    // Whether a window manager runs and has taken the window into its frame; always true on a bare server.
    bool Managed() {
        if (!m_managed)
            return true;
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, m_window, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        return parent != m_root;
    }
    // The close a player asks of the window manager (its close button): the manager sends the window
    // WM_DELETE_WINDOW. On a bare server the test sends that message itself, as a manager would.
    void Close() {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.format = 32;
        if (m_managed) {
            event.xclient.window = m_window;
            event.xclient.message_type = XInternAtom(m_display, "_NET_CLOSE_WINDOW", False);
            event.xclient.data.l[0] = CurrentTime;
            event.xclient.data.l[1] = 2; // a request on the player's behalf
            XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            event.xclient.window = m_window;
            event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
            event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(m_display, m_window, False, NoEventMask, &event);
        }
        XFlush(m_display);
    }
    void SetManaged(bool managed) { m_managed = managed; }
    // The height of the frame above the drawing area as the window manager said it (_NET_FRAME_EXTENTS); 0 when it
    // said none.
    int FrameTop() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        int top = 0;
        if (XGetWindowProperty(m_display, m_window, XInternAtom(m_display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                               XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
            type == XA_CARDINAL && count == 4 && data)
            top = int(reinterpret_cast<long *>(data)[2]);
        if (data)
            XFree(data);
        return top;
    }
    // The top-left corner of the window as the screen shows it: its frame's where a manager framed it.
    bool FrameCorner(int *x, int *y) {
        Window top = m_window;
        for (;;) {
            Window root = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, top, &root, &parent, &children, &count))
                return false;
            if (children)
                XFree(children);
            if (parent == m_root || parent == None)
                break;
            top = parent;
        }
        // A top-level window's place is its outer corner's, outside its own border.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, top, &attributes))
            return false;
        *x = attributes.x;
        *y = attributes.y;
        return true;
    }

private:
    ::Display *m_display = nullptr;
    Window m_window = None;
    Window m_root = None;
    bool m_managed = false;
};

bool IsManagedDriver(const char *driver) {
    return std::strcmp(driver, "x11") != 0;
}

std::string RectText(const int rect[4]) {
    return std::to_string(rect[0]) + "," + std::to_string(rect[1]) + " to " + std::to_string(rect[2]) + "," +
           std::to_string(rect[3]);
}

// Turns until `done` holds or the window system's deadline passes; the window system answers in its own time.
bool TurnUntil(Start &start, const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + kWindowSystemDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        START_CHECK(start.Turn());
    }
    return true;
}

// Waits until the window shows, framed where a manager runs, with its drawing area at the saved place, and checks
// that it stays there over a few more turns.
void ExpectAtSavedPlace(Start &start, ServerView &view, const char *when) {
    int rect[4] = {0, 0, 0, 0};
    const bool placed =
        TurnUntil(start, [&] { return view.Managed() && view.Place(rect) && std::equal(rect, rect + 4, kPlace); });
    if (!placed)
        std::fprintf(stderr, "%s: the drawing area stands at %s, saved at %s\n", when, RectText(rect).c_str(),
                     RectText(kPlace).c_str());
    START_CHECK(placed);
    for (int i = 0; i < 10; ++i)
        START_CHECK(start.Turn());
    START_CHECK(view.Place(rect));
    if (!std::equal(rect, rect + 4, kPlace))
        std::fprintf(stderr, "%s: the drawing area moved on to %s\n", when, RectText(rect).c_str());
    START_CHECK(std::equal(rect, rect + 4, kPlace));
}

// Full screen switched as the options' box does it: the wish is kept in the settings and the request posted.
void SwitchFullScreen(Start &start, ServerView &view, bool on) {
    start.Manager()->GetSettings()->SetBool("fullscreen", on);
    QV::RAL::SetFullscreen(on);
    int rect[4] = {0, 0, 0, 0};
    START_CHECK(TurnUntil(start, [&] {
        return start.Form()->IsFullScreen() == on && view.Place(rect) &&
               (!on || (rect[0] == 0 && rect[1] == 0 && rect[2] == 1280 && rect[3] == 800));
    }));
}

// Closes the window through the window manager and lets the program end the ordinary way (it saves on the close).
void CloseByWindowManager(Start &start, ServerView &view) {
    view.Close();
    const auto deadline = std::chrono::steady_clock::now() + kWindowSystemDeadline;
    while (start.Turn())
        START_CHECK(std::chrono::steady_clock::now() < deadline);
    start.Finish();
}

// A windowed start from the saved place, closed where it stands.
void WindowedStart(const char *driver) {
    Start start("window_place", driver);
    ServerView view;
    view.SetManaged(IsManagedDriver(driver));
    ExpectAtSavedPlace(start, view, "windowed start");
    CloseByWindowManager(start, view);
}

// A windowed start switched to full screen and back: the window returns to its place and is closed there.
void FullScreenOnAndOffStart(const char *driver) {
    Start start("window_place", driver);
    ServerView view;
    view.SetManaged(IsManagedDriver(driver));
    ExpectAtSavedPlace(start, view, "windowed start");
    SwitchFullScreen(start, view, true);
    SwitchFullScreen(start, view, false);
    ExpectAtSavedPlace(start, view, "full screen left");
    CloseByWindowManager(start, view);
}

// A windowed start switched to full screen and closed in it: the next start opens full screen.
void FullScreenOnStart(const char *driver) {
    Start start("window_place", driver);
    ServerView view;
    view.SetManaged(IsManagedDriver(driver));
    ExpectAtSavedPlace(start, view, "windowed start");
    SwitchFullScreen(start, view, true);
    CloseByWindowManager(start, view);
}

// A start in full screen that the player leaves: the window goes to its saved place and is closed there.
void LeaveFullScreenStart(const char *driver) {
    Start start("window_place", driver);
    START_CHECK(start.Form()->IsFullScreen());
    // The player leaves full screen once the game shows: its first frame applies the loaded settings.
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    ServerView view;
    view.SetManaged(IsManagedDriver(driver));
    SwitchFullScreen(start, view, false);
    ExpectAtSavedPlace(start, view, "full screen left after a start in it");
    CloseByWindowManager(start, view);
}

// A first start in full screen, with no place saved, that the player leaves: the window's frame stands at the screen's
// corner, its title bar on the screen, and the drawing area is 1024 x 768 inside it.
void LeaveFirstFullScreenStart(const char *driver) {
    Start start("window_place_first", driver);
    START_CHECK(start.Form()->IsFullScreen());
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    ServerView view;
    view.SetManaged(IsManagedDriver(driver));
    SwitchFullScreen(start, view, false);
    int rect[4] = {0, 0, 0, 0}, frameX = -1, frameY = -1;
    const bool placed = TurnUntil(start, [&] {
        return view.Managed() && view.Place(rect) && rect[2] - rect[0] == 1024 && rect[3] - rect[1] == 768 &&
               view.FrameCorner(&frameX, &frameY) && frameX == 0 && frameY == 0 &&
               (!IsManagedDriver(driver) || (rect[0] > 0 && rect[1] > 0));
    });
    if (!placed)
        std::fprintf(stderr, "first full screen left: frame at %d,%d, drawing area at %s\n", frameX, frameY,
                     RectText(rect).c_str());
    START_CHECK(placed);
    // It stays there over a few more turns.
    const int reached[4] = {rect[0], rect[1], rect[2], rect[3]};
    for (int i = 0; i < 10; ++i)
        START_CHECK(start.Turn());
    START_CHECK(view.Place(rect) && std::equal(rect, rect + 4, reached));
    CloseByWindowManager(start, view);
}

// The screen of the test's X server (kLargeDisplay), for the places out of its reach.
constexpr int kScreen[4] = {0, 0, 1280, 800};
// The window manager of the test, for the start that ends it while a place is pending.
pid_t g_windowManager = -1;

// Whether the player can take the window by its title bar: the drawing area lies on the screen and, where a manager
// framed it with a title bar, the frame's top-left corner too (read on the test's own connection).
bool Reachable(ServerView &view, const int rect[4], const char *driver) {
    if (rect[0] < kScreen[0] || rect[1] < kScreen[1] || rect[2] > kScreen[2] || rect[3] > kScreen[3])
        return false;
    int frameX = 0, frameY = 0;
    if (!view.FrameCorner(&frameX, &frameY))
        return false;
    // A frame's border of a pixel may stand beside the screen's edge; its title bar may not stand above it.
    return !IsManagedDriver(driver) || (frameY >= kScreen[1] && frameX >= kScreen[0] - 1 && frameX < rect[0] + 1);
}

// The stored place of the start below.
int g_stored[4] = {0, 0, 0, 0};

// A windowed start from a stored place out of the screen's reach: the window comes up on the screen, its title bar
// reachable, and stays there. It goes where the stored place fits the screen below the title bar, whose height the
// program took as the manager said it, or as the usual height when the manager had not said it yet.
// Whether the start below opens in full screen, which the player leaves once the game shows.
bool g_fullScreenFirst = false;

void OutOfReachStart(const char *driver) {
    Start start("window_place_out_of_reach", driver);
    ServerView view;
    if (g_fullScreenFirst) {
        START_CHECK(start.Form()->IsFullScreen());
        START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
        SwitchFullScreen(start, view, false);
    }
    view.SetManaged(IsManagedDriver(driver));
    int rect[4] = {0, 0, 0, 0};
    const auto fitted = [&](int titleBar) {
        int fit[4];
        QV::FitWindowRect(g_stored, &kScreen, 1, titleBar, fit);
        return std::equal(rect, rect + 4, fit);
    };
    const bool reached = TurnUntil(start, [&] {
        return view.Managed() && view.Place(rect) && Reachable(view, rect, driver) &&
               (fitted(view.FrameTop()) || (IsManagedDriver(driver) && fitted(QV::Platform::kUsualTitleBarHeight)));
    });
    int frameX = 0, frameY = 0;
    view.FrameCorner(&frameX, &frameY);
    if (!reached)
        std::fprintf(stderr, "out of reach: the drawing area stands at %s, its frame at %d,%d\n",
                     RectText(rect).c_str(), frameX, frameY);
    START_CHECK(reached);
    const int placed[4] = {rect[0], rect[1], rect[2], rect[3]};
    for (int i = 0; i < 10; ++i)
        START_CHECK(start.Turn());
    START_CHECK(view.Place(rect));
    if (!std::equal(rect, rect + 4, placed))
        std::fprintf(stderr, "out of reach: the drawing area moved on from %s to %s\n", RectText(placed).c_str(),
                     RectText(rect).c_str());
    START_CHECK(std::equal(rect, rect + 4, placed));
    CloseByWindowManager(start, view);
    // The place kept at the close is the one the window stood at, so the next start opens it there.
    int saved[4] = {0, 0, 0, 0};
    START_CHECK(start.Manager()->LoadWindowRect(saved));
    if (!std::equal(saved, saved + 4, placed))
        std::fprintf(stderr, "out of reach: the window stood at %s and was saved at %s\n", RectText(placed).c_str(),
                     RectText(saved).c_str());
    START_CHECK(std::equal(saved, saved + 4, placed));
}

// A first start in full screen that the player leaves, its window manager ended while the window's frame is being
// placed: the looks at the manager's frames that went fail, and the game goes on.
void ManagerEndedWhilePlacingStart(const char *driver) {
    Start start("window_place_manager_ended", driver);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    start.Manager()->GetSettings()->SetBool("fullscreen", false);
    QV::RAL::SetFullscreen(false);
    START_CHECK(TurnUntil(start, [&] { return !start.Form()->IsFullScreen(); }));
    START_CHECK(g_windowManager > 0 && kill(g_windowManager, SIGKILL) == 0);
    // Without its manager the window is its own top-level window again, once the server has taken the frame away.
    ServerView view;
    view.SetManaged(true);
    START_CHECK(TurnUntil(start, [&] { return !view.Managed(); }));
    view.SetManaged(false);
    int rect[4] = {0, 0, 0, 0};
    for (int i = 0; i < 120; ++i)
        START_CHECK(start.Turn());
    START_CHECK(view.Place(rect));
    CloseByWindowManager(start, view);
}

class WindowPlace : public PlayerFixture {};

TEST_P(WindowPlace, AStoredPlaceOutOfReachOpensOnTheScreen) {
    const std::string data = m_home + "/Hollowmere/Skimwing/dat/";
    ASSERT_EQ(std::system(("mkdir -p '" + data + "'").c_str()), 0);
    // Above and left of the screen; a 180 x 100 corner left on it; wholly beside it; larger than the screen.
    const int stored[][4] = {
        {-300, -400, 660, 240}, {1100, 700, 2060, 1340}, {1400, 900, 2360, 1540}, {0, 0, 1800, 1200}};
    // Windowed, and in full screen left by the player: the window manager then still says the full screen's frame
    // (none) for a while.
    for (const bool fullScreenFirst : {false, true})
        for (const auto &place : stored) {
            TestFiles::WriteText(data + "settings.dat",
                                 std::string("<settings><fullscreen value=\"") + (fullScreenFirst ? "1" : "0") +
                                     "\"/><window_left value=\"" + std::to_string(place[0]) +
                                     "\"/><window_top value=\"" + std::to_string(place[1]) +
                                     "\"/><window_right value=\"" + std::to_string(place[2]) +
                                     "\"/><window_bottom value=\"" + std::to_string(place[3]) + "\"/></settings>");
            std::copy(place, place + 4, g_stored);
            g_fullScreenFirst = fullScreenFirst;
            ChildResult result = RunStart(OutOfReachStart, GetParam(), m_env);
            ASSERT_TRUE(result.exited && result.code == 0)
                << RectText(place) << (fullScreenFirst ? " from full screen" : "") << ": " << result.code;
        }
}

TEST_P(WindowPlace, TheManagerEndingWhileAPlaceIsPendingDoesNotEndTheGame) {
    if (m_wm <= 0)
        GTEST_SKIP() << "a start under a window manager";
    const std::string data = m_home + "/Hollowmere/Skimwing/dat/";
    ASSERT_EQ(std::system(("mkdir -p '" + data + "'").c_str()), 0);
    TestFiles::WriteText(data + "settings.dat", "<settings><fullscreen value=\"1\"/></settings>");
    g_windowManager = m_wm;
    ChildResult result = RunStart(ManagerEndedWhilePlacingStart, GetParam(), m_env);
    ASSERT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(WindowPlace, LeavingAFirstFullScreenPutsTheFrameAtTheScreensCorner) {
    const std::string data = m_home + "/Hollowmere/Skimwing/dat/";
    ASSERT_EQ(std::system(("mkdir -p '" + data + "'").c_str()), 0);
    TestFiles::WriteText(data + "settings.dat", "<settings><fullscreen value=\"1\"/></settings>");
    ChildResult result = RunStart(LeaveFirstFullScreenStart, GetParam(), m_env);
    ASSERT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(WindowPlace, ComesBackWhereItWasClosedWindowedAndAfterFullScreen) {
    const std::string data = m_home + "/Hollowmere/Skimwing/dat/";
    ASSERT_EQ(std::system(("mkdir -p '" + data + "'").c_str()), 0);
    // The place as the settings of earlier versions hold it.
    TestFiles::WriteText(data + "settings.dat", "<settings><fullscreen value=\"0\"/><window_left value=\"200\"/>"
                                                "<window_top value=\"150\"/><window_right value=\"1160\"/>"
                                                "<window_bottom value=\"790\"/></settings>");
    const struct {
        const char *name;
        void (*body)(const char *);
    } starts[] = {
        {"windowed", WindowedStart},
        {"full screen on and off", FullScreenOnAndOffStart},
        {"closed in full screen", FullScreenOnStart},
        {"full screen left", LeaveFullScreenStart},
        {"windowed again", WindowedStart},
    };
    for (const auto &start : starts) {
        ChildResult result = RunStart(start.body, GetParam(), m_env);
        ASSERT_TRUE(result.exited && result.code == 0) << start.name << " start: " << result.code;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, WindowPlace, ::testing::Values("x11openbox", "x11wm", "x11"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
