// `Skimwing::Statistics`: the numbers of the current run (score, coins, energy, growth, streaks and the counters
// the achievements are judged by), shared by the in-game screen, its pickup rules, the achievement handler and the
// game-over screen. Every change that can complete an achievement asks for exactly the achievements it can affect.
#pragma once

#include "foundation/Closure.h"

#include <cstdint>

namespace QV {
class Settings;
}

namespace Skimwing {

class Statistics {
public:
    static constexpr uint32_t MaxScore = 199999999;

    // Checks the achievements first..last (inclusive ids); the screen binds it to the leaderboards.
    using AchievementCheck = QV::Closure_2<uint32_t, uint32_t>;

    // The process-wide run statistics, on the framework's settings.
    static Statistics &Instance();

    // Registers "played_counter" with default "0" on the settings it is given (which it does not own).
    explicit Statistics(QV::Settings *settings);

    void SetAchievementCheck(const AchievementCheck &check) { m_check = check; }

    // A new run: every value to its start, the blast flag and the restart flag cleared, and one more run counted in
    // "played_counter".
    void Reset();
    // score += n + streak (full streak) or n + streak / 8, never above MaxScore.
    void AddPoints(uint32_t n, bool fullStreak);
    // Growth and streak timers, once per playing frame while alive.
    void UpdateSize(float dt);
    // A terrain contact: costs 0.06 energy unless growing.
    void Bump();
    bool IsGrowing() const { return m_growTimer >= 0.0f; }
    bool IsDead() const { return m_energy <= 0.0f; }
    // A coin centre with its sequence number 0..7: continues the streak when it follows the previous coin's number
    // within the streak time.
    void CoinCentre(uint32_t sequence);
    // A flower voxel: +0.01 energy always; counted only when its sound played. Returns counted.
    bool Flower(bool counted);
    // A mushroom voxel; true when it starts (or restarts) a growth.
    bool Grow();
    void Checkpoint();
    // Called every frame by the in-game screen.
    void CheckScoreAchievements();

    uint32_t GetScore() const { return m_score; }
    uint32_t GetCoins() const { return m_coins; }
    float GetEnergy() const { return m_energy; }
    float GetSize() const { return m_size; }
    float GetGrowTimer() const { return m_growTimer; }
    uint32_t GetPlayedCounter() const { return m_playedCounter; }
    uint32_t GetGrowCount() const { return m_growCount; }
    uint32_t GetFlowers() const { return m_flowers; }
    uint32_t GetCheckpoints() const { return m_checkpoints; }
    uint32_t GetCheckpointsSinceCoin() const { return m_checkpointsSinceCoin; }
    uint32_t GetCheckpointsSinceFlower() const { return m_checkpointsSinceFlower; }
    uint32_t GetStreak() const { return m_streak; }

    // Set while a bomb shard carves: terrain then costs nothing and objects other than decorations stay.
    bool IsBlasting() const { return m_blast; }
    void SetBlasting(bool blast) { m_blast = blast; }
    // Set by the try-again screen; the in-game screen starts a new run on its next update.
    // The difficulty the current run is played on (0..2), read from "difficulty" when the run began.
    int GetDifficulty() const { return m_difficulty; }
    void SetDifficulty(int difficulty) { m_difficulty = difficulty; }
    bool GetRestart() const { return m_restart; }
    void SetRestart(bool restart) { m_restart = restart; }

private:
    void Check(uint32_t first, uint32_t last);

    uint32_t m_score = 0;
    uint32_t m_coins = 0;
    float m_energy = 1.0f;
    float m_growTimer = -1.0f;
    float m_size = 1.0f;
    uint32_t m_playedCounter = 0;
    uint32_t m_growCount = 0;
    uint32_t m_flowers = 0;
    uint32_t m_checkpoints = 0;
    uint32_t m_checkpointsSinceCoin = 0;
    uint32_t m_checkpointsSinceFlower = 0;
    uint32_t m_streak = 0;
    uint8_t m_lastCoinSequence = 0;
    float m_streakTimer = 0.0f;
    QV::Settings *m_settings = nullptr;
    int m_difficulty = 1;
    AchievementCheck m_check;
    bool m_restart = false;
    bool m_blast = false;
};

} // namespace Skimwing
