// The lock on instance.lock that keeps a second copy of the game off a data folder that is in use.
#include "app/DataFolderLock.h"

#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "platform/FileLock.h"

namespace QV {

namespace {

constexpr char kLockFileName[] = "instance.lock";

// Never released: the lock must outlive everything that may still save while the process ends.
Platform::FileLock g_lock;

} // namespace

void GetDataFolderLockPath(StringDyn &out) {
    PathBuilder::GetUserGameFolder(out);
    out.Append(kLockFileName);
}

DataFolderLockResult LockDataFolder() {
    if (g_lock.handle >= 0)
        return DataFolderLock_Taken;
    StringDyn path;
    GetDataFolderLockPath(path);
    // Only a first copy finds the folder missing; creating it is what that copy's start would do next anyway.
    CreateFolderForPath(path.c_str());
    switch (Platform::LockFileExclusive(path.c_str(), g_lock)) {
    case Platform::FileLockResult::Taken:
        return DataFolderLock_Taken;
    case Platform::FileLockResult::HeldElsewhere:
        return DataFolderLock_HeldByAnother;
    default:
        return DataFolderLock_Unavailable;
    }
}

} // namespace QV
