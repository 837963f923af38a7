// The game tests' harness of the real game manager on SDL's offscreen driver, with a clock stepped by frames.
#include "tests/game/GameTestHarness.h"

#include "graphics/Context.h"
#include "platform/Clock.h"

#include <cstdint>
#include <dlfcn.h>
#include <link.h>

namespace GameTesting {

namespace {

int64_t g_now = 1000000000;

int64_t FakeNow() {
    return g_now;
}

void NoSleep(unsigned) {}

int PinModule(struct dl_phdr_info *info, size_t, void *) {
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

QV::Platform::MessageBoxAnswer AnswerYes(const char *, const char *, QV::Platform::MessageBoxButtons) {
    return QV::Platform::MessageBoxAnswer::Yes;
}

} // namespace

void InstallFakeClock() {
    QV::Platform::SetClockFunction(FakeNow);
    QV::Platform::SetSleepFunction(NoSleep);
}

void AdvanceClockOneFrame() {
    g_now += 16666667;
}

bool CreatePinnedContext(QV::Platform::GameWindow *window) {
    QV::RAL::SetWarningBoxFunction(AnswerYes);
    if (QV::RAL::CreateContext(window) == nullptr)
        return false;
    dl_iterate_phdr(PinModule, nullptr);
    return true;
}

} // namespace GameTesting
