// The program's claim on its data folder: while one copy of the game runs, a second copy on the same folder stops
// before it reads or writes anything there, so that the two never overwrite each other's saves. Only the program
// takes it, first thing in main; tests and tools that use the framework without the program run without it.
#pragma once

#include "foundation/String.h"

namespace QV {

enum DataFolderLockResult {
    DataFolderLock_Taken,         // this copy holds the folder for the rest of its run
    DataFolderLock_HeldByAnother, // another copy runs on the same folder
    DataFolderLock_Unavailable,   // no lock could be had (a folder that cannot be written, a file system without
                                  // locks): the copy runs without one, as it would have before
};

// The lock file: "instance.lock" in the game's folder (PathBuilder::GetUserGameFolder), beside docs/, tmp/ and dat/.
void GetDataFolderLockPath(StringDyn &out);

// Takes the lock for the rest of the process's life; the system releases it when the process ends, however it ends.
// The game's folder is created when it is missing; an existing one, and the lock file in it, are not written to.
DataFolderLockResult LockDataFolder();

} // namespace QV
