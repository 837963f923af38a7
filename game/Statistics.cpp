// The current run's numbers: points and streaks, energy, growth, coins, and the achievements' counters.
#include "game/Statistics.h"

#include "foundation/Settings.h"

namespace Skimwing {

namespace {
const char PlayedCounterKey[] = "played_counter";
}

// Built on first use with the global settings, and shared by every caller after that.
Statistics &Statistics::Instance() {
    static Statistics instance(&QV::Settings::Instance());
    return instance;
}

Statistics::Statistics(QV::Settings *settings) : m_settings(settings) {
    // Registering "0" gives the played counter a value to read before any run has been counted.
    if (m_settings)
        m_settings->Register(PlayedCounterKey, "0");
}

// Passes a range of achievement numbers to the callback, and does nothing while no callback is
// set.
void Statistics::Check(uint32_t first, uint32_t last) {
    if (m_check.IsSet())
        m_check.Invoke(first, last);
}

void Statistics::Reset() {
    m_score = 0;
    m_coins = 0;
    m_energy = 1.0f;
    m_growTimer = -1.0f;
    m_size = 1.0f;
    m_growCount = 0;
    m_flowers = 0;
    m_checkpoints = 0;
    m_checkpointsSinceCoin = 0;
    m_checkpointsSinceFlower = 0;
    m_streak = 0;
    m_lastCoinSequence = 0;
    m_streakTimer = 0.0f;
    m_restart = false;
    m_blast = false;
    // The run's difficulty is fixed at its start: the options may change the setting while it runs.
    m_difficulty = m_settings ? m_settings->GetValue("difficulty").ToInt() : 1;
    if (m_difficulty < 0 || m_difficulty > 2)
        m_difficulty = 1;
    if (m_settings) {
        // Reads the stored count, adds one and writes it back, so each Reset counts one run; a
        // stored 4 becomes 5.
        m_playedCounter = uint32_t(m_settings->GetValue(PlayedCounterKey).ToInt()) + 1;
        m_settings->SetUInt(PlayedCounterKey, m_playedCounter);
    } else {
        ++m_playedCounter;
    }
    Check(0, 1);
}

void Statistics::AddPoints(uint32_t n, bool fullStreak) {
    // The streak bonus is added whole or in eighths: n = 10 with streak 20 gives 30, or 12 without
    // fullStreak; the sum is taken in 64 bits and capped at MaxScore.
    const uint64_t points = uint64_t(n) + (fullStreak ? m_streak : m_streak / 8);
    const uint64_t score = uint64_t(m_score) + points;
    m_score = score > MaxScore ? MaxScore : uint32_t(score);
}

// Grow sets the timer to 4. While it is above 1, the size rises by 3 per second up to 2. Below 1
// the size is 1 plus the timer, so a timer of 0.5 gives 1.5.
void Statistics::UpdateSize(float dt) {
    m_growTimer -= dt;
    m_streakTimer -= dt;
    if (m_growTimer < 0.0f) {
        m_size = 1.0f;
    } else if (m_growTimer < 1.0f) {
        // The bird shrinks back during the last second.
        m_size = 1.0f + m_growTimer;
    } else {
        // Full size in a third of a second.
        m_size += 3.0f * dt;
        if (m_size > 2.0f)
            m_size = 2.0f;
    }
}

// A grown bird loses no energy; otherwise each bump takes 0.06, clamped at 0.
void Statistics::Bump() {
    if (IsGrowing())
        return;
    m_energy -= 0.06f;
    if (m_energy < 0.0f)
        m_energy = 0.0f;
}

void Statistics::CoinCentre(uint32_t sequence) {
    if (m_streak == 0) {
        m_streak = 1;
    } else if (sequence == (m_lastCoinSequence + 1u) % 8u && m_streakTimer > 0.0f) {
        ++m_streak;
        Check(5, 6);
    } else {
        m_streak = 1;
    }
    m_streakTimer = 3.0f;
    m_lastCoinSequence = uint8_t(sequence & 7u);
    ++m_coins;
    m_checkpointsSinceCoin = 0;
    Check(2, 4);
}

bool Statistics::Flower(bool counted) {
    if (counted) {
        ++m_flowers;
        m_checkpointsSinceFlower = 0;
        Check(7, 8);
    }
    // Energy rises by 0.01 whether or not the flower counts, capped at 1.
    m_energy += 0.01f;
    if (m_energy > 1.0f)
        m_energy = 1.0f;
    return counted;
}

bool Statistics::Grow() {
    // The further voxels of a mushroom just eaten only stretch the growth.
    if (m_growTimer > 3.5f) {
        m_growTimer += 0.2f;
        return false;
    }
    // A new growth counts only when the bird is not already grown, with the timer below 1 and the
    // size under 1.99.
    if (m_growTimer < 1.0f && m_size < 1.99f) {
        ++m_growCount;
        Check(13, 13);
    }
    m_growTimer = 4.0f;
    return true;
}

void Statistics::Checkpoint() {
    ++m_checkpoints;
    ++m_checkpointsSinceCoin;
    ++m_checkpointsSinceFlower;
    Check(9, 12);
}

void Statistics::CheckScoreAchievements() {
    Check(14, 19);
}

} // namespace Skimwing
