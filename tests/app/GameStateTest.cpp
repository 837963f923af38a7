// Screen machine tests. Each test runs in its own process under ctest (the game manager is a process singleton), on
// a recording layout port and a fake clock.
#include "app/GameState.h"
#include "app/GameManager.h"

#include "HostTestSupport.h"
#include "assets/Resource.h"
#include "assets/Resources.h"
#include "audio/SoundManager.h"
#include "foundation/StringHash.h"
#include "tests/support/StartProgram.h"
#include "tests/support/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace HostTesting;

namespace {

FakeLayout *Find(FakeLayoutPort &port, const std::string &file) {
    for (FakeLayout *layout : port.live)
        if (layout->file == file)
            return layout;
    return nullptr;
}

// Entries of the log from the first one starting with `from`.
std::vector<std::string> From(const std::string &from) {
    auto &log = Log();
    auto it = std::find_if(log.begin(), log.end(), [&](const std::string &e) { return e.rfind(from, 0) == 0; });
    return std::vector<std::string>(it, log.end());
}

bool Contains(const std::string &entry) {
    return std::find(Log().begin(), Log().end(), entry) != Log().end();
}

// A short PCM WAV registered as the sound "beep", loaded into the manager's sound list. The file goes into the
// test's own data home, so tests running side by side never write over each other's.
QV::Resource *LoadBeep(QV::GameManager *manager) {
    const char *home = std::getenv("XDG_DATA_HOME");
    EXPECT_NE(home, nullptr);
    const std::string file = std::string(home ? home : ".") + "/qv_app_beep.wav";
    const char *path = file.c_str();
    const unsigned samples = 64;
    unsigned char wav[44 + samples * 2] = {};
    auto put32 = [&](int at, uint32_t v) { std::memcpy(wav + at, &v, 4); };
    auto put16 = [&](int at, uint16_t v) { std::memcpy(wav + at, &v, 2); };
    std::memcpy(wav, "RIFF", 4);
    put32(4, sizeof(wav) - 8);
    std::memcpy(wav + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 22050);
    put32(28, 44100);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(wav + 36, "data", 4);
    put32(40, samples * 2);
    FILE *f = std::fopen(path, "wb");
    std::fwrite(wav, 1, sizeof(wav), f);
    std::fclose(f);
    manager->GetResources()->Add("beep", path, 3);
    EXPECT_NE(manager->GetSoundManager()->LoadSoundByName("beep"), 0u);
    return manager->GetResources()->Find(QV::StringHash("beep"));
}

class GameState : public ::testing::Test {
protected:
    void SetUp() override {
        UseFreshDataHome();
        InstallFakeClock();
        manager = QV::GameManager::Instance();
        a = new RecordingScreen(1, "A");
        b = new RecordingScreen(2, "B");
        manager->AddState(a);
        manager->AddState(b);
    }
    void TearDown() override { manager->GetStates().DeleteAll(); }

    // Plays A's exit layout to its end: set "finished", draw once (caches it), then the next update switches.
    void FinishExit(const std::string &file) {
        Find(port, file)->finished = 1;
        manager->Render();
    }

    FakeLayoutPort port;
    QV::GameManager *manager = nullptr;
    RecordingScreen *a = nullptr;
    RecordingScreen *b = nullptr;
};

// The same fixture for a test that a test of GameState runs in a process of its own.
class GameStateChild : public GameState {};

// What fails for a program that needs its installation.
enum class InstallFailing { NoList, FirstScreen, EssentialScreen };

} // namespace

TEST_F(GameState, FirstUpdateEntersTheStartScreenAndPreviousIsItself) {
    manager->Update();
    EXPECT_EQ(manager->GetStates().GetCurrent(), a);
    EXPECT_EQ(manager->GetStates().GetPrevious(), a);
    // Slots load 1, 0, 2 and start 1, 0 (back and front are missing; the exit layout is not started); then the
    // screen is updated at the end of the switch and once more after the timer reset.
    EXPECT_EQ(From("A.enter"),
              (std::vector<std::string>{"A.enter", "load:A.enter", "load:A.main", "load:A.exit", "start:A.enter",
                                        "start:A.main", "A.update:0.00833333", "update:A.main", "update:A.enter",
                                        "update:A.exit", "A.update:0.00833333", "update:A.main", "update:A.enter",
                                        "update:A.exit"}));
    EXPECT_EQ(manager->GetFixedStepFrames(), 3);
}

TEST_F(GameState, TopLevelSwitchOrder) {
    manager->Update();
    QV::Resource *beep = LoadBeep(manager);
    ASSERT_NE(beep, nullptr);
    bool beepLoadedAtEntry = true;
    b->onEnter = [&](RecordingScreen *) { beepLoadedAtEntry = beep->GetObject() != nullptr; };

    EXPECT_EQ(manager->ChangeState(2), b);
    EXPECT_EQ(Log().back(), "start:A.exit");
    Log().clear();
    manager->Update(); // the exit layout runs: nothing switches yet
    EXPECT_EQ(manager->GetStates().GetCurrent(), a);
    FinishExit("A.exit");
    Log().clear();
    manager->Update();

    EXPECT_EQ(manager->GetStates().GetCurrent(), b);
    EXPECT_EQ(manager->GetStates().GetPrevious(), a);
    const std::vector<std::string> expected = {
        "A.update:0.00833333", "update:A.main",       "update:A.enter", "A.leave",
        "delete:A.main",       "delete:A.enter",      "delete:A.exit",  "B.enter",
        "load:B.enter",        "load:B.main",         "load:B.exit",    "start:B.enter",
        "start:B.main",        "B.update:0.00833333", "update:B.main",  "update:B.enter",
        "update:B.exit",       "B.update:0.00833333", "update:B.main",  "update:B.enter",
        "update:B.exit"};
    EXPECT_EQ(Log(), expected);
    // Sounds were dropped before the release, so the unreferenced sound was unloaded before B entered.
    EXPECT_EQ(manager->GetSoundManager()->GetSoundCount(), 0u);
    EXPECT_FALSE(beepLoadedAtEntry);
    EXPECT_EQ(beep->GetObject(), nullptr);
    EXPECT_EQ(manager->GetFixedStepFrames(), 3);
}

TEST_F(GameState, KeepMusicReleasesOnlyAfterTheNextScreenEntered) {
    manager->Update();
    a->GetFlags().Set(QV::GameStateFlag_KeepMusic);
    QV::Resource *beep = LoadBeep(manager);
    bool beepLoadedAtEntry = false;
    b->onEnter = [&](RecordingScreen *) { beepLoadedAtEntry = beep->GetObject() != nullptr; };
    manager->ChangeState(2);
    FinishExit("A.exit");
    manager->Update();
    EXPECT_EQ(manager->GetStates().GetCurrent(), b);
    EXPECT_TRUE(beepLoadedAtEntry);
    EXPECT_EQ(beep->GetObject(), nullptr);
}

TEST_F(GameState, RequestsWhileRunningOrPending) {
    QV::GameStates &states = manager->GetStates();
    EXPECT_EQ(manager->ChangeState(2), a); // the start screen is pending: its target is returned
    manager->Update();
    EXPECT_EQ(manager->ChangeState(1), nullptr); // the current screen's own id
    EXPECT_FALSE(states.IsSwitchPending());
    EXPECT_EQ(manager->ChangeState(2), b);
    EXPECT_EQ(manager->ChangeState(1), b); // pending: ignored, the pending target comes back
    EXPECT_EQ(states.GetNext(), b);

    // -1 during the exit transition leaves A at once and drops the target.
    Log().clear();
    EXPECT_EQ(manager->ChangeState(-1), nullptr);
    EXPECT_EQ(Log().front(), "A.leave");
    EXPECT_EQ(states.GetCurrent(), nullptr);
    EXPECT_EQ(states.GetNext(), nullptr);
    EXPECT_EQ(states.GetPrevious(), nullptr);
    EXPECT_FALSE(states.IsSwitchPending());
    manager->Update();
    EXPECT_FALSE(Contains("B.enter"));
}

TEST_F(GameState, SwitchToNoScreenClosesWithTheExitLayout) {
    manager->Update();
    EXPECT_EQ(manager->ChangeState(-2), nullptr);
    EXPECT_TRUE(manager->GetStates().IsSwitchPending());
    FinishExit("A.exit");
    manager->Update();
    EXPECT_EQ(manager->GetStates().GetCurrent(), nullptr);
    EXPECT_EQ(manager->GetStates().GetPrevious(), a);
    EXPECT_TRUE(Contains("A.leave"));
}

TEST_F(GameState, ScreenWithoutExitLayoutLeavesAtTheNextUpdate) {
    a->withExit = false;
    manager->Update();
    manager->ChangeState(2);
    manager->Update();
    EXPECT_EQ(manager->GetStates().GetCurrent(), b);
}

TEST_F(GameState, SubScreenOpenedDuringParentUpdateIsEnteredTheSameFrame) {
    RecordingScreen *child = new RecordingScreen(10, "C");
    a->GetChildren().Add(child);
    EXPECT_EQ(child->GetParent(), a);
    manager->Update();
    QV::Resource *beep = LoadBeep(manager);
    bool open = true;
    a->onUpdate = [&](RecordingScreen *screen) {
        if (open)
            screen->GetChildren().ChangeTo(10);
        open = false;
    };
    Log().clear();
    manager->Update();
    const std::vector<std::string> tail = From("C.enter");
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail[0], "C.enter");
    // The sub-screen's own first update runs at once; its enter transition withholds input from its later slots.
    EXPECT_EQ(std::vector<std::string>(tail.begin() + 6, tail.end()),
              (std::vector<std::string>{"A.child:10", "C.update:0.00833333", "update:C.main", "update:C.enter",
                                        "update:C.exit:noinput"}));
    // Opening a sub-screen stops no sound and releases nothing still referenced.
    EXPECT_EQ(manager->GetSoundManager()->GetSoundCount(), 1u);
    EXPECT_NE(beep->GetObject(), nullptr);
    EXPECT_EQ(manager->GetStates().GetInnermost(), child);
}

TEST_F(GameState, PauseParentAndCaptureInput) {
    RecordingScreen *child = new RecordingScreen(10, "C", false);
    child->GetFlags().Set(QV::GameStateFlag_PauseParent);
    child->GetFlags().Set(QV::GameStateFlag_CaptureInput);
    a->GetChildren().Add(child);
    manager->Update();
    manager->Render();             // a drawn frame: the persistent data are not read again
    a->GetChildren().ChangeTo(10); // pending already counts
    Log().clear();
    manager->Update();
    EXPECT_EQ(Log()[0], "A.update:0");
    EXPECT_EQ(Log()[1], "update:A.main:noinput");

    a->GetFlags().Set(QV::GameStateFlag_KeepInput);
    Log().clear();
    manager->Update();
    EXPECT_EQ(Log()[1], "update:A.main");
}

TEST_F(GameState, DrawOrderBackToFront) {
    RecordingScreen *child = new RecordingScreen(10, "C", false);
    a->GetChildren().Add(child);
    a->onEnter = [](RecordingScreen *screen) {
        screen->LoadLayout(QV::GameStateLayout_Back, "A.back");
        screen->LoadLayout(QV::GameStateLayout_Front, "A.front");
    };
    manager->Update();
    a->GetChildren().ChangeTo(10);
    manager->Update();
    Log().clear();
    manager->Render();
    EXPECT_EQ(Log(), (std::vector<std::string>{"draw:A.back", "draw:A.main", "A.drawmain", "draw:A.front",
                                               "draw:C.main", "C.drawmain", "draw:C.enter", "draw:A.enter"}));
    EXPECT_EQ(manager->GetFramesDrawn(), 1u);

    // A main layout without a running animation: no OnDrawMain and no children, unless the front layer drew.
    Find(port, "A.main")->drawResult = false;
    Find(port, "A.front")->drawResult = false;
    Log().clear();
    manager->Render();
    EXPECT_EQ(Log(), (std::vector<std::string>{"draw:A.back", "draw:A.main", "draw:A.front", "draw:A.enter"}));
}

TEST_F(GameState, TransitionLayoutsFadeTheScreen) {
    a->onEnter = [](RecordingScreen *screen) { screen->LoadLayout(QV::GameStateLayout_Front, "A.front"); };
    manager->Update();
    Find(port, "A.enter")->alpha = 0.5f;
    manager->Update();
    EXPECT_FLOAT_EQ(Find(port, "A.main")->alpha, 0.5f);
    EXPECT_FLOAT_EQ(Find(port, "A.front")->alpha, 0.5f);
    Find(port, "A.enter")->finished = 1;
    manager->Render(); // caches the enter layout's end
    manager->Update();
    EXPECT_FLOAT_EQ(Find(port, "A.main")->alpha, 1.0f);
    manager->ChangeState(2);
    Find(port, "A.exit")->alpha = 0.25f;
    manager->Update();
    EXPECT_FLOAT_EQ(Find(port, "A.main")->alpha, 0.25f);
    EXPECT_FLOAT_EQ(Find(port, "A.front")->alpha, 0.25f);
}

TEST_F(GameState, FailedEntryWithNothingToGoBackToLeavesTheScreenCurrentButInert) {
    a->enterResult = false;
    manager->Update();
    manager->Render();
    EXPECT_EQ(manager->GetStates().GetCurrent(), a);
    EXPECT_TRUE(a->IsInert());
    Log().clear();
    manager->Update();
    manager->Render();
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(manager->IsRunning());
    manager->ChangeState(-1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"A.leave", "delete:A.main", "delete:A.enter", "delete:A.exit"}));
    EXPECT_FALSE(a->IsInert());
}

TEST_F(GameState, FailedEntryGoesBackToTheScreenThatOpenedIt) {
    manager->Update();
    b->enterResult = false;
    manager->ChangeState(2);
    FinishExit("A.exit");
    manager->Update();
    EXPECT_TRUE(b->IsInert());
    Log().clear();
    manager->Update();
    // B is left once, without drawing or updating in between, and A is entered again and runs.
    EXPECT_EQ(manager->GetStates().GetCurrent(), a);
    EXPECT_FALSE(a->IsInert());
    const std::vector<std::string> log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.leave"), 1);
    EXPECT_TRUE(Contains("A.enter"));
    EXPECT_FALSE(Contains("B.update:0.00833333"));
    EXPECT_TRUE(Contains("update:A.main"));
    EXPECT_EQ(manager->GetStates().GetPrevious(), b);
    EXPECT_TRUE(manager->IsRunning());
    EXPECT_FALSE(manager->HasFailed());
}

// Run in a process of its own by the test below, in the folder QV_INSTALL_FOLDER names, with the failure
// QV_INSTALL_FAILING names: the manager is a process singleton and stops for good. A fresh process, not a bare fork
// of the test: the parent's sound threads may hold a lock at the fork that a forked child would wait on forever.
TEST_F(GameStateChild, DISABLED_StopsWithoutItsInstallation) {
    const char *folder = std::getenv("QV_INSTALL_FOLDER");
    const char *failingText = std::getenv("QV_INSTALL_FAILING");
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(failingText, nullptr);
    const InstallFailing failing = InstallFailing(std::atoi(failingText));
    ASSERT_EQ(chdir(folder), 0);
    manager->SetRequiresInstallation(true);
    if (failing != InstallFailing::EssentialScreen) {
        a->enterResult = failing != InstallFailing::FirstScreen;
        manager->Update();
    } else {
        manager->Update();
        b->SetEssential(true);
        b->enterResult = false;
        manager->ChangeState(2);
        FinishExit("A.exit");
        manager->Update();
    }
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_TRUE(manager->HasFailed());
    EXPECT_EQ(manager->GetStates().GetCurrent(), nullptr);
    // Without a list nothing is entered; a failed screen is left once.
    const std::vector<std::string> log = Log();
    if (failing == InstallFailing::NoList)
        EXPECT_FALSE(Contains("A.enter"));
    else
        EXPECT_EQ(std::count(log.begin(), log.end(), failing == InstallFailing::FirstScreen ? "A.leave" : "B.leave"),
                  1);
}

TEST_F(GameState, AProgramThatNeedsItsInstallationStopsWithoutItsListOrAnEssentialOrFirstScreen) {
    struct Case {
        const char *what;
        InstallFailing failing;
    } cases[] = {{"no resource list", InstallFailing::NoList},
                 {"first screen", InstallFailing::FirstScreen},
                 {"essential screen", InstallFailing::EssentialScreen}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char folder[] = "/tmp/qv_install_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string res = std::string(folder) + "/res";
        ASSERT_EQ(mkdir(res.c_str(), 0700), 0);
        if (c.failing != InstallFailing::NoList) {
            FILE *list = std::fopen((res + "/res.xml").c_str(), "wb");
            ASSERT_NE(list, nullptr);
            std::fputs("<res></res>", list);
            std::fclose(list);
        }
        TestProgram::Start start;
        start.program = "/proc/self/exe";
        start.arguments = {"--gtest_also_run_disabled_tests",
                           "--gtest_filter=GameStateChild.DISABLED_StopsWithoutItsInstallation"};
        start.environment = {{"QV_INSTALL_FOLDER", folder}, {"QV_INSTALL_FAILING", std::to_string(int(c.failing))}};
        // The child's report says its test ran: a filter that names no test (a renamed child) passes with none run.
        start.outputLog = std::string(folder) + "/child.log";
        const pid_t pid = TestProgram::StartProgram(start);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        EXPECT_NE(TestFiles::ReadText(start.outputLog)
                      .find("[       OK ] GameStateChild.DISABLED_StopsWithoutItsInstallation"),
                  std::string::npos)
            << TestFiles::ReadText(start.outputLog);
        const std::string clean = std::string("rm -rf '") + folder + "'";
        EXPECT_EQ(std::system(clean.c_str()), 0);
    }
}

TEST_F(GameState, ShutdownFromInsideAScreenUpdate) {
    manager->Update();
    a->onUpdate = [&](RecordingScreen *) { manager->Shutdown(false); };
    manager->Update();
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_EQ(manager->GetStates().GetCurrent(), nullptr);
    EXPECT_TRUE(Contains("A.leave"));
    manager->Update();
    manager->Render();
}

TEST_F(GameState, DeleteAllDeletesLastRegisteredFirstWithoutLeaving) {
    manager->Update();
    Log().clear();
    manager->GetStates().DeleteAll();
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"B.deleted", "A.deleted", "delete:A.main", "delete:A.enter", "delete:A.exit"}));
}

TEST(GameStateDeathTest, DuplicateIdEndsTheProcess) {
    EXPECT_EXIT(
        {
            QV::GameStates states(nullptr);
            states.Add(new RecordingScreen(7, "X"));
            states.Add(new RecordingScreen(7, "Y"));
        },
        ::testing::ExitedWithCode(169), "");
}
