// Whether a window manager has taken an X display, read from the root window's _NET_SUPPORTING_WM_CHECK.
#include "WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <unistd.h>

namespace TestX {

// Opens a fresh connection on every call and closes it before returning, so each poll sees the
// server as it is now; a display that cannot be opened counts as having no manager.
bool HasWindowManager(const std::string &display) {
    Display *connection = XOpenDisplay(display.c_str());
    if (!connection)
        return false;
    bool found = false;
    // With only_if_exists True, an atom never interned on the server means no client can have set
    // the property, so the answer stays false without a property read.
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", True);
    if (check != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char *data = nullptr;
        // Reads at most one item of type WINDOW; a manager counts only when the property exists
        // with that type and holds exactly one item.
        found = XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, XA_WINDOW, &type,
                                   &format, &count, &remaining, &data) == Success &&
                type == XA_WINDOW && count == 1;
        if (data)
            XFree(data);
    }
    XCloseDisplay(connection);
    return found;
}

// Polls every 10 ms; the deadline is checked only after a failed poll, so even seconds 0 makes one
// check.
bool WaitForWindowManager(const std::string &display, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!HasWindowManager(display)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        usleep(10000);
    }
    return true;
}

} // namespace TestX
