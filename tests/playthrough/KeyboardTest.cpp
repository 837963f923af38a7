// The keyboard as a fast player uses it, through the program's own host (`TKPW_MainForm1`) on SDL's X11 driver under
// an Xvfb server with a window manager. Keys, typed text and presses are pushed into SDL's event queue as the window
// system delivers them, so the host's event pump, the text entry and the layouts take their real path.
//  - Typing into the login's name field: a burst of characters within one frame, and characters typed at a steady
//    rate faster than, near and slower than the frames; the field holds every one of them, in order.
//  - Full screen pressed in the options rebuilds the layouts for the new window size; the keyboard focus stays on
//    the Full screen check box, so Enter presses it again.
//  - Escape in a run opens the paused run's options; Enter resumes the run (the same run, waiting for a flap as
//    after the pause button) and changes no setting.
#include "tests/playthrough/PlayerStart.h"
#include "tests/support/TextFiles.h"

#include <regex>

namespace {

using namespace Skimwing;
using namespace PlayerTesting;
using TestFiles::ReadText;

// ---- Events as the window system delivers them.

void PushKey(SDL_Keycode key) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.windowID = WindowId();
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    START_CHECK(SDL_PushEvent(&event) == 1);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    START_CHECK(SDL_PushEvent(&event) == 1);
}

void PushChar(char c) {
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = WindowId();
    event.text.text[0] = c;
    START_CHECK(SDL_PushEvent(&event) == 1);
}

QV::Layout *Main(QV::GameState *screen) {
    return screen->GetLayout(QV::GameStateLayout_Main);
}

QV::Layout_AnimationItem *Item(QV::GameState *screen, const char *name) {
    QV::Layout_Animation *animation = Main(screen)->GetCurrentAnimation();
    return animation ? animation->FindItem(name) : nullptr;
}

QV::Layout_AnimationItem *Focus(QV::GameState *screen) {
    QV::Layout_Animation *animation = Main(screen)->GetCurrentAnimation();
    return animation ? animation->GetFocus() : nullptr;
}

QV::GameState *Innermost(Start &start) {
    return start.Manager()->GetStates().GetInnermost();
}

// Turns until no screen switches and every open screen's enter transition is done, and a few more.
void Settle(Start &start) {
    auto calm = [&] {
        for (QV::GameState *s = Innermost(start); s; s = s->GetParent()) {
            const QV::GameStates &owner = s->GetParent() ? s->GetParent()->GetChildren() : start.Manager()->GetStates();
            if (owner.IsSwitchPending() || !s->IsLayoutFinished(QV::GameStateLayout_Enter, true))
                return false;
        }
        return !start.Manager()->GetStates().IsSwitchPending();
    };
    START_CHECK(start.RunUntil(calm, 10.0f));
    for (int i = 0; i < 3; ++i)
        START_CHECK(start.Turn());
}

void Key(Start &start, SDL_Keycode key) {
    PushKey(key);
    START_CHECK(start.Turn());
    Settle(start);
}

// A press and release at the centre of the named item's drawn rectangle, a turn after each.
void PressNamed(Start &start, QV::GameState *screen, const char *name) {
    QV::Layout_AnimationItem *item = Item(screen, name);
    if (!item)
        std::fprintf(stderr, "no item %s on screen %d\n", name, screen->GetId());
    START_CHECK(item);
    const std::pair<int, int> at = ItemCentre(Main(screen), item);
    PushButton(true, at.first, at.second);
    START_CHECK(start.Turn());
    PushButton(false, at.first, at.second);
    START_CHECK(start.Turn());
    Settle(start);
}

// From the start to the settled title with the welcome over it, the intro skipped by Enter.
QV::GameState *ToWelcome(Start &start) {
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    Key(start, SDLK_RETURN);
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    Settle(start);
    return title;
}

// ---- Typing.

const char kTyped[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// Turns until the name field shows `expected` (the text entry takes one queued character per frame), at most two
// seconds.
bool FieldShows(Start &start, QV::GameState *login, const std::string &expected) {
    return start.RunUntil([&] { return std::string(Main(login)->GetVariable("username")->c_str()) == expected; }, 2.0f);
}

void TypingKeepsEveryCharacter(const char *driver) {
    Start start("typing", driver);
    ToWelcome(start);
    // The welcome's online check box opens the login, whose name field takes the typing.
    PressNamed(start, Innermost(start), "online_off");
    QV::GameState *login = Innermost(start);
    START_CHECK(login->GetId() == ScreenId_Login);
    PressNamed(start, login, "username_field");
    START_CHECK(Main(login)->GetCurrentAnimation()->GetEditFocus() == Item(login, "username_field"));

    // A burst within one frame: Backspace for whatever the field held, then the characters, all before one turn.
    for (int i = 0; i < 64; ++i)
        PushKey(SDLK_BACKSPACE);
    for (const char *c = kTyped; *c; ++c)
        PushChar(*c);
    START_CHECK(start.Turn());
    START_CHECK(FieldShows(start, login, kTyped));

    // A steady rate, one character every `everyMs` of the clock, pushed before the frame in which it is typed; a
    // frame is 16.7 ms, so at 5 ms three or four characters come in each frame.
    for (const double everyMs : {5.0, 16.0, 25.0}) {
        for (int i = 0; i < 36; ++i)
            PushKey(SDLK_BACKSPACE);
        START_CHECK(start.Turn());
        START_CHECK(FieldShows(start, login, ""));
        const int64_t first = g_now;
        size_t sent = 0;
        const size_t count = sizeof kTyped - 1;
        while (sent < count) {
            const int64_t frameEnd = g_now + 16666667;
            for (; sent < count && first + int64_t(double(sent) * everyMs * 1e6) <= frameEnd; ++sent)
                PushChar(kTyped[sent]);
            START_CHECK(start.Turn());
        }
        if (!FieldShows(start, login, kTyped))
            std::fprintf(stderr, "at %.0f ms a key the field holds \"%s\"\n", everyMs,
                         Main(login)->GetVariable("username")->c_str());
        START_CHECK(FieldShows(start, login, kTyped));
    }
    start.Finish();
}

// ---- Full screen.

void FullScreenKeepsItsFocus(const char *driver) {
    Start start("fullscreen_focus", driver);
    QV::GameState *title = ToWelcome(start);
    PressNamed(start, Innermost(start), "back");
    START_CHECK(Innermost(start) == title);
    PressNamed(start, title, "options");
    QV::GameState *options = Innermost(start);
    START_CHECK(options->GetId() == ScreenId_Options);
    QV::Settings *settings = start.Manager()->GetSettings();
    START_CHECK(std::string(settings->GetValue("fullscreen").c_str()) == "1");
    int width = 0, height = 0;
    start.ClientSize(&width, &height);
    START_CHECK(width == 1280 && height == 800); // Xvfb's screen

    // Pressed by the pointer: the check box takes the focus and switches full screen off; the window gets a new size
    // and the layouts are rebuilt for it.
    const QV::Layout *before = Main(options);
    PressNamed(start, options, "fullscreen_off");
    START_CHECK(std::string(settings->GetValue("fullscreen").c_str()) == "0");
    start.ClientSize(&width, &height);
    START_CHECK(width == 1024 && height == 768);
    START_CHECK(Main(options) != before);
    QV::Layout_AnimationItem *focus = Focus(options);
    std::fprintf(stderr, "focus after full screen off: %s\n",
                 focus == Item(options, "fullscreen_off") ? "fullscreen_off" : "another control");
    START_CHECK(focus && focus == Item(options, "fullscreen_off"));

    // Enter presses the focused check box: full screen on again, and the focus stays on it through the rebuild.
    before = Main(options);
    Key(start, SDLK_RETURN);
    START_CHECK(std::string(settings->GetValue("fullscreen").c_str()) == "1");
    start.ClientSize(&width, &height);
    START_CHECK(width == 1280 && height == 800);
    START_CHECK(Main(options) != before);
    START_CHECK(Focus(options) && Focus(options) == Item(options, "fullscreen_off"));
    start.Finish();
}

// ---- The paused run.

// The values of a settings text ("<key value="..."/>" each), numbers as numbers: the options screen writes its
// volumes back as "1.000000" where the file had "1", which is no change of the setting.
std::map<std::string, std::string> SettingValues(const std::string &text) {
    std::map<std::string, std::string> values;
    const std::regex entry("<([A-Za-z0-9_]+) value=\"([^\"]*)\"/>");
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it) {
        std::string value = (*it)[2].str();
        char *rest = nullptr;
        const double number = std::strtod(value.c_str(), &rest);
        if (!value.empty() && rest && *rest == 0) {
            char shown[32];
            std::snprintf(shown, sizeof shown, "%.6g", number);
            value = shown;
        }
        values[(*it)[1].str()] = value;
    }
    return values;
}

// Every setting as the settings file would hold it.
std::string SettingsText(QV::Settings *settings) {
    const std::string path = std::string(getenv("XDG_DATA_HOME")) + "/settings_snapshot.dat";
    START_CHECK(settings->SaveTo(path.c_str()));
    const std::string text = ReadText(path);
    std::remove(path.c_str());
    return text;
}

void EnterResumesThePausedRun(const char *driver) {
    Start start("paused_run", driver);
    QV::GameState *title = ToWelcome(start);
    PressNamed(start, Innermost(start), "back");
    START_CHECK(Innermost(start) == title);
    PressNamed(start, title, "play");
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    START_CHECK(Innermost(start) == game);
    Key(start, SDLK_RETURN); // the first flap starts the flight
    START_CHECK(!game->IsWaiting());

    QV::Settings *settings = start.Manager()->GetSettings();
    const std::string file = std::string(getenv("XDG_DATA_HOME")) + "/Hollowmere/Skimwing/dat/settings.dat";
    const std::string valuesBefore = SettingsText(settings);
    const std::string fileBefore = ReadText(file);
    Key(start, SDLK_ESCAPE);
    QV::GameState *paused = Innermost(start);
    START_CHECK(paused->GetId() == ScreenId_Options && paused->GetParent() == game);
    const uint32_t stepsPaused = game->GetFlight().steps;
    for (int i = 0; i < 10; ++i)
        START_CHECK(start.Turn());
    START_CHECK(game->GetFlight().steps == stepsPaused);

    QV::Layout_AnimationItem *focus = Focus(paused);
    std::fprintf(stderr, "the paused run opens with the focus on %s\n",
                 focus == Item(paused, "back")          ? "Resume"
                 : focus == Item(paused, "music_minus") ? "Music -"
                                                        : "another control");
    Key(start, SDLK_RETURN);
    if (Innermost(start) != game)
        std::fprintf(stderr, "Enter in the paused run left screen %d open\n", Innermost(start)->GetId());
    START_CHECK(Innermost(start) == game);
    const std::string valuesAfter = SettingsText(settings);
    if (SettingValues(valuesAfter) != SettingValues(valuesBefore))
        std::fprintf(stderr, "settings before:\n%s\nsettings after:\n%s\n", valuesBefore.c_str(), valuesAfter.c_str());
    START_CHECK(SettingValues(valuesAfter) == SettingValues(valuesBefore));
    START_CHECK(SettingValues(ReadText(file)) == SettingValues(fileBefore));
    // The same run is back, waiting for a flap as after the pause button; the next Enter flies on from where it
    // stopped.
    START_CHECK(game->IsWaiting());
    START_CHECK(game->GetFlight().steps == stepsPaused);
    Key(start, SDLK_RETURN);
    START_CHECK(!game->IsWaiting());
    for (int i = 0; i < 10; ++i)
        START_CHECK(start.Turn());
    START_CHECK(game->GetFlight().steps > stepsPaused);
    start.Finish();
}

class Keyboard : public PlayerFixture {};

TEST_P(Keyboard, TypedCharactersAreKeptInOrderInABurstAndAtAFastSteadyRate) {
    ChildResult result = RunStart(TypingKeepsEveryCharacter, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Keyboard, FullScreenKeepsTheFocusOnItsCheckBox) {
    ChildResult result = RunStart(FullScreenKeepsItsFocus, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Keyboard, EnterResumesAPausedRunAndChangesNoSetting) {
    ChildResult result = RunStart(EnterResumesThePausedRun, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

// The host takes keys and typed text only while its window has the input focus, which SDL's offscreen windows never
// get: these run under Xvfb with a window manager, as a player's desktop has one.
INSTANTIATE_TEST_SUITE_P(Drivers, Keyboard, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
