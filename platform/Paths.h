// Where the game keeps its data on this system, and the file operations the C library lacks: the per-user data
// root, the login name, the working folder, folder creation, folder listing and whole-file replacement.
// Used by the foundation's folder and file helpers (PathBuilder, Files); nothing else includes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace QV {
namespace Platform {

// The folder under which applications keep per-user data, ending in '/':
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share (the home folder from the password
// database when HOME is unset). False and an empty text when no home folder can be found.
bool GetUserDataRoot(std::string &out);

// The login name of the user running the program, from the password database. False and empty on failure.
bool GetLoginName(std::string &out);

// The process's working folder, without a trailing separator. False and empty on failure.
bool GetWorkingFolder(std::string &out);

// Creates the folder and every missing parent (like mkdir -p). An existing folder is success.
bool MakeFolders(const char *path);

// The names of a folder's entries in the order the system lists them, "." and ".." included.
// False (and no names) when the folder cannot be opened.
bool ListFolderEntries(const char *folder, std::vector<std::string> &names);

// True when the path names something that the user may read.
bool IsReadable(const char *path);

// What is at a path, for telling a missing file from one that is there but cannot be read.
enum PathState {
    PathState_Missing = 0,    // nothing there
    PathState_Empty = 1,      // a readable regular file of no bytes
    PathState_Readable = 2,   // a readable regular file with data
    PathState_Unreadable = 3, // something that cannot be opened as a regular file: no permission, a folder, a device
};
PathState GetPathState(const char *path);

// What a rename that must not replace anything did.
enum RenameResult {
    Rename_Done = 0,
    Rename_NameTaken = 1, // something is at the new name (a file, a folder, a symbolic link, dangling or not)
    Rename_Failed = 2,    // any other failure: the old name is missing, no permission, another file system
};
// Renames `from` to `to` only when nothing is at `to`; an existing `to` is never replaced. A missing `from` is a
// failure even when `to` is taken, on every file system.
RenameResult RenameNoReplace(const char *from, const char *to);

// True when anything is at the path: a file, a folder, a device, a symbolic link (dangling or not).
bool IsNameTaken(const char *path);

// The number of this process, and whether a process of that number runs (one that exists but may not be
// signalled counts as running; only "no such process" does not).
uint32_t GetProcessNumber();
bool ProcessRuns(uint32_t number);

// The modification time of the file in seconds since 1970, or 0 when it cannot be read.
int64_t GetModifiedTime(const char *path);

// Opens a regular file for binary reading and reports its size. Folders, devices and pipes are refused
// (without blocking on a pipe that has no writer). Null on failure.
FILE *OpenRegularFile(const char *path, uint64_t &size);

// The size of an open file; false when the stream is not a regular file (a folder opens with fopen here)
// or its size cannot be read.
bool GetRegularFileSize(FILE *file, uint64_t &size);

// Replaces the file at path with the given bytes so that a reader sees either the old or the new contents,
// never a mix: the bytes go to a temporary file in the same folder, are flushed to disk and then renamed over
// the target. False on any failure, and the old file is left as it was; the failing call's errno then goes into
// *error (when given): ENOSPC for a full disk, ENOTDIR or EACCES for a folder that cannot take the file, and so on.
bool ReplaceFileContents(const char *path, const void *data, size_t size, int *error = nullptr);

// Creates the file at path with the given bytes, as ReplaceFileContents writes them (a temporary flushed to disk,
// then renamed), but only when nothing is at path: an existing name (Rename_NameTaken) is never replaced. A reader
// sees the whole file or none. Rename_Failed, with nothing created, on any other failure (its errno in *error when
// given).
RenameResult CreateFileContents(const char *path, const void *data, size_t size, int *error = nullptr);

// Whether a file can be made in the folder now, as a save makes its temporary there: one is made and removed again
// (without a name where the file system allows it). Permissions, access lists, a read-only mount and a missing
// folder all count as they count for a save.
bool CanCreateFilesIn(const char *folder);

// Removes the temporaries of ReplaceFileContents and CreateFileContents (".qvwrite.<pid>.<n>", decimal numbers, regular
// files only) from `folder` whose writing process no longer runs, and those with this process's own number while it has
// not made one itself (a killed run in the same PID namespace had that number). Any other name stays, and so does a
// file whose process runs or cannot be checked. Returns the number removed.
unsigned RemoveStaleTemporaries(const char *folder);

} // namespace Platform
} // namespace QV
