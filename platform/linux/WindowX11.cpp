// The game window's requests to the X server, each under an error trap (see WindowX11.h).
#include "platform/linux/WindowX11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace QV {
namespace Platform {

namespace {

int g_trapDepth = 0;
bool g_trapCaught = false;
XErrorHandler g_previousHandler = nullptr;

// Notes the error; the request that caused it is answered as failed by its caller.
int NoteXError(Display *, XErrorEvent *) {
    g_trapCaught = true;
    return 0;
}

} // namespace

XErrorTrap::XErrorTrap(Display *display) : m_display(display) {
    m_outermost = g_trapDepth++ == 0;
    if (m_outermost) {
        g_trapCaught = false;
        g_previousHandler = XSetErrorHandler(NoteXError);
    }
}

XErrorTrap::~XErrorTrap() {
    End();
}

bool XErrorTrap::End() {
    if (m_ended)
        return !g_trapCaught;
    m_ended = true;
    --g_trapDepth;
    // Every answer to the requests made so far comes in now, while the handler still notes it.
    XSync(m_display, False);
    const bool clean = !g_trapCaught;
    if (m_outermost)
        XSetErrorHandler(g_previousHandler);
    return clean;
}

bool ReadWindowProperty(Display *display, ::Window window, const char *name, Atom kind, unsigned long count,
                        long *values) {
    XErrorTrap trap(display);
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long held = 0, remaining = 0;
    unsigned char *data = nullptr;
    const bool found = XGetWindowProperty(display, window, property, 0, long(count), False, kind, &type, &format, &held,
                                          &remaining, &data) == Success &&
                       type == kind && held == count && data && (!values || format == 32);
    if (found && values) {
        // Xlib hands out 32-bit values as longs.
        const long *read = reinterpret_cast<const long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            values[i] = read[i];
    }
    if (data)
        XFree(data);
    return trap.End() && found;
}

bool HasWindowProperty(Display *display, ::Window window, const char *name, Atom kind, unsigned long count) {
    return ReadWindowProperty(display, window, name, kind, count, nullptr);
}

bool HasWindowManager(Display *display) {
    // The root names a window of the manager's own; a manager that ended (killed, or replaced by none) leaves the
    // root's property behind, naming a window that is gone.
    long check = 0;
    if (!ReadWindowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1, &check))
        return false;
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(display, ::Window(check), &attributes) != 0;
    return trap.End() && exists;
}

bool ReadFrameExtents(Display *display, ::Window window, long extents[4]) {
    return ReadWindowProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4, extents);
}

bool IsManagerFullscreen(Display *display, ::Window window) {
    XErrorTrap trap(display);
    const Atom property = XInternAtom(display, "_NET_WM_STATE", True);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (property == None || fullscreen == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long held = 0, remaining = 0;
    unsigned char *data = nullptr;
    bool found = false;
    // A window holds a few states; more than 64 are not looked at.
    if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &held, &remaining,
                           &data) == Success &&
        type == XA_ATOM && format == 32 && data) {
        // Xlib hands out 32-bit values as longs, as Atom is.
        const Atom *states = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < held; ++i)
            found = found || states[i] == fullscreen;
    }
    if (data)
        XFree(data);
    return trap.End() && found;
}

void RequestFrameExtents(Display *display, ::Window window) {
    XErrorTrap trap(display);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    event.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    trap.End();
}

bool ReadDrawingAreaPlace(Display *display, ::Window window, int *x, int *y, int *width, int *height) {
    XErrorTrap trap(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    ::Window child = 0;
    const bool translated = XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child) != 0;
    *width = attributes.width;
    *height = attributes.height;
    return trap.End() && translated;
}

bool ReadFrameOffset(Display *display, ::Window window, int atX, int atY, int *dx, int *dy) {
    XErrorTrap trap(display);
    ::Window top = window;
    const ::Window root = DefaultRootWindow(display);
    for (int depth = 0;; ++depth) {
        ::Window treeRoot = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (depth == 16 || !XQueryTree(display, top, &treeRoot, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            break;
        top = parent;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, top, &attributes))
        return false;
    // A top-level window's place is its outer corner's, outside its own border.
    *dx = atX - attributes.x;
    *dy = atY - attributes.y;
    return trap.End();
}

PlaceLook LookAtWindowPlace(Display *display, ::Window window, bool frameCorner) {
    PlaceLook look;
    XErrorTrap trap(display);
    if (!ReadDrawingAreaPlace(display, window, &look.x, &look.y, &look.width, &look.height)) {
        // Not shown, unless the server could not say.
        look.result = trap.End() ? PlaceLook::Result::Hidden : PlaceLook::Result::Failed;
        return look;
    }
    look.result = PlaceLook::Result::Shown;
    if (frameCorner) {
        if (!ReadFrameOffset(display, window, look.x, look.y, &look.frameDx, &look.frameDy)) {
            trap.End();
            look.result = PlaceLook::Result::Failed;
            return look;
        }
        long extents[4];
        // The frame is the manager's once it has a border or a title bar, or once the manager said what it draws
        // (none at all included); without a manager there is no frame to wait for.
        look.framed = look.frameDx != 0 || look.frameDy != 0 || !HasWindowManager(display) ||
                      ReadFrameExtents(display, window, extents);
    }
    if (!trap.End())
        look.result = PlaceLook::Result::Failed;
    return look;
}

} // namespace Platform
} // namespace QV
