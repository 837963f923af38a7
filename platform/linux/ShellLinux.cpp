// Linux implementation of platform/Shell.h: the desktop's opener (xdg-open) started with posix_spawnp.

#include "platform/Shell.h"

#include "platform/HttpUrl.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace QV {
namespace Platform {

namespace {

void *WaitForChild(void *arg) {
    pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return nullptr;
}

bool SpawnProcess(const char *const *argv) {
    if (argv == nullptr || argv[0] == nullptr)
        return false;
    pid_t pid = 0;
    // posix_spawnp takes char* const[] for historical reasons; it does not write to the strings.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char *const *>(argv), environ) != 0)
        return false;
    // The opener may outlive the frame that started it; a detached waiter collects it so no zombie remains.
    // Should no thread be available, the child stays a zombie until the program ends, which does no harm.
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t waiter;
        pthread_create(&waiter, &attr, WaitForChild, reinterpret_cast<void *>(static_cast<intptr_t>(pid)));
        pthread_attr_destroy(&attr);
    }
    return true;
}

ProcessLauncher g_launcher = SpawnProcess;

} // namespace

ProcessLauncher SetProcessLauncher(ProcessLauncher launcher) {
    ProcessLauncher previous = g_launcher;
    g_launcher = launcher ? launcher : SpawnProcess;
    return previous;
}

bool IsBrowsableUrl(const char *url) {
    // A blank may stand in an address the user's browser opens; it never reaches the HTTP transport.
    return IsHttpUrl(url, true);
}

bool OpenUrlInBrowser(const char *url) {
    if (!IsBrowsableUrl(url))
        return false;
    const char *argv[] = {"xdg-open", url, nullptr};
    return g_launcher(argv);
}

} // namespace Platform
} // namespace QV
