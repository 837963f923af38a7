// Scores, rows, tables and achievements of the leaderboards.

#include "online/Leaderboard.h"

#include "foundation/StringHash.h"
#include "foundation/TextEncoding.h"
#include "foundation/XmlEscape.h"
#include "online/Facebook.h"
#include "online/Leaderboards.h"
#include "online/ScoreService.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace QV {

namespace {

// The value type that Compare reads, shared by every table; GetRankFor and SortOnlineEntries set
// it before comparing, so a comparison made without setting it uses whichever table set it last.
uint32_t g_compareType = Leaderboard_UInt32;

// Returns 1 when a is larger, and the sort puts positive results first, so larger values rank
// higher.
template <class T> int CompareHigherFirst(T a, T b) {
    return a > b ? 1 : (a < b ? -1 : 0);
}

// Floats: NaN ranks after every number and equal to another NaN, so the order stays total and sorts stay bounded.
int CompareFloats(float a, float b, bool lowerFirst) {
    // Example: CompareFloats(NaN, 3.0f, false) returns -1, so NaN is worse; two NaNs return 0.
    bool nanA = std::isnan(a), nanB = std::isnan(b);
    if (nanA || nanB)
        return nanA == nanB ? 0 : (nanA ? -1 : 1);
    if (a == b)
        return 0;
    // lowerFirst flips the answer: with a = 2 and b = 5, (a > b) is false, and false != true gives
    // 1, so 2 ranks better.
    return (a > b) != lowerFirst ? 1 : -1;
}

// Is entry a better than entry b (comes before it)?
inline int CompareEntries(const Leaderboard_TableEntry *a, const Leaderboard_TableEntry *b) {
    return Leaderboard_Score::Compare(a->GetScore(), b->GetScore());
}

inline void Swap(Leaderboard_TableEntry **e, unsigned i, unsigned j) {
    Leaderboard_TableEntry *t = e[i];
    e[i] = e[j];
    e[j] = t;
}

// hi is inclusive. The loop only works on ranges of six or more entries (hi - lo >= 5); smaller
// ranges stay unsorted for InsertionSort.
void QuickSort(Leaderboard_TableEntry **e, unsigned lo, unsigned hi) {
    while (hi - lo >= 5) {
        unsigned mid = lo + (hi - lo) / 2;
        // After these three steps e[lo] is the best of the three samples, e[mid] the median and
        // e[hi] the worst. The median is then parked at hi - 1 as the pivot.
        if (CompareEntries(e[mid], e[lo]) > 0)
            Swap(e, lo, mid);
        if (CompareEntries(e[hi], e[lo]) > 0)
            Swap(e, lo, hi);
        if (CompareEntries(e[hi], e[mid]) > 0)
            Swap(e, mid, hi);
        Swap(e, mid, hi - 1);
        Leaderboard_TableEntry *pivot = e[hi - 1];
        unsigned i = lo, j = hi - 1;
        for (;;) {
            // Both scans are bounded by the range: the median of three normally stops them, and the bounds keep
            // an inconsistent order from walking out of the list.
            while (++i < hi - 1 && CompareEntries(e[i], pivot) > 0) {
            }
            while (--j > lo && CompareEntries(e[j], pivot) < 0) {
            }
            if (i >= j)
                break;
            Swap(e, i, j);
        }
        // Moves the pivot from hi - 1 to i, where it belongs between the two sides.
        Swap(e, i, hi - 1);
        // Recurse into the smaller side, loop over the larger, so the stack stays shallow.
        if (j - lo < hi - (i + 1)) {
            // A side with one entry or none needs no call.
            if (j > lo)
                QuickSort(e, lo, j);
            lo = i + 1;
        } else {
            if (hi > i + 1)
                QuickSort(e, i + 1, hi);
            // When the remaining better side has no more than one entry, the range is done.
            if (j <= lo)
                return;
            hi = j;
        }
    }
}

// Runs over the whole array after QuickSort. Every entry is already inside its own block of at
// most five, so each moves only a few places. The strict > keeps equal entries in their current
// order.
void InsertionSort(Leaderboard_TableEntry **e, unsigned n) {
    for (unsigned k = 1; k < n; ++k) {
        Leaderboard_TableEntry *item = e[k];
        unsigned m = k;
        while (m > 0 && CompareEntries(item, e[m - 1]) > 0) {
            e[m] = e[m - 1];
            --m;
        }
        e[m] = item;
    }
}

} // namespace

// ---- Leaderboard_Score

void Leaderboard_Score::SetFloat(float f) {
    // Keeps the float's bit pattern in the low word, with the high word 0.
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    value = bits;
}

float Leaderboard_Score::GetFloat() const {
    // Reads only the low word; bits above it are ignored.
    uint32_t bits = uint32_t(value);
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

void Leaderboard_Score::SetCompareType(uint32_t valueType) {
    g_compareType = valueType;
}

uint32_t Leaderboard_Score::GetCompareType() {
    return g_compareType;
}

int Leaderboard_Score::Compare(const Leaderboard_Score &a, const Leaderboard_Score &b) {
    int r;
    switch (g_compareType) {
    case Leaderboard_UInt32:
        r = CompareHigherFirst(uint32_t(a.value), uint32_t(b.value));
        break;
    case Leaderboard_Int64:
    case Leaderboard_Int64Alt:
        r = CompareHigherFirst(int64_t(a.value), int64_t(b.value));
        break;
    case Leaderboard_Float:
        r = CompareFloats(a.GetFloat(), b.GetFloat(), false);
        break;
    case Leaderboard_FloatLower:
        r = CompareFloats(a.GetFloat(), b.GetFloat(), true);
        break;
    default:
        // Covers Leaderboard_UInt64 and any unknown type as an unsigned 64-bit compare.
        r = CompareHigherFirst(a.value, b.value);
        break;
    }
    if (r != 0)
        return r;
    // Ties go to the smaller date. The two special dates are the largest values, so built-in and
    // undated rows lose ties to any stamped row.
    return a.date < b.date ? 1 : (a.date > b.date ? -1 : 0);
}

void Leaderboard_Score::StampDate() {
    // Every date below the built-in marker is replaced, including 0 and a date read from a file;
    // only the two special values survive.
    if (date < Leaderboard_DateBuiltIn)
        date = uint32_t(time(nullptr));
}

void Leaderboard_Score::WriteXml(StringDyn &text) const {
    // Float types write their raw bit pattern in decimal.
    text.AppendPrintf("<score value=\"%llu\"/><date value=\"%u\"/>", (unsigned long long)value, date);
}

// ---- Leaderboard_TableEntry

Leaderboard_TableEntry::~Leaderboard_TableEntry() {
    // m_name comes from malloc in Set.
    free(m_name);
}

uint32_t Leaderboard_TableEntry::ComputeCheck(const char *name, uint64_t value) {
    char digits[32];
    snprintf(digits, sizeof digits, "%llu", (unsigned long long)value);
    // The two hashes add with 32-bit wraparound; a null name hashes as the empty string.
    return StringHash(name ? name : "") + StringHash(digits);
}

void Leaderboard_TableEntry::Set(const Leaderboard_Score &score, const char *name, uint32_t maxLength) {
    m_score = score;
    if (!name)
        name = "";
    size_t n = strlen(name);
    // The limit counts characters; the cut never leaves part of one behind.
    if (maxLength != 0)
        n = Utf8PrefixBytes(name, unsigned(n), maxLength);
    char *copy = static_cast<char *>(malloc(n + 1));
    // If malloc fails, m_name becomes null. GetName then yields "" and the check is computed over
    // "".
    if (copy) {
        for (size_t i = 0; i < n; ++i)
            copy[i] = name[i] == '"' ? '\'' : name[i];
        copy[n] = 0;
    }
    free(m_name);
    m_name = copy;
    // The check covers the stored name (cut and quotes turned), not the one passed in. A reader
    // must rebuild it the same way to match.
    m_check = ComputeCheck(GetName(), m_score.value);
}

bool Leaderboard_TableEntry::IsSameAs(const Leaderboard_TableEntry &other) const {
    // Dates and the temporary flag are ignored, so the same name and value make one row whatever
    // the time.
    return m_check == other.m_check && m_score.value == other.m_score.value;
}

void Leaderboard_TableEntry::WriteXml(StringDyn &text) const {
    // 0 is written for an entry without an owner table.
    text.AppendPrintf("<entry value=\"%u\">", m_owner ? m_owner->GetId() : 0u);
    m_score.WriteXml(text);
    // Escaped: a name holding '&' or '<' would otherwise cut off every row after it when the file is read. The
    // reader decodes the entities, so the check value still matches the name.
    text.Append("<name value=\"");
    AppendXmlEscaped(text, GetName());
    text.AppendPrintf("\"/><hash value=\"%u\"/></entry>", m_check);
}

// ---- Leaderboard_Table

Leaderboard_Table::Leaderboard_Table(uint32_t id, const char *displayName, const char *urlName, uint32_t valueType,
                                     uint32_t maxNameLength, Leaderboards *owner)
    : m_id(id), m_displayName(displayName), m_urlName(urlName), m_maxNameLength(maxNameLength), m_valueType(valueType),
      m_hash(StringHash(displayName) + StringHash(urlName)), m_owner(owner) {}

unsigned Leaderboard_Table::GetRankFor(Leaderboard_Score &score) {
    Leaderboard_Score::SetCompareType(m_valueType);
    score.StampDate();
    // Linear scan for the first kept row that is worse. Example: values 900, 500, 500, 300 and a
    // new 500 give rank 4, because the new score was just stamped with the current time and loses
    // the tie to the older rows.
    unsigned count = m_local.GetCount();
    for (unsigned i = 0; i < count; ++i)
        if (Leaderboard_Score::Compare(m_local.At(i)->GetScore(), score) < 0)
            return i + 1;
    return count + 1;
}

unsigned Leaderboard_Table::AddEntry(Leaderboard_Score &score, const char *name, bool notify) {
    // A date of 0 marks a score already added by this method, see below.
    if (score.date == 0)
        return 0;
    unsigned rank = GetRankFor(score);
    if (rank > kMaxLocalEntries)
        return 0;
    Leaderboard_TableEntry *entry = new Leaderboard_TableEntry(this);
    entry->Set(score, name, m_maxNameLength);
    // The duplicate test runs after Set because the check depends on the cut name.
    for (unsigned i = 0; i < m_local.GetCount(); ++i) {
        if (m_local.At(i)->IsSameAs(*entry)) {
            delete entry;
            return 0;
        }
    }
    // A zero result from InsertAt is taken as failure, and the new row is freed.
    if (m_local.InsertAt(rank - 1, entry) == 0) {
        delete entry;
        return 0;
    }
    // The list held at most kMaxLocalEntries rows before the insert, so this drops at most the one
    // worst row.
    while (m_local.GetCount() > kMaxLocalEntries)
        m_local.RemoveAt(m_local.GetCount() - 1);
    score.date = 0;
    (void)notify; // the notification hook does nothing on this platform
    return rank;
}

void Leaderboard_Table::AddDefaultEntries(const char *name, ...) {
    va_list ap;
    va_start(ap, name);
    while (name) {
        Leaderboard_Score score;
        // The built-in date survives StampDate, so a default row loses ties to any played score.
        score.date = Leaderboard_DateBuiltIn;
        switch (m_valueType) {
        case Leaderboard_UInt32:
        case Leaderboard_UInt64:
            // Variadic arguments arrive as int, so Leaderboard_UInt64 defaults are limited to 32
            // bits.
            score.value = uint32_t(va_arg(ap, int));
            break;
        case Leaderboard_Int64:
        case Leaderboard_Int64Alt:
            // Negative ints are sign-extended into the 64-bit value.
            score.value = uint64_t(int64_t(va_arg(ap, int)));
            break;
        default:
            // Floats passed through "..." are promoted to double, so they must be read as double.
            // The float types and any other type take this branch.
            score.SetFloat(float(va_arg(ap, double)));
            break;
        }
        AddEntry(score, name, false);
        name = va_arg(ap, const char *);
    }
    va_end(ap);
}

Leaderboard_TableEntry *Leaderboard_Table::GetEntry(unsigned rank, bool localOnly) {
    if (rank == 0)
        return nullptr;
    // A time range of 0 means the local list.
    if (localOnly || !m_owner || m_owner->GetTimeRange() == 0)
        return m_local.Get(rank - 1);
    // RequestOnlineList always leaves at least a placeholder row, so an empty list is requested
    // only once per clear.
    if (m_online.GetCount() == 0 && !m_pending)
        m_owner->RequestOnlineList(this);
    // Rows are sorted once, on the first read after they arrived, not as each one comes in.
    if (m_pending) {
        m_pending = 0;
        SortOnlineEntries();
    }
    return m_online.Get(rank - 1);
}

void Leaderboard_Table::RemoveEntryAt(unsigned rank) {
    // Ranks are 1-based; rank 0 does nothing.
    if (rank != 0)
        m_local.RemoveAt(rank - 1);
}

void Leaderboard_Table::RemoveEntriesNamed(const char *name) {
    if (!name || !*name)
        return;
    // Walks backwards so that removing an item does not skip the next one.
    for (unsigned i = m_local.GetCount(); i-- > 0;)
        if (strcasecmp(m_local.At(i)->GetName(), name) == 0)
            m_local.RemoveAt(i);
}

void Leaderboard_Table::AddOnlineEntry(unsigned rank, const Leaderboard_Score &score, const char *name, bool ownScore,
                                       bool temporary) {
    (void)ownScore; // read by the reply but not used
    // When the list already has rows, m_pending is left set, so the next GetEntry sorts them.
    if (rank == 0) {
        if (m_online.GetCount() == 0) {
            Leaderboard_TableEntry *entry = new Leaderboard_TableEntry(this);
            entry->Set(score, name, m_maxNameLength);
            entry->SetTemporary(temporary);
            if (m_online.Add(entry) == 0)
                delete entry;
            m_pending = 0;
        }
        if (m_owner && m_owner->GetOnlineListCallback().IsSet())
            m_owner->GetOnlineListCallback().Invoke(this);
        return;
    }
    // A reply may carry any number of rows; the list keeps the first ones it can show.
    if (m_online.GetCount() >= kMaxOnlineEntries)
        return;
    Leaderboard_TableEntry *entry = new Leaderboard_TableEntry(this);
    entry->Set(score, name, m_maxNameLength);
    entry->SetTemporary(temporary);
    for (unsigned i = 0; i < m_online.GetCount(); ++i) {
        if (m_online.At(i)->IsSameAs(*entry)) {
            delete entry;
            return;
        }
    }
    if (m_online.Add(entry) == 0) {
        delete entry;
        return;
    }
    // Marks the list for sorting at the next GetEntry.
    m_pending = 1;
}

void Leaderboard_Table::RemoveTemporaryEntries() {
    // A list of one row is kept whole, so a lone placeholder stays and no new request is sent.
    if (m_online.GetCount() <= 1)
        return;
    for (unsigned i = m_online.GetCount(); i-- > 0;)
        if (m_online.At(i)->IsTemporary())
            m_online.RemoveAt(i);
}

void Leaderboard_Table::ClearOnlineEntries() {
    m_online.Clear();
    // Clearing m_pending lets the next GetEntry request the list again.
    m_pending = 0;
}

void Leaderboard_Table::SortOnlineEntries() {
    if (m_online.GetCount() <= 1)
        return;
    // The shared compare type must match this table before the sort reads it.
    Leaderboard_Score::SetCompareType(m_valueType);
    SortLeaderboardEntries(&m_online.At(0), m_online.GetCount());
}

void Leaderboard_Table::SubmitOnline(const Leaderboard_Score &score) {
    // A zero value is never sent. For the float types this includes 0.0f, whose bit pattern is 0.
    if (score.value == 0)
        return;
    if (m_owner && m_owner->HasOnlineId()) {
        StringDyn table, mail;
        AppendQueryText(table, m_urlName.c_str());
        AppendQueryText(mail, m_owner->GetOnlineId().c_str());
        SendRequest(m_owner, false, "cmd=add&leaderboard=%s&score=%llu&mail=%s", table.c_str(),
                    (unsigned long long)score.value, mail.c_str());
    }
    // Handed to the Facebook service whether or not an online identity exists.
    Facebook::Instance().SubmitScore(score, m_valueType);
}

void Leaderboard_Table::WriteXml(StringDyn &text) const {
    // Only local rows are written; the online list is never saved.
    for (unsigned i = 0; i < m_local.GetCount(); ++i)
        m_local.At(i)->WriteXml(text);
}

// ---- Leaderboard_Achievement

Leaderboard_Achievement::Leaderboard_Achievement(uint32_t id, const char *nameKey, const char *descriptionKey,
                                                 const char *onlineName, Leaderboards *owner)
    : m_id(id), m_nameKey(nameKey), m_descriptionKey(descriptionKey), m_onlineName(onlineName),
      m_hash(StringHash(nameKey) + StringHash(descriptionKey) + StringHash(onlineName)), m_owner(owner) {}

void Leaderboard_Achievement::SetAchieved(bool announce) {
    // A second call neither re-announces nor marks anything.
    if (m_achieved)
        return;
    m_achieved = 1;
    if (announce && m_owner)
        m_owner->QueueAnnouncement(this);
}

void Leaderboard_Achievement::WriteXml(StringDyn &text) const {
    // An achievement that is not reached writes nothing, so the file lists only reached ones.
    if (m_achieved)
        text.AppendPrintf("<achievement value=\"%u\"/>", m_id);
}

// ---- sorting

void SortLeaderboardEntries(Leaderboard_TableEntry **entries, unsigned count) {
    // A null array or fewer than two entries is already in order.
    if (!entries || count < 2)
        return;
    // QuickSort takes an inclusive upper bound, hence count - 1.
    QuickSort(entries, 0, count - 1);
    InsertionSort(entries, count);
}

} // namespace QV
