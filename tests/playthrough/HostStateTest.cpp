// What the program says of the host it runs on, as the player meets it on the screens: a data folder where nothing can
// be saved (the title's line).
#include "tests/playthrough/Player.h"
#include "tests/support/Unprivileged.h"

namespace {

using namespace Skimwing;
using namespace PlayerTesting;

// The title's line stands fully shown over the title once the buttons are back.
bool NoteShown(Player &player, QV::GameState *title) {
    const QV::Layout_AnimationItem *item = player.Item(title, "save_note_text");
    return item && item->animated.alpha.value == 1.0f;
}

// With the data folder read-only (the start runs as the permissions say, root included) the title says in one line
// that scores and settings cannot be saved, naming the folder, at every window size (pictures
// playthrough_<driver>_save_note_<size>.png); a panel hides it with the buttons; the game runs.
void ReadOnlyDataFolderIsSaidOnTheTitle(const char *driver) {
    START_CHECK(geteuid() != 0 || TestUnprivileged::DropPermissionOverrides());
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/Hollowmere/Skimwing/dat/";
    Start start("save_note", driver);
    Player player(start);
    QV::GameState *title = start.ToTitle();
    START_CHECK(Start::Var(title, "save_note") ==
                "Scores and settings cannot be saved: " + folder + " is not writable");
    START_CHECK(start.RunUntil([&] { return NoteShown(player, title); }, 2.0f));
    START_CHECK(start.Shot("save_note_1280x800").busyCells >= 32);
    const char *const sizes[][3] = {{"960 x 640", "3 : 2", "save_note_960x640"},
                                    {"800 x 600", "4 : 3", "save_note_800x600"},
                                    {"320 x 240", "4 : 3", "save_note_320x240"}};
    for (const auto &size : sizes) {
        start.UseWindowSize(size[0], size[1]);
        START_CHECK(start.RunUntil([&] { return NoteShown(player, title); }, 2.0f));
        start.Shot(size[2]);
    }
    player.PressNamed(title, "options");
    START_CHECK(title->GetChildren().GetCurrent() && title->GetChildren().GetCurrent()->GetId() == ScreenId_Options);
    START_CHECK(
        start.RunUntil([&] { return player.Item(title, "save_note_text")->animated.alpha.value == 0.0f; }, 2.0f));
    player.Key(SDLK_ESCAPE);
    START_CHECK(start.RunUntil([&] { return NoteShown(player, title); }, 2.0f));
    // The game runs on: a run starts.
    player.PressNamed(title, "play");
    START_CHECK(start.RunUntil([&] { return start.Settled(start.Screen(ScreenId_Game)); }, 5.0f));
    start.Finish();
}

class HostStateReadOnlyDataFolder : public PlayerFixture {};

TEST_P(HostStateReadOnlyDataFolder, IsSaidOnTheTitleAndTheGameRuns) {
    ASSERT_EQ(chmod(m_home.c_str(), 0555), 0);
    ChildResult result = RunStart(ReadOnlyDataFolderIsSaidOnTheTitle, GetParam(), m_env);
    chmod(m_home.c_str(), 0755);
    EXPECT_TRUE(result.exited && result.code == 0) << result.code;
}

// Under Xvfb with a window manager, as a player's desktop has one.
INSTANTIATE_TEST_SUITE_P(Drivers, HostStateReadOnlyDataFolder, ::testing::Values("x11wm"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
