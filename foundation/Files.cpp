// Whole files, folders and file types over the C library and the platform's file services.

#include "foundation/Files.h"

#include "foundation/PathBuilder.h"
#include "foundation/StringHash.h"
#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace QV {

namespace {

// The largest file that fits a u32 size with the two NUL bytes behind it.
constexpr uint64_t kMaxWholeFile = 0xFFFFFFFFull - 2;

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

const char *FindLastSeparator(const char *path) {
    const char *last = nullptr;
    for (const char *p = path; *p; ++p)
        if (IsSeparator(*p))
            last = p;
    return last;
}

void FreeBuffer(unsigned char *data, bool allocatedWithNew) {
    if (allocatedWithNew)
        delete[] data;
    else
        free(data);
}

// Reads `size` bytes from `file` into `text`. False (text untouched beyond its storage) on a short read.
bool ReadInto(FILE *file, StringDyn &text, uint64_t size) {
    if (size == 0) {
        text.Clear();
        return true;
    }
    if (size > kMaxWholeFile || text.Reserve(unsigned(size)) != size)
        return false;
    if (fread(text.GetBuffer(), 1, size_t(size), file) != size_t(size))
        return false;
    text.SetLength(unsigned(size));
    return true;
}

} // namespace

FileData::FileData(const char *name, int kind) : m_name(name) {
    m_path.AssignString(PathBuilder::Instance().GetPath(name, kind));
    m_type = GetFileType(name);
    unsigned char *data = nullptr;
    unsigned size = 0;
    if (ReadWholeFile(m_path.c_str(), data, size, PathKind_AsIs, false))
        m_data.Attach(data, size); // the two NUL bytes stay behind the end of the vector
}

// The protected container ends in "QVTXT1+" and one more character, '+' or '-'.
static bool EndsWithContainerMarker(const StringDyn &text) {
    return text.EndsWith("QVTXT1++") || text.EndsWith("QVTXT1+-");
}

bool ReadTextFile(const char *path, StringDyn &out) {
    return ReadTextFileCapped(path, out, kMaxWholeFile);
}

bool ReadTextFileCapped(const char *path, StringDyn &out, uint64_t maxBytes, bool *tooLarge) {
    out.Clear();
    if (tooLarge)
        *tooLarge = false;
    if (path == nullptr)
        return false;
    uint64_t size = 0;
    FILE *file = Platform::OpenRegularFile(path, size);
    if (file == nullptr)
        return false;
    if (size > maxBytes) {
        fclose(file);
        if (tooLarge)
            *tooLarge = true;
        return false;
    }

    bool ok = size > 0 && ReadInto(file, out, size);
    fclose(file);
    if (!ok) {
        out.Clear();
        return false;
    }

    // A byte-order mark makes the file UTF-16, unless the text is a protected container: its scrambled body may
    // begin with the same two bytes, and narrowing would ruin it.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(out.c_str());
    int utf16 = 0; // 1 little-endian, 2 big-endian
    if (out.GetLength() >= 2 && !EndsWithContainerMarker(out)) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE)
            utf16 = 1;
        else if (bytes[0] == 0xFE && bytes[1] == 0xFF)
            utf16 = 2;
    }
    if (utf16) {
        // One character per 16-bit unit: its low-order byte. A trailing odd byte is not a unit and is dropped.
        char *text = out.GetBuffer();
        unsigned units = (out.GetLength() - 2) / 2;
        unsigned low = utf16 == 1 ? 2 : 3;
        for (unsigned i = 0; i < units; ++i)
            text[i] = text[2 * i + low];
        out.SetLength(units);
        if (units == 0)
            out.Clear();
    }
    return true;
}

bool WriteTextFile(const StringDyn &text, const char *path, int *error) {
    if (path == nullptr) {
        if (error)
            *error = EINVAL;
        return false;
    }
    return Platform::ReplaceFileContents(path, text.c_str(), text.GetLength(), error);
}

SaveFailure SaveFailureOf(int error) {
    switch (error) {
    case 0:
        return SaveFailure_None;
    case ENOSPC:
    case EDQUOT:
        return SaveFailure_DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case ENOENT:
    case EISDIR:
        return SaveFailure_NotWritable;
    default:
        return SaveFailure_Other;
    }
}

void ReportSaveFailure(const char *path, int error, const char *detail) {
    StringDyn problem("not saved: ");
    if (detail)
        problem.Append(detail);
    else
        problem.Append(error != 0 ? strerror(error) : "the write failed");
    ReportFileProblem(path, problem.c_str());
}

bool ReadWholeFile(const char *name, unsigned char *&data, unsigned &size, int kind, bool allocateWithNew) {
    return ReadWholeFileCapped(name, data, size, kind, kMaxWholeFile, nullptr, allocateWithNew);
}

bool ReadWholeFileCapped(const char *name, unsigned char *&data, unsigned &size, int kind, uint64_t maxBytes,
                         bool *tooLarge, bool allocateWithNew) {
    data = nullptr;
    size = 0;
    if (tooLarge)
        *tooLarge = false;
    if (name == nullptr)
        return false;
    const char *path = kind == PathKind_AsIs ? name : PathBuilder::Instance().GetPath(name, kind).c_str();

    uint64_t fileSize = 0;
    FILE *file = Platform::OpenRegularFile(path, fileSize);
    if (file == nullptr)
        return false;
    if (fileSize > maxBytes && tooLarge)
        *tooLarge = true;
    if (fileSize == 0 || fileSize > kMaxWholeFile || fileSize > maxBytes) {
        fclose(file);
        return false;
    }

    size_t total = size_t(fileSize) + 2;
    unsigned char *buffer =
        allocateWithNew ? new (std::nothrow) unsigned char[total] : static_cast<unsigned char *>(malloc(total));
    if (buffer == nullptr) {
        fclose(file);
        return false;
    }
    bool ok = fread(buffer, 1, size_t(fileSize), file) == size_t(fileSize);
    fclose(file);
    if (!ok) {
        FreeBuffer(buffer, allocateWithNew);
        return false;
    }
    buffer[fileSize] = 0;
    buffer[fileSize + 1] = 0;
    data = buffer;
    size = unsigned(fileSize);
    return true;
}

bool WriteWholeFile(const char *name, const void *data, unsigned size, int kind) {
    if (name == nullptr)
        return false;
    const char *path = kind == PathKind_AsIs ? name : PathBuilder::Instance().GetPath(name, kind).c_str();
    return Platform::ReplaceFileContents(path, data, size);
}

static void FileStaleAsides(const char *folder);

unsigned RemoveStaleWriteTemporaries(const char *folder) {
    if (folder == nullptr || folder[0] == '\0')
        return 0;
    const unsigned removed = Platform::RemoveStaleTemporaries(folder);
    FileStaleAsides(folder);
    return removed;
}

uint32_t GetFileType(const char *name) {
    if (name == nullptr)
        return FileType_Unknown;
    const char *dot = strrchr(name, '.');
    if (dot == nullptr)
        return FileType_Unknown;
    // Only the first three letters count, folded to one case: "jpeg" is "jpe", "PNG" is "png".
    switch (StringHashNoCase(dot + 1, 3)) {
    case StringHashNoCase("png"):
        return FileType_Png;
    case StringHashNoCase("dds"):
        return FileType_Dds;
    case StringHashNoCase("jpg"):
    case StringHashNoCase("jpe"):
        return FileType_Jpeg;
    case StringHashNoCase("pdf"):
        return FileType_Pdf;
    case StringHashNoCase("mp3"):
        return FileType_Mp3;
    case StringHashNoCase("ogg"):
        return FileType_Ogg;
    case StringHashNoCase("mod"):
        return FileType_Mod;
    case StringHashNoCase("wav"):
        return FileType_Wav;
    case StringHashNoCase("mp4"):
    case StringHashNoCase("m4v"):
        return FileType_Mp4;
    case StringHashNoCase("pfx"):
        return FileType_Pfx;
    case StringHashNoCase("vox"):
        return FileType_Vox;
    default:
        return FileType_Unknown;
    }
}

bool ListFolder(const char *folder, Array<StringDyn *, DeletePolicy_Delete> &out, bool withPrefix) {
    out.Clear();
    std::vector<std::string> names;
    if (!Platform::ListFolderEntries(folder, names))
        return false;
    size_t folderLength = strlen(folder);
    bool needsSeparator = folderLength == 0 || !IsSeparator(folder[folderLength - 1]);
    for (const std::string &name : names) {
        StringDyn *entry = new (std::nothrow) StringDyn;
        if (entry == nullptr)
            break;
        if (withPrefix) {
            entry->Assign(folder);
            if (needsSeparator)
                entry->AppendChar('/');
        }
        entry->AppendBuffer(name.data(), name.size());
        if (out.Add(entry) == 0) {
            delete entry;
            break;
        }
    }
    return true;
}

bool CreateFolder(const char *path) {
    // Relative paths are resolved against the folder the program started in, even if it changes later.
    static StringDyn startFolder;
    static bool haveStartFolder = false;
    if (!haveStartFolder) {
        std::string cwd;
        if (Platform::GetWorkingFolder(cwd))
            startFolder.Assign(cwd.c_str());
        haveStartFolder = true;
    }
    if (path == nullptr || path[0] == '\0')
        return false;

    StringDyn folder(path);
    char *text = folder.GetBuffer();
    for (unsigned i = 0; i < folder.GetLength(); ++i)
        if (text[i] == '\\')
            text[i] = '/';
    // Everything behind the last separator is a file name (or nothing, for a trailing separator).
    folder.TruncateAtLast('/');
    if (folder.GetLength() == 0)
        return path[0] == '/' || path[0] == '\\'; // the root folder always exists

    if (folder.c_str()[0] != '/' && startFolder.GetLength() != 0) {
        folder.Insert(0, "/");
        folder.Insert(0, startFolder.c_str());
    }
    return Platform::MakeFolders(folder.c_str());
}

bool CreateFolderForPath(const char *filePath) {
    if (filePath == nullptr)
        return false;
    StringDyn folder(filePath);
    char *text = folder.GetBuffer();
    for (unsigned i = 0; i < folder.GetLength(); ++i)
        if (text[i] == '\\')
            text[i] = '/';
    // A bare file name lies in the working folder, which exists.
    if (!folder.TruncateAfterLast('/'))
        return true;
    return CreateFolder(folder.c_str());
}

bool IsFolderWritable(const char *folder) {
    return Platform::CanCreateFilesIn(folder);
}

bool FileExists(const char *path) {
    return Platform::IsReadable(path);
}

FileState GetFileState(const char *path) {
    switch (Platform::GetPathState(path)) {
    case Platform::PathState_Missing:
        return FileState_Missing;
    case Platform::PathState_Empty:
        return FileState_Empty;
    case Platform::PathState_Readable:
        return FileState_Readable;
    default:
        return FileState_Unreadable;
    }
}

// The copy name of an older-format file: path + ".v1" for 0, path + ".v1.<index>" after it.
static void OriginalCopyName(const char *path, unsigned index, StringDyn &out) {
    out.Assign(path);
    out.Append(".v1");
    if (index != 0)
        out.AppendPrintf(".%u", index);
}

// Whether the file at path holds exactly these bytes. A larger file is refused before it is read, so a folder full of
// large files at the copy names costs no more than reading one file's size from each.
static bool HoldsBytes(const char *path, const unsigned char *data, unsigned size) {
    unsigned char *held = nullptr;
    unsigned heldSize = 0;
    if (!ReadWholeFileCapped(path, held, heldSize, PathKind_AsIs, size))
        return false;
    const bool same = heldSize == size && (size == 0 || std::memcmp(held, data, size) == 0);
    FreeBuffer(held, false);
    return same;
}

KeepCopyResult KeepOriginalCopy(const char *path, uint64_t maxBytes, StringDyn *keptAs, int *error) {
    if (error)
        *error = 0;
    if (path == nullptr || path[0] == '\0')
        return KeepCopy_Failed;
    StringDyn copyName;
    OriginalCopyName(path, 0, copyName);
    if (keptAs)
        keptAs->AssignString(copyName);
    unsigned char *data = nullptr;
    unsigned size = 0;
    if (!ReadWholeFileCapped(path, data, size, PathKind_AsIs, maxBytes))
        return KeepCopy_Failed;
    // Past the loop without a copy, every name holds other contents.
    KeepCopyResult result = KeepCopy_NamesTaken;
    for (unsigned i = 0; i < kMaxOriginalCopies; ++i) {
        OriginalCopyName(path, i, copyName);
        if (keptAs)
            keptAs->AssignString(copyName);
        // A name another process takes between the look and the write is looked at as a taken one.
        if (!Platform::IsNameTaken(copyName.c_str())) {
            const Platform::RenameResult created = Platform::CreateFileContents(copyName.c_str(), data, size, error);
            if (created == Platform::Rename_Done) {
                result = KeepCopy_Kept;
                break;
            }
            if (created != Platform::Rename_NameTaken) {
                result = KeepCopy_Failed;
                break;
            }
        }
        // A save killed after the copy was made leaves the file and its copy: the next save finds it kept.
        if (HoldsBytes(copyName.c_str(), data, size)) {
            result = KeepCopy_AlreadyKept;
            break;
        }
    }
    FreeBuffer(data, false);
    return result;
}

// The copy name of the given place: path + ".bad" for 0, path + ".bad.<index>" after it.
static void DamagedCopyName(const char *path, unsigned index, StringDyn &out) {
    out.Assign(path);
    out.Append(".bad");
    if (index != 0)
        out.AppendPrintf(".%u", index);
}

// A damaged file leaves its name for one of its own beside it before any copy is touched:
// kAsidePrefix + "<process>.<n>." + the file's name. The start-up cleanup files such a name of a process that no
// longer runs among the copies; it never takes it for a save's temporary.
static constexpr char kAsidePrefix[] = ".qvaside.";

// Set once this process moved a damaged file to a private name of its own: until then a private name with its
// number is a killed earlier run's (in a PID namespace every start gets the same number).
static std::atomic<bool> g_madePrivateName{false};

// Reads the decimal number at p and moves past it; false for no digits or a number above 32 bits.
static bool ReadAsideNumber(const char *&p, uint32_t &value) {
    const char *start = p;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + uint64_t(*p - '0');
        if (v > 0xFFFFFFFFull)
            return false;
        ++p;
    }
    value = uint32_t(v);
    return p != start;
}

// The process and the damaged file's name of a private name; false for any other name.
static bool ParseAsideName(const char *name, uint32_t &process, const char *&fileName) {
    const size_t prefixLength = sizeof(kAsidePrefix) - 1;
    if (strncmp(name, kAsidePrefix, prefixLength) != 0)
        return false;
    const char *p = name + prefixLength;
    uint32_t counter = 0;
    if (!ReadAsideNumber(p, process) || *p++ != '.' || !ReadAsideNumber(p, counter) || *p++ != '.' || *p == '\0')
        return false;
    fileName = p;
    return true;
}

// Renames `from` (the damaged file at `path`, or a private name of it) to a private name of this process beside
// `path`. False, with nothing changed, when it cannot (`from` is gone, no permission): only one process ever wins
// a file this way.
static bool MoveToPrivateName(const char *from, const char *path, StringDyn &aside) {
    const char *name = GetFileNamePart(path);
    for (unsigned n = 0; n < 100; ++n) {
        aside.AssignBuffer(path, size_t(name - path));
        aside.AppendPrintf("%s%u.%u.%s", kAsidePrefix, unsigned(Platform::GetProcessNumber()), n, name);
        const Platform::RenameResult result = Platform::RenameNoReplace(from, aside.c_str());
        if (result == Platform::Rename_Done)
            return true;
        if (result != Platform::Rename_NameTaken)
            return false;
    }
    return false;
}

// Moves every copy down into the free names below it, keeping their order, and returns the first name after the
// last copy (kMaxDamagedCopies when every name holds one). A copy that cannot move stays where it is: all copies
// below it are older, so the names still run from the oldest to the newest.
static unsigned CloseDamagedCopyGaps(const char *path) {
    StringDyn from, to;
    unsigned next = 0;
    for (unsigned i = 0; i < kMaxDamagedCopies; ++i) {
        DamagedCopyName(path, i, from);
        if (!Platform::IsNameTaken(from.c_str()))
            continue;
        if (i != next) {
            DamagedCopyName(path, next, to);
            if (Platform::RenameNoReplace(from.c_str(), to.c_str()) != Platform::Rename_Done) {
                next = i + 1;
                continue;
            }
        }
        ++next;
    }
    return next;
}

// Renames the damaged file, already at its private name `aside`, to the name after the highest copy name in use.
// Names run from the oldest copy to the newest, whatever gaps a player or a kill left: a new copy goes after the
// newest, and when the last name is in use the copies first close their gaps; only when every name holds one
// does the oldest (".bad") give way. Each rename keeps the order, so a kill at any step loses no copy but the
// oldest. remove() takes a file, a link or an empty folder, never a folder's files.
static bool PlaceDamagedCopy(const char *path, const char *aside, StringDyn *movedTo) {
    StringDyn name;
    bool removedOldest = false;
    // Another process may take the chosen name in between; a few fresh looks settle it. The oldest copy gives way
    // once at most.
    for (unsigned attempt = 0; attempt < 4; ++attempt) {
        unsigned target = 0;
        for (unsigned i = kMaxDamagedCopies; i-- > 0;) {
            DamagedCopyName(path, i, name);
            if (Platform::IsNameTaken(name.c_str())) {
                target = i + 1;
                break;
            }
        }
        if (target == kMaxDamagedCopies)
            target = CloseDamagedCopyGaps(path);
        if (target == kMaxDamagedCopies) {
            DamagedCopyName(path, 0, name);
            if (removedOldest || std::remove(name.c_str()) != 0)
                return false;
            removedOldest = true;
            target = CloseDamagedCopyGaps(path);
            if (target == kMaxDamagedCopies)
                return false;
        }
        DamagedCopyName(path, target, name);
        const Platform::RenameResult result = Platform::RenameNoReplace(aside, name.c_str());
        if (result == Platform::Rename_Done) {
            if (movedTo)
                movedTo->AssignString(name);
            return true;
        }
        if (result != Platform::Rename_NameTaken)
            return false;
    }
    return false;
}

bool MoveDamagedAside(const char *path, StringDyn *movedTo) {
    if (movedTo)
        movedTo->Clear();
    if (path == nullptr || path[0] == '\0')
        return false;
    // First the file goes aside under its own name: from then on no step can lose it, so a copy may give way.
    StringDyn aside;
    g_madePrivateName = true;
    if (!MoveToPrivateName(path, path, aside))
        return false;
    if (PlaceDamagedCopy(path, aside.c_str(), movedTo))
        return true;
    // No name could be freed: the file goes back, and the caller keeps it where it was. Should even that fail
    // (something took its name meanwhile), the private name keeps it until the next start files it.
    Platform::RenameNoReplace(aside.c_str(), path);
    return false;
}

// Files the damaged copies that a move aside killed part-way left under a private name, oldest first.
static void FileStaleAsides(const char *folder) {
    Array<StringDyn *, DeletePolicy_Delete> entries;
    if (!ListFolder(folder, entries, true))
        return;
    struct Stale {
        int64_t modified;
        const StringDyn *aside;
    };
    std::vector<Stale> stale;
    for (unsigned i = 0; i < entries.GetCount(); ++i) {
        const StringDyn *entry = entries.At(i);
        uint32_t process = 0;
        const char *fileName = nullptr;
        if (!ParseAsideName(GetFileNamePart(entry->c_str()), process, fileName))
            continue;
        // The data folder's lock keeps other copies out, so a name with this process's number and none of its own
        // made yet can only be a killed run's.
        const bool left =
            process == Platform::GetProcessNumber() ? !g_madePrivateName.load() : !Platform::ProcessRuns(process);
        if (left)
            stale.push_back({GetFileModifiedTime(entry->c_str()), entry});
    }
    std::sort(stale.begin(), stale.end(), [](const Stale &a, const Stale &b) {
        return a.modified != b.modified ? a.modified < b.modified : strcmp(a.aside->c_str(), b.aside->c_str()) < 0;
    });
    StringDyn path, aside, movedTo;
    for (const Stale &s : stale) {
        const char *name = GetFileNamePart(s.aside->c_str());
        uint32_t process = 0;
        const char *fileName = nullptr;
        ParseAsideName(name, process, fileName);
        path.AssignBuffer(s.aside->c_str(), size_t(name - s.aside->c_str()));
        path.Append(fileName);
        // Claimed first under this process's own private name: of two programs starting at once, one files it.
        // Should the filing fail, the claimed name keeps it for the start after this run.
        if (!MoveToPrivateName(s.aside->c_str(), path.c_str(), aside) ||
            !PlaceDamagedCopy(path.c_str(), aside.c_str(), &movedTo))
            continue;
        StringDyn problem("damaged; a run that ended while moving it aside left it at ");
        problem.Append(name);
        problem.Append(", now moved aside to ");
        problem.AppendString(movedTo);
        ReportFileProblem(path.c_str(), problem.c_str());
    }
}

void ReportFileProblem(const char *path, const char *problem) {
    std::fprintf(stderr, "%s: %s\n", path ? path : "(no file)", problem ? problem : "cannot be used");
    std::fflush(stderr);
}

FileState ReportUnusableFile(const char *path, const char *what, const char *damagedDetail, const char *consequence,
                             bool emptyNamed) {
    const FileState state = GetFileState(path);
    StringDyn problem(what ? what : "file");
    switch (state) {
    case FileState_Missing:
        problem.Append(" missing");
        break;
    case FileState_Unreadable:
        problem.Append(" cannot be read");
        break;
    case FileState_Empty:
        if (emptyNamed) {
            problem.Append(" empty");
            break;
        }
        [[fallthrough]];
    default:
        problem.Append(" damaged");
        problem.Append(damagedDetail ? damagedDetail : "");
        break;
    }
    problem.Append(consequence ? consequence : "");
    ReportFileProblem(path, problem.c_str());
    return state;
}

int64_t GetFileModifiedTime(const char *path) {
    return Platform::GetModifiedTime(path);
}

uint64_t GetOpenFileSize(FILE *file) {
    uint64_t size = 0;
    return Platform::GetRegularFileSize(file, size) ? size : 0;
}

void StripFileName(StringDyn &path) {
    const char *last = FindLastSeparator(path.c_str());
    if (last == nullptr)
        path.Clear();
    else
        path.SetLength(unsigned(last - path.c_str()) + 1);
}

const char *GetFileNamePart(const char *path) {
    if (path == nullptr)
        return nullptr;
    const char *last = FindLastSeparator(path);
    return last ? last + 1 : path;
}

bool GetUserName(StringDyn &out) {
    std::string name;
    if (!Platform::GetLoginName(name)) {
        out.Clear();
        return false;
    }
    out.Assign(name.c_str());
    return true;
}

bool GetUserDataFolder(StringDyn &out) {
    std::string root;
    if (!Platform::GetUserDataRoot(root)) {
        out.Assign("./");
        return false;
    }
    out.Assign(root.c_str());
    return true;
}

} // namespace QV
