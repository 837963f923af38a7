// Game manager tests. Each test runs in its own process under ctest (the manager is a process singleton), on a
// recording layout port, a recording GL table and a fake clock.
#include "app/GameManager.h"

#include "../graphics/RalRecordingGl.h"
#include "HostTestSupport.h"
#include "audio/AudioAssets.h"
#include "audio/Movie.h"
#include "audio/Sound.h"
#include "audio/SoundManager.h"
#include "foundation/ScreenMetrics.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace HostTesting;

namespace {

bool Contains(const std::string &entry) {
    return std::find(Log().begin(), Log().end(), entry) != Log().end();
}

class GameManager : public ::testing::Test {
protected:
    void SetUp() override {
        dataFolder = UseFreshDataHome();
        InstallFakeClock();
        manager = QV::GameManager::Instance();
    }
    void TearDown() override {
        QV::SetMoviePlaying(false);
        manager->GetStates().DeleteAll();
    }
    // Registers A, enters it and draws one frame, so the persistent data are not read again.
    RecordingScreen *Start() {
        RecordingScreen *a = new RecordingScreen(1, "A");
        manager->AddState(a);
        manager->Update();
        manager->Render();
        return a;
    }

    std::string dataFolder;
    RalTesting::GlRecorder gl;
    FakeLayoutPort port;
    QV::GameManager *manager = nullptr;
};

} // namespace

namespace {

// Sleeps that take their time on the fake clock, as real ones do.
void AdvancingSleep(unsigned ms) {
    Sleeps().push_back(ms);
    AdvanceClockMs(ms);
}
void AdvancingFineSleep(unsigned us) {
    FineSleeps().push_back(us);
    AdvanceClockMs(us / 1000.0);
}

} // namespace

// The limiter measures the frame from its update tick to the present, so every frame of the same work sleeps the
// same: measuring the update tick's delta, which holds the previous sleep, made a frame after a sleep skip its own
// and frames alternated short and long.
TEST_F(GameManager, FrameLimiterSleepsWhatTheFrameLeftOf16_6MsEveryFrame) {
    Start();
    QV::Platform::SetSleepFunction(AdvancingSleep);
    QV::Platform::SetFineSleepFunction(AdvancingFineSleep);
    struct Case {
        double workMs; // from the update tick to the present
        std::vector<unsigned> sleeps;
        std::vector<unsigned> fineSleeps;
    };
    const Case cases[] = {
        {10.2, {6}, {400}}, {10.2, {6}, {400}}, {16.0, {}, {600}}, {16.6, {}, {}},
        {0.0, {16}, {600}}, {0.0, {16}, {600}}, {40.0, {}, {}},    {10.2, {6}, {400}},
    };
    for (const Case &c : cases) {
        manager->Update();
        const int64_t frameStart = QV::Platform::ReadClock();
        AdvanceClockMs(c.workMs);
        Sleeps().clear();
        FineSleeps().clear();
        manager->Render();
        EXPECT_EQ(Sleeps(), c.sleeps) << c.workMs;
        EXPECT_EQ(FineSleeps(), c.fineSleeps) << c.workMs;
        if (c.workMs < 16.6) { // the frame, its sleeps included, lasts 16.6 ms
            EXPECT_EQ(QV::Platform::ReadClock() - frameStart, 16600000) << c.workMs;
        }
    }
    // Right after a timer reset the frame counts as a whole one (16.67 ms): no sleep.
    manager->Update();
    manager->ResetTimers();
    Sleeps().clear();
    FineSleeps().clear();
    manager->Render();
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_TRUE(FineSleeps().empty());
}

TEST_F(GameManager, MoviePlayingSkipsClearPresentAndSleep) {
    Start();
    manager->Update();
    AdvanceClockMs(2.0);
    QV::SetMoviePlaying(true);
    gl.Clear();
    Sleeps().clear();
    FineSleeps().clear();
    const uint32_t frames = manager->GetFramesDrawn();
    manager->Render();
    EXPECT_EQ(gl.Count("Clear"), 0u);
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_TRUE(FineSleeps().empty());
    EXPECT_EQ(manager->GetFramesDrawn(), frames);
    QV::SetMoviePlaying(false);
    manager->Render();
    EXPECT_EQ(gl.Count("Clear"), 1u);
    EXPECT_EQ(Sleeps(), std::vector<unsigned>{14});
}

TEST_F(GameManager, LongFrameIsClampedForScreensAndFixedStepsFollowEveryReset) {
    RecordingScreen *a = Start();
    std::vector<float> steps;
    a->onUpdate = [&](RecordingScreen *screen) { steps.push_back(screen->GetDt()); };
    // The switch's reset left three fixed steps: the measured time still counts towards the total.
    for (int i = 0; i < 3; ++i) {
        AdvanceClockMs(30.0);
        const float total = manager->GetTotalSeconds();
        manager->Update();
        EXPECT_NEAR(manager->GetTotalSeconds() - total, 0.030f, 1e-6f);
    }
    AdvanceClockMs(200.0);
    const float total = manager->GetTotalSeconds();
    manager->Update();
    EXPECT_NEAR(manager->GetTotalSeconds() - total, 0.2f, 1e-6f);
    AdvanceClockMs(20.0);
    manager->Update();
    EXPECT_EQ(steps, (std::vector<float>{1.0f / 120.0f, 1.0f / 120.0f, 1.0f / 120.0f, 0.05f, 0.02f}));
}

TEST_F(GameManager, ResizeFillsTheScreenMetrics) {
    struct Case {
        int width, height;
        int windowW, windowH;
        float designW, designH;
    };
    const Case cases[] = {
        {1100, 600, 1100, 600, 1066.6667f, 600.0f}, // nearest class 16:9: narrowed
        {960, 640, 960, 640, 960.0f, 640.0f},       // exactly 3:2
        {1024, 1000, 1024, 1000, 1024.0f, 768.0f},  // 4:3: shortened
        {0, -5, 1, 1, 1.0f, 0.75f},                 // never below 1 x 1
    };
    for (const Case &c : cases) {
        manager->Resize(c.width, c.height, 4.0f / 3.0f, 1.0f, 1.0f);
        const QV::ScreenMetrics &m = QV::g_ScreenMetrics;
        EXPECT_EQ(m.windowWidth, c.windowW) << c.width;
        EXPECT_EQ(m.windowHeight, c.windowH) << c.width;
        EXPECT_NEAR(m.designWidth, c.designW, 1e-3f) << c.width;
        EXPECT_NEAR(m.designHeight, c.designH, 1e-3f) << c.width;
        EXPECT_EQ(m.sizeMetric, std::max(c.windowW, c.windowH));
        EXPECT_FLOAT_EQ(manager->GetAspect(), 1.7777778f); // the host's aspect is replaced by the design aspect
    }
}

TEST_F(GameManager, ResizeReloadsLayoutsOnlyWhenTheAspectOrSizeClassChanges) {
    Start();
    manager->Resize(960, 640, 1.5f, 1.0f, 1.0f);
    Log().clear();
    manager->Resize(990, 640, 1.5f, 1.0f, 1.0f); // still 3:2 and 801 to 1024
    EXPECT_FALSE(Contains("reload:A.main"));
    manager->Resize(1280, 720, 1.5f, 1.0f, 1.0f); // 16:9 and above 1024
    EXPECT_TRUE(Contains("reload:A.main"));
    EXPECT_TRUE(Contains("reload:A.enter"));
}

TEST_F(GameManager, KeysGoToTheInnermostScreenAndUpItsParents) {
    RecordingScreen *a = Start();
    RecordingScreen *child = new RecordingScreen(10, "C", false);
    a->GetChildren().Add(child);
    a->GetChildren().ChangeTo(10);
    manager->Update();
    Log().clear();
    manager->OnKey(3);
    EXPECT_EQ(Log(), (std::vector<std::string>{"C.key:3", "A.key:3"}));
    EXPECT_EQ(manager->GetInput().GetKey(), 3);
    child->handlesKeys = true;
    Log().clear();
    manager->OnKey(2);
    EXPECT_EQ(Log(), std::vector<std::string>{"C.key:2"});
    Log().clear();
    manager->OnKey(0); // offered to nobody, still reaches the input
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(manager->GetInput().GetKey(), 0);
}

TEST_F(GameManager, ShutdownSavesOnlyWhatWasLoaded) {
    manager->AddState(new RecordingScreen(1, "A"));
    manager->Shutdown(true); // nothing was read yet: nothing is written
    EXPECT_FALSE(FileExists(dataFolder + "settings.dat"));
    EXPECT_EQ(g_appSaveCalls, 0);
    EXPECT_EQ(port.leaderboardSaves, 0);

    manager->Update();
    manager->Render();
    Log().clear();
    manager->Shutdown(true); // save only: keeps running and keeps the screen
    EXPECT_TRUE(manager->IsRunning());
    EXPECT_NE(manager->GetStates().GetCurrent(), nullptr);
    EXPECT_TRUE(FileExists(dataFolder + "settings.dat"));
    EXPECT_EQ(Log(), (std::vector<std::string>{"AppSave", "leaderboards.save"}));

    Log().clear();
    manager->Shutdown(false);
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_EQ(manager->GetStates().GetCurrent(), nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"AppSave", "leaderboards.save", "A.leave", "delete:A.main",
                                               "delete:A.enter", "delete:A.exit"}));
    Log().clear();
    manager->Shutdown(false); // a second shutdown does nothing
    EXPECT_TRUE(Log().empty());
}

TEST_F(GameManager, PersistentDataAreReadUntilAFrameIsDrawn) {
    manager->Update();
    manager->Render(); // no screen: nothing drawn
    manager->Update();
    EXPECT_EQ(port.leaderboardLoads, 2);
    Start();
    manager->Update();
    EXPECT_EQ(port.leaderboardLoads, 3);
}

TEST_F(GameManager, WindowRectangleRoundTripsThroughTheSettings) {
    int rect[4] = {};
    EXPECT_FALSE(manager->LoadWindowRect(rect)); // never stored
    const int stored[4] = {10, -20, 970, 620};
    manager->SaveWindowRect(stored);
    EXPECT_EQ(manager->GetSettings()->GetValue("window_top").ToInt(), -20);
    ASSERT_TRUE(manager->LoadWindowRect(rect));
    EXPECT_EQ(std::vector<int>(rect, rect + 4), std::vector<int>(stored, stored + 4));
}

TEST_F(GameManager, LoadSoundsGivesAnArrayOrNone) {
    uint32_t *empty = manager->LoadSounds(nullptr);
    EXPECT_NE(empty, nullptr); // an empty list is still an array of the caller's own
    free(empty);
    EXPECT_EQ(manager->LoadSounds("no_such_sound", nullptr), nullptr);
}

namespace {

// The registry as the sound manager sees it: records the ids asked for and has the sounds it was given.
class RecordingSoundSource : public QV::AudioAssetSource {
public:
    explicit RecordingSoundSource(std::vector<uint32_t> present) {
        for (uint32_t id : present)
            sounds.push_back(new QV::Sound(id));
    }
    ~RecordingSoundSource() override {
        for (QV::Sound *sound : sounds)
            sound->Release();
    }
    QV::Sound *GetSound(uint32_t id) override {
        asked.push_back(id);
        for (QV::Sound *sound : sounds)
            if (sound->GetId() == id)
                return sound;
        return nullptr;
    }
    const QV::StringDyn &GetFilePath(uint32_t) override { return QV::EmptyString(); }
    void ApplyParameters(QV::Song *, uint32_t) override {}

    std::vector<QV::Sound *> sounds;
    std::vector<uint32_t> asked;
};

} // namespace

// A missing sound does not stop the ones after it: every name is asked for and the sounds that are there load, though
// the list as a whole is refused.
TEST_F(GameManager, LoadSoundsAsksForEveryNameAfterAMissingOne) {
    QV::AudioAssetSource *registry = QV::GetAudioAssetSource();
    RecordingSoundSource source({QV::StringHash("coin"), QV::StringHash("bomb")});
    QV::SetAudioAssetSource(&source);
    QV::SoundManager *sounds = manager->GetSoundManager();
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(manager->LoadSounds("missing", "coin", "also_missing", "bomb", nullptr), nullptr);
    EXPECT_EQ(source.asked, (std::vector<uint32_t>{QV::StringHash("missing"), QV::StringHash("coin"),
                                                   QV::StringHash("also_missing"), QV::StringHash("bomb")}));
    EXPECT_NE(sounds->FindSound(QV::StringHash("coin")), nullptr);
    EXPECT_NE(sounds->FindSound(QV::StringHash("bomb")), nullptr);

    // With every sound there, the ids come back in the order of the names.
    uint32_t *ids = manager->LoadSounds("bomb", "coin", nullptr);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], QV::StringHash("bomb"));
    EXPECT_EQ(ids[1], QV::StringHash("coin"));
    free(ids);
    sounds->UnloadAll();
    QV::SetAudioAssetSource(registry);
}
