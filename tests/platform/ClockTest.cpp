// Tests of the platform clock: monotonic readings, sleeps of at least their time, and the test replacements.
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

int64_t g_fakeNow = 0;
int64_t FakeClock() {
    return g_fakeNow;
}
unsigned g_slept = 0;
void FakeSleep(unsigned ms) {
    g_slept += ms;
}

} // namespace

TEST(Clock, SystemClockIsMonotonicAndSleepWaitsAtLeastTheTime) {
    const int64_t a = QV::Platform::ReadClock();
    QV::Platform::SleepMilliseconds(3);
    const int64_t b = QV::Platform::ReadClock();
    EXPECT_GE(b - a, 3 * QV::Platform::ClockFrequency / 1000);
}

TEST(Clock, ReplacementsAreUsedAndNullRestoresTheSystem) {
    QV::Platform::SetClockFunction(FakeClock);
    QV::Platform::SetSleepFunction(FakeSleep);
    g_fakeNow = 42;
    EXPECT_EQ(QV::Platform::ReadClock(), 42);
    QV::Platform::SleepMilliseconds(7);
    QV::Platform::SleepMilliseconds(0); // a zero sleep never reaches the sleeper
    EXPECT_EQ(g_slept, 7u);
    EXPECT_EQ(QV::Platform::SetClockFunction(nullptr), &FakeClock);
    EXPECT_EQ(QV::Platform::SetSleepFunction(nullptr), &FakeSleep);
    EXPECT_GT(QV::Platform::ReadClock(), 42);
}
