// The game's constant identity table: who made it, what it is called, its design aspect and orientation and the
// key of its protected text files. The framework reads it for the user folder, the window caption, the screen
// metrics, layout fitting and the container key.
#pragma once

namespace QV {

struct AppIdentityTable {
    const char *makerName;      // names the user data folder that holds the game's own folder
    const char *displayName;    // the game's folder inside the maker's, and the window caption
    float designAspect;         // design width / height
    int orientation;            // 1 = landscape
    const char *containerKey;   // key of the protected text container; the game sets it and never changes it
    const char *mobileBasePath; // the three folders of a mobile build; unused on the desktop
    const char *mobileCachePath;
    const char *mobileFilesPath;
};

inline constexpr AppIdentityTable AppIdentity = {
    "Hollowmere", "Skimwing", 1.7777778f, 1, "", "", "", "",
};

} // namespace QV
