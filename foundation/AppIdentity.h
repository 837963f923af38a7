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

// The container key is 38 characters and must never change: every protected file the game has written (such as
// leaderboards.dat) can only be read back with the same key.
inline constexpr AppIdentityTable AppIdentity = {
    "Hollowmere", "Skimwing", 1.7777778f, 1, "hollowmere/skimwing/container/key-0001", "", "", "",
};

} // namespace QV
