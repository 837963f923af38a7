// Turns a folder kind and a file name into a path. Every file the framework reads or writes is named this way:
// assets relative to the working folder, saved state in the per-user data folder.
#pragma once

#include "foundation/String.h"

namespace QV {

// The folder slots. Paths use '/' on this system.
enum PathKind {
    PathKind_Res = 0,  // "./res/": resource list, layouts, locale files, included files
    PathKind_Docs = 1, // the user folder + "docs/"
    PathKind_Tmp = 2,  // the user folder + "tmp/"
    PathKind_Tmp2 = 3, // "./tmp/"
    PathKind_App = 4,  // "./"
    PathKind_Res2 = 5, // "./res/"
    PathKind_Tmp3 = 6, // "./tmp/"
    PathKind_Dat = 7,  // the user folder + "dat/": settings, tutorials, leaderboards
    PathKind_AsIs = 8, // "": the name is used unchanged
    PathKind_Count = 9
};

class PathBuilder {
public:
    // The one instance, created on first use; creating it creates the user folders and removes the temporaries
    // that killed saves left in them.
    static PathBuilder &Instance();

    // Slot folder + name in the scratch string. The reference stays valid, but the next composition overwrites
    // the text: callers copy it or use it at once. An unknown kind counts as PathKind_AsIs.
    const StringDyn &GetPath(const char *name, int kind);
    // Slot folder + sub-folder (when not null) + name.
    const StringDyn &GetSubPath(const char *subFolder, const char *name, int kind);

    // The folder of a slot (empty for an unknown kind).
    const StringDyn &GetFolder(int kind) const;

    // The game's own folder in the user's data folder, "<data root>/Hollowmere/Skimwing/", which holds the docs/,
    // tmp/ and dat/ slots: composed as the instance composes it, without building the instance or creating anything.
    static void GetUserGameFolder(StringDyn &out);

    PathBuilder(const PathBuilder &) = delete;
    PathBuilder &operator=(const PathBuilder &) = delete;

private:
    PathBuilder();
    ~PathBuilder() = default;

    StringDyn m_folders[PathKind_Count];
    StringDyn m_scratch;
};

} // namespace QV
