// The in-game screen in a harness: the real game manager and staged resources on SDL's offscreen GL context, the
// screen's children replaced by stand-ins that record their entry, frames stepped on a fake clock. A new run's
// state, a scripted run (hold, release, bump to death, the die timer and the game-over child), a bomb blasting
// through the terrain, a silent sound manager and the layouts the screen loads.
#include "game/Test2.h"

#include "app/GameManager.h"
#include "app/LayoutPort.h"
#include "assets/Resources.h"
#include "audio/MusicManager.h"
#include "audio/Song.h"
#include "audio/SoundManager.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"
#include "game/AchievementHandler.h"
#include "game/Debris.h"
#include "game/InGameLayout.h"
#include "game/Statistics.h"
#include "graphics/Context.h"
#include "graphics/Image.h"
#include "graphics/Ral.h"
#include "graphics/Viewport.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutEvents.h"
#include "layout/LayoutFromXML.h"
#include "layout/LayoutItem.h"
#include "layout/LayoutSections.h"
#include "online/Leaderboard.h"
#include "online/Leaderboards.h"
#include "platform/Gl.h"
#include "platform/Window.h"
#include "tests/game/GameTestHarness.h"
#include "voxel/VoxelModel.h"
#include "voxel/VoxelSpace.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef QV_STAGED_RES
#error "QV_STAGED_RES names the staged resource folder"
#endif

namespace {

using Skimwing::Test2;

// A child screen that only records that it was entered.
class StandIn : public QV::GameState {
public:
    explicit StandIn(int id) : QV::GameState(id) {}
    bool Enter() override {
        ++entered;
        return true;
    }
    int entered = 0;
};

std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct LetterContrast;

class Test2Harness : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string parent = QV_STAGED_RES;
        parent.erase(parent.find_last_of('/'));
        ASSERT_EQ(chdir(parent.c_str()), 0);
        // A data folder of its own: the achievements and settings of earlier runs must not carry over.
        const char *shared = std::getenv("XDG_DATA_HOME");
        s_sharedHome = shared ? shared : "/tmp";
        char home[] = "/tmp/qv_ingame_XXXXXX";
        ASSERT_NE(mkdtemp(home), nullptr);
        s_ownHome = home;
        setenv("XDG_DATA_HOME", home, 1);
        GameTesting::InstallFakeClock();
        s_window = QV::Platform::CreateGameWindow("in-game", 960, 640);
        ASSERT_NE(s_window, nullptr);
        ASSERT_TRUE(GameTesting::CreatePinnedContext(s_window));
        s_manager = QV::GameManager::Instance();
        s_manager->Resize(960, 640, 1.5f, 1.0f, 1.0f);
        // What the options screen registers in the game.
        s_manager->GetSettings()->Register("difficulty", "1");
        s_manager->GetSettings()->Register("quality", "4");
        Skimwing::AchievementHandler::Instance().Register(s_manager);
        s_options = new StandIn(Test2::OptionsId);
        s_gameOver = new StandIn(Test2::GameOverId);
        s_tryAgain = new StandIn(Test2::TryAgainId);
        s_screen = new Test2(s_options, s_gameOver, s_tryAgain);
        s_manager->AddState(s_screen);
        // The first frames load the data and enter the screen.
        for (int i = 0; i < 4; ++i)
            Frame(false);
    }
    static void TearDownTestSuite() {
        s_manager->Shutdown(false);
        QV::Resources::Instance()->Clear();
        QV::RAL::DestroyContext();
        QV::Platform::DestroyGameWindow(s_window);
        std::error_code ignored;
        std::filesystem::remove_all(s_ownHome, ignored);
    }

    void SetUp() override {
        ASSERT_NE(s_screen, nullptr);
        ASSERT_EQ(s_manager->GetStates().GetCurrent(), s_screen);
        ASSERT_FALSE(s_screen->IsInert()) << "the screen's entry failed";
        // Every test starts a fresh run with no child open.
        s_screen->GetChildren().ChangeTo(-1);
        s_screen->NewGame();
        s_pointerDown = false;
    }

    // One frame of 1/60 s; with pressed the pointer goes down (or stays down), without it goes up.
    static void Frame(bool pressed, bool draw = false) {
        QV::Input &input = s_manager->GetInput();
        if (pressed != s_pointerDown) {
            QV::InputEvent event;
            event.type = pressed ? QV::InputEvent::Down : QV::InputEvent::Up;
            event.id = QV::InputEvent::LeftButton;
            event.position = QV::Vector2D<float>(300.0f, 300.0f);
            input.AddPointerEvent(event);
            s_pointerDown = pressed;
        }
        s_manager->OnKey(0);
        GameTesting::AdvanceClockOneFrame();
        s_manager->Update();
        if (draw)
            s_manager->Render();
    }

    static QV::Layout *Main() { return s_screen->GetLayout(QV::GameStateLayout_Main); }
    static std::string Variable(const char *name) { return Main()->GetVariable(name)->c_str(); }

    // No moving voxel is listed twice in any space, and every one is finite.
    static void ExpectDebrisListsSound() {
        std::set<const QV::DynamicVoxel *> seen;
        for (uint32_t s = 0; s < Test2::Space_Count; ++s) {
            QV::VoxelSpace2 *space = s_screen->GetSpace(s);
            for (uint32_t i = 0; i < space->GetDynamicVoxelCount(); ++i) {
                const QV::DynamicVoxel *piece = space->GetDynamicVoxel(i);
                ASSERT_TRUE(seen.insert(piece).second) << "a piece is listed twice";
                ASSERT_TRUE(std::isfinite(piece->position.x) && std::isfinite(piece->position.y) &&
                            std::isfinite(piece->position.z));
            }
        }
    }

    class LightGround;
    static bool EnterAgain();
    static std::vector<uint8_t> DrawAndRead(const std::string &picture);
    static LetterContrast HintContrast(const char *item, const std::string &picture);

    static QV::Platform::GameWindow *s_window;
    static QV::GameManager *s_manager;
    static Test2 *s_screen;
    static StandIn *s_options, *s_gameOver, *s_tryAgain;
    static bool s_pointerDown;
    static std::string s_sharedHome, s_ownHome;
};
std::string Test2Harness::s_sharedHome;
std::string Test2Harness::s_ownHome;
QV::Platform::GameWindow *Test2Harness::s_window = nullptr;
QV::GameManager *Test2Harness::s_manager = nullptr;
Test2 *Test2Harness::s_screen = nullptr;
StandIn *Test2Harness::s_options = nullptr;
StandIn *Test2Harness::s_gameOver = nullptr;
StandIn *Test2Harness::s_tryAgain = nullptr;
bool Test2Harness::s_pointerDown = false;

TEST_F(Test2Harness, NewGameStartsWaitingAtTheStart) {
    const Skimwing::Flight &flight = s_screen->GetFlight();
    EXPECT_EQ(flight.bird.x, 80.0f);
    EXPECT_EQ(flight.bird.y, 60.0f);
    EXPECT_EQ(flight.bird.z, 52.25f);
    EXPECT_EQ(flight.camera.x, 0.0f);
    EXPECT_EQ(flight.camera.y, -4.5f);
    EXPECT_EQ(flight.camera.z, 0.0f);
    EXPECT_EQ(flight.swing, 10.0f);
    EXPECT_EQ(flight.zoom, 30.0f);
    EXPECT_TRUE(s_screen->IsWaiting());
    EXPECT_EQ(Variable(Skimwing::InGameLayout::Waiting), "1");
    EXPECT_EQ(Variable(Skimwing::InGameLayout::Score), "0");
    EXPECT_EQ(s_screen->GetDifficulty(), 1u);
    EXPECT_EQ(s_screen->GetQuality().quality, 4u);
    // The bird frame A holds the model; the course is built.
    QV::VoxelSpace2 *bird = s_screen->GetSpace(Test2::Space_BirdA);
    unsigned solid = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            solid += bird->GetVoxel(QV::Vector3Dui(x, y, 0)) != 0;
    EXPECT_GT(solid, 20u);
    EXPECT_NE(s_screen->GetSpace(Test2::Space_Terrain)->GetVoxel(QV::Vector3Dui(10, 0, 0)), 0u)
        << "the floor row is built";
}

TEST_F(Test2Harness, SettingsOutOfRangePlayNormalAtFullQuality) {
    QV::Settings *settings = s_manager->GetSettings();
    settings->SetValue("difficulty", "5");
    settings->SetValue("quality", "9");
    s_screen->NewGame();
    EXPECT_EQ(s_screen->GetDifficulty(), 1u);
    EXPECT_EQ(s_screen->GetQuality().quality, 4u);
    EXPECT_TRUE(s_screen->GetQuality().grass);
    settings->SetValue("difficulty", "0");
    settings->SetValue("quality", "1");
    s_screen->NewGame();
    EXPECT_EQ(s_screen->GetDifficulty(), 0u);
    EXPECT_EQ(s_screen->GetQuality().decorationMask, 1u);
    settings->SetValue("difficulty", "1");
    settings->SetValue("quality", "4");
}

TEST_F(Test2Harness, WhileWaitingTheCameraSwingsInButTheBirdStays) {
    for (int i = 0; i < 30; ++i)
        Frame(false);
    const Skimwing::Flight &flight = s_screen->GetFlight();
    EXPECT_TRUE(s_screen->IsWaiting());
    EXPECT_EQ(flight.bird.y, 60.0f);
    EXPECT_EQ(flight.camera.x, 0.0f);
    EXPECT_LT(flight.swing, 10.0f);
    EXPECT_LT(flight.zoom, 30.0f);
    EXPECT_GT(flight.playTime, 0.4f);
}

TEST_F(Test2Harness, ScriptedRunHoldsReleasesBumpsToDeathAndOpensGameOver) {
    const Skimwing::Flight &flight = s_screen->GetFlight();
    const Skimwing::Statistics &stats = Skimwing::Statistics::Instance();
    // The first tap ends the wait and flaps at once.
    Frame(true);
    EXPECT_FALSE(s_screen->IsWaiting());
    EXPECT_EQ(Variable(Skimwing::InGameLayout::Waiting), "0");
    EXPECT_TRUE(flight.tapLatch);
    EXPECT_GT(flight.verticalSpeed, 10.0f);
    // Holding on flaps no more: the speed only falls.
    float previous = flight.verticalSpeed;
    for (int i = 0; i < 10; ++i) {
        Frame(true);
        EXPECT_LT(flight.verticalSpeed, previous);
        previous = flight.verticalSpeed;
    }
    EXPECT_GT(flight.bird.y, 60.0f);
    // Released, the bird falls towards the floor and the world scrolls on.
    Frame(false);
    EXPECT_FALSE(flight.tapLatch);
    const float scrolledBefore = flight.camera.x;
    int frames = 0;
    while (!stats.IsDead() && frames < 60 * 120) {
        Frame(false, frames % 50 == 0);
        ++frames;
        ASSERT_GE(flight.bird.y, 20.0f);
    }
    ASSERT_TRUE(stats.IsDead()) << "lying on the ground, the bird bumps until its energy is gone";
    EXPECT_NE(flight.camera.x, scrolledBefore);
    EXPECT_EQ(stats.GetEnergy(), 0.0f);
    // The first dead frame explodes the bird into debris; the game-over child opens once the die timer passed 3.
    Frame(false);
    EXPECT_EQ(s_screen->GetSpace(Test2::Space_BirdA)->GetVoxel(QV::Vector3Dui(7, 5, 0)), 0u);
    EXPECT_GT(s_screen->GetSpace(Test2::Space_BirdA)->GetDynamicVoxelCount(), 0u);
    ExpectDebrisListsSound();
    const int gameOverBefore = s_gameOver->entered;
    int deadFrames = 0;
    while (s_gameOver->entered == gameOverBefore && deadFrames < 400) {
        Frame(false, deadFrames % 20 == 0);
        ++deadFrames;
    }
    EXPECT_EQ(s_gameOver->entered, gameOverBefore + 1);
    EXPECT_GT(flight.dieTimer, 3.0f);
    EXPECT_NEAR(deadFrames / 60.0f, 3.0f, 0.1f);
    EXPECT_EQ(s_screen->GetChildren().GetCurrentOrNext(), s_gameOver);
    // The world stands still while the child is open.
    const float x = flight.camera.x;
    Frame(false);
    EXPECT_EQ(flight.camera.x, x);
}

TEST_F(Test2Harness, TryAgainRestartsOnTheNextUpdate) {
    Frame(true);
    for (int i = 0; i < 60; ++i)
        Frame(false);
    ASSERT_NE(s_screen->GetFlight().camera.x, 0.0f);
    Skimwing::Statistics::Instance().SetRestart(true);
    Frame(false);
    EXPECT_FALSE(Skimwing::Statistics::Instance().GetRestart());
    EXPECT_EQ(s_screen->GetFlight().camera.x, 0.0f);
    EXPECT_TRUE(s_screen->IsWaiting());
}

TEST_F(Test2Harness, PauseButtonOpensTheOptionsAndWaitsAgain) {
    Frame(true);
    Frame(false);
    ASSERT_FALSE(s_screen->IsWaiting());
    const int before = s_options->entered;
    QV::GetLayoutPort()->SetVariableInt(Main(), Skimwing::InGameLayout::PauseClick, 1);
    Frame(false);
    Frame(false);
    EXPECT_EQ(Variable(Skimwing::InGameLayout::PauseClick), "0");
    EXPECT_TRUE(s_screen->IsWaiting());
    EXPECT_EQ(s_options->entered, before + 1);
}

// What the host does when the window loses the focus or is minimised: the run waits for a tap, and 8 s later the
// bird is where it was and alive; the next tap goes on.
TEST_F(Test2Harness, PauseFromTheHostWaitsForATapAndTheBirdStays) {
    const Skimwing::Flight &flight = s_screen->GetFlight();
    const Skimwing::Statistics &stats = Skimwing::Statistics::Instance();
    Frame(true);
    Frame(false);
    ASSERT_FALSE(s_screen->IsWaiting());
    s_manager->PauseCurrentScreen();
    EXPECT_TRUE(s_screen->IsWaiting());
    EXPECT_EQ(Variable(Skimwing::InGameLayout::Waiting), "1");
    const float birdY = flight.bird.y;
    const float energy = stats.GetEnergy();
    for (int i = 0; i < 8 * 60; ++i)
        Frame(false);
    EXPECT_TRUE(s_screen->IsWaiting());
    EXPECT_EQ(flight.bird.y, birdY);
    EXPECT_EQ(stats.GetEnergy(), energy);
    EXPECT_FALSE(stats.IsDead());
    EXPECT_EQ(s_screen->GetChildren().GetCurrentOrNext(), nullptr);
    Frame(true);
    EXPECT_FALSE(s_screen->IsWaiting());
}

TEST_F(Test2Harness, BombBlastThroughTheHillKeepsEveryPieceListedOnce) {
    Frame(true);
    Frame(false);
    // A bomb right where the bird carves the object space.
    QV::VoxelModel *bomb = QV::Resources::Instance()->GetVoxelModel("bomb");
    ASSERT_NE(bomb, nullptr);
    const QV::Vector3Dui at = s_screen->GetFlight().ObjectCarvePosition();
    s_screen->GetSpace(Test2::Space_Objects)->PlaceModel(*bomb, at, QV::Vector3Dui(uint32_t(-2), uint32_t(-2), 0));
    const uint32_t before = s_screen->GetContacts().GetTerrainRemovals();
    bool sawShards = false;
    for (int i = 0; i < 60; ++i) {
        Frame(i < 20, i % 15 == 0);
        ExpectDebrisListsSound();
        sawShards = sawShards || s_screen->GetSpace(Test2::Space_Objects)->GetDynamicVoxelCount() > 0;
    }
    EXPECT_TRUE(sawShards);
    EXPECT_GT(s_screen->GetContacts().GetTerrainRemovals(), before) << "the shards blast terrain";
    EXPECT_GT(s_screen->GetContacts().GetCooldown(Skimwing::Sound_Explode), -1.0f);
}

TEST_F(Test2Harness, AchievementPanelShowsTheLastRowsOfWhatIsLeft) {
    QV::Leaderboards *boards = s_manager->GetLeaderboards();
    ASSERT_NE(boards, nullptr);
    ASSERT_EQ(boards->GetAchievementCount(), Skimwing::AchievementHandler::Count);
    struct Case {
        unsigned left; // achievements not yet reached (the last ones)
        const char *y;
        const char *visible[3];
    };
    const Case cases[] = {{20, "6", {"1", "1", "1"}},
                          {2, "-3", {"0", "1", "1"}},
                          {1, "-11", {"0", "0", "1"}},
                          {0, "-20", {"0", "0", "0"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left);
        for (unsigned id = 0; id < Skimwing::AchievementHandler::Count - c.left; ++id)
            boards->GetAchievement(id)->SetAchieved(false);
        s_screen->UpdateAchievementPanel();
        EXPECT_EQ(Variable("achi_y"), c.y);
        EXPECT_EQ(Variable("achi_visible_0"), c.visible[0]);
        EXPECT_EQ(Variable("achi_visible_1"), c.visible[1]);
        EXPECT_EQ(Variable("achi_visible_2"), c.visible[2]);
    }
    // With two left their descriptions fill rows 1 and 2.
    EXPECT_EQ(Variable("achi_txt_2"), "Score 199999999 points");
}

TEST_F(Test2Harness, UnlockShowsOnTheMainLayoutWhichHidesItAgain) {
    Skimwing::AchievementHandler &handler = Skimwing::AchievementHandler::Instance();
    QV::Leaderboard_Achievement *achievement = s_manager->GetLeaderboards()->GetAchievement(9);
    ASSERT_NE(achievement, nullptr);
    ASSERT_TRUE(handler.ShowUnlock(achievement));
    EXPECT_EQ(Variable("showunlock"), "1");
    EXPECT_EQ(Variable("unlockdesc"), "Fly 500 meters");
    EXPECT_EQ(handler.GetLastAnnounced(), achievement);
    int frames = 0;
    while (Variable("showunlock") == "1" && frames < 300) {
        Frame(false);
        ++frames;
    }
    EXPECT_NE(Variable("showunlock"), "1") << "the popup's last key clears it";
    EXPECT_GT(frames, 180);
    // The share button posts the last one and waits again.
    QV::GetLayoutPort()->SetVariableInt(Main(), Skimwing::InGameLayout::PostClick, 1);
    Frame(false);
    EXPECT_EQ(handler.GetLastAnnounced(), nullptr);
    EXPECT_EQ(Variable("post_click"), "0");
}

TEST_F(Test2Harness, ReachedRulesFollowTheRunStatistics) {
    Skimwing::Statistics stats(s_manager->GetSettings());
    EXPECT_FALSE(Skimwing::AchievementHandler::IsReached(2, stats));
    for (int i = 0; i < 100; ++i)
        stats.CoinCentre(0);
    EXPECT_TRUE(Skimwing::AchievementHandler::IsReached(2, stats));
    EXPECT_FALSE(Skimwing::AchievementHandler::IsReached(3, stats));
    EXPECT_FALSE(Skimwing::AchievementHandler::IsReached(20, stats));
    stats.AddPoints(9998, false);
    EXPECT_FALSE(Skimwing::AchievementHandler::IsReached(14, stats));
    stats.AddPoints(1, false);
    EXPECT_TRUE(Skimwing::AchievementHandler::IsReached(14, stats));
}

// The two songs of a run on their OpenAL sources, and the gain each source plays at.
QV::Song_OpenAL *SongNamed(QV::MusicManager *music, const char *name) {
    return static_cast<QV::Song_OpenAL *>(music->FindSong(QV::StringHash(name)));
}

float Gain(QV::Song_OpenAL *song) {
    ALfloat value = -1.0f;
    alGetSourcef(song->GetSource(), AL_GAIN, &value);
    return value;
}

// Sets the music setting for one test and puts the old one back however the test ends, so that a failure half way
// leaves the later cases their music.
class MusicSettingScope {
public:
    MusicSettingScope(QV::Settings *settings, QV::MusicManager *music, const char *value)
        : m_settings(settings), m_music(music), m_before(settings->GetValue("music").c_str()) {
        m_settings->SetValue("music", value);
        m_music->ApplyVolumes();
    }
    ~MusicSettingScope() {
        m_settings->SetValue("music", m_before.c_str());
        m_music->ApplyVolumes();
    }
    MusicSettingScope(const MusicSettingScope &) = delete;
    MusicSettingScope &operator=(const MusicSettingScope &) = delete;

private:
    QV::Settings *m_settings;
    QV::MusicManager *m_music;
    std::string m_before;
};

// A mushroom's growth cross-fades the two songs through their mix levels: with the music setting at 0.6, every frame
// of the growth leaves "invincible" at 0.6 x size x 0.5 and "ingame" at 0.6 x (1 - size x 0.5) on their sources,
// and "ingame" back at 0.6 once the bird has shrunk.
TEST_F(Test2Harness, GrowthCrossFadesTheSongsOnTheirSources) {
    QV::MusicManager *music = s_manager->GetMusicManager();
    ASSERT_NE(music, nullptr);
    QV::Song_OpenAL *ingame = SongNamed(music, "ingame");
    QV::Song_OpenAL *invincible = SongNamed(music, "invincible");
    ASSERT_TRUE(ingame && invincible && ingame->GetSource() != 0 && invincible->GetSource() != 0);
    // Until a frame is drawn the manager reads the saved settings again on every update.
    Frame(false, true);
    const MusicSettingScope setting(s_manager->GetSettings(), music, "0.6");
    const float m = 0.6f * music->GetMasterVolume();
    Skimwing::Statistics &stats = Skimwing::Statistics::Instance();
    Frame(true);
    Frame(false);
    ASSERT_TRUE(stats.Grow());
    Frame(false);
    ASSERT_TRUE(invincible->IsPlaying());
    EXPECT_FLOAT_EQ(Gain(invincible), 0.0f);
    EXPECT_FLOAT_EQ(Gain(ingame), m);
    int frames = 0;
    bool sawHalfWay = false;
    while (stats.IsGrowing() && frames < 60 * 60) {
        Frame(frames % 2 == 0);
        ++frames;
        if (!stats.IsGrowing() || stats.IsDead())
            break;
        const float size = stats.GetSize();
        sawHalfWay = sawHalfWay || size > 1.5f;
        ASSERT_NEAR(Gain(invincible), m * (size * 0.5f), 1e-5f) << "frame " << frames << ", size " << size;
        ASSERT_NEAR(Gain(ingame), m * (1.0f - size * 0.5f), 1e-5f) << "frame " << frames << ", size " << size;
    }
    ASSERT_FALSE(stats.IsDead());
    EXPECT_TRUE(sawHalfWay);
    Frame(false);
    EXPECT_FALSE(stats.IsGrowing());
    EXPECT_FALSE(invincible->IsPlaying());
    EXPECT_FLOAT_EQ(Gain(ingame), m);
}

// A new run (try again, or the title's Play) while the bird is still grown: the growth's music ends with the old run,
// "invincible" stopped and "ingame" back at the music setting, and the new run's frames keep it so.
TEST_F(Test2Harness, NewGameDuringAGrowthPutsTheMusicBack) {
    QV::MusicManager *music = s_manager->GetMusicManager();
    ASSERT_NE(music, nullptr);
    QV::Song_OpenAL *ingame = SongNamed(music, "ingame");
    QV::Song_OpenAL *invincible = SongNamed(music, "invincible");
    ASSERT_TRUE(ingame && invincible && ingame->GetSource() != 0 && invincible->GetSource() != 0);
    Frame(false, true);
    const MusicSettingScope setting(s_manager->GetSettings(), music, "0.6");
    const float m = 0.6f * music->GetMasterVolume();
    Skimwing::Statistics &stats = Skimwing::Statistics::Instance();
    Frame(true);
    Frame(false);
    ASSERT_TRUE(stats.Grow());
    for (int i = 0; i < 60 && stats.GetSize() < 1.5f; ++i)
        Frame(i % 2 == 0);
    ASSERT_TRUE(stats.IsGrowing());
    ASSERT_GT(stats.GetSize(), 1.5f);
    ASSERT_TRUE(invincible->IsPlaying());
    ASSERT_LT(Gain(ingame), 0.5f * m) << "the growth has faded \"ingame\"";

    s_screen->NewGame();
    EXPECT_FALSE(invincible->IsPlaying());
    EXPECT_FLOAT_EQ(ingame->GetBaseVolume(), 1.0f);
    EXPECT_FLOAT_EQ(Gain(ingame), m);
    for (int i = 0; i < 3; ++i)
        Frame(false);
    EXPECT_FALSE(invincible->IsPlaying());
    EXPECT_FLOAT_EQ(Gain(ingame), m);
}

// Writes RGBA pixels to a PNG; rows bottom-up (as GL reads them) are turned over. False when it cannot.
bool WritePng(const std::string &path, int width, int height, const uint8_t *pixels, bool bottomUp) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
        const int y = bottomUp ? height - 1 - row : row;
        png_write_row(png, const_cast<uint8_t *>(&pixels[size_t(y) * width * 4]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// The window's pixels (GL's rows, bottom-up), written to a PNG in the tests' data folder when a path is given.
std::vector<uint8_t> ReadFrame(const std::string &path) {
    std::vector<uint8_t> pixels(size_t(960) * 640 * 4);
    QV::Gl().ReadPixels(0, 0, 960, 640, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, pixels.data());
    if (!path.empty())
        WritePng(path, 960, 640, pixels.data(), true);
    return pixels;
}

// The animation item that drives a named item, none when no animation does.
QV::Layout_AnimationItem *Driver(QV::Layout *layout, const char *name) {
    const QV::Layout_Item *target = layout->FindItem(name);
    for (unsigned a = 0; target && a < layout->GetAnimationCount(); ++a) {
        QV::Layout_Animation *animation = layout->GetAnimation(a);
        for (unsigned i = 0; i < animation->GetItemCount(); ++i)
            if (animation->GetItem(i)->target == target)
                return animation->GetItem(i);
    }
    return nullptr;
}

// The alpha a named item is drawn with now, from the animation item that drives it.
float DrawnAlpha(QV::Layout *layout, const char *name) {
    if (QV::Layout_AnimationItem *driver = Driver(layout, name))
        return driver->animated.alpha.value;
    ADD_FAILURE() << "no animation drives " << name;
    return -1.0f;
}

// Paused between the crash and the game over, the run waits for a tap with no bird: the hint says that a tap
// continues, not that it flies, and the goals stay hidden; that one tap lets the game over come.
TEST_F(Test2Harness, PauseWithTheBirdGoneSaysATapContinuesAndOneTapBringsGameOver) {
    for (int i = 0; i < 30; ++i)
        Frame(false, i % 10 == 0);
    EXPECT_GT(DrawnAlpha(Main(), "tap_hint"), 0.5f);
    EXPECT_EQ(DrawnAlpha(Main(), "tap_continue_hint"), 0.0f);
    EXPECT_GT(DrawnAlpha(Main(), "goals_panel"), 0.5f);

    Skimwing::Statistics &stats = Skimwing::Statistics::Instance();
    Frame(true);
    Frame(false);
    while (!stats.IsDead())
        stats.Bump();
    for (int i = 0; i < 30; ++i)
        Frame(false);
    ASSERT_GT(s_screen->GetFlight().dieTimer, 0.0f);
    const int gameOverBefore = s_gameOver->entered;
    s_manager->PauseCurrentScreen();
    EXPECT_TRUE(s_screen->IsWaiting());
    EXPECT_EQ(Variable(Skimwing::InGameLayout::WaitingNoBird), "1");
    for (int i = 0; i < 6 * 60; ++i)
        Frame(false, i % 60 == 0 || i == 6 * 60 - 1);
    ReadFrame(s_sharedHome + "/ingame_paused_without_bird.png");
    EXPECT_EQ(s_gameOver->entered, gameOverBefore) << "the die timer waits for the tap";
    EXPECT_EQ(DrawnAlpha(Main(), "tap_hint"), 0.0f);
    EXPECT_GT(DrawnAlpha(Main(), "tap_continue_hint"), 0.5f);
    for (const char *goal : {"goals_panel", "goal_star_0", "goal_text_0"})
        EXPECT_EQ(DrawnAlpha(Main(), goal), 0.0f) << goal;

    Frame(true);
    EXPECT_FALSE(s_screen->IsWaiting());
    EXPECT_EQ(Variable(Skimwing::InGameLayout::WaitingNoBird), "0");
    int frames = 0;
    while (s_gameOver->entered == gameOverBefore && frames < 4 * 60) {
        Frame(false);
        ++frames;
    }
    EXPECT_EQ(s_gameOver->entered, gameOverBefore + 1) << "no second tap is needed";
    EXPECT_EQ(DrawnAlpha(Main(), "tap_continue_hint"), 0.0f);
}

// Relative luminance of an sRGB pixel, as the web's accessibility guidelines define it for their contrast ratio.
double Luminance(const uint8_t *pixel) {
    auto linear = [](uint8_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(pixel[0]) + 0.7152 * linear(pixel[1]) + 0.0722 * linear(pixel[2]);
}

struct LetterContrast {
    size_t letters = 0;
    size_t ring = 0;
    double ratio = 0.0; // (lighter + 0.05) / (darker + 0.05) of the two mean luminances
};

// Marks every pixel within `reach` steps (across or diagonally) of a marked one.
std::vector<uint8_t> Grow(const std::vector<uint8_t> &mask, int width, int height, int reach) {
    std::vector<uint8_t> across(mask.size(), 0), out(mask.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int d = -reach; d <= reach && !across[size_t(y) * width + x]; ++d)
                if (x + d >= 0 && x + d < width && mask[size_t(y) * width + x + d])
                    across[size_t(y) * width + x] = 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int d = -reach; d <= reach && !out[size_t(y) * width + x]; ++d)
                if (y + d >= 0 && y + d < height && across[size_t(y + d) * width + x])
                    out[size_t(y) * width + x] = 1;
    return out;
}

// The letters are the pixels that the hint turns white (every channel 250 or more with it, not without it); the
// ring is the pixels two steps from the nearest letter pixel, just outside the letters' soft edge: what the eye
// reads the letters against. The contrast of their mean luminances.
LetterContrast MeasureLetters(const std::vector<uint8_t> &with, const std::vector<uint8_t> &without, int width,
                              int height) {
    auto white = [](const uint8_t *p) { return p[0] >= 250 && p[1] >= 250 && p[2] >= 250; };
    std::vector<uint8_t> letters(size_t(width) * height, 0);
    for (size_t i = 0; i < letters.size(); ++i)
        letters[i] = white(&with[i * 4]) && !white(&without[i * 4]);
    const std::vector<uint8_t> near1 = Grow(letters, width, height, 1);
    const std::vector<uint8_t> near2 = Grow(letters, width, height, 2);
    LetterContrast result;
    double letterSum = 0.0, ringSum = 0.0;
    for (size_t i = 0; i < letters.size(); ++i) {
        if (letters[i]) {
            letterSum += Luminance(&with[i * 4]);
            ++result.letters;
        } else if (near2[i] && !near1[i]) {
            ringSum += Luminance(&with[i * 4]);
            ++result.ring;
        }
    }
    if (result.letters == 0 || result.ring == 0)
        return result;
    const double a = letterSum / double(result.letters);
    const double b = ringSum / double(result.ring);
    result.ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    return result;
}

// Every file of the staged resource folder linked into a folder of the test's own, but the hills' and the tunnels'
// colour strips and the background picture are one light colour throughout, so that all the ground behind the
// hints is that colour. The screen is entered from there; leaving the scope enters it from the staged folder again,
// however the test ends.
class Test2Harness::LightGround {
public:
    explicit LightGround(QV::Color4b colour) {
        namespace fs = std::filesystem;
        char dir[] = "/tmp/qv_ground_XXXXXX";
        if (!mkdtemp(dir))
            return;
        m_dir = dir;
        std::error_code error;
        fs::create_directory(m_dir + "/res", error);
        for (const fs::directory_entry &entry : fs::directory_iterator(QV_STAGED_RES, error))
            fs::create_symlink(entry.path(), m_dir + "/res/" + entry.path().filename().string(), error);
        const uint8_t rgba[4] = {colour.r, colour.g, colour.b, 255};
        struct Picture {
            const char *name;
            int width, height;
        };
        for (const Picture &picture :
             {Picture{"hillcol1.png", 256, 1}, Picture{"tunnelcol1.png", 256, 1}, Picture{"testbg.png", 512, 512}}) {
            std::vector<uint8_t> pixels;
            for (int i = 0; i < picture.width * picture.height; ++i)
                pixels.insert(pixels.end(), rgba, rgba + 4);
            const std::string path = m_dir + "/res/" + picture.name;
            fs::remove(path, error);
            if (!WritePng(path, picture.width, picture.height, pixels.data(), false))
                return;
        }
        char *cwd = getcwd(nullptr, 0);
        if (!cwd)
            return;
        m_back = cwd;
        free(cwd);
        m_entered = chdir(m_dir.c_str()) == 0 && EnterAgain();
    }
    ~LightGround() {
        if (!m_back.empty()) {
            EXPECT_EQ(chdir(m_back.c_str()), 0);
            EXPECT_TRUE(EnterAgain());
        }
        std::error_code error;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, error);
    }
    LightGround(const LightGround &) = delete;
    LightGround &operator=(const LightGround &) = delete;

    bool Entered() const { return m_entered; }

private:
    std::string m_dir, m_back;
    bool m_entered = false;
};

// Leaves the screen and enters it again through the screen machine, which starts its layouts as a switch does;
// what only the screen held is read again from the folder the program is in now.
bool Test2Harness::EnterAgain() {
    QV::GameStates &states = s_manager->GetStates();
    states.ChangeTo(-1);
    QV::Resources::Instance()->UnloadUnused();
    states.ChangeTo(Test2::Id);
    for (int i = 0; i < 10 && states.GetCurrent() != s_screen; ++i)
        Frame(false);
    return states.GetCurrent() == s_screen && !s_screen->IsInert();
}

// Draws the screens as a frame does and reads the pixels back before the frame is shown (after the swap the
// buffer's content is undefined).
std::vector<uint8_t> Test2Harness::DrawAndRead(const std::string &picture) {
    QV::RAL::Clear(QV::RAL::ClearFlags::All);
    s_manager->GetStates().Draw();
    return ReadFrame(picture);
}

LetterContrast Test2Harness::HintContrast(const char *item, const std::string &picture) {
    // The pulse's top: once the screen's entry blind has gone, wait for the hint to come near the top, draw it
    // exactly there, and once more without it. (The layout may be built anew meanwhile: its items are looked up
    // after the wait.)
    for (int i = 0; i < 10 * 60 && !s_screen->IsLayoutFinishedNow(QV::GameStateLayout_Enter); ++i)
        Frame(false);
    EXPECT_TRUE(s_screen->IsLayoutFinishedNow(QV::GameStateLayout_Enter));
    for (int i = 0; i < 3 * 60 && DrawnAlpha(Main(), item) < 0.98f; ++i)
        Frame(false);
    QV::Layout_AnimationItem *driver = Driver(Main(), item);
    EXPECT_NE(driver, nullptr) << "no animation drives " << item;
    if (!driver)
        return LetterContrast();
    EXPECT_GE(driver->animated.alpha.value, 0.98f) << item << " does not pulse up to full";
    const float alpha = driver->animated.alpha.value;
    driver->animated.alpha.value = 1.0f;
    const std::vector<uint8_t> with = DrawAndRead(picture);
    driver->animated.alpha.value = 0.0f;
    const std::vector<uint8_t> without = DrawAndRead("");
    driver->animated.alpha.value = alpha;
    return MeasureLetters(with, without, 960, 640);
}

// "Tap to fly" as a run starts and "Tap to continue" paused with the bird gone stand out from the pixels around
// their letters by at least 4.5:1 (the web's contrast for normal text) at the top of their pulse: over the game's
// own sky and hills, and over the lightest ground the course has, its palest sand and its palest grass, as the
// colour of every hill and of the whole background picture.
TEST_F(Test2Harness, HintsStandOutFromTheLightestGround) {
    QV::Color4b *strip = nullptr;
    ASSERT_EQ(QV::LoadColorStrip("hillcol1.png", strip), 256u);
    auto luminance = [](const QV::Color4b &c) {
        const uint8_t p[3] = {c.r, c.g, c.b};
        return Luminance(p);
    };
    // Sand: the strip's lightest colour. Grass: the lightest of those clearly greener than red.
    QV::Color4b sand = strip[0], grass(0, 0, 0, 255);
    for (unsigned i = 0; i < 256; ++i) {
        if (luminance(strip[i]) > luminance(sand))
            sand = strip[i];
        if (strip[i].g >= strip[i].r + 24 && luminance(strip[i]) > luminance(grass))
            grass = strip[i];
    }
    delete[] strip;
    ASSERT_GT(luminance(sand), 0.7) << "the hills' strip has a light sand";
    ASSERT_GT(luminance(grass), 0.5) << "the hills' strip has a light grass";

    struct Ground {
        const char *name;
        const QV::Color4b *colour; // none: the game's own pictures
    };
    const Ground grounds[] = {{"own", nullptr}, {"sand", &sand}, {"grass", &grass}};
    for (const Ground &ground : grounds) {
        SCOPED_TRACE(ground.name);
        std::unique_ptr<LightGround> light;
        if (ground.colour) {
            light = std::make_unique<LightGround>(*ground.colour);
            ASSERT_TRUE(light->Entered()) << "the screen enters from the light folder";
        } else {
            ASSERT_TRUE(EnterAgain());
        }
        ASSERT_TRUE(s_screen->IsWaiting());
        const std::string prefix = s_sharedHome + "/ingame_hint_" + ground.name;
        const LetterContrast fly = HintContrast("tap_hint", prefix + "_fly.png");
        std::fprintf(stderr, "%s: \"Tap to fly\" %.2f:1 (%zu letter pixels, %zu around them)\n", ground.name, fly.ratio,
                     fly.letters, fly.ring);
        EXPECT_GT(fly.letters, 300u) << "the letters are found";
        EXPECT_GE(fly.ratio, 4.5);

        Skimwing::Statistics &stats = Skimwing::Statistics::Instance();
        Frame(true);
        Frame(false);
        while (!stats.IsDead())
            stats.Bump();
        for (int i = 0; i < 30; ++i)
            Frame(false);
        s_manager->PauseCurrentScreen();
        ASSERT_EQ(Variable(Skimwing::InGameLayout::WaitingNoBird), "1");
        const LetterContrast tap = HintContrast("tap_continue_hint", prefix + "_continue.png");
        std::fprintf(stderr, "%s: \"Tap to continue\" %.2f:1 (%zu letter pixels, %zu around them)\n", ground.name,
                     tap.ratio, tap.letters, tap.ring);
        EXPECT_GT(tap.letters, 300u) << "the letters are found";
        EXPECT_GE(tap.ratio, 4.5);
    }
}

TEST_F(Test2Harness, SilentSoundManagerStillPlays) {
    // Without a device nothing can be heard, but every sound is in the registry: the screen enters and plays.
    s_manager->GetSoundManager()->Shutdown();
    s_screen->Leave();
    ASSERT_TRUE(s_screen->Enter());
    Frame(true);
    for (int i = 0; i < 30; ++i)
        Frame(false, true);
    EXPECT_FALSE(s_screen->IsWaiting());
    EXPECT_GT(s_screen->GetFlight().camera.x, 0.0f);
}

TEST_F(Test2Harness, MissingModelsFailTheEntryAndAPartlyBuiltScreenCopes) {
    s_screen->Leave();
    QV::Resources::Instance()->UnloadUnused();
    // From another folder "./res/" holds nothing: the models cannot load.
    char *cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    const std::string back = cwd;
    free(cwd);
    ASSERT_EQ(chdir("/"), 0);
    const bool entered = s_screen->Enter();
    s_screen->Update();
    s_screen->Draw();
    s_screen->Leave();
    ASSERT_EQ(chdir(back.c_str()), 0);
    EXPECT_FALSE(entered);
    // Back in place the screen enters and plays again.
    ASSERT_TRUE(s_screen->Enter());
    Frame(true, true);
    Frame(false, true);
    EXPECT_FALSE(s_screen->IsWaiting());
}

// The layouts the screen loads keep its contract: every variable it uses appears in the main layout, nothing there
// takes the focus, no container holds more than 16 events, the main layout starts the music, and each transition
// sets "finished" within five seconds.
TEST_F(Test2Harness, LayoutsKeepTheScreensContract) {
    namespace L = Skimwing::InGameLayout;
    const std::string mainText = ReadFile(std::string(QV_STAGED_RES) + "/" + L::MainFile);
    ASSERT_FALSE(mainText.empty());
    std::vector<std::string> names(std::begin(L::MainVariables), std::end(L::MainVariables));
    for (unsigned row = 0; row < L::AchievementRows; ++row) {
        char name[32];
        std::snprintf(name, sizeof(name), L::AchievementText, row);
        names.push_back(name);
        std::snprintf(name, sizeof(name), L::AchievementVisible, row);
        names.push_back(name);
    }
    for (const std::string &name : names)
        EXPECT_TRUE(mainText.find("\"" + name + "\"") != std::string::npos ||
                    mainText.find("$" + name) != std::string::npos)
            << name;

    QV::Layout layout(nullptr, nullptr, nullptr);
    QV::LayoutFromXML reader;
    ASSERT_TRUE(reader.Load(&layout, (std::string(QV_STAGED_RES) + "/" + L::MainFile).c_str(), true));
    for (unsigned i = 0; i < layout.GetItemCount(); ++i) {
        const QV::Layout_Values &rest = layout.GetItem(i)->values;
        EXPECT_GE(rest.size[0].value, 0.0f) << "item " << i;
        EXPECT_GE(rest.size[1].value, 0.0f) << "item " << i;
    }
    bool music = false;
    std::vector<const QV::Layout_If_Sections *> lists;
    for (unsigned a = 0; a < layout.GetAnimationCount(); ++a) {
        QV::Layout_Animation *animation = layout.GetAnimation(a);
        for (unsigned i = 0; i < animation->GetItemCount(); ++i) {
            QV::Layout_AnimationItem *item = animation->GetItem(i);
            EXPECT_FALSE(item->canFocus) << "animation item " << i;
            EXPECT_LE(item->events.GetCount(), 16u);
            lists.push_back(&item->sections);
        }
    }
    while (!lists.empty()) {
        const QV::Layout_If_Sections *list = lists.back();
        lists.pop_back();
        for (unsigned s = 0; s < list->GetCount(); ++s) {
            const QV::Layout_If *section = list->Get(s);
            EXPECT_LE(section->events.GetCount(), 16u);
            for (unsigned k = 0; k < section->keys.GetCount(); ++k)
                music = music || std::string(section->keys.Get(k)->music.c_str()) == "ingame";
            lists.push_back(&section->children);
        }
    }
    EXPECT_TRUE(music) << "a key starts the song \"ingame\"";
    // The energy bar follows the energy.
    layout.SetVariableFloat(L::Energy, 0.5f);
    for (int i = 0; i < 120; ++i)
        layout.Update(1.0f / 60.0f, nullptr);
    EXPECT_NEAR(atof(layout.GetVariable("bar_w")->c_str()), 120.0, 1.0);

    for (const char *file : {L::EnterFile, L::ExitFile}) {
        SCOPED_TRACE(file);
        QV::Layout transition(nullptr, nullptr, nullptr);
        ASSERT_TRUE(reader.Load(&transition, (std::string(QV_STAGED_RES) + "/" + file).c_str(), true));
        float t = 0.0f;
        while (transition.GetVariable(L::Finished)->ToInt() == 0 && t < 5.0f) {
            transition.Update(1.0f / 60.0f, nullptr);
            t += 1.0f / 60.0f;
        }
        EXPECT_NE(transition.GetVariable(L::Finished)->ToInt(), 0);
        EXPECT_GT(t, 0.3f) << "the blind takes its time";
    }
}

// Each tap hint's dark edge, eight copies of its text, follows the hint through its pulse: while the run waits (with
// the bird for "Tap to fly", without it for "Tap to continue") every copy has the hint's scale at every frame, keeps
// alpha 1 and has the hint as its parent, so it is drawn at the hint's alpha.
TEST(Test2Layout, HintEdgesPulseWithTheirHint) {
    namespace L = Skimwing::InGameLayout;
    QV::Layout layout(nullptr, nullptr, nullptr);
    QV::LayoutFromXML reader;
    ASSERT_TRUE(reader.Load(&layout, (std::string(QV_STAGED_RES) + "/" + L::MainFile).c_str(), true));
    struct Hint {
        const char *name;
        int noBird;
    };
    for (const Hint &hint : {Hint{"tap_hint", 0}, Hint{"tap_continue_hint", 1}}) {
        SCOPED_TRACE(hint.name);
        layout.SetVariableInt(L::Waiting, 1);
        layout.SetVariableInt(L::WaitingNoBird, hint.noBird);
        QV::Layout_AnimationItem *driver = Driver(&layout, hint.name);
        ASSERT_NE(driver, nullptr);
        float lowest = 1.0f;
        for (int frame = 0; frame < 90; ++frame) {
            layout.Update(1.0f / 60.0f, nullptr);
            lowest = std::min(lowest, driver->animated.scale.value);
            for (int n = 0; n < 8; ++n) {
                const std::string edge = std::string(hint.name) + "_edge_" + std::to_string(n);
                const QV::Layout_AnimationItem *copy = Driver(&layout, edge.c_str());
                ASSERT_NE(copy, nullptr) << edge;
                ASSERT_EQ(copy->parent, driver) << edge;
                ASSERT_EQ(copy->animated.scale.value, driver->animated.scale.value) << edge << ", frame " << frame;
                ASSERT_EQ(copy->animated.alpha.value, 1.0f) << edge << ", frame " << frame;
            }
        }
        EXPECT_LT(lowest, 0.95f) << "the hint pulses";
    }
}

// Draws frames at 960 x 640, waiting for the first tap and then in flight, and checks that they show a scene (more
// than a handful of colours); both are written as PNGs for a look.
TEST_F(Test2Harness, InGameFrameShowsTheScene) {
    for (int i = 0; i < 90; ++i)
        Frame(false, true);
    ReadFrame(s_sharedHome + "/ingame_waiting.png");
    // Flap whenever the bird sinks below the middle, as a player keeping it there would.
    Frame(true, true);
    for (int i = 0; i < 240; ++i)
        Frame(s_screen->GetFlight().bird.y < 62.0f && !s_pointerDown, true);
    const std::vector<uint8_t> pixels = ReadFrame(s_sharedHome + "/ingame_frame.png");
    std::set<uint32_t> colours;
    for (size_t i = 0; i < pixels.size(); i += 4 * 97)
        colours.insert(uint32_t(pixels[i]) | uint32_t(pixels[i + 1]) << 8 | uint32_t(pixels[i + 2]) << 16);
    EXPECT_GT(colours.size(), 50u);
}

} // namespace
