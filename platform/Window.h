// The desktop window, its OpenGL context and the few operating-system services around them (cursor, posted
// messages, the warning box, the keyboard's asynchronous state). Used by the render layer's context code, the input
// component and the host; framework code includes this header only, never the toolkit behind it.
#pragma once

#include <cstdint>

namespace QV {
namespace Platform {

struct GameWindow;
struct GlContext;

// Creates a resizable window that can carry an OpenGL context: RGBA 8 bits each, depth 24, stencil 8,
// double-buffered. Returns none when the window system is not available (StartWindowSystem). A hidden window is not on
// the screen until ShowGameWindow. A full-screen window is full screen from its creation (as SetWindowFullscreen makes
// it), so that the window system shows it that way at once; width x height is then the size it takes when it leaves
// full screen. The headless drivers, when asked for, make it as a window of width x height.
GameWindow *CreateGameWindow(const char *title, int width, int height, bool hidden = false, bool fullscreen = false);
void ShowGameWindow(GameWindow *window);
void DestroyGameWindow(GameWindow *window);

// Names the program to the window system before its first window: `x11Class` is the class of every window on X11
// (WM_CLASS) and `waylandAppId` the application id on Wayland, which docks and task switchers match to the desktop
// entry (its StartupWMClass, and its own name); `appName` is the name shown where the system lists programs (sound
// mixers, screen-saver inhibitors). A class the user set in the environment (SDL_VIDEO_X11_WMCLASS,
// SDL_VIDEO_WAYLAND_WMCLASS) is kept. Takes effect for the first start of the window system, that is for the first
// window; the classes set here are not passed on to programs started after it.
void SetWindowClass(const char *x11Class, const char *waylandAppId, const char *appName);
// Gives the window the picture the window system shows for it (title bar, task switcher): RGBA bytes, rows top to
// bottom. False when the picture could not be set; the window then keeps the system's default picture.
bool SetGameWindowIcon(GameWindow *window, const unsigned char *rgba, int width, int height);

// The window system's own handle of the window (an X11 window id), for media code that draws into it; 0 when the
// window system has none (Wayland, SDL's offscreen driver).
std::uintptr_t GetWindowNativeHandle(GameWindow *window);

// Size of the drawing area in pixels.
void GetWindowDrawableSize(GameWindow *window, int *width, int *height);
// The drawing area's bounds (left, top, right, bottom) in desktop coordinates: a window set to the bounds it had
// stands at the same pixel, whatever frame the window manager draws around it. While the window is full screen,
// SetWindowBounds and SetWindowDrawableSize change only the place it goes back to when it leaves full screen.
void GetWindowBounds(GameWindow *window, int rect[4]);
void SetWindowBounds(GameWindow *window, const int rect[4]);
// The window with its frame's top-left corner (title bar and border included) at (rect[0], rect[1]) and its drawing
// area rect's size: a place for a window that has none of its own yet, its title bar on the screen. On X11; where
// the frame cannot be known, the drawing area's corner goes there (as SetWindowBounds).
void SetWindowFrameBounds(GameWindow *window, const int rect[4]);
// Borderless full screen on the monitor the window is on (true) or back to a normal sizeable window (false). Windows
// of the headless offscreen driver keep the size they were made with: there full screen fails and the size setters
// leave the size alone.
bool SetWindowFullscreen(GameWindow *window, bool on);
// Whether the window is full screen now: made so, or switched by SetWindowFullscreen. A request the window system
// could not carry out (a headless driver, a bare X server whose display bounds cannot be read) leaves it windowed.
bool IsWindowFullscreen(GameWindow *window);
// Gives the drawing area the size in pixels (the outer bounds follow).
void SetWindowDrawableSize(GameWindow *window, int width, int height);
// Bounds (left, top, right, bottom) of the display the window is on, or of the first display when it is on none.
void GetWindowDisplayBounds(GameWindow *window, int rect[4]);
// Whether the rectangle (left, top, right, bottom) overlaps any display.
bool IsRectOnAnyDisplay(const int rect[4]);
// The usable areas (left, top, right, bottom: the desktop without its panels and docks) of up to `most` displays;
// returns how many were written (none before the window system started).
int GetDisplayUsableAreas(int areas[][4], int most);
// The height of the frame above the window's drawing area, its title bar: as the window manager said it on X11 (its
// _NET_FRAME_EXTENTS; it is asked for when the window is made) while it held the window windowed, the last it said so
// while the window is full screen or has just left it, 0 on a bare X server and under the headless drivers, and the
// usual height of a desktop's title bar where it is not known (yet).
int GetWindowTitleBarHeight(GameWindow *window);
// The title bar's height taken where the window manager has not said it: about the tallest of the common desktops'.
constexpr int kUsualTitleBarHeight = 32;
// Whether the window has the keyboard focus; always true under the headless drivers, which have nobody else to give
// it to.
bool IsWindowActive(GameWindow *window);

// Whether the window's pixel format was described at all (false: no usable format) and, when it was, whether it is
// hardware accelerated as far as the window system reports.
bool DescribeGlPixelFormat(GameWindow *window, bool *accelerated);

// Creates an OpenGL context for the window. majorVersion > 0 asks for that compatibility-profile version and fails
// when the driver rejects it; majorVersion <= 0 asks for whatever legacy context the driver offers. share, when
// given, shares its objects with the new context. The new context is current on success.
GlContext *CreateGlContext(GameWindow *window, GlContext *share, int majorVersion, int minorVersion);
// Makes the context current on the window; a null context releases the current one.
bool MakeGlContextCurrent(GameWindow *window, GlContext *context);
void DeleteGlContext(GlContext *context);
bool IsGlContextCurrent();
void SwapGlWindow(GameWindow *window);

// Cursor and display services.
void SetCursorVisible(bool visible);
bool WarpMouseInWindow(GameWindow *window, int x, int y);
void SetScreenSaverAllowed(bool allowed);

// Masks every floating-point exception trap, so a division by zero in rendering code gives an infinity.
void MaskFloatingPointTraps();

// Messages posted to the program's own event queue. They are delivered later by PollWindowEvent, never synchronously
// inside the caller. Returns false when the event queue is not running (no window system initialised). Any thread may
// post.
bool PostAppMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam);

enum class WindowEventType {
    None,
    Quit,        // the user asked to close the window
    Resized,     // x, y: the new drawable size
    FocusGained, // the window became active
    FocusLost,
    Minimized, // the window was iconified: nothing of it is visible
    Restored,  // the window is visible again after being minimised (restored or maximised)
    MouseDown, // x, y: window pixels from the top-left; button: 1 left, 2 any other
    MouseUp,
    MouseMove,  // x, y; leftHeld
    MouseWheel, // wheel: positive away from the user
    TextChar,   // character: the typed character's code (Enter 13, Escape 27, Backspace 8, Tab 9 included)
    AppMessage  // message, wParam, lParam as posted
};

struct WindowEvent {
    WindowEventType type = WindowEventType::None;
    int x = 0;
    int y = 0;
    int button = 0;
    bool leftHeld = false;
    int wheel = 0;
    unsigned character = 0;
    bool shift = false;  // TextChar of a key: Shift was held with it (Shift+Tab)
    bool repeat = false; // TextChar of a key: the key's own autorepeat while it is held, not a press
    unsigned message = 0;
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Starts the window system for the windows to come: SDL's video on a driver that shows windows; false when there is
// none. The headless drivers (offscreen, dummy) count only when SDL_VIDEODRIVER names them; SDL would otherwise fall
// back to them where no display is found, and the game would run unseen. Once started, the video system stays up
// for the rest of the process (SDL's X11 video started a second time after a stop crashes when it stops again), so
// the window's own start finds it running.
bool StartWindowSystem();

// Takes the next pending event; false when the queue is empty.
bool PollWindowEvent(WindowEvent *event);
// Like PollWindowEvent, but when the queue is empty sleeps until an event arrives or the timeout (milliseconds) ends;
// false when none came.
bool WaitWindowEvent(WindowEvent *event, int timeoutMs);

// Keys whose asynchronous state can be read.
enum AsyncKey { AsyncKey_Enter = 13 };
// Whether the key is held now or was pressed since the last read; the "pressed since" mark is cleared by the read.
bool ReadAsyncKeyState(int key);

enum class MessageBoxButtons { Ok, YesNo };
enum class MessageBoxAnswer { Ok, Yes, No };

// Whether a user can see and answer a dialog: false for the offscreen and dummy video drivers and when neither an X
// nor a Wayland display is named in the environment.
bool HasInteractiveDisplay();

// Shows a warning box without owner window; the Yes/No box has No as its default button. Without an interactive
// display (or when the box cannot be shown) the text goes to standard error and the answer is the one that keeps the
// program running: Yes for a question, Ok otherwise.
MessageBoxAnswer ShowWarningBox(const char *caption, const char *text, MessageBoxButtons buttons);

} // namespace Platform
} // namespace QV
