// Tests of the score service against a loopback server: submitting, registering and the replies taken.
#include "OnlineTestSupport.h"

#include "foundation/AppIdentity.h"
#include "foundation/Connectivity.h"
#include "foundation/Locale.h"
#include "foundation/ProtectedText.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"
#include "online/Leaderboards.h"
#include "online/ScoreService.h"
#include "platform/Connectivity.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

using QV::Leaderboard_Score;
using QV::Leaderboards;

Leaderboard_Score NewScore(uint64_t value) {
    Leaderboard_Score s;
    s.value = value;
    return s;
}

std::vector<std::string> g_opened;
bool RecordLaunch(const char *const *argv) {
    // argv: the opener and the address
    for (; *argv; ++argv)
        if (strncmp(*argv, "http", 4) == 0)
            g_opened.push_back(*argv);
    return true;
}
bool AlwaysReachable(const char *) {
    return true;
}

class ScoreService : public ::testing::Test {
protected:
    void SetUp() override {
        QV::SetProtectedTextKey(QV::AppIdentity.containerKey);
        ASSERT_TRUE(server.Start());
        lb.AddTable(0, "Easy", "SkimwingEasy", 1, Leaderboards::kMaxNameChars);
        normal = lb.AddTable(1, "Normal", "SkimwingNormal", 1, Leaderboards::kMaxNameChars);
        normal->AddDefaultEntries("Ada", 10000, "Ben", 9000, nullptr);
        floats = lb.AddTable(2, "Times", "SkimwingTimes", 4, 64);
        UseMode("ok");
    }
    void TearDown() override {
        // Every request puts the game's key back.
        EXPECT_EQ(QV::GetProtectedTextKey(), QV::AppIdentity.containerKey);
        QV::SetProtectedTextKey(nullptr);
    }

    void UseMode(const std::string &mode) {
        settings.SetValue(Leaderboards::kServerSetting, server.BaseAddress(mode).c_str());
    }
    // The decoded queries, with the salt's number replaced by N (it must be a decimal number).
    std::vector<std::string> Queries() {
        std::vector<std::string> out;
        static const std::regex salt("&salt=[0-9]+$");
        for (const std::string &line : server.Log())
            out.push_back(std::regex_replace(line, salt, "&salt=N"));
        return out;
    }

    OnlineTest::LoopbackScoreServer server;
    QV::Settings settings;
    Leaderboards lb{&settings};
    QV::Leaderboard_Table *normal = nullptr;
    QV::Leaderboard_Table *floats = nullptr;
};

} // namespace

TEST_F(ScoreService, SubmitSendsTheScoreOfAnIdentifiedPlayer) {
    Leaderboard_Score zero = NewScore(0);
    lb.SubmitScore(1, zero, "Bob", false); // never sent: score 0
    Leaderboard_Score anonymous = NewScore(17);
    lb.SubmitScore(1, anonymous, "Bob", false); // never sent: no identity
    EXPECT_TRUE(Queries().empty());

    lb.SetOnlineId("a@b.c");
    Leaderboard_Score s = NewScore(4242);
    lb.SubmitScore(1, s, "Bob", false);
    EXPECT_EQ(Queries(), (std::vector<std::string>{
                             "ok cmd=add&leaderboard=SkimwingNormal&score=4242&mail=a@b.c&os=Win32&salt=N"}));
    EXPECT_EQ(normal->GetLocalCount(), 5u); // every named run is kept locally, score 0 too

    settings.SetValue(Leaderboards::kServerSetting, ""); // no service: nothing leaves the program
    Leaderboard_Score again = NewScore(5000);
    lb.SubmitScore(1, again, "Bob", false);
    EXPECT_EQ(Queries().size(), 1u);
}

TEST_F(ScoreService, RegisterSendsChangesAndTakesTheReply) {
    lb.Register("Bob", "a@b.c");
    EXPECT_EQ(Queries(), (std::vector<std::string>{"ok cmd=register&mail=a@b.c&name=Bob&os=Win32&salt=N"}));
    EXPECT_STREQ(lb.GetOnlineId().c_str(), "a@b.c");
    EXPECT_STREQ(lb.GetPlayerName().c_str(), "Bob");
    EXPECT_STREQ(settings.GetValue("online_score_mail").c_str(), "a@b.c");

    lb.Register("Bob", "a@b.c"); // unchanged: nothing sent
    EXPECT_EQ(Queries().size(), 1u);
    lb.Register("Bob", "new@b.c");
    EXPECT_EQ(Queries().size(), 2u);
    EXPECT_STREQ(lb.GetOnlineId().c_str(), "new@b.c");

    // Player text cannot add parameters; ordinary mail addresses go out byte for byte.
    lb.Register("A&b=c", "x+y%z#@m.org");
    ASSERT_EQ(Queries().size(), 3u);
    EXPECT_EQ(Queries()[2], "ok cmd=register&mail=x%2By%25z%23@m.org&name=A%26b%3Dc&os=Win32&salt=N");
    EXPECT_STREQ(lb.GetOnlineId().c_str(), "x+y%z#@m.org"); // the reply echoes the decoded texts
    EXPECT_STREQ(lb.GetPlayerName().c_str(), "A&b=c");

    EXPECT_FALSE(lb.Unregister());
    EXPECT_FALSE(lb.HasOnlineId());
    EXPECT_TRUE(lb.Unregister());
    EXPECT_EQ(Queries().size(), 3u);
}

TEST_F(ScoreService, RegisterDropsTheIdentityOnlyWhenTheServiceCannotBeReached) {
    struct Case {
        std::string base;
        bool kept;     // the online identity
        bool mailKept; // the mail in the settings
    } cases[] = {
        {"http://127.0.0.1:1", false, false},           // nothing listens
        {server.BaseAddress("redirect"), false, false}, // a redirect to a file is refused
        {server.BaseAddress("500"), true, true},        // an error page is a reply: a passing fault keeps the identity
        {server.BaseAddress("garbage"), true, true},
        // No service set up (or none a request can go to): nothing to register with, so no identity; the mail the
        // player typed stays for when one is set up.
        {"", false, true},
        {"http://", false, true},
    };
    for (const Case &c : cases) {
        lb.Unregister();
        settings.SetValue(Leaderboards::kMailSetting, "");
        settings.SetValue(Leaderboards::kServerSetting, c.base.c_str());
        const size_t sent = Queries().size();
        lb.Register("Bob", "a@b.c");
        EXPECT_EQ(lb.HasOnlineId(), c.kept) << c.base;
        EXPECT_STREQ(settings.GetValue("online_score_mail").c_str(), c.mailKept ? "a@b.c" : "") << c.base;
        EXPECT_STREQ(lb.GetPlayerName().c_str(), "Bob") << c.base;
        if (!lb.HasService())
            EXPECT_EQ(Queries().size(), sent) << c.base;
    }
}

// Without a service the mail waits in the settings: calling again with the same name and mail (as every visit of
// the login does) changes nothing and leaves the scores file unchanged; another mail or name is a change.
TEST_F(ScoreService, RegisterWithoutAServiceComparesWithTheStoredMail) {
    settings.SetValue(Leaderboards::kServerSetting, "");
    lb.Register("Bob", "a@b.c");
    EXPECT_TRUE(lb.IsDirty());
    EXPECT_FALSE(lb.HasOnlineId());
    EXPECT_STREQ(settings.GetValue(Leaderboards::kMailSetting).c_str(), "a@b.c");
    const struct {
        const char *name;
        const char *mail;
        bool changed;
    } calls[] = {{"Bob", "a@b.c", false},   {"Bob", "a@b.c", false},  {"Bob", "new@b.c", true},
                 {"Bob", "new@b.c", false}, {"Ann", "new@b.c", true}, {"Ann", "new@b.c", false}};
    for (const auto &call : calls) {
        SCOPED_TRACE(std::string(call.name) + " " + call.mail);
        lb.SetDirty(false);
        lb.Register(call.name, call.mail);
        EXPECT_EQ(lb.IsDirty(), call.changed);
        EXPECT_FALSE(lb.HasOnlineId());
        EXPECT_STREQ(settings.GetValue(Leaderboards::kMailSetting).c_str(), call.mail);
        EXPECT_STREQ(lb.GetPlayerName().c_str(), call.name);
    }
    EXPECT_TRUE(Queries().empty());
}

TEST_F(ScoreService, ReplyIdentityIsCleanedAndCut) {
    UseMode("longid");
    lb.Register("Bob", "a@b.c");
    const QV::StringDyn &id = lb.GetOnlineId();
    EXPECT_EQ(id.GetLength(), Leaderboards::kMaxNameChars);
    EXPECT_EQ(strpbrk(id.c_str(), "\"'\n"), nullptr);
    EXPECT_EQ(lb.GetPlayerName().GetLength(), Leaderboards::kMaxNameChars);
}

// The longest name the login field takes, in three-byte letters (64 x "€", 192 bytes): registered, sent, echoed by
// the service, and stored in a table row, byte for byte.
TEST_F(ScoreService, LongestNameOfThreeByteLettersIsSentAndStoredWhole) {
    std::string name;
    for (unsigned i = 0; i < Leaderboards::kMaxNameChars; ++i)
        name += "\xE2\x82\xAC";
    lb.Register(name.c_str(), "a@b.c");
    EXPECT_EQ(Queries(), (std::vector<std::string>{"ok cmd=register&mail=a@b.c&name=" + name + "&os=Win32&salt=N"}));
    EXPECT_EQ(std::string(lb.GetPlayerName().c_str()), name);
    Leaderboard_Score s = NewScore(99999);
    lb.SubmitScore(1, s, nullptr, false); // the player's name
    ASSERT_NE(normal->GetEntry(1, true), nullptr);
    EXPECT_EQ(std::string(normal->GetEntry(1, true)->GetName()), name);
}

TEST_F(ScoreService, FetchFillsAndSortsTheOnlineList) {
    lb.SetOnlineId("a@b.c");
    lb.RequestOnlineList(normal); // time range 0 goes out as 1
    EXPECT_EQ(Queries(),
              (std::vector<std::string>{"ok cmd=xml&leaderboard=SkimwingNormal&start=1&count=25&timerange=1&mail=a@b.c"
                                        "&os=Win32&salt=N"}));
    ASSERT_TRUE(lb.SetTimeRange(3)); // clears the lists
    const char *expected[] = {"Al", "Bo & co", "Cy"};
    for (unsigned r = 1; r <= 3; ++r) {
        QV::Leaderboard_TableEntry *e = normal->GetEntry(r, false);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->GetName(), expected[r - 1]);
        EXPECT_FALSE(e->IsTemporary());
    }
    EXPECT_EQ(normal->GetEntry(4, false), nullptr);
    ASSERT_EQ(Queries().size(), 2u);
    EXPECT_NE(Queries()[1].find("&timerange=3&"), std::string::npos);
    EXPECT_EQ(normal->GetLocalCount(), 2u); // the local list is untouched
    EXPECT_STREQ(normal->GetEntry(1, true)->GetName(), "Ada");

    // No identity, or no URL name: nothing is asked.
    QV::Leaderboard_Table *unnamed = lb.AddTable(7, "X", "", 1, 64);
    lb.RequestOnlineList(unnamed);
    lb.RequestOnlineList(nullptr);
    lb.SetOnlineId("");
    lb.GetTable(0)->GetEntry(1, false);
    EXPECT_EQ(Queries().size(), 2u);
}

TEST_F(ScoreService, ANestedFetchReturnsAtOnce) {
    struct Nester {
        Leaderboards *lb;
        QV::Leaderboard_Table *other;
        int calls = 0;
        void OnList(QV::Leaderboard_Table *) {
            ++calls;
            lb->RequestOnlineList(other);
        }
    } nester{&lb, lb.GetTable(0)};
    lb.SetOnlineListCallback(QV::Closure_1<QV::Leaderboard_Table *>(&nester, &decltype(nester)::OnList));
    lb.SetOnlineId("a@b.c");
    lb.RequestOnlineList(normal);
    EXPECT_GE(nester.calls, 1);
    EXPECT_EQ(Queries().size(), 1u);
    EXPECT_EQ(lb.GetTable(0)->GetOnlineCount(), 0u);
}

TEST_F(ScoreService, FaultyRepliesStayBoundedAndAskOnlyOnce) {
    struct Case {
        const char *mode;
        QV::Leaderboard_Table *table;
        unsigned rows;    // online rows afterwards (a placeholder counts)
        bool placeholder; // the only row is the placeholder the game does not show
    } cases[] = {
        {"500", normal, 1, true},     {"garbage", normal, 1, true}, {"big", normal, 1, true},
        {"cut", normal, 1, true},     {"empty", normal, 1, true},   {"redirect", normal, 1, true},
        {"rows", normal, 256, false}, {"noterm", normal, 3, false}, {"entry", normal, 3, false},
        {"hop", normal, 3, false},    {"nan", floats, 5, false},
    };
    lb.SetOnlineId("a@b.c");
    ASSERT_TRUE(lb.SetTimeRange(1));
    for (const Case &c : cases) {
        UseMode(c.mode);
        lb.SetTimeRange(0);
        lb.SetTimeRange(1);
        size_t before = Queries().size();
        auto start = std::chrono::steady_clock::now();
        for (unsigned frame = 0; frame < 5; ++frame)
            for (unsigned r = 1; r <= 10; ++r)
                c.table->GetEntry(r, false);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 12.0) << c.mode;
        EXPECT_EQ(Queries().size() - before, std::string(c.mode) == "hop" ? 2u : 1u) << c.mode;
        EXPECT_EQ(c.table->GetOnlineCount(), c.rows) << c.mode;
        if (c.placeholder) {
            EXPECT_TRUE(c.table->GetEntry(1, false)->IsTemporary()) << c.mode;
        }
        EXPECT_EQ(normal->GetLocalCount(), 2u) << c.mode; // replies never write local rows
        EXPECT_EQ(QV::GetProtectedTextKey(), QV::AppIdentity.containerKey) << c.mode;
    }

    // The float table's numbers come first, best first, and the NaN rows last.
    ASSERT_EQ(floats->GetOnlineCount(), 5u);
    float f[3];
    ASSERT_NE(floats->GetEntry(5, false), nullptr);
    for (unsigned r = 1; r <= 3; ++r)
        f[r - 1] = floats->GetEntry(r, false)->GetScore().GetFloat();
    EXPECT_EQ(f[0], 4.0f);
    EXPECT_EQ(f[1], 2.5f);
    EXPECT_EQ(f[2], 1.5f);
    EXPECT_TRUE(std::isnan(floats->GetEntry(4, false)->GetScore().GetFloat()));
    EXPECT_TRUE(std::isnan(floats->GetEntry(5, false)->GetScore().GetFloat()));
    // The long list keeps its best rows, in order.
    UseMode("rows");
    lb.SetTimeRange(2);
    ASSERT_NE(normal->GetEntry(256, false), nullptr);
    EXPECT_EQ(normal->GetEntry(1, false)->GetScore().value, 100000u);
    EXPECT_EQ(normal->GetEntry(256, false)->GetScore().value, 100000u - 255);
}

TEST_F(ScoreService, ASilentServiceTimesOut) {
    UseMode("delay");
    lb.SetOnlineId("a@b.c");
    auto start = std::chrono::steady_clock::now();
    lb.Register("Bob", "b@b.c");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 12.0); // the receive time-out (4 s) ends it long before the server's 20 s
    EXPECT_GE(seconds, 3.0);
    EXPECT_FALSE(lb.HasOnlineId());
}

TEST_F(ScoreService, PackageIsUrlSafeAndDecodesUnderTheRequestKey) {
    // Bytes chosen so that standard Base64 of the container holds '+' and '/'.
    QV::StringDyn package;
    for (int salt = 0; salt < 64; ++salt) {
        std::string query = "cmd=add&leaderboard=\xfb\xff\xfe&score=" + std::to_string(salt);
        QV::EncodeScorePackage(package, query.c_str(), Leaderboards::kDefaultRequestKey);
        ASSERT_GT(package.GetLength(), 0u);
        for (const char *p = package.c_str(); *p; ++p)
            ASSERT_TRUE(isalnum((unsigned char)*p) || *p == '-' || *p == '_' || *p == '=') << package.c_str();
        EXPECT_EQ(package.GetLength() % 4, 0u);
    }
    EXPECT_EQ(QV::GetProtectedTextKey(), QV::AppIdentity.containerKey);
}

TEST_F(ScoreService, ShowCenterOpensTheTablePage) {
    QV::Platform::ProcessLauncher launcher = QV::Platform::SetProcessLauncher(RecordLaunch);
    QV::Platform::HostProbe probe = QV::Platform::SetHostProbe(AlwaysReachable);
    QV::ResetOnlineState();
    g_opened.clear();
    lb.ShowCenter(0xFFFFFFFF); // the achievements screen's id: no table, nothing opens
    EXPECT_TRUE(g_opened.empty());
    lb.ShowCenter(1);
    QV::LocaleManager::Instance().SetString(QV::StringHash("crestboard_css"), "dark.css");
    lb.ShowCenter(1);
    QV::LocaleManager::Instance().Clear();
    const std::string page = server.BaseAddress("ok") + "/crestboard.php?cmd=show&leaderboard=SkimwingNormal"
                                                        "&start=1&count=25&nav=1";
    EXPECT_EQ(g_opened, (std::vector<std::string>{page, page + "&css=dark.css"}));
    EXPECT_TRUE(Queries().empty());
    QV::Platform::SetProcessLauncher(launcher);
    QV::Platform::SetHostProbe(probe);
    QV::ResetOnlineState();
}

TEST(ScoreServiceAddress, NeedsHttpOrHttpsAndAHost) {
    struct Case {
        const char *base;
        bool valid;
    } cases[] = {
        {"http://example.org", true},
        {"https://example.org/scores", true},
        {"HTTP://127.0.0.1:8080", true},
        {"http://user@host", true},
        {"http://[::1]:80/x", true},
        {"http://host:1", true},
        {"http://host:65535/x", true},
        {"http://user:pw@host:8080", true},
        {"", false},
        {"http://", false},
        {"https://", false},
        {"http:///crestboard", false},
        {"http://:8080/x", false},
        {"http://user@/x", false},
        {"http://?q", false},
        {"http://#f", false},
        {"http://[]/x", false},
        {"http://[::1", false},
        {"http:// /x", false},
        // The script's path would land in a query or a fragment.
        {"http://host?x", false},
        {"http://host#f", false},
        {"http://host/scores?x=1", false},
        {"http://host/scores#top", false},
        // Blanks and control bytes anywhere in the base.
        {"http://[ ]", false},
        {"http://host/a b", false},
        {"http://host/\tx", false},
        {"http://host\x7f", false},
        {"http://host/\x7f", false},
        {"http://host/\x01", false},
        // A port is 1-65535 in digits.
        {"http://host: 80", false},
        {"http://host:abc", false},
        {"http://host:", false},
        {"http://host:0", false},
        {"http://host:65536", false},
        {"http://host:99999999999", false},
        {"http://host:-1", false},
        {"http://host:8o", false},
        {"http://[::1]:x", false},
        {"http://[::1]junk", false},
        {"ftp://example.org", false},
        {"file:///etc/passwd", false},
        {"example.org", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QV::IsValidServiceAddress(c.base), c.valid) << c.base;
    EXPECT_FALSE(QV::IsValidServiceAddress(nullptr));
}

TEST_F(ScoreService, ABaseWithoutAHostSendsAndOpensNothing) {
    QV::Platform::ProcessLauncher launcher = QV::Platform::SetProcessLauncher(RecordLaunch);
    QV::Platform::HostProbe probe = QV::Platform::SetHostProbe(AlwaysReachable);
    QV::ResetOnlineState();
    for (const char *base : {"http://", "https://", "http:///"}) {
        SCOPED_TRACE(base);
        g_opened.clear();
        settings.SetValue(Leaderboards::kServerSetting, base);
        lb.Register("Bob", "a@b.c"); // nothing reaches a service: the identity is dropped
        EXPECT_FALSE(lb.HasOnlineId());
        EXPECT_FALSE(QV::SendRequest(&lb, true, "cmd=xml&mail=%s", "a@b.c"));
        lb.ShowCenter(1);
        EXPECT_TRUE(g_opened.empty());
    }
    EXPECT_TRUE(Queries().empty());
    QV::Platform::SetProcessLauncher(launcher);
    QV::Platform::SetHostProbe(probe);
}
