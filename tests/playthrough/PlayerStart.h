// Shared by the tests that run the whole program through its own host (`TKPW_MainForm1` on the desktop window),
// each start of the program in a child process of its own: the start with its fake clock and its picture checks,
// the child runner, and the fixture that gives every start a fresh data folder and, for the X11 driver, an Xvfb
// server of its own.
#pragma once
#include "app/GameManager.h"
#include "app/GameState.h"
#include "app/HostWindow.h"
#include "app/Kpw_mainform.h"
#include "foundation/Settings.h"
#include "game/ScreenIds.h"
#include "game/Statistics.h"
#include "game/Test2.h"
#include "graphics/Viewport.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "online/Leaderboard.h"
#include "online/Leaderboards.h"
#include "platform/Clock.h"
#include "platform/Gl.h"
#include "tests/support/ScreenQueries.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XServer.h"

#include <SDL.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef QV_STAGED_RES
#error "QV_STAGED_RES names the staged resource folder"
#endif
#ifndef QV_ARTEFACTS
#error "QV_ARTEFACTS names the folder the pictures go to"
#endif

namespace PlayerTesting {

using namespace Skimwing;

// ---- Inside one start (a child process): failures print a line and end the process with 1.

#define START_CHECK(condition)                                                                                         \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::fflush(stderr);                                                                                       \
            _exit(1);                                                                                                  \
        }                                                                                                              \
    } while (0)

// The player's name for the runs and the login: 60 characters, wider than every place that shows it.
inline constexpr char kLongName[] = "-=Ace=- & <Bo> the Magnificent Skimmer of the Northern Skies";
static_assert(sizeof kLongName == 61, "a 60-character name");

inline int64_t g_now = 1000000000;
inline int64_t FakeNow() {
    return g_now;
}
inline void NoSleep(unsigned) {}

// Counts of the picture's colours, each channel cut to its top three bits.
struct PictureLook {
    uint32_t dominant = 0; // packed r, g, b of the most common colour (top three bits each)
    double dominantShare = 0.0;
    int busyCells = 0;       // of the 8 × 8 grid, cells holding more than one colour
    double brightness = 0.0; // mean of r + g + b over 3 × 255
    double skyShare = 0.0;   // pixels of the title's daylight sky blue
    int blackCells = 0;      // of the 8 × 8 grid, cells that are pure black: parts of the window left undrawn
};

// ---- A player's pointer, through SDL's event queue as the window system delivers it.

inline uint32_t WindowId() {
    SDL_Window *window = SDL_GL_GetCurrentWindow();
    return window ? SDL_GetWindowID(window) : 0;
}

inline void PushButton(bool down, int x, int y) {
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = WindowId();
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    START_CHECK(SDL_PushEvent(&event) == 1);
}

// The window pixel of a point of a layout: the layout's view area onto the viewport, as the input maps it back.
inline void LayoutToWindow(QV::Layout *layout, float x, float y, int *wx, int *wy) {
    const float *view = layout->GetViewArea();
    int vx = 0, vy = 0, vw = 0, vh = 0;
    QV::GetViewportRect(vx, vy, vw, vh);
    const float u = (x - view[0]) / (view[2] - view[0]);
    const float v = (y - view[1]) / (view[3] - view[1]);
    *wx = int(float(vx) + u * float(vw) + 0.5f);
    *wy = int(float(vy) + v * float(vh) + 0.5f);
}

// The drawn rectangle of an animation item (placed position, anchor, size and scale of its animated values).
inline void DrawnRect(const QV::Layout_AnimationItem *item, float rect[4]) {
    const QV::Layout_Values &v = item->animated;
    const float s = v.scale.value;
    rect[0] = v.placed.x - v.anchor[0].value * s;
    rect[1] = v.placed.y - v.anchor[1].value * s;
    rect[2] = rect[0] + v.size[0].value * s;
    rect[3] = rect[1] + v.size[1].value * s;
}

// The window pixel at the centre of an item's drawn rectangle.
inline std::pair<int, int> ItemCentre(QV::Layout *layout, const QV::Layout_AnimationItem *item) {
    float rect[4];
    DrawnRect(item, rect);
    int x = 0, y = 0;
    LayoutToWindow(layout, (rect[0] + rect[2]) * 0.5f, (rect[1] + rect[3]) * 0.5f, &x, &y);
    return {x, y};
}

class Start {
public:
    Start(const char *name, const char *driver) : m_name(name), m_driver(driver) {
        QV::Platform::SetClockFunction(FakeNow);
        QV::Platform::SetSleepFunction(NoSleep);
        m_window = QV::CreateDesktopHostWindow();
        m_form = new QV::TKPW_MainForm1(m_window);
        START_CHECK(!m_form->IsClosed());
        m_form->FormShow();
        START_CHECK(!m_form->IsClosed());
        m_manager = QV::GameManager::Instance();
    }
    // Closes what is still open; the process ends right after.
    void Finish() {
        delete m_form;
        delete m_window;
    }

    QV::GameManager *Manager() { return m_manager; }
    QV::TKPW_MainForm1 *Form() { return m_form; }
    void ClientSize(int *width, int *height) { m_window->GetClientSize(width, height); }

    // One turn of the program's loop, 1/60 s later (or `ticks` sixtieths of a second later).
    bool Turn(int ticks = 1) {
        g_now += 16666667 * int64_t(ticks);
        return m_form->RunTurn();
    }
    // Leaves full screen and gives the window one of the host's sizes ("320 x 240") and aspects ("4 : 3"), as a
    // player picks them; checks that the window has that size. The window system leaves full screen before it takes
    // a new size, so a few turns pass between the steps.
    void UseWindowSize(const char *size, const char *aspect) {
        m_manager->GetSettings()->SetValue("fullscreen", "0");
        m_form->SetFullScreen(false);
        for (int i = 0; i < 10; ++i)
            START_CHECK(Turn());
        m_form->ComboBox1Select(size);
        m_form->ComboBox2Select(aspect);
        for (int i = 0; i < 10; ++i)
            START_CHECK(Turn());
        int wanted[2] = {0, 0}, width = 0, height = 0;
        START_CHECK(std::sscanf(size, "%d x %d", &wanted[0], &wanted[1]) == 2);
        ClientSize(&width, &height);
        if (width != wanted[0] || height != wanted[1])
            std::fprintf(stderr, "%s: the window is %d x %d, not %s\n", m_driver, width, height, size);
        START_CHECK(width == wanted[0] && height == wanted[1]);
    }

    // The pointer pressed and released through the host's handlers, a turn after each: it skips the intro and flaps
    // in a run. False when the program ended meanwhile (a start that is to stop may end here).
    bool Press() {
        m_form->OpenGLPanel1MouseDown(480, 320, 1);
        const bool running = Turn();
        m_form->OpenGLPanel1MouseUp(480, 320, 1);
        return Turn() && running;
    }
    // One flap in a run, after which the program goes on.
    void Flap() { START_CHECK(Press()); }
    // Presses and releases the pointer at the centre of the named item of the screen's main layout, a turn after
    // each, and lets the screens settle.
    void PressItem(QV::GameState *screen, const char *name) {
        QV::Layout *layout = screen->GetLayout(QV::GameStateLayout_Main);
        QV::Layout_Animation *animation = layout ? layout->GetCurrentAnimation() : nullptr;
        QV::Layout_AnimationItem *item = animation ? animation->FindItem(name) : nullptr;
        START_CHECK(item);
        const std::pair<int, int> at = ItemCentre(layout, item);
        PushButton(true, at.first, at.second);
        START_CHECK(Turn());
        PushButton(false, at.first, at.second);
        START_CHECK(Turn());
        Wait(0.5f);
    }
    // Turns until `done` holds, for at most `seconds` of the program's time, each turn `ticks` sixtieths of a second.
    // A wait runs the program at 30 frames a second, as on a slower machine: a transition or a fall is drawn in half
    // the frames, each of which costs the software renderer the whole window, and the wait ends in the same state.
    // What counts frames (the text entry takes one queued character per frame) waits with one tick a turn.
    bool RunUntil(const std::function<bool()> &done, float seconds, int ticks = 2) {
        for (int i = 0; i < int(seconds * 60.0f) / ticks; ++i) {
            if (done())
                return true;
            START_CHECK(Turn(ticks));
        }
        return done();
    }
    // Lets `seconds` of the program's time pass, at 30 frames a second as RunUntil's waits.
    void Wait(float seconds) {
        for (int i = 0; i < int(seconds * 30.0f + 0.5f); ++i)
            START_CHECK(Turn(2));
    }

    QV::GameState *Top() { return m_manager->GetStates().GetCurrent(); }
    QV::GameState *Screen(int id) { return m_manager->GetStates().Find(id); }
    bool Settled(QV::GameState *screen) { return ScreenQueries::Settled(m_manager, screen); }
    static bool ChildSettled(QV::GameState *parent, int id) { return ScreenQueries::ChildSettled(parent, id); }
    static bool NoChild(QV::GameState *parent) { return ScreenQueries::NoChild(parent); }
    static void Click(QV::GameState *screen, const char *variable) { ScreenQueries::Click(screen, variable); }
    static std::string Var(QV::GameState *screen, const char *variable) { return ScreenQueries::Var(screen, variable); }

    // Quits with the title's button: the program's loop ends on its own; then closes what is left.
    void QuitFromTitle(QV::GameState *title) {
        Click(title, "exit_click");
        bool ended = false;
        for (int i = 0; i < 600 && !ended; ++i)
            ended = !Turn();
        START_CHECK(ended);
        Finish();
    }

    // From the start to the settled title with nothing over it: a press skips the intro, and the welcome that opens
    // over the first title is closed by pressing its Start.
    QV::GameState *ToTitle() {
        QV::GameState *intro = Screen(ScreenId_Intro);
        QV::GameState *title = Screen(ScreenId_Title);
        START_CHECK(intro && title);
        START_CHECK(RunUntil([&] { return Settled(intro); }, 5.0f));
        START_CHECK(Press());
        START_CHECK(RunUntil([&] { return Settled(title); }, 5.0f));
        if (ChildSettled(title, ScreenId_Welcome) ||
            RunUntil([&] { return ChildSettled(title, ScreenId_Welcome); }, 2.0f)) {
            PressItem(title->GetChildren().GetCurrent(), "back");
            START_CHECK(RunUntil([&] { return NoChild(title); }, 5.0f));
        }
        return title;
    }

    // Reads the last drawn frame, writes it as <artefacts>/playthrough_<driver>_<name>.png and describes it.
    PictureLook Shot(const char *name) {
        int width = 0, height = 0;
        m_window->GetClientSize(&width, &height);
        START_CHECK(width > 0 && height > 0);
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        QV::Gl().ReadPixels(0, 0, width, height, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, pixels.data());
        PictureLook look;
        std::vector<size_t> counts(512); // by colour, its channels cut to three bits each
        uint32_t cellFirst[64];
        bool cellBusy[64] = {};
        bool cellSeen[64] = {};
        bool cellLit[64] = {};
        double sum = 0.0;
        size_t sky = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t *p = pixels.data() + (size_t(y) * width + x) * 4;
                const uint32_t colour = uint32_t(p[0] >> 5) << 6 | uint32_t(p[1] >> 5) << 3 | uint32_t(p[2] >> 5);
                ++counts[colour];
                sum += p[0] + p[1] + p[2];
                if (p[2] > 200 && p[1] > 150 && p[0] < 160)
                    ++sky;
                const int cell = (y * 8 / height) * 8 + x * 8 / width;
                if (p[0] | p[1] | p[2])
                    cellLit[cell] = true;
                if (!cellSeen[cell]) {
                    cellSeen[cell] = true;
                    cellFirst[cell] = colour;
                } else if (cellFirst[cell] != colour) {
                    cellBusy[cell] = true;
                }
            }
        }
        size_t best = 0;
        for (uint32_t colour = 0; colour < 512; ++colour)
            if (counts[colour] > best) {
                best = counts[colour];
                look.dominant = colour;
            }
        const double total = double(width) * height;
        look.dominantShare = double(best) / total;
        for (bool busy : cellBusy)
            look.busyCells += busy ? 1 : 0;
        for (bool lit : cellLit)
            look.blackCells += lit ? 0 : 1;
        look.brightness = sum / (total * 3.0 * 255.0);
        look.skyShare = double(sky) / total;
        WritePng(name, pixels, width, height);
        std::fprintf(stderr, "%s %s: dominant %03o share %.2f busy cells %d black cells %d brightness %.2f sky %.2f\n",
                     m_driver, name, look.dominant, look.dominantShare, look.busyCells, look.blackCells,
                     look.brightness, look.skyShare);
        return look;
    }

private:
    void WritePng(const char *name, const std::vector<uint8_t> &pixels, int width, int height) {
        mkdir(QV_ARTEFACTS, 0755);
        const std::string path = std::string(QV_ARTEFACTS) + "/playthrough_" + m_driver + "_" + name + ".png";
        FILE *file = std::fopen(path.c_str(), "wb");
        START_CHECK(file);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(size_t(width) * 3);
        for (int y = height - 1; y >= 0; --y) { // GL rows run bottom-up
            const uint8_t *in = pixels.data() + size_t(y) * width * 4;
            uint8_t *out = row.data();
            for (int x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }

    const char *m_name;
    const char *m_driver;
    QV::HostWindow *m_window = nullptr;
    QV::TKPW_MainForm1 *m_form = nullptr;
    QV::GameManager *m_manager = nullptr;
};

// A picture with something drawn in most of it: no colour covers nearly all of it, most grid cells hold detail, and
// the picture fills the whole window (a picture drawn for a size the window does not have leaves black bands).
inline void CheckDrawn(const PictureLook &look) {
    START_CHECK(look.dominantShare < 0.9);
    START_CHECK(look.blackCells == 0);
    START_CHECK(look.busyCells >= 32);
}
// ---- The test process: each start in a child of its own.

struct ChildResult {
    bool exited = false;
    int code = -1;
};

// Runs one start in a child process, from the folder that holds the staged res/ (or from `folder`, with its
// error stream going to `errorLog`, when given).
inline ChildResult RunStart(void (*body)(const char *), const char *driver,
                            const std::map<std::string, std::string> &env, const std::string &folder = std::string(),
                            const std::string &errorLog = std::string()) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        for (const auto &entry : env)
            setenv(entry.first.c_str(), entry.second.c_str(), 1);
        std::string parent = QV_STAGED_RES;
        parent.erase(parent.find_last_of('/'));
        if (!folder.empty())
            parent = folder;
        if (chdir(parent.c_str()) != 0)
            _exit(120);
        if (!errorLog.empty() && !std::freopen(errorLog.c_str(), "w", stderr))
            _exit(122);
        body(driver);
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ChildResult result;
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

// The screens of the Xvfb servers the X11 starts run on, the size of a full-screen window. The tests that look at the
// host's window sizes or at full screen's own size have the large one; those whose checks hold at any size (each
// control's press at its drawn place, a damaged file named) have a quarter of it, so that each of their many frames
// costs the software renderer a quarter of the drawing.
struct Display {
    int width, height;
};
inline constexpr Display kLargeDisplay = {1280, 800};
inline constexpr Display kSmallDisplay = {640, 400};

class PlayerFixture : public ::testing::TestWithParam<const char *> {
protected:
    explicit PlayerFixture(Display display = kLargeDisplay) : m_display(display) {}

    void SetUp() override {
        char home[] = "/tmp/qv_play_XXXXXX";
        ASSERT_NE(mkdtemp(home), nullptr);
        m_home = home;
        m_env["XDG_DATA_HOME"] = m_home;
        // "x11wm": the X11 driver under Xvfb with a window manager running (evilwm, which draws a border of one
        // pixel); "x11openbox": with openbox, which frames each window with a title bar.
        const std::string driver = GetParam();
        const bool windowManager = driver == "x11wm" || driver == "x11openbox";
        m_env["SDL_VIDEODRIVER"] = windowManager ? "x11" : driver;
        m_env["ALSOFT_DRIVERS"] = "null";
        if (driver == "x11" || windowManager)
            StartXvfb();
        if (windowManager && !HasFatalFailure() && !IsSkipped())
            StartWindowManager(driver == "x11openbox" ? "/usr/bin/openbox" : "/usr/bin/evilwm");
    }
    void TearDown() override {
        if (m_wm > 0) {
            kill(m_wm, SIGTERM);
            int status = 0;
            waitpid(m_wm, &status, 0);
        }
        m_xvfb.reset();
        const std::string command = "rm -rf '" + m_home + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_home.c_str());
    }

    // Starts Xvfb and points the starts at its display.
    void StartXvfb() {
        if (!TestX::XServer::IsInstalled())
            GTEST_SKIP() << "no Xvfb (scripts/setup-debian.sh installs it)";
        const std::string screen = std::to_string(m_display.width) + "x" + std::to_string(m_display.height) + "x24";
        m_xvfb.reset(new TestX::XServer(screen.c_str()));
        ASSERT_FALSE(m_xvfb->GetDisplay().empty()) << "Xvfb did not report its display";
        m_env["DISPLAY"] = m_xvfb->GetDisplay();
    }

    // Starts one of the window managers that scripts/setup-debian.sh installs on the Xvfb display, and waits until it
    // has taken the screen's root window.
    void StartWindowManager(const char *program) {
        if (access(program, X_OK) != 0)
            GTEST_SKIP() << "no " << program << " (scripts/setup-debian.sh installs it)";
        // Made before the fork: the child may only make async-signal-safe calls before exec.
        const std::string display = m_env["DISPLAY"];
        const bool openbox = std::strstr(program, "openbox") != nullptr;
        // openbox reads its configuration from the system's defaults only, never from a user's own files.
        std::vector<std::string> variables = {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + m_home + "/config",
                                              "XDG_CACHE_HOME=" + m_home + "/config", "HOME=" + m_home};
        std::vector<char *> environment;
        for (std::string &variable : variables)
            environment.push_back(&variable[0]);
        environment.push_back(nullptr);
        m_wm = fork();
        ASSERT_GE(m_wm, 0);
        if (m_wm == 0) {
            if (openbox) {
                char *const arguments[] = {const_cast<char *>("openbox"), const_cast<char *>("--sm-disable"), nullptr};
                execve(program, arguments, environment.data());
            } else {
                // Xvfb has only its built-in core font.
                execl(program, "evilwm", "-display", display.c_str(), "-fn", "fixed", (char *)nullptr);
            }
            _exit(121);
        }
        ASSERT_TRUE(TestX::WaitForWindowManager(display, 120)) << "the window manager did not take the screen";
    }

    Display m_display;
    std::string m_home;
    std::map<std::string, std::string> m_env;
    std::unique_ptr<TestX::XServer> m_xvfb;
    pid_t m_wm = -1;
};

} // namespace PlayerTesting
