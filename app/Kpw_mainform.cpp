// `TKPW_MainForm1`: the host's event pump, the frame loop of each idle turn, pausing on focus loss and the exit status.
#include "app/Kpw_mainform.h"

#include "app/AppHooks.h"
#include "app/GameManager.h"
#include "app/HostWindow.h"
#include "app/WindowFit.h"
#include "audio/SoundManager.h"
#include "foundation/AppIdentity.h"
#include "foundation/Desktop.h"
#include "foundation/NumberText.h"
#include "foundation/ScreenMetrics.h"
#include "foundation/Settings.h"
#include "graphics/Context.h"
#include "input/TextInput.h"

#include <cstdio>
#include <cstring>

namespace QV {

namespace {

constexpr int KeyEnter = 13;
constexpr int KeyEscape = 27;
constexpr int KeyTab = 9;
// How long a minimised window sleeps for events in one turn; a close request wakes it at once.
constexpr int MinimizedWaitMs = 250;
// The displays a saved window place is fitted to: more than any desk holds.
constexpr int kMostDisplays = 16;

} // namespace

TKPW_MainForm1::TKPW_MainForm1(HostWindow *window) : m_window(window), m_aspect(4.0 / 3.0) {
    m_event.time = -1.0;
    m_gameManager = GameManager::Instance();
    // The window is made in the state the player left it in: a start in full screen opens it full screen, so that the
    // window system never shows a windowed one first and the first frame is drawn at the final size. The settings are
    // read here for that alone; FormShow's load is the start's own (a close before it saves nothing).
    Settings *settings = m_gameManager->GetSettings();
    settings->Load();
    const bool fullScreen = settings->GetValue("fullscreen").ToBool();
    if (!m_window || !m_window->Open(AppIdentity.displayName, 960, 640, fullScreen)) {
        m_closed = true;
        return;
    }
    // No windowed place is stored for it: a saved one stays as it is, and without one leaving full screen gives the
    // default window (SetFullScreen). The state is the window's own: one that could not open full screen is windowed,
    // so that its place is stored and the next request for full screen tries again.
    m_fullScreen = m_window->IsFullscreen();
    RAL::NoteWindowFullscreen(m_fullScreen);
    // The game runs silent without a sound device; the player learns it from one line rather than from the audio
    // library's own messages, which the sound manager keeps quiet. It comes once the window is up, when a close
    // request already ends the program the ordinary way.
    const SoundManager *sound = m_gameManager->GetSoundManager();
    if (sound && sound->GetFailure())
        std::fprintf(stderr, "%s: sound is off: %s\n", AppIdentity.displayName, sound->GetFailure());
    g_ScreenMetrics.density = 240;
    AppInit(m_gameManager);
    ComboBox1Select("960 x 640");
    ComboBox2Select("3 : 2");
}

TKPW_MainForm1::~TKPW_MainForm1() = default;

void TKPW_MainForm1::FormShow() {
    if (m_closed)
        return;
    // Without a usable context (the user declined the driver warning) the program ends the ordinary way.
    if (!m_window->CreateContext()) {
        FormClose();
        return;
    }
    m_gameManager->LoadSettings();
    // On a window opened full screen this sets the place it goes back to.
    RestoreWindowRect();
    // The window appears in the state the settings ask for. It was opened so; should the setting have been turned on
    // since, the switch comes before the window shows.
    if (m_gameManager->GetSettings()->GetValue("fullscreen").ToBool())
        SetFullScreen(true);
    m_window->Show();
    OpenGLPanel1Resize();
}

int TKPW_MainForm1::GetExitStatus() const {
    return m_gameManager->HasFailed() ? 1 : 0;
}

bool TKPW_MainForm1::RunTurn() {
    Platform::WindowEvent event;
    while (!m_closed && m_window->PollEvent(&event))
        HandleEvent(event);
    if (m_closed)
        return false;
    if (m_minimized) {
        if (m_window->WaitEvent(&event, MinimizedWaitMs)) {
            HandleEvent(event);
            while (!m_closed && m_window->PollEvent(&event))
                HandleEvent(event);
        }
        return !m_closed;
    }
    ApplicationEvents1Idle();
    return !m_closed;
}

void TKPW_MainForm1::PauseForLostWindow() {
    if (m_pausedForLostWindow)
        return;
    m_pausedForLostWindow = true;
    m_gameManager->PauseCurrentScreen();
}

void TKPW_MainForm1::HandleEvent(const Platform::WindowEvent &event) {
    using Platform::WindowEventType;
    switch (event.type) {
    case WindowEventType::Quit:
        FormClose();
        break;
    case WindowEventType::Resized:
        OpenGLPanel1Resize();
        break;
    case WindowEventType::FocusLost:
        PauseForLostWindow();
        break;
    case WindowEventType::FocusGained:
        m_pausedForLostWindow = false;
        break;
    case WindowEventType::Minimized:
        m_minimized = true;
        PauseForLostWindow();
        break;
    case WindowEventType::Restored:
        if (m_minimized) {
            m_minimized = false;
            m_pausedForLostWindow = false;
            // The time spent minimised is no frame: the screens go on with the fixed steps of a fresh start.
            m_gameManager->ResetTimers();
        }
        break;
    case WindowEventType::MouseDown:
        OpenGLPanel1MouseDown(event.x, event.y, event.button);
        break;
    case WindowEventType::MouseUp:
        OpenGLPanel1MouseUp(event.x, event.y, event.button);
        break;
    case WindowEventType::MouseMove:
        OnMouseMove(event.x, event.y, event.leftHeld);
        break;
    case WindowEventType::MouseWheel:
        FormMouseWheel(event.wheel);
        break;
    case WindowEventType::TextChar:
        FormKeyPress(event.character, event.shift, event.repeat);
        break;
    case WindowEventType::AppMessage:
        if (event.message == RAL::FullscreenMessage)
            SetFullScreen(event.wParam != 0);
        break;
    default:
        break;
    }
}

void TKPW_MainForm1::ApplicationEvents1Idle() {
    if (m_closed)
        return;
    SendHardwareKeys();
    UpdateScreenSaver();
    m_gameManager->Update();
    m_gameManager->Render();
    if (!m_gameManager->IsRunning())
        FormClose();
}

void TKPW_MainForm1::SendHardwareKeys() {
    int wheel = Input::KeyNone;
    if (m_wheelDelta != 0) {
        wheel = m_wheelDelta > 0 ? Input::KeyWheelUp : Input::KeyWheelDown;
        m_wheelDelta = 0;
    }
    if (!m_window->IsActive()) {
        // Keys held when the window lost the keyboard are not given to whatever screen is up when it comes back.
        DropHeldKeys();
        m_keySent = false;
        return;
    }
    // A key from the key handler this turn must not be overwritten: the wheel's waits for a later turn.
    if (m_keySent) {
        m_keySent = false;
        if (wheel != Input::KeyNone)
            HoldKey(wheel, true);
        return;
    }
    // Otherwise the oldest held key, then the wheel's. Key 0 ends the previous key's frame; the wheel turned in turns
    // running gives its step once, as the input counts a key given in turns running.
    if (m_heldKeysCount > 0) {
        // Between two presses one turn goes without a key, as between a hand's fastest presses: a screen that the
        // first key opened takes input only once it has seen a turn without any, so Escape Escape closes the pause
        // that the first Escape opened.
        if (m_lastKeyGiven != Input::KeyNone)
            GiveKey(Input::KeyNone, false);
        else
            GiveHeldKey();
        if (wheel != Input::KeyNone)
            HoldKey(wheel, true);
        return;
    }
    GiveKey(wheel, false);
}

void TKPW_MainForm1::SendKey(int key, bool repeat) {
    if (!m_keySent && m_heldKeysCount == 0) {
        // The turn's first key. An autorepeat too: the key counts once per turn while it is held.
        GiveKey(key, true);
        m_keySent = true;
        return;
    }
    HoldKey(key, repeat);
}

void TKPW_MainForm1::GiveKey(int key, bool press) {
    // The input counts a key given in turns running once, as a key held down: a new press of the key given last is
    // told apart by the release (key 0) in front of it, so that Enter Enter or Tab Tab typed within a frame count
    // twice.
    if (press && key != Input::KeyNone && key == m_lastKeyGiven)
        m_gameManager->OnKey(Input::KeyNone);
    m_gameManager->OnKey(key);
    m_lastKeyGiven = key;
}

void TKPW_MainForm1::HoldKey(int key, bool repeat) {
    const int before =
        m_heldKeysCount > 0 ? m_heldKeys[(m_heldKeysFirst + m_heldKeysCount - 1) % kHeldKeysMost].key : m_lastKeyGiven;
    // A key's autorepeat within the turn of its press (or of its last repeat) is that press; a burst beyond the room
    // held, which no hand types within a frame, loses its last keys.
    if ((repeat && key == before) || m_heldKeysCount == kHeldKeysMost)
        return;
    m_heldKeys[(m_heldKeysFirst + m_heldKeysCount) % kHeldKeysMost] = HeldKey{key, 0};
    ++m_heldKeysCount;
}

void TKPW_MainForm1::GiveHeldKey() {
    const HeldKey held = m_heldKeys[m_heldKeysFirst];
    m_heldKeysFirst = (m_heldKeysFirst + 1) % kHeldKeysMost;
    --m_heldKeysCount;
    // Every held key is a press: a repeat of the key before it was not held.
    GiveKey(held.key, true);
    for (unsigned i = 0; i < held.typed; ++i) {
        TextInput_SetPendingChar(m_heldTyped[m_heldTypedFirst], 0);
        m_heldTypedFirst = (m_heldTypedFirst + 1) % kHeldTypedMost;
        --m_heldTypedCount;
    }
}

void TKPW_MainForm1::Type(uint32_t character) {
    if (m_heldKeysCount == 0) {
        TextInput_SetPendingChar(character, 0);
        return;
    }
    // More than the room held within a frame: the last characters are lost, as the text entry's own queue does.
    if (m_heldTypedCount == kHeldTypedMost)
        return;
    m_heldTyped[(m_heldTypedFirst + m_heldTypedCount) % kHeldTypedMost] = character;
    ++m_heldTypedCount;
    ++m_heldKeys[(m_heldKeysFirst + m_heldKeysCount - 1) % kHeldKeysMost].typed;
}

void TKPW_MainForm1::DropHeldKeys() {
    m_heldKeysCount = 0;
    m_heldTypedCount = 0;
}

void TKPW_MainForm1::UpdateScreenSaver() {
    const int allowed = IsScreenSleepAllowed() ? 1 : 0;
    if (allowed == m_screenSaverAllowed)
        return;
    m_screenSaverAllowed = allowed;
    m_window->SetScreenSaverAllowed(allowed != 0);
}

void TKPW_MainForm1::OpenGLPanel1MouseDown(int x, int y, int button) {
    m_lastMouseX = float(x);
    m_lastMouseY = float(y);
    m_event.position = Vector2D<float>(float(x), float(y));
    m_event.type = InputEvent::Down;
    m_event.time = -1.0;
    m_event.id = button == 1 ? InputEvent::LeftButton : InputEvent::OtherButton;
    m_gameManager->GetInput().AddPointerEvent(m_event);
}

void TKPW_MainForm1::OpenGLPanel1MouseUp(int x, int y, int button) {
    m_lastMouseX = float(x);
    m_lastMouseY = float(y);
    m_event.position = Vector2D<float>(float(x), float(y));
    m_event.type = InputEvent::Up;
    m_event.time = -1.0;
    m_event.id = button == 1 ? InputEvent::LeftButton : InputEvent::OtherButton;
    m_gameManager->GetInput().AddPointerEvent(m_event);
}

void TKPW_MainForm1::OnMouseMove(int x, int y, bool leftHeld) {
    if (!m_window->IsActive() || m_inMouseMove)
        return;
    if (RAL::GetMouseMode() != RAL::MouseMode_Captured) {
        m_lastMouseX = float(x);
        m_lastMouseY = float(y);
        if (leftHeld) {
            m_event.position = Vector2D<float>(float(x), float(y));
            m_event.type = InputEvent::Drag;
            m_event.time = -1.0;
            m_event.id = InputEvent::LeftButton;
            m_gameManager->GetInput().AddPointerEvent(m_event);
        }
        return;
    }
    int width = 0, height = 0;
    m_window->GetClientSize(&width, &height);
    const int centreX = width / 2;
    const int centreY = height / 2;
    const int dx = int(float(x) - m_lastMouseX);
    const int dy = int(float(y) - m_lastMouseY);
    if (dx == 0 && dy == 0)
        return;
    // The cursor jump below makes the window system report one more move, which the guard or the zero delta swallow.
    m_inMouseMove = true;
    m_event.position = Vector2D<float>(float(dx), float(dy));
    m_event.type = InputEvent::RelativeMove;
    m_event.time = -1.0;
    m_event.id = InputEvent::Relative;
    m_gameManager->GetInput().AddPointerEvent(m_event);
    m_window->WarpMouse(centreX, centreY);
    m_lastMouseX = float(centreX);
    m_lastMouseY = float(centreY);
    m_inMouseMove = false;
}

void TKPW_MainForm1::FormMouseWheel(int delta) {
    m_wheelDelta = delta;
}

void TKPW_MainForm1::FormKeyPress(unsigned character, bool shift, bool repeat) {
    if (!m_window->IsActive())
        return;
    const bool tab = character == KeyTab;
    // The key first: a character typed with a key that is held waits with it. Tab also goes into the typed text: a
    // field being edited takes it there, after the characters typed before it.
    if (character == KeyEnter)
        SendKey(Input::KeyEnter, repeat);
    else if (character == KeyEscape)
        SendKey(Input::KeyEscape, repeat);
    else if (tab)
        SendKey(shift ? Input::KeyShiftTab : Input::KeyTab, repeat);
    Type(tab && shift ? TextInput_ShiftTab : character);
}

bool TKPW_MainForm1::RestoreWindowRect() {
    int rect[4];
    if (!m_gameManager->LoadWindowRect(rect) || rect[2] <= rect[0] || rect[3] <= rect[1])
        return false;
    // A place that no display shows enough of to take the window by its title bar (a display since unplugged, a
    // place above the screen) goes onto the nearest display, and a size larger than it is cut to fit.
    int areas[kMostDisplays][4];
    const int count = m_window->GetDisplayAreas(areas, kMostDisplays);
    if (count > 0)
        FitWindowRect(rect, areas, count, m_window->GetTitleBarHeight(), rect);
    else if (!m_window->IsOnAnyDisplay(rect))
        return false;
    m_window->SetBounds(rect);
    return true;
}

void TKPW_MainForm1::SetFullScreen(bool on) {
    // The start goes full screen before the window shows; the setting's own request comes after it and must not
    // store the full-screen bounds as the window's place.
    if (on && m_fullScreen) {
        OpenGLPanel1Resize();
        return;
    }
    int monitor[4];
    m_window->GetMonitorBounds(monitor);
    if (on) {
        int rect[4];
        m_window->GetBounds(rect);
        m_gameManager->SaveWindowRect(rect);
        m_window->SetFullscreen(true);
        m_fullScreen = m_window->IsFullscreen();
    } else {
        m_window->SetFullscreen(false);
        m_fullScreen = m_window->IsFullscreen();
        if (!RestoreWindowRect()) {
            // The window's frame at the monitor's corner, its title bar on the screen.
            const int rect[4] = {monitor[0], monitor[1], monitor[0] + 1024, monitor[1] + 768};
            m_window->SetFrameBounds(rect);
        }
    }
    RAL::NoteWindowFullscreen(m_fullScreen);
    OpenGLPanel1Resize();
}

void TKPW_MainForm1::ComboBox1Select(const char *text) {
    int width = 0, height = 0;
    if (!text || std::sscanf(text, "%d x %d", &width, &height) != 2 || width <= 0 || height <= 0)
        return;
    m_window->SetClientSize(width, height);
    OpenGLPanel1Resize();
}

void TKPW_MainForm1::ComboBox2Select(const char *text) {
    if (text) {
        const double a = AtofC(text);
        const char *colon = std::strchr(text, ':');
        if (a >= 1.0 && colon) {
            const double b = AtofC(colon + 1);
            if (b >= 1.0)
                m_aspect = a / b;
        }
    }
    int width = 0, height = 0;
    m_window->GetClientSize(&width, &height);
    m_gameManager->Resize(width, height, float(m_aspect), 1.0f, 1.0f);
}

void TKPW_MainForm1::OpenGLPanel1Resize() {
    int width = 0, height = 0;
    m_window->GetClientSize(&width, &height);
    m_gameManager->Resize(width, height, float(m_aspect), 1.0f, 1.0f);
}

void TKPW_MainForm1::FormClose() {
    if (m_closed)
        return;
    m_closed = true;
    if (!m_fullScreen) {
        int rect[4];
        m_window->GetBounds(rect);
        m_gameManager->SaveWindowRect(rect);
        // A manager that already stopped saved its settings before the rectangle was stored.
        if (!m_gameManager->IsRunning())
            m_gameManager->SaveSettingsIfLoaded();
    }
    m_gameManager->Shutdown(false);
    m_window->DestroyContext();
    RAL::SetMouseMode(RAL::MouseMode_Normal);
}

} // namespace QV
