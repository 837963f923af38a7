// The frame timers of the game manager: `QV::AnimationTimer` measures the time between two ticks on the monotonic
// clock and keeps a frame rate; `QV::FrameTimers` pairs the update timer (the frame's time step and the frame
// limiter's measure) with the render timer (ticked after each presented frame).
#pragma once

#include <cstdint>

namespace QV {

class AnimationTimer {
public:
    AnimationTimer();

    // Starts measuring afresh: the last tick counts as 1/60 s and the frame rate as 60.
    void Reset();
    // Measures the time since the previous tick; every 61st tick after a reset recomputes the frame rate.
    void Tick();

    double GetDeltaSeconds() const { return m_deltaSeconds; }
    double GetDeltaMs() const { return m_deltaMs; }
    // Milliseconds from the last tick to now; right after a reset, with no tick since, the reset's 1/60 s.
    double GetMsSinceTick() const;
    float GetFramesPerSecond() const { return m_framesPerSecond; }
    uint32_t GetTickNumber() const { return m_tickNumber; }

private:
    double m_deltaSeconds;
    double m_deltaMs;
    double m_msPerCount;
    int64_t m_previous;
    int64_t m_current;
    uint32_t m_tickNumber;
    uint32_t m_framesCounted;
    uint32_t m_ratePeriod;
    double m_accumulatedSeconds;
    float m_framesPerSecond;
    bool m_tickedSinceReset;
};

class FrameTimers {
public:
    // Both timers reset; the render timer then ticks once.
    void Reset();
    void TickUpdate() { m_update.Tick(); }
    void TickRender() { m_render.Tick(); }
    double GetDeltaSeconds() const { return m_update.GetDeltaSeconds(); }
    double GetDeltaMs() const { return m_update.GetDeltaMs(); }
    // The frame limiter's measure: how long the current frame has taken since its update tick. The tick's own
    // delta would not do: it spans the previous frame's sleep, so a frame after a sleep would sleep nothing and
    // frames would alternate short and long.
    double GetFrameMs() const { return m_update.GetMsSinceTick(); }
    AnimationTimer &GetUpdateTimer() { return m_update; }
    AnimationTimer &GetRenderTimer() { return m_render; }

private:
    AnimationTimer m_update;
    AnimationTimer m_render;
};

// The frame limiter aims at 60 frames per second: the milliseconds left of 16.6 after a frame that took
// `frameMs`, truncated. A frame that took 16.6 ms or more sleeps 0, and so does a computed sleep above 20 ms, which
// only a clock that ran backwards can give.
unsigned FrameLimiterSleepMs(double frameMs);
// The rest of 16.6 ms in microseconds once the frame, its whole-millisecond sleep included, took `frameMs`: the
// fraction the truncation above leaves. 0 when the frame reached 16.6 ms or when a millisecond or more is left,
// which only a clock that stands still or ran backwards can give (the whole milliseconds are the sleep above).
unsigned FrameLimiterRestUs(double frameMs);

} // namespace QV
