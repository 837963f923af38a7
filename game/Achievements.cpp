// The achievements screen: fills the medals of the reached achievements and counts them.
#include "game/Achievements.h"

#include "game/AchievementHandler.h"

#include "app/GameManager.h"
#include "foundation/Locale.h"
#include "foundation/SafeFormat.h"
#include "game/ScreenIds.h"
#include "online/Facebook.h"
#include "online/Leaderboards.h"

#include <cstdio>

namespace Skimwing {

Achievements::Achievements() : QV::GameState(ScreenId_Achievements) {
    m_flags.Set(QV::GameStateFlag_CaptureInput);
    AchievementHandler::Instance().Register(m_gameManager);
}

bool Achievements::Enter() {
    if (!LoadLayouts("layout_enter_sub.xml", "layout_achievements.xml", "layout_exit_sub.xml", nullptr, nullptr))
        return false;
    QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
    unsigned achieved = 0;
    char name[24];
    for (uint32_t id = 0; id < AchievementHandler::Count; ++id) {
        QV::Leaderboard_Achievement *achievement = m_leaderboards ? m_leaderboards->GetAchievement(id) : nullptr;
        const bool won = achievement && achievement->IsAchieved();
        achieved += won ? 1 : 0;
        // A medal not reached yet is dimmed, and its name too, but only so far that it still reads at 4.5:1
        // against the panel (the cream text at 0.6 over the panel's navy: 6.3:1).
        std::snprintf(name, sizeof name, "won%u", id);
        ScreenVars::SetFloat(main, name, won ? 1.0f : 0.3f);
        std::snprintf(name, sizeof name, "won%u_name", id);
        ScreenVars::SetFloat(main, name, won ? 1.0f : 0.6f);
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
