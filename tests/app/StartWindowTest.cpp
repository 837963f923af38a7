// The program's first appearance on an X server, seen from outside as a player sees it. The real program starts in
// full screen under an Xvfb server of its own, with the window manager the tests use (evilwm) and on a bare server,
// each with and without a saved window place. An observer on the same server records every top-level window from the
// first map on (map, geometry and border of each, as the server reports them) and looks at the screen until the
// first picture shows: no window of another size or place may appear, and the first picture fills the screen.
#include "HostTestSupport.h"
#include "tests/support/TextFiles.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// evilwm puts the frame of a window as large as the screen one border width up and to the left, so that the border
// lies off the screen, and takes the border away once full screen is granted.
constexpr int kFrameBorder = 1;
// How long the observer goes on watching, for a late change of place or size, once the first picture and the full
// screen window both show. The test waits for those two states; this watch only looks on after them.
constexpr auto kWatchAfterPicture = std::chrono::milliseconds(400);
// How long a start may take: generous, so that only a program that never gets there fails.
constexpr auto kDeadline = std::chrono::seconds(120);

// Windows that vanish while they are looked at are no error for the observer.
int IgnoreXErrors(Display *, XErrorEvent *) {
    return 0;
}

struct TopWindow {
    int x = 0, y = 0, width = 0, height = 0, border = 0;
    bool mapped = false;
};

// The observer: the server's top-level windows as its events tell them, and what was wrong from the first map on.
class Observer {
public:
    explicit Observer(Display *display) : m_display(display), m_root(DefaultRootWindow(display)) {
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        XSync(m_display, False);
    }

    // Takes every pending event; true when one was there.
    bool TakeEvents() {
        bool any = false;
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            Take(event);
            any = true;
        }
        return any;
    }
    // Waits up to `ms` for the server to send something.
    void Wait(int ms) {
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&fd, 1, ms);
    }

    bool AnyMapped() const { return m_mapped; }
    bool FullScreenShown() const {
        for (const auto &entry : m_windows)
            if (entry.second.mapped && Covers(entry.second))
                return true;
        return false;
    }
    const std::vector<std::string> &Faults() const { return m_faults; }
    const std::vector<std::string> &History() const { return m_history; }

    // The screen's bounding box of pixels that are not black (left, top, right, bottom); false when all are black.
    bool LitBox(int box[4]) const {
        XImage *image = XGetImage(m_display, m_root, 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long colour = image->red_mask | image->green_mask | image->blue_mask;
        box[0] = kScreenWidth;
        box[1] = kScreenHeight;
        box[2] = box[3] = 0;
        for (int y = 0; y < kScreenHeight; ++y) {
            const char *row = image->data + size_t(y) * image->bytes_per_line;
            for (int x = 0; x < kScreenWidth; ++x) {
                unsigned long pixel = 0;
                if (image->bits_per_pixel == 32)
                    pixel = *reinterpret_cast<const uint32_t *>(row + size_t(x) * 4);
                else
                    pixel = XGetPixel(image, x, y);
                if ((pixel & colour) == 0)
                    continue;
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x + 1);
                box[3] = std::max(box[3], y + 1);
            }
        }
        XDestroyImage(image);
        return box[2] > 0;
    }

private:
    // The screen's size, its interior at the screen's origin, give or take the window manager's frame border.
    static bool Covers(const TopWindow &w) {
        return w.width == kScreenWidth && w.height == kScreenHeight && w.x <= 0 && w.y <= 0 && w.x >= -kFrameBorder &&
               w.y >= -kFrameBorder;
    }

    void Take(const XEvent &event) {
        switch (event.type) {
        case CreateNotify:
            // Window managers' frames are override-redirect windows; they count as what is shown.
            if (event.xcreatewindow.parent == m_root)
                Place(event.xcreatewindow.window, event.xcreatewindow.x, event.xcreatewindow.y,
                      event.xcreatewindow.width, event.xcreatewindow.height, event.xcreatewindow.border_width);
            break;
        case ConfigureNotify:
            if (event.xconfigure.event == m_root && m_windows.count(event.xconfigure.window))
                Place(event.xconfigure.window, event.xconfigure.x, event.xconfigure.y, event.xconfigure.width,
                      event.xconfigure.height, event.xconfigure.border_width);
            break;
        case MapNotify:
            if (event.xmap.event == m_root && m_windows.count(event.xmap.window)) {
                m_windows[event.xmap.window].mapped = true;
                m_mapped = true;
                Check(event.xmap.window, "map");
            }
            break;
        case UnmapNotify:
            if (event.xunmap.event == m_root && m_windows.count(event.xunmap.window))
                m_windows[event.xunmap.window].mapped = false;
            break;
        case ReparentNotify:
            // A client window taken into a frame is no longer a top-level window; its frame is.
            if (event.xreparent.event == m_root && event.xreparent.parent != m_root)
                m_windows.erase(event.xreparent.window);
            break;
        case DestroyNotify:
            if (event.xdestroywindow.event == m_root)
                m_windows.erase(event.xdestroywindow.window);
            break;
        default:
            break;
        }
    }

    void Place(Window window, int x, int y, int width, int height, int border) {
        TopWindow &w = m_windows[window];
        w.x = x;
        w.y = y;
        w.width = width;
        w.height = height;
        w.border = border;
        if (w.mapped)
            Check(window, "configure");
    }

    void Check(Window window, const char *what) {
        const TopWindow &w = m_windows[window];
        const std::string line = std::string(what) + " " + std::to_string(w.width) + "x" + std::to_string(w.height) +
                                 "+" + std::to_string(w.x) + "+" + std::to_string(w.y) + " border " +
                                 std::to_string(w.border);
        m_history.push_back(line);
        if (!Covers(w))
            m_faults.push_back(line);
    }

    Display *m_display;
    Window m_root;
    std::map<Window, TopWindow> m_windows;
    bool m_mapped = false;
    std::vector<std::string> m_faults;
    std::vector<std::string> m_history;
};

std::string ProgramFolder() {
    std::string folder = QV_PROGRAM;
    folder.erase(folder.find_last_of('/'));
    return folder;
}

void StopChild(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

struct StartCase {
    const char *name;
    bool windowManager;
    bool savedPlace;
};

void PrintTo(const StartCase &c, std::ostream *out) {
    *out << c.name;
}

class StartWindow : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override {
        if (!TestX::XServer::IsInstalled())
            GTEST_SKIP() << "no Xvfb (scripts/setup-debian.sh installs it)";
        if (GetParam().windowManager && access("/usr/bin/evilwm", X_OK) != 0)
            GTEST_SKIP() << "no window manager (scripts/setup-debian.sh installs evilwm)";
        m_dataFolder = HostTesting::UseFreshDataHome();
        m_home = getenv("XDG_DATA_HOME");
        m_xvfb.reset(new TestX::XServer("1280x800x24"));
        ASSERT_FALSE(m_xvfb->GetDisplay().empty()) << "Xvfb did not report its display";
        m_display = XOpenDisplay(m_xvfb->GetDisplay().c_str());
        ASSERT_NE(m_display, nullptr);
        XSetErrorHandler(IgnoreXErrors);
    }
    void TearDown() override {
        StopChild(m_program);
        StopChild(m_wm);
        if (m_display)
            XCloseDisplay(m_display);
        m_xvfb.reset();
        if (!m_home.empty())
            std::system(("rm -rf '" + m_home + "'").c_str());
    }

    // Starts evilwm and waits until it has named itself on the root window, as the program looks for it.
    void StartWindowManager() {
        const char *display = m_xvfb->GetDisplay().c_str();
        m_wm = fork();
        ASSERT_GE(m_wm, 0);
        if (m_wm == 0) {
            close(ConnectionNumber(m_display));
            setenv("DISPLAY", display, 1);
            // Xvfb has only its built-in core font.
            execl("/usr/bin/evilwm", "evilwm", "-fn", "fixed", (char *)nullptr);
            _exit(121);
        }
        ASSERT_TRUE(TestX::WaitForWindowManager(m_xvfb->GetDisplay(), int(kDeadline.count())))
            << "the window manager did not take the screen";
    }

    // Everything the child needs is made before the fork: it only sets, changes folder and runs the program.
    void StartProgram() {
        const std::string folder = ProgramFolder();
        const char *display = m_xvfb->GetDisplay().c_str();
        // As in the other runs of the program: the GL driver SDL unloads leaves its own allocations behind.
        const char *asan = getenv("ASAN_OPTIONS");
        const std::string asanOptions = std::string(asan ? asan : "") + ":detect_leaks=0";
        std::fflush(nullptr);
        m_program = fork();
        ASSERT_GE(m_program, 0);
        if (m_program == 0) {
            close(ConnectionNumber(m_display));
            if (chdir(folder.c_str()) != 0)
                _exit(120);
            setenv("DISPLAY", display, 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("ALSOFT_DRIVERS", "null", 1);
            setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
            execl(QV_PROGRAM, QV_PROGRAM, (char *)nullptr);
            _exit(121);
        }
    }

    std::string m_dataFolder;
    std::string m_home;
    std::unique_ptr<TestX::XServer> m_xvfb;
    Display *m_display = nullptr;
    pid_t m_wm = -1;
    pid_t m_program = -1;
};

TEST_P(StartWindow, OnlyTheFullScreenWindowShowsAndItsFirstPictureFillsIt) {
    const StartCase &c = GetParam();
    if (c.windowManager) {
        ASSERT_NO_FATAL_FAILURE(StartWindowManager());
    }
    ASSERT_EQ(std::system(("mkdir -p '" + m_dataFolder + "'").c_str()), 0);
    std::string settings = "<settings><fullscreen value=\"1\"/>";
    if (c.savedPlace)
        settings += "<window_left value=\"100\"/><window_top value=\"60\"/><window_right value=\"900\"/>"
                    "<window_bottom value=\"660\"/>";
    TestFiles::WriteText(m_dataFolder + "settings.dat", settings + "</settings>");

    Observer observer(m_display);
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const auto deadline = Clock::now() + kDeadline;
    bool pictured = false;
    int firstPicture[4] = {0, 0, 0, 0};
    bool settled = false;
    Clock::time_point settledAt;
    bool ended = false;
    while (Clock::now() < deadline && !ended) {
        if (settled && Clock::now() - settledAt > kWatchAfterPicture)
            break;
        observer.Wait(5);
        observer.TakeEvents();
        if (observer.AnyMapped() && !pictured && observer.LitBox(firstPicture))
            pictured = true;
        if (pictured && !settled && observer.FullScreenShown()) {
            settled = true;
            settledAt = Clock::now();
        }
        int status = 0;
        ended = waitpid(m_program, &status, WNOHANG) == m_program;
    }
    observer.TakeEvents();
    if (ended)
        m_program = -1;

    std::string history;
    for (const std::string &line : observer.History())
        history += "\n  " + line;
    EXPECT_FALSE(ended) << "the program ended on its own";
    ASSERT_TRUE(observer.AnyMapped()) << "the program showed no window";
    EXPECT_TRUE(observer.Faults().empty())
        << "windows shown other than the full screen one, the first: " << observer.Faults().front()
        << "; all maps and changes:" << history;
    EXPECT_TRUE(observer.FullScreenShown()) << history;
    ASSERT_TRUE(pictured) << "nothing was drawn";
    // A picture drawn for another size than the window's leaves the rest of the screen black.
    EXPECT_TRUE(firstPicture[0] == 0 && firstPicture[1] == 0 && firstPicture[2] == kScreenWidth &&
                firstPicture[3] == kScreenHeight)
        << "the first picture lights " << firstPicture[0] << "," << firstPicture[1] << " to " << firstPicture[2] << ","
        << firstPicture[3];
}

const StartCase kStartCases[] = {
    {"WindowManager", true, false},
    {"WindowManagerWithSavedPlace", true, true},
    {"BareServer", false, false},
    {"BareServerWithSavedPlace", false, true},
};

INSTANTIATE_TEST_SUITE_P(Starts, StartWindow, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase> &info) { return std::string(info.param.name); });

} // namespace
