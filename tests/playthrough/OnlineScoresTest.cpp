// Online scores as a player meets them, through the program's own host (`TKPW_MainForm1`) on SDL's X11 driver under
// an Xvfb server with a window manager; presses and typed text go through SDL's event queue.
//  - Without a score service (the default): the welcome's Online scores box opens the login, which says in one line,
//    in a player's words, that online scores are off because no score server is set up (and sends the player to no
//    developer's document); the name and the mail typed there survive Done (in the settings and in
//    the fields of the next login); the box stays unticked and the setting "useonlinescores" says the same. The
//    online list of the scores is empty and says the same line.
//  - With the loopback score service set: the login shows no such line, Done registers the player, the box is ticked
//    and the setting agrees, and the online list shows the service's rows.
#include "tests/online/OnlineTestSupport.h"
#include "tests/playthrough/Player.h"
#include "tests/support/TextFiles.h"

#include "foundation/Locale.h"
#include "game/HighscoreScreens.h"

#include <algorithm>

namespace {

using namespace Skimwing;
using namespace PlayerTesting;

using TestFiles::ReadText;
using TestFiles::WriteText;

const char kName[] = "Ann";
const char kMail[] = "ann@example.org";

// Pixels of the line's gold (#ffd34a) in the last frame inside an item's drawn rectangle: the panels behind the line
// are deep blue, and nothing else gold stands there.
int GoldInk(Start &start, QV::Layout *layout, const QV::Layout_AnimationItem *item) {
    float rect[4];
    DrawnRect(item, rect);
    int x0, y0, x1, y1, width = 0, height = 0;
    LayoutToWindow(layout, rect[0], rect[1], &x0, &y0);
    LayoutToWindow(layout, rect[2], rect[3], &x1, &y1);
    start.ClientSize(&width, &height);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    QV::Gl().ReadPixels(0, 0, width, height, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, pixels.data());
    int gold = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) {
            const uint8_t *p = &pixels[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4]; // rows bottom-up
            if (p[0] > 200 && p[1] > 160 && p[2] < 110)
                ++gold;
        }
    return gold;
}

std::string Text(Player &player, QV::GameState *screen, const char *variable) {
    const QV::StringDyn *value = player.Main(screen)->GetVariable(variable);
    return value ? value->c_str() : "";
}

// Checks the screen's service line: the variable holds `expected`, and a line that is not empty is drawn (gold ink in
// its item). Where nothing else gold stands in the item's place (`onlyTheLine`), an empty line leaves no ink there.
void CheckNote(Start &start, Player &player, QV::GameState *screen, const std::string &expected, bool onlyTheLine) {
    QV::Layout_AnimationItem *item = player.Item(screen, "online_note_text");
    START_CHECK(item);
    const int ink = GoldInk(start, player.Main(screen), item);
    std::fprintf(stderr, "screen %d: note \"%s\", %d gold pixels\n", screen->GetId(),
                 Text(player, screen, "online_note").c_str(), ink);
    START_CHECK(Text(player, screen, "online_note") == expected);
    if (!expected.empty())
        START_CHECK(ink > 20);
    else if (onlyTheLine)
        START_CHECK(ink == 0);
}

// Presses an empty field of the login and types into it, until the field holds the text.
void Fill(Start &start, Player &player, QV::GameState *login, const char *field, const char *variable,
          const char *text) {
    START_CHECK(Text(player, login, variable).empty());
    player.PressNamed(login, field);
    player.Type(text);
    START_CHECK(start.RunUntil([&] { return Text(player, login, variable) == text; }, 2.0f));
}

// The same walk with and without the service; `withService` says which the start has.
void LoginAndOnlineList(const char *driver, bool withService) {
    Start start("online", driver);
    Player player(start);
    QV::Settings *settings = start.Manager()->GetSettings();
    const std::string note = withService ? "" : QV::LocaleManager::Instance().GetByName("online_no_service").c_str();
    START_CHECK(withService ||
                (note.find("no score server") != std::string::npos && note.find("README") == std::string::npos));

    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    player.Key(SDLK_RETURN);
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    player.Settle();
    QV::GameState *welcome = player.Innermost();
    START_CHECK((settings->GetValue(QV::Leaderboards::kServerSetting).GetLength() != 0) == withService);

    // The welcome's box opens the login.
    player.PressNamed(welcome, "online_off");
    QV::GameState *login = player.Innermost();
    START_CHECK(login->GetId() == ScreenId_Login);
    start.Shot(withService ? "online_login_service" : "online_login_no_service");
    CheckNote(start, player, login, note, true);
    Fill(start, player, login, "username_field", "username", kName);
    Fill(start, player, login, "email_field", "email", kMail);
    player.PressNamed(login, "back");
    START_CHECK(player.Innermost() == welcome);

    // What was typed is kept; the box and the setting agree on whether online scores are on.
    const bool on = LeaderboardHandler::Instance().HasOnline();
    std::fprintf(stderr, "after Done: identity %d, box %s, useonlinescores \"%s\", mail \"%s\"\n", on ? 1 : 0,
                 Text(player, welcome, "useonlinescores_state").c_str(), settings->GetValue("useonlinescores").c_str(),
                 settings->GetValue(QV::Leaderboards::kMailSetting).c_str());
    START_CHECK(on == withService);
    START_CHECK(Text(player, welcome, "useonlinescores_state") == (on ? "1" : "0"));
    START_CHECK(std::string(settings->GetValue("useonlinescores").c_str()) == (on ? "1" : "0"));
    START_CHECK(std::string(settings->GetValue(QV::Leaderboards::kMailSetting).c_str()) == kMail);
    START_CHECK(std::string(settings->GetValue("username").c_str()) == kName);

    if (!withService) {
        // The unticked box opens the login again, with both fields as they were left.
        player.PressNamed(welcome, "online_off");
        login = player.Innermost();
        START_CHECK(login->GetId() == ScreenId_Login);
        START_CHECK(Text(player, login, "username") == kName);
        START_CHECK(Text(player, login, "email") == kMail);
        player.PressNamed(login, "back");
        START_CHECK(player.Innermost() == welcome);
        START_CHECK(std::string(settings->GetValue(QV::Leaderboards::kMailSetting).c_str()) == kMail);
    }

    // The scores' online list: the service's rows, or nothing but the line.
    player.PressNamed(welcome, "back");
    START_CHECK(player.Innermost() == title);
    player.PressNamed(title, "hiscore");
    QV::GameState *scores = player.Innermost();
    START_CHECK(scores->GetId() == ScreenId_Highscores);
    CheckNote(start, player, scores, "", false); // the local list needs no service
    player.PressNamed(scores, "online_off");
    START_CHECK(static_cast<Highscores *>(scores)->IsOnline());
    start.Shot(withService ? "online_list_service" : "online_list_no_service");
    CheckNote(start, player, scores, note, !withService);
    START_CHECK(Text(player, scores, "name0") == (withService ? "Al" : ""));
    // Closing the window saves the settings and ends the loop.
    start.Form()->FormClose();
    START_CHECK(!start.Turn());
    start.Finish();
}

void WithoutAService(const char *driver) {
    LoginAndOnlineList(driver, false);
}
void WithTheLoopbackService(const char *driver) {
    LoginAndOnlineList(driver, true);
}

class OnlineScores : public PlayerFixture {
protected:
    std::string SettingsFile() const { return m_home + "/Hollowmere/Skimwing/dat/settings.dat"; }
};

TEST_P(OnlineScores, WithoutAServiceTheLoginAndTheOnlineListSaySoAndTheMailIsKept) {
    ChildResult result = RunStart(WithoutAService, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
    // The settings the program saved when it closed.
    const std::string saved = ReadText(SettingsFile());
    EXPECT_NE(saved.find(std::string("<online_score_mail value=\"") + kMail + "\"/>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<useonlinescores value=\"0\"/>"), std::string::npos) << saved;
}

TEST_P(OnlineScores, WithAServiceDoneRegistersThePlayerAndTheOnlineListShowsItsRows) {
    OnlineTest::LoopbackScoreServer server;
    ASSERT_TRUE(server.Start());
    // Set up as the README tells a player to: in the settings file, before the start.
    const std::string make = "mkdir -p '" + m_home + "/Hollowmere/Skimwing/dat'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    WriteText(SettingsFile(), "<settings><online_score_server value=\"" + server.BaseAddress("ok") + "\"/></settings>");
    ChildResult result = RunStart(WithTheLoopbackService, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
    const std::vector<std::string> log = server.Log();
    const auto sent = [&](const std::string &start) {
        return std::any_of(log.begin(), log.end(), [&](const std::string &line) { return line.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(sent(std::string("ok cmd=register&mail=") + kMail + "&name=" + kName + "&"));
    EXPECT_TRUE(sent("ok cmd=xml&leaderboard=SkimwingNormal&"));
}

// Under Xvfb with a window manager, where the window system gives the window the input focus as on a desktop.
INSTANTIATE_TEST_SUITE_P(Drivers, OnlineScores, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
