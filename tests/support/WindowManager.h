// Whether a window manager runs on an X display, for the tests that start one beside the program under Xvfb: a
// manager that has taken the screen names itself on the root window (_NET_SUPPORTING_WM_CHECK), which is also where
// the program looks for one.
#pragma once

#include <string>

namespace TestX {

// Whether a window manager has named itself on the display's root window.
bool HasWindowManager(const std::string &display);
// Waits up to `seconds` for a window manager to name itself there; true when one did.
bool WaitForWindowManager(const std::string &display, int seconds);

} // namespace TestX
