// The twenty achievements: when each is reached, the unlock popup, posting and the medals panel.
#include "game/AchievementHandler.h"

#include "app/GameManager.h"
#include "app/LayoutPort.h"
#include "foundation/Locale.h"
#include "foundation/SafeFormat.h"
#include "game/InGameLayout.h"
#include "game/Statistics.h"
#include "online/Facebook.h"
#include "online/Leaderboard.h"
#include "online/Leaderboards.h"

namespace Skimwing {

// Ids are indexes into this table, so its order must match the cases of the id test below: id 5,
// "CollectAllCoinsIn500Meters", is tested as a streak of at least 50.
const char *const AchievementHandler::Names[Count] = {"Play5Times",
                                                      "Play25Times",
                                                      "Collect100Coins",
                                                      "Collect1000Coins",
                                                      "Collect10000Coins",
                                                      "CollectAllCoinsIn500Meters",
                                                      "CollectAllCoinsIn1000Meters",
                                                      "Collect25Flowers",
                                                      "Collect50Flowers",
                                                      "Fly500Meters",
                                                      "Fly5000Meters",
                                                      "Fly1000MetersWithoutCoin",
                                                      "Fly1000MetersWithoutFlower",
                                                      "Grow50Times",
                                                      "Get9999Points",
                                                      "Get99999Points",
                                                      "Get999999Points",
                                                      "Get9999999Points",
                                                      "Get99999999Points",
                                                      "Get199999999Points"};

AchievementHandler &AchievementHandler::Instance() {
    // A function-local static, built on the first call; its constructor points it at the
    // statistics singleton, and the closures that Register installs keep this object's address.
    static AchievementHandler handler;
    return handler;
}

AchievementHandler::AchievementHandler() : m_statistics(&Statistics::Instance()) {}

void AchievementHandler::Register(QV::GameManager *gameManager) {
    // The manager is stored before the leaderboards are checked, so the popup can still find
    // screens when there is no store to register with.
    m_gameManager = gameManager;
    QV::Leaderboards *boards = gameManager ? gameManager->GetLeaderboards() : nullptr;
    if (!boards)
        return;
    // The longest key, "aid_desc_CollectAllCoinsIn1000Meters", takes 36 characters plus the
    // terminator, so neither key is cut at 64.
    char nameKey[64];
    char descriptionKey[64];
    for (uint32_t id = 0; id < Count; ++id) {
        QV::SafeFormat(nameKey, sizeof(nameKey), "aid_%s", Names[id]);
        QV::SafeFormat(descriptionKey, sizeof(descriptionKey), "aid_desc_%s", Names[id]);
        // The name key is passed twice: once as the name key and once as the fourth argument.
        boards->AddAchievement(id, nameKey, descriptionKey, nameKey);
    }
    // The store calls back through these closures; the closure's argument type picks the IsReached
    // overload that takes an achievement.
    boards->SetReachedTest(QV::Closure_1R<QV::Leaderboard_Achievement *, bool>(this, &AchievementHandler::IsReached));
    boards->SetAnnouncer(QV::Closure_1R<QV::Leaderboard_Achievement *, bool>(this, &AchievementHandler::ShowUnlock));
}

bool AchievementHandler::IsReached(uint32_t id, const Statistics &s) {
    switch (id) {
    case 0:
        return s.GetPlayedCounter() > 5;
    case 1:
        return s.GetPlayedCounter() > 25;
    case 2:
        return s.GetCoins() >= 100;
    case 3:
        return s.GetCoins() >= 1000;
    case 4:
        return s.GetCoins() >= 10000;
    case 5:
        return s.GetStreak() >= 50;
    case 6:
        return s.GetStreak() >= 100;
    case 7:
        return s.GetFlowers() >= 25;
    case 8:
        return s.GetFlowers() >= 50;
    case 9:
        return s.GetCheckpoints() >= 10;
    case 10:
        return s.GetCheckpoints() >= 100;
    case 11:
        return s.GetCheckpointsSinceCoin() >= 10;
    case 12:
        return s.GetCheckpointsSinceFlower() >= 25;
    case 13:
        return s.GetGrowCount() >= 50;
    case 14:
        return s.GetScore() >= 9999;
    case 15:
        return s.GetScore() >= 99999;
    case 16:
        return s.GetScore() >= 999999;
    case 17:
        return s.GetScore() >= 9999999;
    case 18:
        return s.GetScore() >= 99999999;
    case 19:
        return s.GetScore() >= 199999999;
    // Ids past the last achievement, 20 and up, are never reached.
    default:
        return false;
    }
}

bool AchievementHandler::IsReached(QV::Leaderboard_Achievement *achievement) {
    // Without an achievement or statistics the answer is "not reached", so nothing unlocks before
    // statistics are set.
    return achievement && m_statistics && IsReached(achievement->GetId(), *m_statistics);
}

bool AchievementHandler::ShowUnlock(QV::Leaderboard_Achievement *achievement) {
    if (!m_gameManager || !achievement)
        return false;
    QV::GameStates &states = m_gameManager->GetStates();
    // Returning here, before m_last is touched, leaves the previous announcement in place for
    // PostLast.
    if (states.IsSwitchPending())
        return false;
    QV::GameState *screen = states.GetCurrent();
    QV::Layout *main = screen ? screen->GetLayout(QV::GameStateLayout_Main) : nullptr;
    if (!main)
        return false;
    QV::LayoutPort *port = QV::GetLayoutPort();
    // The popup is two layout variables: the show flag and the localized description. With no
    // locale manager the text is empty but the popup still shows.
    port->SetVariableInt(main, InGameLayout::ShowUnlock, 1);
    QV::LocaleManager *locale = m_gameManager->GetLocaleManager();
    port->SetVariableText(main, InGameLayout::UnlockDesc,
                          locale ? locale->GetByName(achievement->GetDescriptionKey().c_str()).c_str() : "");
    // Only the latest announcement is kept: a second unlock before PostLast replaces the first,
    // and only the second gets posted.
    m_last = achievement;
    return true;
}

void AchievementHandler::PostLast(QV::Facebook *facebook) {
    if (!m_last)
        return;
    if (facebook) {
        facebook->ResetPending();
        // The texts come from the locale singleton, not from the manager's locale manager that
        // ShowUnlock uses.
        QV::LocaleManager &locale = QV::LocaleManager::Instance();
        facebook->Post("%fb_app_desc", locale.GetByName(m_last->GetNameKey().c_str()).c_str(),
                       locale.GetByName(m_last->GetDescriptionKey().c_str()).c_str(), "%fb_link_url", "%fb_icon_medal");
    }
    // The achievement is forgotten even when there is no Facebook object, so a post missed here is
    // not retried.
    m_last = nullptr;
}

void AchievementHandler::FillPanel(QV::Layout *layout, QV::Leaderboards *boards, QV::LocaleManager *locale) {
    if (!layout)
        return;
    QV::LayoutPort *port = QV::GetLayoutPort();
    QV::Leaderboard_Achievement *open[InGameLayout::AchievementRows] = {};
    uint32_t n = 0;
    const unsigned count = boards ? boards->GetAchievementCount() : 0;
    // Collects the first open achievements in id order and stops at the panel's row count; reached
    // ones are skipped.
    for (uint32_t id = 0; id < count && n < InGameLayout::AchievementRows; ++id) {
        QV::Leaderboard_Achievement *achievement = boards->GetAchievement(id);
        if (achievement && !achievement->IsAchieved())
            open[n++] = achievement;
    }
    char name[32];
    for (uint32_t k = 0; k < n; ++k) {
        // Texts go into the last n rows. With three rows and n = 2, open[0] lands in row 1 and
        // open[1] in row 2, and row 0 keeps whatever text it had.
        QV::SafeFormat(name, sizeof(name), InGameLayout::AchievementText,
                       unsigned(InGameLayout::AchievementRows - n + k));
        port->SetVariableText(layout, name,
                              locale ? locale->GetByName(open[k]->GetDescriptionKey().c_str()).c_str() : "");
    }
    // n runs from 0 to the row count, so it always indexes this table. The panel sits at -20 with
    // nothing open and at 6 with every row filled.
    static const int PanelY[InGameLayout::AchievementRows + 1] = {-20, -11, -3, 6};
    port->SetVariableInt(layout, InGameLayout::AchievementY, PanelY[n]);
    for (uint32_t i = 0; i < InGameLayout::AchievementRows; ++i) {
        QV::SafeFormat(name, sizeof(name), InGameLayout::AchievementVisible, unsigned(i));
        // Row i shows when n + i reaches the row count, which is exactly the set of rows that got
        // text: for n = 2 of three, rows 1 and 2.
        port->SetVariableInt(layout, name, n + i >= InGameLayout::AchievementRows ? 1 : 0);
    }
}

} // namespace Skimwing
