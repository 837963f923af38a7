// Layout events: the variable assignments that run on a press, release, drag or navigation key.
#include "layout/LayoutEvents.h"

#include "layout/LayoutAnimation.h"

#include <cstdlib>

namespace QV {

// Keeps a fixed-capacity array of variable assignments, each tagged with an event kind, and runs
// them on request. The container's Fire walks the events in the order they were added and fires
// each one of the given kind. An event with no item name sets its variable at once. One with an
// item name looks that item up in the current animation once, keeps the pointer, and sets the
// variable only when the source's placed position falls inside or outside the item, as its kind
// asks.
void Layout_VariableEvent::CopyFrom(const Layout_VariableEvent &other) {
    kind = other.kind;
    assignment.CopyFrom(other.assignment);
    itemNameHash = other.itemNameHash;
    // The kept item pointer is copied as is, so the copy skips the lookup in Fire.
    cachedItem = other.cachedItem;
}

void Layout_VariableEvent::Fire(Layout *layout, Layout_AnimationItem *source) {
    if (!layout)
        return;
    if (source)
        layout->SetCurrentAnimationItem(source);
    if (itemNameHash == 0) {
        // No source assignment: events neither cache their slot nor send item commands.
        layout->SetVariableByHash(assignment.nameHash, assignment.value, false, nullptr);
        return;
    }
    // A failed lookup caches nothing, so each later Fire tries the lookup again.
    if (!cachedItem) {
        Layout_Animation *animation = layout->GetCurrentAnimation();
        cachedItem = animation ? animation->FindItem(itemNameHash) : nullptr;
        if (!cachedItem)
            return;
    }
    // The named item's hit test at the source's placed position; a hit that is not clickable counts too.
    if (!source || (kind != Layout_OnInside && kind != Layout_OnOutside))
        return;
    const bool inside = cachedItem->HitTest(source->animated.placed.x, source->animated.placed.y, nullptr) != 0;
    // For example, an OnOutside event sets its variable when HitTest returns 0.
    if (inside == (kind == Layout_OnInside))
        layout->SetVariableByHash(assignment.nameHash, assignment.value, false, nullptr);
}

Layout_EventsContainer::~Layout_EventsContainer() {
    delete[] m_events;
}

void Layout_EventsContainer::CopyFrom(const Layout_EventsContainer &other) {
    // An empty source leaves this container unchanged, including its count.
    if (other.m_count == 0)
        return;
    if (!m_events)
        m_events = new Layout_VariableEvent[kCapacity];
    m_count = other.m_count;
    for (unsigned i = 0; i < m_count; ++i)
        m_events[i].CopyFrom(other.m_events[i]);
}

void Layout_EventsContainer::Add(uint32_t kind, const StringDyn &variableName, const StringDyn &value,
                                 const StringDyn *itemName) {
    if (!m_events)
        m_events = new Layout_VariableEvent[kCapacity];
    // Adding past kCapacity ends the process.
    if (m_count >= kCapacity)
        exit(-1234);
    Layout_VariableEvent &e = m_events[m_count];
    e.kind = kind;
    e.assignment.Set(variableName.c_str(), value.c_str());
    // Without an item name the hash keeps whatever value it had.
    if (itemName)
        e.itemNameHash = StringHash(itemName->c_str());
    ++m_count;
}

bool Layout_EventsContainer::Fire(uint32_t kind, Layout *layout, Layout_AnimationItem *source) {
    if (m_count == 0)
        return false;
    bool any = false;
    // Returns true when any event matches the kind, even if that event's Fire then sets nothing.
    for (unsigned i = 0; i < m_count; ++i) {
        if (m_events[i].kind != kind)
            continue;
        any = true;
        m_events[i].Fire(layout, source);
    }
    return any;
}

void Layout_EventsContainer::ClearCachedVariables() {
    for (unsigned i = 0; i < m_count; ++i)
        m_events[i].ClearCachedVariable();
}

} // namespace QV
