#include "game/Achievements.h"

#include "app/host/GameManager.h"
#include "foundation/Locale.h"
#include "foundation/SafeFormat.h"
#include "game/ScreenIds.h"
#include "game/Statistics.h"
#include "online/Facebook.h"
#include "online/Leaderboards.h"

#include <cstdio>

namespace Skimwing {

const AchievementRule AchievementHandler::Rules[Count] = {
    {"Play5Times", AchievementRule::Played, 5, true},
    {"Play25Times", AchievementRule::Played, 25, true},
    {"Collect100Coins", AchievementRule::Coins, 100, false},
    {"Collect1000Coins", AchievementRule::Coins, 1000, false},
    {"Collect10000Coins", AchievementRule::Coins, 10000, false},
    {"CollectAllCoinsIn500Meters", AchievementRule::Streak, 50, false},
    {"CollectAllCoinsIn1000Meters", AchievementRule::Streak, 100, false},
    {"Collect25Flowers", AchievementRule::Flowers, 25, false},
    {"Collect50Flowers", AchievementRule::Flowers, 50, false},
    {"Fly500Meters", AchievementRule::Checkpoints, 10, false},
    {"Fly5000Meters", AchievementRule::Checkpoints, 100, false},
    {"Fly1000MetersWithoutCoin", AchievementRule::SinceCoin, 10, false},
    {"Fly1000MetersWithoutFlower", AchievementRule::SinceFlower, 25, false},
    {"Grow50Times", AchievementRule::Grows, 50, false},
    {"Get9999Points", AchievementRule::Score, 9999, false},
    {"Get99999Points", AchievementRule::Score, 99999, false},
    {"Get999999Points", AchievementRule::Score, 999999, false},
    {"Get9999999Points", AchievementRule::Score, 9999999, false},
    {"Get99999999Points", AchievementRule::Score, 99999999, false},
    {"Get199999999Points", AchievementRule::Score, 199999999, false},
};

AchievementHandler &AchievementHandler::Instance() {
    static AchievementHandler handler;
    return handler;
}

void AchievementHandler::Register(QV::GameManager *gameManager) {
    m_gameManager = gameManager;
    RegisterWith(gameManager ? gameManager->GetLeaderboards() : nullptr, &Statistics::Instance());
}

void AchievementHandler::RegisterWith(QV::Leaderboards *boards, Statistics *stats) {
    m_boards = boards;
    m_stats = stats;
    if (stats)
        stats->SetAchievementCheck(Statistics::AchievementCheck(this, &AchievementHandler::CheckRange));
    if (!boards)
        return;
    char nameKey[64];
    char descriptionKey[64];
    for (uint32_t id = 0; id < Count; ++id) {
        std::snprintf(nameKey, sizeof nameKey, "aid_%s", Rules[id].name);
        std::snprintf(descriptionKey, sizeof descriptionKey, "aid_desc_%s", Rules[id].name);
        boards->AddAchievement(id, nameKey, descriptionKey, nameKey);
    }
    boards->SetReachedTest(QV::Closure_1R<QV::Leaderboard_Achievement *, bool>(this, &AchievementHandler::IsReached));
    boards->SetAnnouncer(QV::Closure_1R<QV::Leaderboard_Achievement *, bool>(this, &AchievementHandler::ShowUnlock));
}

void AchievementHandler::CheckRange(uint32_t first, uint32_t last) {
    if (m_boards)
        m_boards->CheckAchievementRange(first, last);
}

bool AchievementHandler::IsReachedBy(uint32_t id, const Statistics &stats) {
    if (id >= Count)
        return false;
    const AchievementRule &rule = Rules[id];
    uint32_t value = 0;
    switch (rule.counter) {
    case AchievementRule::Played:
        value = stats.GetPlayedCounter();
        break;
    case AchievementRule::Coins:
        value = stats.GetCoins();
        break;
    case AchievementRule::Streak:
        value = stats.GetStreak();
        break;
    case AchievementRule::Flowers:
        value = stats.GetFlowers();
        break;
    case AchievementRule::Checkpoints:
        value = stats.GetCheckpoints();
        break;
    case AchievementRule::SinceCoin:
        value = stats.GetCheckpointsSinceCoin();
        break;
    case AchievementRule::SinceFlower:
        value = stats.GetCheckpointsSinceFlower();
        break;
    case AchievementRule::Grows:
        value = stats.GetGrowCount();
        break;
    case AchievementRule::Score:
        value = stats.GetScore();
        break;
    }
    return rule.strict ? value > rule.threshold : value >= rule.threshold;
}

bool AchievementHandler::IsReached(QV::Leaderboard_Achievement *achievement) {
    if (!achievement || !m_stats)
        return false;
    return IsReachedBy(achievement->GetId(), *m_stats);
}

bool AchievementHandler::ShowUnlock(QV::Leaderboard_Achievement *achievement) {
    if (!m_gameManager || !achievement)
        return false;
    QV::GameStates &states = m_gameManager->GetStates();
    if (states.IsSwitchPending() || !states.GetCurrent())
        return false;
    QV::Layout *main = states.GetCurrent()->GetLayout(QV::GameStateLayout_Main);
    if (!main)
        return false;
    ScreenVars::SetFloat(main, "showunlock", 1.0f);
    ScreenVars::SetText(main, "unlockdesc",
                        m_gameManager->GetLocaleManager()->GetByName(achievement->GetDescriptionKey().c_str()).c_str());
    m_last = achievement;
    return true;
}

void AchievementHandler::PostLast(QV::Facebook *facebook) {
    if (!m_last || !facebook)
        return;
    QV::Locale &locale = QV::LocaleManager::Instance();
    facebook->ResetPending();
    facebook->Post("%fb_app_desc", locale.GetByName(m_last->GetNameKey().c_str()).c_str(),
                   locale.GetByName(m_last->GetDescriptionKey().c_str()).c_str(), "%fb_link_url", "%fb_icon_medal");
    m_last = nullptr;
}

int AchievementHandler::PanelY(uint32_t left) {
    static const int y[4] = {-20, -11, -3, 6};
    return y[left > 3 ? 3 : left];
}

void AchievementHandler::UpdatePanel(QV::Layout *layout) {
    if (!layout || !m_boards)
        return;
    QV::Leaderboard_Achievement *open[3];
    uint32_t n = 0;
    for (uint32_t id = 0; id < Count && n < 3; ++id) {
        QV::Leaderboard_Achievement *achievement = m_boards->GetAchievement(id);
        if (achievement && !achievement->IsAchieved())
            open[n++] = achievement;
    }
    QV::Locale &locale = QV::LocaleManager::Instance();
    char name[32];
    for (uint32_t k = 0; k < n; ++k) {
        std::snprintf(name, sizeof name, "achi_txt_%u", 3 - n + k);
        ScreenVars::SetText(layout, name, locale.GetByName(open[k]->GetDescriptionKey().c_str()).c_str());
    }
    ScreenVars::SetInt(layout, "achi_y", PanelY(n));
    for (uint32_t i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "achi_visible_%u", i);
        ScreenVars::SetFloat(layout, name, n + i >= 3 ? 1.0f : 0.0f);
    }
}

Achievements::Achievements() : QV::GameState(ScreenId_Achievements) {
    m_flags.Set(QV::GameStateFlag_CaptureInput);
    AchievementHandler::Instance().Register(m_gameManager);
}

bool Achievements::Enter() {
    LoadLayouts("layout_enter_sub.xml", "layout_achievements.xml", "layout_exit_sub.xml", nullptr, nullptr);
    QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
    unsigned achieved = 0;
    char name[16];
    for (uint32_t id = 0; id < AchievementHandler::Count; ++id) {
        QV::Leaderboard_Achievement *achievement = m_leaderboards ? m_leaderboards->GetAchievement(id) : nullptr;
        const bool won = achievement && achievement->IsAchieved();
        achieved += won ? 1 : 0;
        std::snprintf(name, sizeof name, "won%u", id);
        ScreenVars::SetFloat(main, name, won ? 1.0f : 0.3f);
    }
    char text[256];
    QV::SafeFormat(text, sizeof text, m_localeManager->GetByName("unlocked").c_str(), achieved,
                   unsigned(AchievementHandler::Count));
    ScreenVars::SetText(main, "unlocked", text);
    return QV::GameState::Enter();
}

void Achievements::Update() {
    QV::GameState::Update();
    if (TopLevelSwitching() || ParentSwitching(this))
        return;
    QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
    if (ScreenVars::IsSet(main, "back_click")) {
        CloseThisChild(this);
    } else if (ScreenVars::IsSet(main, "showcenter_click")) {
        ScreenVars::SetInt(main, "showcenter_click", 0);
        if (m_leaderboards)
            m_leaderboards->ShowCenter(0xFFFFFFFFu);
    }
}

} // namespace Skimwing
