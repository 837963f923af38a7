// Local high-score tables and their reader.

#include "online/Highscores.h"

#include "foundation/StringHash.h"
#include "foundation/XmlEscape.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace QV {

namespace {

// Row a comes before row b: a higher score, or the same score and an older date.
inline bool Before(const HighScoreEntry &a, const HighScoreEntry &b) {
    return a.score > b.score || (a.score == b.score && a.date < b.date);
}

// The swap goes through the copy constructor and assignment, so each swap allocates a temporary
// name. Rows of one table share a capacity, so no name is cut.
void SwapRows(HighScoreEntry *rows, int a, int b) {
    HighScoreEntry t(rows[a]);
    rows[a] = rows[b];
    rows[b] = t;
}

void QuickSort(HighScoreEntry *rows, int lo, int hi) {
    if (hi - lo < 5)
        return; // left to the insertion sort
    // Median of three: after these swaps rows[lo], rows[mid] and rows[hi] are in order. rows[lo]
    // then stops the j scan and the pivot stops the i scan, so neither scan needs a bounds check.
    int mid = (lo + hi) / 2;
    if (Before(rows[mid], rows[lo]))
        SwapRows(rows, lo, mid);
    if (Before(rows[hi], rows[lo]))
        SwapRows(rows, lo, hi);
    if (Before(rows[hi], rows[mid]))
        SwapRows(rows, mid, hi);
    SwapRows(rows, mid, hi - 1);
    const int pivot = hi - 1; // never moved by the swaps below: i stops at it and j stays under it
    int i = lo, j = hi - 1;
    for (;;) {
        ++i;
        while (Before(rows[i], rows[pivot]))
            ++i;
        --j;
        while (Before(rows[pivot], rows[j]))
            --j;
        if (i > j)
            break;
        SwapRows(rows, i, j);
    }
    // Puts the pivot at i, its final place; the two sides then recurse.
    SwapRows(rows, i, hi - 1);
    QuickSort(rows, lo, j);
    QuickSort(rows, i + 1, hi);
}

void InsertionSort(HighScoreEntry *rows, int lo, int hi) {
    // Finishes the nearly sorted rows. The strict Before keeps rows that tie in score and date in
    // their current order.
    for (int k = lo + 1; k <= hi; ++k) {
        HighScoreEntry item(rows[k]);
        int m = k;
        while (m > lo && Before(item, rows[m - 1])) {
            rows[m] = rows[m - 1];
            --m;
        }
        rows[m] = item;
    }
}

HighScores *g_global = nullptr;

// Deletes the global instance at exit, when one was installed.
struct GlobalHighScoresFinaliser {
    ~GlobalHighScoresFinaliser() {
        delete g_global;
        g_global = nullptr;
    }
} g_finaliser;

} // namespace

// ---- HighScoreEntry

HighScoreEntry::HighScoreEntry(uint32_t cap) : capacity(cap), name(static_cast<char *>(calloc(cap + 1, 1))) {}

HighScoreEntry::HighScoreEntry(const HighScoreEntry &other)
    : score(other.score), date(other.date), capacity(other.capacity),
      name(static_cast<char *>(calloc(other.capacity + 1, 1))) {
    // A failed calloc leaves name null, and assignment and Set then skip the name. The copy
    // includes the terminator.
    if (name && other.name)
        memcpy(name, other.name, capacity + 1);
}

HighScoreEntry &HighScoreEntry::operator=(const HighScoreEntry &other) {
    if (this == &other)
        return *this;
    score = other.score;
    date = other.date;
    if (name) {
        // The capacity is kept, so a longer name is cut: "Alice" into a capacity of 3 gives "Ali".
        // The last byte is then forced to 0.
        strncpy(name, other.name ? other.name : "", capacity);
        name[capacity] = 0;
    }
    return *this;
}

HighScoreEntry::~HighScoreEntry() {
    free(name);
}

void HighScoreEntry::Set(uint32_t newScore, uint32_t newDate, const char *text) {
    score = newScore;
    date = newDate;
    if (!name)
        return;
    // Copies up to the capacity, including the terminator when it fits: capacity 4 and `Bo"b` give
    // "Bo'b".
    const char *source = text ? text : "You";
    for (uint32_t i = 0; i < capacity; ++i) {
        char c = source[i];
        name[i] = c == '"' ? '\'' : c;
        if (c == 0)
            break;
    }
    name[capacity] = 0;
}

// ---- HighScoreTable

HighScoreTable::HighScoreTable(uint32_t rowCount, uint32_t nameCapacity) : m_rowCount(rowCount) {
    // Uses raw storage and placement new because each row is built with the name capacity; the
    // destructor undoes both.
    m_rows = static_cast<HighScoreEntry *>(operator new[](sizeof(HighScoreEntry) * (size_t(rowCount) + 1)));
    for (uint32_t i = 0; i <= rowCount; ++i)
        new (&m_rows[i]) HighScoreEntry(nameCapacity);
}

HighScoreTable::~HighScoreTable() {
    for (uint32_t i = 0; i <= m_rowCount; ++i)
        m_rows[i].~HighScoreEntry();
    operator delete[](m_rows);
}

uint32_t HighScoreTable::Insert(uint32_t score, uint32_t date, const char *name, int index) {
    // time() is cut to 32 bits.
    if (date == 0)
        date = uint32_t(time(nullptr));
    if (index >= 0) {
        if (uint32_t(index) >= m_rowCount)
            return 0;
        m_rows[index].Set(score, date, name);
        return uint32_t(index) + 1;
    }
    // The candidate goes into the spare row, and the sort leaves the worst of all rowCount + 1
    // rows there. With 3 rows holding 300, 200 and 100, inserting 250 gives 300, 250, 200, returns
    // 2 and leaves 100 in the spare. Inserting 50 instead returns 0.
    m_rows[m_rowCount].Set(score, date, name);
    Sort();
    for (uint32_t i = 0; i < m_rowCount; ++i)
        if (m_rows[i].score == score && m_rows[i].date == date)
            return i + 1;
    return 0;
}

void HighScoreTable::Sort() {
    int n = int(m_rowCount) + 1;
    if (n < 2)
        return;
    QuickSort(m_rows, 0, n - 1);
    InsertionSort(m_rows, 0, n - 1);
}

// ---- HighScores

HighScores::HighScores(uint32_t tableCount, uint32_t rowCount, uint32_t nameCapacity) : m_tableCount(tableCount) {
    // Allocates at least one slot, so a table count of 0 still gets an array.
    m_tables = new HighScoreTable *[tableCount ? tableCount : 1];
    for (uint32_t i = 0; i < tableCount; ++i)
        m_tables[i] = new HighScoreTable(rowCount, nameCapacity);
}

HighScores::~HighScores() {
    for (uint32_t i = 0; i < m_tableCount; ++i)
        delete m_tables[i];
    delete[] m_tables;
}

HighScores *HighScores::GetGlobal() {
    return g_global;
}

void HighScores::SetGlobal(HighScores *highScores) {
    // The global takes ownership; the old instance is deleted unless the same pointer is installed
    // again.
    if (g_global != highScores)
        delete g_global;
    g_global = highScores;
}

uint32_t HighScores::AddScore(uint32_t table, uint32_t score, uint32_t date, const char *name, int index) {
    if (table >= m_tableCount)
        return 0;
    return m_tables[table]->Insert(score, date, name, index);
}

bool HighScores::OnStartElement(const StringDyn &name, const StringPairs &attributes) {
    // Each element's value attribute is read. An out-of-range table number makes the later
    // AddScore calls return 0, so that table's entries are dropped.
    const StringDyn &value = attributes.GetValueLen("value", 5);
    switch (StringHash(name.c_str())) {
    case StringHash("table"):
        m_currentTable = uint32_t(value.ToInt());
        m_currentRow = 0;
        break;
    case StringHash("entry"):
        m_currentScore = 0;
        m_currentDate = 0;
        m_currentName.Clear();
        break;
    case StringHash("score"):
        m_currentScore = uint32_t(value.ToInt());
        break;
    case StringHash("date"):
        m_currentDate = uint32_t(value.ToInt());
        break;
    case StringHash("name"):
        m_currentName.AssignString(value);
        break;
    default:
        break;
    }
    return true;
}

bool HighScores::OnEndElement(const StringDyn &name) {
    switch (StringHash(name.c_str())) {
    case StringHash("entry"):
        // Stores the entry at the next row in file order, without sorting. Rows past the table's
        // count return 0 from Insert, but the counter still advances.
        AddScore(m_currentTable, m_currentScore, m_currentDate, m_currentName.c_str(), int(m_currentRow));
        ++m_currentRow;
        break;
    case StringHash("table"):
        // A candidate that sorts after every real row: the insert sorts the table.
        AddScore(m_currentTable, 0, 0xFFFFFFFFu, "", -1);
        break;
    default:
        break;
    }
    return true;
}

void HighScores::WriteXml(StringDyn &text) const {
    // Appends to `text` without clearing it. Every row is written, unused ones with score 0, but
    // the spare row is not. The elements and their value attributes are the ones OnStartElement
    // reads, so the file loads back.
    text.Append("<highscores>");
    for (uint32_t t = 0; t < m_tableCount; ++t) {
        text.AppendPrintf("<table value=\"%u\">", t);
        HighScoreTable *table = m_tables[t];
        for (uint32_t r = 0; r < table->GetRowCount(); ++r) {
            const HighScoreEntry &row = table->GetRow(r);
            text.AppendPrintf("<entry><score value=\"%u\"/><date value=\"%u\"/><name value=\"", row.score, row.date);
            AppendXmlEscaped(text, row.name);
            text.Append("\"/></entry>");
        }
        text.Append("</table>");
    }
    text.Append("</highscores>");
}

} // namespace QV
