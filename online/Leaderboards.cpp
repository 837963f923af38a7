// The leaderboards service: tables, achievements, announcements, the score service's entry points, and the
// reader and writer of "leaderboards.dat".

#include "online/Leaderboards.h"

#include "foundation/Conditions.h"
#include "foundation/Desktop.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/NumberText.h"
#include "foundation/PathBuilder.h"
#include "foundation/ProtectedText.h"
#include "foundation/Random.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"
#include "foundation/TextEncoding.h"
#include "foundation/XmlEscape.h"
#include "online/ScoreService.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace QV {

namespace {

// The leaderboards that answer the conditions' online-identity term.
Leaderboards *g_identityOwner = nullptr;
// One online list request at a time, across all leaderboards.
bool g_requestBusy = false;

bool AnswerOnlineIdentity() {
    return g_identityOwner != nullptr && g_identityOwner->HasOnlineId();
}

// Element of a reply that marks the online rows after it as placeholders.
constexpr const char *kTemporaryElement = "temporary";

// The last element of a saved file, behind the root and the salt: zlib's CRC-32 of every byte of the text before
// it, as eight hexadecimal digits. The container's own checksum is a byte sum, blind to bits flipped in pairs and
// to bytes swapped, and in a compressed file one such flip garbles the text from there on. The reader stops at the
// root's end, so readers that do not know the element never see it.
constexpr char kFileCheckStart[] = "<crc32 value=\"";
constexpr char kFileCheckEnd[] = "\"/>";
constexpr unsigned kFileCheckDigits = 8;
constexpr unsigned kFileCheckLength = sizeof(kFileCheckStart) - 1 + kFileCheckDigits + sizeof(kFileCheckEnd) - 1;

uint32_t TextCrc32(const char *text, unsigned length) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(text), length));
}

enum FileCheck {
    FileCheck_None,    // no check: a file saved before the check was written, which ends with the root and the salt
    FileCheck_Passed,  // the check matches the text before it
    FileCheck_Failed,  // the check is there and does not match
    FileCheck_Garbled, // the text ends neither with a check nor as a file saved before the check did
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the text ends as every save before the check ended: "</leaderboard>" and the salt (blanks behind them
// allowed in a plain file made by hand). In a compressed file a flipped bit garbles the text from there to its end,
// the check included, so a text that ends in any other way is not taken for an older file.
bool EndsAsUncheckedFile(const StringDyn &text) {
    const char *begin = text.c_str();
    const char *end = begin + text.GetLength();
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        --end;
    auto endsWith = [&](const char *suffix) {
        const size_t n = strlen(suffix);
        if (size_t(end - begin) < n || memcmp(end - n, suffix, n) != 0)
            return false;
        end -= n;
        return true;
    };
    if (endsWith("\"/>")) {
        const char *digitsEnd = end;
        while (end > begin && IsDigit(end[-1]))
            --end;
        if (end == digitsEnd || !endsWith("<salt value=\""))
            return false;
    }
    return endsWith("</leaderboard>");
}

FileCheck CheckFileText(const StringDyn &text) {
    const unsigned length = text.GetLength();
    const unsigned startLength = sizeof(kFileCheckStart) - 1;
    if (length < kFileCheckLength ||
        memcmp(text.c_str() + length - kFileCheckLength, kFileCheckStart, startLength) != 0 ||
        !text.EndsWith(kFileCheckEnd))
        return EndsAsUncheckedFile(text) ? FileCheck_None : FileCheck_Garbled;
    const unsigned at = length - kFileCheckLength;
    uint32_t stored = 0;
    if (!ParseHex8(text.c_str() + at + startLength, stored))
        return FileCheck_Garbled;
    return TextCrc32(text.c_str(), at) == stored ? FileCheck_Passed : FileCheck_Failed;
}

} // namespace

// ---- Leaderboards

Leaderboards::Leaderboards(Settings *settings) : m_settings(settings) {
    if (m_settings) {
        m_settings->Register(kMailSetting, nullptr);
        m_settings->Register(kServerSetting, nullptr);
        m_settings->Register(kRequestKeySetting, kDefaultRequestKey);
    }
    g_identityOwner = this;
    SetOnlineIdentityQuery(AnswerOnlineIdentity);
}

Leaderboards::~Leaderboards() {
    if (g_identityOwner == this) {
        g_identityOwner = nullptr;
        SetOnlineIdentityQuery(nullptr);
    }
    m_announcements.Clear();
    m_tables.Clear();
    m_achievements.Clear();
}

Leaderboard_Table *Leaderboards::AddTable(uint32_t id, const char *displayName, const char *urlName, uint32_t valueType,
                                          uint32_t maxNameLength) {
    Leaderboard_Table *table = new Leaderboard_Table(id, displayName, urlName, valueType, maxNameLength, this);
    if (m_tables.Add(table) == 0) {
        delete table;
        return nullptr;
    }
    return table;
}

Leaderboard_Achievement *Leaderboards::AddAchievement(uint32_t id, const char *nameKey, const char *descriptionKey,
                                                      const char *onlineName) {
    Leaderboard_Achievement *a = new Leaderboard_Achievement(id, nameKey, descriptionKey, onlineName, this);
    if (m_achievements.Add(a) == 0) {
        delete a;
        return nullptr;
    }
    return a;
}

Leaderboard_Table *Leaderboards::GetTable(uint32_t id) const {
    // Ids come from files, replies and the game (which passes -1 for "none"): the index is checked first.
    Leaderboard_Table *t = m_tables.Get(id);
    if (t && t->GetId() == id)
        return t;
    for (unsigned i = 0; i < m_tables.GetCount(); ++i)
        if (m_tables.At(i)->GetId() == id)
            return m_tables.At(i);
    return nullptr;
}

Leaderboard_Achievement *Leaderboards::GetAchievement(uint32_t id) const {
    Leaderboard_Achievement *a = m_achievements.Get(id);
    if (a && a->GetId() == id)
        return a;
    for (unsigned i = 0; i < m_achievements.GetCount(); ++i)
        if (m_achievements.At(i)->GetId() == id)
            return m_achievements.At(i);
    return nullptr;
}

Leaderboard_Table *Leaderboards::FindTableByUrlName(const char *urlName) const {
    if (!urlName)
        return nullptr;
    for (unsigned i = 0; i < m_tables.GetCount(); ++i)
        if (m_tables.At(i)->GetUrlName() == urlName)
            return m_tables.At(i);
    return nullptr;
}

Leaderboard_Achievement *Leaderboards::FindAchievementByOnlineName(const char *onlineName) const {
    if (!onlineName)
        return nullptr;
    for (unsigned i = 0; i < m_achievements.GetCount(); ++i)
        if (m_achievements.At(i)->GetOnlineName() == onlineName)
            return m_achievements.At(i);
    return nullptr;
}

void Leaderboards::SubmitScore(uint32_t tableId, Leaderboard_Score &score, const char *name, bool replaceSameName) {
    Leaderboard_Table *table = GetTable(tableId);
    if (!table)
        return;
    unsigned rank = table->GetRankFor(score);
    table->SubmitOnline(score);
    if (!name) {
        if (m_newHighScore.IsSet()) {
            m_newHighScore.Invoke(table, rank, score);
            return;
        }
        name = m_playerName.GetLength() != 0 ? m_playerName.c_str() : "You";
    }
    if (replaceSameName) {
        // Replace the player's row only with a better one: a worse run must not delete the best score. The
        // name is compared as the table stores it (quotes turned, cut to the table's length).
        Leaderboard_TableEntry probe(table);
        probe.Set(score, name, table->GetMaxNameLength());
        for (unsigned r = 1;; ++r) {
            Leaderboard_TableEntry *e = table->GetEntry(r, true);
            if (!e)
                break;
            if (strcasecmp(e->GetName(), probe.GetName()) == 0) {
                Leaderboard_Score::SetCompareType(table->GetValueType());
                if (Leaderboard_Score::Compare(score, e->GetScore()) <= 0)
                    return; // the stored row is at least as good: nothing is added locally
                break;
            }
        }
        table->RemoveEntriesNamed(probe.GetName());
    }
    if (table->AddEntry(score, name, true) != 0)
        m_dirty = 1;
}

void Leaderboards::CheckAchievements(uint32_t id) {
    if (!m_reached.IsSet())
        return;
    for (unsigned i = 0; i < m_achievements.GetCount(); ++i) {
        Leaderboard_Achievement *a = m_achievements.At(i);
        if (id != 0xFFFFFFFFu && a != GetAchievement(id))
            continue;
        if (!a->IsAchieved() && m_reached.Invoke(a)) {
            a->SetAchieved(true);
            m_dirty = 1;
        }
    }
}

void Leaderboards::CheckAchievementRange(uint32_t firstId, uint32_t lastId) {
    if (!m_reached.IsSet())
        return;
    for (unsigned i = 0; i < m_achievements.GetCount(); ++i) {
        Leaderboard_Achievement *a = m_achievements.At(i);
        if (a->GetId() < firstId || a->GetId() > lastId)
            continue;
        if (!a->IsAchieved() && m_reached.Invoke(a)) {
            a->SetAchieved(true);
            m_dirty = 1;
        }
    }
}

void Leaderboards::QueueAnnouncement(Leaderboard_Achievement *achievement) {
    if (achievement && m_announcer.IsSet() && !m_announcements.Contains(achievement))
        m_announcements.Add(achievement);
}

void Leaderboards::ProcessAnnouncements() {
    if (m_announcements.GetCount() == 0 || !m_announcer.IsSet())
        return;
    if (m_announcer.Invoke(m_announcements.At(0)))
        m_announcements.DetachAt(0);
}

bool Leaderboards::SetTimeRange(uint32_t range) {
    if (range == m_timeRange)
        return false;
    m_timeRange = range;
    for (unsigned i = 0; i < m_tables.GetCount(); ++i)
        m_tables.At(i)->ClearOnlineEntries();
    return true;
}

const StringDyn &Leaderboards::GetServiceAddress() const {
    return m_settings ? m_settings->GetValue(kServerSetting) : EmptyString();
}

const char *Leaderboards::GetRequestKey() const {
    return m_settings ? m_settings->GetValue(kRequestKeySetting).c_str() : kDefaultRequestKey;
}

bool Leaderboards::HasService() const {
    return IsValidServiceAddress(GetServiceAddress().c_str());
}

void Leaderboards::Register(const char *name, const char *mail) {
    if (!name)
        name = "";
    if (!mail)
        mail = "";
    // The local name and identity are cut as a reply's are, so that they cannot grow the saved file past what
    // its reader takes; the comparisons below see the cut text.
    StringDyn cutName(name), cutMail(mail);
    CutUtf8Chars(cutName, kMaxNameChars);
    CutUtf8Chars(cutMail, kMaxNameChars);
    name = cutName.c_str();
    mail = cutMail.c_str();
    // Without a service the identity stays empty and the mail waits in the setting (below): that is what a repeated
    // call compares with, so that it neither rewrites the setting nor marks the file changed.
    const bool service = HasService();
    const StringDyn &currentMail = service || !m_settings ? m_onlineId : m_settings->GetValue(kMailSetting);
    bool changed = false;
    if (!(m_playerName == name)) {
        m_playerName.Assign(name);
        m_onlineId.Assign(mail);
        changed = true;
    } else if (!(currentMail == mail)) {
        m_onlineId.Assign(mail);
        changed = true;
    }
    if (changed) {
        if (m_settings)
            m_settings->SetValue(kMailSetting, mail);
        m_dirty = 1;
    }
    SanitizeText(m_playerName);
    SanitizeText(m_onlineId);
    if (!changed || !*mail)
        return;
    if (!service) {
        // Nothing to register with, so no identity; the mail stays in the settings as the player typed it, ready
        // for when a service is set. Dropping it as a failed request does would throw away what the player typed.
        m_onlineId.Clear();
        return;
    }
    StringDyn id, player;
    AppendQueryText(id, m_onlineId.c_str());
    AppendQueryText(player, m_playerName.c_str());
    if (!SendRequest(this, true, "cmd=register&mail=%s&name=%s", id.c_str(), player.c_str())) {
        StringDyn keptName(name);
        Register(keptName.c_str(), "");
    }
}

bool Leaderboards::Unregister() {
    if (!HasOnlineId())
        return true;
    StringDyn name(m_playerName);
    Register(name.c_str(), "");
    return false;
}

void Leaderboards::RequestOnlineList(Leaderboard_Table *table) {
    if (g_requestBusy)
        return;
    if (!HasOnlineId() || !table || table->GetUrlName().GetLength() == 0)
        return;
    g_requestBusy = true;
    table->SetPending(true);
    StringDyn urlName, id;
    AppendQueryText(urlName, table->GetUrlName().c_str());
    AppendQueryText(id, m_onlineId.c_str());
    SendRequest(this, true, "cmd=xml&leaderboard=%s&start=1&count=25&timerange=%u&mail=%s", urlName.c_str(),
                m_timeRange == 0 ? 1u : m_timeRange, id.c_str());
    g_requestBusy = false;
    // A fetch that brought no rows (or failed) leaves a placeholder, as the end of a reply does: otherwise every
    // row the game asks for in every frame would send the request again and block the frame.
    if (table->GetOnlineCount() == 0)
        table->AddOnlineEntry(0, Leaderboard_Score(), "", false, true);
}

void Leaderboards::ShowCenter(uint32_t tableId) {
    Leaderboard_Table *table = GetTable(tableId);
    if (!table)
        return;
    if (!HasService())
        return; // nothing to open: the page's address would name no host
    StringDyn url(GetServiceAddress());
    url.AppendPrintf("%s?cmd=show&leaderboard=%s&start=1&count=25&nav=1", ScoreService_Script,
                     table->GetUrlName().c_str());
    const StringDyn &css = LocaleManager::Instance().GetByName("crestboard_css");
    if (css.GetLength() != 0)
        url.AppendPrintf("&css=%s", css.c_str());
    OpenURL(url.c_str());
}

void Leaderboards::WriteXml(StringDyn &text) const {
    text.Append("<leaderboard>");
    for (unsigned i = 0; i < m_tables.GetCount(); ++i)
        m_tables.At(i)->WriteXml(text);
    for (unsigned i = 0; i < m_achievements.GetCount(); ++i)
        m_achievements.At(i)->WriteXml(text);
    text.Append("<online_id value=\"");
    AppendXmlEscaped(text, m_onlineId.c_str());
    text.Append("\"/><player value=\"");
    AppendXmlEscaped(text, m_playerName.c_str());
    text.Append("\"/></leaderboard>");
}

void Leaderboards::SetOnlineId(const char *id) {
    m_onlineId.Assign(id);
    CutUtf8Chars(m_onlineId, kMaxNameChars);
}

void Leaderboards::SetPlayerName(const char *name) {
    m_playerName.Assign(name);
    CutUtf8Chars(m_playerName, kMaxNameChars);
}

bool Leaderboards::IsKeptFile(const char *path) const {
    return path && m_keptFile.GetLength() != 0 && m_keptFile == path;
}

bool Leaderboards::IsOlderFile(const char *path) const {
    return path && m_olderFile.GetLength() != 0 && m_olderFile == path;
}

// ---- LeaderboardsXML

LeaderboardsXML::LeaderboardsXML(Leaderboards *owner) : m_owner(owner) {}

void LeaderboardsXML::ClearRow() {
    m_score = Leaderboard_Score();
    m_score.date = 0;
    m_name.Clear();
    m_rank = 0;
    m_storedCheck = 0;
    m_ownScore = 0;
    m_rowHasScore = 0;
    m_rowHasDate = 0;
}

namespace {

// Whether the element is one of the reader's vocabulary (the root and the salt included).
bool IsKnownElement(uint32_t nameHash) {
    switch (nameHash) {
    case StringHash("leaderboard"):
    case StringHash("salt"):
    case StringHash("entry"):
    case StringHash("online_entry"):
    case StringHash("score"):
    case StringHash("date"):
    case StringHash("name"):
    case StringHash("hash"):
    case StringHash("rank"):
    case StringHash("own_score"):
    case StringHash(kTemporaryElement):
    case StringHash("achievement"):
    case StringHash("onlinesync"):
    case StringHash("online_id"):
    case StringHash("player"):
    case StringHash("code"):
    case StringHash("message"):
        return true;
    default:
        return false;
    }
}

// Whether the element's value is a number as the writer writes it: decimal digits only.
bool HoldsNumber(uint32_t nameHash) {
    switch (nameHash) {
    case StringHash("entry"):
    case StringHash("score"):
    case StringHash("date"):
    case StringHash("hash"):
    case StringHash("achievement"):
        return true;
    default:
        return false;
    }
}

bool IsDecimal(const StringDyn &text) {
    if (text.GetLength() == 0)
        return false;
    for (const char *p = text.c_str(); *p; ++p)
        if (!IsDigit(*p))
            return false;
    return true;
}

} // namespace

bool LeaderboardsXML::OnStartElement(const StringDyn &name, const StringPairs &attributes) {
    const uint32_t nameHash = StringHash(name.c_str());
    if (!m_reply) {
        // Counted for the load of a file without its CRC-32, where the reader's vocabulary is the only check of the
        // text: a flipped bit that turns "entry" into "entRy", or the root's "<" into another character (the first
        // row then becomes the root), or a score's digit into a letter, would otherwise drop rows without a word.
        const bool root = !m_seenRoot;
        m_seenRoot = 1;
        if (root ? nameHash != StringHash("leaderboard") : !IsKnownElement(nameHash))
            ++m_unknownNames;
        for (unsigned i = 0; i < attributes.GetCount(); ++i)
            if (attributes.At(i)->name.CompareNoCase("value") != 0)
                ++m_unknownNames;
        if (HoldsNumber(nameHash) && !IsDecimal(attributes.GetValue("value")))
            ++m_unreadableValues;
    }
    if (!m_owner)
        return true;
    const StringDyn &value = attributes.GetValue("value");
    switch (nameHash) {
    case StringHash("entry"):
        if (m_reply) {
            // Replies never write local rows: the check value could not protect them.
            m_table = nullptr;
            break;
        }
        if (m_inLocalRow)
            ++m_incompleteRows; // the row before never ended
        m_table = m_owner->GetTable(uint32_t(value.ToUInt()));
        ClearRow();
        m_inLocalRow = 1;
        break;
    case StringHash("online_entry"):
        if (m_inLocalRow)
            ++m_incompleteRows;
        m_table = m_owner->FindTableByUrlName(value.c_str());
        ClearRow();
        m_inLocalRow = 0;
        break;
    case StringHash("score"):
        m_score.value = value.ToUInt64();
        m_rowHasScore = 1;
        break;
    case StringHash("date"):
        m_score.date = uint32_t(value.ToUInt());
        m_rowHasDate = 1;
        break;
    case StringHash("name"):
        m_name.AssignString(value);
        break;
    case StringHash("hash"):
        m_storedCheck = uint32_t(value.ToUInt());
        break;
    case StringHash("rank"):
        m_rank = uint32_t(value.ToUInt());
        break;
    case StringHash("own_score"):
        m_ownScore = 1;
        break;
    case StringHash(kTemporaryElement):
        m_temporary = 1;
        break;
    case StringHash("achievement"): {
        // A reply's achievements count once it has declared itself a synchronisation, by an "onlinesync" element
        // before them, nested or not; one before that, or in a reply without one, is not the service's word that
        // it was reached.
        if (m_reply && !m_onlineSync)
            break;
        Leaderboard_Achievement *a = m_onlineSync ? m_owner->FindAchievementByOnlineName(value.c_str())
                                                  : m_owner->GetAchievement(uint32_t(value.ToUInt()));
        if (a) {
            a->SetAchieved(false);
            if (m_onlineSync)
                a->SetSynced(true);
            ++m_understood;
        }
        break;
    }
    case StringHash("onlinesync"):
        m_onlineSync = 1;
        break;
    case StringHash("online_id"):
    case StringHash("player"): {
        StringDyn text(value);
        if (m_reply) {
            // The service's texts go into later queries and the saved file: cleaned and cut like user text.
            CutUtf8Chars(text, Leaderboards::kMaxNameChars);
            SanitizeText(text);
        }
        if (StringHash(name.c_str()) == StringHash("online_id"))
            m_owner->SetOnlineId(text.c_str());
        else
            m_owner->SetPlayerName(text.c_str());
        ++m_understood;
        break;
    }
    case StringHash("code"):
        m_code = uint32_t(value.ToUInt());
        break;
    case StringHash("message"):
        m_message.AssignString(value);
        break;
    default:
        break;
    }
    return true;
}

bool LeaderboardsXML::OnEndElement(const StringDyn &name) {
    if (!m_owner)
        return true;
    switch (StringHash(name.c_str())) {
    case StringHash("entry"):
        // A saved row always holds its score and date: one that lacks either was cut or garbled, and dropping it
        // unseen would lose it at the next save. A row of a table this game does not have (a file saved by a game
        // with more tables) is skipped without a word.
        if (m_inLocalRow && (!m_rowHasScore || !m_rowHasDate))
            ++m_incompleteRows;
        else if (m_table && m_inLocalRow && m_score.value != 0 && m_score.date != 0) {
            // The check value is compared before the row goes in: an edited row neither enters nor pushes a kept
            // row out of a full table.
            Leaderboard_TableEntry probe(m_table);
            probe.Set(m_score, m_name.c_str(), m_table->GetMaxNameLength());
            // A row saved by an older version may hold a malformed name that it counted as fewer characters than
            // this version does: its check is over the name as saved, which the row then keeps shortened.
            if (probe.GetCheck() == m_storedCheck ||
                Leaderboard_TableEntry::ComputeCheck(m_name.c_str(), m_score.value) == m_storedCheck)
                m_table->AddEntry(m_score, m_name.c_str(), false);
            else
                ++m_failedChecks;
            ++m_understood;
        }
        m_table = nullptr;
        m_inLocalRow = 0;
        break;
    case StringHash("online_entry"):
        if (m_table)
            m_table->AddOnlineEntry(m_rank, m_score, m_name.c_str(), m_ownScore != 0, m_temporary != 0);
        m_table = nullptr;
        break;
    default:
        break;
    }
    return true;
}

bool LeaderboardsXML::ParseText(const char *text) {
    m_table = nullptr;
    m_onlineSync = 0;
    m_ownScore = 0;
    m_temporary = 0;
    m_inLocalRow = 0;
    m_code = 0;
    m_message.Clear();
    m_understood = 0;
    m_failedChecks = 0;
    m_incompleteRows = 0;
    m_unknownNames = 0;
    m_unreadableValues = 0;
    m_seenRoot = 0;
    ClearRow();
    bool result = Parse(text);
    if (m_inLocalRow)
        ++m_incompleteRows; // the text ended inside a row
    m_inLocalRow = 0;
    if (m_owner) {
        if (m_onlineSync)
            for (unsigned i = 0; i < m_owner->GetTableCount(); ++i)
                m_owner->GetTableAt(i)->RemoveTemporaryEntries();
        const Closure_2<int, const StringDyn &> &notice = m_owner->GetReplyCallback();
        if (notice.IsSet() && (m_code != 0 || m_message.GetLength() != 0))
            notice.Invoke(int(m_code), m_message);
    }
    return result;
}

bool LeaderboardsXML::ParseReply(const char *text) {
    m_reply = 1;
    bool result = ParseText(text);
    m_reply = 0;
    return result;
}

bool LeaderboardsXML::LoadFile() {
    StringDyn path(PathBuilder::Instance().GetPath(kFileName, PathKind_Dat));
    return LoadFrom(path.c_str());
}

bool LeaderboardsXML::SaveFile() {
    StringDyn path(PathBuilder::Instance().GetPath(kFileName, PathKind_Dat));
    return SaveTo(path.c_str());
}

bool LeaderboardsXML::ReadFileText(const StringDyn &text, StringDyn *why) {
    if (why)
        why->Clear();
    m_olderFormat = 0;
    if (text.GetLength() == 0) {
        ParseText("");
        return false;
    }
    const FileCheck check = CheckFileText(text);
    ParseText(text.c_str());
    // The rule of every file the program itself writes: a text that never closes its root was cut short.
    const bool complete = IsDocumentComplete();
    // A file without the CRC-32 was saved before it was written, by this game's own writer: there a name the reader
    // does not know or a number that is none can only be damage. With the CRC-32 the text is as its writer left it.
    // Rows of a table the game does not have are skipped without a word in either: a game with more tables saved them.
    const bool older = check == FileCheck_None;
    m_olderFormat = older ? 1 : 0;
    const unsigned unknownNames = older ? m_unknownNames : 0;
    const unsigned unreadableValues = older ? m_unreadableValues : 0;
    if (m_understood == 0)
        return false; // nothing of a saved file in it: no reasons beyond "damaged"
    if (why) {
        if (!complete)
            why->Append(", the text ends inside the document");
        if (check == FileCheck_Failed)
            why->Append(", its CRC-32 does not match");
        if (check == FileCheck_Garbled)
            why->Append(", its end is garbled");
        if (m_failedChecks != 0)
            why->AppendPrintf(", rows dropped for a wrong check value: %u", m_failedChecks);
        if (m_incompleteRows != 0)
            why->AppendPrintf(", incomplete rows dropped: %u", m_incompleteRows);
        if (unknownNames != 0)
            why->AppendPrintf(", names it does not know without a CRC-32: %u", unknownNames);
        if (unreadableValues != 0)
            why->AppendPrintf(", values that are not numbers without a CRC-32: %u", unreadableValues);
    }
    return complete && check != FileCheck_Failed && check != FileCheck_Garbled && m_failedChecks == 0 &&
           m_incompleteRows == 0 && unknownNames == 0 && unreadableValues == 0;
}

bool LeaderboardsXML::LoadFrom(const char *path) {
    if (!path)
        return false;
    const FileState state = GetFileState(path);
    if (state == FileState_Missing)
        return false;
    if (state == FileState_Unreadable) {
        // There but not readable (no permission, a folder in its place): it may hold the player's only scores, so
        // it stays as it is and no save of this run replaces it.
        if (m_owner)
            m_owner->KeepFile(path);
        ReportFileProblem(path, "cannot be read; it is kept as it is and this run's scores are not saved over it");
        return false;
    }
    // A file over the cap is refused before it is read, so a huge file is never pulled into memory.
    StringDyn text, why;
    bool tooLarge = false;
    const bool decoded = ReadTextFileCapped(path, text, kMaxFileBytes, &tooLarge) && DecodeProtectedText(text);
    if (decoded && ReadFileText(text, &why)) {
        if (m_owner) {
            m_owner->SetDirty(false);
            m_owner->SetOlderFile(m_olderFormat ? path : nullptr);
        }
        return true;
    }
    const bool understood = decoded && m_understood != 0;
    // Keep the damaged file aside, beside any earlier damaged copy: the next save would otherwise replace the only
    // copy with the built-in rows, or with only the rows that passed their check. Those rows stay loaded.
    // A file only too large is not called damaged: its bytes were never looked at.
    StringDyn problem;
    if (tooLarge)
        problem.Printf("too large (over %u bytes, the most that is read)", kMaxFileBytes);
    else
        problem.Assign("damaged");
    StringDyn aside;
    if (MoveDamagedAside(path, &aside)) {
        if (understood && why.GetLength() > 2)
            problem.AppendPrintf(" (%s)", why.c_str() + 2);
        problem.Append("; moved aside to ");
        problem.AppendString(aside);
    } else {
        if (m_owner)
            m_owner->KeepFile(path);
        problem.Append(" and could not be moved aside; it is kept as it is and this run's scores are not saved over "
                       "it");
    }
    ReportFileProblem(path, problem.c_str());
    if (understood && m_owner)
        m_owner->SetDirty(true); // the rows that passed are not in any file now
    return false;
}

void LeaderboardsXML::BuildFileText(StringDyn &text) const {
    text.Clear();
    if (!m_owner)
        return;
    m_owner->WriteXml(text);
    // Two saves of the same state differ; the reader stops at the root's end and never reaches this.
    text.AppendPrintf("<salt value=\"%u\"/>", RandomUInt());
    // Last, the check of every byte before it, salt included.
    text.AppendPrintf("%s%08X%s", kFileCheckStart, unsigned(TextCrc32(text.c_str(), text.GetLength())), kFileCheckEnd);
}

bool LeaderboardsXML::SaveTo(const char *path) {
    if (!m_owner || !path)
        return false;
    if (m_owner->IsKeptFile(path)) {
        // Said when the file was loaded; the title names it.
        m_owner->SetLastSave(SaveFailure_FileKept, 0, path);
        return false;
    }
    StringDyn text;
    BuildFileText(text);
    if (!EncodeProtectedText(text, true)) {
        ReportSaveFailure(path, 0, "the scores could not be put into their container");
        m_owner->SetLastSave(SaveFailure_Other, 0, path);
        return false;
    }
    // A file the reader would refuse would be moved aside at the next start with every row in it: the old file
    // stays instead.
    if (text.GetLength() > kMaxFileBytes) {
        ReportFileProblem(path, "not saved: the scores would exceed the largest file that is read back");
        m_owner->SetLastSave(SaveFailure_Other, EFBIG, path);
        return false;
    }
    // The older file goes beside it before the new one replaces it, each whole on disk before the next step: a
    // save killed at any point leaves the older file at its own name or at the copy's.
    if (m_owner->IsOlderFile(path)) {
        StringDyn kept;
        int error = 0;
        const KeepCopyResult result = KeepOriginalCopy(path, kMaxFileBytes, &kept, &error);
        if (result == KeepCopy_Kept) {
            StringDyn note("saved before its CRC-32 was written; kept as it was in ");
            note.AppendString(kept);
            ReportFileProblem(path, note.c_str());
        } else if (result == KeepCopy_NamesTaken) {
            StringDyn problem;
            problem.Printf("not saved: the file saved before its CRC-32 was written is kept as it is, since every "
                           "name for its copy (%s.v1 to %s) is taken",
                           path, kept.c_str());
            ReportFileProblem(path, problem.c_str());
            m_owner->SetLastSave(SaveFailure_CopyNamesTaken, 0, path);
            return false;
        } else if (result == KeepCopy_Failed && GetFileState(path) != FileState_Missing) {
            StringDyn problem("not saved: the file saved before its CRC-32 was written could not be kept in ");
            problem.AppendString(kept);
            if (error != 0)
                problem.AppendPrintf(": %s", strerror(error));
            ReportFileProblem(path, problem.c_str());
            m_owner->SetLastSave(error != 0 ? SaveFailureOf(error) : SaveFailure_Other, error, path);
            return false;
        }
    }
    int error = 0;
    if (!WriteTextFile(text, path, &error)) {
        ReportSaveFailure(path, error);
        m_owner->SetLastSave(error != 0 ? SaveFailureOf(error) : SaveFailure_Other, error, path);
        return false;
    }
    m_owner->SetOlderFile(nullptr);
    m_owner->SetDirty(false);
    m_owner->SetLastSave(SaveFailure_None, 0, path);
    return true;
}

} // namespace QV
