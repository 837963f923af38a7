// The keyboard as a fast player uses it, through the program's own host (`TKPW_MainForm1`) on SDL's X11 driver under
// an Xvfb server with a window manager. Keys, typed text and presses are pushed into SDL's event queue as the window
// system delivers them, so the host's event pump, the text entry and the layouts take their real path.
//  - Typing into the login's name field: a burst of characters within one frame, and characters typed at a steady
//    rate faster than, near and slower than the frames; the field holds every one of them, in order.
//  - Names as typed: letters outside ASCII kept in UTF-8, Backspace taking whole letters, also in a field that is
//    focused but not being edited, and a limit that counts letters; files saved before names took every letter
//    (ASCII names, written by the game's own writers) load unchanged.
//  - Full screen pressed in the options rebuilds the layouts for the new window size; the keyboard focus stays on
//    the Full screen check box, so Enter presses it again.
//  - Escape in a run opens the paused run's options; Enter resumes the run (the same run, waiting for a flap as
//    after the pause button) and changes no setting.
//  - Tab in the login: a name, Tab, a mail each land in their own setting, typed at a player's pace and in a burst
//    within one frame; Shift+Tab goes back. Tab and Shift+Tab walk the options' controls as the wheel does.
//  - Equal keys typed on the X server's own keyboard within one frame each count (Tab Tab Tab Return in the options),
//    and letters after Tab Tab go into the field the second Tab reaches.
#include "game/HighscoreScreens.h"
#include "tests/playthrough/Player.h"
#include "tests/support/TextFiles.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <functional>
#include <regex>
#include <set>

namespace {

using namespace Skimwing;
using namespace PlayerTesting;
using TestFiles::ReadText;
using TestFiles::WriteText;

// From the start to the settled title with the welcome over it, the intro skipped by Enter.
QV::GameState *ToWelcome(Start &start, Player &player) {
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    player.Key(SDLK_RETURN);
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    player.Settle();
    return title;
}

// The login, opened by the welcome's online check box.
QV::GameState *ToLogin(Start &start, Player &player) {
    ToWelcome(start, player);
    player.PressNamed(player.Innermost(), "online_off");
    QV::GameState *login = player.Innermost();
    START_CHECK(login->GetId() == ScreenId_Login);
    return login;
}

// ---- Typing.

const char kTyped[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// Turns until the name field shows `expected` (the text entry takes one queued character per frame), at most two
// seconds at 60 frames a second.
bool FieldShows(Start &start, Player &player, QV::GameState *login, const std::string &expected) {
    const auto shown = [&] { return std::string(player.Main(login)->GetVariable("username")->c_str()); };
    if (start.RunUntil([&] { return shown() == expected; }, 2.0f, 1))
        return true;
    std::fprintf(stderr, "the name field shows \"%s\", not \"%s\"\n", shown().c_str(), expected.c_str());
    return false;
}

void TypingKeepsEveryCharacter(const char *driver) {
    Start start("typing", driver);
    Player player(start);
    // The login's name field takes the typing.
    QV::GameState *login = ToLogin(start, player);
    player.PressNamed(login, "username_field");
    START_CHECK(player.Main(login)->GetCurrentAnimation()->GetEditFocus() == player.Item(login, "username_field"));

    // A burst within one frame: Backspace for whatever the field held, then the characters, all before one turn.
    for (int i = 0; i < 64; ++i)
        PushKey(SDLK_BACKSPACE);
    for (const char *c = kTyped; *c; ++c)
        PushText(std::string(1, *c).c_str());
    START_CHECK(start.Turn());
    START_CHECK(FieldShows(start, player, login, kTyped));

    // A steady rate, one character every `everyMs` of the clock, pushed before the frame in which it is typed; a
    // frame is 16.7 ms, so at 5 ms three or four characters come in each frame.
    for (const double everyMs : {5.0, 16.0, 25.0}) {
        for (int i = 0; i < 36; ++i)
            PushKey(SDLK_BACKSPACE);
        START_CHECK(start.Turn());
        START_CHECK(FieldShows(start, player, login, ""));
        const int64_t first = g_now;
        size_t sent = 0;
        const size_t count = sizeof kTyped - 1;
        while (sent < count) {
            const int64_t frameEnd = g_now + 16666667;
            for (; sent < count && first + int64_t(double(sent) * everyMs * 1e6) <= frameEnd; ++sent)
                PushText(std::string(1, kTyped[sent]).c_str());
            START_CHECK(start.Turn());
        }
        if (!FieldShows(start, player, login, kTyped))
            std::fprintf(stderr, "at %.0f ms a key the field holds \"%s\"\n", everyMs,
                         player.Main(login)->GetVariable("username")->c_str());
        START_CHECK(FieldShows(start, player, login, kTyped));
    }
    start.Finish();
}

// ---- Names as typed.

const char kName[] = "Zo\xC3\xAB J\xC3\xBCrgen";

void NamesAreKeptAsTyped(const char *driver) {
    Start start("names", driver);
    Player player(start);
    QV::GameState *welcome = ToWelcome(start, player)->GetChildren().GetCurrent();
    player.PressNamed(welcome, "online_off");
    QV::GameState *login = player.Innermost();
    START_CHECK(login->GetId() == ScreenId_Login);
    player.PressNamed(login, "username_field");
    QV::Layout_AnimationItem *field = player.Item(login, "username_field");
    START_CHECK(player.Main(login)->GetCurrentAnimation()->GetEditFocus() == field);

    // One letter per text event, as a keyboard gives them, and a whole word in one, as an input method may.
    for (const char *letter : {"Z", "o", "\xC3\xAB", " "})
        PushText(letter);
    PushText("J\xC3\xBCrgen");
    START_CHECK(start.Turn());
    START_CHECK(FieldShows(start, player, login, kName));
    PushKey(SDLK_BACKSPACE);
    START_CHECK(FieldShows(start, player, login, "Zo\xC3\xAB J\xC3\xBCrge"));
    PushKey(SDLK_BACKSPACE);
    START_CHECK(FieldShows(start, player, login, "Zo\xC3\xAB J\xC3\xBCrg"));
    PushText("en");
    START_CHECK(FieldShows(start, player, login, kName));
    START_CHECK(start.Turn()); // the login keeps what the field shows in the settings
    QV::Settings *settings = start.Manager()->GetSettings();
    START_CHECK(std::string(settings->GetValue("username").c_str()) == kName);
    // Written as typed by the settings' own writer.
    START_CHECK(settings->Save());
    const std::string file = std::string(getenv("XDG_DATA_HOME")) + "/Hollowmere/Skimwing/dat/settings.dat";
    START_CHECK(ReadText(file).find(std::string("<username value=\"") + kName + "\"/>") != std::string::npos);
    player.PressNamed(login, "back");

    // Opened again with the saved name, the field is focused but not edited; Backspace starts the edit and takes
    // the last letter, the second one the letter before it, "ü" whole.
    welcome->GetChildren().ChangeTo(ScreenId_Login);
    player.Settle();
    login = player.Innermost();
    START_CHECK(login->GetId() == ScreenId_Login);
    QV::Layout_Animation *animation = player.Main(login)->GetCurrentAnimation();
    field = player.Item(login, "username_field");
    START_CHECK(animation->GetFocus() == field && animation->GetEditFocus() == nullptr);
    START_CHECK(FieldShows(start, player, login, kName));
    PushKey(SDLK_BACKSPACE);
    PushKey(SDLK_BACKSPACE);
    START_CHECK(FieldShows(start, player, login, "Zo\xC3\xAB J\xC3\xBCrg"));
    START_CHECK(animation->GetEditFocus() == field);
    for (int i = 0; i < 3; ++i)
        PushKey(SDLK_BACKSPACE);
    START_CHECK(FieldShows(start, player, login, "Zo\xC3\xAB J"));

    // The limit counts letters: 64 of two bytes each fit, the 65th is refused and shown.
    START_CHECK(animation->GetEditLimitTime() < 0.0f);
    for (int i = 0; i < 5; ++i)
        PushKey(SDLK_BACKSPACE);
    std::string full;
    for (int i = 0; i < 70; ++i) {
        PushText("\xC3\xAB");
        if (i < 64)
            full += "\xC3\xAB";
    }
    START_CHECK(start.RunUntil([&] { return animation->GetEditLimitTime() >= 0.0f; }, 2.0f, 1));
    for (int i = 0; i < 10; ++i) // the rest of the 70
        START_CHECK(start.Turn());
    START_CHECK(FieldShows(start, player, login, full));
    start.Finish();
}

// settings.dat and leaderboards.dat as the program saved them before names took letters outside ASCII: the login
// named "Ann Lee", one run of 29 on the middle difficulty (offline, so its row is named "You"), beside the built-in
// rows.
void OlderFilesLoadUnchanged(const char *driver) {
    const std::string fixtures = std::string(getenv("QV_TEST_FIXTURES")) + "/ascii_names/";
    const std::string folder = std::string(getenv("XDG_DATA_HOME")) + "/Hollowmere/Skimwing/dat/";
    for (const char *part : {"/Hollowmere", "/Hollowmere/Skimwing", "/Hollowmere/Skimwing/dat"})
        mkdir((std::string(getenv("XDG_DATA_HOME")) + part).c_str(), 0700);
    const std::string leaderboards = ReadText(fixtures + "leaderboards.dat");
    START_CHECK(!leaderboards.empty());
    WriteText(folder + "settings.dat", ReadText(fixtures + "settings.dat"));
    WriteText(folder + "leaderboards.dat", leaderboards);

    Start start("older_files", driver);
    start.ToTitle();
    QV::Settings *settings = start.Manager()->GetSettings();
    START_CHECK(std::string(settings->GetValue("username").c_str()) == "Ann Lee");
    QV::Leaderboards *boards = LeaderboardHandler::Instance().GetLeaderboards();
    bool found = false;
    for (unsigned t = 0; t < boards->GetTableCount(); ++t)
        for (unsigned rank = 1; QV::Leaderboard_TableEntry *e = boards->GetTableAt(t)->GetEntry(rank, true); ++rank)
            found = found || (std::string(e->GetName()) == "You" && e->GetScore().value == 29);
    START_CHECK(found);
    START_CHECK(ReadText(folder + "leaderboards.dat.bad").empty() && ReadText(folder + "settings.dat.bad").empty());
    // Saved again, the name is written as before.
    START_CHECK(settings->Save());
    START_CHECK(ReadText(folder + "settings.dat").find("<username value=\"Ann Lee\"/>") != std::string::npos);
    start.Finish();
}

// ---- Full screen.

void FullScreenKeepsItsFocus(const char *driver) {
    Start start("fullscreen_focus", driver);
    Player player(start);
    QV::GameState *title = start.ToTitle();
    player.PressNamed(title, "options");
    QV::GameState *options = player.Innermost();
    START_CHECK(options->GetId() == ScreenId_Options);
    QV::Settings *settings = start.Manager()->GetSettings();
    START_CHECK(std::string(settings->GetValue("fullscreen").c_str()) == "1");
    int width = 0, height = 0;
    start.ClientSize(&width, &height);
    START_CHECK(width == 1280 && height == 800); // Xvfb's screen

    // Pressed by the pointer: the check box takes the focus and switches full screen off; the window gets a new size
    // and the layouts are rebuilt for it.
    const QV::Layout *before = player.Main(options);
    player.PressNamed(options, "fullscreen_off");
    START_CHECK(std::string(settings->GetValue("fullscreen").c_str()) == "0");
    start.ClientSize(&width, &height);
    START_CHECK(width == 1024 && height == 768);
    START_CHECK(player.Main(options) != before);
    QV::Layout_AnimationItem *focus = player.Focus(options);
    std::fprintf(stderr, "focus after full screen off: %s\n",
                 focus == player.Item(options, "fullscreen_off") ? "fullscreen_off" : "another control");
    START_CHECK(focus && focus == player.Item(options, "fullscreen_off"));

    // Enter presses the focused check box: full screen on again, and the focus stays on it through the rebuild.
    before = player.Main(options);
    player.Key(SDLK_RETURN);
    START_CHECK(std::string(settings->GetValue("fullscreen").c_str()) == "1");
    start.ClientSize(&width, &height);
    START_CHECK(width == 1280 && height == 800);
    START_CHECK(player.Main(options) != before);
    START_CHECK(player.Focus(options) && player.Focus(options) == player.Item(options, "fullscreen_off"));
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
    Player player(start);
    QV::GameState *title = start.ToTitle();
    player.PressNamed(title, "play");
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    START_CHECK(player.Innermost() == game);
    player.Key(SDLK_RETURN); // the first flap starts the flight
    START_CHECK(!game->IsWaiting());

    QV::Settings *settings = start.Manager()->GetSettings();
    const std::string file = std::string(getenv("XDG_DATA_HOME")) + "/Hollowmere/Skimwing/dat/settings.dat";
    const std::string valuesBefore = SettingsText(settings);
    const std::string fileBefore = ReadText(file);
    player.Key(SDLK_ESCAPE);
    QV::GameState *paused = player.Innermost();
    START_CHECK(paused->GetId() == ScreenId_Options && paused->GetParent() == game);
    const uint32_t stepsPaused = game->GetFlight().steps;
    for (int i = 0; i < 10; ++i)
        START_CHECK(start.Turn());
    START_CHECK(game->GetFlight().steps == stepsPaused);

    // The paused run opens on Resume, so Enter, the first key a player tries, resumes it.
    START_CHECK(player.Focus(paused) == player.Item(paused, "back"));
    player.Key(SDLK_RETURN);
    if (player.Innermost() != game)
        std::fprintf(stderr, "Enter in the paused run left screen %d open\n", player.Innermost()->GetId());
    START_CHECK(player.Innermost() == game);
    const std::string valuesAfter = SettingsText(settings);
    if (SettingValues(valuesAfter) != SettingValues(valuesBefore))
        std::fprintf(stderr, "settings before:\n%s\nsettings after:\n%s\n", valuesBefore.c_str(), valuesAfter.c_str());
    START_CHECK(SettingValues(valuesAfter) == SettingValues(valuesBefore));
    START_CHECK(SettingValues(ReadText(file)) == SettingValues(fileBefore));
    // The same run is back, waiting for a flap as after the pause button; the next Enter flies on from where it
    // stopped.
    START_CHECK(game->IsWaiting());
    START_CHECK(game->GetFlight().steps == stepsPaused);
    player.Key(SDLK_RETURN);
    START_CHECK(!game->IsWaiting());
    for (int i = 0; i < 10; ++i)
        START_CHECK(start.Turn());
    START_CHECK(game->GetFlight().steps > stepsPaused);
    start.Finish();
}

// ---- Tab.

inline void PushShiftTab() {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.windowID = WindowId();
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = SDLK_TAB;
    event.key.keysym.mod = KMOD_LSHIFT;
    START_CHECK(SDL_PushEvent(&event) == 1);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    START_CHECK(SDL_PushEvent(&event) == 1);
}

std::string Setting(Start &start, const char *key) {
    return start.Manager()->GetSettings()->GetValue(key).c_str();
}

// The login opened from the welcome, its name field focused and not edited: a name, Tab, a mail; Shift+Tab and more
// of the name; then all of it again within one frame, over what the fields held.
void TabMovesBetweenTheLoginsFields(const char *driver) {
    Start start("tab_login", driver);
    Player player(start);
    QV::GameState *login = ToLogin(start, player);
    QV::Layout_Animation *animation = player.Main(login)->GetCurrentAnimation();
    QV::Layout_AnimationItem *name = player.Item(login, "username_field");
    QV::Layout_AnimationItem *mail = player.Item(login, "email_field");
    START_CHECK(player.Focus(login) == name);

    player.Type("Wren");
    player.Key(SDLK_TAB);
    START_CHECK(player.Focus(login) == mail);
    player.Type("wren@example.org");
    START_CHECK(start.Turn());
    std::fprintf(stderr, "name \"%s\", mail \"%s\"\n", Setting(start, "username").c_str(),
                 Setting(start, "online_score_mail").c_str());
    START_CHECK(Setting(start, "username") == "Wren");
    START_CHECK(Setting(start, "online_score_mail") == "wren@example.org");

    PushShiftTab();
    START_CHECK(start.Turn());
    player.Settle();
    START_CHECK(player.Focus(login) == name);
    player.Type(" Lee");
    START_CHECK(start.Turn());
    START_CHECK(Setting(start, "username") == "Wren Lee");
    START_CHECK(Setting(start, "online_score_mail") == "wren@example.org");

    // In one frame: the name field (being edited) emptied and typed, Tab, the mail field emptied and typed.
    for (int i = 0; i < 10; ++i)
        PushKey(SDLK_BACKSPACE);
    PushText("Ada");
    PushKey(SDLK_TAB);
    for (int i = 0; i < 20; ++i)
        PushKey(SDLK_BACKSPACE);
    PushText("ada@example.org");
    START_CHECK(start.Turn());
    START_CHECK(start.RunUntil([&] { return Setting(start, "online_score_mail") == "ada@example.org"; }, 3.0f, 1));
    START_CHECK(Setting(start, "username") == "Ada");
    START_CHECK(player.Focus(login) == mail && animation->GetEditFocus() == mail);
    start.Finish();
}

// The options from the title: the controls that the wheel turned down walks, from the focus the screen opens with,
// and those that Tab walks when the screen is opened again; likewise the wheel turned up and Shift+Tab.
void TabWalksTheOptionsAsTheWheelDoes(const char *driver) {
    Start start("tab_options", driver);
    Player player(start);
    QV::GameState *title = start.ToTitle();
    const int steps = 14;
    const auto walk = [&](const std::function<void()> &step) {
        player.PressNamed(title, "options");
        QV::GameState *options = player.Innermost();
        START_CHECK(options->GetId() == ScreenId_Options);
        std::vector<uint32_t> walked;
        for (int i = 0; i < steps; ++i) {
            step();
            QV::Layout_AnimationItem *focus = player.Focus(options);
            walked.push_back(focus ? focus->GetNameHash() : 0);
        }
        player.PressNamed(options, "back");
        START_CHECK(player.Innermost() == title);
        return walked;
    };
    const std::vector<uint32_t> wheelDown = walk([&] { player.Wheel(-1); });
    const std::vector<uint32_t> tab = walk([&] { player.Key(SDLK_TAB); });
    const std::vector<uint32_t> wheelUp = walk([&] { player.Wheel(1); });
    const std::vector<uint32_t> shiftTab = walk([&] {
        PushShiftTab();
        START_CHECK(start.Turn());
        player.Settle();
    });
    const std::set<uint32_t> controls(wheelDown.begin(), wheelDown.end());
    std::fprintf(stderr, "the wheel walks %zu controls of the options\n", controls.size());
    START_CHECK(controls.size() >= 4 && controls.count(0) == 0);
    START_CHECK(tab == wheelDown);
    START_CHECK(shiftTab == wheelUp);
    start.Finish();
}

// ---- Keys of the window system within one frame.

// Types the keys (xdotool's key names) on the X server's own keyboard, as a player's hands would, all before the next
// turn, and makes sure they have reached the program's connection: the server sends the events ahead of the answer
// to the round trip. A key is held 10 ms, so the window system sees presses, not a key's autorepeat.
void TypeOnTheServersKeyboard(const char *keys) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    START_CHECK(SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info) && info.subsystem == SDL_SYSWM_X11);
    START_CHECK(std::system((std::string("xdotool key --delay 20 ") + keys).c_str()) == 0);
    XSync(info.info.x11.display, False);
}

// Equal keys typed faster than the frames each count: in the options opened from the title, Tab Tab Tab Return
// within one frame moves the focus three controls on, where the wheel turned down three times takes it, and presses
// that control as Enter does there; in a run, Escape Escape pauses and resumes it.
void EqualKeysWithinOneFrameEachCount(const char *driver) {
    START_CHECK(access("/usr/bin/xdotool", X_OK) == 0); // scripts/setup-debian.sh installs it
    Start start("equal_keys", driver);
    Player player(start);
    QV::GameState *title = start.ToTitle();
    QV::Settings *settings = start.Manager()->GetSettings();
    // The volumes and the detail halfway, so that each of their + buttons changes its setting when pressed.
    const auto openOptions = [&] {
        settings->SetValue("music", "0.5");
        settings->SetValue("sound", "0.5");
        settings->SetValue("quality", "2");
        player.PressNamed(title, "options");
    };
    // What the wheel reaches three steps on, and what Enter does there: the settings it changes.
    openOptions();
    QV::GameState *options = player.Innermost();
    START_CHECK(options->GetId() == ScreenId_Options);
    // Items by their names: the options' layouts are made again when the screen opens again.
    const auto focusName = [&](QV::GameState *screen) {
        QV::Layout_AnimationItem *focus = player.Focus(screen);
        return focus ? focus->GetNameHash() : 0u;
    };
    const uint32_t opening = focusName(options);
    std::vector<uint32_t> walked;
    for (int i = 0; i < 3; ++i) {
        player.Wheel(-1);
        walked.push_back(focusName(options));
    }
    START_CHECK(walked[0] != walked[2]);
    std::map<std::string, std::string> before = SettingValues(SettingsText(settings));
    player.Key(SDLK_RETURN);
    const std::map<std::string, std::string> byWheel = SettingValues(SettingsText(settings));
    std::set<std::string> changedByWheel;
    for (const auto &value : byWheel)
        if (before[value.first] != value.second)
            changedByWheel.insert(value.first);
    START_CHECK(!changedByWheel.empty() && player.Innermost() == options);
    player.PressNamed(options, "back");

    openOptions();
    options = player.Innermost();
    START_CHECK(options->GetId() == ScreenId_Options && focusName(options) == opening);
    before = SettingValues(SettingsText(settings));
    TypeOnTheServersKeyboard("Tab Tab Tab Return");
    START_CHECK(start.Turn());
    player.Settle();
    std::set<std::string> changed;
    for (const auto &value : SettingValues(SettingsText(settings)))
        if (before[value.first] != value.second)
            changed.insert(value.first);
    const uint32_t focus = focusName(options);
    std::fprintf(stderr, "the burst's focus is %s; it changed %zu settings, %s\n",
                 focus == walked[2]   ? "the third control"
                 : focus == walked[0] ? "the first control"
                                      : "another",
                 changed.size(), changed == changedByWheel ? "those Enter changes there" : "others");
    START_CHECK(player.Innermost() == options && focus == walked[2]);
    START_CHECK(changed == changedByWheel);
    player.PressNamed(options, "back");

    // In a run, Escape Escape within one frame pauses it and resumes it: the second Escape reaches the paused
    // run's options once they take input.
    player.PressNamed(title, "play");
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    START_CHECK(player.Innermost() == game);
    player.Key(SDLK_RETURN); // the first flap starts the flight
    TypeOnTheServersKeyboard("Escape Escape");
    bool paused = false;
    START_CHECK(start.RunUntil(
        [&] {
            paused = paused || player.Innermost() != game;
            return paused && player.Calm() && !start.Form()->HoldsKeys();
        },
        5.0f, 1));
    if (player.Innermost() != game)
        std::fprintf(stderr, "Escape Escape left screen %d open\n", player.Innermost()->GetId());
    START_CHECK(player.Innermost() == game);

    start.Finish();
}

// Tab Tab and letters typed within one frame, nothing being edited: the focus moves twice and the letters go into
// the field the second Tab reaches, not into the one focused before. The wheel turned up twice from the login's name
// field leads to its mail field (over Back), two Tabs before the name field.
void LettersAfterTwoTabsGoWhereTheSecondLeads(const char *driver) {
    START_CHECK(access("/usr/bin/xdotool", X_OK) == 0);
    Start start("tab_tab_letters", driver);
    Player player(start);
    QV::GameState *login = ToLogin(start, player);
    QV::Layout_Animation *animation = player.Main(login)->GetCurrentAnimation();
    QV::Layout_AnimationItem *name = player.Item(login, "username_field");
    START_CHECK(player.Focus(login) == name);
    player.Wheel(1);
    player.Wheel(1);
    START_CHECK(player.Focus(login) == player.Item(login, "email_field") && animation->GetEditFocus() == nullptr);
    const std::string mail = Setting(start, "online_score_mail");
    const std::string before = Setting(start, "username");
    TypeOnTheServersKeyboard("Tab Tab x y");
    START_CHECK(start.Turn());
    START_CHECK(start.RunUntil([&] { return Setting(start, "username") == before + "xy"; }, 2.0f, 1));
    START_CHECK(player.Focus(login) == name && animation->GetEditFocus() == name);
    START_CHECK(Setting(start, "online_score_mail") == mail);
    start.Finish();
}

class Keyboard : public PlayerFixture {};

TEST_P(Keyboard, TypedCharactersAreKeptInOrderInABurstAndAtAFastSteadyRate) {
    ChildResult result = RunStart(TypingKeepsEveryCharacter, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Keyboard, NamesAreKeptAsTypedAndBackspaceTakesWholeLetters) {
    ChildResult result = RunStart(NamesAreKeptAsTyped, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Keyboard, OlderFilesWithAsciiNamesLoadUnchanged) {
    ChildResult result = RunStart(OlderFilesLoadUnchanged, GetParam(), m_env);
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

TEST_P(Keyboard, TabAndShiftTabMoveBetweenTheLoginsFieldsAndKeepWhatIsTyped) {
    ChildResult result = RunStart(TabMovesBetweenTheLoginsFields, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Keyboard, TabAndShiftTabWalkTheOptionsAsTheWheelDoes) {
    ChildResult result = RunStart(TabWalksTheOptionsAsTheWheelDoes, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Keyboard, EqualKeysTypedWithinOneFrameEachCount) {
    ChildResult result = RunStart(EqualKeysWithinOneFrameEachCount, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Keyboard, LettersAfterTwoTabsWithinOneFrameGoIntoTheFieldTheSecondTabReaches) {
    ChildResult result = RunStart(LettersAfterTwoTabsGoWhereTheSecondLeads, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

// The host takes keys and typed text only while its window has the input focus. Under the headless drivers the window
// always counts as focused; these run under Xvfb with a window manager, where the window system gives the focus as on
// a player's desktop.
INSTANTIATE_TEST_SUITE_P(Drivers, Keyboard, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
