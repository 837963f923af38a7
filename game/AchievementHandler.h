// `Skimwing::AchievementHandler`: the game's twenty achievements on the framework's achievement store. It registers
// them, tells the store whether one is reached (from the run statistics), announces a newly reached one in a popup
// on the current screen and posts the last announced one; the in-game panel of the next goals is filled here too.
#pragma once

#include <cstdint>

namespace QV {
class Facebook;
class GameManager;
class Layout;
class Leaderboard_Achievement;
class Leaderboards;
class LocaleManager;
} // namespace QV

namespace Skimwing {

class Statistics;

class AchievementHandler {
public:
    static constexpr uint32_t Count = 20;
    // The achievements' names in id order ("aid_<name>" and "aid_desc_<name>" are their locale keys).
    static const char *const Names[Count];

    static AchievementHandler &Instance();

    // Adds the twenty achievements to the manager's leaderboards and installs the reached test and the announcer.
    void Register(QV::GameManager *gameManager);
    // The rule of the achievement's id on the run statistics; any other id is not reached.
    bool IsReached(QV::Leaderboard_Achievement *achievement);
    static bool IsReached(uint32_t id, const Statistics &statistics);
    // Shows the unlock popup on the current top-level screen's main layout; false (the store keeps the achievement
    // queued) while no such layout can show it.
    bool ShowUnlock(QV::Leaderboard_Achievement *achievement);
    // Posts the last announced achievement, then forgets it.
    void PostLast(QV::Facebook *facebook);
    // The in-game panel: the next (at most three) achievements not yet reached, in the last rows.
    static void FillPanel(QV::Layout *layout, QV::Leaderboards *boards, QV::LocaleManager *locale);

    void SetGameManager(QV::GameManager *gameManager) { m_gameManager = gameManager; }
    void SetStatistics(Statistics *statistics) { m_statistics = statistics; }
    QV::Leaderboard_Achievement *GetLastAnnounced() const { return m_last; }
    void ForgetLast() { m_last = nullptr; }

private:
    AchievementHandler();

    QV::GameManager *m_gameManager = nullptr;
    Statistics *m_statistics;
    QV::Leaderboard_Achievement *m_last = nullptr;
};

} // namespace Skimwing
