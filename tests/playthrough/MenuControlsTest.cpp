// The menus' text fields, check boxes and button labels as a player meets them, through the program's own host
// (`TKPW_MainForm1`) on SDL's X11 driver under Xvfb with a window manager: presses and typed characters go through
// SDL's event queue.
//  - The login's fields take a press anywhere on their drawn box: on its round ends and just inside its rim.
//  - Typing writes into the focused field without a click or Enter first: after the wheel moved the focus there and
//    after Enter ended the field. What is typed on another control is dropped, not written into the field that the
//    focus reaches next.
//  - A long name that is not being edited shows its start.
//  - The login opens the same way from the welcome and from the options: its name field focused, not being edited.
//  - Every check box of every screen takes presses on its box and its label's text, and none in the blank panel
//    beyond the text.
//  - Every button label keeps a margin inside its button at every window size the host offers; the pictures of the
//    buttons at 1280 x 800 and 320 x 240 go into <build>/artefacts/ (playthrough_<driver>_buttons_*.png).
#include "tests/playthrough/Player.h"

#include "graphics/Font.h"

#include <algorithm>

namespace {

using namespace Skimwing;
using namespace PlayerTesting;

void Turns(Start &start, int n) {
    for (int i = 0; i < n; ++i)
        START_CHECK(start.Turn());
}

// A frame drawn without the clock moving: nothing animates between two of them (the scrolling title text, the
// caret), so they differ only where the test changed something.
void StillFrame(Start &start) {
    START_CHECK(start.Form()->RunTurn());
}

// The last drawn frame as RGB, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

Picture ReadPicture(Start &start) {
    Picture picture;
    start.ClientSize(&picture.width, &picture.height);
    std::vector<uint8_t> rgba(size_t(picture.width) * picture.height * 4);
    QV::Gl().ReadPixels(0, 0, picture.width, picture.height, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */,
                        rgba.data());
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    // Plain pointers: the test sources are compiled unoptimised, and this runs over whole frames.
    uint8_t *out = picture.rgb.data();
    for (int y = 0; y < picture.height; ++y) { // GL rows run bottom-up
        const uint8_t *in = rgba.data() + size_t(picture.height - 1 - y) * picture.width * 4;
        for (int x = 0; x < picture.width; ++x, in += 4, out += 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return picture;
}

// A rectangle of window pixels, edges included; empty when x0 > x1.
struct PixelRect {
    int x0 = 1, y0 = 1, x1 = 0, y1 = 0;
    bool Empty() const { return x0 > x1 || y0 > y1; }
};

// The pixels where two pictures of the same size differ, within `within` (the whole picture when empty).
PixelRect Differing(const Picture &a, const Picture &b, PixelRect within = PixelRect()) {
    START_CHECK(a.width == b.width && a.height == b.height);
    if (within.Empty())
        within = {0, 0, a.width - 1, a.height - 1};
    PixelRect found;
    found.x0 = a.width;
    found.y0 = a.height;
    found.x1 = found.y1 = -1;
    const int xFirst = std::max(within.x0, 0), xLast = std::min(within.x1, a.width - 1);
    for (int y = std::max(within.y0, 0); y <= std::min(within.y1, a.height - 1); ++y)
        for (int x = xFirst; x <= xLast; ++x) {
            // Plain pointers: the test sources are compiled unoptimised, and this runs over whole frames.
            const uint8_t *p = a.rgb.data() + (size_t(y) * a.width + x) * 3;
            const uint8_t *q = b.rgb.data() + (size_t(y) * a.width + x) * 3;
            if (p[0] == q[0] && p[1] == q[1] && p[2] == q[2])
                continue;
            found.x0 = std::min(found.x0, x);
            found.y0 = std::min(found.y0, y);
            found.x1 = std::max(found.x1, x);
            found.y1 = std::max(found.y1, y);
        }
    return found;
}

// A rectangle of layout units (x0, y0, x1, y1) on the window.
PixelRect OnWindow(QV::Layout *layout, const float rect[4]) {
    PixelRect r;
    LayoutToWindow(layout, rect[0], rect[1], &r.x0, &r.y0);
    LayoutToWindow(layout, rect[2], rect[3], &r.x1, &r.y1);
    return r;
}

PixelRect DrawnOnWindow(QV::Layout *layout, const QV::Layout_AnimationItem *item) {
    float rect[4];
    DrawnRect(item, rect);
    return OnWindow(layout, rect);
}

// Window pixels per layout unit.
float PixelsPerUnit(QV::Layout *layout) {
    int x0 = 0, x1 = 0, y = 0;
    LayoutToWindow(layout, 0.0f, 0.0f, &x0, &y);
    LayoutToWindow(layout, 1000.0f, 0.0f, &x1, &y);
    return float(x1 - x0) / 1000.0f;
}

// From the start to the login, opened by the welcome's online check box; its name field has the edit focus.
QV::GameState *OpenLoginFromTheWelcome(Start &start, Player &player) {
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    start.Press();
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    player.Settle();
    player.PressNamed(player.Innermost(), "online_off");
    QV::GameState *login = player.Innermost();
    START_CHECK(login->GetId() == ScreenId_Login);
    return login;
}

std::string Text(Player &player, QV::GameState *screen, const char *variable) {
    return player.Main(screen)->GetVariable(variable)->c_str();
}

// ---- MenuControlsFields.

// Every part of each field's drawn box starts editing it: its round ends (5 px and 22 px in from its ends, where
// the text's clip leaves them blank) and 5 px inside its top and bottom (just inside the rim), at full screen
// 1280 x 800. Between the points a press on the panel's heading, where nothing takes presses, ends the edit.
void EveryPartOfAFieldsBoxStartsEditingIt(const char *driver) {
    Start start("field_box", driver);
    Player player(start);
    QV::GameState *login = OpenLoginFromTheWelcome(start, player);
    QV::Layout *main = player.Main(login);
    QV::Layout_Animation *animation = main->GetCurrentAnimation();
    const std::pair<int, int> blank = player.CentreOf(login, player.Item(login, "heading"));
    for (const std::string field : {"username", "email"}) {
        QV::Layout_AnimationItem *item = player.Item(login, (field + "_field").c_str());
        const PixelRect box = DrawnOnWindow(main, player.Item(login, (field + "_box").c_str()));
        const int midX = (box.x0 + box.x1) / 2, midY = (box.y0 + box.y1) / 2;
        const struct {
            const char *where;
            int x, y;
        } points[] = {
            {"left round end", box.x0 + 5, midY},  {"left round end, inner part", box.x0 + 22, midY},
            {"right round end", box.x1 - 5, midY}, {"right round end, inner part", box.x1 - 22, midY},
            {"top rim", midX, box.y0 + 5},         {"bottom rim", midX, box.y1 - 5},
        };
        for (const auto &p : points) {
            START_CHECK(player.Click(blank));
            player.Settle();
            START_CHECK(animation->GetEditFocus() == nullptr);
            START_CHECK(player.Click({p.x, p.y}));
            player.Settle();
            std::fprintf(stderr, "%s field, %s (%d, %d) of the box %d..%d x %d..%d: %s\n", field.c_str(), p.where, p.x,
                         p.y, box.x0, box.x1, box.y0, box.y1,
                         animation->GetEditFocus() == item ? "editing" : "no edit");
            START_CHECK(animation->GetEditFocus() == item);
        }
        // The edit that the last press started takes the typing.
        const std::string before = Text(player, login, field.c_str());
        player.Type("q");
        START_CHECK(Text(player, login, field.c_str()) == before + "q");
    }
    start.Finish();
}

// Typing into the field that the wheel moved the focus to, and into the name field after Enter ended it; typing on
// Done is dropped and does not land in the field that the wheel reaches next.
void TypingWritesIntoTheFocusedField(const char *driver) {
    Start start("field_typing", driver);
    Player player(start);
    QV::GameState *login = OpenLoginFromTheWelcome(start, player);
    QV::Layout_Animation *animation = player.Main(login)->GetCurrentAnimation();
    QV::Layout_AnimationItem *name = player.Item(login, "username_field");
    QV::Layout_AnimationItem *mail = player.Item(login, "email_field");

    player.Wheel(-1);
    START_CHECK(player.Focus(login) == mail && animation->GetEditFocus() == nullptr);
    player.Type("bo@example.org");
    std::fprintf(stderr, "typed after the wheel: mail \"%s\"\n", Text(player, login, "email").c_str());
    START_CHECK(Text(player, login, "email") == "bo@example.org");
    START_CHECK(animation->GetEditFocus() == mail);

    player.Wheel(1);
    START_CHECK(player.Focus(login) == name);
    player.Type("Bo");
    player.Key(SDLK_RETURN);
    START_CHECK(player.Focus(login) == name && animation->GetEditFocus() == nullptr);
    player.Type("b");
    std::fprintf(stderr, "typed after Enter ended the field: name \"%s\"\n", Text(player, login, "username").c_str());
    START_CHECK(Text(player, login, "username") == "Bob");
    player.Key(SDLK_RETURN);

    player.Wheel(-1);
    player.Wheel(-1);
    START_CHECK(player.Focus(login) == player.Item(login, "back"));
    player.Type("zz");
    player.Wheel(1);
    START_CHECK(player.Focus(login) == mail);
    Turns(start, 10);
    START_CHECK(animation->GetEditFocus() == nullptr);
    START_CHECK(Text(player, login, "email") == "bo@example.org");
    start.Finish();
}

// A long name in the name field while the mail field is edited: the field shows the name's start, drawn exactly as
// the first words of the name alone are.
void ANameNotBeingEditedShowsItsStart(const char *driver) {
    Start start("field_start", driver);
    Player player(start);
    QV::GameState *login = OpenLoginFromTheWelcome(start, player);
    QV::Layout *main = player.Main(login);
    player.PressNamed(login, "email_field");
    QV::Layout_AnimationItem *field = player.Item(login, "username_field");
    START_CHECK(main->GetCurrentAnimation()->GetEditFocus() != field);

    const std::string start16(kLongName, 16);
    auto show = [&](const char *name) {
        main->SetVariableLiteral("username", name);
        Turns(start, 3);
        StillFrame(start);
        return ReadPicture(start);
    };
    const Picture empty = show("");
    const Picture words = show(start16.c_str());
    const Picture whole = show(kLongName);
    start.Shot("fields_name_not_edited");

    QV::Font *font = field->target->GetFont();
    START_CHECK(font);
    font->SetDrawScale(1.0f);
    float rect[4];
    DrawnRect(field, rect);
    // The first words' width, less a little for the glyph cut at the end.
    rect[2] = rect[0] + font->TextWidth(start16.c_str(), 0, false) - 6.0f;
    const PixelRect where = OnWindow(main, rect);
    START_CHECK(!Differing(empty, words, where).Empty());
    const PixelRect changed = Differing(words, whole, where);
    std::fprintf(stderr, "the field's first %d px: %s\n", where.x1 - where.x0 + 1,
                 changed.Empty() ? "the name's start" : "something else");
    START_CHECK(changed.Empty());
    start.Finish();
}

// The login with a long saved name opens the same way from the welcome and from the options: its name field has the
// focus and is not being edited (typing on it starts the edit), and the field shows the name's start, the same
// pixels both times. A character typed then goes to the name's end.
void TheLoginOpensTheSameWayFromEverywhere(const char *driver) {
    Start start("login_open", driver);
    Player player(start);
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    start.Manager()->GetSettings()->SetValue("username", kLongName);
    start.Press();
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    player.Settle();
    QV::GameState *welcome = player.Innermost();
    Picture field[2];
    for (int from = 0; from < 2; ++from) {
        QV::GameState *parent = welcome;
        if (from == 1) {
            player.PressNamed(title, "options");
            parent = player.Innermost();
            START_CHECK(parent->GetId() == ScreenId_Options);
        }
        player.PressNamed(parent, "online_off");
        QV::GameState *login = player.Innermost();
        START_CHECK(login->GetId() == ScreenId_Login);
        QV::Layout *main = player.Main(login);
        QV::Layout_AnimationItem *name = player.Item(login, "username_field");
        const char *where = from == 0 ? "welcome" : "options";
        std::fprintf(stderr, "from the %s: focus %s, %s\n", where, player.Focus(login) == name ? "name" : "elsewhere",
                     main->GetCurrentAnimation()->GetEditFocus() == name ? "editing" : "not editing");
        START_CHECK(Text(player, login, "username") == kLongName);
        START_CHECK(player.Focus(login) == name);
        START_CHECK(main->GetCurrentAnimation()->GetEditFocus() == nullptr);
        start.Shot((std::string("login_from_") + where).c_str());
        // The field's own pixels, inside its box (which is opaque, so the screen beneath does not show).
        Picture whole = ReadPicture(start);
        const PixelRect box = DrawnOnWindow(main, player.Item(login, "username_box"));
        field[from].width = box.x1 - box.x0 - 7;
        field[from].height = box.y1 - box.y0 - 7;
        for (int y = box.y0 + 4; y < box.y1 - 3; ++y)
            for (int x = box.x0 + 4; x < box.x1 - 3; ++x)
                for (int c = 0; c < 3; ++c)
                    field[from].rgb.push_back(whole.rgb[(size_t(y) * whole.width + x) * 3 + c]);
        if (from == 1) {
            player.Type("!");
            START_CHECK(main->GetCurrentAnimation()->GetEditFocus() == name);
            START_CHECK(Text(player, login, "username") == std::string(kLongName) + "!");
        }
        player.PressNamed(login, "back");
        player.PressNamed(parent, "back");
        START_CHECK(Start::NoChild(title));
    }
    const PixelRect changed = Differing(field[0], field[1]);
    std::fprintf(stderr, "the name field from the welcome and from the options: %s\n",
                 changed.Empty() ? "the same" : "different");
    START_CHECK(changed.Empty());
    start.Finish();
}

// ---- Check boxes.

// The text of a check box's label in layout units: its left and right end.
void LabelText(QV::Layout *layout, QV::Layout_AnimationItem *label, float *left, float *right) {
    QV::Layout_Item *item = label->target;
    QV::Font *font = item->GetFont();
    START_CHECK(font);
    font->SetDrawScale(label->animated.scale.value);
    const float width = font->TextWidth(layout->ResolveValue(item->text.c_str()), 0, false);
    const float x = label->animated.placed.x - label->animated.anchor[0].value;
    // "right" ends the text at the item's position.
    *left = item->hAlign == QV::StringHash("right") ? x - width : x;
    *right = *left + width;
}

// What a press on a check box can change: the setting and state behind it, and the screen that is open.
std::string CheckState(Start &start, Player &player, QV::GameState *screen, const char *state) {
    return std::string(start.Manager()->GetSettings()->GetValue("fullscreen").c_str()) + "/" +
           Text(player, screen, state) + "/" + player.Path();
}

// Presses around and on one check box of the innermost screen: a press in the blank panel 12 and 40 units beyond
// the far end of its label's text (and at `blank`, window pixels, when given) changes nothing; a press on its box and
// one on its label's text each change it. A press that opened the login is undone by Escape.
void CheckBoxTakesItsPresses(Start &start, Player &player, const char *name, const char *state,
                             std::vector<std::pair<int, int>> blank = {}) {
    QV::GameState *screen = player.Innermost();
    auto at = [&](float dx, bool label) {
        QV::Layout *main = player.Main(screen);
        QV::Layout_AnimationItem *box = player.Item(screen, (std::string(name) + "_off").c_str());
        float rect[4];
        DrawnRect(box, rect);
        const float y = (rect[1] + rect[3]) * 0.5f;
        float x = (rect[0] + rect[2]) * 0.5f;
        if (label) {
            float left = 0.0f, right = 0.0f;
            LabelText(main, player.Item(screen, (std::string(name) + "_label").c_str()), &left, &right);
            const bool labelLeft = right <= rect[0];
            x = dx == 0.0f ? (left + right) * 0.5f : labelLeft ? left - dx : right + dx;
        }
        int wx = 0, wy = 0;
        LayoutToWindow(main, x, y, &wx, &wy);
        return std::make_pair(wx, wy);
    };
    auto press = [&](std::pair<int, int> point, const char *where, bool changes) {
        const std::string before = CheckState(start, player, screen, state);
        START_CHECK(player.Click(point));
        player.Settle();
        start.Wait(1.0f / 3.0f);
        const std::string after = CheckState(start, player, screen, state);
        std::fprintf(stderr, "%s, %s (%d, %d): %s -> %s\n", name, where, point.first, point.second, before.c_str(),
                     after.c_str());
        START_CHECK((after != before) == changes);
        if (player.Innermost() != screen) {
            START_CHECK(player.Innermost()->GetId() == ScreenId_Login);
            player.Key(SDLK_ESCAPE);
            START_CHECK(player.Innermost() == screen);
        }
    };
    for (const std::pair<int, int> &point : blank)
        press(point, "blank panel", false);
    press(at(12.0f, true), "12 beyond the label's text", false);
    press(at(40.0f, true), "40 beyond the label's text", false);
    press(at(0.0f, true), "the label's text", true);
    press(at(0.0f, false), "the box", true);
}

void CheckBoxesTakeTheirPresses(const char *driver) {
    Start start("check_boxes", driver);
    Player player(start);
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    start.Press();
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    player.Settle();
    CheckBoxTakesItsPresses(start, player, "online", "useonlinescores_state");
    player.PressNamed(player.Innermost(), "back");
    START_CHECK(player.Innermost() == title);

    // The options in full screen (1280 x 800, where (640, 440) is blank), then in the 1024 x 768 window that its
    // box leaves full screen for (where (500, 400) is).
    player.PressNamed(title, "options");
    int width = 0, height = 0;
    start.ClientSize(&width, &height);
    START_CHECK(width == 1280 && height == 800);
    CheckBoxTakesItsPresses(start, player, "fullscreen", "fullscreen_state", {{640, 440}});
    CheckBoxTakesItsPresses(start, player, "online", "useonlinescores_state");
    player.PressNamed(player.Innermost(), "fullscreen_off");
    start.ClientSize(&width, &height);
    START_CHECK(width == 1024 && height == 768);
    CheckBoxTakesItsPresses(start, player, "fullscreen", "fullscreen_state", {{500, 400}});
    player.PressNamed(player.Innermost(), "back");

    player.PressNamed(title, "hiscore");
    CheckBoxTakesItsPresses(start, player, "online", "online_state");
    player.PressNamed(player.Innermost(), "back");

    // The options of a paused run.
    player.PressNamed(title, "play");
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    START_CHECK(player.Innermost() == game);
    player.Key(SDLK_ESCAPE);
    START_CHECK(player.Innermost()->GetId() == ScreenId_Options && player.Innermost()->GetParent() == game);
    CheckBoxTakesItsPresses(start, player, "fullscreen", "fullscreen_state");
    CheckBoxTakesItsPresses(start, player, "online", "useonlinescores_state");
    start.Finish();
}

// ---- Button labels.

// Each button's label, drawn alone (its text emptied in a second still frame shows where its ink is), lies inside
// its button with a margin of a fifth of the button's height on the left and right and a pixel above and below.
void LabelsKeepTheirMargin(Start &start, Player &player, QV::GameState *screen, const std::vector<const char *> &names,
                           const std::string &picture) {
    player.Settle();
    QV::Layout *main = player.Main(screen);
    StillFrame(start);
    const Picture all = ReadPicture(start);
    StillFrame(start);
    START_CHECK(Differing(all, ReadPicture(start)).Empty());
    if (!picture.empty())
        start.Shot(picture.c_str());
    const float ppu = PixelsPerUnit(main);
    for (const char *name : names) {
        QV::Layout_AnimationItem *button = player.Item(screen, name);
        QV::Layout_AnimationItem *label = player.Item(screen, (std::string(name) + "_label").c_str());
        START_CHECK(button && label && label->target);
        const QV::StringDyn text = label->target->text;
        label->target->text = "";
        StillFrame(start);
        const Picture without = ReadPicture(start);
        label->target->text = text;
        const PixelRect ink = Differing(all, without);
        const PixelRect rect = DrawnOnWindow(main, button);
        const float height = button->animated.size[1].value * button->animated.scale.value;
        const int margin = std::max(1, int(0.2f * height * ppu));
        const bool inside = !ink.Empty() && ink.x0 - rect.x0 >= margin && rect.x1 - ink.x1 >= margin &&
                            ink.y0 > rect.y0 && ink.y1 < rect.y1;
        std::fprintf(stderr, "%dx%d %s: ink %d..%d x %d..%d in the button %d..%d x %d..%d, margins %d and %d (%d)%s\n",
                     all.width, all.height, name, ink.x0, ink.x1, ink.y0, ink.y1, rect.x0, rect.x1, rect.y0, rect.y1,
                     ink.x0 - rect.x0, rect.x1 - ink.x1, margin, inside ? "" : ": too close");
        START_CHECK(inside);
    }
    StillFrame(start);
}

void ButtonLabelsKeepAMargin(const char *driver) {
    Start start("button_labels", driver);
    Player player(start);
    QV::GameState *title = start.Screen(ScreenId_Title);
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Intro)); }, 5.0f));
    start.Press();
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Welcome); }, 5.0f));
    // The welcome shows once, in the window the program starts with.
    LabelsKeepTheirMargin(start, player, player.Innermost(), {"back"}, "buttons_welcome_1280x800");
    player.PressNamed(player.Innermost(), "back");

    // Full screen first (the display's 1280 x 800), then each window size the host offers.
    const struct {
        const char *size;
        const char *aspect;
    } sizes[] = {{"1280 x 800", nullptr}, {"1280 x 720", "16 : 9"}, {"1024 x 768", "4 : 3"}, {"960 x 640", "3 : 2"},
                 {"800 x 600", "4 : 3"},  {"480 x 320", "3 : 2"},   {"320 x 240", "4 : 3"}};
    for (const auto &s : sizes) {
        if (s.aspect)
            start.UseWindowSize(s.size, s.aspect);
        std::string size = s.size;
        size.erase(std::remove(size.begin(), size.end(), ' '), size.end());
        const bool pictured = size == "1280x800" || size == "320x240";
        auto picture = [&](const char *screen) {
            return pictured ? "buttons_" + std::string(screen) + "_" + size : "";
        };
        LabelsKeepTheirMargin(start, player, title, {"play", "options", "hiscore", "achievements", "exit"},
                              picture("title"));
        player.PressNamed(title, "options");
        QV::GameState *options = player.Innermost();
        LabelsKeepTheirMargin(start, player, options,
                              {"back", "music_minus", "music_plus", "sound_minus", "sound_plus", "quality_minus",
                               "quality_plus", "dif0", "dif1", "dif2"},
                              picture("options"));
        player.PressNamed(options, "online_off");
        START_CHECK(player.Innermost()->GetId() == ScreenId_Login);
        LabelsKeepTheirMargin(start, player, player.Innermost(), {"back"}, picture("login"));
        player.Key(SDLK_ESCAPE);
        START_CHECK(player.Innermost() == options);
        player.PressNamed(options, "back");
        player.PressNamed(title, "hiscore");
        LabelsKeepTheirMargin(start, player, player.Innermost(), {"back", "tab0", "tab1", "tab2"}, picture("scores"));
        player.PressNamed(player.Innermost(), "back");
        player.PressNamed(title, "achievements");
        LabelsKeepTheirMargin(start, player, player.Innermost(), {"back"}, picture("medals"));
        player.PressNamed(player.Innermost(), "back");
        START_CHECK(player.Innermost() == title);
    }
    start.Finish();
}

class MenuControlsFields : public PlayerFixture {};

TEST_P(MenuControlsFields, EveryPartOfTheirDrawnBoxStartsEditing) {
    ChildResult result = RunStart(EveryPartOfAFieldsBoxStartsEditingIt, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(MenuControlsFields, TypingWritesIntoTheFocusedFieldAfterTheWheelAndAfterEnter) {
    ChildResult result = RunStart(TypingWritesIntoTheFocusedField, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(MenuControlsFields, TheLoginOpensTheSameWayFromTheWelcomeAndFromTheOptions) {
    ChildResult result = RunStart(TheLoginOpensTheSameWayFromEverywhere, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

TEST_P(MenuControlsFields, ANameNotBeingEditedShowsItsStart) {
    ChildResult result = RunStart(ANameNotBeingEditedShowsItsStart, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

class MenuControlsCheckBoxes : public PlayerFixture {};

TEST_P(MenuControlsCheckBoxes, TakePressesOnTheirBoxAndLabelAndNotOnTheBlankPanel) {
    ChildResult result = RunStart(CheckBoxesTakeTheirPresses, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

class MenuControlsButtonLabels : public PlayerFixture {};

TEST_P(MenuControlsButtonLabels, KeepAMarginInsideTheirButtonAtEveryWindowSize) {
    ChildResult result = RunStart(ButtonLabelsKeepAMargin, GetParam(), m_env);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

// Under Xvfb with a window manager, as a player's desktop has one.
INSTANTIATE_TEST_SUITE_P(Drivers, MenuControlsFields, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Drivers, MenuControlsCheckBoxes, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(Drivers, MenuControlsButtonLabels, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
