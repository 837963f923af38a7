// Frame pacing of the program's own frame loop: the program's host and hooks on the staged resources, on SDL's
// offscreen driver with OpenAL's null driver, the real clock and the real sleep. The title screen is reached (the
// intro skipped by a press) and the time between 600 consecutive presented frames is measured.
//  - FramePacing/Title: median and 95th percentile of the spacing. Target: median 16.6–17.5 ms, 95th percentile
//    within 2 ms of the median.
//  - Beside it, the same frames without the limiter's sleep (what one frame of the title costs on this machine), and
//    a floor: a bare loop that only sleeps 16.6 ms a turn, whose spacing is the system's own timing jitter under the
//    load of the moment.
// The benchmark stops with an error when the title is not the screen being drawn or a turn drew no frame.
#include "app/GameManager.h"
#include "app/GameState.h"
#include "app/HostWindow.h"
#include "app/Kpw_mainform.h"
#include "game/ScreenIds.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef QV_STAGED_RES
#error "QV_STAGED_RES names the staged resource folder"
#endif

namespace {

constexpr int MeasuredFrames = 600;
constexpr int UnlimitedFrames = 120;
constexpr int FloorTurns = 300;

void NoSleep(unsigned) {}

struct Spacing {
    double medianMs = 0.0;
    double p95Ms = 0.0;
};

Spacing Describe(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    Spacing s;
    s.medianMs = ms[ms.size() / 2];
    s.p95Ms = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    return s;
}

// The floor: turns that do nothing but sleep 16.6 ms on the system's clock.
Spacing MeasureSleepFloor() {
    std::vector<double> spacing;
    spacing.reserve(FloorTurns);
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < FloorTurns; ++i) {
        QV::Platform::SleepMicroseconds(16600);
        const auto now = std::chrono::steady_clock::now();
        spacing.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    return Describe(spacing);
}

bool Environment() {
    // Settings and scores go to a folder of the bench's own, never the user's.
    char home[] = "/tmp/qv_pacing_bench_XXXXXX";
    if (mkdtemp(home))
        setenv("XDG_DATA_HOME", home, 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string parent = QV_STAGED_RES;
    parent.erase(parent.find_last_of('/'));
    return chdir(parent.c_str()) == 0;
}

// Runs `count` turns on the title and stores the time between the ends of consecutive turns (each turn presents one
// frame and then sleeps the limiter's rest). False when a turn drew no frame or the title stopped being current.
bool MeasureTurns(QV::TKPW_MainForm1 &form, QV::GameManager *manager, QV::GameState *title, int count,
                  std::vector<double> *spacingMs) {
    spacingMs->clear();
    spacingMs->reserve(size_t(count));
    auto last = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const uint32_t drawn = manager->GetFramesDrawn();
        if (!form.RunTurn() || manager->GetFramesDrawn() != drawn + 1 || manager->GetStates().GetCurrent() != title)
            return false;
        const auto now = std::chrono::steady_clock::now();
        spacingMs->push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    return true;
}

void BM_FramePacing(benchmark::State &state) {
    if (!Environment()) {
        state.SkipWithError("the staged resource folder is missing");
        return;
    }
    QV::HostWindow *window = QV::CreateDesktopHostWindow();
    const char *failure = nullptr;
    Spacing limited, unlimited;
    {
        QV::TKPW_MainForm1 form(window);
        form.FormShow();
        QV::GameManager *manager = QV::GameManager::Instance();
        QV::GameState *title = manager->GetStates().Find(Skimwing::ScreenId_Title);
        if (form.IsClosed() || !title) {
            failure = "the program's window or its title screen did not come up on the offscreen driver";
        } else {
            form.RunTurn();
            form.OpenGLPanel1MouseDown(480, 320, 1);
            form.RunTurn();
            form.OpenGLPanel1MouseUp(480, 320, 1);
            for (int i = 0;
                 i < 900 && (manager->GetStates().GetCurrent() != title || manager->GetStates().IsSwitchPending()); ++i)
                form.RunTurn();
            // A second of settling: the title's entry animation and the first loads are behind.
            for (int i = 0; i < 60; ++i)
                form.RunTurn();
            std::vector<double> spacing;
            for (auto _ : state) {
                if (!MeasureTurns(form, manager, title, MeasuredFrames + 1, &spacing)) {
                    failure = "the title was not drawn in every measured turn";
                    break;
                }
            }
            if (!failure) {
                spacing.erase(spacing.begin()); // the first spacing starts before the measured frames
                limited = Describe(spacing);
                QV::Platform::SleepFunction sleep = QV::Platform::SetSleepFunction(NoSleep);
                const bool ok = MeasureTurns(form, manager, title, UnlimitedFrames + 1, &spacing);
                QV::Platform::SetSleepFunction(sleep);
                if (!ok) {
                    failure = "the title was not drawn in every unlimited turn";
                } else {
                    spacing.erase(spacing.begin());
                    unlimited = Describe(spacing);
                }
            }
        }
        form.FormClose();
    }
    delete window;
    if (failure) {
        std::fprintf(stderr, "framePacingBench: FAILED: %s\n", failure);
        state.SkipWithError(failure);
        return;
    }
    const Spacing floor = MeasureSleepFloor();
    state.counters["median_ms"] = limited.medianMs;
    state.counters["p95_ms"] = limited.p95Ms;
    state.counters["unlimited_median_ms"] = unlimited.medianMs;
    state.counters["floor_median_ms"] = floor.medianMs;
    state.counters["floor_p95_ms"] = floor.p95Ms;
    std::fprintf(stderr,
                 "framePacingBench: %d frames on the title: median %.2f ms, 95th percentile %.2f ms (target: median "
                 "16.6-17.5 ms, 95th percentile within 2 ms of it); without the limiter's sleep: median %.2f ms; a "
                 "bare 16.6 ms sleep loop: median %.2f ms, 95th percentile %.2f ms\n",
                 MeasuredFrames, limited.medianMs, limited.p95Ms, unlimited.medianMs, floor.medianMs, floor.p95Ms);
}
BENCHMARK(BM_FramePacing)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
