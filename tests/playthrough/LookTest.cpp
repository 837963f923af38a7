// How the screens look to a player, through the program's own host: the window appears in its final state, the name
// field keeps a long name inside its box, a panel opened over another hides it, the sky at the top of a flight has
// no hard line across it, every medal's name is drawn in the host's smallest window (its thin letters are checked
// glyph by glyph in the font test), and no panel over the title cuts one of the title's buttons at any window size.
// Pictures go into <build>/artefacts/ (playthrough_<driver>_look_<name>.png) to be looked at.
#include "tests/playthrough/PlayerStart.h"

#include "game/Title.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace Skimwing;
using namespace PlayerTesting;

// The last frame's pixels (rows from the top) inside a rectangle of a layout, as RGB.
std::vector<uint8_t> Pixels(Start &start, QV::Layout *layout, float left, float top, float right, float bottom,
                            int *count) {
    int width = 0, height = 0;
    start.ClientSize(&width, &height);
    std::vector<uint8_t> all(size_t(width) * height * 4);
    QV::Gl().ReadPixels(0, 0, width, height, 0x1908, 0x1401, all.data());
    int x0, y0, x1, y1;
    LayoutToWindow(layout, left, top, &x0, &y0);
    LayoutToWindow(layout, right, bottom, &x1, &y1);
    std::vector<uint8_t> out;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                out.push_back(all[(size_t(height - 1 - y) * width + x) * 4 + c]);
    *count = int(out.size() / 3);
    return out;
}

// Pixels of two pictures of the same rectangle that differ at all (a panel 2 % transparent changes them by a few
// steps).
int Differences(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 0)
            ++n;
    return n;
}

void Turns(Start &start, int n) {
    for (int i = 0; i < n; ++i)
        START_CHECK(start.Turn());
}

// The window is not on the screen before it is full screen: hidden after the constructor, shown and full screen
// after the form shows, and the first frame fills the display.
void FullScreenFromTheStart(const char *driver) {
    QV::Platform::SetClockFunction(FakeNow);
    QV::Platform::SetSleepFunction(NoSleep);
    QV::HostWindow *window = QV::CreateDesktopHostWindow();
    QV::TKPW_MainForm1 *form = new QV::TKPW_MainForm1(window);
    START_CHECK(!form->IsClosed());
    SDL_Window *sdl = SDL_GetWindowFromID(1);
    START_CHECK(sdl);
    START_CHECK((SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) == 0);
    form->FormShow();
    const Uint32 flags = SDL_GetWindowFlags(sdl);
    std::fprintf(stderr, "%s: flags after the form shows: %08x\n", driver, flags);
    START_CHECK((flags & SDL_WINDOW_SHOWN) != 0);
    START_CHECK((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP);
    g_now += 16666667;
    START_CHECK(form->RunTurn());
    int width = 0, height = 0;
    window->GetClientSize(&width, &height);
    START_CHECK(width == 1280 && height == 800);
    delete form;
    delete window;
}

// The login opened from the welcome's check box, with a long name in the field: no glyph on the box's round ends.
void NameField(const char *driver) {
    Start start("look", driver);
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    start.Press();
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    QV::GameState *welcome = title->GetChildren().GetCurrent();
    start.PressItem(welcome, "online_off");
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(welcome, ScreenId_Login); }, 5.0f));
    QV::GameState *login = welcome->GetChildren().GetCurrent();
    QV::Layout *main = login->GetLayout(QV::GameStateLayout_Main);
    start.PressItem(login, "email_field"); // the focus away from the name field: no caret there
    std::vector<uint8_t> ends[2][2];
    for (int shot = 0; shot < 2; ++shot) {
        main->SetVariableLiteral("username", shot == 0 ? "" : kLongName);
        Turns(start, 10);
        if (shot == 1)
            start.Shot("look_login_long_name");
        int count = 0;
        // The box spans 220..740 by 190..238; its ends are round over 24 units.
        ends[shot][0] = Pixels(start, main, 220.0f, 190.0f, 243.0f, 238.0f, &count);
        ends[shot][1] = Pixels(start, main, 717.0f, 190.0f, 740.0f, 238.0f, &count);
    }
    for (int side = 0; side < 2; ++side) {
        const int changed = Differences(ends[0][side], ends[1][side]);
        std::fprintf(stderr, "%s: end %d of the name box: %d pixels changed by the name\n", driver, side, changed);
        START_CHECK(changed == 0);
    }
    start.Finish();
}

// Scores opened from the game over: nothing of the game over's panel shows through the Scores panel.
void ScoresOverTheGameOver(const char *driver) {
    Start start("look", driver);
    QV::GameState *title = start.ToTitle();
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    start.PressItem(title, "play");
    START_CHECK(start.RunUntil([&] { return start.Settled(game); }, 10.0f));
    start.Press();
    Statistics::Instance().AddPoints(76, true);
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(game, ScreenId_GameOver); }, 180.0f));
    QV::GameState *gameOver = game->GetChildren().GetCurrent();
    start.PressItem(gameOver, "hiscores");
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(gameOver, ScreenId_Highscores); }, 10.0f));
    QV::GameState *scores = gameOver->GetChildren().GetCurrent();
    QV::Layout *main = scores->GetLayout(QV::GameStateLayout_Main);
    std::vector<uint8_t> inside[2];
    for (int shot = 0; shot < 2; ++shot) {
        gameOver->GetLayout(QV::GameStateLayout_Main)->SetVariableLiteral("score", shot == 0 ? "76" : "888888888");
        Turns(start, 10);
        if (shot == 0)
            start.Shot("look_scores_over_gameover");
        int count = 0;
        // Inside the Scores panel's rim (130..830 by 12..528).
        inside[shot] = Pixels(start, main, 200.0f, 40.0f, 760.0f, 500.0f, &count);
    }
    const int changed = Differences(inside[0], inside[1]);
    std::fprintf(stderr, "%s: %d pixels of the Scores panel changed with the game over's score\n", driver, changed);
    START_CHECK(changed == 0);
    start.Finish();
}

// The sky at the top of a flight, with the light overlay on (the default quality): the bird flaps up to the ceiling
// and the camera follows, which lowers the background's bands and opens a strip of the window above them. Down the
// middle columns, from the window's top to a little below the bands' top edge (above the first clouds), the sky
// changes smoothly: no row differs from the one above by more than a few steps. The display is 1280 x 800: the
// large size is the start in full screen, a smaller one a window of that size.
void SkyAtTheTopOfAFlight(const char *driver, const char *size, const char *aspect) {
    Start start("look", driver);
    int wantedWidth = 0, wantedHeight = 0;
    START_CHECK(std::sscanf(size, "%d x %d", &wantedWidth, &wantedHeight) == 2);
    QV::GameState *title = start.ToTitle();
    if (wantedWidth != 1280)
        start.UseWindowSize(size, aspect);
    else
        start.Form()->ComboBox2Select(aspect);
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    start.PressItem(title, "play");
    START_CHECK(start.RunUntil([&] { return start.Settled(game); }, 10.0f));
    const Flight &flight = game->GetFlight();
    // The camera settles at 0.2 x 102 - 10 = 10.4 with the bird at the ceiling.
    for (int i = 0; i < 600 && flight.camera.y < 10.2f; ++i) {
        if (flight.bird.y < Flight::Ceiling - 2.0f)
            start.Flap();
        else
            START_CHECK(start.Turn());
    }
    START_CHECK(flight.camera.y >= 10.2f && flight.dieTimer == 0.0f);
    int width = 0, height = 0;
    start.ClientSize(&width, &height);
    START_CHECK(width == wantedWidth && height == wantedHeight);
    std::string name = std::string("look_sky_top_") + size;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    start.Shot(name.c_str());

    // The bands' top edge on the window: k = 48 / 2.1 lowered by the background's offset, at z = -43.5 under a
    // 52.5 degree field of view.
    const float viewTop = 43.5f * std::tan(52.5f * 3.14159265f / 360.0f);
    const float edge = 48.0f / 2.1f - flight.BackgroundOffset();
    int vx = 0, vy = 0, vw = 0, vh = 0;
    QV::GetViewportRect(vx, vy, vw, vh);
    const int edgeRow = vy + int((viewTop - edge) / (2.0f * viewTop) * float(vh));
    std::fprintf(stderr, "%s %s: camera %.2f, the bands' top edge at row %d\n", driver, size, flight.camera.y, edgeRow);
    START_CHECK(edgeRow > 10);                 // the strip above the bands is there
    const int lastRow = edgeRow + height / 80; // the clouds begin further down
    std::vector<uint8_t> all(size_t(width) * height * 4);
    QV::Gl().ReadPixels(0, 0, width, height, 0x1908, 0x1401, all.data());
    int worst = 0, worstRow = 0, worstColumn = 0;
    for (int column = 4; column <= 6; ++column) {
        const int x = width * column / 10;
        for (int y = 1; y <= lastRow && y < height; ++y) {
            const uint8_t *above = &all[(size_t(height - y) * width + x) * 4]; // GL rows run bottom-up
            const uint8_t *here = &all[(size_t(height - 1 - y) * width + x) * 4];
            const int jump = std::abs(above[0] - here[0]) + std::abs(above[1] - here[1]) + std::abs(above[2] - here[2]);
            if (jump > worst) {
                worst = jump;
                worstRow = y;
                worstColumn = x;
            }
        }
    }
    std::fprintf(stderr, "%s %s: largest step between rows 0..%d: %d at (%d, %d)\n", driver, size, lastRow, worst,
                 worstColumn, worstRow);
    START_CHECK(worst <= 6);
    start.Finish();
}

void SkyAtTheTopLarge(const char *driver) {
    SkyAtTheTopOfAFlight(driver, "1280 x 800", "16 : 10");
}
void SkyAtTheTopSmall(const char *driver) {
    SkyAtTheTopOfAFlight(driver, "960 x 640", "3 : 2");
}

// The contrast of two colours (RGB bytes) as WCAG 2 defines it: the lighter's relative luminance plus 0.05 over the
// darker's plus 0.05.
double Contrast(const uint8_t *a, const uint8_t *b) {
    auto luminance = [](const uint8_t *rgb) {
        double sum = 0.0;
        const double weights[3] = {0.2126, 0.7152, 0.0722};
        for (int k = 0; k < 3; ++k) {
            const double c = rgb[k] / 255.0;
            sum += weights[k] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Medals, whose names are drawn at half size, in a window of the host's smallest size and of its first size: the
// window is taken out of full screen, so the picture has the size the player chose. Every one of the twenty names
// leaves ink inside its own box: pixels well lighter than the panel's blue behind it (a name not yet reached is
// dimmed, not hidden). In the larger window, where the letters' strokes are wider than a pixel, the ink of every name
// (its lightest pixel, none of them reached on a first start) stands at least 4.5:1 against the panel (WCAG's
// contrast for text; it measures 5.3:1, and was 2.3:1 at the dimming the medals themselves have). The letters'
// shapes are checked glyph by glyph in the font test.
void MedalNamesAtTheSmallestSize(const char *driver) {
    Start start("look", driver);
    QV::GameState *title = start.ToTitle();
    for (const char *size : {"320 x 240", "960 x 640"}) {
        start.UseWindowSize(size, std::strcmp(size, "320 x 240") == 0 ? "4 : 3" : "3 : 2");
        int width = 0, height = 0;
        start.ClientSize(&width, &height);
        start.PressItem(title, "achievements");
        START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Achievements); }, 5.0f));
        start.Wait(0.5f);
        start.Shot((std::string("look_medals_") + std::to_string(width) + "x" + std::to_string(height)).c_str());
        QV::GameState *medals = title->GetChildren().GetCurrent();
        QV::Layout *main = medals->GetLayout(QV::GameStateLayout_Main);
        int fewest = -1;
        double lowest = 1e9;
        for (int i = 0; i < 20; ++i) {
            const QV::Layout_AnimationItem *name =
                main->GetCurrentAnimation()->FindItem(("medal" + std::to_string(i) + "_name").c_str());
            START_CHECK(name);
            float rect[4];
            DrawnRect(name, rect);
            int count = 0;
            const std::vector<uint8_t> box = Pixels(start, main, rect[0], rect[1], rect[2], rect[3], &count);
            START_CHECK(count > 0);
            // The panel's colour is the darkest in the box; ink is what is well lighter than it.
            int panel = 3 * 255;
            for (int p = 0; p < count; ++p)
                panel = std::min(panel, box[3 * p] + box[3 * p + 1] + box[3 * p + 2]);
            int ink = 0;
            for (int p = 0; p < count; ++p)
                ink += box[3 * p] + box[3 * p + 1] + box[3 * p + 2] > panel + 60 ? 1 : 0;
            if (ink < 8)
                std::fprintf(stderr, "%s %s: the name of medal %d leaves %d pixels of ink\n", driver, size, i, ink);
            fewest = fewest < 0 ? ink : std::min(fewest, ink);
            // The name's ink is its lightest pixel of the name's warm cream, told by its hue from the blue of the
            // descriptions; the panel is the darkest pixel. A one-line text at a scale below 1 draws above the
            // middle of its box, so the letters are looked for from a box's height above it down.
            int around = 0;
            const std::vector<uint8_t> letters =
                Pixels(start, main, rect[0], 2.0f * rect[1] - rect[3], rect[2], rect[3], &around);
            int darkest = 0, lightest = -1;
            for (int p = 0; p < around; ++p) {
                const uint8_t *rgb = &letters[3 * p];
                const int sum = rgb[0] + rgb[1] + rgb[2];
                darkest =
                    sum < letters[3 * darkest] + letters[3 * darkest + 1] + letters[3 * darkest + 2] ? p : darkest;
                if (rgb[2] - rgb[0] < 40 && (lightest < 0 || sum > letters[3 * lightest] + letters[3 * lightest + 1] +
                                                                       letters[3 * lightest + 2]))
                    lightest = p;
            }
            lowest = std::min(lowest, lightest < 0 ? 1.0 : Contrast(&letters[3 * lightest], &letters[3 * darkest]));
        }
        std::fprintf(stderr, "%s %s: every medal name leaves at least %d pixels of ink, at %.2f:1 or more\n", driver,
                     size, fewest, lowest);
        START_CHECK(fewest >= 8);
        if (std::strcmp(size, "960 x 640") == 0)
            START_CHECK(lowest >= 4.5);
        start.PressItem(medals, "back");
        START_CHECK(start.RunUntil([&] { return Start::NoChild(title); }, 5.0f));
    }
    start.Finish();
}

// ---- The title's buttons beside the panels that open over the title.

// The screens drawn again as they stand, without an update: two such pictures differ only where the test changed
// something between them.
std::vector<uint8_t> StillPicture(Start &start, int width, int height) {
    start.Manager()->Render();
    std::vector<uint8_t> all(size_t(width) * height * 4);
    QV::Gl().ReadPixels(0, 0, width, height, 0x1908, 0x1401, all.data());
    return all;
}

// What the title's buttons put on the window: the window pixels where the picture with the title's own layout drawn
// differs from the picture with that layout hidden (its alpha multiplier 0, which every update sets again), as one
// bounding box per button and the count of such pixels in it. Each button's box reaches 12 units around it, its
// focus glow included.
struct ButtonInk {
    int x0, y0, x1, y1, count;
};
const char *const kTitleButtons[] = {"play", "options", "hiscore", "achievements", "exit"};
constexpr int kTitleButtonCount = sizeof kTitleButtons / sizeof kTitleButtons[0];

void TitleButtonInk(Start &start, QV::GameState *title, ButtonInk ink[kTitleButtonCount]) {
    int width = 0, height = 0;
    start.ClientSize(&width, &height);
    QV::Layout *main = title->GetLayout(QV::GameStateLayout_Main);
    const std::vector<uint8_t> shown = StillPicture(start, width, height);
    main->SetAlpha(0.0f);
    const std::vector<uint8_t> hidden = StillPicture(start, width, height);
    main->SetAlpha(1.0f);
    for (int b = 0; b < kTitleButtonCount; ++b) {
        const QV::Layout_AnimationItem *item = main->GetCurrentAnimation()->FindItem(kTitleButtons[b]);
        START_CHECK(item);
        float rect[4];
        DrawnRect(item, rect);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        LayoutToWindow(main, rect[0] - 12.0f, rect[1] - 12.0f, &x0, &y0);
        LayoutToWindow(main, rect[2] + 12.0f, rect[3] + 12.0f, &x1, &y1);
        ButtonInk &found = ink[b];
        found = {width, height, -1, -1, 0};
        for (int y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, width - 1); ++x) {
                const size_t i = (size_t(height - 1 - y) * width + x) * 4; // GL rows run bottom-up
                if (shown[i] == hidden[i] && shown[i + 1] == hidden[i + 1] && shown[i + 2] == hidden[i + 2])
                    continue;
                found.x0 = std::min(found.x0, x);
                found.y0 = std::min(found.y0, y);
                found.x1 = std::max(found.x1, x);
                found.y1 = std::max(found.y1, y);
                ++found.count;
            }
    }
}

// Every panel that opens over the title, at full screen 1280 x 800, at every window size the host offers and at
// two odd shapes: each of the title's buttons is wholly visible or wholly hidden, never cut by a panel's edge. A
// button is wholly hidden when it puts no pixel on the window, and wholly visible when its pixels reach as far as
// they do on the title with nothing over it (measured right after the panel closed, with the focus where it was).
void PanelsOverTheTitle(const char *driver, const std::vector<const char *> &sizes) {
    Start start("look", driver);
    QV::GameState *title = start.ToTitle();
    struct Panel {
        const char *name;
        int id;
    };
    const Panel panels[] = {{"welcome", ScreenId_Welcome},
                            {"options", ScreenId_Options},
                            {"scores", ScreenId_Highscores},
                            {"medals", ScreenId_Achievements},
                            {"login", ScreenId_Login}};
    int faults = 0;
    for (const char *size : sizes) {
        if (std::strcmp(size, "full") != 0)
            start.UseWindowSize(size, "3 : 2");
        int width = 0, height = 0;
        start.ClientSize(&width, &height);
        for (const Panel &panel : panels) {
            // The welcome opens by itself on the first title of a run of the program; here it is asked for again.
            QV::GameState *parent = title;
            if (panel.id == ScreenId_Welcome)
                Title::SetWelcomePending(true);
            else if (panel.id == ScreenId_Options || panel.id == ScreenId_Login)
                start.PressItem(title, "options");
            else
                start.PressItem(title, panel.id == ScreenId_Highscores ? "hiscore" : "achievements");
            START_CHECK(start.RunUntil(
                [&] { return start.ChildSettled(title, panel.id == ScreenId_Login ? ScreenId_Options : panel.id); },
                5.0f));
            if (panel.id == ScreenId_Login) {
                parent = title->GetChildren().GetCurrent();
                start.PressItem(parent, "online_off");
                START_CHECK(start.RunUntil([&] { return start.ChildSettled(parent, ScreenId_Login); }, 5.0f));
            }
            start.Wait(40.0f / 60.0f);
            start.Shot(
                (std::string("look_title_") + panel.name + "_" + std::to_string(width) + "x" + std::to_string(height))
                    .c_str());
            ButtonInk over[kTitleButtonCount];
            TitleButtonInk(start, title, over);
            // Closes what is open, innermost first, and lets the title come back.
            QV::GameState *open = parent->GetChildren().GetCurrent();
            start.PressItem(open, "back");
            START_CHECK(start.RunUntil([&] { return Start::NoChild(parent); }, 5.0f));
            if (parent != title) {
                start.PressItem(parent, "back");
                START_CHECK(start.RunUntil([&] { return Start::NoChild(title); }, 5.0f));
            }
            start.Wait(40.0f / 60.0f);
            if (&panel == &panels[0])
                start.Shot(("look_title_" + std::to_string(width) + "x" + std::to_string(height)).c_str());
            ButtonInk alone[kTitleButtonCount];
            TitleButtonInk(start, title, alone);
            for (int b = 0; b < kTitleButtonCount; ++b) {
                const ButtonInk &o = over[b], &a = alone[b];
                START_CHECK(a.count > 0);
                const bool hidden = o.count == 0;
                // A dimmed picture loses the faintest pixels of the glow's edge: a few pixels of slack.
                const bool whole = std::abs(o.x0 - a.x0) <= 3 && std::abs(o.y0 - a.y0) <= 3 &&
                                   std::abs(o.x1 - a.x1) <= 3 && std::abs(o.y1 - a.y1) <= 3;
                if (!hidden && !whole) {
                    std::fprintf(stderr, "%s %dx%d: %s cuts the title's %s: %d..%d x %d..%d of %d..%d x %d..%d\n",
                                 driver, width, height, panel.name, kTitleButtons[b], o.x0, o.x1, o.y0, o.y1, a.x0,
                                 a.x1, a.y0, a.y1);
                    ++faults;
                }
            }
        }
    }
    START_CHECK(faults == 0);
    start.Finish();
}

// The sizes in three starts that run side by side.
void PanelsOverTheTitleLarge(const char *driver) {
    PanelsOverTheTitle(driver, {"full", "1280 x 720"});
}
void PanelsOverTheTitleMiddle(const char *driver) {
    PanelsOverTheTitle(driver, {"1200 x 500", "1024 x 768", "960 x 640"});
}
void PanelsOverTheTitleSmall(const char *driver) {
    PanelsOverTheTitle(driver, {"800 x 600", "500 x 700", "480 x 320", "320 x 240"});
}

class Look : public PlayerFixture {};

TEST_P(Look, TheWindowAppearsFullScreenWhenTheSettingIsOn) {
    ChildResult result = RunStart(FullScreenFromTheStart, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Look, ALongNameStaysOffTheRoundEndsOfItsBox) {
    ChildResult result = RunStart(NameField, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Look, APanelOpenedOverAnotherHidesIt) {
    ChildResult result = RunStart(ScoresOverTheGameOver, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Look, TheSkyHasNoHardLineAtTheTopOfAFlight) {
    for (void (*body)(const char *) : {SkyAtTheTopLarge, SkyAtTheTopSmall}) {
        ChildResult result = RunStart(body, GetParam(), m_env);
        EXPECT_TRUE(result.exited && result.code == 0) << result.code;
    }
}

TEST_P(Look, EveryMedalNameShowsInTheSmallestWindow) {
    ChildResult result = RunStart(MedalNamesAtTheSmallestSize, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Look, PanelsOverTheTitleCutNoneOfItsButtonsInLargeWindows) {
    ChildResult result = RunStart(PanelsOverTheTitleLarge, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Look, PanelsOverTheTitleCutNoneOfItsButtonsInMiddleWindows) {
    ChildResult result = RunStart(PanelsOverTheTitleMiddle, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Look, PanelsOverTheTitleCutNoneOfItsButtonsInSmallAndOddWindows) {
    ChildResult result = RunStart(PanelsOverTheTitleSmall, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

// Under Xvfb with a window manager, as a player's desktop has one: full screen is granted there.
INSTANTIATE_TEST_SUITE_P(Drivers, Look, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
