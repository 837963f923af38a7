// The desktop host's window port: what `TKPW_MainForm1` needs of a window system (one window with a drawing area,
// its events, full screen, the cursor and the display's sleep). The program runs it on SDL2; tests drive the host
// through a double that records calls and hands out prepared events.
#pragma once

#include "platform/Window.h"

namespace QV {

class HostWindow {
public:
    virtual ~HostWindow() = default;

    // Opens the window with a drawing area of the given size, not yet shown; false when no window system is
    // available. With fullscreen it opens full screen (the window system shows it that way from its first
    // appearance) and the size is the one it takes when it leaves full screen. While the window is full screen,
    // SetClientSize and SetBounds change only that place to go back to.
    virtual bool Open(const char *caption, int width, int height, bool fullscreen) = 0;
    // Puts the opened window on the screen (once its size and full-screen state are what the player should see).
    virtual void Show() {}
    virtual void Close() = 0;
    // Creates the render layer's OpenGL context on the window; false when there is no usable one (the user
    // declined to go on with an unaccelerated driver).
    virtual bool CreateContext() = 0;
    virtual void DestroyContext() = 0;

    virtual void GetClientSize(int *width, int *height) = 0;
    virtual void SetClientSize(int width, int height) = 0;
    // The drawing area's bounds as left, top, right, bottom in desktop coordinates.
    virtual void GetBounds(int rect[4]) = 0;
    virtual void SetBounds(const int rect[4]) = 0;
    // The frame's top-left corner at (rect[0], rect[1]), the drawing area rect's size; a window without a frame (or a
    // host that cannot tell) takes the rectangle as its drawing area's.
    virtual void SetFrameBounds(const int rect[4]) { SetBounds(rect); }
    // Bounds of the monitor the window is on, or of the first monitor when it is on none.
    virtual void GetMonitorBounds(int rect[4]) = 0;
    // Whether a rectangle overlaps any display (a stored window position may name a display that is gone).
    virtual bool IsOnAnyDisplay(const int rect[4]) = 0;
    // The usable areas (left, top, right, bottom: without panels and docks) of up to `most` displays; returns how
    // many were written. A window that cannot tell gives none.
    virtual int GetDisplayAreas(int areas[][4], int most) {
        (void)areas;
        (void)most;
        return 0;
    }
    // The height of the frame's title bar above the drawing area; 0 where the window has none.
    virtual int GetTitleBarHeight() { return 0; }
    virtual void SetFullscreen(bool on) = 0;
    // Whether the window really is full screen: a window the window system could not make so (or switch) stays
    // windowed, whatever was asked at Open or SetFullscreen.
    virtual bool IsFullscreen() = 0;
    virtual bool IsActive() = 0;
    // Takes the next pending event; false when none is waiting. Never waits.
    virtual bool PollEvent(Platform::WindowEvent *event) = 0;
    // Takes the next event, sleeping until one arrives or the timeout (milliseconds) ends; false when none came.
    // A window without a wait of its own only polls.
    virtual bool WaitEvent(Platform::WindowEvent *event, int timeoutMs) {
        (void)timeoutMs;
        return PollEvent(event);
    }
    // Puts the cursor at a point of the drawing area.
    virtual void WarpMouse(int x, int y) = 0;
    virtual void SetScreenSaverAllowed(bool allowed) = 0;
};

// The program's own window on the platform layer.
HostWindow *CreateDesktopHostWindow();

} // namespace QV
