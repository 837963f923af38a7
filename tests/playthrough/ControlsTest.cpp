// Every control as a player reaches it, through the program's own host (`TKPW_MainForm1`) on SDL's X11 driver
// under an Xvfb server with a window manager. Presses, keys, the wheel and typed text are pushed into SDL's event queue
// as the window system delivers them, so the host's event pump, its handlers, the input and the layouts all take their
// real path; no click variable is set by the test.
//  - Every screen is opened and every item a player can press on it (every visible, hit-testable, clickable item of
//    its layout, found from the layout itself) is pressed and released at the centre of its drawn rectangle. The
//    press must have its effect: a screen opens or closes, a setting changes, a variable its events set changes, or
//    a text field takes the edit focus. A check box changes its setting and the picture of its tick.
//  - Welcome → title → options → back → scores → back → a run → Escape (the in-game options) → resume, with Enter,
//    Escape and the wheel only; the intro is skipped by Enter and by Escape.
//  - Pictures of every screen with its focus shown and a long name in the field and the rows, at 960 × 640, at
//    1280 × 800 and at 320 × 240, are written into <build>/artefacts/ (playthrough_x11wm_<size>_<screen>.png) to be
//    looked at. On each screen with controls the picture must show the focus highlight around the focused control.
#include "tests/playthrough/Player.h"

#include "foundation/StringHash.h"
#include "game/HighscoreScreens.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace Skimwing;
using namespace PlayerTesting;

// Names of a layout file's items by their hash, for the messages.
std::map<uint32_t, std::string> NamesOf(const char *file) {
    std::ifstream in(std::string(QV_STAGED_RES) + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::map<uint32_t, std::string> names;
    const std::regex value("(?:id|value)=\"([A-Za-z0-9_]+)\"");
    for (std::sregex_iterator it(all.begin(), all.end(), value), end; it != end; ++it)
        names[QV::StringHash((*it)[1].str().c_str())] = (*it)[1].str();
    return names;
}

// ---- The player, with what the control walk and the pictures look at besides.

class ControlPlayer : public Player {
public:
    using Player::Player;

    // The items a player can press, in item order, those that Escape presses last (they close the screen).
    std::vector<QV::Layout_AnimationItem *> Pressables(QV::GameState *screen) {
        std::vector<QV::Layout_AnimationItem *> items, last;
        QV::Layout_Animation *animation = Main(screen)->GetCurrentAnimation();
        START_CHECK(animation);
        for (unsigned i = 0; i < animation->GetItemCount(); ++i) {
            QV::Layout_AnimationItem *item = animation->GetItem(i);
            if (!item->target || !item->hitTestable || !item->IsActivatable())
                continue;
            (item->specialCommand == QV::StringHash("cancel") ? last : items).push_back(item);
        }
        items.insert(items.end(), last.begin(), last.end());
        return items;
    }

    // Whether a window pixel lies on the display the window is on.
    bool OnTheDisplay(const std::pair<int, int> &at) {
        SDL_Window *window = SDL_GL_GetCurrentWindow();
        SDL_Rect bounds = {};
        int x = 0, y = 0;
        START_CHECK(window && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) == 0);
        SDL_GetWindowPosition(window, &x, &y);
        const int sx = x + at.first, sy = y + at.second;
        const bool on = sx >= bounds.x && sy >= bounds.y && sx < bounds.x + bounds.w && sy < bounds.y + bounds.h;
        if (!on)
            std::fprintf(stderr, "(%d, %d) of the window lies off the %d x %d display\n", at.first, at.second, bounds.w,
                         bounds.h);
        return on;
    }

    // The mean colour of the middle of an item's drawn rectangle in the last frame.
    uint32_t Look(QV::GameState *screen, const QV::Layout_AnimationItem *item) {
        float rect[4];
        DrawnRect(item, rect);
        int x0, y0, x1, y1;
        LayoutToWindow(Main(screen), rect[0], rect[1], &x0, &y0);
        LayoutToWindow(Main(screen), rect[2], rect[3], &x1, &y1);
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, r = 6;
        int width = 0, height = 0;
        m_start.ClientSize(&width, &height);
        std::vector<uint8_t> pixels(size_t(2 * r) * 2 * r * 4);
        // GL rows count from the bottom.
        QV::Gl().ReadPixels(cx - r, height - cy - r, 2 * r, 2 * r, 0x1908, 0x1401, pixels.data());
        uint32_t sum[3] = {0, 0, 0};
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                sum[c] += pixels[i + c];
        const uint32_t n = uint32_t(pixels.size() / 4);
        return (sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n);
    }

    // Checks that the last picture shows the focus highlight on the control that has the focus on the innermost
    // screen. The highlight is drawn at the focused control's place: its rectangle there (from the layout) must
    // frame the control, and the frame is drawn again as it was and once more without the highlight. On each of the
    // four sides, where the glow's halo is strongest, the picture must have come nearer the glow's colour. A highlight
    // that is not drawn, or drawn away from the focused control, fails.
    void CheckFocusShown(const char *picture) {
        QV::GameState *screen = Innermost();
        QV::Layout_AnimationItem *focus = Focus(screen);
        START_CHECK(focus && focus->focusItem != 0);
        QV::Layout_AnimationItem *highlight = Main(screen)->GetCurrentAnimation()->FindItem(focus->focusItem);
        START_CHECK(highlight);
        float control[4], frame[4];
        DrawnRect(focus, control);
        // DrawnRect's sum, with the highlight's own size, anchor and scale at the control's placed position.
        const QV::Layout_Values &glow = highlight->animated;
        const float scale = glow.scale.value;
        frame[0] = focus->animated.placed.x - glow.anchor[0].value * scale;
        frame[1] = focus->animated.placed.y - glow.anchor[1].value * scale;
        frame[2] = frame[0] + glow.size[0].value * scale;
        frame[3] = frame[1] + glow.size[1].value * scale;
        START_CHECK(frame[0] <= control[0] && frame[1] <= control[1] && frame[2] >= control[2] &&
                    frame[3] >= control[3]);

        int width = 0, height = 0;
        m_start.ClientSize(&width, &height);
        m_manager->Render();
        const std::vector<uint8_t> shown = Frame(width, height);
        const uint32_t highlightName = focus->focusItem;
        focus->focusItem = 0;
        m_manager->Render();
        const std::vector<uint8_t> plain = Frame(width, height);
        focus->focusItem = highlightName;
        m_manager->Render();

        // The glow picture (272 x 80 pixels) is strongest 8 of its pixels inside its edge: each band runs from 4 to
        // 12 of them, along the middle of a side.
        const float w = frame[2] - frame[0], h = frame[3] - frame[1];
        const float px = w / 272.0f, py = h / 80.0f, cy = frame[1] + h * 0.5f;
        const struct {
            const char *side;
            float left, top, right, bottom; // layout units
        } bands[] = {{"top", frame[0] + 0.3f * w, frame[1] + 4 * py, frame[2] - 0.3f * w, frame[1] + 12 * py},
                     {"bottom", frame[0] + 0.3f * w, frame[3] - 12 * py, frame[2] - 0.3f * w, frame[3] - 4 * py},
                     {"left", frame[0] + 4 * px, cy - 0.1f * h, frame[0] + 12 * px, cy + 0.1f * h},
                     {"right", frame[2] - 12 * px, cy - 0.1f * h, frame[2] - 4 * px, cy + 0.1f * h}};
        for (const auto &band : bands) {
            int x0, y0, x1, y1;
            LayoutToWindow(Main(screen), band.left, band.top, &x0, &y0);
            LayoutToWindow(Main(screen), band.right, band.bottom, &x1, &y1);
            double withGlow[3] = {0, 0, 0}, without[3] = {0, 0, 0};
            int count = 0;
            for (int y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y)
                for (int x = std::max(x0, 0); x <= std::min(x1, width - 1); ++x) {
                    const size_t at = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4; // rows bottom-up
                    for (int c = 0; c < 3; ++c) {
                        withGlow[c] += shown[at + c];
                        without[c] += plain[at + c];
                    }
                    ++count;
                }
            START_CHECK(count > 0);
            double nearWith = 0.0, nearWithout = 0.0;
            for (int c = 0; c < 3; ++c) {
                withGlow[c] /= count;
                without[c] /= count;
                nearWith += (withGlow[c] - kGlow[c]) * (withGlow[c] - kGlow[c]);
                nearWithout += (without[c] - kGlow[c]) * (without[c] - kGlow[c]);
            }
            nearWith = std::sqrt(nearWith);
            nearWithout = std::sqrt(nearWithout);
            std::fprintf(stderr,
                         "%s: focus glow %s of item %08x: %.0f %.0f %.0f (without %.0f %.0f %.0f), %.0f from the "
                         "glow's colour (without %.0f)\n",
                         picture, band.side, focus->GetNameHash(), withGlow[0], withGlow[1], withGlow[2], without[0],
                         without[1], without[2], nearWith, nearWithout);
            START_CHECK(nearWith < nearWithout * 0.8);
        }
    }

private:
    // The focus glow's colour (the picture's colour; its alpha makes the halo).
    static constexpr double kGlow[3] = {255.0, 236.0, 150.0};

    // The window's pixels as last drawn.
    static std::vector<uint8_t> Frame(int width, int height) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        QV::Gl().ReadPixels(0, 0, width, height, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, pixels.data());
        return pixels;
    }
};

// The settings a control may change.
const char *const kSettings[] = {"fullscreen", "useonlinescores", "difficulty", "quality", "music", "sound"};

struct Snapshot {
    std::string path;
    std::vector<std::string> settings;
    std::vector<std::string> variables; // the variables the item's on_click events set
};

// ---- Pressing every control.

class ControlWalk {
public:
    ControlWalk(Start &start) : m_start(start), m_player(start) {}

    // From anywhere to the title with nothing open over it, by pressing what a player would.
    QV::GameState *Home() {
        QV::GameState *title = m_player.Screen(ScreenId_Title);
        for (int tries = 0; tries < 12; ++tries) {
            m_player.Settle();
            QV::GameState *in = m_player.Innermost();
            if (in == title)
                return title;
            std::fprintf(stderr, "home: from %s\n", m_player.Path().c_str());
            if (in->GetId() == ScreenId_Game)
                m_player.PressNamed(in, "pause_button");
            else if (in->GetId() == ScreenId_Options && in->GetParent() && in->GetParent()->GetId() == ScreenId_Game)
                m_player.PressNamed(in, "menu");
            else
                m_player.PressNamed(in, "back");
        }
        START_CHECK(false);
        return nullptr;
    }
    QV::GameState *Child(QV::GameState *parent, const char *button, int id) {
        QV::GameState *in = m_player.Innermost();
        if (in->GetId() == id && in->GetParent() == parent)
            return in;
        m_player.PressNamed(parent, button);
        in = m_player.Innermost();
        START_CHECK(in->GetId() == id);
        return in;
    }
    QV::GameState *Run() {
        QV::GameState *game = m_player.Screen(ScreenId_Game);
        if (m_player.Innermost() == game)
            return game;
        QV::GameState *title = Home();
        m_player.PressNamed(title, "play");
        START_CHECK(m_player.Innermost() == game);
        return game;
    }
    QV::GameState *InGameOptions() { return Child(Run(), "pause_button", ScreenId_Options); }
    QV::GameState *GameOver() {
        QV::GameState *in = m_player.Innermost();
        if (in->GetId() == ScreenId_GameOver)
            return in;
        QV::GameState *game = Run();
        // A press starts the flight; the bird flies into the ground.
        int width = 0, height = 0;
        m_start.ClientSize(&width, &height);
        START_CHECK(m_player.Click({width / 2, height * 3 / 4}));
        Statistics::Instance().AddPoints(9500, true);
        START_CHECK(m_start.RunUntil([&] { return m_start.ChildSettled(game, ScreenId_GameOver); }, 180.0f));
        m_player.Settle();
        return game->GetChildren().GetCurrent();
    }

    Snapshot Take(QV::GameState *screen, QV::Layout_AnimationItem *item) {
        Snapshot s;
        s.path = m_player.Path();
        for (const char *key : kSettings)
            s.settings.push_back(m_start.Manager()->GetSettings()->GetValue(key).c_str());
        const QV::Layout_If *section =
            item->sections.GetCurrent() ? item->sections.GetCurrent() : item->sections.Get(0);
        for (unsigned i = 0; section && i < section->events.GetCount(); ++i) {
            const QV::Layout_VariableEvent *event = section->events.GetEvent(i);
            if (event->kind == 2 /* on_click */)
                s.variables.push_back(m_player.Main(screen)->GetVariableByHash(event->assignment.nameHash)->c_str());
        }
        return s;
    }

    // Gives every plain assignment of the item's on_click events something to change: a variable that already
    // holds the value it would be given, or a value at the end of its range, is moved off it first.
    void Prepare(QV::GameState *screen, QV::Layout_AnimationItem *item) {
        const QV::Layout_If *section =
            item->sections.GetCurrent() ? item->sections.GetCurrent() : item->sections.Get(0);
        for (unsigned i = 0; section && i < section->events.GetCount(); ++i) {
            const QV::Layout_VariableEvent *event = section->events.GetEvent(i);
            const char *expression = event->assignment.value.c_str();
            QV::StringDyn *value = m_player.Main(screen)->GetVariableByHash(event->assignment.nameHash);
            if (event->kind != 2)
                continue;
            if (expression[0] == '+' || expression[0] == '-')
                m_player.Main(screen)->SetVariableFloatByHash(event->assignment.nameHash, 0.5f);
            else if (std::isdigit(static_cast<unsigned char>(expression[0])) && *value == expression &&
                     std::strstr(m_names[event->assignment.nameHash].c_str(), "_click") == nullptr)
                m_player.Main(screen)->SetVariableIntByHash(event->assignment.nameHash, 7);
        }
    }

    // Fills and closes the login that a check box opened (online scores come on only where a score service is set
    // up; these starts have none, so the name and the mail are kept for the next login).
    void Login() {
        QV::GameState *login = m_player.Innermost();
        START_CHECK(login->GetId() == ScreenId_Login);
        // Clear what each field holds, then type; the name field keeps the long name on one clipped line.
        auto clear = [&] {
            for (int i = 0; i < 70; ++i) {
                PushKey(SDLK_BACKSPACE);
                START_CHECK(m_start.Turn());
            }
        };
        m_player.PressNamed(login, "username_field");
        clear();
        m_player.Type(kLongName);
        m_player.PressNamed(login, "email_field");
        clear();
        m_player.Type("ace@example.org");
        START_CHECK(m_start.Turn());
        m_start.Shot((m_size + "_login").c_str());
        m_player.CheckFocusShown((m_size + "_login").c_str());
        START_CHECK(m_player.Main(login)->GetVariable("username")->GetLength() == 60);
        m_player.PressNamed(login, "back");
    }

    // Presses one item of the innermost screen and checks what it did; false when the press ended the program.
    bool PressAndCheck(QV::GameState *screen, QV::Layout_AnimationItem *item) {
        const std::string name = m_names.count(item->GetNameHash()) ? m_names[item->GetNameHash()] : "?";
        std::fprintf(stderr, "press %s on screen %d\n", name.c_str(), screen->GetId());
        Prepare(screen, item);
        START_CHECK(m_start.Turn());
        // A check box is the box "<x>_off" under its tick "<x>_on".
        QV::Layout_AnimationItem *tick = nullptr;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "_off") == 0)
            tick = m_player.Item(screen, (name.substr(0, name.size() - 4) + "_on").c_str());
        const uint32_t tickBefore = tick ? m_player.Look(screen, tick) : 0;
        const Snapshot before = Take(screen, item);
        const uint32_t itemHash = item->GetNameHash();
        // A player can press only what the screen shows: the control's centre lies on the display, not only in a
        // window larger than it.
        const std::pair<int, int> at = m_player.CentreOf(screen, item);
        START_CHECK(m_player.OnTheDisplay(at));
        if (!m_player.Click(at) || !m_start.Manager()->IsRunning())
            return false; // the program closed, as Quit does
        m_player.Settle();
        const std::string path = m_player.Path();
        // Still open (with or without something opened over it): its variables can be read again. A new window
        // size (full screen) may have rebuilt its layouts, so the items are looked up again.
        const bool stillOpen = path.compare(0, before.path.size(), before.path) == 0;
        if (stillOpen) {
            item = m_player.Main(screen)->GetCurrentAnimation()->FindItem(itemHash);
            START_CHECK(item);
            if (tick)
                tick = m_player.Item(screen, (name.substr(0, name.size() - 4) + "_on").c_str());
        }
        Snapshot after = stillOpen ? Take(screen, item) : before;
        after.path = path;
        bool loggedIn = false;
        if (stillOpen && m_player.Innermost()->GetId() == ScreenId_Login &&
            m_player.Innermost()->GetParent() == screen) {
            Login();
            loggedIn = true;
            item = m_player.Main(screen)->GetCurrentAnimation()->FindItem(itemHash);
            START_CHECK(item);
            after.settings = Take(screen, item).settings;
        }
        const bool editing =
            stillOpen && item->editable != 0 && m_player.Main(screen)->GetCurrentAnimation()->GetEditFocus() == item;
        const bool effect = after.path != before.path || after.settings != before.settings ||
                            after.variables != before.variables || editing;
        if (!effect)
            std::fprintf(stderr, "pressing %s did nothing (path %s)\n", name.c_str(), before.path.c_str());
        START_CHECK(effect);
        if (tick && stillOpen) {
            // The setting (or the variable) behind the box changes, and so does its tick, unless the box asked for
            // a login first: the tick shows an online identity, which only the score service gives.
            START_CHECK(loggedIn || after.settings != before.settings || after.variables != before.variables);
            m_player.Settle();
            tick = m_player.Item(screen, (name.substr(0, name.size() - 4) + "_on").c_str());
            START_CHECK(tick);
            const uint32_t tickAfter = m_player.Look(screen, tick);
            std::fprintf(stderr, "tick of %s: %06x -> %06x%s\n", name.c_str(), tickBefore, tickAfter,
                         loggedIn ? " (after a login)" : "");
            START_CHECK(loggedIn || tickAfter != tickBefore);
        }
        // Whatever the press opened over the screen is closed again with its own button.
        while (m_player.Innermost() != screen && m_player.Innermost()->GetParent() == screen)
            m_player.PressNamed(m_player.Innermost(), "back");
        return true;
    }

    // Opens the screen with `open` before every press (it returns the screen when it is still open) and presses
    // each of its items; with `part` of `parts`, only that share of them (the first part the first share), so that
    // the parts of a screen with many controls run in starts side by side.
    bool EveryControl(const char *file, const std::function<QV::GameState *()> &open, size_t part = 0,
                      size_t parts = 1) {
        m_names = NamesOf(file);
        QV::GameState *screen = open();
        const size_t count = m_player.Pressables(screen).size();
        const size_t first = count * part / parts, end = count * (part + 1) / parts;
        std::fprintf(stderr, "%s: %zu controls, pressing %zu to %zu\n", file, count, first, end);
        START_CHECK(count > 0 && first < end);
        for (size_t i = first; i < end; ++i) {
            screen = open();
            START_CHECK(m_player.Innermost() == screen);
            std::vector<QV::Layout_AnimationItem *> items = m_player.Pressables(screen);
            START_CHECK(items.size() == count);
            if (!PressAndCheck(screen, items[i])) {
                // Only the last control may end the program.
                START_CHECK(i + 1 == count);
                return false;
            }
        }
        return true;
    }

    Start &m_start;
    ControlPlayer m_player;
    std::map<uint32_t, std::string> m_names;
    std::string m_size = "walk"; // the pictures' name; Pictures() gives its size
};

// The start of the control walks: the intro, skipped by its own control (the first part presses it and checks its
// effect) or by Enter, and the title settled with the welcome open over it.
QV::GameState *WalkToTheWelcome(Start &start, ControlWalk &walk, bool pressTheIntro) {
    ControlPlayer &player = walk.m_player;
    start.Manager()->GetSettings()->SetValue("username", kLongName);
    QV::GameState *intro = start.Screen(ScreenId_Intro);
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(intro); }, 5.0f));
    if (pressTheIntro) {
        // The intro: its controls skip it.
        walk.m_names = NamesOf("layout_intro.xml");
        START_CHECK(!player.Pressables(intro).empty());
        walk.PressAndCheck(intro, player.Pressables(intro).front());
    } else {
        player.Key(SDLK_RETURN);
    }
    START_CHECK(start.RunUntil([&] { return start.Settled(title); }, 5.0f));
    // The welcome opens once, over the title.
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    return title->GetChildren().GetCurrent();
}

// The walk is cut into starts that run side by side: the first screens and the title's panels; the options in two
// parts; the login; a run; the run's options in two parts; the game over and, last, the title's own controls (Quit,
// Escape's button, ends the program).
void PressEveryControlOfTheFirstScreensAndPanels(const char *driver) {
    Start start("controls", driver);
    ControlWalk walk(start);
    QV::GameState *welcome = WalkToTheWelcome(start, walk, true);
    QV::GameState *title = start.Screen(ScreenId_Title);
    // The welcome: its check box first, its Start last.
    START_CHECK(walk.EveryControl("layout_welcome.xml", [&] { return welcome; }));
    START_CHECK(walk.m_player.Innermost() == title);
    START_CHECK(walk.EveryControl("layout_highscores.xml",
                                  [&] { return walk.Child(walk.Home(), "hiscore", ScreenId_Highscores); }));
    START_CHECK(walk.EveryControl("layout_achievements.xml",
                                  [&] { return walk.Child(walk.Home(), "achievements", ScreenId_Achievements); }));
    start.Finish();
}

// The options (from the title and in a run) have many controls each: each takes two starts.
template <size_t part> void PressEveryControlOfTheOptions(const char *driver) {
    Start start("controls", driver);
    ControlWalk walk(start);
    WalkToTheWelcome(start, walk, false);
    START_CHECK(walk.EveryControl(
        "layout_options.xml", [&] { return walk.Child(walk.Home(), "options", ScreenId_Options); }, part, 2));
    start.Finish();
}

void PressEveryControlOfTheLogin(const char *driver) {
    Start start("controls", driver);
    ControlWalk walk(start);
    ControlPlayer &player = walk.m_player;
    WalkToTheWelcome(start, walk, false);
    START_CHECK(walk.EveryControl("layout_login.xml", [&] {
        QV::GameState *in = player.Innermost();
        if (in->GetId() == ScreenId_Login)
            return in;
        QV::GameState *options = walk.Child(walk.Home(), "options", ScreenId_Options);
        // With online scores on (only a score service gives the identity that ticks the box), the box first turns
        // them off; unticked, it opens the login.
        if (LeaderboardHandler::Instance().HasOnline())
            player.PressNamed(options, "online_off");
        player.PressNamed(options, "online_off");
        START_CHECK(player.Innermost()->GetId() == ScreenId_Login);
        return player.Innermost();
    }));
    start.Finish();
}

void PressEveryControlOfARun(const char *driver) {
    Start start("controls", driver);
    ControlWalk walk(start);
    WalkToTheWelcome(start, walk, false);
    START_CHECK(walk.EveryControl("layout_test.xml", [&] { return walk.Run(); }));
    start.Finish();
}

template <size_t part> void PressEveryControlOfTheRunsOptions(const char *driver) {
    Start start("controls", driver);
    ControlWalk walk(start);
    WalkToTheWelcome(start, walk, false);
    START_CHECK(walk.EveryControl(
        "layout_options_ingame.xml", [&] { return walk.InGameOptions(); }, part, 2));
    start.Finish();
}

void PressEveryControlOfTheGameOverAndTheTitle(const char *driver) {
    Start start("controls", driver);
    ControlWalk walk(start);
    WalkToTheWelcome(start, walk, false);
    START_CHECK(walk.EveryControl("layout_gameover.xml", [&] { return walk.GameOver(); }));
    // Last, the title's own controls; Quit (Escape's button) ends the program.
    START_CHECK(!walk.EveryControl("layout_title.xml", [&] { return walk.Home(); }));
    start.Finish();
}

// ---- The wheel and the opening focus.

// Every control the focus can land on (as the focus moves consider them): focusable and activatable, in item order.
std::vector<QV::Layout_AnimationItem *> Focusables(ControlPlayer &player, QV::GameState *screen) {
    std::vector<QV::Layout_AnimationItem *> items;
    QV::Layout_Animation *animation = player.Main(screen)->GetCurrentAnimation();
    START_CHECK(animation);
    for (unsigned i = 0; i < animation->GetItemCount(); ++i) {
        QV::Layout_AnimationItem *item = animation->GetItem(i);
        if (item->canFocus && item->IsActivatable())
            items.push_back(item);
    }
    return items;
}

// On the screen just opened: the focus stands on `opening`; as many wheel steps down as the screen has controls
// visit every one of them and come back to it, and so do as many steps up.
void WheelVisitsEveryControl(ControlPlayer &player, QV::GameState *screen, const char *file, const char *opening) {
    const std::map<uint32_t, std::string> names = NamesOf(file);
    auto name = [&](const QV::Layout_AnimationItem *item) {
        return item ? (names.count(item->GetNameHash()) ? names.at(item->GetNameHash()) : "?") : "none";
    };
    const std::vector<QV::Layout_AnimationItem *> controls = Focusables(player, screen);
    START_CHECK(!controls.empty());
    QV::Layout_AnimationItem *start = player.Focus(screen);
    std::fprintf(stderr, "%s: %zu controls, opens on %s\n", file, controls.size(), name(start).c_str());
    START_CHECK(start == player.Item(screen, opening));
    for (int steps : {-1, 1}) {
        std::set<const QV::Layout_AnimationItem *> seen;
        std::string walk = name(start);
        for (size_t i = 0; i < controls.size(); ++i) {
            player.Wheel(steps);
            START_CHECK(player.Innermost() == screen);
            seen.insert(player.Focus(screen));
            walk += " " + name(player.Focus(screen));
        }
        std::fprintf(stderr, "  wheel %s: %s\n", steps < 0 ? "down" : "up", walk.c_str());
        for (const QV::Layout_AnimationItem *control : controls)
            if (!seen.count(control))
                std::fprintf(stderr, "  never reached: %s\n", name(control).c_str());
        START_CHECK(seen.size() == controls.size() && player.Focus(screen) == start);
    }
}

void WheelOnEveryScreen(const char *driver) {
    Start start("wheel", driver);
    ControlWalk walk(start);
    ControlPlayer &player = walk.m_player;
    QV::GameState *intro = start.Screen(ScreenId_Intro);
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(intro); }, 5.0f));
    // The intro has nothing to focus: Enter skips it.
    START_CHECK(Focusables(player, intro).empty());
    player.Key(SDLK_RETURN);
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    player.Settle();
    // The screen, the control it opens with (the README's list), and how it is reached.
    WheelVisitsEveryControl(player, player.Innermost(), "layout_welcome.xml", "back");
    player.PressNamed(player.Innermost(), "back");
    WheelVisitsEveryControl(player, walk.Home(), "layout_title.xml", "play");
    WheelVisitsEveryControl(player, walk.Child(walk.Home(), "options", ScreenId_Options), "layout_options.xml", "back");
    // The login, from the options' online box.
    QV::GameState *options = player.Innermost();
    player.PressNamed(options, "online_off");
    START_CHECK(player.Innermost()->GetId() == ScreenId_Login);
    WheelVisitsEveryControl(player, player.Innermost(), "layout_login.xml", "username_field");
    player.PressNamed(player.Innermost(), "back");
    WheelVisitsEveryControl(player, walk.Child(walk.Home(), "hiscore", ScreenId_Highscores), "layout_highscores.xml",
                            "back");
    WheelVisitsEveryControl(player, walk.Child(walk.Home(), "achievements", ScreenId_Achievements),
                            "layout_achievements.xml", "back");
    WheelVisitsEveryControl(player, walk.InGameOptions(), "layout_options_ingame.xml", "back");
    WheelVisitsEveryControl(player, walk.GameOver(), "layout_gameover.xml", "play");
    // The scores opened from the game over.
    WheelVisitsEveryControl(player, walk.Child(player.Innermost(), "hiscores", ScreenId_Highscores),
                            "layout_highscores.xml", "back");
    start.Finish();
}

// A click anywhere on the intro skips it: a press and release as quick as a mouse gives them (both before the next
// frame), and a press held over frames, each well away from the "Press to start" line.
void ClickAwayFromTheLine(const char *driver, bool quick) {
    Start start("intro_click", driver);
    QV::GameState *intro = start.Screen(ScreenId_Intro);
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(intro); }, 5.0f));
    ControlPlayer player(start);
    QV::Layout_AnimationItem *line = player.Item(intro, "press");
    START_CHECK(line);
    const std::pair<int, int> lineAt = player.CentreOf(intro, line);
    int width = 0, height = 0;
    start.ClientSize(&width, &height);
    // The upper left, far above the line and beside the name.
    const std::pair<int, int> at = {width / 8, height / 3};
    START_CHECK(std::abs(at.second - lineAt.second) > height / 4);
    PushButton(true, at.first, at.second);
    if (!quick)
        START_CHECK(start.Turn());
    PushButton(false, at.first, at.second);
    START_CHECK(start.Turn());
    // The intro would end by itself 3.5 s after it opened; the click ends it at once.
    START_CHECK(start.RunUntil([&] { return start.Top() == title; }, 1.0f));
    start.Finish();
}
void QuickClickSkipsTheIntro(const char *driver) {
    ClickAwayFromTheLine(driver, true);
}
void HeldClickSkipsTheIntro(const char *driver) {
    ClickAwayFromTheLine(driver, false);
}

void Quit(Start &start) {
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i)
        ended = !start.Turn();
    START_CHECK(ended);
    start.Finish();
}

void KeysOnly(const char *driver) {
    Start start("keys", driver);
    ControlPlayer player(start);
    QV::GameState *intro = start.Screen(ScreenId_Intro);
    QV::GameState *title = start.Screen(ScreenId_Title);
    QV::GameState *game = start.Screen(ScreenId_Game);
    START_CHECK(start.RunUntil([&] { return start.Settled(intro); }, 5.0f));
    player.Key(SDLK_RETURN); // skips the intro
    START_CHECK(start.RunUntil([&] { return start.Settled(title); }, 5.0f));
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    player.Settle();
    // The welcome opens on Start: Enter closes it.
    QV::GameState *welcome = player.Innermost();
    START_CHECK(player.Focus(welcome) == player.Item(welcome, "back"));
    player.Key(SDLK_RETURN);
    START_CHECK(player.Innermost() == title);
    // The title opens on Play; the wheel moves down to Options, Enter opens them, Escape goes back.
    START_CHECK(player.Focus(title) == player.Item(title, "play"));
    player.Wheel(-1);
    START_CHECK(player.Focus(title) == player.Item(title, "options"));
    player.Key(SDLK_RETURN);
    START_CHECK(player.Innermost()->GetId() == ScreenId_Options);
    player.Key(SDLK_ESCAPE);
    START_CHECK(player.Innermost() == title);
    // The title's buttons stand in one row along the top, Quit apart in the top right corner; the wheel walks them in
    // that order. Down once more: the next in the row (Scores), then Enter and Escape.
    START_CHECK(player.Focus(title) == player.Item(title, "options"));
    player.Wheel(-1);
    START_CHECK(player.Focus(title) == player.Item(title, "hiscore"));
    player.Key(SDLK_RETURN);
    START_CHECK(player.Innermost()->GetId() == ScreenId_Highscores);
    player.Key(SDLK_ESCAPE);
    START_CHECK(player.Innermost() == title);
    // Up twice, through Options, to Play, Enter: a run; Enter flies, Escape opens the in-game options, Escape again
    // resumes.
    player.Wheel(1);
    START_CHECK(player.Focus(title) == player.Item(title, "options"));
    player.Wheel(1);
    START_CHECK(player.Focus(title) == player.Item(title, "play"));
    player.Key(SDLK_RETURN);
    START_CHECK(player.Innermost() == game);
    START_CHECK(static_cast<Test2 *>(game)->IsWaiting());
    player.Key(SDLK_RETURN);
    START_CHECK(!static_cast<Test2 *>(game)->IsWaiting());
    player.Key(SDLK_ESCAPE);
    START_CHECK(player.Innermost()->GetId() == ScreenId_Options && player.Innermost()->GetParent() == game);
    START_CHECK(player.Focus(player.Innermost()) != nullptr);
    player.Key(SDLK_ESCAPE);
    START_CHECK(player.Innermost() == game);
    // Escape from the in-game options' Main menu: back to the title, where Escape quits.
    player.Key(SDLK_ESCAPE);
    player.PressNamed(player.Innermost(), "menu");
    START_CHECK(player.Innermost() == title);
    PushKey(SDLK_ESCAPE);
    Quit(start);
}

void EscapeSkipsTheIntro(const char *driver) {
    Start start("escape", driver);
    ControlPlayer player(start);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    player.Key(SDLK_ESCAPE);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Title)); }, 1.0f));
    start.Finish();
}

// Every screen with its focus shown and the long name where names are shown.
void Pictures(const char *driver, const char *size) {
    Start start("pictures", driver);
    ControlWalk walk(start);
    walk.m_size = std::string(size).replace(std::string(size).find(" x "), 3, "x");
    ControlPlayer &player = walk.m_player;
    const std::string prefix = walk.m_size + "_";
    // A picture of the screen; on a screen with controls, the focus highlight must show on the focused one.
    auto shot = [&](const char *name, bool focusShown) {
        player.Settle();
        start.Wait(0.5f);
        start.Shot((prefix + name).c_str());
        if (focusShown)
            player.CheckFocusShown((prefix + name).c_str());
    };
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    // The display is 1280 x 800, the start's full screen; the other sizes are windows of that size.
    const std::string sizeText = size;
    if (sizeText == "1280 x 800") {
        // Full screen, whatever an earlier start of the same data folder left in the settings.
        start.Manager()->GetSettings()->SetValue("fullscreen", "1");
        start.Form()->SetFullScreen(true);
        int width = 0, height = 0;
        const bool full = start.RunUntil(
            [&] {
                start.ClientSize(&width, &height);
                return width == 1280 && height == 800;
            },
            2.0f, 1);
        if (!full)
            std::fprintf(stderr, "the full-screen window is %d x %d\n", width, height);
        START_CHECK(full);
    } else {
        start.UseWindowSize(size, sizeText == "320 x 240" ? "4 : 3" : "3 : 2");
    }
    shot("intro", false);
    player.Key(SDLK_RETURN);
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    shot("welcome", true);
    // The login from the welcome's check box, with the long name typed in.
    player.PressNamed(player.Innermost(), "online_off");
    walk.Login();
    player.PressNamed(player.Innermost(), "back");
    start.Wait(4.0f); // the voxel text scrolls in
    shot("title", true);
    player.PressNamed(title, "options");
    shot("options", true);
    player.Key(SDLK_ESCAPE);
    player.PressNamed(title, "achievements");
    shot("achievements", true);
    player.Key(SDLK_ESCAPE);
    // A run by the long name: it ranks in the high scores.
    walk.GameOver();
    shot("gameover", true);
    player.PressNamed(player.Innermost(), "hiscores");
    shot("highscores", true);
    // The run's row holds the long name cut to its column with an ellipsis, its rank and its score apart.
    QV::GameState *scores = player.Innermost();
    bool cut = false;
    for (int row = 0; row < 10; ++row) {
        const std::string shown = Start::Var(scores, ("name" + std::to_string(row)).c_str());
        if (shown.compare(0, 7, "-=Ace=-") == 0) {
            std::fprintf(stderr, "row %d: %s | %s | %s\n", row,
                         Start::Var(scores, ("rank" + std::to_string(row)).c_str()).c_str(), shown.c_str(),
                         Start::Var(scores, ("score" + std::to_string(row)).c_str()).c_str());
            cut = shown.size() < 60 && shown.compare(shown.size() - 3, 3, "\xE2\x80\xA6") == 0;
        }
    }
    START_CHECK(cut);
    player.Key(SDLK_ESCAPE);
    player.PressNamed(player.Innermost(), "play");
    START_CHECK(start.RunUntil([&] { return player.Innermost()->GetId() == ScreenId_Game; }, 5.0f));
    shot("run", false);
    player.Key(SDLK_ESCAPE);
    shot("options_ingame", true);
    start.Finish();
}

void PicturesSmall(const char *driver) {
    Pictures(driver, "960 x 640");
}
void PicturesLarge(const char *driver) {
    Pictures(driver, "1280 x 800");
}
void PicturesTiny(const char *driver) {
    Pictures(driver, "320 x 240");
}

// The walks' checks hold at any size: each control is pressed at the centre of its drawn rectangle, whatever the
// window's size, and every press must land on the screen (PressAndCheck).
class Controls : public PlayerFixture {
protected:
    Controls() : PlayerFixture(kSmallDisplay) {}
};
// The options hold the full-screen check box: once it is off, the window takes the 1024 x 768 size, which only the
// large display holds.
class ControlsOptions : public PlayerFixture {};

TEST_P(Controls, EveryControlReactsToARealPressOnTheFirstScreensAndPanels) {
    ChildResult result = RunStart(PressEveryControlOfTheFirstScreensAndPanels, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Controls, EveryControlReactsToARealPressOnTheLogin) {
    ChildResult result = RunStart(PressEveryControlOfTheLogin, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Controls, EveryControlReactsToARealPressInARun) {
    ChildResult result = RunStart(PressEveryControlOfARun, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(ControlsOptions, EveryControlReactsToARealPressOnTheOptionsPartOne) {
    ChildResult result = RunStart(PressEveryControlOfTheOptions<0>, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(ControlsOptions, EveryControlReactsToARealPressOnTheOptionsPartTwo) {
    ChildResult result = RunStart(PressEveryControlOfTheOptions<1>, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(ControlsOptions, EveryControlReactsToARealPressOnTheRunsOptionsPartOne) {
    ChildResult result = RunStart(PressEveryControlOfTheRunsOptions<0>, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(ControlsOptions, EveryControlReactsToARealPressOnTheRunsOptionsPartTwo) {
    ChildResult result = RunStart(PressEveryControlOfTheRunsOptions<1>, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Controls, EveryControlReactsToARealPressOnTheGameOverAndTheTitle) {
    ChildResult result = RunStart(PressEveryControlOfTheGameOverAndTheTitle, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Controls, KeysAloneReachEveryScreenAndARun) {
    ChildResult keys = RunStart(KeysOnly, GetParam(), m_env);
    EXPECT_TRUE(keys.exited && keys.code == 0) << keys.code;
    ChildResult escape = RunStart(EscapeSkipsTheIntro, GetParam(), m_env);
    EXPECT_TRUE(escape.exited && escape.code == 0) << escape.code;
}

TEST_P(Controls, TheWheelReachesEveryControlOfEveryScreenBothWays) {
    ChildResult result = RunStart(WheelOnEveryScreen, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(Controls, AClickAnywhereSkipsTheIntro) {
    for (void (*click)(const char *) : {QuickClickSkipsTheIntro, HeldClickSkipsTheIntro}) {
        ChildResult result = RunStart(click, GetParam(), m_env);
        EXPECT_TRUE(result.exited && result.code == 0) << result.code;
    }
}

// The pictures are taken at the host's sizes and at full screen on the large display: one start per size, so that
// the three run side by side.
class ControlsPictures : public PlayerFixture {};

TEST_P(ControlsPictures, EveryScreenWithTheFocusShownIn960x640) {
    ChildResult result = RunStart(PicturesSmall, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(ControlsPictures, EveryScreenWithTheFocusShownFullScreenIn1280x800) {
    ChildResult result = RunStart(PicturesLarge, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(ControlsPictures, EveryScreenWithTheFocusShownIn320x240) {
    ChildResult result = RunStart(PicturesTiny, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

// The host takes keys and typed text only while its window has the input focus. Under the headless drivers the window
// always counts as focused; these run under Xvfb with a window manager, where the window system gives the focus as on
// a player's desktop.
INSTANTIATE_TEST_SUITE_P(Drivers, Controls, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Drivers, ControlsOptions, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Drivers, ControlsPictures, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
