// Small services of the desktop the game runs on: opening a web page in the user's browser (layout links, the
// leaderboard pages) and the flag that tells the host whether the display may go to sleep.
#pragma once

#include <cstdint>

namespace QV {

// Opens the address in the browser when it is not empty and the network is reachable (IsOnline with the default
// probe). Only http:// and https:// addresses are handed on; anything else is ignored. Reports nothing.
void OpenURL(const char *url);

// Whether the display may go to sleep (1 at start). The host keeps the display awake while it is 0.
uint8_t IsScreenSleepAllowed();
void SetScreenSleepAllowed(uint8_t allowed);

} // namespace QV
