// The frame timers' clock readings and the frame limiter's sleep, split into whole milliseconds and a rest.
#include "app/Animationtimer.h"

#include "platform/Clock.h"

namespace QV {

AnimationTimer::AnimationTimer() {
    m_ratePeriod = 60;
    const int64_t frequency = Platform::ClockFrequency;
    m_msPerCount = 1000.0 / double(frequency ? frequency : 1);
    Reset();
}

void AnimationTimer::Reset() {
    m_deltaSeconds = 1.0 / 60.0;
    m_deltaMs = 1000.0 * m_deltaSeconds;
    m_previous = m_current = Platform::ReadClock();
    m_tickNumber = 1;
    m_framesCounted = 0;
    m_accumulatedSeconds = m_deltaSeconds;
    m_framesPerSecond = float(1.0 / m_deltaSeconds);
    m_tickedSinceReset = false;
}

void AnimationTimer::Tick() {
    if (++m_tickNumber == 0)
        ++m_tickNumber;
    m_current = Platform::ReadClock();
    m_deltaMs = double(m_current - m_previous) * m_msPerCount;
    m_deltaSeconds = m_deltaMs * 0.001;
    m_accumulatedSeconds += m_deltaSeconds;
    if (++m_framesCounted > m_ratePeriod) {
        m_framesPerSecond = float(double(m_framesCounted) / m_accumulatedSeconds + 0.05);
        m_framesCounted = 0;
        m_accumulatedSeconds = 0.0;
    }
    m_previous = m_current;
    m_tickedSinceReset = true;
}

double AnimationTimer::GetMsSinceTick() const {
    // A reset stands for a frame that loaded something: it counts as a whole frame, so that frame does not sleep.
    if (!m_tickedSinceReset)
        return m_deltaMs;
    return double(Platform::ReadClock() - m_current) * m_msPerCount;
}

void FrameTimers::Reset() {
    m_update.Reset();
    m_render.Reset();
    m_render.Tick();
}

unsigned FrameLimiterSleepMs(double frameMs) {
    if (!(frameMs < 16.6))
        return 0;
    const double left = 16.6 - frameMs;
    if (left > 20.0)
        return 0;
    return unsigned(left);
}

} // namespace QV

namespace QV {

unsigned FrameLimiterRestUs(double frameMs) {
    if (!(frameMs < 16.6))
        return 0;
    const double left = 16.6 - frameMs;
    if (!(left < 1.0))
        return 0;
    // To the nearest microsecond: 16.6 - 16.2 is a hair below 0.4 in doubles.
    return unsigned(left * 1000.0 + 0.5);
}

} // namespace QV
