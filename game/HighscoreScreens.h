// The three difficulty tables: `Skimwing::LeaderboardHandler` registers them, submits a finished run to the table
// of its difficulty and keeps the player's online identity in step with the settings; `Skimwing::Highscores` shows
// the top ten of one table, local or online.
#pragma once

#include "app/GameState.h"

#include <cstdint>

namespace QV {
class Facebook;
class GameManager;
class Leaderboard_Table;
class Leaderboards;
class Settings;
} // namespace QV

namespace Skimwing {

class LeaderboardHandler {
public:
    static constexpr uint32_t TableCount = 3;
    static const char *const TableNames[TableCount];
    static const char *const TableUrlNames[TableCount];
    // The built-in rows of every table, best first; shipped names never change and are never "You".
    static const char *const DefaultNames[10];
    static const uint32_t DefaultScores[10];
    // The player's best score of each table, kept in the settings (a file without them reads as 0).
    static const char *const BestKeys[TableCount];

    static void RegisterBest(QV::Settings *settings);
    // The best of a table (0 for a table the game does not have).
    static uint32_t GetBest(const QV::Settings &settings, uint32_t tableId);
    // Keeps a run's score as its table's best when it beats the best; true when it did.
    static bool KeepBest(QV::Settings *settings, uint32_t tableId, uint32_t score);

    static LeaderboardHandler &Instance();

    // Adds the three tables with their built-in rows to the manager's leaderboards.
    void Register(QV::GameManager *gameManager);
    void RegisterWith(QV::Leaderboards *boards);
    void Submit(uint32_t tableId, uint32_t score);
    void PostHighscore(QV::Facebook *facebook);
    bool HasOnline() const;
    // Whether a score service is set up at all; without one, online scores cannot come on.
    bool HasService() const;
    void SetOnline(bool on, QV::Settings *settings);
    // Registers or drops the identity by the settings' name and mail, then sets "useonlinescores" to whether an
    // identity resulted, so that the setting always says what the online scores box shows.
    void SyncOnline(QV::Settings *settings);
    // The line that says online scores need a score service; empty when one is set up.
    const char *ServiceNote() const;

    QV::Leaderboards *GetLeaderboards() const { return m_boards; }
    QV::Leaderboard_Table *GetLastTable() const { return m_lastTable; }
    uint32_t GetLastScore() const { return m_lastScore; }

private:
    LeaderboardHandler() = default;

    QV::GameManager *m_gameManager = nullptr;
    QV::Leaderboards *m_boards = nullptr;
    QV::Leaderboard_Table *m_lastTable = nullptr;
    uint32_t m_lastScore = 0;
};

class Highscores : public QV::GameState {
public:
    Highscores();
    bool Enter() override;
    void Update() override;
    // Writes the shown table's ten rows into the layout.
    void Refresh();

    uint32_t GetShownTable() const { return m_table; }
    bool IsOnline() const { return m_online; }

private:
    bool m_online = false;
    uint32_t m_table = 1;
};

} // namespace Skimwing
