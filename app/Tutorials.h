// The tutorial hints: one window at a time over the current screen, laid out by "layout_tutorial_item.xml" with an
// optional arrow at an item of the screen's layout. Each registered hint is shown once; the done flags are kept in
// "tutorials.dat". The game manager loads, updates and saves them; the screen machine draws the window.
#pragma once

#include "foundation/Array.h"
#include "foundation/Closure.h"
#include "foundation/String.h"
#include "foundation/Treexml.h"

#include <cstdint>

namespace QV {

class Input;
class Layout;

struct Tutorial_Item {
    uint32_t id = 0;
    uint32_t arrowTargetTag = 0; // tutorial tag of the animation item the arrow points at; 0: no arrow
    int screenId = 0;
    bool done = false;
    StringDyn firstTextKey;
    StringDyn secondTextKey;
    bool blocksInput = false;
    Layout *targetLayout = nullptr;
};

class Tutorials : public SimpleXML {
public:
    using Trigger = Closure_1R<Tutorial_Item *, bool>;

    static Tutorials *GetInstance();

    Tutorials();
    ~Tutorials() override;
    Tutorials(const Tutorials &) = delete;
    Tutorials &operator=(const Tutorials &) = delete;

    // Registers a hint (owned from here on; null is ignored).
    void AddItem(Tutorial_Item *item);
    // Binds the predicate that tells when a hint that is not yet done is due.
    void SetTrigger(const Trigger &trigger) { m_trigger = trigger; }
    // Queues a registered hint that is not done and not yet queued, with the layout its window goes over.
    void Enqueue(Tutorial_Item *item, Layout *target);

    // The per-frame step; false when no window was showing and none could be opened from the queue, true otherwise
    // (also on the step that ends a window's fade-out).
    bool Update(float dt, Input *input, Layout *target);
    void Draw();
    bool IsShowing() const { return m_window != nullptr && m_blocking; }
    void Dismiss();
    void ClearQueue() { m_queue.Clear(); }
    void ReloadLayout();
    // "tutorials.dat" in the data folder; both do nothing without registered items.
    void Load();
    void Save();
    bool OnStartElement(const StringDyn &name, const StringPairs &attributes) override;

    unsigned GetItemCount() const { return m_items.GetCount(); }
    Tutorial_Item *GetItem(unsigned index) const { return m_items.Get(index); }
    unsigned GetQueueCount() const { return m_queue.GetCount(); }
    Tutorial_Item *GetQueued(unsigned index) const { return m_queue.Get(index); }
    Layout *GetWindow() const { return m_window; }
    uint32_t GetState() const { return m_state; }
    float GetFade() const { return m_fade; }
    // The hint text of the last window opened.
    static const StringDyn &GetText();
    // Deletes the window and every item (for tests and shutdown).
    void RemoveAll();

private:
    Layout *OpenWindow(Tutorial_Item *item, Layout *target);

    Array<Tutorial_Item *, DeletePolicy_Delete> m_items;
    Array<Tutorial_Item *, DeletePolicy_NoDelete> m_queue;
    Layout *m_window = nullptr;
    uint32_t m_state = 0;
    float m_fade = 0.0f;
    bool m_blocking = false;
    Trigger m_trigger;
    Trigger m_unused;
};

} // namespace QV
