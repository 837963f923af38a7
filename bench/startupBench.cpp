// The program's start-up and its memory beside a floor: every figure is measured on a fresh process started with
// exec (dynamic linking included), on SDL's offscreen driver (the llvmpipe GL of a machine without a GPU) with
// OpenAL's null driver, and printed next to the same figure of bench_floor (a bare SDL2 + OpenGL program drawing one
// textured quad) started in the same run, and as the ratio of the two.
//  - Startup/FirstFrame: from the exec to the first frame presented (the floor: its first frame).
//  - Startup/FirstTitleFrame: from the exec to the first frame that draws the title, the intro skipped by a press
//    on the first frame; frames are stepped 1/60 s apart on a simulated clock, so the transitions cost frames, not
//    waiting. The floor is its first frame.
//  - PeakMemory: the largest resident size (getrusage maxrss) on the title and in a run, with the program's own
//    clock and pacing (60 Hz). The start skips the intro with a press, closes the welcome screen and presses Play
//    with pointer events at the positions where those buttons are drawn (found in their layouts at run time),
//    checks that the in-game screen is current, starts the run with a press, checks that it started, and plays
//    5 s. The title figure is taken after 10 s on it. The floor is its peak over 5 s of frames. Targets: title
//    <= 1.5x the floor, run <= 1.6x.
// A start that does not reach what it measures fails the benchmark and the program's exit status.
//
// The program runs the starts itself: `bench_startupBench --start <first|title|memory> <fd>` writes its figures as
// int64 values to <fd>.
#include "app/GameManager.h"
#include "app/GameState.h"
#include "app/HostWindow.h"
#include "app/Kpw_mainform.h"
#include "foundation/StringHash.h"
#include "game/ScreenIds.h"
#include "game/Test2.h"
#include "graphics/Viewport.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutEvents.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef QV_STAGED_RES
#error "QV_STAGED_RES names the staged resource folder"
#endif
#ifndef QV_FLOOR_PROGRAM
#error "QV_FLOOR_PROGRAM names the floor program"
#endif

namespace {

// ---- Inside a start of the game (the child process). A start that cannot reach its state says why on stderr and
// ends with status 3.

#define START_CHECK(condition)                                                                                         \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "startup bench: %s:%d: the start did not reach its state: %s\n", __FILE__, __LINE__,  \
                         #condition);                                                                                  \
            std::fflush(stderr);                                                                                       \
            _exit(3);                                                                                                  \
        }                                                                                                              \
    } while (0)

int64_t g_now = 1000000000;
int64_t FakeNow() {
    return g_now;
}
void NoSleep(unsigned) {}
bool g_fakeClock = false;

void Report(int fd, int64_t value) {
    START_CHECK(write(fd, &value, sizeof value) == sizeof value);
}

int64_t MaxRssKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class GameStart {
public:
    GameStart() {
        m_window = QV::CreateDesktopHostWindow();
        m_form = new QV::TKPW_MainForm1(m_window);
        START_CHECK(!m_form->IsClosed());
        m_form->FormShow();
        START_CHECK(!m_form->IsClosed());
        m_manager = QV::GameManager::Instance();
    }
    // The process ends right after the figures are written; nothing is torn down.

    void Turn() {
        if (g_fakeClock)
            g_now += 16666667;
        START_CHECK(m_form->RunTurn());
    }
    bool RunUntil(const std::function<bool()> &done, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (done())
                return true;
            Turn();
        }
        return done();
    }
    // A left-button press and release at a window pixel, as the window's events bring them.
    void PressAt(int x, int y) {
        m_form->OpenGLPanel1MouseDown(x, y, 1);
        Turn();
        m_form->OpenGLPanel1MouseUp(x, y, 1);
        Turn();
    }
    void PressCentre() {
        int width = 0, height = 0;
        m_window->GetClientSize(&width, &height);
        PressAt(width / 2, height / 2);
    }
    // Presses the button of `screen` whose click sets `variable`, where it is drawn.
    void PressButton(QV::GameState *screen, const char *variable) {
        int x = 0, y = 0;
        START_CHECK(RunUntil([&] { return FindButton(screen, variable, &x, &y); }, 600));
        PressAt(x, y);
    }

    QV::GameState *Top() { return m_manager->GetStates().GetCurrent(); }
    QV::GameState *Screen(int id) { return m_manager->GetStates().Find(id); }
    bool Settled(QV::GameState *screen) {
        return Top() == screen && !m_manager->GetStates().IsSwitchPending() &&
               screen->IsLayoutFinished(QV::GameStateLayout_Enter, true);
    }
    static bool ChildSettled(QV::GameState *parent, int id) {
        QV::GameState *child = parent->GetChildren().GetCurrent();
        return child && child->GetId() == id && !parent->GetChildren().IsSwitchPending() &&
               child->IsLayoutFinished(QV::GameStateLayout_Enter, true);
    }
    static bool NoChild(QV::GameState *parent) { return parent->GetChildren().GetCurrentOrNext() == nullptr; }

    // The window pixel at the centre of the pressable item of `screen`'s main layout whose on_click sets
    // `variable`, when the layout's own hit test finds that item on top there. False when there is no such item
    // (yet), or something else covers its centre.
    static bool FindButton(QV::GameState *screen, const char *variable, int *x, int *y) {
        QV::Layout *layout = screen->GetLayout(QV::GameStateLayout_Main);
        QV::Layout_Animation *animation = layout ? layout->GetCurrentAnimation() : nullptr;
        if (!animation)
            return false;
        const uint32_t hash = QV::StringHash(variable);
        QV::Layout_AnimationItem *button = nullptr;
        for (unsigned i = 0; i < animation->GetItemCount() && !button; ++i) {
            QV::Layout_AnimationItem *item = animation->GetItem(i);
            for (unsigned e = 0; e < item->events.GetCount(); ++e) {
                const QV::Layout_VariableEvent *event = item->events.GetEvent(e);
                if (event->kind == QV::Layout_OnClick && event->assignment.nameHash == hash)
                    button = item;
            }
        }
        if (!button || !button->IsActivatable())
            return false;
        float rect[4];
        QV::Layout_Item::GetRect(button->animated, rect);
        if (button->target)
            for (int k = 0; k < 4; ++k)
                rect[k] += button->target->hitAreaOffset[k];
        // Layout units to viewport-relative coordinates to window pixels: the inverse of what a press goes through.
        const float *view = layout->GetViewArea();
        const float nx = ((rect[0] + rect[2]) * 0.5f - view[0]) / (view[2] - view[0]);
        const float ny = ((rect[1] + rect[3]) * 0.5f - view[1]) / (view[3] - view[1]);
        int vx = 0, vy = 0, vw = 0, vh = 0;
        QV::GetViewportRect(vx, vy, vw, vh);
        *x = int(std::lround(vx + nx * vw));
        *y = int(std::lround(vy + ny * vh));
        // The press as the layout will see it: the topmost item in draw order that the point hits must be ours.
        float px = float(*x), py = float(*y);
        QV::WindowToViewport(px, py, false);
        const QV::Vector2D<float> q = layout->ToLayoutCoords(QV::Vector2D<float>(px, py));
        QV::Layout_AnimationItem *top = nullptr;
        int topIndex = -1;
        for (unsigned i = 0; i < animation->GetItemCount(); ++i) {
            QV::Layout_AnimationItem *item = animation->GetItem(i);
            const int index = animation->IndexInDrawOrder(item);
            if (index > topIndex && item->HitTest(q.x, q.y, nullptr) != 0) {
                top = item;
                topIndex = index;
            }
        }
        return top == button;
    }

    // From the start to the title with the intro skipped by a press and no child screen open: the welcome screen
    // that the first title opens is closed with its back button.
    QV::GameState *ToTitle() {
        QV::GameState *intro = Screen(Skimwing::ScreenId_Intro);
        QV::GameState *title = Screen(Skimwing::ScreenId_Title);
        START_CHECK(intro && title);
        START_CHECK(RunUntil([&] { return Settled(intro); }, 600));
        PressCentre();
        START_CHECK(RunUntil([&] { return Settled(title); }, 600));
        START_CHECK(RunUntil([&] { return ChildSettled(title, Skimwing::ScreenId_Welcome); }, 600));
        PressButton(title->GetChildren().GetCurrent(), "back_click");
        START_CHECK(RunUntil([&] { return NoChild(title); }, 600));
        return title;
    }

    QV::TKPW_MainForm1 *m_form = nullptr;
    QV::HostWindow *m_window = nullptr;
    QV::GameManager *m_manager = nullptr;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void StartFirstFrame(int fd) {
    GameStart start;
    start.Turn();
    Report(fd, 0);
}

void StartFirstTitleFrame(int fd) {
    g_fakeClock = true;
    QV::Platform::SetClockFunction(FakeNow);
    QV::Platform::SetSleepFunction(NoSleep);
    GameStart start;
    QV::GameState *title = start.Screen(Skimwing::ScreenId_Title);
    START_CHECK(title);
    start.Turn();
    start.PressCentre();
    START_CHECK(start.RunUntil([&] { return start.Top() == title; }, 600));
    start.Turn(); // the first frame with the title current
    Report(fd, 0);
}

void StartMemory(int fd) {
    GameStart start; // the program's own clock and pacing
    QV::GameState *title = start.ToTitle();
    const auto onTitle = std::chrono::steady_clock::now();
    while (Seconds(onTitle) < 10.0)
        start.Turn();
    START_CHECK(start.Top() == title && GameStart::NoChild(title));
    Report(fd, MaxRssKiB());

    start.PressButton(title, "play_click");
    Skimwing::Test2 *game = static_cast<Skimwing::Test2 *>(start.Screen(Skimwing::ScreenId_Game));
    START_CHECK(game);
    START_CHECK(start.RunUntil([&] { return start.Settled(game); }, 900));
    // The run waits for a press before the flight starts.
    START_CHECK(game->IsWaiting());
    start.PressCentre();
    START_CHECK(!game->IsWaiting());
    const auto inRun = std::chrono::steady_clock::now();
    while (Seconds(inRun) < 5.0)
        start.Turn();
    START_CHECK(start.Top() == game);
    Report(fd, MaxRssKiB());
}

// ---- The benchmark (the parent process).

bool g_failed = false;
std::string g_self;

struct Launch {
    double firstFrameMs = -1.0; // from the exec to the first value
    int64_t values[2] = {-1, -1};
    int valueCount = 0;
    bool ok = false;
};

// Starts `argv` with a pipe whose write end it names in the arguments (the last one is replaced by its number) and
// reads up to `wanted` int64 values from it; the time from the fork to the first value is the start-up time.
Launch Run(std::vector<std::string> args, int wanted) {
    Launch launch;
    int fds[2];
    if (pipe(fds) != 0)
        return launch;
    args.back() = std::to_string(fds[1]);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    for (int i = 0; i < wanted; ++i) {
        int64_t value = -1;
        if (read(fds[0], &value, sizeof value) != sizeof value)
            break;
        if (i == 0)
            launch.firstFrameMs = Seconds(begin) * 1000.0;
        launch.values[i] = value;
        launch.valueCount = i + 1;
    }
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    launch.ok = pid > 0 && launch.valueCount == wanted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!launch.ok)
        std::fprintf(stderr, "startup bench: %s failed (status %d, %d of %d figures)\n", argv[0], status,
                     launch.valueCount, wanted);
    return launch;
}

Launch RunFloor(double seconds) {
    return Run({QV_FLOOR_PROGRAM, std::to_string(seconds), "fd"}, 2);
}
Launch RunGame(const char *mode, int wanted) {
    return Run({g_self, "--start", mode, "fd"}, wanted);
}

void Fail(benchmark::State &state, const char *what) {
    g_failed = true;
    state.SkipWithError(what);
}

void BM_Startup(benchmark::State &state, const char *mode) {
    double gameSum = 0.0, floorSum = 0.0;
    for (auto _ : state) {
        const Launch floor = RunFloor(0.0);
        const Launch game = RunGame(mode, 1);
        if (!floor.ok || !game.ok) {
            Fail(state, game.ok ? "the floor program failed" : "the start did not reach its state");
            return;
        }
        gameSum += game.firstFrameMs;
        floorSum += floor.firstFrameMs;
        state.SetIterationTime(game.firstFrameMs / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["floor_ms"] = floorSum / n;
    state.counters["ratio"] = gameSum / floorSum;
}
BENCHMARK_CAPTURE(BM_Startup, FirstFrame, "first")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Startup, FirstTitleFrame, "title")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeakMemory(benchmark::State &state) {
    for (auto _ : state) {
        const Launch floor = RunFloor(5.0);
        const Launch game = RunGame("memory", 2);
        if (!floor.ok || !game.ok) {
            Fail(state, game.ok ? "the floor program failed" : "the start did not reach the title and a run");
            return;
        }
        const double floorMiB = double(floor.values[1]) / 1024.0;
        const double titleMiB = double(game.values[0]) / 1024.0;
        const double runMiB = double(game.values[1]) / 1024.0;
        state.counters["floor_MiB"] = floorMiB;
        state.counters["title_MiB"] = titleMiB;
        state.counters["title_ratio"] = titleMiB / floorMiB;
        state.counters["run_MiB"] = runMiB;
        state.counters["run_ratio"] = runMiB / floorMiB;
    }
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

void PrepareEnvironment() {
    // Settings and scores go to a folder of the bench's own, never the user's.
    char home[] = "/tmp/qv_startup_bench_XXXXXX";
    if (mkdtemp(home))
        setenv("XDG_DATA_HOME", home, 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    // The game reads its resources from the working folder.
    std::string parent = QV_STAGED_RES;
    parent.erase(parent.find_last_of('/'));
    if (chdir(parent.c_str()) != 0)
        std::fprintf(stderr, "startup bench: cannot enter %s\n", parent.c_str());
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--start") == 0) {
        const int fd = std::atoi(argv[3]);
        if (std::strcmp(argv[2], "first") == 0)
            StartFirstFrame(fd);
        else if (std::strcmp(argv[2], "title") == 0)
            StartFirstTitleFrame(fd);
        else if (std::strcmp(argv[2], "memory") == 0)
            StartMemory(fd);
        else
            return 2;
        std::fflush(nullptr);
        _exit(0);
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    self[length] = '\0';
    g_self = self;
    PrepareEnvironment();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_failed)
        std::fprintf(stderr, "startup bench: FAILED: a start did not reach the state it measures\n");
    return g_failed ? 1 : 0;
}
