// One real run of the game: SDL's offscreen driver, OpenAL's null driver, run from the folder that holds the staged
// res/. It must start, keep running, and on a close request (SIGTERM, which SDL turns into a quit event) save its
// settings and leaderboards and exit with 0.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Waits up to `seconds` for the child to end; true with its status when it did.
bool WaitForExit(pid_t pid, int seconds, int *status) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        usleep(20000);
    }
    return false;
}

} // namespace

TEST(ProgramRun, StartsRunsFramesAndClosesCleanlyOnAQuitEvent) {
    const std::string dataFolder = HostTesting::UseFreshDataHome();
    std::string work = QV_PROGRAM;
    work.erase(work.find_last_of('/'));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(work.c_str()) != 0)
            _exit(120);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        // Under the sanitizers: the GL driver that SDL unloads when the window closes leaves its own allocations
        // behind in a module that is gone by exit. The manager's and the host's memory is checked in process by
        // the other tests of this suite.
        const char *asan = getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        execl(QV_PROGRAM, QV_PROGRAM, (char *)nullptr);
        _exit(121);
    }
    // The game keeps running (through its intro) until it is asked to close.
    int status = 0;
    const bool endedEarly = WaitForExit(pid, 8, &status);
    EXPECT_FALSE(endedEarly) << "the program ended on its own";
    if (endedEarly)
        return;

    kill(pid, SIGTERM);
    if (!WaitForExit(pid, 30, &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program did not close";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(HostTesting::FileExists(dataFolder + "settings.dat"));
    EXPECT_TRUE(HostTesting::FileExists(dataFolder + "leaderboards.dat"));
}
