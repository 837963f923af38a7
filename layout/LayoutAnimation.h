// Animations and animation items: the named animations of a layout, each driving layout items through their
// conditional sections, with the draw order, pointer captures and the keyboard and edit focus of its items.
#pragma once

#include "foundation/Array.h"
#include "foundation/HashIndex.h"
#include "foundation/MathUtil.h"
#include "foundation/String.h"
#include "layout/LayoutEvents.h"
#include "layout/LayoutItem.h"
#include "layout/LayoutSections.h"
#include "layout/LayoutValues.h"

#include <cstdint>

namespace QV {

class Input;
class Layout_Animation;

class Layout_AnimationItem : public Layout_Object {
public:
    Layout_AnimationItem(const char *name, Layout_Animation *animation);
    ~Layout_AnimationItem() override = default;

    // Takes the target's rest values and starts every section.
    void Link();
    void Reset();
    void Update(float time, float dt);
    // Copies the animated values into the target item and draws it (after the callback, when there is one).
    void Draw();
    // Follows the pointer: `active` false ends a drag; the first active call records the grab offset.
    void Drag(const Vector2D<float> &position, bool active);
    // Fires the kind on the current section (or the first one): its events, then its event sound.
    bool FireEvent(uint32_t kind);
    // -1: hit but not clickable (blocks what lies below), 0: not hit, 1: hit.
    int HitTest(float x, float y, float *outRect) const;
    void ApplyParentTransform();
    void ClearCachedVariables();
    void CopyStateFrom(const Layout_AnimationItem &other);
    bool IsActivatable() const { return clickable && animated.alpha.value > 0.0f; }

    Layout_Item *target;
    Layout_If_Sections sections;
    bool clickable;
    bool trackInside = true;
    bool hitTestable = true;
    bool canFocus = true;
    uint32_t editable = 0;
    uint32_t specialCommand = 0;
    uint32_t focusItem = 0;
    Layout_Values animated;
    Layout_Values rest;
    float sectionTime = 0.0f;
    Layout_EventsContainer events;
    uint32_t eventSounds[Layout_EventKindCount] = {};
    Layout_Animation *animation;
    Vector2D<float> lastPointer = Vector2D<float>(0.0f, 0.0f);
    Vector2D<float> grabOffset = Vector2D<float>(0.0f, 0.0f);
    Vector2D<float> dragDelta = Vector2D<float>(0.0f, 0.0f);
    bool dragging = false;
    Layout_AnimationItem *parent = nullptr;
    StringDyn callbackText;
    uint32_t tag = 0;
    // Where the item stands in its animation's draw order (kept by the animation).
    unsigned drawSlot = 0;
};

struct Layout_PointerCapture {
    uint32_t pointerId = 0;
    Layout_AnimationItem *item = nullptr;
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class Layout_Animation : public Layout_Object {
public:
    static constexpr unsigned kCaptureSlots = 10;

    Layout_Animation(const char *name, Layout *layout);
    ~Layout_Animation() override;

    Layout_AnimationItem *CreateItem(const char *name);
    Layout_AnimationItem *FindItem(uint32_t nameHash) const;
    Layout_AnimationItem *FindItem(const char *name) const;
    void Link();
    void Reset();
    // Updates the items on the animation's time (layout time minus the start delay) and carries placed positions
    // into their parents' frames.
    void Update(float time, float dt, Input *input);
    // Draws the items in draw order, the focus highlight at the keyboard focus, then polls the text entry.
    void Draw();
    void ReleaseAllCaptures();
    void SetFocus(Layout_AnimationItem *item);
    // keepTyped: the edit starts because a character was typed on the item, which stays queued to be written into it.
    void SetEditFocus(Layout_AnimationItem *item, bool keepTyped = false);
    void CycleFocus(int step);
    // Moves the keyboard focus towards the direction (degrees: 0 up, 90 right, 180 down, -90 left).
    void MoveFocus(float direction);
    void BringToFront(Layout_AnimationItem *item);
    int IndexInDrawOrder(const Layout_AnimationItem *item) const;
    // Moves `item` in the draw order to just after (`inFront`) or just before `other`; nothing for itself.
    void MoveInDrawOrder(Layout_AnimationItem *item, Layout_AnimationItem *other, bool inFront);
    Layout_AnimationItem *FindByTag(uint32_t tag, Layout_AnimationItem *after) const;
    void CopyStateFrom(const Layout_Animation &older);
    void ClearCachedVariables();

    unsigned GetItemCount() const { return m_items.GetCount(); }
    Layout_AnimationItem *GetItem(unsigned i) const { return static_cast<Layout_AnimationItem *>(m_items.Get(i)); }
    Layout_AnimationItem *GetDrawItem(unsigned i) const {
        CompactDrawOrder();
        return static_cast<Layout_AnimationItem *>(m_drawOrder.Get(i));
    }
    Layout_AnimationItem *GetEditFocus() const { return m_editFocus; }
    Layout_AnimationItem *GetFocus() const { return m_focus; }
    // The layout time at which the edited field last refused a character because it held as many as it takes; the
    // field's focus highlight flashes for a moment after it. Below 0 before the first refusal.
    float GetEditLimitTime() const { return m_editLimitTime; }
    const Layout_PointerCapture &GetCapture(unsigned i) const { return m_captures[i]; }

    float startTime = 0.0f;
    float startDelay = 0.0f;
    float time = 0.0f;

private:
    void UpdateCaptures(Input &input);
    void HandlePresses(Input &input);
    void Press(Layout_AnimationItem *item, uint32_t pointerId, const Vector2D<float> &q, const float rect[4]);
    void HandleKey(Input &input);
    // The wheel's step, which Tab (down) and Shift+Tab (up) take too: the keyboard focus's on_down (on_up) event,
    // or else the focus moves down (up).
    void StepFocus(bool down);
    // A text character or Backspace typed while an editable item has the keyboard focus and nothing is being edited
    // starts editing that item with the key: the character is appended, Backspace removes the last one.
    void HandleTyping();
    // on_click, the target's url, and the edit focus when the item is editable. keepTyped keeps the characters
    // queued for the text entry (see SetEditFocus).
    void Activate(Layout_AnimationItem *item, bool keepTyped = false);
    void PollEditFocus();
    // Draws the keyboard focus's highlight; flashing while the edited field has just refused a character.
    void DrawFocusHighlight(Layout_AnimationItem *highlight);
    // Closes the gaps that BringToFront leaves and numbers the draw slots again.
    void CompactDrawOrder() const;

    Array<Layout_Object *, DeletePolicy_Delete> m_items;
    HashIndex m_itemIndex; // name hash -> first item of that name in m_items
    // Bringing an item to the front empties its old slot and appends it: many items brought to the front in one
    // update cost one compaction instead of a walk and a move each. Readers see the compacted order.
    mutable Array<Layout_Object *, DeletePolicy_NoDelete> m_drawOrder;
    mutable unsigned m_drawGaps = 0;
    Layout_AnimationItem *m_editFocus = nullptr;
    Layout_AnimationItem *m_focus = nullptr;
    float m_editLimitTime = -1.0f;
    Layout_PointerCapture *m_captures;
};

} // namespace QV
