// One real run of the game: SDL's offscreen driver, OpenAL's null driver, run from the folder that holds the staged
// res/. It must start, keep running, and on a close request (SIGTERM, which SDL turns into a quit event) save its
// settings and leaderboards and exit with 0.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

std::string ReadFile(const std::string &path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> LinesWith(const std::string &text, const std::string &part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

} // namespace

// A machine whose sound system has no usable output: OpenAL Soft on ALSA with a default device that does not exist
// (a configuration of our own). Both libraries print errors of their own while the device is sought; the player
// gets one line from the game instead, unless the library's log was asked for.
TEST(ProgramRun, WithoutASoundDeviceItSaysSoOnceAndKeepsTheLibrariesQuiet) {
    HostTesting::UseFreshDataHome();
    const std::string folder = getenv("XDG_DATA_HOME");
    const std::string alsaConfig = folder + "/alsa.conf";
    {
        std::ofstream config(alsaConfig);
        config << "pcm.!default \"qv_no_such_pcm\"\n";
    }
    std::string work = QV_PROGRAM;
    work.erase(work.find_last_of('/'));
    struct Case {
        const char *logLevel; // ALSOFT_LOGLEVEL, or none
        bool librariesHeard;
    };
    const Case cases[] = {{nullptr, false}, {"1", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logLevel ? c.logLevel : "no log level");
        const std::string errors = folder + "/stderr" + (c.logLevel ? c.logLevel : "") + ".txt";
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, STDERR_FILENO) < 0 || chdir(work.c_str()) != 0)
                _exit(120);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("ALSOFT_DRIVERS", "alsa", 1);
            setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
            if (c.logLevel)
                setenv("ALSOFT_LOGLEVEL", c.logLevel, 1);
            else
                unsetenv("ALSOFT_LOGLEVEL");
            const char *asan = getenv("ASAN_OPTIONS");
            const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
            execl(QV_PROGRAM, QV_PROGRAM, (char *)nullptr);
            _exit(121);
        }
        // The line comes while the game starts; then the game keeps running silently until it is closed.
        int status = 0;
        bool ended = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ended && std::chrono::steady_clock::now() < end &&
               ReadFile(errors).find("sound is off") == std::string::npos) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            usleep(20000);
        }
        EXPECT_FALSE(ended) << "the program ended on its own";
        if (!ended) {
            kill(pid, SIGTERM);
            if (!WaitForExit(pid, 30, &status)) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the program did not close";
            }
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string text = ReadFile(errors);
        EXPECT_EQ(LinesWith(text, "sound is off"),
                  std::vector<std::string>{"Skimwing: sound is off: no audio output device could be opened"})
            << text;
        EXPECT_EQ(!LinesWith(text, "ALSA lib").empty(), c.librariesHeard) << text;
        EXPECT_EQ(!LinesWith(text, "AL lib").empty(), c.librariesHeard) << text;
    }
}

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
