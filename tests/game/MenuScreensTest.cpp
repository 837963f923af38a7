// The menu screens' rules without a window: achievement thresholds, the in-game goals panel, the difficulty tables
// and their built-in rows, submissions by difficulty, the player's best per difficulty in the settings, the options'
// quality slider; and, with the real game manager on SDL's offscreen driver, what the game over and the title say
// when the run's save fails.
#include "game/MenuScreens.h"
#include "app/GameManager.h"
#include "assets/Resources.h"
#include "foundation/AppIdentity.h"
#include "foundation/Files.h"
#include "foundation/ProtectedText.h"
#include "foundation/Settings.h"
#include "game/AchievementHandler.h"
#include "game/HighscoreScreens.h"
#include "game/ScreenIds.h"
#include "game/Statistics.h"
#include "game/Test2.h"
#include "graphics/Context.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "online/Leaderboard.h"
#include "online/Leaderboards.h"
#include "platform/Window.h"
#include "tests/game/GameTestHarness.h"
#include "tests/support/ScreenQueries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

namespace {

using Skimwing::AchievementHandler;
using Skimwing::LeaderboardHandler;
using Skimwing::Statistics;

TEST(MenuScreensAchievements, PlayedCounterIsStrictTheOthersReachAtTheirThreshold) {
    Statistics stats(nullptr);
    struct Case {
        unsigned runs;
        bool play5, play25;
    } cases[] = {{5, false, false}, {6, true, false}, {25, true, false}, {26, true, true}};
    unsigned runs = 0;
    for (const Case &c : cases) {
        while (runs < c.runs) {
            stats.Reset();
            ++runs;
        }
        EXPECT_EQ(AchievementHandler::IsReached(0, stats), c.play5) << c.runs;
        EXPECT_EQ(AchievementHandler::IsReached(1, stats), c.play25) << c.runs;
    }
    // Score thresholds, one below and at each.
    const uint32_t thresholds[] = {9999, 99999, 999999, 9999999, 99999999, 199999999};
    for (uint32_t i = 0; i < 6; ++i) {
        Statistics s(nullptr);
        s.Reset();
        s.AddPoints(thresholds[i] - 1, true);
        EXPECT_FALSE(AchievementHandler::IsReached(14 + i, s)) << thresholds[i];
        s.AddPoints(1, true);
        EXPECT_TRUE(AchievementHandler::IsReached(14 + i, s)) << thresholds[i];
    }
    EXPECT_FALSE(AchievementHandler::IsReached(20, stats));
    EXPECT_FALSE(AchievementHandler::IsReached(0xFFFFFFFFu, stats));
}

TEST(MenuScreensAchievements, PanelShowsTheLastRowsForWhatIsLeft) {
    struct Case {
        unsigned achieved; // the first ids reached
        int y;
        int visible[3];
    } cases[] = {
        {20, -20, {0, 0, 0}}, {19, -11, {0, 0, 1}}, {18, -3, {0, 1, 1}}, {17, 6, {1, 1, 1}}, {0, 6, {1, 1, 1}}};
    for (const Case &c : cases) {
        QV::Leaderboards boards(nullptr);
        for (uint32_t id = 0; id < AchievementHandler::Count; ++id) {
            QV::Leaderboard_Achievement *a = boards.AddAchievement(id, "k", "d", "o");
            if (id < c.achieved)
                a->SetAchieved(false);
        }
        QV::Layout layout(nullptr, nullptr, nullptr);
        AchievementHandler::FillPanel(&layout, &boards, nullptr);
        EXPECT_EQ(layout.GetVariable("achi_y")->ToInt(), c.y) << c.achieved;
        for (int i = 0; i < 3; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "achi_visible_%d", i);
            EXPECT_EQ(layout.GetVariable(name)->ToInt(), c.visible[i]) << c.achieved << " row " << i;
        }
    }
}

TEST(MenuScreensLeaderboards, ThreeTablesWithBuiltInRowsAndSubmitsByDifficulty) {
    QV::Leaderboards boards(nullptr);
    LeaderboardHandler &handler = LeaderboardHandler::Instance();
    handler.RegisterWith(&boards);
    ASSERT_EQ(boards.GetTableCount(), 3u);
    const char *names[] = {"Easy", "Normal", "Hard"};
    const char *urls[] = {"SkimwingEasy", "SkimwingNormal", "SkimwingHard"};
    for (uint32_t id = 0; id < 3; ++id) {
        QV::Leaderboard_Table *table = boards.GetTable(id);
        ASSERT_NE(table, nullptr);
        EXPECT_STREQ(table->GetDisplayName().c_str(), names[id]);
        EXPECT_STREQ(table->GetUrlName().c_str(), urls[id]);
        EXPECT_EQ(table->GetValueType(), 1u);
        for (unsigned rank = 1; rank <= 10; ++rank) {
            QV::Leaderboard_TableEntry *entry = table->GetEntry(rank, true);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->GetScore().GetUInt32(), 11000u - 1000u * rank);
            EXPECT_STRNE(entry->GetName(), "You");
            EXPECT_STRNE(entry->GetName(), "");
        }
        EXPECT_EQ(table->GetEntry(11, true), nullptr);
    }
    // A run on Easy lands in the Easy table only, as the player.
    handler.Submit(0, 12345);
    EXPECT_EQ(handler.GetLastTable(), boards.GetTable(0));
    QV::Leaderboard_TableEntry *top = boards.GetTable(0)->GetEntry(1, true);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetScore().GetUInt32(), 12345u);
    EXPECT_STREQ(top->GetName(), "You");
    EXPECT_EQ(boards.GetTable(1)->GetEntry(1, true)->GetScore().GetUInt32(), 10000u);
    EXPECT_EQ(boards.GetTable(2)->GetEntry(1, true)->GetScore().GetUInt32(), 10000u);
    // No table: nothing remembered, nothing stored.
    handler.Submit(7, 99999);
    EXPECT_EQ(handler.GetLastTable(), boards.GetTable(0));
    handler.RegisterWith(nullptr);
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A settings file written before the best scores were kept loads as it was, every best at 0; a run keeps its
// table's best only when it beats it, and the saved file carries the bests back.
TEST(MenuScreensLeaderboards, BestPerDifficultyInTheSettingsAndOlderFilesLoadUnchanged) {
    char folder[] = "/tmp/qv_best_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string older = std::string(folder) + "/settings.dat";
    const char *olderText = "<settings><fullscreen value=\"0\"/><difficulty value=\"2\"/><quality value=\"3\"/>"
                            "<username value=\"Zed\"/><music value=\"0.250000\"/></settings>";
    {
        std::ofstream out(older);
        out << olderText;
    }
    QV::Settings settings;
    LeaderboardHandler::RegisterBest(&settings);
    settings.Register("difficulty", "1");
    ASSERT_TRUE(settings.LoadFrom(older.c_str()));
    const struct {
        const char *key, *value;
    } kept[] = {{"fullscreen", "0"}, {"difficulty", "2"}, {"quality", "3"}, {"username", "Zed"}, {"music", "0.250000"}};
    for (const auto &k : kept)
        EXPECT_STREQ(settings.GetValue(k.key).c_str(), k.value) << k.key;
    for (uint32_t table = 0; table < 4; ++table)
        EXPECT_EQ(LeaderboardHandler::GetBest(settings, table), 0u) << table;
    EXPECT_EQ(ReadFile(older), olderText); // reading never rewrites it

    // Runs on Normal: the first sets the best, a lower and an equal one keep it, a higher one replaces it.
    const struct {
        uint32_t score;
        bool kept;
        uint32_t best;
    } runs[] = {{403, true, 403}, {120, false, 403}, {403, false, 403}, {0, false, 403}, {9001, true, 9001}};
    for (const auto &run : runs) {
        EXPECT_EQ(LeaderboardHandler::KeepBest(&settings, 1, run.score), run.kept) << run.score;
        EXPECT_EQ(LeaderboardHandler::GetBest(settings, 1), run.best) << run.score;
    }
    EXPECT_FALSE(LeaderboardHandler::KeepBest(&settings, 3, 50)); // no such table
    EXPECT_TRUE(LeaderboardHandler::KeepBest(&settings, 2, 77));
    EXPECT_EQ(LeaderboardHandler::GetBest(settings, 0), 0u);

    const std::string saved = std::string(folder) + "/saved.dat";
    ASSERT_TRUE(settings.SaveTo(saved.c_str()));
    QV::Settings again;
    LeaderboardHandler::RegisterBest(&again);
    ASSERT_TRUE(again.LoadFrom(saved.c_str()));
    EXPECT_EQ(LeaderboardHandler::GetBest(again, 0), 0u);
    EXPECT_EQ(LeaderboardHandler::GetBest(again, 1), 9001u);
    EXPECT_EQ(LeaderboardHandler::GetBest(again, 2), 77u);
    EXPECT_STREQ(again.GetValue("username").c_str(), "Zed");

    // A hand-edited best that is not a plain number counts as none, and a run replaces it.
    for (const char *bad : {"abc", "-5", "12x", "99999999999", ""}) {
        again.SetValue("best_easy", bad);
        EXPECT_EQ(LeaderboardHandler::GetBest(again, 0), 0u) << bad;
    }
    EXPECT_TRUE(LeaderboardHandler::KeepBest(&again, 0, 5));
    EXPECT_EQ(LeaderboardHandler::GetBest(again, 0), 5u);
    std::remove(older.c_str());
    std::remove(saved.c_str());
    rmdir(folder);
}

// The game manager with every screen on a small offscreen window, its data in a folder of its own, stepped a frame of
// 1/60 s at a time.
class MenuScreensGameOver : public ::testing::Test {
protected:
    void SetUp() override {
        char home[] = "/tmp/qv_gameover_XXXXXX";
        ASSERT_NE(mkdtemp(home), nullptr);
        setenv("XDG_DATA_HOME", home, 1);
        m_home = home;
        m_dataFolder = m_home + "/Hollowmere/Skimwing/dat";
        std::string parent = QV_STAGED_RES;
        parent.erase(parent.find_last_of('/'));
        ASSERT_EQ(chdir(parent.c_str()), 0);
        GameTesting::InstallFakeClock();
        m_window = QV::Platform::CreateGameWindow("gameover", kWidth, kHeight);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(GameTesting::CreatePinnedContext(m_window));
        QV::SetProtectedTextKey(QV::AppIdentity.containerKey);
        m_manager = QV::GameManager::Instance();
        m_manager->Resize(kWidth, kHeight, float(kWidth) / float(kHeight), 1.0f, 1.0f);
        Skimwing::RegisterScreens(m_manager);
    }
    void TearDown() override {
        QV::Resources::Instance()->Clear();
        QV::RAL::DestroyContext();
        if (m_window)
            QV::Platform::DestroyGameWindow(m_window);
        if (!m_home.empty())
            std::filesystem::remove_all(m_home);
    }

    void Frame(bool pressed = false) {
        QV::Input &input = m_manager->GetInput();
        if (pressed != m_pointerDown) {
            QV::InputEvent event;
            event.type = pressed ? QV::InputEvent::Down : QV::InputEvent::Up;
            event.id = QV::InputEvent::LeftButton;
            event.position = QV::Vector2D<float>(kWidth * 0.5f, kHeight * 0.5f);
            input.AddPointerEvent(event);
            m_pointerDown = pressed;
        }
        m_manager->OnKey(0);
        GameTesting::AdvanceClockOneFrame();
        m_manager->Update();
        m_manager->Render();
    }
    bool RunUntil(const std::function<bool()> &done, float seconds = 10.0f) {
        for (int i = 0; i < int(seconds * 60.0f); ++i) {
            if (done())
                return true;
            Frame();
        }
        return done();
    }
    bool Settled(QV::GameState *screen) { return ScreenQueries::Settled(m_manager, screen); }
    static bool ChildSettled(QV::GameState *parent, int id) { return ScreenQueries::ChildSettled(parent, id); }
    static bool NoChild(QV::GameState *parent) { return ScreenQueries::NoChild(parent); }
    static void Click(QV::GameState *screen, const char *variable) { ScreenQueries::Click(screen, variable); }
    static std::string Var(QV::GameState *screen, const char *variable) { return ScreenQueries::Var(screen, variable); }
    // The alpha an item of the screen's main layout is drawn with now; -1 when the layout has no such item.
    static float Alpha(QV::GameState *screen, const char *item) {
        QV::Layout_Animation *animation = screen->GetLayout(QV::GameStateLayout_Main)->GetCurrentAnimation();
        QV::Layout_AnimationItem *found = animation ? animation->FindItem(item) : nullptr;
        return found ? found->animated.alpha.value : -1.0f;
    }

    // The intro tapped away and the welcome closed with its button: the title stands with no child over it.
    void ToTitle(QV::GameState *&title, Skimwing::Test2 *&game) {
        QV::GameStates &top = m_manager->GetStates();
        QV::GameState *intro = top.Find(Skimwing::ScreenId_Intro);
        title = top.Find(Skimwing::ScreenId_Title);
        game = static_cast<Skimwing::Test2 *>(top.Find(Skimwing::ScreenId_Game));
        ASSERT_TRUE(intro && title && game);
        ASSERT_TRUE(RunUntil([&] { return Settled(intro); }, 5.0f));
        Frame(true);
        Frame(false);
        ASSERT_TRUE(RunUntil([&] { return Settled(title) && ChildSettled(title, Skimwing::ScreenId_Welcome); }, 5.0f));
        Click(title->GetChildren().GetCurrent(), "back_click");
        ASSERT_TRUE(RunUntil([&] { return NoChild(title); }));
    }

    // A run on Easy from the title, given points above every built-in row, flown into the ground; the game over
    // once its panel stands.
    QV::GameState *PlayARun(QV::GameState *title, Skimwing::Test2 *game, uint32_t points) {
        m_manager->GetSettings()->SetInt("difficulty", 0);
        Click(title, "play_click");
        EXPECT_TRUE(RunUntil([&] { return Settled(game); }));
        Frame(true);
        Frame(false);
        Skimwing::Statistics::Instance().AddPoints(points, true);
        EXPECT_TRUE(RunUntil([&] { return ChildSettled(game, Skimwing::ScreenId_GameOver); }, 180.0f));
        return game->GetChildren().GetCurrent();
    }

    static constexpr int kWidth = 640, kHeight = 400;
    QV::Platform::GameWindow *m_window = nullptr;
    QV::GameManager *m_manager = nullptr;
    std::string m_home;
    std::string m_dataFolder; // without its trailing '/'
    bool m_pointerDown = false;
};

// The data folder is replaced by a file after the start (as a folder made read-only or a full disk would, for root
// too): the game over's save fails, and instead of "New best!" the panel says the run was not saved; back on the
// title its line says so, naming the folder. With the folder back the next run is saved, and both lines go.
TEST_F(MenuScreensGameOver, AFailedSaveIsSaidInsteadOfNewBestAndOnTheTitle) {
    using namespace Skimwing;
    QV::GameState *title = nullptr;
    Test2 *game = nullptr;
    ASSERT_NO_FATAL_FAILURE(ToTitle(title, game));
    ASSERT_EQ(Var(title, "save_note"), ""); // the folder could be written at the start

    // Nothing can be made in the data folder's place now: a save's temporary has no folder to go to.
    const std::string moved = m_dataFolder + ".moved";
    ASSERT_EQ(rename(m_dataFolder.c_str(), moved.c_str()), 0);
    { std::ofstream(m_dataFolder) << "not a folder"; }
    testing::internal::CaptureStderr();
    QV::GameState *gameOver = PlayARun(title, game, 20000);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(gameOver && gameOver->GetId() == ScreenId_GameOver);
    // The error stream names each file and the system's words for the cause.
    for (const char *file : {"/leaderboards.dat", "/settings.dat"})
        EXPECT_NE(said.find(m_dataFolder + file + ": not saved: Not a directory\n"), std::string::npos) << said;
    EXPECT_EQ(Var(gameOver, "save_failed"), "1");
    EXPECT_EQ(Var(gameOver, "new_best"), "0");
    EXPECT_EQ(Var(gameOver, "save_note"), "New best, but it could not be saved.");
    EXPECT_TRUE(RunUntil([&] { return Alpha(gameOver, "save_note_text") == 1.0f; }, 1.0f));
    EXPECT_EQ(Alpha(gameOver, "new_best_text"), 0.0f);

    Click(gameOver, "back_click");
    ASSERT_TRUE(RunUntil([&] { return Settled(title); }));
    EXPECT_EQ(Var(title, "save_note"), "Scores and settings could not be saved: " + m_dataFolder + "/ is not writable");
    EXPECT_TRUE(RunUntil([&] { return Alpha(title, "save_note_text") == 1.0f; }, 2.0f));

    // The folder back: a lower run is saved, says nothing of saving, and the title's line goes.
    ASSERT_EQ(std::remove(m_dataFolder.c_str()), 0);
    ASSERT_EQ(rename(moved.c_str(), m_dataFolder.c_str()), 0);
    gameOver = PlayARun(title, game, 0);
    ASSERT_TRUE(gameOver && gameOver->GetId() == ScreenId_GameOver);
    EXPECT_EQ(Var(gameOver, "save_failed"), "0");
    EXPECT_EQ(Var(gameOver, "save_note"), "");
    EXPECT_EQ(Alpha(gameOver, "save_note_text"), 0.0f);
    Click(gameOver, "back_click");
    ASSERT_TRUE(RunUntil([&] { return Settled(title); }));
    EXPECT_EQ(Var(title, "save_note"), "");
    EXPECT_EQ(Var(title, "save_note_shown"), "0");
}

// The saves at quit fail too (the data folder replaced by a file after the start): each names its file and the cause
// on the error stream, the only place a save failing at quit can be said.
TEST_F(MenuScreensGameOver, SavesFailingAtQuitNameTheFileAndTheCause) {
    QV::GameState *title = nullptr;
    Skimwing::Test2 *game = nullptr;
    ASSERT_NO_FATAL_FAILURE(ToTitle(title, game));
    ASSERT_EQ(rename(m_dataFolder.c_str(), (m_dataFolder + ".moved").c_str()), 0);
    { std::ofstream(m_dataFolder) << "not a folder"; }
    testing::internal::CaptureStderr();
    m_manager->Shutdown(false);
    const std::string said = testing::internal::GetCapturedStderr();
    for (const char *file : {"/leaderboards.dat", "/settings.dat"})
        EXPECT_NE(said.find(m_dataFolder + file + ": not saved: Not a directory\n"), std::string::npos) << said;
}

// A hand-edited settings file that does not read whole (a raw '&' in a value) is moved aside at the start and the
// first title the player sees names it and its copy; what came before the damage is in use.
TEST_F(MenuScreensGameOver, ASettingsFileSetAsideAtTheStartIsNamedOnTheFirstTitle) {
    ASSERT_TRUE(std::filesystem::create_directories(m_dataFolder) || std::filesystem::is_directory(m_dataFolder));
    const std::string path = m_dataFolder + "/settings.dat";
    const std::string text = "<settings><quality value=\"2\"/><online_score_server "
                             "value=\"https://scores.example.org/a&b\"/><best_normal value=\"5000\"/></settings>";
    { std::ofstream(path) << text; }
    QV::GameState *title = nullptr;
    Skimwing::Test2 *game = nullptr;
    ASSERT_NO_FATAL_FAILURE(ToTitle(title, game));
    EXPECT_EQ(m_manager->GetStates().GetPrevious(), m_manager->GetStates().Find(Skimwing::ScreenId_Intro));
    EXPECT_EQ(Var(title, "save_note"), path + " could not be read whole: it is kept as " + path +
                                           ".bad, and the settings read before the damage are used");
    EXPECT_TRUE(RunUntil([&] { return Var(title, "save_note_shown") == "1"; }, 1.0f));
    EXPECT_EQ(m_manager->GetSettings()->GetValue("quality"), "2");
    EXPECT_STRNE(m_manager->GetSettings()->GetValue("best_normal").c_str(), "5000");
    std::ifstream kept(path + ".bad");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);
}

// A settings file refused at the start (more keys than are read) brings no value: the first title names it and its
// copy and says the settings start from the defaults, not that the values before some damage are in use.
TEST_F(MenuScreensGameOver, ARefusedSettingsFileIsNamedOnTheFirstTitleWithTheDefaults) {
    ASSERT_TRUE(std::filesystem::create_directories(m_dataFolder) || std::filesystem::is_directory(m_dataFolder));
    const std::string path = m_dataFolder + "/settings.dat";
    std::string text = "<settings><quality value=\"2\"/>";
    for (unsigned i = 0; i < QV::Settings::kMaxFileKeys; ++i)
        text += "<key" + std::to_string(i) + " value=\"1\"/>";
    text += "</settings>";
    { std::ofstream(path) << text; }
    QV::GameState *title = nullptr;
    Skimwing::Test2 *game = nullptr;
    ASSERT_NO_FATAL_FAILURE(ToTitle(title, game));
    EXPECT_EQ(Var(title, "save_note"), path + " was refused as too large or holding too many keys: it is kept as " +
                                           path + ".bad, and the settings start from the defaults");
    EXPECT_EQ(m_manager->GetSettings()->GetValue("quality"), "4");
}

// An older scores file whose every copy name (".v1" to ".v1.99") holds other contents cannot be kept, so the game
// over's save leaves it as it is: the title says that, not a full disk or a folder that cannot be written.
TEST_F(MenuScreensGameOver, EveryCopyNameTakenIsWhatTheTitleSays) {
    ASSERT_TRUE(std::filesystem::create_directories(m_dataFolder) || std::filesystem::is_directory(m_dataFolder));
    const std::string path = m_dataFolder + "/leaderboards.dat";
    {
        // A file as saved before the CRC-32 was written: the writer's text without it, in the container.
        QV::Leaderboards boards(nullptr);
        QV::LeaderboardsXML writer(&boards);
        QV::StringDyn text;
        writer.BuildFileText(text);
        std::string plain(text.c_str(), text.GetLength());
        plain.erase(plain.rfind("<crc32 value=\""));
        QV::StringDyn older(plain.c_str());
        ASSERT_TRUE(QV::EncodeProtectedText(older, true));
        std::ofstream(path, std::ios::binary) << older.c_str();
    }
    for (unsigned i = 0; i < QV::kMaxOriginalCopies; ++i)
        std::ofstream(path + ".v1" + (i == 0 ? std::string() : "." + std::to_string(i))) << "other " << i;
    QV::GameState *title = nullptr;
    Skimwing::Test2 *game = nullptr;
    ASSERT_NO_FATAL_FAILURE(ToTitle(title, game));
    ASSERT_EQ(Var(title, "save_note"), "");

    QV::GameState *gameOver = PlayARun(title, game, 20000);
    ASSERT_TRUE(gameOver && gameOver->GetId() == Skimwing::ScreenId_GameOver);
    EXPECT_EQ(Var(gameOver, "save_note"), "This run could not be saved.");
    Click(gameOver, "back_click");
    ASSERT_TRUE(RunUntil([&] { return Settled(title); }));
    EXPECT_EQ(Var(title, "save_note"),
              "Scores are not saved: every name for a copy of the older " + path + " is taken, so it is kept as it is");
}

// A settings file the start could not read (here a folder in its place) is kept, and no save of the run replaces it:
// the game over calls a new best unsaved (the best lives in the settings) but not a run whose row the scores kept, and
// the title names the kept file, not the disk.
TEST_F(MenuScreensGameOver, ASettingsFileKeptUnreadIsNamedAndTheRunsRowNotCalledLost) {
    using namespace Skimwing;
    ASSERT_TRUE(std::filesystem::create_directories(m_dataFolder + "/settings.dat"));
    QV::GameState *title = nullptr;
    Test2 *game = nullptr;
    ASSERT_NO_FATAL_FAILURE(ToTitle(title, game));
    const std::string kept =
        "Settings are not saved: " + m_dataFolder + "/settings.dat could not be loaded, and is kept as it is";
    EXPECT_EQ(Var(title, "save_note"), kept); // from the first title on

    QV::GameState *gameOver = PlayARun(title, game, 20000);
    ASSERT_TRUE(gameOver && gameOver->GetId() == ScreenId_GameOver);
    EXPECT_EQ(Var(gameOver, "new_best"), "0");
    EXPECT_EQ(Var(gameOver, "save_note"), "New best, but it could not be saved.");
    Click(gameOver, "back_click");
    ASSERT_TRUE(RunUntil([&] { return Settled(title); }));
    EXPECT_EQ(Var(title, "save_note"), kept);

    // A lower run: its row is in the scores, so the game over says nothing of saving; the title still names the file.
    gameOver = PlayARun(title, game, 0);
    ASSERT_TRUE(gameOver && gameOver->GetId() == ScreenId_GameOver);
    EXPECT_EQ(Var(gameOver, "save_failed"), "0");
    EXPECT_EQ(Var(gameOver, "save_note"), "");
    Click(gameOver, "back_click");
    ASSERT_TRUE(RunUntil([&] { return Settled(title); }));
    EXPECT_EQ(Var(title, "save_note"), kept);
    EXPECT_TRUE(std::filesystem::is_directory(m_dataFolder + "/settings.dat"));
}

// Only the scores fail (a folder stands where their file goes), the settings save: a new best is kept (it lives in
// the settings) but the run's row is not, and the game over says the run was not saved rather than calling the best
// unsaved.
TEST_F(MenuScreensGameOver, OnlyTheScoresFailingSaysTheRunWasNotSaved) {
    using namespace Skimwing;
    QV::GameState *title = nullptr;
    Test2 *game = nullptr;
    ASSERT_NO_FATAL_FAILURE(ToTitle(title, game));
    std::filesystem::remove(m_dataFolder + "/leaderboards.dat");
    ASSERT_TRUE(std::filesystem::create_directories(m_dataFolder + "/leaderboards.dat"));

    QV::GameState *gameOver = PlayARun(title, game, 20000);
    ASSERT_TRUE(gameOver && gameOver->GetId() == ScreenId_GameOver);
    EXPECT_EQ(Var(gameOver, "new_best"), "0");
    EXPECT_EQ(Var(gameOver, "save_failed"), "1");
    EXPECT_EQ(Var(gameOver, "save_note"), "This run could not be saved.");
}

TEST(MenuScreensOptions, QualitySliderAndTableOfTheRun) {
    const struct {
        float slider;
        int quality;
    } cases[] = {{0.85f, 3}, {1.1f, 4}, {-0.2f, 0}, {-0.1f, 0}, {0.0f, 0}, {0.15f, 1}, {0.6f, 2}, {5.0f, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(Skimwing::Options::SliderToQuality(c.slider), c.quality) << c.slider;
    for (int q = 0; q <= 4; ++q)
        EXPECT_EQ(Skimwing::Options::SliderToQuality(Skimwing::Options::QualityToSlider(q)), q);
    const int tables[][2] = {{0, 0}, {1, 1}, {2, 2}, {-1, 1}, {3, 1}, {7, 1}};
    for (const auto &t : tables)
        EXPECT_EQ(Skimwing::GameOver::TableForDifficulty(t[0]), t[1]) << t[0];
}

} // namespace
