// Runs a piece of a test as a user without special rights, for the cases that read files without read permission:
// root reads any file whatever its permissions, and the tests run as root in CI.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace TestUnprivileged {

// The user and group the child takes when the tests run as root ("nobody" on common systems).
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;
// The child's status when it could not take that user: the caller skips instead of failing.
constexpr int kCannotDrop = 77;

// Runs body(folder) with a fresh temporary folder ending in '/' that the body's user owns. As any other user the
// body runs in this process. As root it runs in a child process that first becomes kUser; the child's failures are
// printed by the child and fail the calling test, and a child that cannot change its user skips the test. Call it
// as the last step of a test (a skip ends the test).
inline void Run(const std::function<void(const std::string &folder)> &body) {
    char pattern[] = "/tmp/qv_unprivileged_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    if (geteuid() != 0) {
        body(folder);
        std::filesystem::remove_all(pattern);
        return;
    }
    ASSERT_EQ(chown(pattern, kUser, kGroup), 0);
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kGroup) != 0 || setuid(kUser) != 0 || geteuid() != kUser)
            _exit(kCannotDrop);
        body(folder);
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    const pid_t waited = waitpid(pid, &status, 0);
    std::filesystem::remove_all(pattern);
    ASSERT_EQ(waited, pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child ended without exiting";
    if (WEXITSTATUS(status) == kCannotDrop)
        GTEST_SKIP() << "running as root and could not become user " << kUser;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the part run as user " << kUser << " failed (its failures are above)";
}

} // namespace TestUnprivileged
