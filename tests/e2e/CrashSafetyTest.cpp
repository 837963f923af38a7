// A save killed at any moment leaves settings.dat and leaderboards.dat readable, holding either what they held
// before or what the save wrote, and the next start clears what the killed writer left behind. Children of this
// test program save in a loop into a private data folder and are killed with SIGKILL after a random delay.
#include "foundation/AppIdentity.h"
#include "foundation/PathBuilder.h"
#include "foundation/ProtectedText.h"
#include "foundation/Settings.h"
#include "online/Leaderboards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char *kGenerationKey = "crash_generation";
constexpr const char *kPayloadKey = "crash_payload";
constexpr uint32_t kTable = 1;

// A few kilobytes that differ from one generation to the next all along, so a file that mixed two saves, or was
// cut short, reads back as neither.
std::string Payload(int generation) {
    std::string out;
    for (int i = 0; out.size() < 6000; ++i)
        out += std::to_string(generation * 7919 + i) + (i % 2 ? "-" : "+");
    return out;
}

void RegisterKeys(QV::Settings &settings) {
    settings.Register(kGenerationKey, "");
    settings.Register(kPayloadKey, "");
}

void AddTable(QV::Leaderboards &boards) {
    boards.AddTable(kTable, "Normal", "SkimwingNormal", 1, 64);
}

std::string DatFolder(const std::string &home) {
    return home + "/" + QV::AppIdentity.makerName + "/" + QV::AppIdentity.displayName + "/dat/";
}

// The generation the settings file holds: -1 when it does not load or its payload does not belong to it.
int SettingsGeneration(const std::string &path) {
    QV::Settings settings;
    RegisterKeys(settings);
    if (!settings.LoadFrom(path.c_str()))
        return -1;
    const int generation = atoi(settings.GetValue(kGenerationKey).c_str());
    return Payload(generation) == settings.GetValue(kPayloadKey).c_str() ? generation : -1;
}

// The generation the leaderboard file holds: its one row, the player and the identity must all name it.
int LeaderboardsGeneration(const std::string &path) {
    QV::Settings settings;
    QV::Leaderboards boards(&settings);
    AddTable(boards);
    QV::LeaderboardsXML reader(&boards);
    if (!reader.LoadFrom(path.c_str()))
        return -1;
    QV::Leaderboard_Table *table = boards.GetTable(kTable);
    if (table->GetLocalCount() != 1)
        return -1;
    const QV::Leaderboard_TableEntry *row = table->GetEntry(1, true);
    const int generation = int(row->GetScore().value) - 1000;
    const std::string tag = std::to_string(generation);
    const bool consistent = row->GetName() == "row" + tag && boards.GetPlayerName().c_str() == "player" + tag &&
                            boards.GetOnlineId().c_str() == "id" + tag + "@example.org";
    return consistent ? generation : -1;
}

// Names in the folder that a save uses while it writes.
std::vector<std::string> Temporaries(const std::string &folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".qvwrite.", 0) == 0)
            names.push_back(name);
    }
    return names;
}

// Starts this program as a child that runs CrashSafetyChild with the given data root, generation and number of
// saves (-1: until killed). The child writes one byte to the returned descriptor once it is about to save.
pid_t StartChild(const std::string &home, int generation, int saves, int &readyFd) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("QV_CRASH_GENERATION", std::to_string(generation).c_str(), 1);
        setenv("QV_CRASH_SAVES", std::to_string(saves).c_str(), 1);
        setenv("QV_CRASH_READY_FD", std::to_string(fds[1]).c_str(), 1);
        execl("/proc/self/exe", "tests_e2e", "--gtest_also_run_disabled_tests",
              "--gtest_filter=CrashSafetyChild.DISABLED_SavesSettingsAndLeaderboards", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    readyFd = fds[0];
    return child;
}

} // namespace

// The child: one generation of settings and leaderboards, saved again and again.
TEST(CrashSafetyChild, DISABLED_SavesSettingsAndLeaderboards) {
    const char *generationText = getenv("QV_CRASH_GENERATION");
    ASSERT_NE(generationText, nullptr);
    const int generation = atoi(generationText);
    const int saves = atoi(getenv("QV_CRASH_SAVES"));
    const int readyFd = atoi(getenv("QV_CRASH_READY_FD"));
    QV::SetProtectedTextKey(QV::AppIdentity.containerKey);

    QV::PathBuilder::Instance(); // the start: the sweep of stale temporaries runs here
    QV::Settings settings;
    RegisterKeys(settings);
    settings.SetValue(kGenerationKey, std::to_string(generation).c_str());
    settings.SetValue(kPayloadKey, Payload(generation).c_str());
    QV::Leaderboards boards(&settings);
    AddTable(boards);
    QV::Leaderboard_Score score;
    score.SetUInt64(uint32_t(1000 + generation), 0);
    boards.SubmitScore(kTable, score, ("row" + std::to_string(generation)).c_str(), false);
    boards.SetPlayerName(("player" + std::to_string(generation)).c_str());
    boards.SetOnlineId(("id" + std::to_string(generation) + "@example.org").c_str());
    QV::LeaderboardsXML writer(&boards);

    ASSERT_EQ(write(readyFd, "r", 1), 1);
    // Bounded, should the parent never kill it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; saves < 0 || i < saves; ++i) {
        ASSERT_TRUE(settings.Save());
        ASSERT_TRUE(writer.SaveFile());
        if (std::chrono::steady_clock::now() > end)
            break;
    }
}

TEST(CrashSafety, KilledSavesLeaveOldOrNewFilesAndNoTemporaries) {
    const char *testHome = getenv("XDG_DATA_HOME");
    std::string pattern = std::string(testHome ? testHome : "/tmp") + "/crash_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string home = pattern;
    const std::string dat = DatFolder(home);
    const std::string settingsPath = dat + "settings.dat";
    const std::string boardsPath = dat + "leaderboards.dat";
    const char *previousKey = QV::GetProtectedTextKey();
    QV::SetProtectedTextKey(QV::AppIdentity.containerKey);

    auto runChild = [&](int generation, int saves) {
        int readyFd = -1;
        const pid_t child = StartChild(home, generation, saves, readyFd);
        EXPECT_GT(child, 0);
        return std::make_pair(child, readyFd);
    };

    // Generation 0 is saved completely.
    auto [first, firstReady] = runChild(0, 1);
    ASSERT_GT(first, 0);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    close(firstReady);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int settingsHeld = SettingsGeneration(settingsPath);
    int boardsHeld = LeaderboardsGeneration(boardsPath);
    ASSERT_EQ(settingsHeld, 0);
    ASSERT_EQ(boardsHeld, 0);

    std::mt19937 random(18);
    std::uniform_int_distribution<int> delayMicroseconds(0, 4000);
    constexpr int kKills = 200;
    int newSeen = 0;
    int temporariesSeen = 0;
    for (int generation = 1; generation <= kKills; ++generation) {
        SCOPED_TRACE("generation " + std::to_string(generation));
        auto [child, readyFd] = runChild(generation, -1);
        ASSERT_GT(child, 0);
        char byte = 0;
        const bool ready = read(readyFd, &byte, 1) == 1;
        close(readyFd);
        usleep(useconds_t(delayMicroseconds(random)));
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(ready);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before it was killed";

        const int settingsNow = SettingsGeneration(settingsPath);
        const int boardsNow = LeaderboardsGeneration(boardsPath);
        ASSERT_TRUE(settingsNow == settingsHeld || settingsNow == generation)
            << "settings.dat holds " << settingsNow << ", expected " << settingsHeld << " or " << generation;
        ASSERT_TRUE(boardsNow == boardsHeld || boardsNow == generation)
            << "leaderboards.dat holds " << boardsNow << ", expected " << boardsHeld << " or " << generation;
        newSeen += settingsNow == generation;
        settingsHeld = settingsNow;
        boardsHeld = boardsNow;

        // Only the killed writer's temporary may be there: each start clears those of the writers before it.
        const std::vector<std::string> temporaries = Temporaries(dat);
        ASSERT_LE(temporaries.size(), 1u);
        for (const std::string &name : temporaries)
            EXPECT_EQ(name.rfind(".qvwrite." + std::to_string(child) + ".", 0), 0u) << name;
        temporariesSeen += int(temporaries.size());
    }
    printf("%d kills: new contents after %d, a temporary left by %d\n", kKills, newSeen, temporariesSeen);
    // Both outcomes happened: kills after a completed save and kills in the middle of one.
    EXPECT_GT(newSeen, 0);
    EXPECT_GT(temporariesSeen, 0);

    // The next start with no save clears the last temporary; nothing was ever put aside as damaged.
    auto [last, lastReady] = runChild(kKills + 1, 0);
    ASSERT_GT(last, 0);
    ASSERT_EQ(waitpid(last, &status, 0), last);
    close(lastReady);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Temporaries(dat).empty());
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dat))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"leaderboards.dat", "settings.dat"}));
    EXPECT_EQ(SettingsGeneration(settingsPath), settingsHeld);
    EXPECT_EQ(LeaderboardsGeneration(boardsPath), boardsHeld);

    QV::SetProtectedTextKey(previousKey);
    fs::remove_all(home);
}
