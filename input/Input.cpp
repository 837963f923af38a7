// The pointer slots, key bindings and navigation keys of one frame, fed by the host's events.
#include "input/Input.h"

#include "foundation/Settings.h"
#include "graphics/Viewport.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace QV {

namespace {

// Relative moves arrive in pixels; the readers expect them in thousandths.
const float RelativeMoveScale = 0.001f;

} // namespace

// ---- InputPointer ----

InputPointer::InputPointer()
    : m_id(0), m_active(false), m_position(0.0f, 0.0f), m_lastType(InputEvent::Idle), m_eventCount(0) {}

// Each of the five pointer types keeps its own two-deep history, so the type value doubles as the
// row index; the result is IsDown afterwards, since Up, Idle and RelativeMove (0 to 2) all sort
// below Down.
bool InputPointer::AddEvent(const InputEvent &event) {
    const uint32_t t = event.type;
    // Only the five pointer event types have records; anything else would index past them.
    if (t > InputEvent::Drag)
        return IsDown();
    // Shift the latest record of this type into the previous one before overwriting it.
    m_events[t][1] = m_events[t][0];
    m_events[t][0] = event;
    m_lastType = t;
    ++m_eventCount;

    // While the pointer is held, relative moves add up: a stored 0.002 followed by 0.003 becomes
    // 0.005, and the position follows the sum.
    if (t == InputEvent::RelativeMove) {
        // While the pointer is held, relative moves accumulate.
        if (m_active) {
            m_events[t][0].position.x += m_events[t][1].position.x;
            m_events[t][0].position.y += m_events[t][1].position.y;
        }
        m_position = m_events[t][0].position;
    } else if (t != InputEvent::Idle) {
        m_position = event.position;
    }

    if (!m_active) {
        m_active = true;
        m_id = event.id;
    }
    if (!IsDown())
        m_active = false;
    return IsDown();
}

void InputPointer::Reset() {
    m_id = 0;
    m_active = false;
}

bool InputPointer::WasDownThisFrame() const {
    // An Up that came after at least one other event since the last EndFrame still counts, so a
    // press and release within one frame are not lost.
    return m_lastType >= InputEvent::Down || (m_lastType == InputEvent::Up && m_eventCount >= 2);
}

const InputEvent *InputPointer::GetEvent(uint32_t type, bool previous) const {
    if (type > InputEvent::Drag)
        return nullptr;
    return &m_events[type][previous ? 1 : 0];
}

// ---- InputBinding ----

void InputBinding::Clear() {
    for (uint32_t &v : values)
        v = 0;
    name[0] = 0;
}

bool InputBinding::IsEmpty() const {
    return values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0 && name[0] == 0;
}

void InputBinding::SetName(const char *text) {
    if (!text)
        text = "";
    std::strncpy(name, text, sizeof(name) - 1);
    name[sizeof(name) - 1] = 0;
}

const char *InputBinding::Format() const {
    // Each of the four values needs at most ten digits plus its dash (4 * 11), then the name and
    // the NUL; values 1,0,0,0 with name "A" give "1-0-0-0-A".
    static char s_text[4 * 11 + sizeof(name) + 1];
    if (IsEmpty())
        s_text[0] = 0;
    else
        std::snprintf(s_text, sizeof(s_text), "%u-%u-%u-%u-%s", values[0], values[1], values[2], values[3], name);
    return s_text;
}

void InputBinding::Parse(const char *text) {
    if (!text || !*text)
        return;
    // Clearing first is what leaves the binding empty when the text does not parse.
    Clear();
    unsigned v[4];
    if (std::sscanf(text, "%u-%u-%u-%u", &v[0], &v[1], &v[2], &v[3]) != 4)
        return;
    // The name follows the fourth '-' counted from the start of the text.
    const char *p = text;
    // Only the first four dashes are skipped, so the name may hold dashes itself: "1-2-3-4-a-b"
    // gives the name "a-b".
    for (int dashes = 0; dashes < 4; ++dashes) {
        p = std::strchr(p, '-');
        if (!p)
            return;
        ++p;
    }
    for (int i = 0; i < 4; ++i)
        values[i] = v[i];
    SetName(p);
}

// ---- InputTrigger ----

InputTrigger::InputTrigger(const char *settingsKey, bool pressOnce)
    : m_settingsKey(settingsKey ? settingsKey : ""), m_pressed(false), m_pressOnce(pressOnce), m_pressCount(0),
      m_pressedThisFrame(false) {}

void InputTrigger::SetPressed(bool pressed) {
    // With pressOnce, only the first of a run of presses reports pressed, but every press still
    // marks the frame; a release resets the run.
    if (pressed) {
        if (m_pressOnce && m_pressCount > 0)
            pressed = false;
        ++m_pressCount;
        m_pressedThisFrame = true;
    } else {
        m_pressCount = 0;
        m_pressedThisFrame = false;
    }
    m_pressed = pressed;
}

// ---- Input ----

Input::Input(Settings *settings)
    : m_pointers(nullptr), m_pointerCount(0), m_pressedPointers(0), m_fallbackPosition(0.0f, 0.0f), m_lastKey(0),
      m_key(0), m_captureRunning(false), m_bindingTrigger(nullptr), m_keyEvents(0), m_captureWaiting(false),
      m_ignoreKeys(false), m_settings(settings), m_pointerEventsThisFrame(0), m_pointerEventsLastFrame(0),
      m_bindingsChanged(false) {
    SetPointerCount(10);
}

Input::~Input() {
    delete[] m_pointers;
}

void Input::SetPointerCount(unsigned n) {
    if (n == m_pointerCount)
        return;
    delete[] m_pointers;
    // New slots start fresh: every pointer's state is lost, even when only the count changed.
    m_pointers = n > 0 ? new InputPointer[n] : nullptr;
    m_pointerCount = n;
}

bool Input::AddPointerEvent(const InputEvent &source) {
    // Counted before anything else, even with no slots, so IsIdle still sees the activity.
    ++m_pointerEventsThisFrame;
    InputEvent event = source;
    if (event.type == InputEvent::RelativeMove) {
        event.position.x *= RelativeMoveScale;
        event.position.y *= RelativeMoveScale;
    } else {
        WindowToViewport(event.position.x, event.position.y, false);
    }
    if (event.time <= 0.0)
        event.time = (double)std::time(nullptr);

    // With no slots there is nowhere to record the event.
    if (m_pointerCount == 0)
        return false;

    // Slot choice: the active slot with this id, else the first inactive slot, else all slots
    // reset and slot 0 reused.
    InputPointer *slot = nullptr;
    for (unsigned i = 0; i < m_pointerCount && !slot; ++i) {
        if (m_pointers[i].IsActive() && m_pointers[i].GetId() == event.id)
            slot = &m_pointers[i];
    }
    for (unsigned i = 0; i < m_pointerCount && !slot; ++i) {
        if (!m_pointers[i].IsActive())
            slot = &m_pointers[i];
    }
    if (!slot) {
        // More pointers than slots: the older pointers are forgotten.
        for (unsigned i = 0; i < m_pointerCount; ++i)
            m_pointers[i].Reset();
        slot = &m_pointers[0];
    }
    return slot->AddEvent(event);
}

void Input::BeginFrame() {
    // Counts roll over here, so IsIdle sees one frame of events after the last one.
    m_pointerEventsLastFrame = m_pointerEventsThisFrame;
    m_pointerEventsThisFrame = 0;

    m_pressedPointers = 0;
    for (unsigned i = 0; i < m_pointerCount; ++i) {
        if (m_pointers[i].IsDown())
            ++m_pressedPointers;
    }

    // Without a running capture, Escape as the last key clears the binding of the capture's
    // trigger; during a capture, a frame without counted key events marks it as waiting.
    if (!m_captureRunning) {
        if (m_bindingTrigger && m_lastKey == KeyEscape)
            m_bindingTrigger->GetBinding().Clear();
    } else if (m_keyEvents == 0) {
        m_captureWaiting = true;
    }
    m_bindingTrigger = nullptr;
    m_keyEvents = 0;
    m_ignoreKeys = false;

    // A trigger stays pressed only while SetPressed(true) arrives between two BeginFrame calls;
    // otherwise it is released here.
    for (unsigned i = 0; i < m_triggers.GetCount(); ++i) {
        InputTrigger *trigger = m_triggers.At(i);
        if (trigger->IsPressedThisFrame())
            trigger->ClearPressedThisFrame();
        else
            trigger->SetPressed(false);
    }
}

void Input::EndFrame() {
    // Keeps each pointer's event count to one frame for WasDownThisFrame.
    for (unsigned i = 0; i < m_pointerCount; ++i)
        m_pointers[i].ResetEventCount();
}

void Input::SetKey(int key) {
    // During a capture, and for the rest of the frame after StopBindingCapture, keys are only
    // noted and never delivered.
    if (m_captureRunning || m_ignoreKeys) {
        m_lastKey = key;
        return;
    }
    ++m_keyEvents;
    // The host sends a key every idle turn: a key held over several turns counts only in the first.
    if (key == m_lastKey) {
        m_key = KeyNone;
    } else {
        m_lastKey = key;
        m_key = key;
    }
}

InputPointer *Input::FindPointer(int id) {
    for (unsigned i = 0; i < m_pointerCount; ++i) {
        // Inactive slots keep their last id, so a stale slot can match.
        if (m_pointers[i].GetId() == id)
            return &m_pointers[i];
    }
    return nullptr;
}

bool Input::IsPointerDown(unsigned index) const {
    return index < m_pointerCount && m_pointers[index].IsDown();
}

const Vector2D<float> &Input::GetPointerPosition(unsigned index) const {
    // Out of range reads give the shared (0, 0) fallback.
    return index < m_pointerCount ? m_pointers[index].GetPosition() : m_fallbackPosition;
}

bool Input::IsIdle() const {
    if (m_pressedPointers != 0 || m_pointerEventsLastFrame != 0 || m_pointerEventsThisFrame != 0 || m_key != KeyNone)
        return false;
    for (unsigned i = 0; i < m_pointerCount; ++i) {
        if (m_pointers[i].IsActive())
            return false;
    }
    return true;
}

bool Input::AddTrigger(InputTrigger *trigger) {
    if (!trigger)
        return false;
    // A result of 0 from Add counts as failure, and the trigger is deleted because ownership was
    // already taken.
    if (m_triggers.Add(trigger) == 0) {
        delete trigger;
        return false;
    }
    return true;
}

void Input::SaveBindings() {
    if (!m_settings)
        return;
    for (unsigned i = 0; i < m_triggers.GetCount(); ++i) {
        InputTrigger *trigger = m_triggers.At(i);
        // Format's shared buffer is written to the settings before the next trigger overwrites it;
        // an empty binding saves the empty text.
        m_settings->SetString(trigger->GetSettingsKey().c_str(), trigger->GetBinding().Format());
    }
}

void Input::LoadBindings() {
    if (!m_settings)
        return;
    for (unsigned i = 0; i < m_triggers.GetCount(); ++i) {
        InputTrigger *trigger = m_triggers.At(i);
        // A value that Parse sees as empty leaves the binding as it was.
        trigger->GetBinding().Parse(m_settings->GetValue(trigger->GetSettingsKey().c_str()).c_str());
    }
}

void Input::StopBindingCapture() {
    if (!m_captureRunning)
        return;
    m_captureRunning = false;
    // Ignoring keys to the end of the frame keeps the key that ended the capture from also acting
    // as input.
    m_ignoreKeys = true;
    m_bindingsChanged = true;
}

} // namespace QV
