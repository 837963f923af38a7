// Layout events: the variable assignments that run when something happens to an animation item (a press, a
// release, a drag, a navigation key, a dragged item over another). Sections and animation items keep up to
// sixteen each.
#pragma once

#include "layout/Layout.h"

#include <cstdint>

namespace QV {

enum Layout_EventKind : uint32_t {
    Layout_OnEnter = 0,
    Layout_OnLeave = 1,
    Layout_OnClick = 2,
    Layout_OnInside = 3,
    Layout_OnOutside = 4,
    Layout_OnDrag = 5,
    Layout_OnLeft = 6,
    Layout_OnRight = 7,
    Layout_OnUp = 8,
    Layout_OnDown = 9,
    Layout_EventKindCount = 10,
};

class Layout_VariableEvent {
public:
    void CopyFrom(const Layout_VariableEvent &other);
    void Fire(Layout *layout, Layout_AnimationItem *source);
    void ClearCachedVariable() { assignment.ClearCachedVariable(); }

    uint32_t kind = 0;
    Layout_Variable assignment;
    uint32_t itemNameHash = 0;
    Layout_AnimationItem *cachedItem = nullptr;
};

class Layout_EventsContainer {
public:
    static constexpr unsigned kCapacity = 16;

    Layout_EventsContainer() = default;
    ~Layout_EventsContainer();
    Layout_EventsContainer(const Layout_EventsContainer &) = delete;
    Layout_EventsContainer &operator=(const Layout_EventsContainer &) = delete;

    void CopyFrom(const Layout_EventsContainer &other);
    // A seventeenth event ends the process with exit code -1234; layout files keep to sixteen.
    void Add(uint32_t kind, const StringDyn &variableName, const StringDyn &value, const StringDyn *itemName);
    // Runs every event of the kind in order; true when at least one had it.
    bool Fire(uint32_t kind, Layout *layout, Layout_AnimationItem *source);
    void ClearCachedVariables();
    unsigned GetCount() const { return m_count; }
    const Layout_VariableEvent *GetEvent(unsigned i) const { return i < m_count ? &m_events[i] : nullptr; }

private:
    Layout_VariableEvent *m_events = nullptr;
    unsigned m_count = 0;
};

} // namespace QV
