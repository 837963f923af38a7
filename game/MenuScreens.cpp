// The intro, options, game-over, try-again, welcome and login screens over their layouts.
#include "game/MenuScreens.h"

#include "app/GameManager.h"
#include "app/LayoutPort.h"
#include "foundation/Locale.h"
#include "foundation/SafeFormat.h"
#include "foundation/Settings.h"
#include "foundation/TextEncoding.h"
#include "game/HighscoreScreens.h"
#include "game/ScreenIds.h"
#include "game/Statistics.h"
#include "graphics/Context.h"
#include "input/Input.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "online/Facebook.h"
#include "online/Leaderboards.h"

#include <cmath>

namespace Skimwing {

using namespace ScreenVars;

namespace {

QV::Layout *Main(QV::GameState *screen) {
    return screen->GetLayout(QV::GameStateLayout_Main);
}

// Leaving online scores off forgets the mail and drops the identity at once; turning them on asks for a login.
void OnlineScoresClicked(QV::GameState *screen, QV::Settings *settings, bool on) {
    settings->SetBool("useonlinescores", on);
    if (!on) {
        settings->SetValue(QV::Leaderboards::kMailSetting, "");
        LeaderboardHandler::Instance().SyncOnline(settings);
    } else {
        screen->GetChildren().ChangeTo(ScreenId_Login);
    }
}

} // namespace

// ---- Intro

Intro::Intro() : QV::GameState(ScreenId_Intro) {
    // The first screen: without it the program has nothing to show.
    SetEssential(true);
}

bool Intro::Enter() {
    if (!LoadLayouts("layout_enter_intro.xml", "layout_intro.xml", "layout_exit_rollo.xml", nullptr, nullptr))
        return false;
    return QV::GameState::Enter();
}

void Intro::Update() {
    QV::GameState::Update();
    if (TopLevelSwitching())
        return;
    // A press anywhere skips the intro, a quick click too: the window system may deliver its press and release
    // before the same frame, so that the pointer is up again by the time this runs.
    const QV::InputPointer *pointer = m_input->GetPointer(0);
    const bool pressed = pointer && (pointer->IsDown() || pointer->WasDownThisFrame());
    if (pressed || IsSet(Main(this), "finished"))
        m_gameManager->ChangeState(ScreenId_Title);
}

// ---- Options

Options::Options(bool inGame) : QV::GameState(ScreenId_Options), m_inGame(inGame) {
    m_flags.Set(QV::GameStateFlag_CaptureInput);
    m_settings->Register("difficulty", "1");
    m_settings->Register("quality", "4");
    GetChildren().Add(new Login());
}

float Options::QualityToSlider(int quality) {
    return 0.1f + 0.25f * float(quality);
}

int Options::SliderToQuality(float slider) {
    const float scaled = 4.0f * (0.1f + slider);
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 4.0f)
        return 4;
    return int(scaled);
}

bool Options::Enter() {
    if (!LoadLayouts("layout_enter_sub.xml", m_inGame ? "layout_options_ingame.xml" : "layout_options.xml",
                     "layout_exit_sub.xml", nullptr, nullptr))
        return false;
    QV::Layout *main = Main(this);
    SetFloat(main, "music", float(std::atof(m_settings->GetValue("music").c_str())));
    SetFloat(main, "sound", float(std::atof(m_settings->GetValue("sound").c_str())));
    SetInt(main, "difficulty", m_settings->GetValue("difficulty").ToInt());
    SetFloat(main, "quality", QualityToSlider(m_settings->GetValue("quality").ToInt()));
    SetInt(main, "fullscreen_state", QV::RAL::IsWindowFullscreen() ? 1 : 0);
    return QV::GameState::Enter();
}

void Options::Update() {
    QV::GameState::Update();
    QV::Layout *main = Main(this);
    SetInt(main, "facebook_state", m_facebook && m_facebook->IsLoggedIn() ? 1 : 0);
    const bool useOnline = GetBool(main, "useonlinescores_state");
    if (!TopLevelSwitching() && !ParentSwitching(this) && !HasChildOpen(this)) {
        if (IsSet(main, "back_click")) {
            CloseThisChild(this);
        } else if (IsSet(main, "menu_click")) {
            m_gameManager->ChangeState(ScreenId_Title);
        } else if (IsSet(main, "facebook_click")) {
            SetInt(main, "facebook_click", 0);
            if (m_facebook)
                m_facebook->ToggleLogin();
        } else if (IsSet(main, "fullscreen_click")) {
            SetInt(main, "fullscreen_click", 0);
            // The box shows what the window is, so a press asks for the other state; it is kept as the wish for the
            // next start. The request goes out even when the wish already was that: full screen that could not be
            // had before is asked for again.
            const bool wanted = GetBool(main, "fullscreen_state");
            m_settings->SetBool("fullscreen", wanted);
            QV::RAL::SetFullscreen(wanted);
        } else if (IsSet(main, "useonlinescores_click")) {
            SetInt(main, "useonlinescores_click", 0);
            OnlineScoresClicked(this, m_settings, useOnline);
        } else {
            m_settings->SetFloat("music", GetFloat(main, "music"));
            m_settings->SetFloat("sound", GetFloat(main, "sound"));
            m_settings->SetInt("difficulty", GetInt(main, "difficulty"));
            m_settings->SetInt("quality", SliderToQuality(GetFloat(main, "quality")));
        }
    }
    SetInt(main, "useonlinescores_state", LeaderboardHandler::Instance().HasOnline() ? 1 : 0);
    SetInt(main, "fullscreen_state", QV::RAL::IsWindowFullscreen() ? 1 : 0);
}

void Options::Leave() {
    QV::GameState::Leave();
}

// ---- GameOver

GameOver::GameOver() : QV::GameState(ScreenId_GameOver) {
    m_flags.Set(QV::GameStateFlag_CaptureInput);
    GetChildren().Add(new Highscores());
}

int GameOver::TableForDifficulty(int difficulty) {
    return difficulty >= 0 && difficulty <= 2 ? difficulty : 1;
}

bool GameOver::Enter() {
    const bool loaded =
        LoadLayouts("layout_enter_sub.xml", "layout_gameover.xml", "layout_exit_sub_fast.xml", nullptr, nullptr);
    const uint32_t score = Statistics::Instance().GetScore();
    char text[16];
    QV::SafeFormat(text, sizeof text, "%u", score);
    // The table of the difficulty the run was played on, not the setting's current value.
    const int table = TableForDifficulty(Statistics::Instance().GetDifficulty());
    LeaderboardHandler::Instance().Submit(uint32_t(table), score);
    const bool newBest = LeaderboardHandler::KeepBest(m_settings, uint32_t(table), score);
    // The run is on disk at once: a crash later in the session cannot lose it. Both files are tried whatever the
    // other did; the best and the run count live in the settings, the run's row in the scores.
    const bool scoresSaved = !m_leaderboards || QV::GetLayoutPort()->SaveLeaderboards(m_leaderboards);
    const bool settingsSaved = m_settings->Save();
    const bool saved = scoresSaved && settingsSaved;
    // A settings file this run could not read is kept, and every settings save refused: the title names that file
    // rather than the disk, and the run's row (in the scores) is not called lost for it.
    const bool settingsRefused = !settingsSaved && m_settings->KeepsUnreadFile();
    // The title names the cause the failed save found, the scores' before the settings'.
    QV::SaveOutcome failure;
    if (!scoresSaved) {
        failure = m_leaderboards->GetLastSave();
        if (!failure.Failed())
            failure.failure = QV::SaveFailure_Other;
    } else if (!settingsSaved && !settingsRefused) {
        failure = m_settings->GetLastSave();
        if (!failure.Failed())
            failure.failure = QV::SaveFailure_Other;
    }
    m_gameManager->SetPlaySaveFailure(failure);
    m_gameManager->SetPlaySettingsRefused(settingsRefused);
    if (!loaded) {
        // The run is kept, but there is nothing to show it with and no button to leave by; the run being over, the
        // player goes where the game over's back button leads.
        m_gameManager->ChangeState(ScreenId_Title);
        return false;
    }
    SetText(Main(this), "score", text);
    QV::SafeFormat(text, sizeof text, "%u", LeaderboardHandler::GetBest(*m_settings, uint32_t(table)));
    SetText(Main(this), "best", text);
    // A best that could not be saved is not called a new best, nor a run whose row could not be saved a saved one:
    // the line says it was not saved instead, in the player's words (the error stream names the file and why).
    // The best lives in the settings, the run's row in the scores.
    const char *note = nullptr;
    if (newBest && !settingsSaved)
        note = "gameover_best_not_saved";
    else if (!scoresSaved)
        note = "gameover_not_saved";
    SetInt(Main(this), "new_best", newBest && saved ? 1 : 0);
    SetInt(Main(this), "save_failed", note ? 1 : 0);
    SetText(Main(this), "save_note", note ? QV::LocaleManager::Instance().GetByName(note).c_str() : "");
    return true;
}

void GameOver::Update() {
    QV::GameState::Update();
    QV::Layout *main = Main(this);
    if (!TopLevelSwitching() && !ParentSwitching(this) && !HasChildOpen(this)) {
        if (IsSet(main, "back_click")) {
            m_gameManager->ChangeState(ScreenId_Title);
        } else if (IsSet(main, "hiscores_click")) {
            SetInt(main, "hiscores_click", 0);
            GetChildren().ChangeTo(ScreenId_Highscores);
        } else if (IsSet(main, "play_click")) {
            if (GetParent())
                GetParent()->GetChildren().ChangeTo(ScreenId_TryAgain);
        } else if (IsSet(main, "facebook_click")) {
            SetInt(main, "facebook_click", 0);
            LeaderboardHandler::Instance().PostHighscore(m_facebook);
        }
    }
    if (m_facebook && m_facebook->GetPendingCount())
        m_facebook->ResetPending();
}

// ---- TryAgain

TryAgain::TryAgain() : QV::GameState(ScreenId_TryAgain) {}

bool TryAgain::Enter() {
    // Only a transition: without its layouts it ends at once and the new run starts, which is what it is for.
    // Failing here would re-enter the game over, which would enter the finished run's score a second time.
    LoadLayouts("layout_exit_rollo_ingame.xml", nullptr, "layout_enter_rollo_ingame.xml", nullptr, nullptr);
    return QV::GameState::Enter();
}

void TryAgain::Update() {
    if (IsLayoutFinished(QV::GameStateLayout_Enter, true) && !ParentSwitching(this)) {
        Statistics::Instance().SetRestart(true);
        CloseThisChild(this);
    }
    QV::GameState::Update();
}

// ---- Welcome

Welcome::Welcome() : QV::GameState(ScreenId_Welcome) {
    m_flags.Set(QV::GameStateFlag_CaptureInput);
    m_settings->Register("username", nullptr);
    m_settings->Register("useonlinescores", nullptr);
    GetChildren().Add(new Login());
}

bool Welcome::Enter() {
    if (!LoadLayouts("layout_enter_sub.xml", "layout_welcome.xml", "layout_exit_sub.xml", nullptr, nullptr))
        return false;
    QV::GameState::Enter();
    SetInt(Main(this), "useonlinescores_state", LeaderboardHandler::Instance().HasOnline() ? 1 : 0);
    return true;
}

void Welcome::Update() {
    QV::GameState::Update();
    QV::Layout *main = Main(this);
    SetInt(main, "usefb_state", m_facebook && m_facebook->IsLoggedIn() ? 1 : 0);
    const bool useOnline = GetBool(main, "useonlinescores_state");
    if (!ParentSwitching(this) && !HasChildOpen(this)) {
        if (IsSet(main, "usefb_click")) {
            SetInt(main, "usefb_click", 0);
            if (m_facebook)
                m_facebook->ToggleLogin();
        } else if (IsSet(main, "useonlinescores_click")) {
            SetInt(main, "useonlinescores_click", 0);
            OnlineScoresClicked(this, m_settings, useOnline);
        } else if (IsSet(main, "back_click")) {
            CloseThisChild(this);
        }
    }
    SetInt(main, "useonlinescores_state", LeaderboardHandler::Instance().HasOnline() ? 1 : 0);
}

void Welcome::Leave() {
    LeaderboardHandler::Instance().SyncOnline(m_settings);
    QV::GameState::Leave();
}

// ---- Login

Login::Login() : QV::GameState(ScreenId_Login) {
    m_flags.Set(QV::GameStateFlag_CaptureInput);
}

bool Login::Enter() {
    if (!LoadLayouts("layout_enter_sub.xml", "layout_login.xml", "layout_exit_sub.xml", nullptr, nullptr))
        return false;
    QV::GameState::Enter();
    // The fields take the name's limit; a longer setting (a hand-edited file) is shown, and so saved back, cut to it
    // between characters, as the score tables and the requests would cut it.
    QV::StringDyn name(m_settings->GetValue("username"));
    QV::StringDyn mail(m_settings->GetValue(QV::Leaderboards::kMailSetting));
    QV::CutUtf8Chars(name, QV::Leaderboards::kMaxNameChars);
    QV::CutUtf8Chars(mail, QV::Leaderboards::kMaxNameChars);
    SetText(Main(this), "username", name.c_str());
    SetText(Main(this), "email", mail.c_str());
    SetText(Main(this), "online_note", LeaderboardHandler::Instance().ServiceNote());
    m_opening = true;
    return true;
}

void Login::Update() {
    QV::GameState::Update();
    QV::Layout *main = Main(this);
    if (m_opening && main) {
        // A layout starts editing the field that has the focus when it opens. The login opens with its name field
        // focused but not being edited, whichever screen opened it: the field shows the start of a long name, and
        // typing on it starts the edit.
        if (QV::Layout_Animation *animation = main->GetCurrentAnimation())
            animation->SetEditFocus(nullptr);
        m_opening = !(main->GetTime() > 0.0f);
    }
    if (ParentSwitching(this))
        return;
    if (IsSet(main, "back_click")) {
        CloseThisChild(this);
        return;
    }
    m_settings->SetValue("username", GetText(main, "username"));
    m_settings->SetValue(QV::Leaderboards::kMailSetting, GetText(main, "email"));
}

void Login::Leave() {
    LeaderboardHandler::Instance().SyncOnline(m_settings);
    QV::GameState::Leave();
}

} // namespace Skimwing
