// The whole game as a player gets it, through the program's own host (`TKPW_MainForm1` on the desktop window) with
// the program's own hooks and the staged resources, once on SDL's offscreen driver and once on the X11 driver under
// an Xvfb server the test starts itself. Every start of the program runs in its own process, as a real start would:
//  1. intro (a press skips it) → title → a run on each difficulty, flown into the ground → game over (the score
//     goes into the table of that difficulty) → high scores → back to the title → quit with the title's button;
//  2. a second start shows the three runs in the high scores it read back;
//  3. a start with an audio driver that does not exist plays a run silently and closes like a closed window.
// Pictures of the title, a run and the game over are checked and written into <build>/artefacts/.
#include "tests/playthrough/PlayerStart.h"
#include "tests/support/TextFiles.h"

namespace {

using namespace Skimwing;
using namespace PlayerTesting;
using TestFiles::ReadText;
using TestFiles::WriteText;

bool TableHasRun(QV::Leaderboards *boards, unsigned table, uint32_t atLeast) {
    QV::Leaderboard_Table *scores = boards->GetTable(table);
    if (!scores)
        return false;
    for (unsigned rank = 1; QV::Leaderboard_TableEntry *entry = scores->GetEntry(rank, true); ++rank)
        if (std::string(entry->GetName()) == "You" && entry->GetScore().GetUInt32() >= atLeast)
            return true;
    return false;
}

// Points a run gets as coins would bring them, different per difficulty so each run ranks in the top ten.
uint32_t PointsFor(int difficulty) {
    return 5000u + 1000u * uint32_t(difficulty);
}

void FirstStart(const char *driver) {
    Start start("first", driver);
    QV::GameManager *manager = start.Manager();
    for (unsigned table = 0; table < 3; ++table)
        START_CHECK(!TableHasRun(manager->GetLeaderboards(), table, 0));
    QV::GameState *title = start.ToTitle();
    start.Wait(4.0f); // the voxel text scrolls in
    const PictureLook titleLook = start.Shot("title");
    CheckDrawn(titleLook);
    START_CHECK(titleLook.skyShare > 0.1); // the title stands in front of a daylight sky

    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    START_CHECK(game);
    double runBrightness = 0.0;
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        std::fprintf(stderr, "%s: a run on difficulty %d\n", driver, difficulty);
        manager->GetSettings()->SetInt("difficulty", difficulty);
        Start::Click(title, "play_click");
        START_CHECK(start.RunUntil([&] { return start.Settled(game); }, 10.0f));
        START_CHECK(Statistics::Instance().GetDifficulty() == difficulty);
        start.Press();
        Statistics::Instance().AddPoints(PointsFor(difficulty), true);
        if (difficulty == 0) {
            start.Wait(1.0f);
            const PictureLook run = start.Shot("run");
            CheckDrawn(run);
            runBrightness = run.brightness;
            START_CHECK(run.dominant != titleLook.dominant || run.busyCells != titleLook.busyCells);
        }
        START_CHECK(start.RunUntil([&] { return start.ChildSettled(game, ScreenId_GameOver); }, 180.0f));
        QV::GameState *gameOver = game->GetChildren().GetCurrent();
        const uint32_t score = Statistics::Instance().GetScore();
        START_CHECK(score >= PointsFor(difficulty));
        START_CHECK(Start::Var(gameOver, "score") == std::to_string(score));
        START_CHECK(TableHasRun(manager->GetLeaderboards(), unsigned(difficulty), PointsFor(difficulty)));
        if (difficulty == 0) {
            const PictureLook over = start.Shot("gameover");
            CheckDrawn(over);
            // The game over's panel and dimmed backdrop stand over the run's last frame.
            START_CHECK(over.brightness < runBrightness * 0.8);
        }
        // The high scores from the game over show the run's table.
        Start::Click(gameOver, "hiscores_click");
        START_CHECK(start.RunUntil([&] { return start.ChildSettled(gameOver, ScreenId_Highscores); }, 10.0f));
        QV::GameState *scores = gameOver->GetChildren().GetCurrent();
        START_CHECK(Start::Var(scores, "dif_state") == std::to_string(difficulty));
        Start::Click(scores, "back_click");
        START_CHECK(start.RunUntil([&] { return Start::NoChild(gameOver); }, 10.0f));
        // Back to the title.
        Start::Click(gameOver, "back_click");
        START_CHECK(start.RunUntil([&] { return start.Settled(title) && Start::NoChild(title); }, 10.0f));
    }
    start.QuitFromTitle(title);
}

void SecondStart(const char *driver) {
    Start start("second", driver);
    QV::GameState *title = start.ToTitle();
    // The scores of the first start were read back, each in its own table, and the high scores show them.
    for (unsigned table = 0; table < 3; ++table)
        START_CHECK(TableHasRun(start.Manager()->GetLeaderboards(), table, PointsFor(int(table))));
    Start::Click(title, "hiscore_click");
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Highscores); }, 10.0f));
    QV::GameState *scores = title->GetChildren().GetCurrent();
    for (int table = 0; table < 3; ++table) {
        scores->GetLayout(QV::GameStateLayout_Main)->SetVariableInt("dif_state", table);
        START_CHECK(start.Turn());
        bool shown = false;
        for (int row = 0; row < 10; ++row)
            shown |= Start::Var(scores, ("name" + std::to_string(row)).c_str()).find("You") != std::string::npos;
        START_CHECK(shown);
    }
    Start::Click(scores, "back_click");
    START_CHECK(start.RunUntil([&] { return Start::NoChild(title); }, 10.0f));

    // Full screen off from the options' check box, pressed as a player does: a window of its own size (no position
    // was saved while in full screen, so the 1024 x 768 one; the offscreen driver's windows keep theirs), and the
    // picture fills it. The offscreen driver's window never was full screen: its box is unticked, so the press asks
    // for full screen again, which that window cannot take.
    Start::Click(title, "options_click");
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Options); }, 10.0f));
    QV::GameState *options = title->GetChildren().GetCurrent();
    const bool offscreen = std::string(driver) == "offscreen";
    START_CHECK(std::string(start.Manager()->GetSettings()->GetValue("fullscreen").c_str()) == "1");
    START_CHECK(Start::Var(options, "fullscreen_state") == (offscreen ? "0" : "1"));
    start.PressItem(options, "fullscreen_off");
    START_CHECK(std::string(start.Manager()->GetSettings()->GetValue("fullscreen").c_str()) == (offscreen ? "1" : "0"));
    START_CHECK(Start::Var(options, "fullscreen_state") == "0");
    // The window system answers in its own time: turns at 60 a second until the window has its size.
    int width = 0, height = 0;
    start.RunUntil(
        [&] {
            start.ClientSize(&width, &height);
            return width == (offscreen ? 960 : 1024) && height == (offscreen ? 640 : 768);
        },
        2.0f, 1);
    START_CHECK(width == (offscreen ? 960 : 1024) && height == (offscreen ? 640 : 768));
    CheckDrawn(start.Shot("windowed"));
    Start::Click(options, "back_click");
    START_CHECK(start.RunUntil([&] { return Start::NoChild(title); }, 10.0f));
    start.QuitFromTitle(title);
}

// Full screen off and on again with the options' check box: each way the window has the size it should and the
// picture fills it.
void FullScreenStart(const char *driver) {
    Start start("fullscreen", driver);
    QV::GameState *title = start.ToTitle();
    QV::Settings *settings = start.Manager()->GetSettings();
    start.PressItem(title, "options");
    START_CHECK(start.ChildSettled(title, ScreenId_Options));
    QV::GameState *options = title->GetChildren().GetCurrent();
    const bool offscreen = std::string(driver) == "offscreen";
    for (int round = 0; round < 2; ++round) {
        const bool wasOn = std::string(settings->GetValue("fullscreen").c_str()) == "1";
        start.PressItem(options, "fullscreen_off");
        // The box shows the window. The offscreen driver has no full screen: its window stays windowed, the form
        // says so, and the box stays unticked, so every press asks for full screen again (the kept wish stays on).
        START_CHECK(std::string(settings->GetValue("fullscreen").c_str()) == (wasOn && !offscreen ? "0" : "1"));
        START_CHECK(Start::Var(options, "fullscreen_state") == (!wasOn && !offscreen ? "1" : "0"));
        START_CHECK(start.Form()->IsFullScreen() == (!wasOn && !offscreen));
        // The window system answers in its own time: turns at 60 a second until the window has the size it should.
        int width = 0, height = 0;
        start.RunUntil(
            [&] {
                start.ClientSize(&width, &height);
                return offscreen || (wasOn ? width == 1024 && height == 768 : width == 1280 && height == 800);
            },
            2.0f, 1);
        std::fprintf(stderr, "%s: full screen %s, window %d x %d\n", driver, wasOn ? "off" : "on", width, height);
        if (!offscreen) {
            // Xvfb's screen is 1280 x 800.
            if (wasOn)
                START_CHECK(width == 1024 && height == 768);
            else
                START_CHECK(width == 1280 && height == 800);
        }
        CheckDrawn(start.Shot(wasOn ? "fullscreen_off" : "fullscreen_on"));
    }
    start.PressItem(options, "back");
    START_CHECK(Start::NoChild(title));
    start.QuitFromTitle(title);
}

void SilentStart(const char *driver) {
    Start start("silent", driver);
    QV::GameState *title = start.ToTitle();
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    START_CHECK(game);
    Start::Click(title, "play_click");
    START_CHECK(start.RunUntil([&] { return start.Settled(game); }, 10.0f));
    start.Press();
    start.Wait(2.0f);
    // Closing the window mid-run saves and ends the loop.
    start.Form()->FormClose();
    START_CHECK(!start.Turn());
    start.Finish();
}

// ---- Starts on a damaged copy of the resources: each ends the child with the form's exit status.

// A start whose program must stop by itself before its first screen shows: it ends within a few turns.
void StopsAtStart(const char *driver) {
    QV::Platform::SetClockFunction(FakeNow);
    QV::Platform::SetSleepFunction(NoSleep);
    QV::HostWindow *window = QV::CreateDesktopHostWindow();
    QV::TKPW_MainForm1 *form = new QV::TKPW_MainForm1(window);
    START_CHECK(!form->IsClosed());
    form->FormShow();
    bool ended = false;
    for (int i = 0; i < 60 && !ended; ++i) {
        g_now += 16666667;
        ended = !form->RunTurn();
    }
    START_CHECK(ended);
    const int status = form->GetExitStatus();
    delete form;
    delete window;
    std::fflush(nullptr);
    _exit(status);
}

// The intro shows; the title that a press opens cannot be entered, and the program stops.
void StopsAtTheTitle(const char *driver) {
    Start start("damaged", driver);
    QV::GameState *intro = start.Screen(ScreenId_Intro);
    START_CHECK(intro && start.RunUntil([&] { return start.Settled(intro); }, 5.0f));
    start.Press();
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i)
        ended = !start.Turn();
    START_CHECK(ended);
    const int status = start.Form()->GetExitStatus();
    start.Finish();
    std::fflush(nullptr);
    _exit(status);
}

// The title works; the in-game screen cannot be entered and the title comes back, working: its options open, and
// its quit button still ends the program normally.
void PlayReturnsToTheTitle(const char *driver) {
    Start start("damaged", driver);
    QV::GameState *title = start.ToTitle();
    QV::GameState *game = start.Screen(ScreenId_Game);
    START_CHECK(game);
    start.Manager()->ChangeState(ScreenId_Game); // what the title's play button asks for
    START_CHECK(
        start.RunUntil([&] { return start.Top() == game || start.Manager()->GetStates().IsSwitchPending(); }, 5.0f));
    START_CHECK(start.RunUntil([&] { return start.Settled(title) && Start::NoChild(title); }, 10.0f));
    START_CHECK(!title->IsInert());
    start.Wait(0.5f);
    CheckDrawn(start.Shot("back_at_the_title"));
    start.QuitFromTitle(title); // closes the form, too: the manager tells how the program ended
    std::fflush(nullptr);
    _exit(start.Manager()->HasFailed() ? 1 : 0);
}

// A screen opened from the title cannot be entered: it closes at once and the title goes on working (its quit button
// ends the program normally).
void ChildReturnsToTheTitle(const char *driver, const char *button, int id) {
    Start start("damaged", driver);
    QV::GameState *title = start.ToTitle();
    QV::GameState *child = title->GetChildren().Find(id);
    START_CHECK(child);
    start.PressItem(title, button);
    START_CHECK(start.RunUntil([&] { return title->GetChildren().GetPrevious() == child; }, 5.0f));
    START_CHECK(start.RunUntil([&] { return start.Settled(title) && Start::NoChild(title); }, 5.0f));
    START_CHECK(!title->IsInert());
    start.QuitFromTitle(title);
    std::fflush(nullptr);
    _exit(start.Manager()->HasFailed() ? 1 : 0);
}
void OptionsReturnToTheTitle(const char *driver) {
    ChildReturnsToTheTitle(driver, "options", ScreenId_Options);
}
void ScoresReturnToTheTitle(const char *driver) {
    ChildReturnsToTheTitle(driver, "hiscore", ScreenId_Highscores);
}
void AchievementsReturnToTheTitle(const char *driver) {
    ChildReturnsToTheTitle(driver, "achievements", ScreenId_Achievements);
}

// A run ends in a game over that cannot be shown: the run's score is kept and the title comes back, working.
void GameOverReturnsToTheTitle(const char *driver) {
    Start start("damaged", driver);
    QV::GameState *title = start.ToTitle();
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    START_CHECK(game);
    start.Manager()->GetSettings()->SetInt("difficulty", 1);
    start.PressItem(title, "play");
    START_CHECK(start.RunUntil([&] { return start.Settled(game); }, 10.0f));
    start.Press();
    Statistics::Instance().AddPoints(PointsFor(1), true);
    START_CHECK(start.RunUntil([&] { return start.Settled(title) && Start::NoChild(title); }, 180.0f));
    START_CHECK(!title->IsInert());
    START_CHECK(TableHasRun(start.Manager()->GetLeaderboards(), 1, PointsFor(1)));
    start.QuitFromTitle(title);
    std::fflush(nullptr);
    _exit(start.Manager()->HasFailed() ? 1 : 0);
}

// The game runs with the damage (texts without a locale or a font, no welcome): it shows the title with nothing open
// over it and quits normally.
void RunsToTheTitle(const char *driver) {
    Start start("damaged", driver);
    QV::GameState *title = start.ToTitle();
    START_CHECK(start.RunUntil([&] { return Start::NoChild(title); }, 5.0f));
    start.QuitFromTitle(title);
    std::fflush(nullptr);
    _exit(start.Manager()->HasFailed() ? 1 : 0);
}

// The lines of the error stream that name a file of the installation (the harness's own lines are left out).
std::vector<std::string> FileLines(const std::string &log) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.compare(0, 6, "./res/") == 0 || line.compare(0, 4, "res/") == 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

struct Damage {
    const char *what;
    const char *file;           // the damaged file, under res/
    long keep;                  // -1: removed; else the bytes kept from its start
    void (*body)(const char *); // what the start does
    int status;                 // the start's exit status
    const char *problem;        // the one line's text after "./res/<file>: "
};

// Each damage of the installation, with the start that meets it.
const Damage kDamages[] = {
    {"no resource list", "res.xml", -1, StopsAtStart, 1, "resource list missing"},
    {"no resource folder", "", -1, StopsAtStart, 1, "resource list missing"},
    {"intro layout truncated", "layout_intro.xml", 300, StopsAtStart, 1,
     "layout damaged: the file ends inside the document (truncated?)"},
    {"title layout truncated", "layout_title.xml", 2000, StopsAtTheTitle, 1,
     "layout damaged: the file ends inside the document (truncated?)"},
    {"no bird model", "vxl_bird1.vox", -1, PlayReturnsToTheTitle, 0, "voxel model missing"},
    {"no bomb model", "bomb.vox", -1, PlayReturnsToTheTitle, 0, "voxel model missing"},
    {"hill colours truncated", "hillcol1.png", 60, PlayReturnsToTheTitle, 0,
     "colour strip damaged: not a PNG of one row of colours"},
    {"game-over layout truncated", "layout_gameover.xml", 1500, GameOverReturnsToTheTitle, 0,
     "layout damaged: the file ends inside the document (truncated?)"},
    {"options layout truncated", "layout_options.xml", 1500, OptionsReturnToTheTitle, 0,
     "layout damaged: the file ends inside the document (truncated?)"},
    {"high scores layout truncated", "layout_highscores.xml", 1500, ScoresReturnToTheTitle, 0,
     "layout damaged: the file ends inside the document (truncated?)"},
    {"achievements layout truncated", "layout_achievements.xml", 1500, AchievementsReturnToTheTitle, 0,
     "layout damaged: the file ends inside the document (truncated?)"},
    {"welcome layout truncated", "layout_welcome.xml", 1500, RunsToTheTitle, 0,
     "layout damaged: the file ends inside the document (truncated?)"},
    {"no locale", "locale_en.xml", -1, RunsToTheTitle, 0, "locale missing: every text stays empty"},
    {"no font", "dejavusans.ttf", -1, RunsToTheTitle, 0, "font missing"},
};

// The installation copied into the data home with one file damaged, a start in it for each damage: the start ends
// or goes on as the damage allows, and its error stream names the damaged file once, in one line.
void StartDamagedInstallations(const std::string &home, const char *driver,
                               const std::map<std::string, std::string> &env, const Damage *begin, const Damage *end) {
    const std::string staged = QV_STAGED_RES;
    for (const Damage *d = begin; d != end; ++d) {
        const Damage &c = *d;
        SCOPED_TRACE(c.what);
        const std::string folder = home + "/install";
        const std::string copy =
            "rm -rf '" + folder + "' && mkdir -p '" + folder + "' && cp -r '" + staged + "' '" + folder + "/res'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        const std::string target = folder + "/res/" + c.file;
        if (c.keep < 0) {
            const std::string remove = "rm -rf '" + target + "'";
            ASSERT_EQ(std::system(remove.c_str()), 0);
        } else {
            const std::string whole = ReadText(target);
            ASSERT_GT(whole.size(), size_t(c.keep));
            WriteText(target, whole.substr(0, size_t(c.keep)));
        }
        const std::string log = home + "/errors.txt";
        const ChildResult result = RunStart(c.body, driver, env, folder, log);
        const std::string said = ReadText(log);
        EXPECT_TRUE(result.exited) << said;
        EXPECT_EQ(result.code, c.status) << said;
        const std::string named = std::string(c.file).empty() ? "res.xml" : c.file;
        EXPECT_EQ(FileLines(said), std::vector<std::string>{"./res/" + named + ": " + c.problem}) << said;
    }
}

// The damages of the files a start or a run needs come first; those of the menus and the texts, after which the game
// goes on to the title, start at kFirstMenuDamage. Two cases, so that the halves run side by side.
constexpr size_t kFirstMenuDamage = 7;

using Playthrough = PlayerFixture;
using PlaythroughFullScreenByHand = PlayerFixture;
// What a damaged file does holds at any size: the small display.
class PlaythroughDamaged : public PlayerFixture {
protected:
    PlaythroughDamaged() : PlayerFixture(kSmallDisplay) {}
};

TEST_P(PlaythroughFullScreenByHand, TheCheckBoxSwitchesItOffAndOnAndThePictureFillsTheWindow) {
    ChildResult result = RunStart(FullScreenStart, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

INSTANTIATE_TEST_SUITE_P(Drivers, PlaythroughFullScreenByHand, ::testing::Values("offscreen", "x11", "x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST_P(Playthrough, RunsOnEachDifficultyKeepsTheScoresAndPlaysWithoutSound) {
    const char *driver = GetParam();
    ChildResult first = RunStart(FirstStart, driver, m_env);
    ASSERT_TRUE(first.exited && first.code == 0) << "first start: " << first.code;
    const std::string data = m_home + "/Hollowmere/Skimwing/dat/";
    struct stat info;
    EXPECT_EQ(stat((data + "leaderboards.dat").c_str(), &info), 0);
    EXPECT_EQ(stat((data + "settings.dat").c_str(), &info), 0);

    ChildResult second = RunStart(SecondStart, driver, m_env);
    EXPECT_TRUE(second.exited && second.code == 0) << "second start: " << second.code;

    std::map<std::string, std::string> silent = m_env;
    silent["ALSOFT_DRIVERS"] = "no_such_driver";
    ChildResult quiet = RunStart(SilentStart, driver, silent);
    EXPECT_TRUE(quiet.exited && quiet.code == 0) << "silent start: " << quiet.code;
}

TEST_P(PlaythroughDamaged, InstallationNamesTheFileAndNeverLeavesABlackWindow) {
    StartDamagedInstallations(m_home, GetParam(), m_env, kDamages, kDamages + kFirstMenuDamage);
}

TEST_P(PlaythroughDamaged, MenuLayoutLocaleOrFontIsNamedAndTheGameGoesOn) {
    StartDamagedInstallations(m_home, GetParam(), m_env, kDamages + kFirstMenuDamage, std::end(kDamages));
}

INSTANTIATE_TEST_SUITE_P(Drivers, Playthrough, ::testing::Values("offscreen", "x11"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Drivers, PlaythroughDamaged, ::testing::Values("offscreen", "x11"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
