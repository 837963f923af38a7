// The game's twenty achievements: `Skimwing::AchievementHandler` registers them with the leaderboards, judges them
// from the run statistics and announces newly reached ones on the current screen; `Skimwing::Achievements` is the
// screen that lists them.
#pragma once

#include "app/host/GameState.h"

#include <cstdint>

namespace QV {
class Facebook;
class GameManager;
class Layout;
class Leaderboard_Achievement;
class Leaderboards;
} // namespace QV

namespace Skimwing {

class Statistics;

struct AchievementRule {
    const char *name;
    // What the rule reads; the played counter counts every run, the others the current run.
    enum Counter { Played, Coins, Streak, Flowers, Checkpoints, SinceCoin, SinceFlower, Grows, Score } counter;
    uint32_t threshold;
    // Only "played more than" is strict; every other rule is reached at its threshold.
    bool strict;
};

class AchievementHandler {
public:
    static constexpr uint32_t Count = 20;
    static const AchievementRule Rules[Count];

    static AchievementHandler &Instance();

    // Adds the twenty achievements to the manager's leaderboards in id order and installs the reached test and the
    // announcer; binds the run statistics' checks to the leaderboards.
    void Register(QV::GameManager *gameManager);
    // The same on explicit leaderboards and statistics (no screen to announce on).
    void RegisterWith(QV::Leaderboards *boards, Statistics *stats);

    bool IsReached(QV::Leaderboard_Achievement *achievement);
    static bool IsReachedBy(uint32_t id, const Statistics &stats);
    bool ShowUnlock(QV::Leaderboard_Achievement *achievement);
    void PostLast(QV::Facebook *facebook);

    // The in-game panel: the next (at most three) achievements still to reach on the layout's rows.
    void UpdatePanel(QV::Layout *layout);
    // Rows shown, "achi_y" and row visibility for n achievements left (0..3).
    static int PanelY(uint32_t left);

    QV::Leaderboard_Achievement *GetLastAnnounced() const { return m_last; }
    QV::Leaderboards *GetLeaderboards() const { return m_boards; }

private:
    AchievementHandler() = default;
    void CheckRange(uint32_t first, uint32_t last);

    QV::GameManager *m_gameManager = nullptr;
    QV::Leaderboards *m_boards = nullptr;
    Statistics *m_stats = nullptr;
    QV::Leaderboard_Achievement *m_last = nullptr;
};

// The achievements screen (child of the title).
class Achievements : public QV::GameState {
public:
    Achievements();
    bool Enter() override;
    void Update() override;
};

} // namespace Skimwing
