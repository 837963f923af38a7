// The window services on SDL2: one SDL window with an OpenGL context (EGL or GLX, whatever SDL's video driver uses),
// user events for posted messages, and SDL's message box when somebody can answer it.
#include "platform/Window.h"

#include "platform/Utf8.h"
#include "platform/WindowPlacer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include "platform/linux/WindowX11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

#include <atomic>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <strings.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

namespace QV {
namespace Platform {

struct GameWindow {
    SDL_Window *sdl = nullptr;
    // Full screen done by hand (see SetWindowFullscreen): the windowed rectangle to go back to.
    bool manualFullscreen = false;
    SDL_Rect windowed{0, 0, 0, 0};
    // The drawing area's place last asked for, until the window stands there (see SettlePendingPlace).
    WindowPlacer placer;
    // The title bar's height the window manager last said while it held the window windowed; -1 before it did.
    int windowedTitleBar = -1;
};

struct GlContext {
    SDL_GLContext sdl = nullptr;
};

namespace {

// SDL delivers typed text as UTF-8 strings; the host takes one character per event, so the rest waits here.
char g_pendingText[SDL_TEXTINPUTEVENT_TEXT_SIZE];
size_t g_pendingTextPos = 0;

// The Enter key's asynchronous state: held now, and pressed since the last read.
bool g_enterHeld = false;
bool g_enterPressedSinceRead = false;

// Registered on the first post, which may come from a media thread (the movie graph's bus): the lock keeps two first
// posts from registering two types.
std::atomic<Uint32> g_appMessageType{(Uint32)-1};
std::mutex g_appMessageLock;

bool IsHeadlessDriverName(const char *name) {
    return name && (strcasecmp(name, "offscreen") == 0 || strcasecmp(name, "dummy") == 0);
}

// Whether SDL_VIDEODRIVER (as a hint or in the environment; SDL takes a list separated by commas) names the driver.
bool IsVideoDriverAskedFor(const char *name) {
    const char *asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!name || !asked)
        return false;
    const size_t length = std::strlen(name);
    for (const char *part = asked; *part;) {
        const char *end = std::strchr(part, ',');
        const size_t partLength = end ? size_t(end - part) : std::strlen(part);
        if (partLength == length && strncasecmp(part, name, length) == 0)
            return true;
        if (!end)
            break;
        part = end + 1;
    }
    return false;
}

// Starts SDL's video system on a driver that shows windows. Where no display is found SDL falls back to its headless
// drivers, on which the game would run unseen and never end; they serve only when SDL_VIDEODRIVER asks for them.
bool StartVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    const char *driver = SDL_GetCurrentVideoDriver();
    if (IsHeadlessDriverName(driver) && !IsVideoDriverAskedFor(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

bool TakePendingChar(WindowEvent *event) {
    if (g_pendingText[g_pendingTextPos] == 0)
        return false;
    // One character as the rest of the program counts it; a malformed one (SDL cuts a long composed text at its
    // buffer's end, maybe inside a letter) is typed as U+FFFD, not as the Latin-1 letters of its bytes.
    uint32_t code = 0;
    const unsigned length = QV::DecodeUtf8Char(g_pendingText + g_pendingTextPos, QV::kMaxUtf8CharBytes, code);
    event->type = WindowEventType::TextChar;
    event->character = code == QV::kUtf8Malformed ? 0xFFFDu : code;
    g_pendingTextPos += length;
    return true;
}

// The keys that arrive as characters on a keyboard-driven form but are not text input for SDL.
unsigned ControlCharOfKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    default:
        return 0;
    }
}

bool TranslateEvent(const SDL_Event &e, WindowEvent *out) {
    *out = WindowEvent();
    const Uint32 appMessageType = g_appMessageType;
    if (appMessageType != (Uint32)-1 && e.type == appMessageType) {
        out->type = WindowEventType::AppMessage;
        out->message = (unsigned)e.user.code;
        out->wParam = reinterpret_cast<std::intptr_t>(e.user.data1);
        out->lParam = reinterpret_cast<std::intptr_t>(e.user.data2);
        return true;
    }
    switch (e.type) {
    case SDL_QUIT:
        out->type = WindowEventType::Quit;
        return true;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            out->type = WindowEventType::Resized;
            SDL_Window *w = SDL_GetWindowFromID(e.window.windowID);
            if (w)
                SDL_GL_GetDrawableSize(w, &out->x, &out->y);
            else {
                out->x = e.window.data1;
                out->y = e.window.data2;
            }
            return true;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            out->type = WindowEventType::FocusGained;
            return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            out->type = WindowEventType::FocusLost;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            out->type = WindowEventType::Minimized;
            return true;
        // A window minimised from the maximised state comes back as maximised, without a restore of its own.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            out->type = WindowEventType::Restored;
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            out->type = WindowEventType::Quit;
            return true;
        default:
            return false;
        }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out->type = e.type == SDL_MOUSEBUTTONDOWN ? WindowEventType::MouseDown : WindowEventType::MouseUp;
        out->x = e.button.x;
        out->y = e.button.y;
        out->button = e.button.button == SDL_BUTTON_LEFT ? 1 : 2;
        return true;
    case SDL_MOUSEMOTION:
        out->type = WindowEventType::MouseMove;
        out->x = e.motion.x;
        out->y = e.motion.y;
        out->leftHeld = (e.motion.state & SDL_BUTTON_LMASK) != 0;
        return true;
    case SDL_MOUSEWHEEL:
        out->type = WindowEventType::MouseWheel;
        out->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        return out->wheel != 0;
    case SDL_KEYDOWN: {
        SDL_Keycode key = e.key.keysym.sym;
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
            g_enterHeld = true;
            g_enterPressedSinceRead = true;
        }
        unsigned ch = ControlCharOfKey(key);
        if (ch == 0)
            return false;
        out->type = WindowEventType::TextChar;
        out->character = ch;
        out->shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        out->repeat = e.key.repeat != 0;
        return true;
    }
    case SDL_KEYUP:
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
            g_enterHeld = false;
        return false;
    case SDL_TEXTINPUT:
        std::memcpy(g_pendingText, e.text.text, sizeof(g_pendingText));
        g_pendingText[sizeof(g_pendingText) - 1] = 0;
        g_pendingTextPos = 0;
        return TakePendingChar(out);
    default:
        return false;
    }
}

// The box runs in a process of its own: SDL forks one to draw its X11 box, or starts a helper program (zenity) where
// that box cannot be drawn and on Wayland. That process is tied to the life of the thread that asked for the box (which
// waits for it), so that the box goes when the program ends, however it ends, a kill included, instead of staying on
// the screen for a program that is gone. Only forks made while a box is being asked for are tied: the number of the
// asking process is set then.
std::atomic<pid_t> g_boxParent{0};

void TieForkedBoxToParent() {
    const pid_t parent = g_boxParent.load();
    if (parent == 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have ended between the fork and the line above, before the tie held.
    if (getppid() != parent)
        _exit(1);
}

void WriteWarningToStderr(const char *caption, const char *text) {
    std::fprintf(stderr, "%s\n%s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
}

} // namespace

namespace {

// The window class variables, X11's and Wayland's, and whether SetWindowClass put each into the environment.
const char *const kClassVariables[2] = {"SDL_VIDEO_X11_WMCLASS", "SDL_VIDEO_WAYLAND_WMCLASS"};
bool g_classSetHere[2] = {false, false};

// Once SDL's video system has started it keeps the class it read, and the variables this program set would only pass
// on to the programs it starts (a browser, a message box's helper), which would take the game's class for their own.
// Only they go; a user's own value stays. The threads that run by now are the audio library's, which read the
// environment only while its device opened, before the window.
void ForgetWindowClass() {
    for (int i = 0; i < 2; ++i) {
        if (g_classSetHere[i])
            unsetenv(kClassVariables[i]);
        g_classSetHere[i] = false;
    }
}

// The offscreen driver draws into a surface made once with the window; a window of another size would only be
// reported, never drawn, so windows there keep the size they were made with.
bool HasFixedSurface() {
    return IsHeadlessDriverName(SDL_GetCurrentVideoDriver());
}

bool IsX11Driver() {
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

// Desktop full screen on X11 asks the window manager for it. On a bare X server nobody answers: SDL then reports the
// display's size while the X window keeps its own, and the picture is drawn for a size the window does not have.
bool IsX11WithoutWindowManager(SDL_Window *sdl) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!IsX11Driver())
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    return !HasWindowManager(info.info.x11.display);
#else
    (void)sdl;
    return false;
#endif
}

// The same question before any window exists. SDL's own connection is reached only through a window, so this asks
// the X server on a short connection of its own (to $DISPLAY, as SDL's).
bool IsX11DisplayWithoutWindowManager() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!IsX11Driver())
        return false;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const bool none = !HasWindowManager(display);
    XCloseDisplay(display);
    return none;
#else
    return false;
#endif
}

// SDL makes the X window of a full-screen window at its windowed size and asks the window manager for full screen
// only once the window is mapped, so the manager first shows it framed at that size. Before the first map the
// window's state is the client's own to set, and the manager reads it when it maps the window: marked full screen
// and given the display's bounds, the window is mapped full screen at once (the bounds serve a manager that does not
// read the state at mapping). SDL learns the size from the X server's answer.
void PrepareFullscreenMap(SDL_Window *sdl) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return;
    const int index = SDL_GetWindowDisplayIndex(sdl);
    SDL_Rect bounds;
    if (index < 0 || SDL_GetDisplayBounds(index, &bounds) != 0)
        return;
    Display *display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    XErrorTrap trap(display);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(display, xwindow, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&fullscreen), 1);
    XMoveResizeWindow(display, xwindow, bounds.x, bounds.y, unsigned(bounds.w), unsigned(bounds.h));
#else
    (void)sdl;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
// The X connection and window of an SDL window on X11; false on any other driver.
bool GetX11Window(SDL_Window *sdl, Display **display, ::Window *xwindow) {
    if (!IsX11Driver())
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return true;
}
#endif

// The window's place is its drawing area's: the one SDL_GetWindowPosition reports and the settings keep. A window
// manager reads the place a client asks for by the window's gravity, north-west unless the client names one: the
// frame's corner goes there, and the drawing area lands the width of the frame's border and title bar further in, a
// little further at every start that restores a saved place. Static gravity makes the asked place the drawing area's
// own, at the first map and at every later move, whatever frame the manager draws. SDL keeps the hint it set and
// changes only its size fields.
#if defined(SDL_VIDEO_DRIVER_X11)
// Sets the gravity by which the window manager reads the places the window asks for, keeping the other hints.
void SetPlaceGravity(Display *display, ::Window xwindow, int gravity) {
    XErrorTrap trap(display);
    XSizeHints *hints = XAllocSizeHints();
    if (!hints)
        return;
    long supplied = 0;
    if (!XGetWMNormalHints(display, xwindow, hints, &supplied))
        hints->flags = 0;
    hints->flags |= PWinGravity;
    hints->win_gravity = gravity;
    XSetWMNormalHints(display, xwindow, hints);
    XFree(hints);
}
#endif

void UseDrawingAreaPlaces(SDL_Window *sdl) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display *display = nullptr;
    ::Window xwindow = 0;
    if (!GetX11Window(sdl, &display, &xwindow))
        return;
    SetPlaceGravity(display, xwindow, StaticGravity);
    // The frame's size is wanted before the window shows (a saved place is fitted below its title bar); a manager
    // that follows the desktop conventions says it in its own time, by the time the window is placed as a rule.
    if (HasWindowManager(display))
        RequestFrameExtents(display, xwindow);
#else
    (void)sdl;
#endif
}

// The window with a place not yet seen, looked at on every poll of the event queue; there is one game window.
GameWindow *g_placing = nullptr;

// The placer's clock: real time, as the window manager answers in it (the program's own clock may be a test's).
int64_t PlaceClockMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Asks the server to put the window where the drawing area must stand, by the static gravity set at its creation.
void AskPlace(GameWindow *window, int askX, int askY) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display *display = nullptr;
    ::Window xwindow = 0;
    if (!GetX11Window(window->sdl, &display, &xwindow))
        return;
    XErrorTrap trap(display);
    XMoveWindow(display, xwindow, askX, askY);
#else
    (void)window;
    (void)askX;
    (void)askY;
#endif
}

void EndPendingPlace(GameWindow *window) {
    window->placer.Cancel();
    if (g_placing == window)
        g_placing = nullptr;
}

// Looks once at where a window with a pending place stands and lets its placer say whether to ask again. Not every
// window manager honours static gravity (evilwm places by north-west gravity whatever the hint says), and one leaving
// full screen first gives back a place of its own, so the server's answers are looked at as they come, without
// waiting for them. The look is a few round trips to the server, made only while a place is pending; a look the
// server could not answer (the manager's frame went meanwhile) is taken again at the next poll.
void SettlePendingPlace() {
#if defined(SDL_VIDEO_DRIVER_X11)
    GameWindow *window = g_placing;
    if (!window)
        return;
    WindowPlacer &placer = window->placer;
    Display *display = nullptr;
    ::Window xwindow = 0;
    if (!placer.IsPending() || window->manualFullscreen ||
        (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0 ||
        !GetX11Window(window->sdl, &display, &xwindow)) {
        EndPendingPlace(window);
        return;
    }
    const PlaceLook look = LookAtWindowPlace(display, xwindow, placer.IsFrameCorner());
    int askX = 0, askY = 0;
    if (placer.Step(look, PlaceClockMs(), &askX, &askY))
        AskPlace(window, askX, askY);
    if (!placer.IsPending() && g_placing == window)
        g_placing = nullptr;
#endif
}

// Puts the drawing area's top-left corner at (x, y). SDL moves an X window by the frame it last heard of (none
// before the first map, none while full screen, a stale one right after leaving it) and for north-west gravity, so
// on X11 the window is moved here, by the static gravity set at its creation, and the place stays pending until the
// window is seen standing there (SettlePendingPlace). SDL learns the new place from the server's answer. While
// SDL's own full screen holds, only the place it goes back to changes, as SDL keeps it.
void MoveDrawingArea(GameWindow *window, int x, int y) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display *display = nullptr;
    ::Window xwindow = 0;
    if ((SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) == 0 &&
        GetX11Window(window->sdl, &display, &xwindow)) {
        // The place the window stands at now, if shown: the first answer is the first place seen after it.
        const PlaceLook from = LookAtWindowPlace(display, xwindow, false);
        window->placer.Request(x, y, from, PlaceClockMs());
        g_placing = window;
        AskPlace(window, x, y);
        return;
    }
#endif
    SDL_SetWindowPosition(window->sdl, x, y);
}

// Makes window->sdl. A window asked for in full screen is made in that state, so that the window system maps it full
// screen at once and never shows the windowed one first: under a window manager with desktop full screen in the
// creation flags (the display's own mode: the windowed size is no video mode to switch to), made hidden and prepared
// for its first map; on a bare X server as the borderless window over the display that SetWindowFullscreen makes by
// hand. Either way width x height is the size it goes back to. The headless drivers make it as asked: their surface
// keeps the size it is made with.
bool CreateSdlWindow(GameWindow *window, const char *title, int width, int height, bool hidden, bool fullscreen) {
    if (!StartVideo())
        return false;
    ForgetWindowClass();
    // The pixel format must be chosen before the window exists (the X11 visual is fixed at creation).
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    width = width > 0 ? width : 1;
    height = height > 0 ? height : 1;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | (hidden ? SDL_WINDOW_HIDDEN : 0);
    SDL_Rect place{(int)SDL_WINDOWPOS_UNDEFINED, (int)SDL_WINDOWPOS_UNDEFINED, width, height};
    SDL_Rect display;
    if (fullscreen && !HasFixedSurface()) {
        if (!IsX11DisplayWithoutWindowManager()) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN;
        } else if (SDL_GetDisplayBounds(0, &display) == 0) {
            flags |= SDL_WINDOW_BORDERLESS;
            place = display;
            window->manualFullscreen = true;
            // Centred, where SDL puts a window of undefined position.
            window->windowed =
                SDL_Rect{display.x + (display.w - width) / 2, display.y + (display.h - height) / 2, width, height};
        }
    }
    window->sdl = SDL_CreateWindow(title ? title : "", place.x, place.y, place.w, place.h, flags);
    if (!window->sdl) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    UseDrawingAreaPlaces(window->sdl);
    if (flags & SDL_WINDOW_FULLSCREEN) {
        PrepareFullscreenMap(window->sdl);
        if (!hidden)
            SDL_ShowWindow(window->sdl);
    }
    return true;
}

} // namespace

GameWindow *CreateGameWindow(const char *title, int width, int height, bool hidden, bool fullscreen) {
    GameWindow *window = new GameWindow;
    if (!CreateSdlWindow(window, title, width, height, hidden, fullscreen)) {
        delete window;
        return nullptr;
    }
    return window;
}

void ShowGameWindow(GameWindow *window) {
    if (!window)
        return;
    SDL_ShowWindow(window->sdl);
}

void DestroyGameWindow(GameWindow *window) {
    if (!window)
        return;
    if (g_placing == window)
        g_placing = nullptr;
    SDL_DestroyWindow(window->sdl);
    delete window;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SetWindowClass(const char *x11Class, const char *waylandAppId, const char *appName) {
    // SDL 2 has no hint for them: it reads both from the environment when its video system starts (X11: both parts of
    // WM_CLASS; Wayland: the application id). A value the user set is theirs and stays.
    g_classSetHere[0] = !std::getenv(kClassVariables[0]) && setenv(kClassVariables[0], x11Class, 0) == 0;
    g_classSetHere[1] = !std::getenv(kClassVariables[1]) && setenv(kClassVariables[1], waylandAppId, 0) == 0;
    SDL_SetHint(SDL_HINT_APP_NAME, appName);
}

bool SetGameWindowIcon(GameWindow *window, const unsigned char *rgba, int width, int height) {
    if (!window || !rgba || width <= 0 || height <= 0)
        return false;
    // SDL copies the pixels into the window system's property, so the surface only borrows them.
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char *>(rgba), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return false;
    SDL_SetWindowIcon(window->sdl, surface);
    SDL_FreeSurface(surface);
    return true;
}

void GetWindowDrawableSize(GameWindow *window, int *width, int *height) {
    int w = 0, h = 0;
    if (window)
        SDL_GL_GetDrawableSize(window->sdl, &w, &h);
    *width = w;
    *height = h;
}

void GetWindowBounds(GameWindow *window, int rect[4]) {
    int x = 0, y = 0, w = 0, h = 0;
    if (window) {
        SDL_GetWindowPosition(window->sdl, &x, &y);
        SDL_GetWindowSize(window->sdl, &w, &h);
#if defined(SDL_VIDEO_DRIVER_X11)
        // SDL learns a place from the server's notes of the window's moves and can miss one (on a bare X server, a
        // move to 0, 0 leaves it with the place the window was made at): a windowed window shown on the screen takes
        // its place from the server.
        Display *display = nullptr;
        ::Window xwindow = 0;
        int atX = 0, atY = 0, atW = 0, atH = 0;
        if (!window->manualFullscreen && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) == 0 &&
            GetX11Window(window->sdl, &display, &xwindow) &&
            ReadDrawingAreaPlace(display, xwindow, &atX, &atY, &atW, &atH)) {
            x = atX;
            y = atY;
        }
#endif
    }
    rect[0] = x;
    rect[1] = y;
    rect[2] = x + w;
    rect[3] = y + h;
}

void SetWindowBounds(GameWindow *window, const int rect[4]) {
    if (!window)
        return;
    int w = rect[2] - rect[0];
    int h = rect[3] - rect[1];
    if (window->manualFullscreen) {
        // As SDL does for its own full screen: only the place to go back to changes.
        window->windowed = SDL_Rect{rect[0], rect[1], w > 0 ? w : 1, h > 0 ? h : 1};
        return;
    }
    MoveDrawingArea(window, rect[0], rect[1]);
    if (!HasFixedSurface())
        SDL_SetWindowSize(window->sdl, w > 0 ? w : 1, h > 0 ? h : 1);
}

void SetWindowFrameBounds(GameWindow *window, const int rect[4]) {
    SetWindowBounds(window, rect);
    // On X11 the drawing area then follows the frame the window manager draws, until the frame's corner stands at
    // the place (see SettlePendingPlace).
    if (window)
        window->placer.UseFrameCorner();
}

namespace {

// Full screen by hand: a borderless window over the whole display, and back to the remembered rectangle. False when
// the display's bounds are unknown (the window is left as it is).
bool SetManualFullscreen(GameWindow *window, bool on) {
    SDL_Window *sdl = window->sdl;
    if (on) {
        if (!window->manualFullscreen) {
            SDL_GetWindowPosition(sdl, &window->windowed.x, &window->windowed.y);
            SDL_GetWindowSize(sdl, &window->windowed.w, &window->windowed.h);
        }
        int index = SDL_GetWindowDisplayIndex(sdl);
        SDL_Rect bounds;
        if (index < 0 || SDL_GetDisplayBounds(index, &bounds) != 0)
            return false;
        window->manualFullscreen = true;
        SDL_SetWindowBordered(sdl, SDL_FALSE);
        MoveDrawingArea(window, bounds.x, bounds.y);
        SDL_SetWindowSize(sdl, bounds.w, bounds.h);
    } else if (window->manualFullscreen) {
        window->manualFullscreen = false;
        SDL_SetWindowBordered(sdl, SDL_TRUE);
        SDL_SetWindowSize(sdl, window->windowed.w > 0 ? window->windowed.w : 1,
                          window->windowed.h > 0 ? window->windowed.h : 1);
        MoveDrawingArea(window, window->windowed.x, window->windowed.y);
    }
    return true;
}

} // namespace

bool SetWindowFullscreen(GameWindow *window, bool on) {
    if (!window || HasFixedSurface())
        return false;
    if (window->manualFullscreen || (on && IsX11WithoutWindowManager(window->sdl)))
        return SetManualFullscreen(window, on);
    return SDL_SetWindowFullscreen(window->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool IsWindowFullscreen(GameWindow *window) {
    if (!window)
        return false;
    return window->manualFullscreen || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SetWindowDrawableSize(GameWindow *window, int width, int height) {
    if (!window || HasFixedSurface())
        return;
    if (window->manualFullscreen) {
        window->windowed.w = width > 0 ? width : 1;
        window->windowed.h = height > 0 ? height : 1;
        return;
    }
    SDL_SetWindowSize(window->sdl, width > 0 ? width : 1, height > 0 ? height : 1);
}

void GetWindowDisplayBounds(GameWindow *window, int rect[4]) {
    int index = window ? SDL_GetWindowDisplayIndex(window->sdl) : -1;
    if (index < 0)
        index = 0;
    SDL_Rect bounds{0, 0, 1024, 768};
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayBounds(index, &bounds) != 0)
        bounds = SDL_Rect{0, 0, 1024, 768};
    rect[0] = bounds.x;
    rect[1] = bounds.y;
    rect[2] = bounds.x + bounds.w;
    rect[3] = bounds.y + bounds.h;
}

int GetDisplayUsableAreas(int areas[][4], int most) {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    const int count = SDL_GetNumVideoDisplays();
    int written = 0;
    for (int i = 0; i < count && written < most; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayUsableBounds(i, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
            continue;
        areas[written][0] = bounds.x;
        areas[written][1] = bounds.y;
        areas[written][2] = bounds.x + bounds.w;
        areas[written][3] = bounds.y + bounds.h;
        ++written;
    }
    return written;
}

int GetWindowTitleBarHeight(GameWindow *window) {
    if (!window || HasFixedSurface())
        return 0;
    const bool fullscreen = IsWindowFullscreen(window);
#if defined(SDL_VIDEO_DRIVER_X11)
    Display *display = nullptr;
    ::Window xwindow = 0;
    if (GetX11Window(window->sdl, &display, &xwindow)) {
        if (!HasWindowManager(display))
            return 0;
        // The frame said while the manager holds the window full screen is the full screen's (none); it still does
        // for a while after the window left full screen, so its state is read after the frame.
        long extents[4];
        if (!fullscreen && ReadFrameExtents(display, xwindow, extents) && extents[2] >= 0 && extents[2] < 256 &&
            !IsManagerFullscreen(display, xwindow))
            window->windowedTitleBar = int(extents[2]);
        return window->windowedTitleBar >= 0 ? window->windowedTitleBar : kUsualTitleBarHeight;
    }
#endif
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!fullscreen && SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0 && top > 0)
        return top;
    return kUsualTitleBarHeight;
}

bool IsRectOnAnyDisplay(const int rect[4]) {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0)
            continue;
        if (rect[0] < bounds.x + bounds.w && rect[2] > bounds.x && rect[1] < bounds.y + bounds.h && rect[3] > bounds.y)
            return true;
    }
    return false;
}

bool IsWindowActive(GameWindow *window) {
    if (!window)
        return false;
    // The headless drivers have no window system to hand out the keyboard focus: their one window always has it.
    if (HasFixedSurface())
        return true;
    return (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool DescribeGlPixelFormat(GameWindow *window, bool *accelerated) {
    *accelerated = false;
    if (!window || (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL) == 0)
        return false;
    int value = 1;
    // SDL reports the accelerated-visual request rather than a measured fact on most drivers; only an explicit 0
    // counts as unaccelerated.
    if (SDL_GL_GetAttribute(SDL_GL_ACCELERATED_VISUAL, &value) != 0)
        value = 1;
    *accelerated = value != 0;
    return true;
}

GlContext *CreateGlContext(GameWindow *window, GlContext *share, int majorVersion, int minorVersion) {
    if (!window)
        return nullptr;
    if (share) {
        if (SDL_GL_MakeCurrent(window->sdl, share->sdl) != 0)
            return nullptr;
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    } else {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    }
    if (majorVersion > 0) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, majorVersion);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minorVersion);
    } else {
        // No profile and a version below 3 makes SDL take the driver's legacy creation path.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GLContext sdl = SDL_GL_CreateContext(window->sdl);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!sdl)
        return nullptr;
    GlContext *context = new GlContext;
    context->sdl = sdl;
    return context;
}

bool MakeGlContextCurrent(GameWindow *window, GlContext *context) {
    if (!window)
        return false;
    return SDL_GL_MakeCurrent(window->sdl, context ? context->sdl : nullptr) == 0;
}

void DeleteGlContext(GlContext *context) {
    if (!context)
        return;
    SDL_GL_DeleteContext(context->sdl);
    delete context;
}

bool IsGlContextCurrent() {
    return SDL_GL_GetCurrentContext() != nullptr;
}

void SwapGlWindow(GameWindow *window) {
    if (window)
        SDL_GL_SwapWindow(window->sdl);
}

void SetCursorVisible(bool visible) {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool WarpMouseInWindow(GameWindow *window, int x, int y) {
    if (!window)
        return false;
    SDL_WarpMouseInWindow(window->sdl, x, y);
    return true;
}

void SetScreenSaverAllowed(bool allowed) {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (allowed)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

void MaskFloatingPointTraps() {
    fedisableexcept(FE_ALL_EXCEPT);
}

std::uintptr_t GetWindowNativeHandle(GameWindow *window) {
    if (window == nullptr || window->sdl == nullptr)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window->sdl, &info))
        return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11)
        return std::uintptr_t(info.info.x11.window);
#endif
    return 0;
}

bool PostAppMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    Uint32 type = g_appMessageType;
    if (type == (Uint32)-1) {
        std::lock_guard<std::mutex> hold(g_appMessageLock);
        if (g_appMessageType == (Uint32)-1)
            g_appMessageType = SDL_RegisterEvents(1);
        type = g_appMessageType;
        if (type == (Uint32)-1)
            return false;
    }
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.user.code = (Sint32)message;
    e.user.data1 = reinterpret_cast<void *>(wParam);
    e.user.data2 = reinterpret_cast<void *>(lParam);
    return SDL_PushEvent(&e) == 1;
}

bool PollWindowEvent(WindowEvent *event) {
    *event = WindowEvent();
    SettlePendingPlace();
    if (TakePendingChar(event))
        return true;
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (TranslateEvent(e, event))
            return true;
    }
    return false;
}

bool WaitWindowEvent(WindowEvent *event, int timeoutMs) {
    if (PollWindowEvent(event))
        return true;
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    SDL_Event e;
    // SDL_WaitEventTimeout sleeps in the window system's own wait; events that translate to nothing end the wait early
    // and are skipped without waiting again, so a busy queue never extends the timeout.
    if (!SDL_WaitEventTimeout(&e, timeoutMs > 0 ? timeoutMs : 0))
        return false;
    if (TranslateEvent(e, event))
        return true;
    return PollWindowEvent(event);
}

bool StartWindowSystem() {
    return StartVideo();
}

bool ReadAsyncKeyState(int key) {
    if (key != AsyncKey_Enter)
        return false;
    bool state = g_enterHeld || g_enterPressedSinceRead;
    g_enterPressedSinceRead = false;
    return state;
}

bool HasInteractiveDisplay() {
    if (IsHeadlessDriverName(std::getenv("SDL_VIDEODRIVER")))
        return false;
    if (SDL_WasInit(SDL_INIT_VIDEO) && IsHeadlessDriverName(SDL_GetCurrentVideoDriver()))
        return false;
    const char *x = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

MessageBoxAnswer ShowWarningBox(const char *caption, const char *text, MessageBoxButtons buttons) {
    MessageBoxAnswer keepRunning = buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::Yes : MessageBoxAnswer::Ok;
    if (!HasInteractiveDisplay()) {
        WriteWarningToStderr(caption, text);
        return keepRunning;
    }
    SDL_MessageBoxButtonData yesNo[2] = {
        {0, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxButtonData ok[1] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "OK"},
    };
    SDL_MessageBoxData data;
    SDL_zero(data);
    data.flags = SDL_MESSAGEBOX_WARNING;
    data.window = nullptr;
    data.title = caption ? caption : "";
    data.message = text ? text : "";
    if (buttons == MessageBoxButtons::YesNo) {
        data.numbuttons = 2;
        data.buttons = yesNo;
    } else {
        data.numbuttons = 1;
        data.buttons = ok;
    }
    int pressed = -1;
    static const bool tieRegistered = pthread_atfork(nullptr, nullptr, TieForkedBoxToParent) == 0;
    g_boxParent = tieRegistered ? getpid() : 0;
    const int shown = SDL_ShowMessageBox(&data, &pressed);
    g_boxParent = 0;
    if (shown != 0) {
        WriteWarningToStderr(caption, text);
        return keepRunning;
    }
    if (buttons == MessageBoxButtons::Ok)
        return MessageBoxAnswer::Ok;
    return pressed == 1 ? MessageBoxAnswer::Yes : MessageBoxAnswer::No;
}

} // namespace Platform
} // namespace QV
