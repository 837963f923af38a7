// Runs a piece of a test as a user without special rights, for the cases that read files without read permission:
// root reads any file whatever its permissions, and the tests run as root in CI.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace TestUnprivileged {

// The user and group the child takes when the tests run as root ("nobody" on common systems).
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;
// The child's status when it could give up neither its user nor the capabilities that pass over permissions.
constexpr int kCannotDrop = 77;
// The child's status when it gave them up and still read a file without read permission.
constexpr int kStillReads = 78;

// Gives up, in this process, the capabilities that let a process read what permissions forbid. Lowering one's own
// capabilities needs no privilege, so this works where changing the user cannot (a user namespace without that user).
inline bool DropPermissionOverrides() {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const __u32 bit = __u32(1) << (cap % 32);
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// True when this process cannot open for reading a file of its own in the folder that has no read permission: the
// condition every body run here relies on.
inline bool PermissionsHold(const std::string &folder) {
    const std::string probe = folder + ".no_read_permission";
    const int made = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0);
    if (made < 0)
        return false;
    close(made);
    const int opened = open(probe.c_str(), O_RDONLY);
    const bool refused = opened < 0 && errno == EACCES;
    if (opened >= 0)
        close(opened);
    unlink(probe.c_str());
    return refused;
}

// Runs body(folder) with a fresh temporary folder ending in '/' that the body's user owns, where file permissions
// hold for the body. As any other user the body runs in this process. As root it runs in a child process that first
// becomes kUser; where that user cannot be taken (a user namespace that does not map it), the child stays root but
// gives up the capabilities that pass over permissions. The child's failures are printed by the child and fail the
// calling test. Whatever the user, a body for which a file without read permission can still be read would prove
// nothing: the test fails then, it is never skipped, so that a CI running as root cannot pass it silently.
inline void Run(const std::function<void(const std::string &folder)> &body) {
    char pattern[] = "/tmp/qv_unprivileged_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    if (geteuid() != 0) {
        const bool holds = PermissionsHold(folder);
        if (holds)
            body(folder);
        std::filesystem::remove_all(pattern);
        ASSERT_TRUE(holds) << "user " << geteuid() << " reads a file without read permission; the case would prove "
                           << "nothing";
        return;
    }
    // A folder the user cannot be given to stays root's: the child then stays root without the overriding rights.
    const bool given = chown(pattern, kUser, kGroup) == 0;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const bool dropped =
            given && setgroups(0, nullptr) == 0 && setgid(kGroup) == 0 && setuid(kUser) == 0 && geteuid() == kUser;
        if (!dropped && (geteuid() != 0 || (given && chown(pattern, 0, 0) != 0) || !DropPermissionOverrides()))
            _exit(kCannotDrop);
        if (!PermissionsHold(folder))
            _exit(kStillReads);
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
    ASSERT_NE(WEXITSTATUS(status), kCannotDrop) << "running as root, the child could neither become user " << kUser
                                                << " nor give up the capabilities that pass over file permissions";
    ASSERT_NE(WEXITSTATUS(status), kStillReads)
        << "the child gave up its rights and still reads a file without read permission";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the part run without rights failed (its failures are above)";
}

} // namespace TestUnprivileged
