// Browser hand-off and the display-sleep flag.

#include "foundation/Desktop.h"

#include "foundation/Connectivity.h"
#include "platform/Shell.h"

namespace QV {

namespace {

// Starts at 1, so the display may sleep until something stores 0; any other value is stored and
// returned as given.
uint8_t g_screenSleepAllowed = 1;

} // namespace

void OpenURL(const char *url) {
    // IsOnline probes the default host once and remembers the answer, so after a failed probe
    // every address is ignored until ResetOnlineState.
    if (url == nullptr || url[0] == '\0' || !IsOnline(nullptr))
        return;
    Platform::OpenUrlInBrowser(url);
}

uint8_t IsScreenSleepAllowed() {
    return g_screenSleepAllowed;
}

void SetScreenSleepAllowed(uint8_t allowed) {
    g_screenSleepAllowed = allowed;
}

} // namespace QV
