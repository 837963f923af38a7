// One real run of the program: SDL's offscreen driver, OpenAL's null driver, the stand-in screen. It must start, run
// frames, and on a close request (SIGTERM, which SDL turns into a quit event) save its settings and exit with 0.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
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
    char work[] = "/tmp/qv_program_run_XXXXXX";
    ASSERT_NE(mkdtemp(work), nullptr);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        if (chdir(work) != 0)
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
    close(out[1]);

    // The stand-in screen reports once 30 frames were drawn.
    std::string output;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (output.find("frames running") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char buffer[256];
            const ssize_t n = read(out[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            output.append(buffer, size_t(n));
        }
    }
    close(out[0]);
    EXPECT_NE(output.find("frames running"), std::string::npos);

    kill(pid, SIGTERM);
    int status = 0;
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
