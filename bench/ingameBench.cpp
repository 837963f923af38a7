// The in-game frame: the game manager steps the in-game screen (update and draw, layouts included) on the staged
// resources with a GL table whose calls do nothing, so only the game's own work is measured. A player's autopilot
// flaps whenever the bird sinks below the middle. Per frame: the median CPU time of frames without a scroll, the
// slowest scroll frame (shift, next segment and the meshes rebuilt while drawing it) and heap allocations on frames
// without a scroll. Targets: median <= 0.5 ms, scroll spike <= 2 ms, 0 allocations per steady frame.
// For the record, the same frame on SDL's offscreen driver with the real OpenGL (llvmpipe on a machine without a GPU)
// in a 960 × 540 window, each frame waited for until its pixels are drawn: BM_InGameFrameLlvmpipe.
#include "app/AppHooks.h"
#include "app/GameManager.h"
#include "foundation/Settings.h"
#include "game/Statistics.h"
#include "game/Test2.h"
#include "graphics/Context.h"
#include "platform/Clock.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef QV_STAGED_RES
#error "QV_STAGED_RES names the staged resource folder"
#endif

namespace QV {
void AppInit(GameManager *) {}
void AppRegisterSettings(Settings *) {}
void AppSave() {}
} // namespace QV

namespace {

int64_t g_now = 1000000000;
int64_t FakeNow() {
    return g_now;
}
void NoSleep(unsigned) {}

struct Harness {
    QV::GameManager *manager = nullptr;
    Skimwing::Test2 *screen = nullptr;
    bool down = false;

    // With `realGl` the frames go to the current OpenGL context; otherwise to a GL table whose calls do nothing.
    explicit Harness(bool realGl = false) {
        std::string parent = QV_STAGED_RES;
        parent.erase(parent.find_last_of('/'));
        if (chdir(parent.c_str()) != 0)
            return;
        // Settings and scores go to a folder of the bench's own, never the user's.
        char home[] = "/tmp/qv_ingame_bench_XXXXXX";
        if (mkdtemp(home))
            setenv("XDG_DATA_HOME", home, 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        if (!realGl)
            QV::SetGlTable(&QV::Bench::NullGlTable());
        QV::Platform::SetClockFunction(FakeNow);
        QV::Platform::SetSleepFunction(NoSleep);
        manager = QV::GameManager::Instance();
        manager->Resize(960, 540, 1.7777778f, 1.0f, 1.0f);
        manager->GetSettings()->Register("difficulty", "1");
        manager->GetSettings()->Register("quality", "4");
        screen = new Skimwing::Test2();
        manager->AddState(screen);
        for (int i = 0; i < 4; ++i)
            Frame();
    }

    void Frame() {
        const bool press = screen->GetFlight().bird.y < 62.0f && !down;
        if (press != down) {
            QV::InputEvent event;
            event.type = press ? QV::InputEvent::Down : QV::InputEvent::Up;
            event.id = QV::InputEvent::LeftButton;
            manager->GetInput().AddPointerEvent(event);
            down = press;
        }
        manager->OnKey(0);
        g_now += 16666667;
        manager->Update();
        manager->Render();
    }
};

Harness &TheHarness() {
    static Harness *harness = new Harness();
    return *harness;
}

QV::Platform::MessageBoxAnswer AnswerYes(const char *, const char *, QV::Platform::MessageBoxButtons) {
    return QV::Platform::MessageBoxAnswer::Yes;
}

struct LlvmpipeFigures {
    double medianMs = -1.0, scrollMaxMs = -1.0;
};

// Runs in a child process: a 960 × 540 offscreen window, 120 frames to settle, then 1200 measured frames.
LlvmpipeFigures MeasureOnLlvmpipe() {
    LlvmpipeFigures figures;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    QV::Platform::GameWindow *window = QV::Platform::CreateGameWindow("ingame", 960, 540);
    QV::RAL::SetWarningBoxFunction(AnswerYes);
    if (!window || !QV::RAL::CreateContext(window))
        return figures;
    Harness h(true);
    if (!h.screen || h.screen->IsInert())
        return figures;
    const Skimwing::Statistics &stats = Skimwing::Statistics::Instance();
    std::vector<double> steady;
    double scrollMax = 0.0;
    unsigned char pixel[4];
    for (int i = 0; i < 1320; ++i) {
        if (stats.IsDead()) {
            h.screen->NewGame();
            h.Frame();
        }
        const float x = h.screen->GetFlight().camera.x;
        const auto start = std::chrono::steady_clock::now();
        h.Frame();
        QV::Platform::SwapGlWindow(window);
        // Reading a pixel back waits until the rasteriser has drawn the whole frame.
        QV::Gl().ReadPixels(480, 270, 1, 1, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, pixel);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i < 120)
            continue;
        if (h.screen->GetFlight().camera.x < x)
            scrollMax = std::max(scrollMax, ms);
        else
            steady.push_back(ms);
    }
    if (!steady.empty()) {
        std::sort(steady.begin(), steady.end());
        figures.medianMs = steady[steady.size() / 2];
        figures.scrollMaxMs = scrollMax;
    }
    return figures;
}

// Registered first, so the child is forked before this process builds its own (null GL) harness.
void BM_InGameFrameLlvmpipe(benchmark::State &state) {
    LlvmpipeFigures figures;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0)
            break;
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const LlvmpipeFigures measured = MeasureOnLlvmpipe();
            _exit(write(fds[1], &measured, sizeof(measured)) == sizeof(measured) ? 0 : 2);
        }
        close(fds[1]);
        if (read(fds[0], &figures, sizeof(figures)) != sizeof(figures))
            figures = LlvmpipeFigures();
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    if (figures.medianMs < 0.0) {
        state.SkipWithError("the in-game screen did not run on the offscreen driver");
        return;
    }
    state.counters["median_ms"] = figures.medianMs;
    state.counters["scroll_max_ms"] = figures.scrollMaxMs;
}
BENCHMARK(BM_InGameFrameLlvmpipe)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InGameFrame(benchmark::State &state) {
    Harness &h = TheHarness();
    if (!h.screen || h.screen->IsInert()) {
        state.SkipWithError("the in-game screen did not enter");
        return;
    }
    const Skimwing::Statistics &stats = Skimwing::Statistics::Instance();
    std::vector<double> steady, scroll;
    steady.reserve(4096);
    scroll.reserve(256);
    long steadyAllocations = 0;
    for (auto _ : state) {
        if (stats.IsDead()) {
            state.PauseTiming();
            h.screen->NewGame();
            h.Frame();
            state.ResumeTiming();
        }
        const float x = h.screen->GetFlight().camera.x;
        const long before = QV::Bench::AllocationCount();
        const auto start = std::chrono::steady_clock::now();
        h.Frame();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const long allocations = QV::Bench::AllocationCount() - before;
        if (h.screen->GetFlight().camera.x < x) {
            scroll.push_back(ms);
        } else {
            steady.push_back(ms);
            steadyAllocations += allocations;
        }
    }
    if (!steady.empty()) {
        std::sort(steady.begin(), steady.end());
        state.counters["median_ms"] = steady[steady.size() / 2];
        state.counters["allocs_per_steady_frame"] = double(steadyAllocations) / double(steady.size());
    }
    if (!scroll.empty()) {
        std::sort(scroll.begin(), scroll.end());
        state.counters["scroll_median_ms"] = scroll[scroll.size() / 2];
        state.counters["scroll_max_ms"] = scroll.back();
        state.counters["scroll_frames"] = double(scroll.size());
    }
}
BENCHMARK(BM_InGameFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

} // namespace
