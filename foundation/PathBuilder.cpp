// Folder slots and path composition.

#include "foundation/PathBuilder.h"

#include "foundation/AppIdentity.h"
#include "foundation/Files.h"

namespace QV {

namespace {

const char *const kDefaultFolders[PathKind_Count] = {
    "./res/", "./docs/", "./tmp/", "./tmp/", "./", "./res/", "./tmp/", "./docs/", "",
};

bool IsKnownKind(int kind) {
    return kind >= 0 && kind < PathKind_Count;
}

} // namespace

PathBuilder &PathBuilder::Instance() {
    static PathBuilder instance;
    return instance;
}

PathBuilder::PathBuilder() {
    for (int i = 0; i < PathKind_Count; ++i)
        m_folders[i].Assign(kDefaultFolders[i]);

    StringDyn user;
    GetUserGameFolder(user);

    m_folders[PathKind_Docs].AssignString(user);
    m_folders[PathKind_Docs].Append("docs/");
    m_folders[PathKind_Tmp].AssignString(user);
    m_folders[PathKind_Tmp].Append("tmp/");
    m_folders[PathKind_Dat].AssignString(user);
    m_folders[PathKind_Dat].Append("dat/");

    CreateFolderForPath(m_folders[PathKind_Docs].c_str());
    CreateFolderForPath(m_folders[PathKind_Tmp].c_str());
    CreateFolderForPath(m_folders[PathKind_Dat].c_str());

    // Every save names its file through here, so this runs before the first one: what a killed save left behind
    // in the user folders goes.
    RemoveStaleWriteTemporaries(m_folders[PathKind_Docs].c_str());
    RemoveStaleWriteTemporaries(m_folders[PathKind_Tmp].c_str());
    RemoveStaleWriteTemporaries(m_folders[PathKind_Dat].c_str());
}

void PathBuilder::GetUserGameFolder(StringDyn &out) {
    // GetUserDataFolder falls back to "./" when there is no home, so the game folder is never empty.
    GetUserDataFolder(out);
    out.AppendPrintf("%s/%s/", AppIdentity.makerName, AppIdentity.displayName);
}

const StringDyn &PathBuilder::GetFolder(int kind) const {
    return IsKnownKind(kind) ? m_folders[kind] : m_folders[PathKind_AsIs];
}

const StringDyn &PathBuilder::GetPath(const char *name, int kind) {
    return GetSubPath(nullptr, name, kind);
}

const StringDyn &PathBuilder::GetSubPath(const char *subFolder, const char *name, int kind) {
    // Callers may pass the previous result back in (a composed path used with PathKind_AsIs); composing into the
    // scratch would then overwrite the name while it is being read.
    const char *scratch = m_scratch.c_str();
    const char *scratchEnd = scratch + m_scratch.GetLength() + 1;
    bool subAliases = subFolder && subFolder >= scratch && subFolder < scratchEnd;
    bool nameAliases = name && name >= scratch && name < scratchEnd;
    if (subAliases || nameAliases) {
        StringDyn sub(subFolder), file(name);
        m_scratch.AssignString(GetFolder(kind));
        m_scratch.Append(subFolder ? sub.c_str() : nullptr);
        m_scratch.Append(name ? file.c_str() : nullptr);
        return m_scratch;
    }
    m_scratch.AssignString(GetFolder(kind));
    m_scratch.Append(subFolder);
    m_scratch.Append(name);
    return m_scratch;
}

} // namespace QV
