// Linux implementation of platform/FileLock.h: flock on a file opened close-on-exec.

#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace QV {
namespace Platform {

namespace {

// Close-on-exec: a program the process starts (the browser opener) must not keep the lock after the game ends.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;

int OpenForLock(const char *path) {
    // Written to or not, the file is only locked. Read and write access suits every file system (a lock emulated
    // over the network needs write access); a file the user may only read is locked through a read-only opening.
    int fd = open(path, O_RDWR | O_CREAT | kOpenFlags, 0644);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = open(path, O_RDONLY | kOpenFlags);
    return fd;
}

} // namespace

FileLockResult LockFileExclusive(const char *path, FileLock &lock) {
    lock.handle = -1;
    if (path == nullptr || path[0] == '\0')
        return FileLockResult::Unavailable;
    const int fd = OpenForLock(path);
    if (fd < 0)
        return FileLockResult::Unavailable;
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        close(fd);
        return held ? FileLockResult::HeldElsewhere : FileLockResult::Unavailable;
    }
    lock.handle = fd;
    return FileLockResult::Taken;
}

void UnlockFile(FileLock &lock) {
    if (lock.handle < 0)
        return;
    // Closing the only descriptor of the opening releases its lock.
    close(int(lock.handle));
    lock.handle = -1;
}

} // namespace Platform
} // namespace QV
