// The monotonic clock and the sleep of the frame loop. The frame timers read the clock, the frame limiter sleeps;
// both go through replaceable functions so that tests drive the loop on a fake clock without sleeping.
#pragma once

#include <cstdint>

namespace QV {
namespace Platform {

// Ticks of the monotonic clock per second.
inline constexpr int64_t ClockFrequency = 1000000000;

// The monotonic clock in ticks (nanoseconds); never goes backwards and ignores changes of the wall clock.
int64_t ReadClock();
// Sleeps the calling thread for at least the given milliseconds (0 returns at once).
void SleepMilliseconds(unsigned milliseconds);
// Sleeps the calling thread for at least the given microseconds (0 returns at once); the frame limiter's rest below
// a millisecond.
void SleepMicroseconds(unsigned microseconds);

using ClockFunction = int64_t (*)();
using SleepFunction = void (*)(unsigned milliseconds);
using FineSleepFunction = void (*)(unsigned microseconds);

// Install a replacement and return the previous one; null restores the system's clock or sleep.
ClockFunction SetClockFunction(ClockFunction function);
SleepFunction SetSleepFunction(SleepFunction function);
FineSleepFunction SetFineSleepFunction(FineSleepFunction function);

} // namespace Platform
} // namespace QV
