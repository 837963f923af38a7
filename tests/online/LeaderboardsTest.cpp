// Tests of leaderboards.dat: the saved document, round trips, tampered rows and damaged files set aside.
#include "OnlineTestSupport.h"

#include "foundation/AppIdentity.h"
#include "foundation/Conditions.h"
#include "foundation/Files.h"
#include "foundation/ProtectedText.h"
#include "foundation/Random.h"
#include "foundation/Settings.h"
#include "online/Facebook.h"
#include "online/Leaderboards.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using QV::Leaderboard_Score;
using QV::Leaderboards;
using QV::LeaderboardsXML;

Leaderboard_Score NewScore(uint64_t value) {
    Leaderboard_Score s;
    s.SetUInt64(uint32_t(value), uint32_t(value >> 32));
    return s;
}

// The game's three tables, each with ten built-in rows.
void AddGameTables(Leaderboards &lb) {
    const char *names[] = {"Easy", "Normal", "Hard"};
    const char *urls[] = {"SkimwingEasy", "SkimwingNormal", "SkimwingHard"};
    for (uint32_t id = 0; id < 3; ++id) {
        QV::Leaderboard_Table *t = lb.AddTable(id, names[id], urls[id], 1, 64);
        t->AddDefaultEntries("Ada", 10000, "Ben", 9000, "Cleo", 8000, "Dan", 7000, "Eve", 6000, "Fay", 5000, "Gus",
                             4000, "Hal", 3000, "Ivy", 2000, "Jo", 1000, nullptr);
    }
    for (uint32_t id = 0; id < 4; ++id)
        lb.AddAchievement(id, "name", "desc", ("online" + std::to_string(id)).c_str());
}

// Six rows of a player's own in each of the game's tables, under several names.
void AddPlayersRows(Leaderboards &lb) {
    const char *players[] = {"Wren", "Ada", "Marlow", "Quill", "Sorrel", "Pip"};
    for (uint32_t table = 0; table < 3; ++table)
        for (unsigned i = 0; i < 6; ++i) {
            Leaderboard_Score s = NewScore(1500 + 977 * i + 311 * table);
            lb.SubmitScore(table, s, players[(i + table) % 6], false);
        }
}

// Rank, name and value of every local row of a table, as one text.
std::string Rows(Leaderboards &lb, uint32_t table) {
    std::string out;
    QV::Leaderboard_Table *t = lb.GetTable(table);
    for (unsigned r = 1; t && t->GetEntry(r, true); ++r)
        out += std::string(t->GetEntry(r, true)->GetName()) + "=" +
               std::to_string(t->GetEntry(r, true)->GetScore().value) + " ";
    return out;
}

// A saved text as the writer ends it: the text, then the CRC-32 of every byte of it.
std::string WithCrc(const std::string &text) {
    char crc[32];
    std::snprintf(crc, sizeof crc, "<crc32 value=\"%08X\"/>",
                  unsigned(crc32(0, reinterpret_cast<const Bytef *>(text.data()), unsigned(text.size()))));
    return text + crc;
}

// A saved file's text out of its compressed container; empty when the container does not open.
std::string Plain(const std::string &bytes) {
    QV::StringDyn text(bytes.c_str());
    return QV::DecodeProtectedText(text) ? std::string(text.c_str(), text.GetLength()) : std::string();
}

// A text in the compressed container the game saves; empty when it cannot be made.
std::string Container(const std::string &plain) {
    QV::StringDyn container;
    container.AssignBuffer(plain.data(), unsigned(plain.size()));
    return QV::EncodeProtectedText(container, true) ? std::string(container.c_str(), container.GetLength())
                                                    : std::string();
}

// The bytes of a file as the game saved it before the CRC-32 was written: the current writer's text without its
// last element, in the same compressed container; empty when the saved file has no CRC-32.
std::string OlderFileBytes(const std::string &saved) {
    const std::string checked = Plain(saved);
    const size_t check = checked.rfind("<crc32 value=\"");
    return check == std::string::npos ? std::string() : Container(checked.substr(0, check));
}

// What an action (a load or a save) writes to the error stream while it runs; it must succeed, or fail when
// succeeds is false.
template <typename Action> std::string Said(Action action, bool succeeds = true) {
    testing::internal::CaptureStderr();
    const bool done = action();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(done, succeeds);
    return said;
}

std::string ReadBytes(const std::string &path) {
    std::string data;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            data.append(buf, n);
        fclose(f);
    }
    return data;
}

void WriteBytes(const std::string &path, const std::string &data) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

class LeaderboardsOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousKey = QV::GetProtectedTextKey();
        QV::SetProtectedTextKey(QV::AppIdentity.containerKey);
        folder = OnlineTest::MakeTempFolder();
        ASSERT_FALSE(folder.empty());
        path = folder + "leaderboards.dat";
    }
    void TearDown() override { QV::SetProtectedTextKey(m_previousKey); }

    QV::Settings settings;
    std::string folder;
    std::string path;
    const char *m_previousKey = nullptr;
};

struct AchievementProbe {
    std::vector<uint32_t> reachable;
    bool announce = true;
    std::vector<uint32_t> offered;
    bool Reached(QV::Leaderboard_Achievement *a) {
        for (uint32_t id : reachable)
            if (id == a->GetId())
                return true;
        return false;
    }
    bool Announce(QV::Leaderboard_Achievement *a) {
        offered.push_back(a->GetId());
        return announce;
    }
};

} // namespace

TEST_F(LeaderboardsOnDisk, FileTextIsOneDocumentWithEscapedTexts) {
    Leaderboards lb(&settings);
    QV::Leaderboard_Table *t = lb.AddTable(5, "T", "t", 1, 64);
    t->AddDefaultEntries("You", 1000, nullptr);
    lb.AddAchievement(2, "n", "d", "o")->SetAchieved(false);
    lb.AddAchievement(3, "n", "d", "o");
    lb.SetOnlineId("a@b.c");
    lb.SetPlayerName("Bo & <co>");
    QV::StringDyn text;
    lb.WriteXml(text);
    EXPECT_STREQ(text.c_str(), "<leaderboard><entry value=\"5\"><score value=\"1000\"/><date value=\"4294967294\"/>"
                               "<name value=\"You\"/><hash value=\"2828517503\"/></entry>"
                               "<achievement value=\"2\"/><online_id value=\"a@b.c\"/>"
                               "<player value=\"Bo &amp; &lt;co&gt;\"/></leaderboard>");
}

TEST_F(LeaderboardsOnDisk, SaveAndLoadRoundTrip) {
    Leaderboards saved(&settings);
    AddGameTables(saved);
    const char *names[] = {"Bo & co", "<b>", "say \"hi\"", "plain"};
    uint64_t values[] = {9500, 8500, 100, 20000};
    for (int i = 0; i < 4; ++i) {
        Leaderboard_Score s = NewScore(values[i]);
        saved.SubmitScore(1, s, names[i], false);
    }
    saved.GetAchievement(1)->SetAchieved(false);
    saved.GetAchievement(3)->SetAchieved(false);
    saved.SetOnlineId("a@b.c");
    saved.SetPlayerName("Bo & co");
    EXPECT_TRUE(saved.IsDirty());
    LeaderboardsXML writer(&saved);
    ASSERT_TRUE(writer.SaveTo(path.c_str()));
    EXPECT_FALSE(saved.IsDirty());

    // A compressed container under the game's key, with the salt behind the root.
    std::string first = ReadBytes(path);
    ASSERT_GT(first.size(), 16u);
    EXPECT_EQ(first.substr(first.size() - 8), "QVTXT1+-");
    QV::StringDyn decoded(first.c_str());
    ASSERT_TRUE(QV::DecodeProtectedText(decoded));
    std::string plain = decoded.c_str();
    EXPECT_EQ(plain.rfind("<leaderboard>", 0), 0u);
    EXPECT_NE(plain.find("</leaderboard><salt value=\""), std::string::npos);
    EXPECT_EQ(plain.find('\n'), std::string::npos);

    for (int round = 0; round < 2; ++round) {
        Leaderboards loaded(&settings);
        AddGameTables(loaded);
        LeaderboardsXML reader(&loaded);
        ASSERT_TRUE(reader.LoadFrom(path.c_str()));
        EXPECT_EQ(Rows(loaded, 1), Rows(saved, 1));
        EXPECT_EQ(Rows(loaded, 0), Rows(saved, 0));
        EXPECT_EQ(loaded.GetTable(1)->GetLocalCount(), 14u);
        EXPECT_TRUE(loaded.GetAchievement(1)->IsAchieved());
        EXPECT_FALSE(loaded.GetAchievement(2)->IsAchieved());
        EXPECT_TRUE(loaded.GetAchievement(3)->IsAchieved());
        EXPECT_EQ(loaded.GetAnnouncementCount(), 0u); // loaded achievements are not announced
        EXPECT_STREQ(loaded.GetOnlineId().c_str(), "a@b.c");
        EXPECT_STREQ(loaded.GetPlayerName().c_str(), "Bo & co");
        // A second save of the same state differs (the salt) and loads to the same state.
        ASSERT_TRUE(writer.SaveTo(path.c_str()));
        if (round == 0) {
            EXPECT_NE(ReadBytes(path), first);
        }
    }
}

TEST_F(LeaderboardsOnDisk, LoadKeepsGoodRowsAndSetsAFileWithTamperedOnesAside) {
    // Plain text (no container) is read as it is. Check values: ("You", 1000) = 2828517503 (check_value_golden.py).
    const std::string file =
        "<leaderboard>"
        "<entry value=\"1\"><score value=\"1000\"/><date value=\"1234\"/><name value=\"You\"/>"
        "<hash value=\"2828517503\"/></entry>"
        "<entry value=\"1\"><score value=\"1000\"/><date value=\"4294967295\"/><name value=\"Yov\"/>"
        "<hash value=\"2828517503\"/></entry>" // name edited
        "<entry value=\"1\"><score value=\"1001\"/><date value=\"4294967295\"/><name value=\"You\"/>"
        "<hash value=\"2828517503\"/></entry>" // score edited
        "<entry value=\"1\"><score value=\"0\"/><date value=\"5\"/><name value=\"Z\"/></entry>"
        "<entry value=\"1\"><score value=\"7\"/><date value=\"0\"/><name value=\"Z\"/></entry>"
        "<entry value=\"9\"><score value=\"1000\"/><date value=\"5\"/><name value=\"You\"/>"
        "<hash value=\"2828517503\"/></entry>" // no such table: skipped without a word
        "<entry value=\"4294967295\"><score value=\"1000\"/><date value=\"5\"/><name value=\"You\"/>"
        "<hash value=\"2828517503\"/></entry>"
        "<achievement value=\"4294967295\"/><achievement value=\"2\"/>"
        "<online_id value=\"m@x\"/><player value=\"P\"/></leaderboard>";
    WriteBytes(path, file);
    Leaderboards lb(&settings);
    AddGameTables(lb);
    LeaderboardsXML reader(&lb);
    // Two rows fail their check value: the file counts as damaged.
    EXPECT_EQ(Said([&] { return reader.LoadFrom(path.c_str()); }, false),
              path + ": damaged (rows dropped for a wrong check value: 2); moved aside to " + path + ".bad\n");
    EXPECT_EQ(ReadBytes(path + ".bad"), file);
    QV::Leaderboard_Table *t = lb.GetTable(1);
    ASSERT_EQ(t->GetLocalCount(), 11u);
    QV::Leaderboard_TableEntry *you = t->GetEntry(10, true); // after the built-in 1000 row
    ASSERT_NE(you, nullptr);
    EXPECT_STREQ(you->GetName(), "You");
    EXPECT_NE(you->GetScore().date, 1234u); // an ordinary date becomes the load time
    EXPECT_GT(you->GetScore().date, 1600000000u);
    EXPECT_EQ(lb.GetTable(0)->GetLocalCount(), 10u);
    EXPECT_TRUE(lb.GetAchievement(2)->IsAchieved());
    EXPECT_STREQ(lb.GetOnlineId().c_str(), "m@x");
    // The shutdown save keeps the rows that passed.
    ASSERT_TRUE(reader.SaveTo(path.c_str()));
    Leaderboards back(&settings);
    AddGameTables(back);
    LeaderboardsXML again(&back);
    ASSERT_TRUE(again.LoadFrom(path.c_str()));
    EXPECT_EQ(Rows(back, 1), Rows(lb, 1));
    EXPECT_EQ(ReadBytes(path + ".bad"), file);

    // A file whose rows all pass is read without a copy.
    remove((path + ".bad").c_str());
    Leaderboards clean(&settings);
    AddGameTables(clean);
    LeaderboardsXML cleanReader(&clean);
    ASSERT_TRUE(cleanReader.LoadFrom(path.c_str()));
    EXPECT_FALSE(QV::FileExists((path + ".bad").c_str()));
}

TEST_F(LeaderboardsOnDisk, TwoFlippedBitsThatPassTheContainerChecksumKeepACopy) {
    Leaderboards source(&settings);
    AddGameTables(source);
    Leaderboard_Score keep = NewScore(12345), other = NewScore(23456), stays = NewScore(34567);
    source.SubmitScore(1, keep, "Keeper", false);
    source.SubmitScore(2, other, "Another", false);
    source.SubmitScore(0, stays, "Stays", false);
    QV::StringDyn doc;
    source.WriteXml(doc);
    const std::string plain(doc.c_str(), doc.GetLength());

    // Uncompressed, a flipped bit in scrambled byte i flips the same bit of text bytes i and i - 1. The same bit
    // set in one byte and clear in the other keeps the byte sum, so the container's checksum still matches: one
    // flip in "Keeper" and one in "Another".
    const unsigned n = unsigned(plain.size());
    unsigned char *scrambled = QV::ScrambleBytes(reinterpret_cast<const unsigned char *>(plain.data()), n);
    ASSERT_NE(scrambled, nullptr);
    QV::StringDyn unchanged;
    const unsigned checksum = QV::EscapeBytes(unchanged, scrambled, n);
    const size_t first = plain.find("Keeper") + 2;
    bool flipped = false;
    for (size_t second = plain.find("Another") + 1; !flipped && second < plain.find("Another") + 7; ++second)
        for (unsigned bit = 0; !flipped && bit < 4; ++bit)
            if (((scrambled[first] ^ scrambled[second]) >> bit) & 1) {
                scrambled[first] ^= uint8_t(1u << bit);
                scrambled[second] ^= uint8_t(1u << bit);
                flipped = true;
            }
    ASSERT_TRUE(flipped);
    QV::StringDyn container;
    ASSERT_EQ(QV::EscapeBytes(container, scrambled, n), checksum);
    free(scrambled);
    container.AppendPrintf("%08X", checksum);
    container.Append("QVTXT1++");
    const std::string damaged(container.c_str(), container.GetLength());
    QV::StringDyn decoded(container);
    ASSERT_TRUE(QV::DecodeProtectedText(decoded)); // the container takes it
    ASSERT_EQ(decoded.GetLength(), n);
    unsigned changed = 0;
    for (unsigned i = 0; i < n; ++i)
        changed += decoded.c_str()[i] != plain[i] ? 1u : 0u;
    ASSERT_EQ(changed, 4u);

    WriteBytes(path, damaged);
    Leaderboards lb(&settings);
    AddGameTables(lb);
    LeaderboardsXML reader(&lb);
    EXPECT_EQ(Said([&] { return reader.LoadFrom(path.c_str()); }, false),
              path + ": damaged (rows dropped for a wrong check value: 2); moved aside to " + path + ".bad\n");
    EXPECT_EQ(ReadBytes(path + ".bad"), damaged);
    // The rows that passed are loaded as ever; the two damaged ones are not.
    EXPECT_NE(Rows(lb, 0).find("Stays=34567"), std::string::npos);
    EXPECT_EQ(Rows(lb, 1).find("12345"), std::string::npos);
    EXPECT_EQ(Rows(lb, 2).find("23456"), std::string::npos);
    EXPECT_EQ(lb.GetTable(1)->GetLocalCount(), 10u);
    ASSERT_TRUE(reader.SaveTo(path.c_str()));
    EXPECT_EQ(ReadBytes(path + ".bad"), damaged);
}

TEST_F(LeaderboardsOnDisk, DamagedFilesFallBackToBuiltInRowsAndAreKeptAside) {
    Leaderboards source(&settings);
    AddGameTables(source);
    Leaderboard_Score s = NewScore(12345);
    source.SubmitScore(1, s, "Keep", false);
    LeaderboardsXML writer(&source);
    ASSERT_TRUE(writer.SaveTo(path.c_str()));
    const std::string good = ReadBytes(path);
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x21;

    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"corrupt", flipped},
        {"truncated", good.substr(0, good.size() / 2)},
        {"marker only", good.substr(good.size() - 16)},
        {"empty", ""},
        {"not xml", "hello world"},
        {"too large", std::string(LeaderboardsXML::kMaxFileBytes + 1, ' ')},
    };
    for (const Case &c : cases) {
        WriteBytes(path, c.bytes);
        remove((path + ".bad").c_str());
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML reader(&lb);
        EXPECT_FALSE(reader.LoadFrom(path.c_str())) << c.what;
        EXPECT_EQ(lb.GetTable(1)->GetLocalCount(), 10u) << c.what;
        EXPECT_EQ(ReadBytes(path + ".bad"), c.bytes) << c.what;
        // The shutdown save writes the built-in rows beside the kept copy.
        ASSERT_TRUE(reader.SaveTo(path.c_str())) << c.what;
        EXPECT_EQ(ReadBytes(path + ".bad"), c.bytes) << c.what;
    }

    // A missing file is not damage.
    remove(path.c_str());
    remove((path + ".bad").c_str());
    Leaderboards lb(&settings);
    LeaderboardsXML reader(&lb);
    EXPECT_FALSE(reader.LoadFrom(path.c_str()));
    EXPECT_FALSE(QV::FileExists((path + ".bad").c_str()));
}

TEST_F(LeaderboardsOnDisk, SubmitScoreNamesAndReplacesOnlyWithABetterRun) {
    Leaderboards lb(&settings);
    AddGameTables(lb);
    Leaderboard_Score first = NewScore(8500);
    lb.SubmitScore(1, first, nullptr, true); // no player name, no callback: "You"
    EXPECT_NE(Rows(lb, 1).find("You=8500"), std::string::npos);

    Leaderboard_Score worse = NewScore(300);
    lb.SubmitScore(1, worse, nullptr, true);
    EXPECT_NE(Rows(lb, 1).find("You=8500"), std::string::npos);
    EXPECT_EQ(Rows(lb, 1).find("You=300"), std::string::npos);

    Leaderboard_Score equal = NewScore(8500);
    lb.SubmitScore(1, equal, "YOU", true); // same name in another case, same value: the older row stays
    EXPECT_EQ(lb.GetTable(1)->GetLocalCount(), 11u);

    Leaderboard_Score better = NewScore(9500);
    lb.SubmitScore(1, better, nullptr, true);
    std::string rows = Rows(lb, 1);
    EXPECT_NE(rows.find("You=9500"), std::string::npos);
    EXPECT_EQ(rows.find("You=8500"), std::string::npos);
    EXPECT_EQ(lb.GetTable(1)->GetLocalCount(), 11u);

    // Without replace, every run is a row; the player's name is the default.
    lb.SetPlayerName("Pat");
    Leaderboard_Score a = NewScore(50), b = NewScore(60);
    lb.SubmitScore(1, a, nullptr, false);
    lb.SubmitScore(1, b, nullptr, false);
    EXPECT_NE(Rows(lb, 1).find("Pat=60 Pat=50"), std::string::npos);

    // Unknown tables take nothing.
    Leaderboard_Score lost = NewScore(5);
    lb.SubmitScore(0xFFFFFFFF, lost, "X", false);
    lb.SubmitScore(7, lost, "X", false);
    EXPECT_EQ(lost.date, 0xFFFFFFFFu);
}

TEST_F(LeaderboardsOnDisk, NewHighScoreCallbackTakesNamelessScores) {
    struct Asker {
        unsigned calls = 0, rank = 0;
        void Ask(QV::Leaderboard_Table *, unsigned int r, Leaderboard_Score) {
            ++calls;
            rank = r;
        }
    } asker;
    Leaderboards lb(&settings);
    AddGameTables(lb);
    lb.SetNewHighScoreCallback(
        QV::Closure_3<QV::Leaderboard_Table *, unsigned int, Leaderboard_Score>(&asker, &decltype(asker)::Ask));
    Leaderboard_Score s = NewScore(8500);
    lb.SubmitScore(1, s, nullptr, true);
    EXPECT_EQ(asker.calls, 1u);
    EXPECT_EQ(asker.rank, 3u);
    EXPECT_EQ(lb.GetTable(1)->GetLocalCount(), 10u);
}

TEST_F(LeaderboardsOnDisk, AchievementsAreCheckedQueuedAndAnnouncedOnce) {
    Leaderboards lb(&settings);
    AddGameTables(lb);
    lb.CheckAchievements(0xFFFFFFFF); // no reached test: nothing
    EXPECT_FALSE(lb.GetAchievement(0)->IsAchieved());

    AchievementProbe probe;
    probe.reachable = {0, 2, 3};
    lb.SetReachedTest(QV::Closure_1R<QV::Leaderboard_Achievement *, bool>(&probe, &AchievementProbe::Reached));
    lb.SetAnnouncer(QV::Closure_1R<QV::Leaderboard_Achievement *, bool>(&probe, &AchievementProbe::Announce));
    lb.CheckAchievementRange(1, 2);
    EXPECT_FALSE(lb.GetAchievement(0)->IsAchieved());
    EXPECT_TRUE(lb.GetAchievement(2)->IsAchieved());
    EXPECT_TRUE(lb.IsDirty());
    lb.CheckAchievements(0xFFFFFFFF);
    lb.CheckAchievements(2);
    lb.GetAchievement(2)->SetAchieved(true); // reached twice: queued once
    EXPECT_EQ(lb.GetAnnouncementCount(), 3u);

    probe.announce = false;
    lb.ProcessAnnouncements();
    lb.ProcessAnnouncements();
    EXPECT_EQ(probe.offered, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(lb.GetAnnouncementCount(), 3u);
    probe.announce = true;
    lb.ProcessAnnouncements();
    lb.ProcessAnnouncements();
    EXPECT_EQ(probe.offered, (std::vector<uint32_t>{2, 2, 2, 0}));
    EXPECT_EQ(lb.GetAnnouncementCount(), 1u);

    EXPECT_EQ(lb.GetAchievement(0xFFFFFFFF), nullptr);
    EXPECT_EQ(lb.GetTable(0xFFFFFFFF), nullptr);
}

TEST_F(LeaderboardsOnDisk, TimeRangeChangesClearOnlineLists) {
    Leaderboards lb(&settings);
    AddGameTables(lb);
    EXPECT_FALSE(lb.SetTimeRange(0));
    lb.GetTable(1)->AddOnlineEntry(1, NewScore(5), "A", false, false);
    EXPECT_FALSE(lb.SetTimeRange(0));
    EXPECT_EQ(lb.GetTable(1)->GetOnlineCount(), 1u);
    EXPECT_TRUE(lb.SetTimeRange(2));
    EXPECT_EQ(lb.GetTable(1)->GetOnlineCount(), 0u);
}

TEST_F(LeaderboardsOnDisk, AnswersTheOnlineIdentityConditionWhileItExists) {
    EXPECT_FALSE(QV::EvaluateCondition("online_id"));
    {
        Leaderboards lb(&settings);
        EXPECT_FALSE(QV::EvaluateCondition("online_id"));
        lb.SetOnlineId("a@b.c");
        EXPECT_TRUE(QV::EvaluateCondition("online_id"));
        EXPECT_TRUE(lb.HasOnlineId());
    }
    EXPECT_FALSE(QV::EvaluateCondition("online_id"));
}

TEST_F(LeaderboardsOnDisk, ATableAddedTwiceKeepsTheFirstReachable) {
    Leaderboards lb(&settings);
    AddGameTables(lb);
    AddGameTables(lb);
    EXPECT_EQ(lb.GetTable(1), lb.GetTableAt(1));
    LeaderboardsXML io(&lb);
    ASSERT_TRUE(io.SaveTo(path.c_str()));

    Leaderboards loaded(&settings);
    AddGameTables(loaded);
    AddGameTables(loaded);
    LeaderboardsXML reader(&loaded);
    ASSERT_TRUE(reader.LoadFrom(path.c_str()));
    EXPECT_EQ(loaded.GetTable(1)->GetLocalCount(), 10u);
    EXPECT_EQ(loaded.GetTableAt(4)->GetLocalCount(), 10u);
}

TEST(LeaderboardsFacebook, NeverLoggedInAndThePendingCountResets) {
    QV::Facebook &fb = QV::Facebook::Instance();
    EXPECT_EQ(&fb, &QV::Facebook::Instance());
    EXPECT_FALSE(fb.IsLoggedIn());
    fb.ToggleLogin();
    EXPECT_FALSE(fb.IsLoggedIn());
    fb.Post("%fb_app_desc", "t", "x", "%fb_link_url", "%fb_icon_medal");
    fb.ResetPending();
    EXPECT_EQ(fb.GetPendingCount(), 0u);
}

TEST_F(LeaderboardsOnDisk, ReplyVocabularySyncsAchievementsAndNeverWritesLocalRows) {
    struct Notice {
        std::vector<std::string> seen;
        void OnReply(int code, const QV::StringDyn &message) {
            seen.push_back(std::to_string(code) + " " + message.c_str());
        }
    } notice;
    Leaderboards lb(&settings);
    AddGameTables(lb);
    lb.SetReplyCallback(QV::Closure_2<int, const QV::StringDyn &>(&notice, &decltype(notice)::OnReply));
    lb.GetTable(1)->AddOnlineEntry(0, NewScore(0), "", false, true); // a placeholder from an earlier fetch
    const char *reply = "<r><onlinesync><achievement value=\"online2\"/><achievement value=\"1\"/></onlinesync>"
                        "<online_entry value=\"SkimwingNormal\"><rank value=\"1\"/><score value=\"77\"/>"
                        "<name value=\"A\"/></online_entry>"
                        "<entry value=\"1\"><score value=\"1000\"/><date value=\"5\"/><name value=\"You\"/>"
                        "<hash value=\"2828517503\"/></entry>"
                        "<code value=\"3\"/><message value=\"hi\"/></r>";
    LeaderboardsXML reader(&lb);
    EXPECT_TRUE(reader.ParseReply(reply));
    EXPECT_TRUE(lb.GetAchievement(2)->IsAchieved());
    EXPECT_TRUE(lb.GetAchievement(2)->IsSynced());
    EXPECT_FALSE(lb.GetAchievement(1)->IsAchieved()); // during a sync achievements go by online name
    EXPECT_EQ(lb.GetAnnouncementCount(), 0u);
    ASSERT_EQ(lb.GetTable(1)->GetOnlineCount(), 1u); // the placeholder went with the sync
    EXPECT_STREQ(lb.GetTable(1)->GetOnlineAt(0)->GetName(), "A");
    EXPECT_EQ(lb.GetTable(1)->GetLocalCount(), 10u); // a reply's "entry" is ignored
    EXPECT_EQ(notice.seen, (std::vector<std::string>{"3 hi"}));

    EXPECT_TRUE(reader.ParseText(reply)); // the file reader takes the same row
    EXPECT_EQ(lb.GetTable(1)->GetLocalCount(), 11u);
    EXPECT_EQ(notice.seen.size(), 2u);
    EXPECT_TRUE(reader.ParseText("<r/>"));
    EXPECT_EQ(notice.seen.size(), 2u); // no code, no message: no notice
}

TEST_F(LeaderboardsOnDisk, AFileThatCannotBeReadIsKeptAndNeverSavedOver) {
    // A folder in the file's place is unreadable for every user; a file without read permission only for users
    // other than root, so that case runs as an unprivileged user when the tests run as root.
    Leaderboards source(&settings);
    AddGameTables(source);
    Leaderboard_Score s = NewScore(12345);
    source.SubmitScore(1, s, "Keep", false);
    LeaderboardsXML writer(&source);
    auto check = [&](const std::string &folder, bool folderInPlace) {
        const std::string path = folder + "leaderboards.dat";
        std::string saved;
        if (folderInPlace) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        } else {
            ASSERT_TRUE(writer.SaveTo(path.c_str()));
            saved = ReadBytes(path);
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
        }
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML reader(&lb);
        EXPECT_EQ(Said([&] { return reader.LoadFrom(path.c_str()); }, false),
                  path + ": cannot be read; it is kept as it is and this run's scores are not saved over it\n");
        EXPECT_EQ(lb.GetTable(1)->GetLocalCount(), 10u);
        Leaderboard_Score later = NewScore(500);
        lb.SubmitScore(1, later, "Later", false);
        EXPECT_FALSE(reader.SaveTo(path.c_str())); // the shutdown save
        EXPECT_FALSE(QV::FileExists((path + ".bad").c_str()));
        if (folderInPlace) {
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        } else {
            chmod(path.c_str(), 0600);
            EXPECT_EQ(ReadBytes(path), saved);
            Leaderboards back(&settings);
            AddGameTables(back);
            LeaderboardsXML again(&back);
            ASSERT_TRUE(again.LoadFrom(path.c_str()));
            EXPECT_NE(Rows(back, 1).find("Keep=12345"), std::string::npos);
        }
    };
    {
        SCOPED_TRACE("folder in place");
        check(folder, true);
    }
    SCOPED_TRACE("no read permission");
    TestUnprivileged::Run([&](const std::string &own) { check(own, false); });
}

TEST_F(LeaderboardsOnDisk, ASecondDamagedFileNeverReplacesTheFirstCopy) {
    const std::string firstDamage = "first damaged file";
    const std::string secondDamage = "second damaged file";
    for (const std::string *bytes : {&firstDamage, &secondDamage}) {
        WriteBytes(path, *bytes);
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML reader(&lb);
        const std::string said = Said([&] { return reader.LoadFrom(path.c_str()); }, false);
        EXPECT_EQ(said,
                  path + ": damaged; moved aside to " + path + (bytes == &firstDamage ? ".bad" : ".bad.1") + "\n");
        ASSERT_TRUE(reader.SaveTo(path.c_str()));
    }
    EXPECT_EQ(ReadBytes(path + ".bad"), firstDamage);
    EXPECT_EQ(ReadBytes(path + ".bad.1"), secondDamage);
}

TEST_F(LeaderboardsOnDisk, TwelveDamagesInARowLeaveEveryStartSavingItsScores) {
    for (unsigned start = 1; start <= 12; ++start) {
        SCOPED_TRACE(start);
        WriteBytes(path, "damaged file " + std::to_string(start));
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML reader(&lb);
        EXPECT_NE(Said([&] { return reader.LoadFrom(path.c_str()); }, false).find(": damaged; moved aside to "),
                  std::string::npos);
        Leaderboard_Score s = NewScore(20000 + start);
        lb.SubmitScore(1, s, "Run", false);
        ASSERT_TRUE(reader.SaveTo(path.c_str())); // the shutdown save

        Leaderboards back(&settings);
        AddGameTables(back);
        LeaderboardsXML again(&back);
        ASSERT_TRUE(again.LoadFrom(path.c_str()));
        EXPECT_NE(Rows(back, 1).find("Run=" + std::to_string(20000 + start)), std::string::npos);
    }
    // The ten newest damaged files are kept, oldest first.
    EXPECT_EQ(ReadBytes(path + ".bad"), "damaged file 3");
    for (unsigned i = 1; i < QV::kMaxDamagedCopies; ++i)
        EXPECT_EQ(ReadBytes(path + ".bad." + std::to_string(i)), "damaged file " + std::to_string(i + 3));
}

TEST_F(LeaderboardsOnDisk, LocalRowsAreCappedKeepingTheBest) {
    const unsigned cap = QV::Leaderboard_Table::kMaxLocalEntries;
    Leaderboards lb(&settings);
    AddGameTables(lb); // ten built-in rows of 1000 to 10000
    QV::Leaderboard_Table *t = lb.GetTable(1);
    // Values in a scrambled order, all distinct: 1 to 4 * cap, each with its own name.
    const unsigned count = 4 * cap;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned value = 1 + (i * 7919u) % count;
        Leaderboard_Score s = NewScore(value);
        lb.SubmitScore(1, s, ("p" + std::to_string(value)).c_str(), false);
    }
    ASSERT_EQ(t->GetLocalCount(), cap);
    // The kept rows are the best ones in order: the ten built-in rows rank among them (1000 to 10000 against
    // 1 to 2000), the worst kept row is the cap's place of the whole set.
    std::vector<uint64_t> all;
    for (unsigned v = 1; v <= count; ++v)
        all.push_back(v);
    for (unsigned v = 1000; v <= 10000; v += 1000)
        all.push_back(v);
    std::sort(all.rbegin(), all.rend());
    for (unsigned r = 1; r <= cap; ++r)
        ASSERT_EQ(t->GetEntry(r, true)->GetScore().value, all[r - 1]) << r;
    // A row worse than every kept one is refused; a better one takes its place and the last row goes.
    Leaderboard_Score worse = NewScore(1);
    EXPECT_EQ(t->AddEntry(worse, "worse", false), 0u);
    Leaderboard_Score better = NewScore(1000000);
    EXPECT_EQ(t->AddEntry(better, "better", false), 1u);
    EXPECT_EQ(t->GetLocalCount(), cap);
    EXPECT_EQ(t->GetEntry(cap, true)->GetScore().value, all[cap - 2]);

    // What is saved reads back the same.
    LeaderboardsXML writer(&lb);
    ASSERT_TRUE(writer.SaveTo(path.c_str()));
    Leaderboards back(&settings);
    AddGameTables(back);
    LeaderboardsXML reader(&back);
    ASSERT_TRUE(reader.LoadFrom(path.c_str()));
    EXPECT_EQ(Rows(back, 1), Rows(lb, 1));
}

TEST_F(LeaderboardsOnDisk, NamesAreCutOnACharacterBoundaryAndTheSavedFileReadsBack) {
    // The limit counts characters, as the login field does: 63 letters and "é" are kept, what follows is not.
    const std::string nearLimit = std::string(63, 'n') + "\xC3\xA9" + "tail";
    const std::string huge = std::string(5u << 20, 'h');
    std::string threeByte; // the longest name the field takes in three-byte letters, 192 bytes
    for (unsigned i = 0; i < Leaderboards::kMaxNameChars; ++i)
        threeByte += "\xE2\x82\xAC";
    const std::string stray = "a" + std::string(9999, '\x80'); // a hand-edited file: 10,000 characters
    struct Case {
        const char *what;
        std::string name;
        std::string kept;
    } cases[] = {
        {"64 characters", nearLimit, std::string(63, 'n') + "\xC3\xA9"},
        {"5 MB", huge, std::string(Leaderboards::kMaxNameChars, 'h')},
        {"short", "Ann \xE2\x82\xAC", "Ann \xE2\x82\xAC"},
        {"64 three-byte letters", threeByte, threeByte},
        {"stray continuation bytes", stray, stray.substr(0, Leaderboards::kMaxNameChars)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The local name, set directly and by registering.
        Leaderboards lb(&settings);
        AddGameTables(lb);
        lb.SetPlayerName(c.name.c_str());
        EXPECT_EQ(std::string(lb.GetPlayerName().c_str()), c.kept);
        lb.Register(c.name.c_str(), "");
        EXPECT_EQ(std::string(lb.GetPlayerName().c_str()), c.kept);
        LeaderboardsXML writer(&lb);
        ASSERT_TRUE(writer.SaveTo(path.c_str()));
        Leaderboards back(&settings);
        AddGameTables(back);
        LeaderboardsXML reader(&back);
        ASSERT_TRUE(reader.LoadFrom(path.c_str()));
        EXPECT_EQ(std::string(back.GetPlayerName().c_str()), c.kept);

        // A reply's name and identity.
        const std::string reply = "<r><online_id value=\"" + c.name + "\"/><player value=\"" + c.name + "\"/></r>";
        Leaderboards fromReply(&settings);
        LeaderboardsXML replies(&fromReply);
        replies.ParseReply(reply.c_str());
        EXPECT_EQ(std::string(fromReply.GetPlayerName().c_str()), c.kept);
        EXPECT_EQ(std::string(fromReply.GetOnlineId().c_str()), c.kept);
    }
}

// An older version saved a malformed name whole that is now longer than the limit: the row keeps its place (its
// check, 2836499130 from check_value_golden.py, is over the name as saved) and shows the name cut; the file is no
// damaged one.
TEST_F(LeaderboardsOnDisk, AnOlderRowWhoseMalformedNameIsNowOverTheLimitIsKept) {
    const std::string older = std::string(60, 'a') + "\xC0\x80\x80\x80" + "bcd";
    const std::string file =
        "<leaderboard><entry value=\"1\"><score value=\"1000\"/><date value=\"1234\"/><name value=\"" + older +
        "\"/><hash value=\"2836499130\"/></entry></leaderboard>";
    WriteBytes(path, file);
    Leaderboards lb(&settings);
    AddGameTables(lb);
    LeaderboardsXML reader(&lb);
    EXPECT_EQ(Said([&] { return reader.LoadFrom(path.c_str()); }, true), "");
    EXPECT_FALSE(QV::FileExists((path + ".bad").c_str()));
    QV::Leaderboard_Table *t = lb.GetTable(1);
    ASSERT_EQ(t->GetLocalCount(), 11u);
    EXPECT_EQ(std::string(t->GetEntry(10, true)->GetName()), older.substr(0, Leaderboards::kMaxNameChars));
}

TEST_F(LeaderboardsOnDisk, ReplyAchievementsCountOnceTheReplyDeclaresASync) {
    struct Case {
        const char *reply;
        bool achieved;
    } cases[] = {
        {"<r><achievement value=\"2\"/></r>", false},
        {"<r><achievement value=\"online2\"/></r>", false},
        {"<r></onlinesync><achievement value=\"online2\"/></r>", false},
        {"<r><achievement value=\"2\"/><onlinesync></onlinesync></r>", false},
        {"<r><achievement value=\"online2\"/><onlinesync/></r>", false},
        {"<leaderboard><onlinesync value=\"1\"/><achievement value=\"online2\"/></leaderboard>", true},
        {"<r><onlinesync></onlinesync><achievement value=\"online2\"/></r>", true},
        {"<r><onlinesync><achievement value=\"online2\"/></onlinesync></r>", true},
        {"<r><onlinesync><x><achievement value=\"online2\"/></x></onlinesync></r>", true},
        {"<r><x><onlinesync/></x><y><achievement value=\"online2\"/></y></r>", true},
    };
    for (const Case &c : cases) {
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML reader(&lb);
        reader.ParseReply(c.reply);
        EXPECT_EQ(lb.GetAchievement(2)->IsAchieved(), c.achieved) << c.reply;
        EXPECT_EQ(lb.GetAchievement(2)->IsSynced(), c.achieved) << c.reply;
        EXPECT_EQ(lb.GetAnnouncementCount(), 0u) << c.reply;
    }
    // The file's own achievements still go by id.
    Leaderboards lb(&settings);
    AddGameTables(lb);
    LeaderboardsXML reader(&lb);
    reader.ParseText("<leaderboard><achievement value=\"2\"/></leaderboard>");
    EXPECT_TRUE(lb.GetAchievement(2)->IsAchieved());
}

namespace {

// Everything a load brings back, as one text: every local row of every table (dates only where they are kept, as
// a load stamps any other), the achievements, the online identity and the player.
std::string LoadedState(Leaderboards &lb) {
    std::string out;
    for (unsigned i = 0; i < lb.GetTableCount(); ++i) {
        QV::Leaderboard_Table *t = lb.GetTableAt(i);
        out += "table " + std::to_string(t->GetId()) + ":";
        for (unsigned r = 1; QV::Leaderboard_TableEntry *e = t->GetEntry(r, true); ++r) {
            const uint32_t date = e->GetScore().date;
            out += " " + std::string(e->GetName()) + "=" + std::to_string(e->GetScore().value) +
                   (date >= QV::Leaderboard_DateBuiltIn ? "@" + std::to_string(date) : "");
        }
        out += "\n";
    }
    for (unsigned i = 0; i < lb.GetAchievementCount(); ++i)
        out += lb.GetAchievementAt(i)->IsAchieved() ? "+" : "-";
    out += "\nid " + std::string(lb.GetOnlineId().c_str()) + " player " + lb.GetPlayerName().c_str() + "\n";
    return out;
}

} // namespace

TEST_F(LeaderboardsOnDisk, FlipPairsThatPassTheContainerChecksumAreCaughtOrHarmless) {
    // A player's file as the game saves it: compressed, rows in every table, achievements, identity and player; and
    // the same file as saved before the CRC-32 was written, where only the reader's own checks can find damage.
    Leaderboards source(&settings);
    AddGameTables(source);
    AddPlayersRows(source);
    source.GetAchievement(0)->SetAchieved(false);
    source.GetAchievement(2)->SetAchieved(false);
    source.SetOnlineId("wren@example.org");
    source.SetPlayerName("Wren");
    QV::GlobalRandom.Seed(533u); // the salt: the same file, and so the same cases, on every run
    LeaderboardsXML writer(&source);
    ASSERT_TRUE(writer.SaveTo(path.c_str()));
    const std::string saved = ReadBytes(path);
    ASSERT_EQ(saved.substr(saved.size() - 8), "QVTXT1+-");
    // The same file as a save before the CRC-32 was written: without its last element, compressed again.
    const std::string older = OlderFileBytes(saved);
    ASSERT_FALSE(older.empty());
    const std::pair<const char *, std::string> formats[] = {{"with its CRC-32", saved},
                                                            {"saved before the CRC-32", older}};
    for (const auto &format : formats) {
        SCOPED_TRACE(format.first);
        const std::string &good = format.second;
        WriteBytes(path, good);
        std::string expected;
        {
            Leaderboards lb(&settings);
            AddGameTables(lb);
            LeaderboardsXML reader(&lb);
            ASSERT_TRUE(reader.LoadFrom(path.c_str()));
            expected = LoadedState(lb);
            ASSERT_EQ(expected, LoadedState(source));
        }

        // One bit cleared in one byte of the body and the same bit set in another keeps the byte sum; pairs that
        // change the unescaped length are refused by the container and drawn again.
        const size_t body = good.size() - 16;
        uint32_t seed = 20240533u;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        const unsigned cases = 1000;
        unsigned damaged = 0, unchanged = 0, silent = 0, textOnly = 0;
        const bool older = good != saved;
        // Everything but the last line: the rows and the achievements, without the identity and the player's name.
        auto rowsOf = [](const std::string &state) { return state.substr(0, state.rfind("\nid ")); };
        for (unsigned n = 0; n < cases; ++n) {
            std::string bytes;
            for (;;) {
                const size_t cleared = next() % body, set = next() % body;
                const unsigned char bit = uint8_t(1u << (next() % 8));
                if (cleared == set || !(uint8_t(good[cleared]) & bit) || (uint8_t(good[set]) & bit))
                    continue;
                bytes = good;
                bytes[cleared] = char(uint8_t(bytes[cleared]) & ~bit);
                bytes[set] = char(uint8_t(bytes[set]) | bit);
                QV::StringDyn decoded;
                decoded.AssignBuffer(bytes.data(), unsigned(bytes.size()));
                if (QV::DecodeProtectedText(decoded))
                    break;
            }
            SCOPED_TRACE(n);
            WriteBytes(path, bytes);
            remove((path + ".bad").c_str());
            Leaderboards lb(&settings);
            AddGameTables(lb);
            LeaderboardsXML reader(&lb);
            testing::internal::CaptureStderr();
            const bool loaded = reader.LoadFrom(path.c_str());
            const std::string said = testing::internal::GetCapturedStderr();
            const bool oneLine = std::count(said.begin(), said.end(), '\n') == 1;
            if (!loaded && oneLine && said.rfind(path + ": damaged", 0) == 0 &&
                said.find("; moved aside to " + path + ".bad\n") != std::string::npos &&
                ReadBytes(path + ".bad") == bytes && !QV::FileExists(path.c_str())) {
                ++damaged;
            } else if (loaded && said.empty() && LoadedState(lb) == expected) {
                ++unchanged;
            } else if (older && loaded && said.empty() && rowsOf(LoadedState(lb)) == rowsOf(expected)) {
                // Without the CRC-32 nothing can tell a changed letter of the identity or the player's name from
                // the text as saved: every row is as saved, and the next save keeps them, and keeps the file as it
                // was beside it (checked below).
                ++textOnly;
            } else {
                // The first few show what was lost.
                if (++silent <= 3) {
                    EXPECT_EQ(LoadedState(lb), expected) << said;
                }
            }
            if (older && loaded) {
                // Whatever a damage the older format cannot see changed, the first save keeps the file as it was.
                remove((path + ".v1").c_str());
                testing::internal::CaptureStderr();
                EXPECT_TRUE(reader.SaveTo(path.c_str()));
                testing::internal::GetCapturedStderr();
                EXPECT_EQ(ReadBytes(path + ".v1"), bytes);
            }
        }
        std::printf("flip pairs, %s: %u damaged and moved aside, %u loaded unchanged, %u with only the identity or "
                    "player text changed, %u neither\n",
                    format.first, damaged, unchanged, textOnly, silent);
        EXPECT_EQ(silent, 0u);
        EXPECT_EQ(damaged + unchanged + textOnly, cases);
    }
}

TEST_F(LeaderboardsOnDisk, TextsThatAreCutGarbledOrFailTheirCrcAreDamagedAndKeepTheRowsThatPass) {
    Leaderboards source(&settings);
    AddGameTables(source);
    Leaderboard_Score keep = NewScore(12345), other = NewScore(11111), stays = NewScore(34567);
    source.SubmitScore(1, keep, "Keeper", false);
    source.SubmitScore(1, other, "Other", false);
    source.SubmitScore(0, stays, "Stays", false);
    source.GetAchievement(1)->SetAchieved(false);
    source.SetPlayerName("Keeper");
    LeaderboardsXML writer(&source);
    ASSERT_TRUE(writer.SaveTo(path.c_str()));
    QV::StringDyn decoded(ReadBytes(path).c_str());
    ASSERT_TRUE(QV::DecodeProtectedText(decoded));
    // The saved text ends with the salt and then the CRC-32 of everything before it.
    const std::string checked(decoded.c_str(), decoded.GetLength());
    const size_t crcAt = checked.rfind("<crc32 value=\"");
    ASSERT_NE(crcAt, std::string::npos);
    ASSERT_EQ(checked.size() - crcAt, std::string("<crc32 value=\"01234567\"/>").size());
    ASSERT_EQ(checked.compare(crcAt - 2, 16, "/><crc32 value=\""), 0);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X",
                  unsigned(crc32(0, reinterpret_cast<const Bytef *>(checked.data()), unsigned(crcAt))));
    EXPECT_EQ(checked.substr(crcAt + 14, 8), crc); // zlib's CRC-32 of the exact bytes before the element
    // As a save before the check was written ended: the root, then the salt.
    const std::string unchecked = checked.substr(0, crcAt);
    ASSERT_NE(unchecked.find("</leaderboard><salt value=\""), std::string::npos);

    const size_t keeperEnd = unchecked.find("</entry>", unchecked.find("<name value=\"Keeper\"/>"));
    const size_t keeperStart = unchecked.rfind("<entry value=\"1\">", keeperEnd);
    auto edited = [&](const std::string &text, const std::string &from, const std::string &to) {
        std::string out = text;
        const size_t at = out.find(from, keeperStart);
        EXPECT_LT(at, keeperEnd + 8) << from;
        return at == std::string::npos ? out : out.replace(at, from.size(), to);
    };
    std::string achievement = checked;
    achievement.replace(achievement.find("<achievement value=\"1\"/>"), 24, "<achievement value=\"3\"/>");

    const size_t otherEnd = unchecked.find("</entry>", unchecked.find("<name value=\"Other\"/>"));

    struct Case {
        const char *what;
        std::string text;
        const char *why;  // in the line; null: the file loads
        const char *lost; // the player's row that is not loaded
    } cases[] = {
        {"as saved", checked, nullptr, ""},
        {"saved before the check", unchecked, nullptr, ""},
        {"another achievement", achievement, " (its CRC-32 does not match);", ""},
        {"a score changed", edited(checked, "12345", "12354"),
         " (its CRC-32 does not match, rows dropped for a wrong check value: 1);", "Keeper"},
        {"row without a score", edited(unchecked, "<score value=\"12345\"/>", ""), " (incomplete rows dropped: 1);",
         "Keeper"},
        {"row without a date", edited(unchecked, "<date value=\"4294967295\"/>", ""), " (incomplete rows dropped: 1);",
         "Keeper"},
        {"older file, row of no table", edited(unchecked, "<entry value=\"1\">", "<entry value=\"7\">"), nullptr,
         "Keeper"},
        {"row of no table, with a CRC-32", WithCrc(edited(unchecked, "<entry value=\"1\">", "<entry value=\"7\">")),
         nullptr, "Keeper"},
        {"older file, an element it does not know", edited(unchecked, "<entry value=\"1\">", "<entRy value=\"1\">"),
         " (names it does not know without a CRC-32: 1);", "Keeper"},
        {"older file, an attribute it does not know", edited(unchecked, "<date value=", "<date value=\"1\" vblue="),
         " (names it does not know without a CRC-32: 1);", ""},
        {"older file, a score that is not a number", edited(unchecked, "\"12345\"", "\"\xB3\x32\x33\x34\x35\""),
         " (values that are not numbers without a CRC-32: 1);", "Keeper"},
        {"older file, another root", "<x" + unchecked.substr(1), " (names it does not know without a CRC-32: 1);", ""},
        {"an element it does not know, with a CRC-32",
         WithCrc(unchecked.substr(0, unchecked.find("<online_id")) + "<newer value=\"1\"/>" +
                 unchecked.substr(unchecked.find("<online_id"))),
         nullptr, ""},
        {"row without its end", edited(unchecked, "</entry>", ""),
         " (the text ends inside the document, incomplete rows dropped: 1);", "Keeper"},
        {"cut short", unchecked.substr(0, otherEnd),
         " (the text ends inside the document, its end is garbled, incomplete rows dropped: 1);", "Other"},
        {"text behind the salt", unchecked + "<entry/>", " (its end is garbled);", ""},
        {"garbled check", checked.substr(0, checked.size() - 4) + "x\"/>", " (its end is garbled);", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Container(c.text);
        ASSERT_FALSE(bytes.empty());
        WriteBytes(path, bytes);
        remove((path + ".bad").c_str());
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML reader(&lb);
        testing::internal::CaptureStderr();
        const bool loaded = reader.LoadFrom(path.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        // Rows that passed stay loaded, the damaged one only when it was intact.
        EXPECT_NE(Rows(lb, 0).find("Stays=34567"), std::string::npos);
        EXPECT_EQ(Rows(lb, 1).find("Keeper=12345") != std::string::npos, std::string(c.lost) != "Keeper");
        EXPECT_EQ(Rows(lb, 1).find("Other=11111") != std::string::npos, std::string(c.lost) != "Other");
        if (!c.why) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(said, "");
            if (std::string(c.lost).empty()) {
                EXPECT_EQ(LoadedState(lb), LoadedState(source));
            }
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(said, path + ": damaged" + c.why + " moved aside to " + path + ".bad\n");
        EXPECT_EQ(ReadBytes(path + ".bad"), bytes);
        // The shutdown save keeps them, and its file passes its own check.
        ASSERT_TRUE(reader.SaveTo(path.c_str()));
        Leaderboards back(&settings);
        AddGameTables(back);
        LeaderboardsXML again(&back);
        ASSERT_TRUE(again.LoadFrom(path.c_str()));
        EXPECT_EQ(LoadedState(back), LoadedState(lb));
    }
}

// A game with fewer tables than the one that saved the file: the rows of the table it does not have are skipped
// without a word, every other row loads, and nothing is set aside; in a file saved before the CRC-32 was written too.
TEST_F(LeaderboardsOnDisk, RowsOfATableTheGameDoesNotHaveAreSkippedSilently) {
    Leaderboards four(&settings);
    AddGameTables(four);
    four.AddTable(3, "Extreme", "SkimwingExtreme", 1, 64);
    const struct {
        uint32_t table;
        uint64_t value;
        const char *name;
    } rows[] = {{0, 15000, "Wren"}, {1, 25000, "Pip"}, {2, 35000, "Quill"}, {3, 45000, "Sorrel"}, {3, 500, "Ada"}};
    for (const auto &row : rows) {
        Leaderboard_Score s = NewScore(row.value);
        four.SubmitScore(row.table, s, row.name, false);
    }
    four.SetPlayerName("Wren");
    LeaderboardsXML writer(&four);
    ASSERT_TRUE(writer.SaveTo(path.c_str()));
    const std::string saved = ReadBytes(path);

    Leaderboards three(&settings);
    AddGameTables(three);
    LeaderboardsXML reader(&three);
    EXPECT_EQ(Said([&] { return reader.LoadFrom(path.c_str()); }), "");
    EXPECT_FALSE(QV::FileExists((path + ".bad").c_str()));
    EXPECT_EQ(ReadBytes(path), saved);
    EXPECT_FALSE(three.IsDirty());
    EXPECT_NE(Rows(three, 0).find("Wren=15000"), std::string::npos);
    EXPECT_NE(Rows(three, 1).find("Pip=25000"), std::string::npos);
    EXPECT_NE(Rows(three, 2).find("Quill=35000"), std::string::npos);
    for (uint32_t table = 0; table < 3; ++table) {
        EXPECT_EQ(Rows(three, table).find("Sorrel"), std::string::npos);
        EXPECT_EQ(three.GetTable(table)->GetLocalCount(), 11u);
    }
    EXPECT_STREQ(three.GetPlayerName().c_str(), "Wren");

    // The same rows in a file without the CRC-32.
    const std::string olderBytes = OlderFileBytes(saved);
    ASSERT_FALSE(olderBytes.empty());
    WriteBytes(path, olderBytes);
    Leaderboards again(&settings);
    AddGameTables(again);
    LeaderboardsXML olderReader(&again);
    EXPECT_EQ(Said([&] { return olderReader.LoadFrom(path.c_str()); }), "");
    EXPECT_FALSE(QV::FileExists((path + ".bad").c_str()));
    EXPECT_EQ(ReadBytes(path), olderBytes);
    EXPECT_EQ(LoadedState(again), LoadedState(three));
}

// A file saved before the CRC-32 was written, made by the writer and damaged by two flipped bits that the
// container's byte sum cannot see: the pair that only renames rows (a row's "entry" becomes a name no reader knows,
// so the row would vanish without a word) makes the file damaged, and it is set aside with the rows that still
// passed loaded. The undamaged older file loads as it was saved.
TEST_F(LeaderboardsOnDisk, AnOlderFileWithARenamedRowIsSetAside) {
    Leaderboards source(&settings);
    AddGameTables(source);
    AddPlayersRows(source);
    source.GetAchievement(2)->SetAchieved(false);
    source.SetPlayerName("Wren");
    QV::GlobalRandom.Seed(533u); // the salt: the same file, and so the same search, on every run
    LeaderboardsXML writer(&source);
    ASSERT_TRUE(writer.SaveTo(path.c_str()));
    const std::string checked = Plain(ReadBytes(path));
    const std::string unchecked = checked.substr(0, checked.rfind("<crc32 value=\""));
    ASSERT_LT(unchecked.size(), checked.size());
    const std::string older = Container(unchecked);
    ASSERT_FALSE(older.empty());

    WriteBytes(path, older);
    {
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML reader(&lb);
        EXPECT_EQ(Said([&] { return reader.LoadFrom(path.c_str()); }), "");
        EXPECT_EQ(LoadedState(lb), LoadedState(source));
    }

    // Whether every byte that differs lies in the name "entry" of a row's start or end tag, so that the rows' own
    // elements, their values and their check values are all as saved.
    auto onlyRowNamesDiffer = [&](const std::string &damaged) {
        if (damaged.size() != unchecked.size() || damaged == unchecked)
            return false;
        for (size_t i = 0; i < damaged.size(); ++i) {
            if (damaged[i] == unchecked[i])
                continue;
            size_t at = i;
            while (at > 0 && std::isalpha(uint8_t(unchecked[at - 1])))
                --at;
            const bool tag =
                at > 1 && (unchecked[at - 1] == '<' || (unchecked[at - 1] == '/' && unchecked[at - 2] == '<'));
            if (!tag || unchecked.compare(at, 5, "entry") != 0 || std::isalpha(uint8_t(unchecked[at + 5])))
                return false;
        }
        return true;
    };
    // The flips are drawn as the flip-pair test draws them: one bit cleared in one byte of the body and set in
    // another, which keeps the byte sum.
    const size_t body = older.size() - 16;
    uint32_t seed = 20240533u;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::string damaged, bytes;
    for (unsigned tries = 0; tries < 2000000 && damaged.empty(); ++tries) {
        const size_t cleared = next() % body, set = next() % body;
        const unsigned char bit = uint8_t(1u << (next() % 8));
        if (cleared == set || !(uint8_t(older[cleared]) & bit) || (uint8_t(older[set]) & bit))
            continue;
        bytes = older;
        bytes[cleared] = char(uint8_t(bytes[cleared]) & ~bit);
        bytes[set] = char(uint8_t(bytes[set]) | bit);
        QV::StringDyn decoded;
        decoded.AssignBuffer(bytes.data(), unsigned(bytes.size()));
        if (QV::DecodeProtectedText(decoded) && onlyRowNamesDiffer(std::string(decoded.c_str(), decoded.GetLength())))
            damaged = std::string(decoded.c_str(), decoded.GetLength());
    }
    ASSERT_FALSE(damaged.empty()) << "no flip pair renames only rows";
    const size_t first =
        size_t(std::mismatch(damaged.begin(), damaged.end(), unchecked.begin()).first - damaged.begin());
    const size_t tag = damaged.rfind('<', first);
    std::printf("flip pair that renames rows, the first: %s\n",
                damaged.substr(tag, damaged.find('>', tag) + 1 - tag).c_str());

    WriteBytes(path, bytes);
    Leaderboards lb(&settings);
    AddGameTables(lb);
    LeaderboardsXML reader(&lb);
    const std::string said = Said([&] { return reader.LoadFrom(path.c_str()); }, false);
    // The renamed names are the only damage the reader sees: without them the file would load without a word, and
    // the next save would replace it without the renamed rows.
    const std::string prefix = path + ": damaged (names it does not know without a CRC-32: ";
    const std::string suffix = "); moved aside to " + path + ".bad\n";
    ASSERT_GT(said.size(), prefix.size() + suffix.size()) << said;
    EXPECT_EQ(said.substr(0, prefix.size()), prefix) << said;
    EXPECT_EQ(said.substr(said.size() - suffix.size()), suffix) << said;
    const std::string count = said.substr(prefix.size(), said.size() - prefix.size() - suffix.size());
    EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << said;
    EXPECT_EQ(ReadBytes(path + ".bad"), bytes);
    EXPECT_FALSE(QV::FileExists(path.c_str()));
    EXPECT_TRUE(lb.IsDirty()); // the rows that passed are saved at shutdown
}

namespace {

bool IsCrcFormat(const std::string &bytes) {
    return Plain(bytes).find("<crc32 value=\"") != std::string::npos;
}

} // namespace

// The first save over a file without the CRC-32 keeps that file beside it, byte for byte, with one line; later saves,
// in the same run or the next, never replace that copy; a save over another older file while a copy of other contents
// is there keeps it under the next free name and says so. A file with its CRC-32 gets no copy.
TEST_F(LeaderboardsOnDisk, TheFirstSaveOverAnOlderFileKeepsItAsItWas) {
    Leaderboards source(&settings);
    AddGameTables(source);
    AddPlayersRows(source);
    source.GetAchievement(2)->SetAchieved(false);
    source.SetPlayerName("Wren");
    LeaderboardsXML writer(&source);
    ASSERT_TRUE(writer.SaveTo(path.c_str()));
    const std::string saved = ReadBytes(path);
    const std::string older = OlderFileBytes(saved);
    ASSERT_FALSE(older.empty());
    const std::string copy = path + ".v1";

    // A start that saves twice, then a start that loads the newer file and saves again.
    WriteBytes(path, older);
    for (unsigned start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML io(&lb);
        EXPECT_EQ(Said([&] { return io.LoadFrom(path.c_str()); }), "");
        if (start == 0) {
            EXPECT_EQ(LoadedState(lb), LoadedState(source));
        } else {
            EXPECT_NE(Rows(lb, 1).find("Run=30000"), std::string::npos); // the first start's save
        }
        Leaderboard_Score s = NewScore(30000 + start);
        lb.SubmitScore(1, s, "Run", false);
        for (unsigned save = 0; save < 2; ++save) {
            EXPECT_EQ(Said([&] { return io.SaveTo(path.c_str()); }),
                      start == 0 && save == 0
                          ? path + ": saved before its CRC-32 was written; kept as it was in " + copy + "\n"
                          : "");
            EXPECT_EQ(ReadBytes(copy), older);
            EXPECT_TRUE(IsCrcFormat(ReadBytes(path)));
        }
    }
    // The copy is the older file itself: it loads to what was saved.
    {
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML reader(&lb);
        ASSERT_TRUE(reader.LoadFrom(copy.c_str()));
        EXPECT_EQ(LoadedState(lb), LoadedState(source));
    }

    // Another older file, with a copy of other contents already there (an earlier one): that copy stays, the file
    // is kept under the next free name, the line says which, and the save goes ahead.
    WriteBytes(copy, "an earlier copy");
    WriteBytes(path, older);
    {
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML io(&lb);
        ASSERT_TRUE(io.LoadFrom(path.c_str()));
        EXPECT_EQ(Said([&] { return io.SaveTo(path.c_str()); }),
                  path + ": saved before its CRC-32 was written; kept as it was in " + copy + ".1\n");
        EXPECT_EQ(ReadBytes(copy), "an earlier copy");
        EXPECT_EQ(ReadBytes(copy + ".1"), older);
        EXPECT_TRUE(IsCrcFormat(ReadBytes(path)));
    }
    remove((copy + ".1").c_str());

    // A damage the older format cannot see: a player's row moved to a table id the game does not have is skipped
    // without a word, and only the kept copy still holds it.
    remove(copy.c_str());
    {
        std::string plain = Plain(older);
        const size_t pip = plain.find("<name value=\"Pip\"/>", plain.find("<entry value=\"1\">"));
        const size_t row = plain.rfind("<entry value=\"1\">", pip);
        ASSERT_NE(row, std::string::npos);
        plain.replace(row, 17, "<entry value=\"7\">");
        const std::string damaged = Container(plain);
        ASSERT_FALSE(damaged.empty());
        WriteBytes(path, damaged);
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML io(&lb);
        EXPECT_EQ(Said([&] { return io.LoadFrom(path.c_str()); }), "");
        EXPECT_EQ(Rows(lb, 1).find("Pip="), std::string::npos);
        Said([&] { return io.SaveTo(path.c_str()); });
        EXPECT_EQ(ReadBytes(copy), damaged);
    }

    // A file with its CRC-32: no copy.
    remove(copy.c_str());
    WriteBytes(path, saved);
    {
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML io(&lb);
        ASSERT_TRUE(io.LoadFrom(path.c_str()));
        EXPECT_EQ(Said([&] { return io.SaveTo(path.c_str()); }), "");
        EXPECT_FALSE(QV::FileExists(copy.c_str()));
    }
}

// An older file while the ten copy names ".v1" to ".v1.9" hold other contents (earlier copies, a player's files): the
// save goes ahead, the older file's bytes go to the eleventh name, and the run's row is there at the next start.
TEST_F(LeaderboardsOnDisk, AnOlderFileWithTenCopyNamesTakenIsStillSavedOver) {
    Leaderboards source(&settings);
    AddGameTables(source);
    AddPlayersRows(source);
    source.SetPlayerName("Wren");
    LeaderboardsXML writer(&source);
    ASSERT_TRUE(writer.SaveTo(path.c_str()));
    const std::string older = OlderFileBytes(ReadBytes(path));
    ASSERT_FALSE(older.empty());
    WriteBytes(path, older);
    WriteBytes(path + ".v1", "an earlier copy");
    for (unsigned i = 1; i < 10; ++i)
        WriteBytes(path + ".v1." + std::to_string(i), "an earlier copy " + std::to_string(i));

    {
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML io(&lb);
        ASSERT_TRUE(io.LoadFrom(path.c_str()));
        Leaderboard_Score run = NewScore(31000);
        lb.SubmitScore(1, run, "Run", false);
        EXPECT_EQ(Said([&] { return io.SaveTo(path.c_str()); }),
                  path + ": saved before its CRC-32 was written; kept as it was in " + path + ".v1.10\n");
        EXPECT_FALSE(lb.IsDirty());
        // A second save in the same run writes no other copy.
        EXPECT_EQ(Said([&] { return io.SaveTo(path.c_str()); }), "");
    }
    EXPECT_EQ(ReadBytes(path + ".v1.10"), older);
    EXPECT_FALSE(QV::FileExists((path + ".v1.11").c_str()));
    EXPECT_EQ(ReadBytes(path + ".v1"), "an earlier copy");
    EXPECT_EQ(ReadBytes(path + ".v1.9"), "an earlier copy 9");
    EXPECT_TRUE(IsCrcFormat(ReadBytes(path)));

    Leaderboards next(&settings);
    AddGameTables(next);
    LeaderboardsXML reader(&next);
    EXPECT_EQ(Said([&] { return reader.LoadFrom(path.c_str()); }), "");
    EXPECT_NE(Rows(next, 1).find("Run=31000"), std::string::npos) << Rows(next, 1);
}

// A scores save that fails names the file and the cause, keeps the old file and records the cause for the title: a
// file where the folder should be (ENOTDIR), a file that may not grow (EFBIG under a file size limit, in a child), and
// an older file whose every copy name is taken (it cannot be kept, so it is not saved over).
TEST_F(LeaderboardsOnDisk, AFailedSaveNamesTheFileAndTheCause) {
    Leaderboards lb(&settings);
    AddGameTables(lb);
    AddPlayersRows(lb);
    LeaderboardsXML io(&lb);

    WriteBytes(folder + "plain", "a file");
    const std::string inFile = folder + "plain/leaderboards.dat";
    EXPECT_EQ(Said([&] { return io.SaveTo(inFile.c_str()); }, false), inFile + ": not saved: Not a directory\n");
    EXPECT_EQ(lb.GetLastSave().failure, QV::SaveFailure_NotWritable);
    EXPECT_EQ(lb.GetLastSave().path, inFile.c_str());

    WriteBytes(path, "the old file");
    bool failedAsExpected = false;
    const std::string said = TestFileSizeLimit::Run(
        64, [&] { return !io.SaveTo(path.c_str()) && lb.GetLastSave().error == EFBIG; }, &failedAsExpected);
    EXPECT_TRUE(failedAsExpected);
    EXPECT_EQ(said, path + ": not saved: File too large\n");
    EXPECT_EQ(ReadBytes(path), "the old file");

    // An older file with all copy names taken by other contents.
    ASSERT_TRUE(io.SaveTo(path.c_str()));
    const std::string older = OlderFileBytes(ReadBytes(path));
    ASSERT_FALSE(older.empty());
    WriteBytes(path, older);
    for (unsigned i = 0; i < QV::kMaxOriginalCopies; ++i)
        WriteBytes(path + ".v1" + (i == 0 ? std::string() : "." + std::to_string(i)), "other " + std::to_string(i));
    Leaderboards again(&settings);
    AddGameTables(again);
    LeaderboardsXML reader(&again);
    ASSERT_TRUE(reader.LoadFrom(path.c_str()));
    const std::string last = path + ".v1." + std::to_string(QV::kMaxOriginalCopies - 1);
    EXPECT_EQ(Said([&] { return reader.SaveTo(path.c_str()); }, false),
              path +
                  ": not saved: the file saved before its CRC-32 was written is kept as it is, since every name "
                  "for its copy (" +
                  path + ".v1 to " + last + ") is taken\n");
    EXPECT_EQ(again.GetLastSave().failure, QV::SaveFailure_CopyNamesTaken);
    EXPECT_EQ(ReadBytes(path), older);
}

// A file over the cap is called too large, with the cap, not damaged; it is set aside as a damaged one is.
TEST_F(LeaderboardsOnDisk, AFileOnlyTooLargeIsSaidToBeTooLarge) {
    WriteBytes(path, std::string(LeaderboardsXML::kMaxFileBytes + 1, ' '));
    Leaderboards lb(&settings);
    AddGameTables(lb);
    LeaderboardsXML reader(&lb);
    EXPECT_EQ(Said([&] { return reader.LoadFrom(path.c_str()); }, false),
              path + ": too large (over " + std::to_string(LeaderboardsXML::kMaxFileBytes) +
                  " bytes, the most that is read); moved aside to " + path + ".bad\n");
    EXPECT_EQ(ReadBytes(path + ".bad").size(), LeaderboardsXML::kMaxFileBytes + 1);
}

// A save over an older file killed at each stage it passes through (a temporary there, the copy there, the file
// replaced) leaves the older file whole at its own name or at the copy's, and the next start, after the start-up
// cleanup, saves with the copy holding the older file byte for byte.
TEST_F(LeaderboardsOnDisk, ASaveOverAnOlderFileKilledAtAnyStageLosesNeitherFile) {
    Leaderboards source(&settings);
    AddGameTables(source);
    AddPlayersRows(source);
    source.SetPlayerName("Wren");
    LeaderboardsXML writer(&source);
    ASSERT_TRUE(writer.SaveTo(path.c_str()));
    const std::string older = OlderFileBytes(ReadBytes(path));
    ASSERT_FALSE(older.empty());
    const std::string copy = path + ".v1";

    // Whether a save's temporary is in the folder.
    auto temporaryThere = [&]() {
        QV::Array<QV::StringDyn *, QV::DeletePolicy_Delete> names;
        QV::ListFolder(folder.c_str(), names, false);
        for (unsigned i = 0; i < names.GetCount(); ++i)
            if (strncmp(names.At(i)->c_str(), ".qvwrite.", 9) == 0)
                return true;
        return false;
    };
    const struct {
        const char *stage;
        std::function<bool()> reached;
    } stages[] = {
        {"a temporary written", temporaryThere},
        {"the copy in place", [&]() { return QV::FileExists(copy.c_str()); }},
        {"the file replaced", [&]() { return IsCrcFormat(ReadBytes(path)); }},
    };
    for (const auto &stage : stages) {
        SCOPED_TRACE(stage.stage);
        remove(copy.c_str());
        WriteBytes(path, older);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Leaderboards lb(&settings);
            AddGameTables(lb);
            LeaderboardsXML io(&lb);
            freopen("/dev/null", "w", stderr);
            const bool saved = io.LoadFrom(path.c_str()) && io.SaveTo(path.c_str());
            _exit(saved ? 0 : 1);
        }
        // Kill the save the moment the stage is seen; a save that ended first leaves its final state, which must
        // hold too.
        int status = 0;
        bool ended = false;
        for (;;) {
            if (stage.reached()) {
                kill(child, SIGKILL);
                break;
            }
            if (waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                break;
            }
        }
        if (!ended) {
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        std::printf("save over an older file, %s: %s\n", stage.stage, ended ? "ended before it was seen" : "killed");
        EXPECT_TRUE(ReadBytes(path) == older || ReadBytes(copy) == older);
        if (QV::FileExists(copy.c_str())) {
            EXPECT_EQ(ReadBytes(copy), older);
        }

        // The next start.
        QV::RemoveStaleWriteTemporaries(folder.c_str());
        EXPECT_FALSE(temporaryThere());
        Leaderboards lb(&settings);
        AddGameTables(lb);
        LeaderboardsXML io(&lb);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(io.LoadFrom(path.c_str()));
        ASSERT_TRUE(io.SaveTo(path.c_str()));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadBytes(copy), older);
        EXPECT_EQ(LoadedState(lb), LoadedState(source));
    }
}
