// The three difficulty tables: registering, submitting runs, the online identity, and the high-score screen.
#include "game/HighscoreScreens.h"

#include "app/GameManager.h"
#include "assets/Resources.h"
#include "foundation/Locale.h"
#include "foundation/SafeFormat.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"
#include "game/ScreenIds.h"
#include "game/Statistics.h"
#include "graphics/Font.h"
#include "online/Facebook.h"
#include "online/Leaderboards.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Skimwing {

// Indexed by table id, which is the difficulty 0..2, as are TableUrlNames and BestKeys.
const char *const LeaderboardHandler::TableNames[TableCount] = {"Easy", "Normal", "Hard"};
const char *const LeaderboardHandler::TableUrlNames[TableCount] = {"SkimwingEasy", "SkimwingNormal", "SkimwingHard"};
// Besides seeding the tables, these names let Refresh tell built-in rows from the player's own.
const char *const LeaderboardHandler::DefaultNames[10] = {"Marlow",  "Tansy", "Quill",  "Bramble", "Wren",
                                                          "Juniper", "Pip",   "Sorrel", "Fennick", "Moss"};
const uint32_t LeaderboardHandler::DefaultScores[10] = {10000, 9000, 8000, 7000, 6000, 5000, 4000, 3000, 2000, 1000};
const char *const LeaderboardHandler::BestKeys[TableCount] = {"best_easy", "best_normal", "best_hard"};

void LeaderboardHandler::RegisterBest(QV::Settings *settings) {
    for (const char *key : BestKeys)
        settings->Register(key, "0");
}

uint32_t LeaderboardHandler::GetBest(const QV::Settings &settings, uint32_t tableId) {
    if (tableId >= TableCount)
        return 0;
    // Anything but a plain number (a hand-edited file) counts as no best yet.
    const char *text = settings.GetValue(BestKeys[tableId]).c_str();
    char *end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul takes a leading minus and wraps it, so "-5" is refused here. Values above 32 bits
    // are refused where unsigned long is wider. "12abc" fails the end check. All of these return
    // 0.
    if (end == text || *end != 0 || *text == '-' || errno != 0 || value > 0xFFFFFFFFul)
        return 0;
    return uint32_t(value);
}

bool LeaderboardHandler::KeepBest(QV::Settings *settings, uint32_t tableId, uint32_t score) {
    // Only a strictly higher score is kept; equal the best and nothing is written.
    if (!settings || tableId >= TableCount || score <= GetBest(*settings, tableId))
        return false;
    settings->SetUInt(BestKeys[tableId], score);
    return true;
}

LeaderboardHandler &LeaderboardHandler::Instance() {
    // A function-local static, built on first use and shared by every screen.
    static LeaderboardHandler handler;
    return handler;
}

void LeaderboardHandler::Register(QV::GameManager *gameManager) {
    m_gameManager = gameManager;
    // A null manager clears m_boards, which turns Submit, HasOnline and the refreshes into no-ops.
    RegisterWith(gameManager ? gameManager->GetLeaderboards() : nullptr);
}

void LeaderboardHandler::RegisterWith(QV::Leaderboards *boards) {
    m_boards = boards;
    if (!boards)
        return;
    for (uint32_t id = 0; id < TableCount; ++id) {
        QV::Leaderboard_Table *table =
            boards->AddTable(id, TableNames[id], TableUrlNames[id], 1, QV::Leaderboards::kMaxNameChars);
        if (!table)
            continue;
        const char *const *n = DefaultNames;
        const uint32_t *s = DefaultScores;
        // The default-entry list is ended by a typed null, which a variadic list needs. The
        // scores, at most 10000, fit in int.
        table->AddDefaultEntries(n[0], int(s[0]), n[1], int(s[1]), n[2], int(s[2]), n[3], int(s[3]), n[4], int(s[4]),
                                 n[5], int(s[5]), n[6], int(s[6]), n[7], int(s[7]), n[8], int(s[8]), n[9], int(s[9]),
                                 static_cast<const char *>(nullptr));
    }
}

void LeaderboardHandler::Submit(uint32_t tableId, uint32_t score) {
    if (!m_boards)
        return;
    QV::Leaderboard_Table *table = m_boards->GetTable(tableId);
    if (!table)
        return;
    // The table and score are kept for PostHighscore. When the table is absent, nothing is kept
    // and nothing is sent.
    m_lastTable = table;
    m_lastScore = score;
    QV::Leaderboard_Score value;
    value.SetUInt64(score, 0);
    m_boards->SubmitScore(tableId, value, nullptr, true);
}

void LeaderboardHandler::PostHighscore(QV::Facebook *facebook) {
    if (!m_lastTable || !facebook)
        return;
    char text[512];
    QV::SafeFormat(text, sizeof text, QV::LocaleManager::Instance().GetByName("fb_hiscore_text").c_str(), m_lastScore,
                   m_lastTable->GetDisplayName().c_str());
    facebook->ResetPending();
    facebook->Post("%fb_app_desc", "%fb_hiscore_title", text, "%fb_link_url", "%fb_icon_hiscore");
    // Clearing the table means one run is posted at most once.
    m_lastTable = nullptr;
}

bool LeaderboardHandler::HasOnline() const {
    return m_boards && m_boards->HasOnlineId();
}

bool LeaderboardHandler::HasService() const {
    return m_boards && m_boards->HasService();
}

const char *LeaderboardHandler::ServiceNote() const {
    return HasService() ? "" : QV::LocaleManager::Instance().GetByName("online_no_service").c_str();
}

void LeaderboardHandler::SetOnline(bool on, QV::Settings *settings) {
    if (!m_boards || !settings)
        return;
    // On registers with the settings' username and mail. Off drops the identity only when one
    // exists.
    if (on)
        m_boards->Register(settings->GetValue("username").c_str(),
                           settings->GetValue(QV::Leaderboards::kMailSetting).c_str());
    if (on != HasOnline()) {
        if (on)
            m_boards->Register(settings->GetValue("username").c_str(),
                               settings->GetValue(QV::Leaderboards::kMailSetting).c_str());
        else
            m_boards->Unregister();
    }
}

void LeaderboardHandler::SyncOnline(QV::Settings *settings) {
    if (!settings)
        return;
    // Online is asked for only when both the mail and the username are non-empty.
    SetOnline(settings->GetValue(QV::Leaderboards::kMailSetting).GetLength() != 0 &&
                  settings->GetValue("username").GetLength() != 0,
              settings);
    // The box shows whether there is an identity; a login that gave none (no service, or the service could not
    // be reached) leaves online scores off, and the setting says so too.
    settings->SetBool("useonlinescores", HasOnline());
}

namespace {

// Width of the rows' name column in the font "font" at scale 1: 318 layout units, drawn at scale 0.8.
constexpr float kNameColumnWidth = 318.0f / 0.8f;

// Cuts a name wider than its column to the longest start that fits with "…" after it, measured in the rows' font at
// scale 1. Without the font (nothing to draw on) the name stays whole: the column's clip still keeps it in place.
void FitToColumn(QV::StringDyn &text, float width) {
    QV::Resources *resources = QV::Resources::Instance();
    QV::Font *font = resources ? resources->Get<QV::Font>(QV::StringHash("font")) : nullptr;
    if (!font)
        return;
    // The draw scale is saved and restored around the fit. The column width is in scale-1 units:
    // 318 / 0.8 = 397.5.
    const float scale = font->GetDrawScale();
    font->SetDrawScale(1.0f);
    font->FitWithEllipsis(text, width);
    font->SetDrawScale(scale);
}

// A row of the built-in ones: the player's best is not what it shows, even with the same score.
bool IsBuiltInName(const char *name) {
    for (const char *builtIn : LeaderboardHandler::DefaultNames)
        if (std::strcmp(name, builtIn) == 0)
            return true;
    return false;
}

} // namespace

Highscores::Highscores() : QV::GameState(ScreenId_Highscores) {
    m_flags.Set(QV::GameStateFlag_CaptureInput);
    // Registration happens in the constructor, so the tables and best keys exist once the screen
    // is built.
    LeaderboardHandler::Instance().Register(m_gameManager);
    LeaderboardHandler::RegisterBest(m_settings);
}

bool Highscores::Enter() {
    if (!LoadLayouts("layout_enter_sub.xml", "layout_highscores.xml", "layout_exit_sub.xml", nullptr, nullptr))
        return false;
    QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
    // Blackfade is set to 0 unless the screen was opened from the title.
    if (!GetParent() || GetParent()->GetId() != ScreenId_Title)
        ScreenVars::SetFloat(main, "blackfade", 0.0f);
    // From the game-over screen the table the run went to; from the title the chosen difficulty.
    const bool afterRun = GetParent() && GetParent()->GetId() == ScreenId_GameOver;
    const int difficulty =
        afterRun ? Statistics::Instance().GetDifficulty() : m_settings->GetValue("difficulty").ToInt();
    ScreenVars::SetInt(main, "dif_state", difficulty);
    // The difficulty is not range-checked here; Refresh falls back to table 0 when the id has no
    // table.
    m_table = uint32_t(difficulty);
    Refresh();
    return true;
}

void Highscores::Update() {
    QV::GameState::Update();
    if (TopLevelSwitching() || ParentSwitching(this))
        return;
    QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
    if (ScreenVars::IsSet(main, "back_click")) {
        CloseThisChild(this);
        return;
    }
    if (ScreenVars::IsSet(main, "showcenter_click")) {
        // The click is cleared and the frame ends without a refresh.
        ScreenVars::SetInt(main, "showcenter_click", 0);
        if (m_leaderboards)
            m_leaderboards->ShowCenter(m_table);
        return;
    }
    const bool online = ScreenVars::GetBool(main, "online_state");
    const uint32_t table = uint32_t(ScreenVars::GetInt(main, "dif_state"));
    bool changed = false;
    if (online != m_online || table != m_table) {
        m_online = online;
        m_table = table;
        changed = true;
    }
    // While online it refreshes every frame; local lists refresh only on a change of mode or
    // table.
    if (changed || m_online)
        Refresh();
}

void Highscores::Refresh() {
    if (!m_leaderboards)
        return;
    // Range 1 is used for the online list and 0 for the local one.
    m_leaderboards->SetTimeRange(m_online ? 1 : 0);
    QV::Leaderboard_Table *table = m_leaderboards->GetTable(m_table);
    if (!table)
        table = m_leaderboards->GetTable(0);
    QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
    // The best is looked up for m_table only when that table is the one shown; after the fallback
    // to table 0, table 0's best is used.
    const uint32_t best =
        LeaderboardHandler::GetBest(*m_settings, table == m_leaderboards->GetTable(m_table) ? m_table : 0);
    // A best of 0 counts as shown, so no best line appears.
    bool bestShown = best == 0;
    char name[16];
    QV::StringDyn text;
    char score[16];
    char place[16];
    for (unsigned rank = 1; rank <= 10; ++rank) {
        QV::Leaderboard_TableEntry *entry = table ? table->GetEntry(rank, !m_online) : nullptr;
        text.Clear();
        score[0] = 0;
        place[0] = 0;
        // Missing and temporary entries leave all three texts empty, clearing the row.
        if (entry && !entry->IsTemporary()) {
            QV::SafeFormat(place, sizeof place, "%u.", rank);
            text.Assign(entry->GetName());
            FitToColumn(text, kNameColumnWidth);
            QV::SafeFormat(score, sizeof score, "%u", entry->GetScore().GetUInt32());
            // A row must match the score and not be a built-in name. A best of 10000 equals the
            // built-in top row, so the best line still appears.
            bestShown = bestShown || (entry->GetScore().GetUInt32() == best && !IsBuiltInName(entry->GetName()));
        }
        // The layout names are zero-based: rank 1 writes rank0, score0 and name0.
        std::snprintf(name, sizeof name, "rank%u", rank - 1);
        ScreenVars::SetText(main, name, place);
        std::snprintf(name, sizeof name, "score%u", rank - 1);
        ScreenVars::SetText(main, name, score);
        std::snprintf(name, sizeof name, "name%u", rank - 1);
        ScreenVars::SetText(main, name, text.c_str());
    }
    // The player's best below the table when none of its rows shows it.
    char line[260];
    line[0] = 0;
    if (!bestShown)
        QV::SafeFormat(line, sizeof line, QV::LocaleManager::Instance().GetByName("hiscores_best").c_str(), best);
    ScreenVars::SetText(main, "best_line", line);
    // Without a service the online list stays empty: one line says why.
    ScreenVars::SetText(main, "online_note", m_online ? LeaderboardHandler::Instance().ServiceNote() : "");
}

} // namespace Skimwing
