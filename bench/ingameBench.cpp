// The in-game frame: the game manager steps the in-game screen (update and draw, layouts included) on the staged
// resources with a GL table whose calls do nothing, so only the game's own work is measured. A player's autopilot
// flaps whenever the bird sinks below the middle. Per frame: the median CPU time of frames without a scroll, the
// slowest scroll frame (shift, next segment and the meshes rebuilt while drawing it) and heap allocations on frames
// without a scroll. Targets: median <= 0.5 ms, scroll spike <= 2 ms, 0 allocations per steady frame.
#include "app/host/AppHooks.h"
#include "app/host/GameManager.h"
#include "foundation/Settings.h"
#include "game/Statistics.h"
#include "game/Test2.h"
#include "platform/Clock.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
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

    Harness() {
        std::string parent = QV_STAGED_RES;
        parent.erase(parent.find_last_of('/'));
        if (chdir(parent.c_str()) != 0)
            return;
        // Settings and scores go to a folder of the bench's own, never the user's.
        char home[] = "/tmp/qv_ingame_bench_XXXXXX";
        if (mkdtemp(home))
            setenv("XDG_DATA_HOME", home, 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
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
