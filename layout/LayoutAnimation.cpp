#include "layout/LayoutAnimation.h"

#include "app/Input.h"
#include "app/TextInput.h"
#include "graphics/ParticleEffectCombi.h"
#include "layout/Layout.h"

namespace QV {

Layout_AnimationItem::Layout_AnimationItem(const char *name, Layout_Animation *animation_)
    : Layout_Object(name, animation_ ? animation_->GetLayout() : nullptr), target(nullptr), sections(this),
      clickable(false), animation(animation_) {
    if (m_layout)
        target = m_layout->FindItemByHash(m_nameHash);
    clickable = target && target->url.GetLength() != 0;
}

void Layout_AnimationItem::Link() {
    if (target)
        rest = target->restValues;
    sections.StartAll();
}

void Layout_AnimationItem::Reset() {
    sections.ResetAll();
    sectionTime = 0.0f;
    lastPointer = grabOffset = dragDelta = Vector2D<float>(0.0f, 0.0f);
    dragging = false;
}

void Layout_AnimationItem::Update(float time, float dt) {
    sections.Update(time, dt);
    Layout_Item::Place(animated, target, m_layout);
    if (target && target->GetParticleEffect())
        target->GetParticleEffect()->Update(dt);
}

bool Layout_AnimationItem::FireEvent(uint32_t kind) {
    return sections.FireSoundEvent(kind);
}

void Layout_AnimationItem::ClearCachedVariables() {
    sections.ResetVariableChanges();
    events.ClearCachedVariables();
}

void Layout_AnimationItem::CopyStateFrom(const Layout_AnimationItem &other) {
    sections.CopyStateFrom(other.sections);
    sectionTime = other.sectionTime;
}

Layout_Animation::Layout_Animation(const char *name, Layout *layout)
    : Layout_Object(name, layout), m_captures(new Layout_PointerCapture[kCaptureSlots]) {}

Layout_Animation::~Layout_Animation() {
    SetEditFocus(nullptr);
    delete[] m_captures;
    m_drawOrder.Clear();
    m_items.Clear();
}

Layout_AnimationItem *Layout_Animation::CreateItem(const char *name) {
    Layout_AnimationItem *item = new Layout_AnimationItem(name, this);
    if (m_items.Add(item) == 0) {
        delete item;
        return nullptr;
    }
    if (m_drawOrder.Add(item) == 0) {
        m_items.DetachAt(m_items.GetCount() - 1);
        delete item;
        return nullptr;
    }
    return item;
}

Layout_AnimationItem *Layout_Animation::FindItem(uint32_t nameHash) const {
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        if (m_items.At(i)->GetNameHash() == nameHash)
            return GetItem(i);
    return nullptr;
}

Layout_AnimationItem *Layout_Animation::FindItem(const char *name) const {
    return FindItem(StringHash(name));
}

void Layout_Animation::Link() {
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        GetItem(i)->Link();
    m_editFocus = nullptr;
    m_focus = nullptr;
    CycleFocus(0);
}

void Layout_Animation::Reset() {
    ReleaseAllCaptures();
    SetEditFocus(nullptr);
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        GetItem(i)->Reset();
}

void Layout_Animation::Update(float t, float dt, Input *input) {
    time = t;
    if (t < startDelay)
        return;
    const float local = t - startDelay;
    for (unsigned i = 0; i < m_items.GetCount(); ++i) {
        Layout_AnimationItem *item = GetItem(i);
        m_layout->SetCurrentAnimationItem(item);
        item->Update(local, dt);
    }
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        GetItem(i)->ApplyParentTransform();
    // Pointer captures, presses and navigation keys are handled on top of this by the input pass.
    (void)input;
}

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
    if (m_editFocus != item)
        SetEditFocus(nullptr);
}

void Layout_Animation::SetEditFocus(Layout_AnimationItem *item) {
    if (item == m_editFocus)
        return;
    m_editFocus = item;
    if (!item) {
        TextInput_SetField(0);
        return;
    }
    TextInput_SetField(1);
    StringDyn *text = nullptr;
    if (item->target)
        text = m_layout->ResolveValueString(item->target->text);
    TextInput_SetText(text ? text->c_str() : "");
}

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
    int i = IndexInDrawOrder(item);
    if (i < 0 || unsigned(i) + 1 == m_drawOrder.GetCount())
        return;
    m_drawOrder.DetachAt(unsigned(i));
    m_drawOrder.Add(item);
}

int Layout_Animation::IndexInDrawOrder(const Layout_AnimationItem *item) const {
    for (unsigned i = 0; i < m_drawOrder.GetCount(); ++i)
        if (m_drawOrder.At(i) == item)
            return int(i);
    return -1;
}

void Layout_Animation::MoveInDrawOrder(Layout_AnimationItem *item, Layout_AnimationItem *other, bool inFront) {
    if (!item || !other || item == other)
        return;
    int from = IndexInDrawOrder(item);
    if (from < 0 || IndexInDrawOrder(other) < 0)
        return;
    m_drawOrder.DetachAt(unsigned(from));
    int to = IndexInDrawOrder(other);
    m_drawOrder.InsertAt(unsigned(inFront ? to + 1 : to), item);
}

Layout_AnimationItem *Layout_Animation::FindByTag(uint32_t tag, Layout_AnimationItem *after) const {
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
    for (unsigned i = 0; i < m_items.GetCount(); ++i) {
        Layout_AnimationItem *item = GetItem(i);
        Layout_AnimationItem *old = older.FindItem(item->GetNameHash());
        if (old)
            item->CopyStateFrom(*old);
    }
}

void Layout_Animation::ClearCachedVariables() {
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        GetItem(i)->ClearCachedVariables();
}

} // namespace QV
