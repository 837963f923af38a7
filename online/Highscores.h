// Local high-score tables kept in "highscores.dat": numbered tables of rows (score, date, name), best first, with
// an insert that reports the place a new score reaches. The game keeps its scores with the leaderboards instead;
// nothing in it creates these tables.
#pragma once

#include "foundation/String.h"
#include "foundation/Treexml.h"

#include <cstdint>

namespace QV {

class HighScoreEntry {
public:
    explicit HighScoreEntry(uint32_t capacity = 0);
    HighScoreEntry(const HighScoreEntry &other);
    // Copies score, date and the name into this row's own buffer (cut to its capacity).
    HighScoreEntry &operator=(const HighScoreEntry &other);
    ~HighScoreEntry();

    // Stores score and date; the name (or "You" when null) with '"' turned into '\'' and cut to the capacity.
    void Set(uint32_t score, uint32_t date, const char *name);

    uint32_t score = 0;
    uint32_t date = 0;
    uint32_t capacity;
    char *name;
};

class HighScoreTable {
public:
    HighScoreTable(uint32_t rowCount, uint32_t nameCapacity);
    ~HighScoreTable();
    HighScoreTable(const HighScoreTable &) = delete;
    HighScoreTable &operator=(const HighScoreTable &) = delete;

    // Date 0 means now. index >= 0 sets that row (1-based place, or 0 past the end) without sorting; index < 0
    // sorts the candidate in and returns its place, or 0 when it fell off the end.
    uint32_t Insert(uint32_t score, uint32_t date, const char *name, int index);
    // Best first: higher score, then the older date.
    void Sort();

    uint32_t GetRowCount() const { return m_rowCount; }
    const HighScoreEntry &GetRow(uint32_t i) const { return m_rows[i]; }

private:
    HighScoreEntry *m_rows; // row count + 1: the last is the spare that takes a candidate before sorting
    uint32_t m_rowCount;
};

class HighScores : public SimpleXML {
public:
    HighScores(uint32_t tableCount, uint32_t rowCount, uint32_t nameCapacity);
    ~HighScores() override;

    // The program's one global instance (none unless someone installs it); it is deleted at exit.
    static HighScores *GetGlobal();
    static void SetGlobal(HighScores *highScores);

    uint32_t AddScore(uint32_t table, uint32_t score, uint32_t date, const char *name, int index);

    bool OnStartElement(const StringDyn &name, const StringPairs &attributes) override;
    bool OnEndElement(const StringDyn &name) override;

    // The file's text: <highscores>, a <table> per table with its rows, </highscores>.
    void WriteXml(StringDyn &text) const;

    uint32_t GetTableCount() const { return m_tableCount; }
    HighScoreTable *GetTable(uint32_t i) const { return i < m_tableCount ? m_tables[i] : nullptr; }

private:
    HighScoreTable **m_tables;
    uint32_t m_tableCount;
    uint32_t m_currentTable = 0;
    uint32_t m_currentScore = 0;
    uint32_t m_currentDate = 0;
    uint32_t m_currentRow = 0;
    StringDyn m_currentName;
};

} // namespace QV
