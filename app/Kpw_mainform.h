// `TKPW_MainForm1`, the desktop host: one window whose drawing area carries the OpenGL context. It turns the
// window's mouse, wheel and key events into input for the game manager and runs the frame loop in every idle turn
// of its event pump; nothing in it is the game's own logic.
#pragma once

#include "input/Input.h"
#include "platform/Window.h"

namespace QV {

class GameManager;
class HostWindow;

class TKPW_MainForm1 {
public:
    // The window is borrowed. Gets the game manager, opens the window (full screen when the stored "fullscreen"
    // setting asks for it), runs the game's start-up hook and gives the drawing area its first size ("960 x 640";
    // a window opened full screen keeps the display's size).
    explicit TKPW_MainForm1(HostWindow *window);
    ~TKPW_MainForm1();
    TKPW_MainForm1(const TKPW_MainForm1 &) = delete;
    TKPW_MainForm1 &operator=(const TKPW_MainForm1 &) = delete;

    // Creates the OpenGL context, loads the settings and restores the stored window rectangle.
    void FormShow();
    // One turn of the message loop: drains the pending events, then runs one idle turn unless the window closed.
    // While the window is minimised the turn draws nothing: it sleeps until the next event (or a short timeout)
    // instead. False once the window is closed.
    bool RunTurn();
    // The idle turn: the key or wheel step of this turn, one frame, and the close when the manager stopped.
    void ApplicationEvents1Idle();
    // Saves what must be kept and tears the window's context down; runs once.
    void FormClose();
    bool IsClosed() const { return m_closed; }
    // Whether keys that came within one turn still wait for their turns.
    bool HoldsKeys() const { return m_heldKeysCount > 0; }
    // The program's exit status: 0, or 1 when the game stopped because its installation is damaged.
    int GetExitStatus() const;

    // Event handlers.
    void HandleEvent(const Platform::WindowEvent &event);
    void OpenGLPanel1MouseDown(int x, int y, int button);
    void OpenGLPanel1MouseUp(int x, int y, int button);
    void OnMouseMove(int x, int y, bool leftHeld);
    void FormMouseWheel(int delta);
    // A typed character or a key that types one (Enter, Escape, Backspace, Tab); shift: Shift was held; repeat: the
    // key's own autorepeat while it is held.
    void FormKeyPress(unsigned character, bool shift = false, bool repeat = false);
    void SetFullScreen(bool on);
    // Resolution text "%d x %d" and aspect text "a : b", as the tool bar's two lists give them.
    void ComboBox1Select(const char *text);
    void ComboBox2Select(const char *text);
    void OpenGLPanel1Resize();

    double GetAspect() const { return m_aspect; }
    // Whether the window is full screen, as the window reports it after each switch (not what was asked).
    bool IsFullScreen() const { return m_fullScreen; }
    bool IsMinimized() const { return m_minimized; }

private:
    void SendHardwareKeys();
    bool RestoreWindowRect();
    void UpdateScreenSaver();
    // A lost focus or a minimised window pauses the current screen once, until the window is back.
    void PauseForLostWindow();

    HostWindow *m_window;
    double m_aspect;
    float m_lastMouseX = 0.0f;
    float m_lastMouseY = 0.0f;
    InputEvent m_event;
    GameManager *m_gameManager;
    int m_wheelDelta = 0;
    bool m_keySent = false;
    // Keys that came in a turn that had its key already, given in later turns in the order they came, each after a
    // turn without a key: the screens see one key per frame and a release between two presses, and a Tab followed by
    // Enter within one frame must move the focus before the press. The
    // characters typed after a held key wait with it and reach the text entry in its turn, so that letters typed after
    // a Tab go into the field that Tab reaches.
    struct HeldKey {
        int key;
        unsigned typed; // characters typed after it, before the next held key
    };
    static constexpr int kHeldKeysMost = 16;
    static constexpr unsigned kHeldTypedMost = 256;
    HeldKey m_heldKeys[kHeldKeysMost] = {};
    int m_heldKeysFirst = 0;
    int m_heldKeysCount = 0;
    uint32_t m_heldTyped[kHeldTypedMost] = {};
    unsigned m_heldTypedFirst = 0;
    unsigned m_heldTypedCount = 0;
    // Gives the manager a key from the key handler now, or holds it when this turn has its key or keys are held.
    // repeat: the key's own autorepeat, which counts once per turn.
    void SendKey(int key, bool repeat);
    // Holds a key for a later turn; a repeat of the key before it (autorepeat, a second wheel step) is no new press.
    void HoldKey(int key, bool repeat);
    // Gives the oldest held key and the characters typed after it.
    void GiveHeldKey();
    // Hands a typed character to the text entry, or holds it behind the last held key.
    void Type(uint32_t character);
    void DropHeldKeys();
    // Passes a key (0 included) to the manager and remembers it as the last one given. press: a new press, which
    // counts even when it equals the key given before (the input would take it as that key still held).
    void GiveKey(int key, bool press);
    int m_lastKeyGiven = Input::KeyNone;
    bool m_fullScreen = false;
    bool m_closed = false;
    bool m_inMouseMove = false;
    bool m_minimized = false;
    bool m_pausedForLostWindow = false;
    int m_screenSaverAllowed = -1; // the state last given to the window; -1 before the first
};

} // namespace QV
