// `QV::Input`: the pointer and key state of one frame. The host feeds it pointer events and one key code per idle
// turn through the game manager, which opens and closes each frame; layouts, tutorials and the game's screens read it.
// Pointer positions are kept in viewport-relative coordinates, so readers never see window pixels.
#pragma once

#include "foundation/Array.h"
#include "foundation/MathUtil.h"
#include "foundation/String.h"

#include <cstdint>

namespace QV {

class Settings;

// One pointer event.
struct InputEvent {
    // Pointer event types; Idle is the state of a pointer without events, Empty marks an unused record.
    enum : uint32_t { Up = 0, Idle = 1, RelativeMove = 2, Down = 3, Drag = 4, Empty = 5 };
    // Pointer ids from the host.
    enum : int { LeftButton = 1, OtherButton = 2, Relative = -1 };

    // Window pixels from the host (viewport-relative once added); a scaled movement for relative moves.
    Vector2D<float> position = Vector2D<float>(0.0f, 0.0f);
    uint32_t type = Empty;
    // Seconds; a value <= 0 means "now".
    double time = 0.0;
    int id = 0;
};

// One tracked pointer: active from its down event through its drags until its up event.
class InputPointer {
public:
    InputPointer();

    // Records the event and returns whether the pointer is down afterwards.
    bool AddEvent(const InputEvent &event);
    bool IsDown() const { return m_lastType >= InputEvent::Down; }
    bool IsActive() const { return m_active; }
    int GetId() const { return m_id; }
    void Reset();
    const Vector2D<float> &GetPosition() const { return m_position; }
    // A press and release within one frame still counts as a press.
    bool WasDownThisFrame() const;
    uint32_t GetLastType() const { return m_lastType; }
    uint32_t GetEventCount() const { return m_eventCount; }
    void ResetEventCount() { m_eventCount = 0; }
    // The latest (previous = false) or previous event of a type 0 to 4; none for other types.
    const InputEvent *GetEvent(uint32_t type, bool previous) const;

private:
    int m_id;
    bool m_active;
    Vector2D<float> m_position;
    uint32_t m_lastType;
    InputEvent m_events[5][2]; // per type: [0] latest, [1] previous
    uint32_t m_eventCount;
};

// A binding: four values and a name of at most 31 characters. Text form "%u-%u-%u-%u-%s".
struct InputBinding {
    uint32_t values[4] = {0, 0, 0, 0};
    char name[32] = "";

    void Clear();
    bool IsEmpty() const;
    // Cut to 31 characters.
    void SetName(const char *text);
    // The text form (the empty text for an empty binding) in one shared buffer that the next call overwrites.
    const char *Format() const;
    // An empty text leaves the binding unchanged; a text that does not parse leaves it cleared.
    void Parse(const char *text);
};

// A named action with a binding that is saved in the settings under its key.
class InputTrigger {
public:
    explicit InputTrigger(const char *settingsKey, bool pressOnce = false);

    void SetPressed(bool pressed);
    bool IsPressed() const { return m_pressed; }
    bool IsPressedThisFrame() const { return m_pressedThisFrame; }
    void ClearPressedThisFrame() { m_pressedThisFrame = false; }
    InputBinding &GetBinding() { return m_binding; }
    const StringDyn &GetSettingsKey() const { return m_settingsKey; }

private:
    InputBinding m_binding;
    StringDyn m_settingsKey;
    StringDyn m_text;
    bool m_pressed;
    bool m_pressOnce;
    uint32_t m_pressCount;
    bool m_pressedThisFrame;
};

class Input {
public:
    // Key codes of the frame. Tab and Shift+Tab step the layouts' focus as the wheel does (down, up), but have codes
    // of their own: the in-game screen flaps on wheel up, and a text field being edited leaves Tab to its typed text.
    enum : int {
        KeyNone = 0,
        KeyEscape = 2,
        KeyEnter = 3,
        KeyWheelUp = 4,
        KeyWheelDown = 5,
        KeyTab = 8,
        KeyShiftTab = 9
    };

    explicit Input(Settings *settings);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // Replaces all slots by n fresh ones when n differs from the count.
    void SetPointerCount(unsigned n);
    // Converts the event's position, picks a slot and records it; returns whether that slot is now down.
    bool AddPointerEvent(const InputEvent &event);
    void BeginFrame();
    void EndFrame();
    void SetKey(int key);

    // The first slot with that id, active or not.
    InputPointer *FindPointer(int id);
    unsigned GetPointerCount() const { return m_pointerCount; }
    InputPointer *GetPointer(unsigned index) { return index < m_pointerCount ? &m_pointers[index] : nullptr; }
    bool IsPointerDown(unsigned index) const;
    const Vector2D<float> &GetPointerPosition(unsigned index) const;
    bool IsIdle() const;

    // The key of this frame; the layouts' navigation resets it when it consumes it.
    int GetKey() const { return m_key; }
    void ResetKey() { m_key = KeyNone; }

    // Takes ownership of the trigger; false when it could not be added (it is deleted then).
    bool AddTrigger(InputTrigger *trigger);
    unsigned GetTriggerCount() const { return m_triggers.GetCount(); }
    InputTrigger *GetTrigger(unsigned index) const { return m_triggers.Get(index); }

    void SaveBindings();
    void LoadBindings();
    void StopBindingCapture();
    bool HaveBindingsChanged() const { return m_bindingsChanged; }

private:
    InputPointer *m_pointers;
    unsigned m_pointerCount;
    unsigned m_pressedPointers;
    Vector2D<float> m_fallbackPosition;
    int m_lastKey;
    int m_key;
    Array<InputTrigger *, DeletePolicy_Delete, UniquePolicy_UniqueDontCare, AllocPolicy_Malloc<InputTrigger *, 32>>
        m_triggers;
    bool m_captureRunning;
    InputTrigger *m_bindingTrigger;
    unsigned m_keyEvents;
    bool m_captureWaiting;
    bool m_ignoreKeys;
    Settings *m_settings;
    unsigned m_pointerEventsThisFrame;
    unsigned m_pointerEventsLastFrame;
    bool m_bindingsChanged;
};

} // namespace QV
