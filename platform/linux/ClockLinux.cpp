// The monotonic clock and the sleeps (whole milliseconds and microseconds) on Linux, with test replacements.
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

void SleepFor(timespec left) {
    // A signal cuts nanosleep short; the rest is slept so the limiter keeps its pace.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void SystemSleep(unsigned milliseconds) {
    timespec left{};
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = long(milliseconds % 1000) * 1000000L;
    SleepFor(left);
}

void SystemFineSleep(unsigned microseconds) {
    timespec left{};
    left.tv_sec = microseconds / 1000000;
    left.tv_nsec = long(microseconds % 1000000) * 1000L;
    SleepFor(left);
}

ClockFunction g_clock = SystemClock;
SleepFunction g_sleep = SystemSleep;
FineSleepFunction g_fineSleep = SystemFineSleep;

} // namespace

int64_t ReadClock() {
    return g_clock();
}

void SleepMilliseconds(unsigned milliseconds) {
    if (milliseconds)
        g_sleep(milliseconds);
}

void SleepMicroseconds(unsigned microseconds) {
    if (microseconds)
        g_fineSleep(microseconds);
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

FineSleepFunction SetFineSleepFunction(FineSleepFunction function) {
    FineSleepFunction previous = g_fineSleep;
    g_fineSleep = function ? function : SystemFineSleep;
    return previous;
}

} // namespace Platform
} // namespace QV
