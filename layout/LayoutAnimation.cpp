// Animation items: linking to their layout items, updating sections and keys, drags, events and the focus.
#include "layout/LayoutAnimation.h"

#include "foundation/Desktop.h"
#include "graphics/ParticleEffectCombi.h"
#include "input/Input.h"
#include "input/TextInput.h"
#include "layout/Layout.h"

#include <cmath>

namespace QV {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

// Looks up the layout item that has this object's own name hash as its target. When there is no
// animation or layout, the target stays null and the item is never clickable. Otherwise it is
// clickable only when the target has a non-empty url.
Layout_AnimationItem::Layout_AnimationItem(const char *name, Layout_Animation *animation_)
    : Layout_Object(name, animation_ ? animation_->GetLayout() : nullptr), target(nullptr), sections(this),
      clickable(false), animation(animation_) {
    if (m_layout)
        target = m_layout->FindItemByHash(m_nameHash);
    clickable = target && target->url.GetLength() != 0;
}

// Without a target, `rest` keeps the values it was constructed with. The sections are started only
// after `rest` is taken.
void Layout_AnimationItem::Link() {
    if (target)
        rest = target->restValues;
    sections.StartAll();
}

// Returns the sections and every drag field to their starting values. `target`, `rest` and
// `animated` are left as they are.
void Layout_AnimationItem::Reset() {
    sections.ResetAll();
    sectionTime = 0.0f;
    lastPointer = grabOffset = dragDelta = Vector2D<float>(0.0f, 0.0f);
    dragging = false;
}

// The sections advance first, so Place copies this frame's animated values into the target. The
// target's particle effect, if any, then advances by the same dt.
void Layout_AnimationItem::Update(float time, float dt) {
    sections.Update(time, dt);
    Layout_Item::Place(animated, target, m_layout);
    if (target && target->GetParticleEffect())
        target->GetParticleEffect()->Update(dt);
}

// There are three cases. An inactive call ends the drag. A first active call records the grab
// offset. A later active call measures the step since the previous call. Example: placed at
// (120,60) and first grabbed at (100,50), the grab offset is (20,10) and the delta is 0. A next
// call at (103,50) gives a delta of (3,0). Because lastPointer is updated on every call, the delta
// is per call, not cumulative.
void Layout_AnimationItem::Drag(const Vector2D<float> &position, bool active) {
    if (!active) {
        dragging = false;
        dragDelta = Vector2D<float>(0.0f, 0.0f);
    } else if (dragging) {
        dragDelta = Vector2D<float>(position.x - lastPointer.x, position.y - lastPointer.y);
    } else {
        dragging = true;
        dragDelta = Vector2D<float>(0.0f, 0.0f);
        grabOffset = Vector2D<float>(animated.placed.x - position.x, animated.placed.y - position.y);
    }
    lastPointer = position;
}

// The returned bool is what HandleKey and StepFocus use to decide whether the focus item consumed
// a direction key.
bool Layout_AnimationItem::FireEvent(uint32_t kind) {
    return sections.FireSoundEvent(kind);
}

void Layout_AnimationItem::ClearCachedVariables() {
    sections.ResetVariableChanges();
    events.ClearCachedVariables();
}

// Only the section state and section time are carried over. Drag state and the pointer fields are
// not.
void Layout_AnimationItem::CopyStateFrom(const Layout_AnimationItem &other) {
    sections.CopyStateFrom(other.sections);
    sectionTime = other.sectionTime;
}

// The capture slots are allocated here and freed in the destructor.
Layout_Animation::Layout_Animation(const char *name, Layout *layout)
    : Layout_Object(name, layout), m_captures(new Layout_PointerCapture[kCaptureSlots]) {}

// The edit is ended first, so the text entry field is released while this animation still exists.
// m_drawOrder holds the same pointers under a no-delete policy and is cleared before m_items.
Layout_Animation::~Layout_Animation() {
    SetEditFocus(nullptr);
    delete[] m_captures;
    m_drawOrder.Clear();
    m_items.Clear();
}

Layout_AnimationItem *Layout_Animation::CreateItem(const char *name) {
    Layout_AnimationItem *item = new Layout_AnimationItem(name, this);
    // A return of 0 from Add is treated as failure, and the item has not been stored anywhere else
    // yet.
    if (m_items.Add(item) == 0) {
        delete item;
        return nullptr;
    }
    // Compacting first makes the appended entry's index equal to the item count minus one, which
    // is what drawSlot records.
    CompactDrawOrder();
    if (m_drawOrder.Add(item) == 0) {
        // The item is detached from the owning array before it is deleted, so it is freed only
        // once.
        m_items.DetachAt(m_items.GetCount() - 1);
        delete item;
        return nullptr;
    }
    item->drawSlot = m_drawOrder.GetCount() - 1;
    // The hash maps to the item's index in m_items, which is how both FindItem overloads resolve
    // names.
    m_itemIndex.AddFirst(item->GetNameHash(), m_items.GetCount() - 1);
    return item;
}

Layout_AnimationItem *Layout_Animation::FindItem(uint32_t nameHash) const {
    const unsigned i = m_itemIndex.Find(nameHash);
    return i != HashIndex::kNone ? GetItem(i) : nullptr;
}

Layout_AnimationItem *Layout_Animation::FindItem(const char *name) const {
    return FindItem(StringHash(name));
}

// The focus fields are cleared directly before CycleFocus(0), which then searches from the first
// item.
void Layout_Animation::Link() {
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        GetItem(i)->Link();
    m_editFocus = nullptr;
    m_focus = nullptr;
    CycleFocus(0);
}

// Captures and the edit are dropped before the items reset. The keyboard focus is kept.
void Layout_Animation::Reset() {
    ReleaseAllCaptures();
    SetEditFocus(nullptr);
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        GetItem(i)->Reset();
}

void Layout_Animation::Update(float t, float dt, Input *input) {
    // The time is recorded even while the start delay has not passed yet.
    time = t;
    if (t < startDelay)
        return;
    // Example: at t = 2.5 with startDelay = 1, the items run at 1.5.
    const float local = t - startDelay;
    for (unsigned i = 0; i < m_items.GetCount(); ++i) {
        Layout_AnimationItem *item = GetItem(i);
        m_layout->SetCurrentAnimationItem(item);
        item->Update(local, dt);
    }
    // Closes any gaps that BringToFront left before the draw order is read again.
    CompactDrawOrder();
    // This is a separate pass, run only after every item has been updated.
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        GetItem(i)->ApplyParentTransform();
    // Without input, only the animation runs. Captures, presses and keys are left untouched.
    if (!input)
        return;
    Layout_AnimationItem *focusBefore = m_focus;
    UpdateCaptures(*input);
    HandlePresses(*input);
    // Before the keys: a character typed ahead of an Enter in the same frame lands in the field, and the Enter then
    // ends the edit.
    HandleTyping();
    HandleKey(*input);
    // Checked against the focus as it was before this frame's pointer and key handling.
    if (m_focus != focusBefore)
        input->StopBindingCapture();
}

// on_click fires first, then the target's url is opened. An editable item becomes the edited one;
// any other item ends the edit.
void Layout_Animation::Activate(Layout_AnimationItem *item, bool keepTyped) {
    item->FireEvent(Layout_OnClick);
    if (item->target)
        OpenURL(item->target->url.c_str());
    SetEditFocus(item->editable != 0 ? item : nullptr, keepTyped);
}

// Used slots are kept packed at the front, so the loop stops at the first empty one. There are
// three outcomes per capture. Leaving the rectangle drops the capture without a click. Release
// inside counts as a click. Still held inside fires on_drag. When the pointer cannot be found, `q`
// stays the last position and the capture counts as inside and released. So it is activated before
// every capture is released.
void Layout_Animation::UpdateCaptures(Input &input) {
    for (unsigned slot = 0; slot < kCaptureSlots && m_captures[slot].item; ++slot) {
        Layout_PointerCapture &capture = m_captures[slot];
        Layout_AnimationItem *item = capture.item;
        InputPointer *pointer = input.FindPointer(int(capture.pointerId));
        Vector2D<float> q = item->lastPointer;
        bool inside = true;
        bool down = false;
        if (pointer) {
            q = m_layout->ToLayoutCoords(pointer->GetPosition());
            // Tracking tests against the rectangle the item had when it was pressed, not where it is now.
            inside = item->trackInside ? PointInRect(q.x, q.y, capture.rect) : true;
            down = pointer->IsDown();
        }
        // An outside pointer passes `active` false here, which ends the drag.
        item->Drag(q, inside);
        if (pointer)
            pointer->ResetEventCount();
        if (!inside) {
            item->FireEvent(Layout_OnLeave);
            SetEditFocus(nullptr);
            capture.item = nullptr;
            capture.pointerId = 0;
        } else if (!down) {
            // The drag is ended before on_leave and the click.
            item->Drag(q, false);
            item->FireEvent(Layout_OnLeave);
            capture.item = nullptr;
            capture.pointerId = 0;
            // A click on a field starts its edit with the keys typed since the frame before (a slow frame gathers
            // the click's release and the first keys typed after it); the press that began the click already
            // ended any other edit, and the draw after it dropped what no field took.
            Activate(item, true);
        } else {
            item->FireEvent(Layout_OnDrag);
        }
        if (!pointer) {
            // The pointer is no longer tracked at all: nothing captured can be released properly any more.
            ReleaseAllCaptures();
            break;
        }
    }
    // The used slots become the first ones again.
    unsigned used = 0;
    for (unsigned slot = 0; slot < kCaptureSlots; ++slot) {
        if (!m_captures[slot].item)
            continue;
        if (slot != used)
            m_captures[used] = m_captures[slot];
        ++used;
    }
    for (unsigned slot = used; slot < kCaptureSlots; ++slot) {
        m_captures[slot].item = nullptr;
        m_captures[slot].pointerId = 0;
    }
}

// Each pointer pressed this frame that no capture already holds is tested against the items from
// the top of the draw order down. The first item hit takes the press. A result of -1 stops the
// search without a press, so items below it are never tested.
void Layout_Animation::HandlePresses(Input &input) {
    for (unsigned i = 0; i < input.GetPointerCount(); ++i) {
        InputPointer *pointer = input.GetPointer(i);
        if (!pointer || !pointer->WasDownThisFrame())
            continue;
        const uint32_t id = uint32_t(pointer->GetId());
        bool held = false;
        // Only the used front slots are scanned.
        for (unsigned slot = 0; slot < kCaptureSlots && m_captures[slot].item; ++slot)
            held = held || m_captures[slot].pointerId == id;
        if (held)
            continue;
        const Vector2D<float> q = m_layout->ToLayoutCoords(pointer->GetPosition());
        // A press anywhere ends text editing.
        SetEditFocus(nullptr);
        CompactDrawOrder();
        for (int d = int(m_drawOrder.GetCount()) - 1; d >= 0; --d) {
            Layout_AnimationItem *item = GetDrawItem(unsigned(d));
            float rect[4];
            const int hit = item->HitTest(q.x, q.y, rect);
            if (hit == 0)
                continue;
            if (hit > 0)
                Press(item, id, q, rect);
            break;
        }
    }
}

// An item already held by another pointer gets no second capture. It still takes the focus,
// on_enter and the drag call. When the loop ends, `slot` is the first free slot.
void Layout_Animation::Press(Layout_AnimationItem *item, uint32_t pointerId, const Vector2D<float> &q,
                             const float rect[4]) {
    unsigned slot = 0;
    bool alreadyHeld = false;
    for (; slot < kCaptureSlots && m_captures[slot].item; ++slot)
        alreadyHeld = alreadyHeld || m_captures[slot].item == item;
    if (!alreadyHeld) {
        // Every slot taken: the press is ignored rather than written past the ten slots.
        if (slot == kCaptureSlots)
            return;
        m_captures[slot].pointerId = pointerId;
        m_captures[slot].item = item;
        for (int k = 0; k < 4; ++k)
            m_captures[slot].rect[k] = rect[k];
    }
    // The edit was already ended by HandlePresses, so SetFocus only moves the keyboard focus here.
    if (item->canFocus)
        SetFocus(item);
    item->FireEvent(Layout_OnEnter);
    item->Drag(q, true);
}

// Keys 1 and 2 only issue commands. Key 3 activates a focus that is activatable or editable, and
// otherwise issues "okay". Keys 6 and 7 give the focus its left or right event first. A command
// activates the topmost activatable item whose specialCommand matches. The key is consumed unless
// no branch took it, or the layout keeps keys.
void Layout_Animation::HandleKey(Input &input) {
    const int key = input.GetKey();
    if (key == 0)
        return;
    bool handled = true;
    uint32_t command = 0;
    Layout_AnimationItem *focus = m_focus;
    switch (key) {
    case 1:
        command = StringHash("pause");
        break;
    case 2:
        command = StringHash("cancel");
        break;
    case 3:
        if (focus && (focus->IsActivatable() || focus->editable != 0))
            Activate(focus);
        else
            command = StringHash("okay");
        break;
    // The wheel keys always count as handled, even when the focus does not move.
    case Input::KeyWheelUp:
        StepFocus(false);
        break;
    case Input::KeyWheelDown:
        StepFocus(true);
        break;
    case Input::KeyTab:
    case Input::KeyShiftTab:
        // A field being edited takes Tab from its typed text instead (PollEditFocus), so that the characters typed
        // before it still go into the field and those after it into the next one. With nothing being edited, a typed
        // Tab first in the queue is this key's: it is taken, and the characters typed after it start an edit of the
        // field the focus reaches.
        if (!m_editFocus) {
            // Tab (moving down) is handled through the same step as the wheel. While a field is
            // edited, the key is still marked handled and reset.
            StepFocus(key == Input::KeyTab);
            const uint32_t typed = TextInput_PeekChar();
            if (typed == '\t' || typed == TextInput_ShiftTab) {
                TextInput_TakeChar();
                HandleTyping();
            }
        }
        break;
    case 6:
        // A true return from the event means it was consumed. Otherwise the focus moves left, at
        // -90 degrees.
        if (!(focus && focus->FireEvent(Layout_OnLeft)))
            MoveFocus(-90.0f);
        break;
    case 7:
        if (!(focus && focus->FireEvent(Layout_OnRight)))
            MoveFocus(90.0f);
        break;
    default:
        handled = false;
        break;
    }
    if (command != 0) {
        // A command is handled only if an item takes it.
        handled = false;
        CompactDrawOrder();
        for (int d = int(m_drawOrder.GetCount()) - 1; d >= 0; --d) {
            Layout_AnimationItem *item = GetDrawItem(unsigned(d));
            if (item->specialCommand == command && item->IsActivatable()) {
                Activate(item);
                handled = true;
                break;
            }
        }
    }
    if (handled && !m_layout->GetKeepKeys())
        input.ResetKey();
}

void Layout_Animation::StepFocus(bool down) {
    Layout_AnimationItem *focus = m_focus;
    // The direction is 180 (down) or 0 (up), matching MoveFocus's degrees.
    if (!(focus && focus->FireEvent(down ? Layout_OnDown : Layout_OnUp)))
        MoveFocus(down ? 180.0f : 0.0f);
}

void Layout_Animation::HandleTyping() {
    // Needs no edit in progress, an editable focus, and that focus visible with alpha above 0.
    if (m_editFocus || !m_focus || m_focus->editable == 0 || !(m_focus->animated.alpha.value > 0.0f))
        return;
    // The character is only peeked. It stays queued, and keepTyped lets it reach the field.
    const uint32_t ch = TextInput_PeekChar();
    if (TextInput_IsTextCharacter(ch) || ch == 8)
        SetEditFocus(m_focus, true);
}

// Without a focus, CycleFocus(0) picks one. Otherwise each other focusable, activatable item is
// scored. Its distance is the squared distance from the focus's placed point to the candidate's
// placed point or nearest corner, measured with half sizes. Its angle difference from the
// direction is taken at that same point.
void Layout_Animation::MoveFocus(float direction) {
    Layout_AnimationItem *from = m_focus;
    if (!from) {
        CycleFocus(0);
        return;
    }
    Layout_AnimationItem *best = nullptr;
    // The distances are squared, so candidates 1000 units or more away are never chosen.
    float bestDistance = 1000000.0f;
    float limit = 85.0f;
    for (unsigned i = 0; i < m_items.GetCount(); ++i) {
        Layout_AnimationItem *c = GetItem(i);
        if (!c->canFocus || !c->IsActivatable() || c == from)
            continue;
        const float ex = from->animated.placed.x - c->animated.placed.x;
        const float ey = from->animated.placed.y - c->animated.placed.y;
        const float hx = c->animated.size[0].value * 0.5f;
        const float hy = c->animated.size[1].value * 0.5f;
        // The angle from K to C counted from up, clockwise (y grows downwards).
        auto angleOf = [](float x, float y) { return float(std::atan2(double(y), double(x)) * 180.0 / kPi) - 90.0f; };
        float distance = ex * ex + ey * ey;
        float diff = AngleDistance(direction, angleOf(ex, ey));
        const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {-hx, hy}, {hx, hy}};
        for (const auto &corner : corners) {
            const float x = ex + corner[0];
            const float y = ey + corner[1];
            const float d2 = x * x + y * y;
            if (d2 < distance) {
                distance = d2;
                diff = AngleDistance(direction, angleOf(x, y));
            }
        }
        // A candidate must be nearer than the best so far and within 75 degrees. It must also be
        // no more than 25 degrees worse than the best's angle. Example: the best has diff 10 at
        // distance 400, which sets the limit to 35. A later candidate with diff 40 at distance 100
        // is then rejected. The result therefore depends on item order.
        if (distance < bestDistance && diff < 75.0f && diff <= limit) {
            best = c;
            bestDistance = distance;
            limit = diff + 25.0f;
        }
    }
    if (best)
        SetFocus(best);
    else
        CycleFocus(direction > 45.0f ? 1 : -1);
}

// Only the fields are cleared. The captured items get no on_leave and no inactive Drag call.
void Layout_Animation::ReleaseAllCaptures() {
    for (unsigned i = 0; i < kCaptureSlots; ++i) {
        m_captures[i].pointerId = 0;
        m_captures[i].item = nullptr;
    }
}

void Layout_Animation::SetFocus(Layout_AnimationItem *item) {
    if (item == m_focus)
        return;
    m_focus = item;
    // The edit survives only when the focus moves onto the field being edited.
    if (m_editFocus != item)
        SetEditFocus(nullptr);
}

void Layout_Animation::SetEditFocus(Layout_AnimationItem *item, bool keepTyped) {
    // Re-activating the field already being edited is a no-op, so its typed text is not reloaded.
    if (item == m_editFocus)
        return;
    m_editFocus = item;
    if (!item) {
        TextInput_SetField(0);
        return;
    }
    if (keepTyped)
        TextInput_SetFieldKeepingTyped(1);
    else
        TextInput_SetField(1);
    // The field text is the resolved value of the target's text. Without a target, or when nothing
    // resolves, it is "".
    StringDyn *text = nullptr;
    if (item->target)
        text = m_layout->ResolveValueString(item->target->text);
    TextInput_SetText(text ? text->c_str() : "");
}

// Without a focus, `i` stays 0. Step 0 starts just before the first item, and any step other than
// -1 becomes 1. The first pass takes focusable items whose focusItem is set to something other
// than their own name hash. The second pass takes focusable, activatable items. Each pass takes n
// steps with wraparound and ends on the start item. Example: with n = 3, the focus at 2 and step
// 1, the visits are 0, 1, 2. When nothing fits, the focus stays null.
void Layout_Animation::CycleFocus(int step) {
    const int n = int(m_items.GetCount());
    int i = 0;
    for (int j = 0; j < n; ++j)
        if (GetItem(unsigned(j)) == m_focus)
            i = j;
    SetFocus(nullptr);
    if (n == 0)
        return;
    if (step == 0) {
        i = -1;
        step = 1;
    } else if (step != -1) {
        step = 1;
    }
    const int start = i;
    for (int pass = 0; pass < 2; ++pass) {
        i = start;
        for (int c = 0; c < n; ++c) {
            i += step;
            if (i >= n)
                i = 0;
            else if (i < 0)
                i = n - 1;
            Layout_AnimationItem *item = GetItem(unsigned(i));
            if (!item->canFocus)
                continue;
            const bool fits =
                pass == 0 ? item->focusItem != 0 && item->focusItem != item->GetNameHash() : item->IsActivatable();
            if (fits) {
                SetFocus(item);
                return;
            }
        }
    }
}

void Layout_Animation::BringToFront(Layout_AnimationItem *item) {
    const unsigned n = m_drawOrder.GetCount();
    // Nothing happens for a null item, a stale drawSlot, or an item already on top.
    if (!item || item->drawSlot >= n || m_drawOrder.At(item->drawSlot) != item || item->drawSlot + 1 == n)
        return;
    // Gaps never make up more than half the list, so it stays within twice the item count.
    if (m_drawGaps + 1 > n / 2) {
        CompactDrawOrder();
        if (item->drawSlot + 1 == m_drawOrder.GetCount())
            return;
    }
    const unsigned from = item->drawSlot;
    // If the append fails, the old slot is left filled and nothing changes.
    if (m_drawOrder.Add(item) == 0)
        return;
    m_drawOrder.At(from) = nullptr;
    ++m_drawGaps;
    item->drawSlot = m_drawOrder.GetCount() - 1;
}

// The function is const but changes the mutable draw order. It keeps the relative order and
// renumbers drawSlot. Example: [A, gap, B, gap] becomes [A, B] with slots 0 and 1. Trailing
// entries are detached, not deleted.
void Layout_Animation::CompactDrawOrder() const {
    if (m_drawGaps == 0)
        return;
    const unsigned n = m_drawOrder.GetCount();
    unsigned w = 0;
    for (unsigned r = 0; r < n; ++r) {
        Layout_Object *o = m_drawOrder.At(r);
        if (!o)
            continue;
        m_drawOrder.At(w) = o;
        static_cast<Layout_AnimationItem *>(o)->drawSlot = w;
        ++w;
    }
    while (m_drawOrder.GetCount() > w)
        m_drawOrder.DetachAt(m_drawOrder.GetCount() - 1);
    m_drawGaps = 0;
}

int Layout_Animation::IndexInDrawOrder(const Layout_AnimationItem *item) const {
    CompactDrawOrder();
    // Compaction has run, so a drawSlot that does not point back at its own item means the item is
    // not in this draw order.
    if (!item || item->drawSlot >= m_drawOrder.GetCount() || m_drawOrder.At(item->drawSlot) != item)
        return -1;
    return int(item->drawSlot);
}

void Layout_Animation::MoveInDrawOrder(Layout_AnimationItem *item, Layout_AnimationItem *other, bool inFront) {
    if (!item || !other || item == other)
        return;
    if (IndexInDrawOrder(item) < 0 || IndexInDrawOrder(other) < 0)
        return;
    const unsigned from = item->drawSlot;
    const unsigned at = other->drawSlot;
    m_drawOrder.DetachAt(from);
    // Detaching shifts every later entry down by one, so `to` is other's index after the detach.
    // Example: moving A of [A, B, C, D] in front of C gives from 0, at 2, to 1. After insertion at
    // 2, the order is [B, C, A, D].
    const unsigned to = at > from ? at - 1 : at;
    m_drawOrder.InsertAt(inFront ? to + 1 : to, item);
    // The stretch that moved is numbered again.
    for (unsigned i = from < to ? from : to; i < m_drawOrder.GetCount(); ++i)
        static_cast<Layout_AnimationItem *>(m_drawOrder.At(i))->drawSlot = i;
}

// Searches from the top of the draw order down. With `after` set, the search starts just below it,
// so passing the previous result walks every match. An `after` that is not in the order gives
// nullptr.
Layout_AnimationItem *Layout_Animation::FindByTag(uint32_t tag, Layout_AnimationItem *after) const {
    CompactDrawOrder();
    int i = int(m_drawOrder.GetCount()) - 1;
    if (after) {
        i = IndexInDrawOrder(after);
        if (i < 0)
            return nullptr;
        --i;
    }
    for (; i >= 0; --i)
        if (GetDrawItem(unsigned(i))->tag == tag)
            return GetDrawItem(unsigned(i));
    return nullptr;
}

void Layout_Animation::CopyStateFrom(const Layout_Animation &older) {
    time = older.time;
    // Items are matched by name hash. Items with no match keep their own state.
    for (unsigned i = 0; i < m_items.GetCount(); ++i) {
        Layout_AnimationItem *item = GetItem(i);
        Layout_AnimationItem *old = older.FindItem(item->GetNameHash());
        if (old)
            item->CopyStateFrom(*old);
    }
    // The keyboard focus stays on the control that had it (a new window size rebuilds the layouts while a player
    // presses through them), rather than going back to the first control. The edit focus is not carried: the older
    // animation ends the edit when it is deleted.
    if (older.m_focus) {
        Layout_AnimationItem *focus = FindItem(older.m_focus->GetNameHash());
        // The focus is carried over only when a same-named item exists here and can take focus.
        if (focus && focus->canFocus)
            m_focus = focus;
    }
}

void Layout_Animation::ClearCachedVariables() {
    // Each item clears its section variable changes and its events' cached variables.
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        GetItem(i)->ClearCachedVariables();
}

} // namespace QV
