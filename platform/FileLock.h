// An advisory lock that one process holds on a file until it releases it or ends. The program takes one on its data
// folder at start, so that a second copy of the game on the same folder stops instead of overwriting the first one's
// saves; the tests and tools that use the framework without the program never take it.
#pragma once

#include <cstdint>

namespace QV {
namespace Platform {

enum class FileLockResult {
    Taken,         // this process holds the lock now
    HeldElsewhere, // another process holds it (or another lock of this process on the same file)
    Unavailable,   // the file cannot be opened or created, or its file system has no locks
};

// A held lock; an empty one holds nothing.
struct FileLock {
    intptr_t handle = -1;
};

// Opens the file, creating it empty when it is missing (nothing is ever written to it), and takes its exclusive lock
// without waiting. A symbolic link at the path is not followed. The lock stays with this process: programs it starts
// do not inherit it. On any result but Taken the lock is left empty.
FileLockResult LockFileExclusive(const char *path, FileLock &lock);

// Releases the lock and closes the file; an empty lock is left as it is.
void UnlockFile(FileLock &lock);

} // namespace Platform
} // namespace QV
