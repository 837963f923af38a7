// Tests of the file lock: one holder at a time, not inherited by a started program, unavailable without a file.
#include "platform/FileLock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

using QV::Platform::FileLock;
using QV::Platform::FileLockResult;

std::string MakeFolder() {
    char pattern[] = "/tmp/qv_filelock_XXXXXX";
    return mkdtemp(pattern) ? std::string(pattern) + "/" : std::string();
}

// One holder at a time; a second lock of the same file fails at once rather than waiting, and the released lock can be
// taken again. The file is made empty and stays so.
TEST(FileLock, OneHolderAtATimeAndNothingWritten) {
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "instance.lock";
    FileLock first, second;
    ASSERT_EQ(QV::Platform::LockFileExclusive(path.c_str(), first), FileLockResult::Taken);
    EXPECT_EQ(QV::Platform::LockFileExclusive(path.c_str(), second), FileLockResult::HeldElsewhere);
    EXPECT_EQ(second.handle, -1);
    QV::Platform::UnlockFile(first);
    EXPECT_EQ(first.handle, -1);
    EXPECT_EQ(QV::Platform::LockFileExclusive(path.c_str(), second), FileLockResult::Taken);
    QV::Platform::UnlockFile(second);
    QV::Platform::UnlockFile(second); // an empty lock is left alone
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    std::system(("rm -rf '" + folder + "'").c_str());
}

// Whether a descriptor of the process refers to the file with the given device and inode.
bool ProcessHasOpen(pid_t pid, const struct stat &file) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent *entry = readdir(dir)) {
        struct stat st;
        if (entry->d_name[0] != '.' && stat((folder + entry->d_name).c_str(), &st) == 0 && st.st_dev == file.st_dev &&
            st.st_ino == file.st_ino)
            found = true;
    }
    closedir(dir);
    return found;
}

// A program started while the lock is held (the browser opener) does not keep it once this process lets it go.
// The started program gives up its copy of the descriptor while it replaces itself, a moment after the start returns
// here, so the test waits for that state before trying the lock again; a copy kept past exec never goes away.
TEST(FileLock, AProgramStartedMeanwhileDoesNotInheritIt) {
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "instance.lock";
    FileLock lock;
    ASSERT_EQ(QV::Platform::LockFileExclusive(path.c_str(), lock), FileLockResult::Taken);
    pid_t child = 0;
    const char *const argv[] = {"sleep", "600", nullptr};
    ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char *const *>(argv), environ), 0);
    struct stat file;
    ASSERT_EQ(stat(path.c_str(), &file), 0);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ProcessHasOpen(child, file) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(ProcessHasOpen(child, file)) << "the started program still has the lock file open";
    QV::Platform::UnlockFile(lock);
    FileLock again;
    EXPECT_EQ(QV::Platform::LockFileExclusive(path.c_str(), again), FileLockResult::Taken);
    QV::Platform::UnlockFile(again);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::system(("rm -rf '" + folder + "'").c_str());
}

// Without a file to lock there is no lock, and nothing is made in its place.
TEST(FileLock, UnavailableWithoutAFileToLock) {
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(mkdir((folder + "a folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink((folder + "elsewhere").c_str(), (folder + "a link").c_str()), 0);
    for (const std::string &path :
         {folder + "missing/instance.lock", folder + "a folder", folder + "a link", std::string()}) {
        SCOPED_TRACE(path);
        FileLock lock;
        EXPECT_EQ(QV::Platform::LockFileExclusive(path.c_str(), lock), FileLockResult::Unavailable);
        EXPECT_EQ(lock.handle, -1);
    }
    struct stat st;
    EXPECT_NE(lstat((folder + "elsewhere").c_str(), &st), 0);
    EXPECT_NE(lstat((folder + "missing").c_str(), &st), 0);
    std::system(("rm -rf '" + folder + "'").c_str());
}

} // namespace
