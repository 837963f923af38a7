// The game window's own requests to the X server beside SDL's: its place, its frame and the window manager's
// properties. The window tree may change under them at any time (a window manager that ends or is replaced destroys
// the frames it made), and Xlib's default answer to an error is to end the program, so each of them runs with an
// error trap in place and reports a failed request as not known now.
#pragma once

#include "platform/WindowPlacer.h"

#include <X11/Xlib.h>

namespace QV {
namespace Platform {

// Catches the X errors of the requests made while it lives: it puts a handler of its own in place, and on End (or
// when it goes) waits for the server's answers (XSync), so that every error of those requests has come, and puts the
// previous handler back. Traps may nest (the outermost one does the work). Main thread only, as all of SDL's video.
class XErrorTrap {
public:
    explicit XErrorTrap(Display *display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;
    // Ends the trap; true when no error came.
    bool End();

private:
    Display *m_display;
    bool m_ended = false;
    bool m_outermost = false;
};

// Reads the window's named property when it holds `count` values of the given type, into `values` when not null
// (32-bit values only); false when it does not or the server could not answer.
bool ReadWindowProperty(Display *display, ::Window window, const char *name, Atom kind, unsigned long count,
                        long *values);
// Whether the window holds the named property with `count` values of the given type.
bool HasWindowProperty(Display *display, ::Window window, const char *name, Atom kind, unsigned long count);
// Whether a window manager runs: one that follows the desktop conventions names its check window on the root window,
// and that window still exists.
bool HasWindowManager(Display *display);
// The frame the window manager said it draws around the window (_NET_FRAME_EXTENTS: left, right, top, bottom);
// false when it said none.
bool ReadFrameExtents(Display *display, ::Window window, long extents[4]);
// Whether the window manager holds the window full screen (_NET_WM_STATE_FULLSCREEN in its _NET_WM_STATE).
bool IsManagerFullscreen(Display *display, ::Window window);
// Asks the window manager to say which frame it will draw around a window not yet shown (it answers by setting
// _NET_FRAME_EXTENTS on the window, in its own time).
void RequestFrameExtents(Display *display, ::Window window);
// Where the drawing area stands on the screen and how large it is; false while the window is not shown or when the
// server could not answer.
bool ReadDrawingAreaPlace(Display *display, ::Window window, int *x, int *y, int *width, int *height);
// How far the drawing area at (atX, atY) stands in from the outer top-left corner of the window as the screen shows
// it (its frame's, border included, where a window manager framed it); false when the window tree cannot be read.
bool ReadFrameOffset(Display *display, ::Window window, int atX, int atY, int *dx, int *dy);

// One look at the window for its placer, every request trapped: Failed when any request failed, the frame's offset
// and whether the manager framed the window read only for a place of the frame's corner.
PlaceLook LookAtWindowPlace(Display *display, ::Window window, bool frameCorner);

} // namespace Platform
} // namespace QV
