// The menu screens' data: every layout parses, every variable a screen reads or a button sets is in its layout,
// every transition sets "finished" within five simulated seconds, and every locale key that code and layouts use
// has an English text, and every control lies on the screen whatever its shape.
#include "foundation/StringHash.h"
#include "game/AchievementHandler.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutFromXML.h"
#include "layout/LayoutItem.h"
#include "online/Leaderboards.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#ifndef QV_STAGED_RES
#error "QV_STAGED_RES names the staged resource folder"
#endif

namespace {

std::string ReadRes(const std::string &name) {
    std::ifstream in(std::string(QV_STAGED_RES) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<QV::Layout> Load(const std::string &name, bool *ok) {
    std::unique_ptr<QV::Layout> layout(new QV::Layout(nullptr, nullptr, nullptr));
    QV::LayoutFromXML reader;
    QV::StringDyn text(ReadRes(name).c_str());
    *ok = text.GetLength() > 0 && reader.LoadFromText(layout.get(), text, true);
    return layout;
}

struct ScreenLayout {
    const char *file;
    std::vector<const char *> variables;
};

const ScreenLayout kScreens[] = {
    {"layout_intro.xml", {"finished"}},
    {"layout_title.xml",
     {"play_click", "options_click", "hiscore_click", "achievements_click", "exit_click", "panel_open", "showunlock",
      "unlockdesc", "save_note", "save_note_shown"}},
    {"layout_options.xml",
     {"music", "sound", "difficulty", "quality", "fullscreen_state", "facebook_state", "useonlinescores_state",
      "back_click", "fullscreen_click", "useonlinescores_click"}},
    {"layout_options_ingame.xml",
     {"music", "sound", "difficulty", "quality", "fullscreen_state", "useonlinescores_state", "back_click",
      "menu_click", "fullscreen_click", "useonlinescores_click"}},
    {"layout_highscores.xml",
     {"blackfade", "dif_state", "online_state", "back_click", "score0", "score9", "name0", "name9", "rank0", "rank9",
      "online_note", "best_line"}},
    {"layout_achievements.xml", {"won0", "won19", "won0_name", "won19_name", "unlocked", "back_click"}},
    {"layout_gameover.xml", {"score", "best", "new_best", "hiscores_click", "back_click", "play_click"}},
    {"layout_welcome.xml", {"useonlinescores_state", "useonlinescores_click", "back_click"}},
    {"layout_login.xml", {"username", "email", "back_click", "online_note"}},
};

// The login's fields take as many characters as a name or identity keeps in the tables, the file and the requests, so
// what the player types whole is never cut later.
TEST(MenuLayouts, LoginFieldsTakeTheNamesLimit) {
    bool ok = false;
    auto layout = Load("layout_login.xml", &ok);
    ASSERT_TRUE(ok);
    ASSERT_GT(layout->GetAnimationCount(), 0u);
    QV::Layout_Animation *animation = layout->GetAnimation(0);
    for (const char *field : {"username_field", "email_field"}) {
        const QV::Layout_AnimationItem *item = animation->FindItem(field);
        ASSERT_NE(item, nullptr) << field;
        EXPECT_EQ(item->editable, QV::Leaderboards::kMaxNameChars) << field;
    }
}

const char *const kTransitions[] = {
    "layout_enter_intro.xml",   "layout_enter_fade.xml",        "layout_enter_sub.xml",          "layout_exit_sub.xml",
    "layout_exit_sub_fast.xml", "layout_exit_rollo_ingame.xml", "layout_enter_rollo_ingame.xml", "layout_intro.xml"};

TEST(MenuLayouts, ScreensParseAndCarryTheirVariables) {
    for (const ScreenLayout &screen : kScreens) {
        SCOPED_TRACE(screen.file);
        bool ok = false;
        auto layout = Load(screen.file, &ok);
        ASSERT_TRUE(ok);
        const std::string text = ReadRes(screen.file);
        for (const char *name : screen.variables)
            EXPECT_NE(text.find(std::string("id=\"") + name + "\""), std::string::npos) << name;
        // Buttons react: every click variable starts at 0, so no click acts before a press.
        for (const char *name : screen.variables)
            if (std::string(name).find("_click") != std::string::npos)
                EXPECT_STREQ(layout->GetVariable(name)->c_str(), "0") << name;
    }
}

TEST(MenuLayouts, TransitionsFinishWithinFiveSeconds) {
    for (const char *file : kTransitions) {
        SCOPED_TRACE(file);
        bool ok = false;
        auto layout = Load(file, &ok);
        ASSERT_TRUE(ok);
        float t = 0.0f;
        while (t < 5.0f && layout->GetVariable("finished")->ToInt() == 0) {
            layout->Update(1.0f / 60.0f, nullptr);
            t += 1.0f / 60.0f;
        }
        EXPECT_NE(layout->GetVariable("finished")->ToInt(), 0);
        // A transition that ends on its first frame would show nothing.
        EXPECT_GT(t, 0.1f);
    }
}

// The offset an item's tie to an edge (pos_halign / pos_valign) adds to its position on a screen that shows `low`
// to `high` of the design area; `far` names the high edge ("right" or "bottom").
float EdgeOffset(uint32_t align, const char *far, float low, float high) {
    if (align == 0)
        return 0.0f;
    if (align == QV::StringHash(far))
        return high;
    if (align == QV::StringHash("center"))
        return (low + high) * 0.5f;
    return low;
}

TEST(MenuLayouts, EveryControlLiesInsideWhatTheScreenShows) {
    // Layouts fill the screen: on a screen narrower than the design area its sides are cropped (4:3 is the
    // narrowest window the program opens), on a wider one its top and bottom. 16:9 crops nothing.
    ASSERT_EQ(QV::Layout::GetFitOrientation(), 1);
    const unsigned sizes[][2] = {{1024, 768}, {1280, 720}, {960, 640}, {1280, 800}};
    for (const ScreenLayout &screen : kScreens) {
        SCOPED_TRACE(screen.file);
        bool ok = false;
        auto layout = Load(screen.file, &ok);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(layout->GetAspectFit());
        unsigned controls = 0;
        for (const auto &size : sizes) {
            float view[4];
            QV::Layout::FitViewArea(layout->GetCoords(), size[0], size[1], 1, view);
            for (unsigned a = 0; a < layout->GetAnimationCount(); ++a) {
                const QV::Layout_Animation *animation = layout->GetAnimation(a);
                for (unsigned i = 0; i < animation->GetItemCount(); ++i) {
                    const QV::Layout_AnimationItem *control = animation->GetItem(i);
                    if (!control->target || !control->clickable || !control->hitTestable)
                        continue;
                    ++controls;
                    QV::Layout_Values values(control->target->values);
                    QV::Layout_Item::Place(values, nullptr, nullptr);
                    float rect[4];
                    QV::Layout_Item::GetRect(values, rect);
                    const float dx = EdgeOffset(control->target->posHAlign, "right", view[0], view[2]);
                    const float dy = EdgeOffset(control->target->posVAlign, "bottom", view[1], view[3]);
                    const std::string where = "control " + std::to_string(controls) + " from " +
                                              std::to_string(rect[0]) + "," + std::to_string(rect[1]) + " at " +
                                              std::to_string(size[0]) + "x" + std::to_string(size[1]);
                    EXPECT_GE(rect[0] + dx, view[0]) << where;
                    EXPECT_GE(rect[1] + dy, view[1]) << where;
                    EXPECT_LE(rect[2] + dx, view[2]) << where;
                    EXPECT_LE(rect[3] + dy, view[3]) << where;
                }
            }
        }
        if (std::string(screen.file) != "layout_intro.xml")
            EXPECT_GT(controls, 0u);
    }
}

TEST(MenuLayouts, NoAnimationItemHasMoreThanSixteenEvents) {
    // The reader ends the program on a seventeenth event; count them in the text per animation item.
    for (const ScreenLayout &screen : kScreens) {
        const std::string text = ReadRes(screen.file);
        size_t at = text.find("<animation>");
        ASSERT_NE(at, std::string::npos) << screen.file;
        std::regex itemPattern("<item value=\"[^\"]*\">([\\s\\S]*?)</item>");
        const std::string animations = text.substr(at);
        for (std::sregex_iterator i(animations.begin(), animations.end(), itemPattern), end; i != end; ++i) {
            const std::string body = (*i)[1];
            size_t events = 0;
            for (size_t p = body.find("<on_"); p != std::string::npos; p = body.find("<on_", p + 1))
                ++events;
            EXPECT_LE(events, 16u) << screen.file;
        }
    }
}

TEST(MenuLayouts, EveryLocaleKeyInUseHasAText) {
    const std::string locale = ReadRes("locale_en.xml");
    std::set<std::string> keys;
    std::regex keyPattern("<([A-Za-z0-9_]+) value=");
    for (std::sregex_iterator i(locale.begin(), locale.end(), keyPattern), end; i != end; ++i)
        keys.insert((*i)[1]);
    std::set<std::string> used = {"unlocked",    "fb_hiscore_text", "fb_app_desc",     "fb_hiscore_title",
                                  "fb_link_url", "fb_icon_medal",   "fb_icon_hiscore", "crestboard_css",
                                  "checkpoint",  "hiscores_best"};
    for (const char *name : Skimwing::AchievementHandler::Names) {
        used.insert(std::string("aid_") + name);
        used.insert(std::string("aid_desc_") + name);
    }
    std::regex textPattern("value=\"%([A-Za-z0-9_]+)\"");
    for (const ScreenLayout &screen : kScreens) {
        const std::string text = ReadRes(screen.file);
        for (std::sregex_iterator i(text.begin(), text.end(), textPattern), end; i != end; ++i)
            used.insert((*i)[1]);
    }
    EXPECT_EQ(used.size() > 60, true);
    for (const std::string &key : used)
        EXPECT_TRUE(keys.count(key)) << "no English text for " << key;
}

// The Medals say how to earn every medal in the words of the run's panel of next goals: its description key.
TEST(MenuLayouts, MedalsShowTheDescriptionOfEveryMedal) {
    const std::string text = ReadRes("layout_achievements.xml");
    for (const char *name : Skimwing::AchievementHandler::Names)
        EXPECT_NE(text.find(std::string("<text value=\"%aid_desc_") + name + "\"/>"), std::string::npos) << name;
}

} // namespace

// What a player's hand needs from every control. Events are handed to an animation item's sections, so a control
// without a section (no key) fires nothing when pressed; a control that takes the focus needs a highlight to show
// it; and every screen but the in-game one gives Escape ("cancel") a control to press.
TEST(MenuLayouts, EveryControlReactsShowsItsFocusAndEscapeHasAControl) {
    const uint32_t cancel = QV::StringHash("cancel");
    for (const ScreenLayout &screen : kScreens) {
        SCOPED_TRACE(screen.file);
        bool ok = false;
        auto layout = Load(screen.file, &ok);
        ASSERT_TRUE(ok);
        bool hasCancel = false;
        const QV::Layout_Animation *animation = layout->GetAnimation(0);
        ASSERT_NE(animation, nullptr);
        for (unsigned i = 0; i < animation->GetItemCount(); ++i) {
            const QV::Layout_AnimationItem *control = animation->GetItem(i);
            if (!control->target || !control->clickable)
                continue;
            ASSERT_GT(control->sections.GetCount(), 0u) << "control " << i << " has no section";
            EXPECT_TRUE(control->sections.Get(0)->events.GetCount() > 0 || control->editable != 0) << i;
            hasCancel |= control->specialCommand == cancel;
            if (!control->hitTestable)
                continue;
            if (control->canFocus) {
                const QV::Layout_AnimationItem *glow = animation->FindItem(control->focusItem);
                ASSERT_NE(glow, nullptr) << "control " << i << " has no focus highlight";
                EXPECT_EQ(glow->focusItem, glow->GetNameHash()) << i;
            }
        }
        EXPECT_TRUE(hasCancel);
    }
}
