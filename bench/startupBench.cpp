// The program's start-up and its memory, through the program's own host and hooks on the staged resources, on SDL's
// offscreen driver (the llvmpipe GL of a machine without a GPU) with OpenAL's null driver. Every measured start runs
// in a fresh child process, as a real start would:
//  - Startup/FirstFrame: from the start (before the window opens) to the first frame drawn;
//  - Startup/FirstTitleFrame: from the start to the first frame that draws the title, the intro skipped by a press
//    on the first frame; frames are stepped 1/60 s apart so the transitions cost frames, not waiting. Target: 300 ms.
//  - PeakMemory: the largest resident size (getrusage maxrss) of a start that reaches the title and plays 5 s of a
//    run.
#include "app/GameManager.h"
#include "app/GameState.h"
#include "app/HostWindow.h"
#include "app/Kpw_mainform.h"
#include "game/ScreenIds.h"
#include "layout/Layout.h"
#include "platform/Clock.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef QV_STAGED_RES
#error "QV_STAGED_RES names the staged resource folder"
#endif

namespace {

int64_t g_now = 1000000000;
int64_t FakeNow() {
    return g_now;
}
void NoSleep(unsigned) {}

enum class Measure { FirstFrame, FirstTitleFrame, PeakMemory };

// Runs in the child: one start, its figure written to `out` (nanoseconds, or kilobytes for the memory).
void OneStart(Measure measure, int out) {
    const auto begin = std::chrono::steady_clock::now();
    QV::Platform::SetClockFunction(FakeNow);
    QV::Platform::SetSleepFunction(NoSleep);
    QV::HostWindow *window = QV::CreateDesktopHostWindow();
    int64_t figure = -1;
    {
        QV::TKPW_MainForm1 form(window);
        form.FormShow();
        QV::GameManager *manager = QV::GameManager::Instance();
        QV::GameState *title = manager->GetStates().Find(Skimwing::ScreenId_Title);
        auto turn = [&] {
            g_now += 16666667;
            return form.RunTurn();
        };
        if (!form.IsClosed() && title) {
            turn();
            if (measure == Measure::FirstFrame) {
                figure = (std::chrono::steady_clock::now() - begin).count();
            } else {
                form.OpenGLPanel1MouseDown(480, 320, 1);
                turn();
                form.OpenGLPanel1MouseUp(480, 320, 1);
                for (int i = 0; i < 600 && manager->GetStates().GetCurrent() != title; ++i)
                    turn();
                turn(); // the first frame with the title current
                if (measure == Measure::FirstTitleFrame) {
                    figure = (std::chrono::steady_clock::now() - begin).count();
                } else {
                    for (int i = 0; i < 120; ++i)
                        turn();
                    title->GetLayout(QV::GameStateLayout_Main)->SetVariableInt("play_click", 1);
                    for (int i = 0; i < 60; ++i)
                        turn();
                    form.OpenGLPanel1MouseDown(480, 320, 1);
                    turn();
                    form.OpenGLPanel1MouseUp(480, 320, 1);
                    for (int i = 0; i < 300; ++i)
                        turn();
                    struct rusage usage;
                    getrusage(RUSAGE_SELF, &usage);
                    figure = usage.ru_maxrss;
                }
            }
        }
        form.FormClose();
    }
    delete window;
    if (write(out, &figure, sizeof(figure)) != sizeof(figure))
        _exit(2);
}

// Forks a start and returns its figure; -1 when it failed.
int64_t ForkStart(Measure measure) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string parent = QV_STAGED_RES;
        parent.erase(parent.find_last_of('/'));
        if (chdir(parent.c_str()) != 0)
            _exit(1);
        OneStart(measure, fds[1]);
        _exit(0);
    }
    close(fds[1]);
    int64_t figure = -1;
    if (read(fds[0], &figure, sizeof(figure)) != sizeof(figure))
        figure = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return figure;
}

void Environment() {
    // Settings and scores go to a folder of the bench's own, never the user's.
    char home[] = "/tmp/qv_startup_bench_XXXXXX";
    if (mkdtemp(home))
        setenv("XDG_DATA_HOME", home, 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
}

void BM_Startup(benchmark::State &state, Measure measure) {
    Environment();
    for (auto _ : state) {
        const int64_t ns = ForkStart(measure);
        if (ns < 0) {
            state.SkipWithError("the start failed");
            return;
        }
        state.SetIterationTime(double(ns) / 1e9);
    }
}
BENCHMARK_CAPTURE(BM_Startup, FirstFrame, Measure::FirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_Startup, FirstTitleFrame, Measure::FirstTitleFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_PeakMemory(benchmark::State &state) {
    Environment();
    int64_t kilobytes = -1;
    for (auto _ : state)
        kilobytes = ForkStart(Measure::PeakMemory);
    if (kilobytes < 0)
        state.SkipWithError("the start failed");
    state.counters["maxrss_MiB"] = double(kilobytes) / 1024.0;
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
