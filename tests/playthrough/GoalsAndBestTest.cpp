// A player's runs through the program's own host, pressing the drawn controls: the panel of the next goals stands
// while a run waits for its first tap, is gone from the course once the bird flies and is back on pause and at the
// next run; the game over shows the best on the run's difficulty and "New best!" when the run beat it, the Scores
// show that best below the table when no row does, and the shown table's button keeps its chosen look while the
// focus moves. Pictures at the host's sizes go into <build>/artefacts/ (playthrough_<driver>_best_<name>.png).
#include "tests/playthrough/Player.h"
#include "tests/support/TextFiles.h"

#include <algorithm>

namespace {

using namespace Skimwing;
using namespace PlayerTesting;

const char *const kPanelItems[] = {"goals_panel", "goal_star_0", "goal_star_1", "goal_star_2",
                                   "goal_text_0", "goal_text_1", "goal_text_2"};

// The sizes the pictures are taken at: the display's own in full screen first, then windows.
const struct {
    const char *size, *aspect;
} kSizes[] = {{"1280 x 800", nullptr}, {"800 x 600", "4 : 3"}, {"960 x 640", "3 : 2"}, {"320 x 240", "4 : 3"}};

void Turns(Start &start, int n) {
    for (int i = 0; i < n; ++i)
        START_CHECK(start.Turn());
}

std::string SizeName(Start &start) {
    int width = 0, height = 0;
    start.ClientSize(&width, &height);
    return std::to_string(width) + "x" + std::to_string(height);
}

void UseSize(Start &start, unsigned which) {
    if (kSizes[which].aspect)
        start.UseWindowSize(kSizes[which].size, kSizes[which].aspect);
}

float Alpha(Player &player, QV::GameState *screen, const char *name) {
    QV::Layout_AnimationItem *item = player.Item(screen, name);
    START_CHECK(item);
    return item->animated.alpha.value;
}

// The window's pixels inside the goal panel's drawn rectangle, as the frame the screens draw now shows them.
std::vector<uint8_t> PanelPixels(Start &start, Player &player, QV::GameState *game) {
    start.Manager()->Render();
    int width = 0, height = 0;
    start.ClientSize(&width, &height);
    std::vector<uint8_t> all(size_t(width) * height * 4);
    QV::Gl().ReadPixels(0, 0, width, height, 0x1908, 0x1401, all.data());
    float rect[4];
    DrawnRect(player.Item(game, "goals_panel"), rect);
    int x0, y0, x1, y1;
    LayoutToWindow(player.Main(game), rect[0], rect[1], &x0, &y0);
    LayoutToWindow(player.Main(game), rect[2], rect[3], &x1, &y1);
    std::vector<uint8_t> out;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
            for (int c = 0; c < 3; ++c)
                out.push_back(all[(size_t(height - 1 - y) * width + x) * 4 + c]);
    return out;
}

// How much of the goal panel's area the panel changes: the frame as drawn against the same frame drawn again with
// the panel's items hidden (no turn in between), as the share of the area's pixels that differ.
double PanelShare(Start &start, Player &player, QV::GameState *game) {
    const std::vector<uint8_t> shown = PanelPixels(start, player, game);
    float saved[7];
    for (int i = 0; i < 7; ++i) {
        QV::Layout_AnimationItem *item = player.Item(game, kPanelItems[i]);
        saved[i] = item->animated.alpha.value;
        item->animated.alpha.value = 0.0f;
    }
    const std::vector<uint8_t> hidden = PanelPixels(start, player, game);
    for (int i = 0; i < 7; ++i)
        player.Item(game, kPanelItems[i])->animated.alpha.value = saved[i];
    START_CHECK(!shown.empty() && shown.size() == hidden.size());
    size_t differ = 0;
    for (size_t i = 0; i < shown.size(); i += 3)
        differ += shown[i] != hidden[i] || shown[i + 1] != hidden[i + 1] || shown[i + 2] != hidden[i + 2];
    return double(differ) / double(shown.size() / 3);
}

// At every size a new run from the title: waiting, the panel stands over the course; three seconds of flight
// later the panel's area shows the course as it would without the panel; Escape pauses and the panel is back;
// Main menu leads to the title for the next run.
void GoalPanelStandsOnlyWhileTheRunWaits(const char *driver) {
    Start start("best", driver);
    Player player(start);
    QV::GameState *title = start.ToTitle();
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    START_CHECK(game);
    for (unsigned s = 0; s < sizeof kSizes / sizeof kSizes[0]; ++s) {
        UseSize(start, s);
        const std::string size = SizeName(start);
        player.PressNamed(title, "play");
        START_CHECK(start.RunUntil([&] { return start.Settled(game); }, 10.0f));
        start.Wait(0.5f);
        START_CHECK(game->IsWaiting());
        START_CHECK(Alpha(player, game, "goals_panel") == 1.0f && Alpha(player, game, "goal_text_2") == 1.0f);
        // The picture first: measuring draws the frame again without the panel.
        start.Shot(("best_panel_waiting_" + size).c_str());
        const double waiting = PanelShare(start, player, game);

        // Three seconds of flight, kept near the top of the course by flaps.
        const Flight &flight = game->GetFlight();
        start.Flap();
        for (int i = 0; i < 180; ++i) {
            if (flight.bird.y < Flight::Ceiling - 20.0f)
                start.Flap();
            else
                START_CHECK(start.Turn());
        }
        START_CHECK(!game->IsWaiting() && flight.dieTimer == 0.0f && Start::NoChild(game));
        for (const char *name : kPanelItems)
            START_CHECK(Alpha(player, game, name) == 0.0f);
        start.Shot(("best_panel_flying_" + size).c_str());
        const double flying = PanelShare(start, player, game);

        player.Key(SDLK_ESCAPE);
        START_CHECK(player.Innermost()->GetId() == ScreenId_Options);
        start.Wait(1.0f / 3.0f);
        START_CHECK(Alpha(player, game, "goals_panel") == 1.0f && Alpha(player, game, "goal_text_2") == 1.0f);
        start.Shot(("best_panel_paused_" + size).c_str());
        const double paused = PanelShare(start, player, game);
        std::fprintf(stderr, "%s %s: the panel changes %.3f of its area waiting, %.3f flying, %.3f paused\n", driver,
                     size.c_str(), waiting, flying, paused);
        START_CHECK(waiting > 0.5);
        START_CHECK(flying == 0.0);
        // The options' panel stands over most of it; on a screen wider than 4:3 its left end shows beside them.
        if (s == 0)
            START_CHECK(paused > 0.05);

        player.PressNamed(player.Innermost(), "menu");
        START_CHECK(start.RunUntil([&] { return start.Settled(title) && Start::NoChild(title); }, 10.0f));
    }
    start.Finish();
}

struct RunEnd {
    uint32_t score;
    QV::GameState *gameOver;
};

// A run on the current difficulty from a waiting start: a tap, the points, and the fall into the ground.
RunEnd FlyAndFall(Start &start, Test2 *game, uint32_t points) {
    START_CHECK(start.RunUntil([&] { return game->IsWaiting() && Start::NoChild(game); }, 10.0f));
    start.Flap();
    Statistics::Instance().AddPoints(points, true);
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(game, ScreenId_GameOver); }, 180.0f));
    start.Wait(1.0f / 3.0f);
    return {Statistics::Instance().GetScore(), game->GetChildren().GetCurrent()};
}

void ShootAtEverySize(Start &start, const char *name) {
    for (unsigned s = 0; s < sizeof kSizes / sizeof kSizes[0]; ++s) {
        UseSize(start, s);
        Turns(start, 10);
        start.Shot(("best_" + std::string(name) + "_" + SizeName(start)).c_str());
    }
    start.Form()->SetFullScreen(true);
    start.Manager()->GetSettings()->SetValue("fullscreen", "1");
    Turns(start, 10);
}

// Three runs on Normal: the first sets the best (shown with "New best!" and below the Scores' table, which it does
// not reach), a lower one keeps it, a higher one replaces it, stores it and reaches the table.
void BestOfTheDifficulty(const char *driver) {
    Start start("best", driver);
    Player player(start);
    QV::GameState *title = start.ToTitle();
    QV::Settings *settings = start.Manager()->GetSettings();
    START_CHECK(std::string(settings->GetValue("best_normal").c_str()) == "0");
    settings->SetInt("difficulty", 1);
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    player.PressNamed(title, "play");
    START_CHECK(start.RunUntil([&] { return start.Settled(game); }, 10.0f));

    const RunEnd first = FlyAndFall(start, game, 600);
    std::fprintf(stderr, "%s: first run %u\n", driver, first.score);
    START_CHECK(first.score >= 600 && first.score < 1000);
    START_CHECK(Start::Var(first.gameOver, "best") == std::to_string(first.score));
    START_CHECK(Start::Var(first.gameOver, "new_best") == "1");
    START_CHECK(Alpha(player, first.gameOver, "new_best_text") == 1.0f);
    START_CHECK(std::string(settings->GetValue("best_normal").c_str()) == std::to_string(first.score));
    ShootAtEverySize(start, "gameover_new");

    // The Scores from the game over: ten built-in rows above 1000, the best of 600-odd below them; the Normal
    // button is the chosen one, and stays so while the wheel moves the focus to the others.
    player.PressNamed(first.gameOver, "hiscores");
    START_CHECK(start.ChildSettled(first.gameOver, ScreenId_Highscores));
    QV::GameState *scores = first.gameOver->GetChildren().GetCurrent();
    START_CHECK(Start::Var(scores, "best_line") == "Your best: " + std::to_string(first.score));
    START_CHECK(Start::Var(scores, "score9") == "1000");
    ShootAtEverySize(start, "scores_below");
    bool shot = false;
    for (int step = 0; step < 4; ++step) {
        player.Wheel(-1);
        Turns(start, 5);
        START_CHECK(Start::Var(scores, "dif_state") == "1");
        START_CHECK(Alpha(player, scores, "tab1_chosen") == 1.0f);
        START_CHECK(Alpha(player, scores, "tab0_chosen") == 0.0f && Alpha(player, scores, "tab2_chosen") == 0.0f);
        QV::Layout_AnimationItem *focus = player.Focus(scores);
        if (!shot && (focus == player.Item(scores, "tab0") || focus == player.Item(scores, "tab2"))) {
            ShootAtEverySize(start, "scores_focus_vs_chosen");
            shot = true;
        }
    }
    START_CHECK(shot);
    // Pressing Hard chooses it: that table is shown, and its button takes the chosen look.
    player.PressNamed(scores, "tab2");
    Turns(start, 5);
    START_CHECK(Start::Var(scores, "dif_state") == "2");
    START_CHECK(Alpha(player, scores, "tab2_chosen") == 1.0f && Alpha(player, scores, "tab1_chosen") == 0.0f);
    // No best on Hard yet: no line.
    START_CHECK(Start::Var(scores, "best_line").empty());
    player.PressNamed(scores, "back");
    START_CHECK(Start::NoChild(first.gameOver));

    // Try again: a lower run keeps the best.
    player.PressNamed(first.gameOver, "play");
    const RunEnd second = FlyAndFall(start, game, 0);
    std::fprintf(stderr, "%s: second run %u\n", driver, second.score);
    START_CHECK(second.score < first.score);
    START_CHECK(Start::Var(second.gameOver, "score") == std::to_string(second.score));
    START_CHECK(Start::Var(second.gameOver, "best") == std::to_string(first.score));
    START_CHECK(Start::Var(second.gameOver, "new_best") == "0");
    START_CHECK(Alpha(player, second.gameOver, "new_best_text") == 0.0f);
    START_CHECK(std::string(settings->GetValue("best_normal").c_str()) == std::to_string(first.score));
    ShootAtEverySize(start, "gameover_kept");

    // A run above it: "New best!", and the best is in the file the game over saved.
    player.PressNamed(second.gameOver, "play");
    const RunEnd third = FlyAndFall(start, game, 7000);
    std::fprintf(stderr, "%s: third run %u\n", driver, third.score);
    START_CHECK(third.score > first.score);
    START_CHECK(Start::Var(third.gameOver, "best") == std::to_string(third.score));
    START_CHECK(Start::Var(third.gameOver, "new_best") == "1");
    const std::string file = std::string(getenv("XDG_DATA_HOME")) + "/Hollowmere/Skimwing/dat/settings.dat";
    const std::string saved = TestFiles::ReadText(file);
    START_CHECK(saved.find("<best_normal value=\"" + std::to_string(third.score) + "\"/>") != std::string::npos);
    START_CHECK(saved.find("<best_easy value=\"0\"/>") != std::string::npos);
    // Now in the table: no line below it.
    player.PressNamed(third.gameOver, "hiscores");
    scores = third.gameOver->GetChildren().GetCurrent();
    START_CHECK(scores && scores->GetId() == ScreenId_Highscores);
    START_CHECK(Start::Var(scores, "best_line").empty());
    player.PressNamed(scores, "back");
    player.PressNamed(third.gameOver, "back");
    START_CHECK(start.RunUntil([&] { return start.Settled(title) && Start::NoChild(title); }, 10.0f));

    // The Medals say how to earn each medal, with the words of the run's panel of next goals.
    player.PressNamed(title, "achievements");
    QV::GameState *medals = title->GetChildren().GetCurrent();
    START_CHECK(medals && medals->GetId() == ScreenId_Achievements);
    ShootAtEverySize(start, "medals");
    player.PressNamed(medals, "back");
    start.QuitFromTitle(title);
}

class GoalsAndBest : public PlayerFixture {};

TEST_P(GoalsAndBest, GoalPanelStandsOnlyWhileTheRunWaits) {
    const ChildResult result = RunStart(GoalPanelStandsOnlyWhileTheRunWaits, GetParam(), m_env);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.code, 0);
}

TEST_P(GoalsAndBest, GameOverShowsTheBestOfTheDifficulty) {
    const ChildResult result = RunStart(BestOfTheDifficulty, GetParam(), m_env);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.code, 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, GoalsAndBest, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
