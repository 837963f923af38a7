// Leaderboard tables with their local and online rows, scores with their value types, and achievements. The
// leaderboards service (Leaderboards.h) creates and owns them; the game's difficulty tables and achievements are
// made of them.
#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

namespace QV {

class Leaderboards;
class Leaderboard_Table;

// The special dates of a score.
constexpr uint32_t Leaderboard_DateUndated = 0xFFFFFFFFu; // a new score that no table has dated yet
constexpr uint32_t Leaderboard_DateBuiltIn = 0xFFFFFFFEu; // a built-in default row

// Value types: how the 64-bit value reads and which way is better.
enum Leaderboard_ValueType : uint32_t {
    Leaderboard_UInt32 = 0,     // the low word, unsigned, higher first
    Leaderboard_Int64 = 1,      // signed, higher first
    Leaderboard_UInt64 = 2,     // unsigned, higher first
    Leaderboard_Int64Alt = 3,   // signed, higher first
    Leaderboard_Float = 4,      // a float in the low word, higher first
    Leaderboard_FloatLower = 5, // a float in the low word, lower first
};

struct Leaderboard_Score {
    uint64_t value = 0;
    uint32_t date = Leaderboard_DateUndated;
    uint32_t unused = 0;

    void SetUInt32(uint32_t v) { value = v; }
    void SetInt64(uint32_t low, uint32_t high) { value = (uint64_t(high) << 32) | low; }
    void SetUInt64(uint32_t low, uint32_t high) { value = (uint64_t(high) << 32) | low; }
    // Type 3 stores like type 1.
    void SetInt64Alt(uint32_t low, uint32_t high) { SetInt64(low, high); }
    void SetFloat(float f);

    uint32_t GetUInt32() const { return uint32_t(value); }
    uint64_t GetUInt64() const { return value; }
    float GetFloat() const;

    // 1 when a is better, -1 when worse, 0 when equal, under the value type set with SetCompareType; equal values
    // are decided by the date (older is better). A float NaN ranks after every number.
    static int Compare(const Leaderboard_Score &a, const Leaderboard_Score &b);
    // The value type that Compare reads; every rank and sort sets it to its table's type first.
    static void SetCompareType(uint32_t valueType);
    static uint32_t GetCompareType();

    // A real date becomes the current time; the two special dates stay.
    void StampDate();
    // Appends <score value="%llu"/><date value="%u"/>.
    void WriteXml(StringDyn &text) const;
};

class Leaderboard_TableEntry {
public:
    explicit Leaderboard_TableEntry(Leaderboard_Table *owner) : m_owner(owner) {}
    ~Leaderboard_TableEntry();
    Leaderboard_TableEntry(const Leaderboard_TableEntry &) = delete;
    Leaderboard_TableEntry &operator=(const Leaderboard_TableEntry &) = delete;

    // Copies the score and the name ('"' stored as '\'', cut to maxLength characters; 0 = no cut) and recomputes the
    // check.
    void Set(const Leaderboard_Score &score, const char *name, uint32_t maxLength);
    // Same check value and same 64-bit value.
    bool IsSameAs(const Leaderboard_TableEntry &other) const;
    // Appends the file row: <entry value="table id"> score date name hash </entry>.
    void WriteXml(StringDyn &text) const;

    const Leaderboard_Score &GetScore() const { return m_score; }
    const char *GetName() const { return m_name ? m_name : ""; }
    uint32_t GetCheck() const { return m_check; }
    Leaderboard_Table *GetOwner() const { return m_owner; }
    bool IsTemporary() const { return m_temporary != 0; }
    void SetTemporary(bool temporary) { m_temporary = temporary ? 1 : 0; }

    // The check value of a row: string hash of the name plus string hash of "%llu" of the value, mod 2^32.
    static uint32_t ComputeCheck(const char *name, uint64_t value);

private:
    Leaderboard_Score m_score;
    char *m_name = nullptr;
    uint32_t m_check = 0;
    Leaderboard_Table *m_owner;
    uint8_t m_temporary = 0;
};

using Leaderboard_EntryList = Array<Leaderboard_TableEntry *, DeletePolicy_Delete>;

class Leaderboard_Table {
public:
    // The most rows an online list takes from the score service.
    static constexpr unsigned kMaxOnlineEntries = 256;
    // The most local rows a table keeps (ten are shown): past it the worst row goes, so a file or a long history
    // cannot make every insert walk an ever longer list.
    static constexpr unsigned kMaxLocalEntries = 500;

    Leaderboard_Table(uint32_t id, const char *displayName, const char *urlName, uint32_t valueType,
                      uint32_t maxNameLength, Leaderboards *owner);
    Leaderboard_Table(const Leaderboard_Table &) = delete;
    Leaderboard_Table &operator=(const Leaderboard_Table &) = delete;

    // The 1-based place the score would take in the local list; stamps the score's date first.
    unsigned GetRankFor(Leaderboard_Score &score);
    // Inserts a local row and returns its rank, or 0 when refused (date 0, an identical row exists, or the table
    // is full and the row would rank below every kept one). A full table drops its last row for a better one. The
    // caller's score gets the date 0, so the same record cannot be added twice.
    unsigned AddEntry(Leaderboard_Score &score, const char *name, bool notify);
    // Built-in rows: pairs of (name, value) ending with a null name. Values are ints for types 0 to 3 and doubles
    // for the float types.
    void AddDefaultEntries(const char *name, ...);

    // The row at a 1-based rank: local with localOnly or while the time range is 0, else from the online list
    // (fetched when it is empty and nothing is pending, sorted when rows arrived). Null for rank 0 or past the end.
    Leaderboard_TableEntry *GetEntry(unsigned rank, bool localOnly);
    void RemoveEntryAt(unsigned rank);
    // Removes every local row whose name equals name ignoring case; an empty name removes nothing.
    void RemoveEntriesNamed(const char *name);

    // One row of a reply; rank 0 ends a reply (a placeholder row when the list is still empty).
    void AddOnlineEntry(unsigned rank, const Leaderboard_Score &score, const char *name, bool ownScore, bool temporary);
    void RemoveTemporaryEntries();
    void ClearOnlineEntries();
    void SortOnlineEntries();

    // Sends a non-zero score to the score service when the player has an online identity.
    void SubmitOnline(const Leaderboard_Score &score);

    // Every local row in rank order.
    void WriteXml(StringDyn &text) const;

    uint32_t GetId() const { return m_id; }
    Leaderboards *GetOwner() const { return m_owner; }
    const StringDyn &GetDisplayName() const { return m_displayName; }
    const StringDyn &GetUrlName() const { return m_urlName; }
    uint32_t GetValueType() const { return m_valueType; }
    uint32_t GetMaxNameLength() const { return m_maxNameLength; }
    uint32_t GetHash() const { return m_hash; }
    bool IsPending() const { return m_pending != 0; }
    void SetPending(bool pending) { m_pending = pending ? 1 : 0; }
    unsigned GetLocalCount() const { return m_local.GetCount(); }
    unsigned GetOnlineCount() const { return m_online.GetCount(); }
    Leaderboard_TableEntry *GetOnlineAt(unsigned index) const { return m_online.Get(index); }

private:
    uint32_t m_id;
    StringDyn m_displayName;
    StringDyn m_urlName;
    uint32_t m_maxNameLength;
    uint32_t m_valueType;
    uint32_t m_hash;
    Leaderboard_EntryList m_local;
    Leaderboard_EntryList m_online;
    Leaderboards *m_owner;
    uint8_t m_pending = 0;
};

class Leaderboard_Achievement {
public:
    Leaderboard_Achievement(uint32_t id, const char *nameKey, const char *descriptionKey, const char *onlineName,
                            Leaderboards *owner);

    // Marks it reached once; with announce it is queued for display.
    void SetAchieved(bool announce);
    // Appends <achievement value="id"/> when reached.
    void WriteXml(StringDyn &text) const;

    bool IsAchieved() const { return m_achieved != 0; }
    bool IsSynced() const { return m_synced != 0; }
    void SetSynced(bool synced) { m_synced = synced ? 1 : 0; }
    uint32_t GetId() const { return m_id; }
    const StringDyn &GetNameKey() const { return m_nameKey; }
    const StringDyn &GetDescriptionKey() const { return m_descriptionKey; }
    const StringDyn &GetOnlineName() const { return m_onlineName; }
    uint32_t GetHash() const { return m_hash; }

private:
    uint32_t m_id;
    StringDyn m_nameKey;
    StringDyn m_descriptionKey;
    StringDyn m_onlineName;
    uint32_t m_hash;
    uint8_t m_achieved = 0;
    uint8_t m_synced = 0;
    Leaderboards *m_owner;
};

// Sorts entries best first with Compare under the current compare type (median-of-three quicksort that leaves
// ranges under six entries to one final insertion sort). Exposed for the online lists and their tests.
void SortLeaderboardEntries(Leaderboard_TableEntry **entries, unsigned count);

} // namespace QV
