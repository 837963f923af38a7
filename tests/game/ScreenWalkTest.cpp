// A walk through every screen of the game on SDL's offscreen driver with the staged resources: the intro (a press
// skips it), the title, the welcome closed, the options, the high scores and the achievements opened and closed,
// a run played to its end, the game over, a try-again into a new run and the program closed. Buttons are pressed
// by setting their click variables as the layouts' on_click events do. Every switch must complete within its
// frame budget, and after the close the run's score is in the table of its difficulty when the saved file is read
// back as the next start of the program would.
#include "app/GameManager.h"
#include "assets/Resources.h"
#include "foundation/AppIdentity.h"
#include "foundation/PathBuilder.h"
#include "foundation/ProtectedText.h"
#include "foundation/Settings.h"
#include "game/HighscoreScreens.h"
#include "game/MenuScreens.h"
#include "game/ScreenIds.h"
#include "game/Statistics.h"
#include "game/Test2.h"
#include "game/Title.h"
#include "graphics/Context.h"
#include "layout/Layout.h"
#include "online/Leaderboard.h"
#include "online/Leaderboards.h"
#include "platform/Gl.h"
#include "platform/Window.h"
#include "tests/game/GameTestHarness.h"
#include "tests/support/ScreenQueries.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef QV_STAGED_RES
#error "QV_STAGED_RES names the staged resource folder"
#endif

namespace {

using namespace Skimwing;

struct WindowSize {
    int width, height;
    int ticks; // sixtieths of a second a frame of a wait takes: 1 runs the walk at 60 frames a second throughout
};

// The walk runs in the usual window and in the shapes the program meets elsewhere: the 4:3 window it falls back
// to, and full screen on 16:9 and 16:10 monitors.
void PrintTo(const WindowSize &size, std::ostream *out) {
    *out << size.width << "x" << size.height;
}

// The usual window walks at the game's own 60 frames a second; the larger shapes wait at 30, each frame costing the
// software renderer the whole window.
const WindowSize kWindowSizes[] = {{960, 640, 1}, {1024, 768, 2}, {1280, 720, 2}, {1280, 800, 2}};

class ScreenWalk : public ::testing::TestWithParam<WindowSize> {
protected:
    void SetUp() override {
        m_width = GetParam().width;
        m_height = GetParam().height;
        char home[] = "/tmp/qv_walk_XXXXXX";
        ASSERT_NE(mkdtemp(home), nullptr);
        setenv("XDG_DATA_HOME", home, 1);
        m_dataFolder = std::string(home) + "/Hollowmere/Skimwing/dat/";
        std::string parent = QV_STAGED_RES;
        parent.erase(parent.find_last_of('/'));
        ASSERT_EQ(chdir(parent.c_str()), 0);
        GameTesting::InstallFakeClock();
        m_window = QV::Platform::CreateGameWindow("walk", m_width, m_height);
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(GameTesting::CreatePinnedContext(m_window));
        QV::SetProtectedTextKey(QV::AppIdentity.containerKey);
        m_manager = QV::GameManager::Instance();
        m_manager->Resize(m_width, m_height, float(m_width) / float(m_height), 1.0f, 1.0f);
        RegisterScreens(m_manager);
    }
    void TearDown() override {
        QV::Resources::Instance()->Clear();
        QV::RAL::DestroyContext();
        if (m_window)
            QV::Platform::DestroyGameWindow(m_window);
    }

    // One frame, `ticks` sixtieths of a second after the last.
    void Frame(bool pressed = false, int ticks = 1) {
        QV::Input &input = m_manager->GetInput();
        if (pressed != m_pointerDown) {
            QV::InputEvent event;
            event.type = pressed ? QV::InputEvent::Down : QV::InputEvent::Up;
            event.id = QV::InputEvent::LeftButton;
            event.position = QV::Vector2D<float>(m_width * 0.5f, m_height * 0.5f);
            input.AddPointerEvent(event);
            m_pointerDown = pressed;
        }
        m_manager->OnKey(0);
        for (int i = 0; i < ticks; ++i)
            GameTesting::AdvanceClockOneFrame();
        m_manager->Update();
        m_manager->Render();
    }

    // Writes the last drawn frame as walk_<width>x<height>_<name>.png into the test's data home, to look at.
    void Shot(const char *name) {
        const size_t w = size_t(m_width), h = size_t(m_height);
        std::vector<uint8_t> pixels(w * h * 4);
        QV::Gl().ReadPixels(0, 0, m_width, m_height, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */,
                            pixels.data());
        const std::string path =
            m_dataFolder + "../walk_" + std::to_string(w) + "x" + std::to_string(h) + "_" + name + ".png";
        FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(w * 3);
        for (size_t y = h; y-- > 0;) { // GL rows run bottom-up
            for (size_t x = 0; x < w; ++x)
                for (size_t c = 0; c < 3; ++c)
                    row[x * 3 + c] = pixels[(y * w + x) * 4 + c];
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }

    // Runs frames until the condition holds; false when it did not within the budget (in simulated seconds). Except
    // in the usual window, the frames of a wait come at 30 a second, as on a slower machine: each costs the software
    // renderer the whole window, and the state the wait ends in is the same.
    bool RunUntil(const std::function<bool()> &done, float seconds = 10.0f) {
        const int ticks = GetParam().ticks;
        for (int i = 0; i < int(seconds * 60.0f) / ticks; ++i) {
            if (done())
                return true;
            Frame(false, ticks);
        }
        return done();
    }

    bool Settled(QV::GameState *screen) { return ScreenQueries::Settled(m_manager, screen); }
    static bool ChildSettled(QV::GameState *parent, int id) { return ScreenQueries::ChildSettled(parent, id); }
    static bool NoChild(QV::GameState *parent) { return ScreenQueries::NoChild(parent); }
    static void Click(QV::GameState *screen, const char *variable) { ScreenQueries::Click(screen, variable); }
    static std::string Var(QV::GameState *screen, const char *variable) { return ScreenQueries::Var(screen, variable); }
    // Opens a child of the title with its button and closes it again with "back_click".
    void OpenAndClose(QV::GameState *title, const char *button, int id,
                      const std::function<void(QV::GameState *)> &look) {
        SCOPED_TRACE(button);
        Click(title, button);
        ASSERT_TRUE(RunUntil([&] { return ChildSettled(title, id); }));
        QV::GameState *child = title->GetChildren().GetCurrent();
        Shot(button);
        look(child);
        Click(child, "back_click");
        ASSERT_TRUE(RunUntil([&] { return NoChild(title); }));
    }

    int m_width = 0, m_height = 0;
    QV::Platform::GameWindow *m_window = nullptr;
    QV::GameManager *m_manager = nullptr;
    std::string m_dataFolder;
    bool m_pointerDown = false;
};

TEST_P(ScreenWalk, EveryScreenOpensClosesAndTheRunIsSaved) {
    QV::GameStates &top = m_manager->GetStates();
    QV::GameState *intro = top.Find(ScreenId_Intro);
    QV::GameState *title = top.Find(ScreenId_Title);
    Test2 *game = static_cast<Test2 *>(top.Find(ScreenId_Game));
    ASSERT_TRUE(intro && title && game);

    // The intro; a press skips it long before it would end by itself.
    ASSERT_TRUE(RunUntil([&] { return Settled(intro); }, 5.0f));
    Shot("intro");
    Frame(true);
    Frame(false);
    // The title opens the welcome once.
    ASSERT_TRUE(RunUntil([&] { return Settled(title) && ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    EXPECT_FALSE(Title::IsWelcomePending());
    Shot("welcome");
    Click(title, "play_click"); // a click while a child is open does nothing
    Click(title->GetChildren().GetCurrent(), "back_click");
    ASSERT_TRUE(RunUntil([&] { return NoChild(title); }));
    EXPECT_EQ(Var(title, "play_click"), "1");
    title->GetLayout(QV::GameStateLayout_Main)->SetVariableInt("play_click", 0);
    for (int i = 0; i < 240 / GetParam().ticks; ++i) // the text scrolls in, for four seconds
        Frame(false, GetParam().ticks);
    Shot("title");

    QV::Settings *settings = m_manager->GetSettings();
    settings->SetValue("username", "-=Ace=-");
    OpenAndClose(title, "options_click", ScreenId_Options, [&](QV::GameState *options) {
        EXPECT_NEAR(std::atof(Var(options, "quality").c_str()), 1.1, 1e-6);
        EXPECT_EQ(Var(options, "difficulty"), "1");
        // The layout's values reach the settings every frame without a click.
        options->GetLayout(QV::GameStateLayout_Main)->SetVariableFloat("quality", 0.85f);
        Frame();
        EXPECT_EQ(settings->GetValue("quality").ToInt(), 3);
        settings->SetInt("quality", 4);
        // Online scores on: the login opens with the player's name as it is, operators and all.
        options->GetLayout(QV::GameStateLayout_Main)->SetVariableInt("useonlinescores_state", 1);
        Click(options, "useonlinescores_click");
        ASSERT_TRUE(RunUntil([&] { return ChildSettled(options, ScreenId_Login); }));
        QV::GameState *login = options->GetChildren().GetCurrent();
        Shot("login");
        EXPECT_EQ(Var(login, "username"), "-=Ace=-");
        Frame();
        EXPECT_STREQ(settings->GetValue("username").c_str(), "-=Ace=-");
        Click(login, "back_click");
        ASSERT_TRUE(RunUntil([&] { return NoChild(options); }));
        // No score service here, so no identity: online scores stay off, and the setting says what the box shows.
        EXPECT_STREQ(settings->GetValue("useonlinescores").c_str(), "0");
        EXPECT_EQ(Var(options, "useonlinescores_state"), "0");
    });
    OpenAndClose(title, "hiscore_click", ScreenId_Highscores, [&](QV::GameState *scores) {
        EXPECT_EQ(Var(scores, "rank0"), "1.");
        EXPECT_EQ(Var(scores, "name0"), LeaderboardHandler::DefaultNames[0]);
        EXPECT_EQ(Var(scores, "rank9"), "10.");
        EXPECT_EQ(Var(scores, "score0"), "10000");
        EXPECT_EQ(Var(scores, "score9"), "1000");
        // A hand-edited name, "a" and 9,999 stray bytes, is a row of boxes cut to its column with "…".
        QV::Leaderboard_Table *hard = m_manager->GetLeaderboards()->GetTable(2);
        QV::Leaderboard_Score best;
        best.SetUInt64(20000, 0);
        ASSERT_EQ(hard->AddEntry(best, ("a" + std::string(9999, '\x80')).c_str(), false), 1u);
        scores->GetLayout(QV::GameStateLayout_Main)->SetVariableInt("dif_state", 2);
        Frame();
        const std::string shown = Var(scores, "name0");
        EXPECT_LT(shown.size(), 64u);
        EXPECT_EQ(shown.compare(0, 2, "a\x80"), 0);
        EXPECT_EQ(shown.compare(shown.size() - 3, 3, "\xE2\x80\xA6"), 0);
        hard->RemoveEntryAt(1);
        // An unknown difficulty shows the first table.
        scores->GetLayout(QV::GameStateLayout_Main)->SetVariableInt("dif_state", 7);
        Frame();
        EXPECT_EQ(Var(scores, "score0"), "10000");
        EXPECT_EQ(static_cast<Highscores *>(scores)->GetShownTable(), 7u);
    });
    OpenAndClose(title, "achievements_click", ScreenId_Achievements, [&](QV::GameState *achievements) {
        EXPECT_EQ(Var(achievements, "unlocked"), "0 of 20 unlocked");
        EXPECT_EQ(Var(achievements, "won0"), "0.300000");
        EXPECT_EQ(Var(achievements, "won0_name"), "0.600000");
    });

    // Play: a run on Easy, flown into the ground until the game is over.
    m_manager->GetSettings()->SetInt("difficulty", 0);
    Click(title, "play_click");
    ASSERT_TRUE(RunUntil([&] { return Settled(game); }));
    EXPECT_EQ(Statistics::Instance().GetDifficulty(), 0);
    Shot("game");
    // The in-game options over the waiting run, closed again.
    Click(game, "pause_click");
    ASSERT_TRUE(RunUntil([&] { return ChildSettled(game, ScreenId_Options); }));
    Shot("options_ingame");
    Click(game->GetChildren().GetCurrent(), "back_click");
    ASSERT_TRUE(RunUntil([&] { return NoChild(game); }));
    // Later changes of the setting do not move the run to another table.
    m_manager->GetSettings()->SetInt("difficulty", 2);
    Frame(true);
    Frame(false);
    // Points as coins would bring them, so the run ranks among the built-in rows.
    Statistics::Instance().AddPoints(4321, true);
    ASSERT_TRUE(RunUntil([&] { return ChildSettled(game, ScreenId_GameOver); }, 180.0f));
    QV::GameState *gameOver = game->GetChildren().GetCurrent();
    Shot("gameover");
    const uint32_t score = Statistics::Instance().GetScore();
    EXPECT_GE(score, 4321u);
    EXPECT_EQ(Var(gameOver, "score"), std::to_string(score));
    QV::Leaderboard_Table *easy = m_manager->GetLeaderboards()->GetTable(0);
    bool inEasy = false;
    for (unsigned rank = 1; QV::Leaderboard_TableEntry *entry = easy->GetEntry(rank, true); ++rank)
        inEasy |= std::string(entry->GetName()) == "You" && entry->GetScore().GetUInt32() == score;
    EXPECT_TRUE(inEasy);

    // The high scores from here show the table the run went to.
    Click(gameOver, "hiscores_click");
    ASSERT_TRUE(RunUntil([&] { return ChildSettled(gameOver, ScreenId_Highscores); }));
    QV::GameState *scores = gameOver->GetChildren().GetCurrent();
    EXPECT_EQ(Var(scores, "dif_state"), "0");
    EXPECT_EQ(Var(scores, "blackfade"), "0.000000");
    Click(scores, "back_click");
    ASSERT_TRUE(RunUntil([&] { return NoChild(gameOver); }));

    // Try again: the blind rolls and a new run waits.
    Click(gameOver, "play_click");
    ASSERT_TRUE(RunUntil([&] {
        QV::GameState *child = game->GetChildren().GetCurrent();
        return child && child->GetId() == ScreenId_TryAgain;
    }));
    for (int i = 0; i < 12; ++i) // halfway through the blind
        Frame();
    Shot("tryagain");
    ASSERT_TRUE(RunUntil([&] { return NoChild(game) && game->IsWaiting(); }));
    EXPECT_EQ(Statistics::Instance().GetScore(), 0u);

    // Quit: the manager saves and stops.
    m_manager->Shutdown(false);
    EXPECT_FALSE(m_manager->IsRunning());

    // The next start reads the run back into the Easy table.
    QV::Leaderboards boards(nullptr);
    LeaderboardHandler::Instance().RegisterWith(&boards);
    QV::LeaderboardsXML file(&boards);
    const std::string savedFile = m_dataFolder + QV::LeaderboardsXML::kFileName;
    struct stat info = {};
    const bool present = stat(savedFile.c_str(), &info) == 0;
    // Say what the folder held when the file does not load, so a failure can be told apart from a missing save.
    ASSERT_TRUE(file.LoadFrom(savedFile.c_str()))
        << "present " << present << ", " << info.st_size << " bytes, set aside "
        << (access((savedFile + ".bad").c_str(), F_OK) == 0) << ", data folder of the run "
        << QV::PathBuilder::Instance().GetPath("", QV::PathKind_Dat).c_str();
    bool saved = false;
    for (unsigned rank = 1; QV::Leaderboard_TableEntry *entry = boards.GetTable(0)->GetEntry(rank, true); ++rank)
        saved |= std::string(entry->GetName()) == "You" && entry->GetScore().GetUInt32() == score;
    EXPECT_TRUE(saved) << score;
    LeaderboardHandler::Instance().RegisterWith(m_manager->GetLeaderboards());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenWalk, ::testing::ValuesIn(kWindowSizes),
                         [](const ::testing::TestParamInfo<WindowSize> &info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
