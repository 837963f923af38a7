// Linux implementation of platform/Paths.h: XDG data folder, password database, POSIX folders and files.

#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace QV {
namespace Platform {

namespace {

// ReplaceFileContents writes to kTemporaryPrefix + "<pid>.<n>" beside the target.
constexpr char kTemporaryPrefix[] = ".qvwrite.";
constexpr size_t kTemporaryPrefixLength = sizeof(kTemporaryPrefix) - 1;

// Reads the decimal digits at p and moves past them; false for no digits or a number above 32 bits.
bool ReadDecimal(const char *&p, long long &value) {
    const char *start = p;
    value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        if (value > 0xFFFFFFFFll)
            return false;
        ++p;
    }
    return p != start;
}

// Numbers this process's temporaries; still 0 while it has made none.
std::atomic<unsigned> g_temporaryCounter{0};

// The writer's pid of a temporary's name, or 0 when the name does not follow the pattern exactly.
pid_t TemporaryOwner(const char *name) {
    if (strncmp(name, kTemporaryPrefix, kTemporaryPrefixLength) != 0)
        return 0;
    const char *p = name + kTemporaryPrefixLength;
    long long pid = 0, counter = 0;
    if (!ReadDecimal(p, pid) || *p != '.')
        return 0;
    ++p;
    if (!ReadDecimal(p, counter) || *p != '\0' || pid > 0x7FFFFFFF)
        return 0;
    return static_cast<pid_t>(pid);
}

// Looks up the current user in the password database and hands the entry to use(); false when it has none.
template <typename Use> bool WithPasswordEntry(Use use) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    size_t bufferSize = hint > 0 ? static_cast<size_t>(hint) : 16384;
    for (int attempt = 0; attempt < 6; ++attempt) {
        std::vector<char> buffer(bufferSize);
        passwd entry;
        passwd *found = nullptr;
        int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE) {
            bufferSize *= 2;
            continue;
        }
        if (rc != 0 || found == nullptr)
            return false;
        return use(*found);
    }
    return false;
}

bool IsFolder(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes every byte, carrying on after partial writes and interruptions.
bool WriteAll(int fd, const unsigned char *data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool GetUserDataRoot(std::string &out) {
    out.clear();
    // Relative values are ignored, as the XDG base directory rules require.
    const char *xdg = getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        out = xdg;
    } else {
        std::string home;
        const char *env = getenv("HOME");
        if (env != nullptr && env[0] == '/') {
            home = env;
        } else {
            WithPasswordEntry([&](const passwd &pw) {
                if (pw.pw_dir != nullptr && pw.pw_dir[0] == '/')
                    home = pw.pw_dir;
                return true;
            });
        }
        if (home.empty())
            return false;
        if (home.back() != '/')
            home += '/';
        out = home + ".local/share";
    }
    if (out.back() != '/')
        out += '/';
    return true;
}

bool GetLoginName(std::string &out) {
    out.clear();
    WithPasswordEntry([&](const passwd &pw) {
        if (pw.pw_name != nullptr)
            out = pw.pw_name;
        return true;
    });
    return !out.empty();
}

bool GetWorkingFolder(std::string &out) {
    out.clear();
    std::vector<char> buffer(1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            out = buffer.data();
            return true;
        }
        if (errno != ERANGE)
            return false;
        buffer.resize(buffer.size() * 2);
    }
    return false;
}

bool MakeFolders(const char *path) {
    if (path == nullptr || path[0] == '\0')
        return false;
    std::string partial;
    const char *p = path;
    while (*p != '\0') {
        const char *next = strchr(p + 1, '/');
        size_t end = next ? static_cast<size_t>(next - path) : strlen(path);
        partial.assign(path, end);
        p = path + end;
        // Skip the empty component of a leading or doubled separator.
        if (partial.empty() || partial.back() == '/')
            continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return IsFolder(path);
}

bool ListFolderEntries(const char *folder, std::vector<std::string> &names) {
    names.clear();
    if (folder == nullptr)
        return false;
    DIR *dir = opendir(folder);
    if (dir == nullptr)
        return false;
    while (dirent *entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return true;
}

bool IsReadable(const char *path) {
    return path != nullptr && access(path, R_OK) == 0;
}

PathState GetPathState(const char *path) {
    if (path == nullptr || path[0] == '\0')
        return PathState_Missing;
    struct stat st;
    if (stat(path, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathState_Missing : PathState_Unreadable;
    if (!S_ISREG(st.st_mode))
        return PathState_Unreadable;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return PathState_Unreadable;
    close(fd);
    return st.st_size == 0 ? PathState_Empty : PathState_Readable;
}

RenameResult RenameNoReplace(const char *from, const char *to) {
    if (from == nullptr || to == nullptr || from[0] == '\0' || to[0] == '\0')
        return Rename_Failed;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return Rename_Done;
    if (errno == EEXIST)
        return Rename_NameTaken;
    if (errno != EINVAL && errno != ENOSYS)
        return Rename_Failed;
    // A file system without the flag: the checks and the rename are separate steps, which only another process
    // creating the same name in between could defeat. A missing source fails first, as the flag's rename reports
    // it: callers take a taken name for a reason to look further, which a file that is gone never is. lstat sees a
    // symbolic link itself, dangling or not.
    struct stat st;
    if (lstat(from, &st) != 0)
        return Rename_Failed;
    if (lstat(to, &st) == 0)
        return Rename_NameTaken;
    if (errno != ENOENT)
        return Rename_Failed;
    return rename(from, to) == 0 ? Rename_Done : Rename_Failed;
}

bool IsNameTaken(const char *path) {
    struct stat st;
    return path != nullptr && path[0] != '\0' && lstat(path, &st) == 0;
}

uint32_t GetProcessNumber() {
    return static_cast<uint32_t>(getpid());
}

bool ProcessRuns(uint32_t number) {
    if (number == 0 || number > 0x7FFFFFFFu)
        return false;
    return kill(static_cast<pid_t>(number), 0) == 0 || errno != ESRCH;
}

int64_t GetModifiedTime(const char *path) {
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_mtime);
}

bool GetRegularFileSize(FILE *file, uint64_t &size) {
    size = 0;
    if (file == nullptr)
        return false;
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

FILE *OpenRegularFile(const char *path, uint64_t &size) {
    size = 0;
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    // O_NONBLOCK keeps open() from waiting for a writer when the path names a pipe; it is cleared again for the
    // regular file, where it has no effect anyway.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        close(fd);
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    size = static_cast<uint64_t>(st.st_size);
    return file;
}

namespace {

// The folder part of a path, separator included; empty for a bare name.
std::string FolderOf(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string();
}

// Creates a new file in folder (ending in '/', or empty for the working folder) under a temporary's name: the
// prefix, this process's number and a counter, tried up to 100 times while the name is taken. The open descriptor,
// or -1 with temp's content unspecified.
int CreateTemporary(const std::string &folder, mode_t mode, std::string &temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + kTemporaryPrefix + std::to_string(getpid()) + "." + std::to_string(g_temporaryCounter++);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes the bytes to a new temporary beside the target (in `folder`) and flushes them to disk; mode, when not
// negative, is given to the file. The temporary's name goes into temp; false, with nothing left behind, on failure,
// and the errno of the first call that failed in error.
bool WriteFlushedTemporary(const std::string &folder, const void *data, size_t size, int mode, std::string &temp,
                           int &error) {
    const int fd = CreateTemporary(folder, 0666, temp);
    if (fd < 0) {
        error = errno;
        return false;
    }

    error = 0;
    bool ok = WriteAll(fd, static_cast<const unsigned char *>(data), size);
    if (!ok)
        error = errno;
    if (ok && mode >= 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        ok = false;
        error = errno;
    }
    if (ok && fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    // A file system that delays its writes may report a full disk only here.
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

// Makes a rename in the folder durable. The new name is already in place, so a failure here is not reported.
void FlushFolder(const std::string &folder) {
    int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
}

} // namespace

bool ReplaceFileContents(const char *path, const void *data, size_t size, int *error) {
    int failed = EINVAL;
    const bool done = [&] {
        if (path == nullptr || path[0] == '\0' || (data == nullptr && size > 0))
            return false;
        const std::string folder = FolderOf(path);

        // A replaced file keeps its permissions; a new one gets the usual ones (0666 less the umask).
        int keepMode = -1;
        struct stat st;
        if (stat(path, &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                failed = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
                return false;
            }
            keepMode = static_cast<int>(st.st_mode & 07777);
        }

        std::string temp;
        if (!WriteFlushedTemporary(folder, data, size, keepMode, temp, failed))
            return false;
        if (rename(temp.c_str(), path) != 0) {
            failed = errno;
            unlink(temp.c_str());
            return false;
        }
        FlushFolder(folder);
        return true;
    }();
    if (error)
        *error = done ? 0 : failed;
    return done;
}

RenameResult CreateFileContents(const char *path, const void *data, size_t size, int *error) {
    if (error)
        *error = 0;
    if (path == nullptr || path[0] == '\0' || (data == nullptr && size > 0)) {
        if (error)
            *error = EINVAL;
        return Rename_Failed;
    }
    if (IsNameTaken(path))
        return Rename_NameTaken;
    const std::string folder = FolderOf(path);
    std::string temp;
    int failed = 0;
    if (!WriteFlushedTemporary(folder, data, size, -1, temp, failed)) {
        if (error)
            *error = failed;
        return Rename_Failed;
    }
    const RenameResult result = RenameNoReplace(temp.c_str(), path);
    if (result != Rename_Done) {
        if (error && result == Rename_Failed)
            *error = errno;
        unlink(temp.c_str());
        return result;
    }
    FlushFolder(folder);
    return Rename_Done;
}

bool CanCreateFilesIn(const char *folder) {
    if (folder == nullptr || folder[0] == '\0')
        return false;
    int fd = open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    // Older kernels answer EISDIR, file systems without unnamed files EOPNOTSUPP: a named file then, under a
    // temporary's name, so that one a crash left behind goes with the other stale temporaries.
    if (errno != EOPNOTSUPP && errno != EISDIR)
        return false;
    std::string base(folder);
    if (base.back() != '/')
        base += '/';
    std::string probe;
    fd = CreateTemporary(base, 0600, probe);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

unsigned RemoveStaleTemporaries(const char *folder) {
    if (folder == nullptr || folder[0] == '\0')
        return 0;
    int dirFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR *dir = fdopendir(dirFd);
    if (dir == nullptr) {
        close(dirFd);
        return 0;
    }
    // A temporary named with this process's own number is stale too while this process has made none: in a PID
    // namespace (a container) the program gets the same number at every start, so a killed run's temporaries carry
    // it. No other copy can be writing in the folder meanwhile: the data folder's lock keeps to one copy.
    const pid_t self = getpid();
    const bool ownAreStale = g_temporaryCounter.load() == 0;
    unsigned removed = 0;
    while (dirent *entry = readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name);
        if (owner <= 0 || (owner == self ? !ownAreStale : ProcessRuns(uint32_t(owner))))
            continue;
        struct stat st;
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir); // closes dirFd as well
    return removed;
}

} // namespace Platform
} // namespace QV
