// Runs a piece of a test in a child process whose files may not grow past a few bytes (RLIMIT_FSIZE): a write past
// the limit fails with EFBIG, as a full disk fails with ENOSPC, without a mount or special rights. What the child
// writes to the error stream comes back as text.
#pragma once

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestFileSizeLimit {

// Runs action in a child with files limited to `bytes`; returns what it wrote to the error stream. *succeeded (when
// given) gets the action's result; false as well when the child could not run or ended otherwise. The action must
// not use the test framework's checks: they would be counted in the child only.
inline std::string Run(rlim_t bytes, const std::function<bool()> &action, bool *succeeded = nullptr) {
    if (succeeded)
        *succeeded = false;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "(no pipe)";
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return "(no child)";
    }
    if (child == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], 2);
        close(pipeFds[1]);
        // Past the limit the write fails instead of the process being killed.
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        _exit(action() ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string said;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            said.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (succeeded)
        *succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return said;
}

} // namespace TestFileSizeLimit
