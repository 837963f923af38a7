// Whole-file reading and writing, folder creation and listing, file types and the user's folders.
// Every loader, the settings, tutorials and leaderboards read and save through these; nothing streams.
#pragma once

#include "foundation/Array.h"
#include "foundation/Refcounting.h"
#include "foundation/String.h"
#include "foundation/Vector.h"

#include <cstdint>
#include <cstdio>

namespace QV {

// File type codes, from the first three letters of the extension.
enum FileType {
    FileType_Unknown = 0,
    FileType_Png = 1,
    FileType_Dds = 2,
    FileType_Jpeg = 3, // jpg and every extension beginning with jpe
    FileType_Pdf = 4,
    FileType_Mp3 = 5,
    FileType_Ogg = 6,
    FileType_Mod = 7,
    FileType_Wav = 8,
    FileType_Mp4 = 9, // mp4, m4v
    FileType_Pfx = 10,
    FileType_Vox = 11
};

// A whole file in memory. Two NUL bytes follow the last byte, so text can be parsed in place.
class FileData : public RefCounting {
public:
    // Reads the file `name` in the folder of `kind` (PathBuilder). An unreadable or empty file leaves the data empty.
    FileData(const char *name, int kind);
    ~FileData() override = default;

    unsigned char *GetData() { return m_data.Data(); }
    const unsigned char *GetData() const { return m_data.Data(); }
    unsigned GetSize() const { return m_data.Size(); }
    const StringDyn &GetName() const { return m_name; }
    const StringDyn &GetPath() const { return m_path; }
    uint32_t GetType() const { return m_type; }

private:
    std_vector<unsigned char> m_data;
    StringDyn m_name;
    StringDyn m_path;
    uint32_t m_type = FileType_Unknown;
};

// The whole file as text. A file that starts with a UTF-16 byte-order mark (FF FE little-endian, FE FF
// big-endian) is narrowed to its low-order bytes, one character per 16-bit unit. False and an empty string when
// the path is null, the file is missing, not a regular file, empty, or cannot be read.
bool ReadTextFile(const char *path, StringDyn &out);

// The most that the program reads whole of one of its own data files (settings, locale tables, layouts and the
// files they include, resource lists, leaderboards): far above what such a file holds, far below what would stall
// the start or fill memory.
inline constexpr uint64_t kMaxDataFileBytes = uint64_t(4) << 20;

// ReadTextFile for the program's own data files: a file larger than maxBytes is refused like an unreadable one
// (false and an empty string) without being read, and *tooLarge (when given) tells the two apart. Callers pass
// kMaxDataFileBytes unless their data need less.
bool ReadTextFileCapped(const char *path, StringDyn &out, uint64_t maxBytes, bool *tooLarge = nullptr);

// Replaces the file with the string's bytes (no NUL). The old file stays intact unless the whole new text was
// written and flushed. False on any failure or a null path; the errno of the call that failed then goes into *error
// (when given).
bool WriteTextFile(const StringDyn &text, const char *path, int *error = nullptr);

// Why a save of a data file failed, in the terms the game tells the player.
enum SaveFailure {
    SaveFailure_None = 0,
    SaveFailure_DiskFull = 1,       // no space left on the device, or the user's disk quota used up
    SaveFailure_NotWritable = 2,    // the file's folder cannot take it: permissions, a read-only mount, a file or
                                    // nothing where the folder should be
    SaveFailure_CopyNamesTaken = 3, // a file of an older format could not be kept beside it: every copy name is taken
    SaveFailure_FileKept = 4,       // the file is one this run could not read and keeps as it is
    SaveFailure_Other = 5,          // any other error of the system (the errno tells which)
};

// The SaveFailure of a failed write's errno.
SaveFailure SaveFailureOf(int error);

// The last save of one data file: why it failed (SaveFailure_None when it did not), the errno of the call that failed
// (0 when no system call did) and the file's path.
struct SaveOutcome {
    SaveFailure failure = SaveFailure_None;
    int error = 0;
    StringDyn path;

    void Set(SaveFailure why, int errorNumber, const char *file) {
        failure = why;
        error = errorNumber;
        path.Assign(file);
    }
    bool Failed() const { return failure != SaveFailure_None; }
};

// One line on the error stream for a save that failed: "<path>: not saved: <the system's words for error>", or with
// `detail` in place of those words when given. A save failing at quit is said nowhere else.
void ReportSaveFailure(const char *path, int error, const char *detail = nullptr);

// Reads the file `name` in the folder of `kind` (PathKind_AsIs: the name unchanged) into a new buffer of size + 2
// bytes whose last two bytes are NUL. The buffer comes from malloc, or from new[] when allocateWithNew is set; the
// caller frees it the same way. On failure (missing or empty file, short read) data is null and size 0.
bool ReadWholeFile(const char *name, unsigned char *&data, unsigned &size, int kind, bool allocateWithNew = false);

// ReadWholeFile that refuses a file larger than maxBytes (data null, size 0) without reading it; *tooLarge (when
// given) is set for such a file.
bool ReadWholeFileCapped(const char *name, unsigned char *&data, unsigned &size, int kind, uint64_t maxBytes,
                         bool *tooLarge = nullptr, bool allocateWithNew = false);

// Removes from `folder` the temporary files that a save killed part-way left behind: only names of the pattern
// ".qvwrite.<pid>.<n>" (decimal numbers) whose process no longer runs; a running writer's file stays. A damaged
// file that a move aside (MoveDamagedAside) killed part-way left under its private name is not removed but filed
// among that file's damaged copies, with one line on the error stream. Names that carry this process's own number
// count as left behind too while this process has made none of that kind (in a PID namespace every start of the
// program gets the same number). The program calls it at start-up, before its first load and save (PathBuilder
// does so for the user folders). Returns the number of files removed.
unsigned RemoveStaleWriteTemporaries(const char *folder);

// Replaces the file `name` in the folder of `kind` with the given bytes, as WriteTextFile does.
bool WriteWholeFile(const char *name, const void *data, unsigned size, int kind);

// The type code of a file name (FileType); case does not matter.
uint32_t GetFileType(const char *name);

// The entries of a folder, in the order the system lists them and unfiltered ("." and ".." included). With the
// prefix each entry is the folder, a '/' unless the folder already ends in '/' or '\', and the name. The array
// is cleared first; false (and an empty array) when the folder cannot be opened.
bool ListFolder(const char *folder, Array<StringDyn *, DeletePolicy_Delete> &out, bool withPrefix);

// Creates the folder part of `path` (everything before its last separator; a path without one names the folder
// itself) with all missing parents; both '/' and '\' separate. Relative paths count from the working folder at the
// first call. An existing folder is success.
bool CreateFolder(const char *path);
// Creates the folder that the file path lies in.
bool CreateFolderForPath(const char *filePath);
// Whether a save could make its files in the folder now: permissions, a read-only mount and a missing folder all
// count. A file is made there and removed again to find out.
bool IsFolderWritable(const char *folder);

// True when the file exists and may be read.
bool FileExists(const char *path);
// Why a data file did not load, for the loaders that must not save over a file they could not read.
enum FileState {
    FileState_Missing = 0,    // nothing at the path
    FileState_Empty = 1,      // an empty regular file
    FileState_Readable = 2,   // a regular file with data that may be read
    FileState_Unreadable = 3, // something is there but cannot be read as a file (no permission, a folder, a device)
};
FileState GetFileState(const char *path);

// The most copies of one damaged data file kept aside: path + ".bad", then ".bad.1" to ".bad.<kMax - 1>".
inline constexpr unsigned kMaxDamagedCopies = 10;

// Moves a damaged data file aside to path + ".bad", ".bad.1", …, so that the next save does not destroy the only
// copy. The names run from the oldest copy to the newest: the file takes the name after the highest one in use;
// when that is the last name, the copies first move down into any gaps (a copy a player deleted, a rotation cut
// short), and only when every name holds a copy does the oldest (".bad") give way, so the newest copies are the
// ones kept. Anything at a name (a file, a folder, a symbolic link, dangling or not) is a copy. The file first
// moves to a private name beside it (".qvaside.<pid>.<n>.<name>"), and nothing is removed before it is there: a
// file that is gone leaves every copy in place. The name used goes into movedTo (when given). False, with the file
// where it was and no copy removed, when it cannot be moved (no permission, the file gone) or, with every name
// taken, no copy's name can be freed (a folder with files in it at ".bad").
bool MoveDamagedAside(const char *path, StringDyn *movedTo = nullptr);

// What KeepOriginalCopy did.
enum KeepCopyResult {
    KeepCopy_Kept = 0,        // the copy is now beside the file
    KeepCopy_AlreadyKept = 1, // a copy of the same bytes is there already (an earlier save's); left as it is
    KeepCopy_Failed = 2,      // no copy: the file is missing, larger than maxBytes or unreadable, or the write
                              // failed
    KeepCopy_NamesTaken = 3,  // no copy: all kMaxOriginalCopies copy names are taken by other contents
};

// The most names tried for the copy of an older-format file: path + ".v1", then ".v1.1" to ".v1.<kMax - 1>". A
// player keeps one copy per older file, so every name taken means a folder filled on purpose; the cap keeps a save
// over such a folder from trying names without end.
inline constexpr unsigned kMaxOriginalCopies = 100;

// Before a save first replaces a data file of an older format, keeps the file's bytes as they are under
// path + ".v1", beside it as its damaged copies are (path + ".bad"): what the older format could not tell from
// damage stays in a copy. Anything at a copy's name is never replaced: when ".v1" holds other contents (the copy of
// an earlier older file, or something a player put there) the file goes to the first free name of ".v1.1",
// ".v1.2", … (past ".v1.9" too, up to kMaxOriginalCopies names); when a name holds the same bytes the file is kept
// already and nothing is written. The copy is whole and
// flushed to disk before this returns, so a save killed after it leaves both files. The name it is kept under goes
// into keptAs (when given; for a failure the last name tried). For KeepCopy_Failed the errno of the call that failed
// goes into *error (when given; 0 when the file was missing, too large or unreadable).
KeepCopyResult KeepOriginalCopy(const char *path, uint64_t maxBytes, StringDyn *keptAs = nullptr, int *error = nullptr);

// Prints one line on the error stream naming the file and what is wrong with it: how a player or a modder learns
// that a data or resource file was refused, kept, or could not be used.
void ReportFileProblem(const char *path, const char *problem);

// ReportFileProblem for a file that a loader could not use, worded from what is at its path: "<what> missing",
// "<what> cannot be read", or "<what> damaged" followed by damagedDetail (such as ": not a PNG"); consequence (such
// as ": every text stays empty") follows each of them. An empty file counts as damaged unless emptyNamed is set:
// then it is "<what> empty". Returns the state found, for callers that act on it.
FileState ReportUnusableFile(const char *path, const char *what, const char *damagedDetail = "",
                             const char *consequence = "", bool emptyNamed = false);

// The file's modification time in seconds since 1970; 0 when it cannot be read.
int64_t GetFileModifiedTime(const char *path);
// The size of an open file; 0 when it cannot be read.
uint64_t GetOpenFileSize(FILE *file);

// Cuts the path after its last '/' or '\' (the separator stays); a path without one becomes empty.
void StripFileName(StringDyn &path);
// The text after the last '/' or '\' of the path (all of it when there is none).
const char *GetFileNamePart(const char *path);

// The user's login name. False and an empty string on failure.
bool GetUserName(StringDyn &out);
// The folder for per-user application data, ending in '/'. When there is none: "./" and false.
bool GetUserDataFolder(StringDyn &out);

} // namespace QV
