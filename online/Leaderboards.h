// `QV::Leaderboards`, the game's one access point to scores and achievements: tables and achievements, the
// player's name and online identity, announcements of reached achievements, the online time range and the score
// service; and `QV::LeaderboardsXML`, which reads and writes "leaderboards.dat" and reads the service's replies.
// The game manager embeds one instance; layouts ask it for the online identity.
#pragma once

#include "foundation/Array.h"
#include "foundation/Closure.h"
#include "foundation/Files.h"
#include "foundation/String.h"
#include "foundation/Treexml.h"
#include "online/Leaderboard.h"

#include <cstdint>

namespace QV {

class Settings;

class Leaderboards {
public:
    // Settings keys of the score service, registered by the constructor.
    static constexpr const char *kMailSetting = "online_score_mail";
    static constexpr const char *kServerSetting = "online_score_server"; // base address; empty sends nothing
    static constexpr const char *kRequestKeySetting = "online_score_key";
    static constexpr const char *kDefaultRequestKey = "crestboards";
    // Longest player name and online identity, in characters (at most four bytes each, see TextEncoding.h): what
    // the login screen's fields take and what a score table keeps of a name, so a name typed whole is stored, sent
    // and shown whole. Longer text (a reply, a hand-edited file) is cut between characters.
    static constexpr unsigned kMaxNameChars = 64;

    // Registers the service's settings (settings may be null) and installs the online-identity answer of the XML
    // conditions.
    explicit Leaderboards(Settings *settings);
    ~Leaderboards();
    Leaderboards(const Leaderboards &) = delete;
    Leaderboards &operator=(const Leaderboards &) = delete;

    Leaderboard_Table *AddTable(uint32_t id, const char *displayName, const char *urlName, uint32_t valueType,
                                uint32_t maxNameLength);
    Leaderboard_Achievement *AddAchievement(uint32_t id, const char *nameKey, const char *descriptionKey,
                                            const char *onlineName);
    Leaderboard_Table *GetTable(uint32_t id) const;
    Leaderboard_Achievement *GetAchievement(uint32_t id) const;
    Leaderboard_Table *FindTableByUrlName(const char *urlName) const;
    Leaderboard_Achievement *FindAchievementByOnlineName(const char *onlineName) const;
    unsigned GetTableCount() const { return m_tables.GetCount(); }
    Leaderboard_Table *GetTableAt(unsigned index) const { return m_tables.Get(index); }
    unsigned GetAchievementCount() const { return m_achievements.GetCount(); }
    Leaderboard_Achievement *GetAchievementAt(unsigned index) const { return m_achievements.Get(index); }

    // Ranks, sends and (unless a worse run would replace a better row) stores a score. Without a name the
    // new-high-score callback decides when bound; otherwise the player's name, or "You", is used.
    void SubmitScore(uint32_t tableId, Leaderboard_Score &score, const char *name, bool replaceSameName);

    // Asks the reached test about one achievement (0xFFFFFFFF: all) or an inclusive range of ids.
    void CheckAchievements(uint32_t id);
    void CheckAchievementRange(uint32_t firstId, uint32_t lastId);
    void QueueAnnouncement(Leaderboard_Achievement *achievement);
    // Offers the first queued achievement to the announcer; it leaves the queue once shown.
    void ProcessAnnouncements();
    unsigned GetAnnouncementCount() const { return m_announcements.GetCount(); }

    // 0 shows the local lists; any other value is the range passed to the service. False when unchanged.
    bool SetTimeRange(uint32_t range);
    uint32_t GetTimeRange() const { return m_timeRange; }

    // Score service (see ScoreService.h for the request itself). Without a service (HasService) Register keeps the
    // name and the mail in the settings but gives no online identity: there is nothing to register with.
    void Register(const char *name, const char *mail);
    bool Unregister();
    void ShowCenter(uint32_t tableId);
    void RequestOnlineList(Leaderboard_Table *table);
    bool HasOnlineId() const { return m_onlineId.GetLength() != 0; }
    const StringDyn &GetOnlineId() const { return m_onlineId; }
    const StringDyn &GetPlayerName() const { return m_playerName; }
    void SetOnlineId(const char *id);
    void SetPlayerName(const char *name);
    // The service's base address and request key, from the settings (empty without settings).
    const StringDyn &GetServiceAddress() const;
    const char *GetRequestKey() const;
    // True when the settings name an address a request can be sent to (see IsValidServiceAddress).
    bool HasService() const;

    // Items 1 to 5 of the file: root, rows, achievements, identity, player, end of root.
    void WriteXml(StringDyn &text) const;
    // First-frame platform hook; nothing to do on this platform.
    void Init() {}

    // A scores file that a load found but could neither read nor move aside: no save of this run replaces it.
    void KeepFile(const char *path) { m_keptFile.Assign(path); }
    bool IsKeptFile(const char *path) const;
    // A file saved before the CRC-32 was written, which a load read as sound (null: none): the first save over it
    // keeps it beside it as it was (KeepOriginalCopy), since that format cannot tell every damage from real content.
    void SetOlderFile(const char *path) { m_olderFile.Assign(path); }
    bool IsOlderFile(const char *path) const;
    // What the last save of the scores did, and why it failed when it did (LeaderboardsXML::SaveTo records it).
    const SaveOutcome &GetLastSave() const { return m_lastSave; }
    void SetLastSave(SaveFailure failure, int error, const char *path) { m_lastSave.Set(failure, error, path); }

    bool IsDirty() const { return m_dirty != 0; }
    void SetDirty(bool dirty) { m_dirty = dirty ? 1 : 0; }
    Settings *GetSettings() const { return m_settings; }

    void SetReachedTest(const Closure_1R<Leaderboard_Achievement *, bool> &c) { m_reached = c; }
    void SetAnnouncer(const Closure_1R<Leaderboard_Achievement *, bool> &c) { m_announcer = c; }
    void SetNewHighScoreCallback(const Closure_3<Leaderboard_Table *, unsigned int, Leaderboard_Score> &c) {
        m_newHighScore = c;
    }
    void SetOnlineListCallback(const Closure_1<Leaderboard_Table *> &c) { m_onlineListUpdated = c; }
    void SetReplyCallback(const Closure_2<int, const StringDyn &> &c) { m_replyNotice = c; }
    const Closure_1<Leaderboard_Table *> &GetOnlineListCallback() const { return m_onlineListUpdated; }
    const Closure_2<int, const StringDyn &> &GetReplyCallback() const { return m_replyNotice; }

private:
    Array<Leaderboard_Table *, DeletePolicy_Delete> m_tables;
    Array<Leaderboard_Achievement *, DeletePolicy_Delete> m_achievements;
    Array<Leaderboard_Achievement *, DeletePolicy_NoDelete> m_announcements;
    StringDyn m_playerName;
    StringDyn m_onlineId;
    StringDyn m_keptFile;
    StringDyn m_olderFile;
    SaveOutcome m_lastSave;
    uint32_t m_timeRange = 0;
    Settings *m_settings;
    uint8_t m_dirty = 0;
    Closure_1R<Leaderboard_Achievement *, bool> m_reached;
    Closure_1R<Leaderboard_Achievement *, bool> m_announcer;
    Closure_3<Leaderboard_Table *, unsigned int, Leaderboard_Score> m_newHighScore;
    Closure_1<Leaderboard_Table *> m_onlineListUpdated;
    Closure_2<int, const StringDyn &> m_replyNotice;
};

class LeaderboardsXML : public SimpleXML {
public:
    static constexpr const char *kFileName = "leaderboards.dat";
    // A larger file is not read (and is kept aside as damaged).
    static constexpr unsigned kMaxFileBytes = 4u * 1024 * 1024;

    explicit LeaderboardsXML(Leaderboards *owner);

    bool OnStartElement(const StringDyn &name, const StringPairs &attributes) override;
    bool OnEndElement(const StringDyn &name) override;

    // "leaderboards.dat" in the data folder.
    bool LoadFile();
    bool SaveFile();
    // The same on an explicit path. SaveTo ends the text with the CRC-32 of everything before it. A file that exists
    // but yields nothing (damaged, empty, too large), one whose text is not a complete document, fails its CRC-32,
    // or (without one, as saved before it was written) does not end with the root and the salt or holds an element
    // or attribute the reader does not know or a number that is none, and one in which any row fails its check value
    // or lacks its score, date or end, is moved aside (MoveDamagedAside), so the next save does not destroy the only
    // copy; the rows that passed stay loaded, and LoadFrom returns false. In either format, rows of a table id the
    // game does not have are skipped without a word. A file that cannot be read at all, or one that could not be moved
    // aside, stays where it is and SaveTo refuses that path for the rest of the run. Each case prints one line. SaveTo
    // also refuses to write a file larger than the reader takes. The first SaveTo over a sound file without the CRC-32
    // keeps that file as it was under path + ".v1", or the first free ".v1.<n>" when that holds other contents (one
    // line naming it; nothing when a copy of the same bytes is there); when no copy can be made, it does not save.
    bool LoadFrom(const char *path);
    bool SaveTo(const char *path);
    // The text checks of LoadFrom on a text already out of its container: parses it into the owner and returns
    // whether the text is sound. For a text that is not, `why` (when given) lists the reasons found, each after ", "
    // (empty when nothing of a saved file was in it).
    bool ReadFileText(const StringDyn &text, StringDyn *why);
    // The text SaveTo puts into the container: the owner's XML, the salt and the CRC-32.
    void BuildFileText(StringDyn &text) const;

    // Parses a document of the file's vocabulary; true for any text.
    bool ParseText(const char *text);
    // Parses a reply of the score service: as ParseText, but local rows ("entry") are ignored and the identity
    // and player name are cleaned and cut.
    bool ParseReply(const char *text);

    uint32_t GetReplyCode() const { return m_code; }
    const StringDyn &GetReplyMessage() const { return m_message; }

private:
    void ClearRow();

    Leaderboards *m_owner;
    Leaderboard_Score m_score;
    StringDyn m_name;
    uint32_t m_rank = 0;
    uint32_t m_storedCheck = 0;
    Leaderboard_Table *m_table = nullptr;
    uint8_t m_onlineSync = 0;
    uint8_t m_ownScore = 0;
    uint8_t m_temporary = 0;
    uint32_t m_code = 0;
    StringDyn m_message;
    uint8_t m_reply = 0;
    uint8_t m_inLocalRow = 0;
    unsigned m_understood = 0;     // elements that carried saved state (rows, achievements, identity, player)
    unsigned m_failedChecks = 0;   // local rows dropped because their check value did not match
    unsigned m_incompleteRows = 0; // local rows that began but lacked their score, date or end
    // Counted outside replies, for a file without its CRC-32: elements and attributes outside the vocabulary (and a
    // root other than "leaderboard") and numbers that are not decimal digits.
    unsigned m_unknownNames = 0;
    unsigned m_unreadableValues = 0;
    uint8_t m_olderFormat = 0; // the last text ReadFileText checked had no CRC-32
    uint8_t m_seenRoot = 0;
    uint8_t m_rowHasScore = 0;
    uint8_t m_rowHasDate = 0;
};

} // namespace QV
