// Whole files, folders and file types over the C library and the platform's file services.

#include "foundation/Files.h"

#include "foundation/PathBuilder.h"
#include "foundation/StringHash.h"
#include "platform/Paths.h"

#include <cstdio>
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

bool WriteTextFile(const StringDyn &text, const char *path) {
    if (path == nullptr)
        return false;
    return Platform::ReplaceFileContents(path, text.c_str(), text.GetLength());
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

unsigned RemoveStaleWriteTemporaries(const char *folder) {
    if (folder == nullptr || folder[0] == '\0')
        return 0;
    return Platform::RemoveStaleTemporaries(folder);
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

// The copy name of the given place: path + ".bad" for 0, path + ".bad.<index>" after it.
static void DamagedCopyName(const char *path, unsigned index, StringDyn &out) {
    out.Assign(path);
    out.Append(".bad");
    if (index != 0)
        out.AppendPrintf(".%u", index);
}

bool MoveDamagedAside(const char *path, StringDyn *movedTo) {
    if (movedTo)
        movedTo->Clear();
    if (path == nullptr || path[0] == '\0')
        return false;
    StringDyn aside;
    for (unsigned i = 0; i < kMaxDamagedCopies; ++i) {
        DamagedCopyName(path, i, aside);
        const Platform::RenameResult result = Platform::RenameNoReplace(path, aside.c_str());
        if (result == Platform::Rename_Done) {
            if (movedTo)
                movedTo->AssignString(aside);
            return true;
        }
        // Only a taken name moves on to the next one (whatever is there, a dangling link included); any other
        // failure would fail the same way again.
        if (result != Platform::Rename_NameTaken)
            return false;
    }

    // Every name is taken. Copies fill the names in order, so ".bad" is the oldest: it gives way, each later copy
    // moves one name down, and the file takes the last name. Otherwise the damaged file would stay in place and
    // no later run could save over it. remove() takes a file, a link or an empty folder, never a folder's files.
    DamagedCopyName(path, 0, aside);
    if (std::remove(aside.c_str()) != 0)
        return false;
    StringDyn from;
    unsigned freed = 0; // the name that is free now
    for (unsigned i = 1; i < kMaxDamagedCopies; ++i) {
        DamagedCopyName(path, i, from);
        DamagedCopyName(path, i - 1, aside);
        if (Platform::RenameNoReplace(from.c_str(), aside.c_str()) != Platform::Rename_Done)
            break; // that copy stays where it is; the file takes the name freed before it
        freed = i;
    }
    DamagedCopyName(path, freed, aside);
    if (Platform::RenameNoReplace(path, aside.c_str()) != Platform::Rename_Done)
        return false;
    if (movedTo)
        movedTo->AssignString(aside);
    return true;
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
