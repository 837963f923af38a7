// Tests of the frame timers: the frame limiter's sleeps, the update and render timers and the frame rate.
#include "app/Animationtimer.h"

#include "HostTestSupport.h"

#include <gtest/gtest.h>

using namespace HostTesting;

TEST(AnimationtimerFrameLimiter, SleepsTheRestOf16_6MsTruncated) {
    struct Case {
        double frameMs;
        unsigned sleepMs;
    };
    const Case cases[] = {
        {10.2, 6},  {0.0, 16}, {16.0, 0}, {16.6, 0}, {25.0, 0}, // 16.0 leaves 0.6 ms: truncated to nothing
        {-3.3, 19},                                             // a clock that ran backwards a little
        {-3.5, 0},                                              // 20.1 ms would be needed: skipped
        {-1e12, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QV::FrameLimiterSleepMs(c.frameMs), c.sleepMs) << c.frameMs;
}

// After the whole milliseconds the frame sleeps on to 16.6 ms; more than a millisecond left is not this rest's job.
TEST(AnimationtimerFrameLimiter, RestSleepsTheFractionLeftOf16_6MsInMicroseconds) {
    struct Case {
        double frameMs;
        unsigned restUs;
    };
    const Case cases[] = {
        {16.2, 400}, {16.0, 600}, {16.599, 1}, {16.6, 0}, {17.0, 0}, {15.5, 0}, {0.0, 0}, {-3.3, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QV::FrameLimiterRestUs(c.frameMs), c.restUs) << c.frameMs;
}

// The limiter's measure is the frame's own time since its update tick, not the tick's delta (which holds the
// previous frame's sleep); right after a reset it is the reset's 1/60 s, so that frame does not sleep.
TEST(AnimationtimerFrameTimers, FrameMsRunsFromTheUpdateTickAndIsAWholeFrameAfterAReset) {
    InstallFakeClock();
    QV::FrameTimers timers;
    AdvanceClockMs(3.0);
    EXPECT_NEAR(timers.GetFrameMs(), 16.6667, 1e-4);
    timers.TickUpdate();
    EXPECT_DOUBLE_EQ(timers.GetFrameMs(), 0.0);
    AdvanceClockMs(10.2);
    EXPECT_NEAR(timers.GetFrameMs(), 10.2, 1e-9);
    AdvanceClockMs(6.0); // the sleep
    timers.TickUpdate();
    EXPECT_NEAR(timers.GetDeltaMs(), 16.2, 1e-9);
    EXPECT_DOUBLE_EQ(timers.GetFrameMs(), 0.0);
    timers.Reset();
    AdvanceClockMs(50.0);
    EXPECT_NEAR(timers.GetFrameMs(), 16.6667, 1e-4);
}

TEST(Animationtimer, ResetCountsOneSixtiethAndTicksMeasureTheClock) {
    InstallFakeClock();
    QV::AnimationTimer timer;
    EXPECT_NEAR(timer.GetDeltaMs(), 16.6667, 1e-4);
    EXPECT_FLOAT_EQ(timer.GetFramesPerSecond(), 60.0f);
    AdvanceClockMs(10.25);
    timer.Tick();
    EXPECT_DOUBLE_EQ(timer.GetDeltaMs(), 10.25);
    EXPECT_DOUBLE_EQ(timer.GetDeltaSeconds(), 0.01025);
    EXPECT_EQ(timer.GetTickNumber(), 2u);
}

// The rate is recomputed on the 61st tick after a reset (whose 1/60 s is still in the sum) and every 61 ticks after.
TEST(Animationtimer, FrameRateAtTick61And122WithSteadyTicks) {
    InstallFakeClock();
    QV::AnimationTimer timer;
    for (int i = 0; i < 60; ++i) {
        AdvanceClockMs(1000.0 / 60.0);
        timer.Tick();
    }
    EXPECT_FLOAT_EQ(timer.GetFramesPerSecond(), 60.0f); // not yet recomputed
    AdvanceClockMs(1000.0 / 60.0);
    timer.Tick();
    EXPECT_NEAR(timer.GetFramesPerSecond(), 59.0823f, 0.001f); // 61 / (62 / 60) + 0.05
    for (int i = 0; i < 61; ++i) {
        AdvanceClockMs(1000.0 / 60.0);
        timer.Tick();
    }
    EXPECT_NEAR(timer.GetFramesPerSecond(), 60.05f, 0.001f);
}

TEST(AnimationtimerFrameTimers, ResetTicksTheRenderTimerOnce) {
    InstallFakeClock();
    QV::FrameTimers timers;
    AdvanceClockMs(5.0);
    timers.Reset();
    EXPECT_NEAR(timers.GetDeltaMs(), 16.6667, 1e-4);
    EXPECT_EQ(timers.GetRenderTimer().GetTickNumber(), 2u);
    EXPECT_EQ(timers.GetUpdateTimer().GetTickNumber(), 1u);
    EXPECT_DOUBLE_EQ(timers.GetRenderTimer().GetDeltaMs(), 0.0);
}
