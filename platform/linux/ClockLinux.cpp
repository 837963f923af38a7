#include "platform/Clock.h"

#include <cerrno>
#include <ctime>

namespace QV {
namespace Platform {

namespace {

int64_t SystemClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * ClockFrequency + now.tv_nsec;
}

void SystemSleep(unsigned milliseconds) {
    timespec left{};
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = long(milliseconds % 1000) * 1000000L;
    // A signal cuts nanosleep short; the rest is slept so the limiter keeps its pace.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

ClockFunction g_clock = SystemClock;
SleepFunction g_sleep = SystemSleep;

} // namespace

int64_t ReadClock() {
    return g_clock();
}

void SleepMilliseconds(unsigned milliseconds) {
    if (milliseconds)
        g_sleep(milliseconds);
}

ClockFunction SetClockFunction(ClockFunction function) {
    ClockFunction previous = g_clock;
    g_clock = function ? function : SystemClock;
    return previous;
}

SleepFunction SetSleepFunction(SleepFunction function) {
    SleepFunction previous = g_sleep;
    g_sleep = function ? function : SystemSleep;
    return previous;
}

} // namespace Platform
} // namespace QV
