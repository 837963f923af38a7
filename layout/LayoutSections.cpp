// Conditional sections and keys: choosing an item's section by its variables and moving it from key to key.
#include "layout/LayoutSections.h"

#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"

#include <cmath>

namespace QV {

namespace {
// Spans this short count as zero. Gap filling then uses the later key's values (t = 1), while
// UpdateAt shows the current key without interpolating.
constexpr float kShortestSpan = 0.000001f;
}

Layout_Key::Layout_Key(float duration_, uint32_t interpolation_) : duration(duration_), interpolation(interpolation_) {}

// A return of 0 from Add is treated as not stored, and the change is deleted here.
void Layout_Key::AddVariableChange(const char *name, const char *expression) {
    Layout_Variable *change = new Layout_Variable;
    change->Set(name, expression);
    if (variableChanges.Add(change) == 0)
        delete change;
}

// Without `later`, this only lays out time: a key starts at the sum of its own and all earlier
// durations and ends where the next key starts. Example: durations 0.5, 1 and 2 give starts 0.5,
// 1.5 and 3.5. With `later` and a previous key, the key's values are interpolated at its start
// instead.
void Layout_Key::Prepare(Layout *layout, const Layout_Key *previous, const Layout_Key *next, const Layout_Key *later) {
    if (!later) {
        start = previous ? previous->end : duration;
        end = next ? start + next->duration : start;
    } else if (previous) {
        const float span = later->start - previous->start;
        const float t = span > kShortestSpan ? (start - previous->start) / span : 1.0f;
        values.FillByInterpolation(previous->values, later->values, t);
    }
    if (!layout)
        return;
    if (sound != 0)
        layout->LoadSound(sound);
    // The music name is resolved through the layout before hashing, so it may name a variable's
    // value.
    if (music.GetLength() != 0)
        layout->LoadMusic(StringHash(layout->ResolveValue(music.c_str())));
}

// The ease factor must be set before the changes run, since each change is applied while it is in
// effect.
void Layout_Key::RunVariableChanges(Layout *layout, float t, uint32_t interp) {
    if (variableChanges.GetCount() == 0 || !layout)
        return;
    layout->SetEaseFactor(LayoutEase(t, interp));
    for (unsigned i = 0; i < variableChanges.GetCount(); ++i) {
        Layout_Variable *change = variableChanges.At(i);
        layout->SetVariableByHash(change->nameHash, change->value, false, change);
    }
}

void Layout_Key::ResetVariableChanges() {
    for (unsigned i = 0; i < variableChanges.GetCount(); ++i)
        variableChanges.At(i)->ClearCachedVariable();
}

Layout_If *Layout_If_Sections::AddSection(const StringDyn &id, const StringDyn &value, int kind, Layout_If *parent) {
    Layout_If *section = new Layout_If(m_owner, id, value, kind, parent);
    if (m_sections.Add(section) == 0) {
        delete section;
        return nullptr;
    }
    return section;
}

void Layout_If_Sections::StartAll() {
    for (unsigned i = 0; i < m_sections.GetCount(); ++i)
        m_sections.At(i)->Start();
}

// Clearing the current section makes the next Update choose afresh, without a blend.
void Layout_If_Sections::ResetAll() {
    m_current = nullptr;
    for (unsigned i = 0; i < m_sections.GetCount(); ++i)
        m_sections.At(i)->Reset();
}

// Sections are scanned in order. The first one whose condition holds wins and stops the scan. A
// section without a variable is only a fallback: a later matching section overrides it, and among
// several fallbacks the last one reached counts. Without a layout, no condition can match.
bool Layout_If_Sections::Update(float time, float dt, unsigned offsetDepth) {
    if (m_sections.GetCount() == 0)
        return false;
    Layout *layout = m_owner ? m_owner->GetLayout() : nullptr;
    Layout_If *candidate = nullptr;
    for (unsigned i = 0; i < m_sections.GetCount(); ++i) {
        Layout_If *s = m_sections.At(i);
        if (s->variable == 0) {
            candidate = s;
            continue;
        }
        if (layout && layout->EvaluateCondition(s->variable, s->value, s->kind)) {
            candidate = s;
            break;
        }
    }
    // Returning false lets the owning section's UpdateAt fall through to its own keys.
    if (!candidate) {
        m_current = nullptr;
        return false;
    }
    // StartBlend must come before Start. StartBlend snapshots the owner's current animated values,
    // and Start then resets them from the target.
    if (candidate != m_current) {
        // The very first section chosen after a reset never blends.
        if (m_current)
            candidate->StartBlend(candidate->sideKeyTime);
        m_current = candidate;
        if (candidate->rewind) {
            candidate->Start();
            candidate->timeBase = time;
        } else if (candidate->itemTimeFlag && m_owner) {
            candidate->timeBase = -m_owner->sectionTime;
        }
    }
    m_current->UpdateAt(time, dt, offsetDepth);
    return true;
}

bool Layout_If_Sections::FireSoundEvent(uint32_t kind) {
    // When no section has been chosen yet, the first one is used. With no sections at all, the
    // result is false.
    Layout_If *s = m_current ? m_current : m_sections.Get(0);
    return s ? s->FireSoundEvent(kind) : false;
}

void Layout_If_Sections::ResetVariableChanges() {
    for (unsigned i = 0; i < m_sections.GetCount(); ++i)
        m_sections.At(i)->ResetVariableChanges();
}

// Sections are matched by index, so the state is copied only between lists of equal, non-zero
// length.
void Layout_If_Sections::CopyStateFrom(const Layout_If_Sections &other) {
    const unsigned n = m_sections.GetCount();
    if (n == 0 || n != other.m_sections.GetCount())
        return;
    for (unsigned i = 0; i < n; ++i)
        m_sections.At(i)->CopyStateFrom(*other.m_sections.At(i));
    if (other.m_current)
        for (unsigned i = 0; i < n; ++i)
            if (other.m_sections.At(i) == other.m_current)
                m_current = m_sections.At(i);
}

// Kinds 5 to 8 are always evaluated, whatever the id is. Any other kind with an empty id gets
// variable 0, which makes it a fallback in Update. Sounds and events are copied from the owner at
// this point, so later changes to the owner do not reach the section.
Layout_If::Layout_If(Layout_AnimationItem *owner_, const StringDyn &id, const StringDyn &value_, int kind_,
                     Layout_If *parent_)
    : value(value_), kind(kind_), owner(owner_), ownKey(0.0f, StringHash("lerp")), children(owner_), parent(parent_) {
    if (kind >= 5 && kind <= 8)
        variable = kAlwaysEvaluate;
    else
        variable = id.GetLength() != 0 ? StringHash(id.c_str()) : 0;
    for (unsigned i = 0; i < Layout_EventKindCount; ++i)
        sounds[i] = owner ? owner->eventSounds[i] : 0;
    if (owner)
        events.CopyFrom(owner->events);
}

Layout_Key *Layout_If::AddKey(float duration, uint32_t interpolation) {
    Layout_Key *key = new Layout_Key(duration, interpolation);
    if (keys.Add(key) == 0) {
        delete key;
        return nullptr;
    }
    return key;
}

// Keys must be prepared in order, because each key's start is the end of the key before it.
// Prepare is called with no `later` here, so it only lays out timing. FillGaps runs before the
// forward fill, so interpolated values take precedence over values carried forward.
void Layout_If::Start() {
    Layout *layout = owner ? owner->GetLayout() : nullptr;
    if (owner && owner->target)
        owner->animated = owner->target->values;
    const unsigned n = keys.GetCount();
    if (n > 0) {
        if (owner)
            keys.At(0)->values.FillMissingFrom(owner->animated);
        for (unsigned i = 0; i < n; ++i)
            keys.At(i)->Prepare(layout, i > 0 ? keys.At(i - 1) : nullptr, i + 1 < n ? keys.At(i + 1) : nullptr,
                                nullptr);
        FillGaps();
        for (unsigned i = 1; i < n; ++i)
            keys.At(i)->values.FillMissingFrom(keys.At(i - 1)->values);
    }
    if (layout)
        for (unsigned i = 0; i < Layout_EventKindCount; ++i)
            if (sounds[i] != 0)
                layout->LoadSound(sounds[i]);
    children.StartAll();
}

// A key's missing property is interpolated between the key before it (already filled) and the first later key that
// has it, at the key's place between their starts. One cursor per property walks forward to that later key, so the
// pass is linear in the number of keys however few of them have the property.
void Layout_If::FillGaps() {
    // The first and last keys are never filled here. A property whose cursor reaches the end with
    // no later key is left to the forward fill in Start. Example: with alpha only in keys 0 and 4
    // and starts 0 to 4, key 1 gets t = (1 - 0) / (4 - 0) = 0.25.
    const unsigned n = keys.GetCount();
    unsigned later[Layout_PropertyCount];
    for (unsigned bit = 0; bit < Layout_PropertyCount; ++bit)
        later[bit] = 0;
    for (unsigned i = 1; i + 1 < n; ++i) {
        Layout_Key *key = keys.At(i);
        const Layout_Key *previous = keys.At(i - 1);
        for (uint32_t bit = 0; bit < Layout_PropertyCount; ++bit) {
            if (key->values.Has(bit) || !previous->values.Has(bit))
                continue;
            unsigned &j = later[bit];
            if (j <= i)
                j = i + 1;
            while (j < n && !keys.At(j)->values.Has(bit))
                ++j;
            if (j == n)
                continue;
            const Layout_Key *next = keys.At(j);
            const float span = next->start - previous->start;
            const float t = span > kShortestSpan ? (key->start - previous->start) / span : 1.0f;
            key->values.FillByInterpolation(previous->values, next->values, t, 1u << bit);
        }
    }
}

// Clearing lastKey makes the next UpdateAt run the entry actions of whatever key it lands on.
void Layout_If::Reset() {
    timeBase = 0.0f;
    blendRemaining = 0.0f;
    lastKey = nullptr;
    children.ResetAll();
}

// A time of 0 or less cancels any blend in progress. Otherwise UpdateAt counts blendRemaining down
// by dt.
void Layout_If::StartBlend(float seconds) {
    if (seconds > 0.0f) {
        if (owner)
            ownKey.values = owner->animated;
        blendRemaining = blendTotal = seconds;
    } else {
        blendRemaining = 0.0f;
    }
}

// The return value reflects the events only; the section's sound for that kind plays regardless.
bool Layout_If::FireSoundEvent(uint32_t kind_) {
    Layout *layout = owner ? owner->GetLayout() : nullptr;
    bool fired = events.Fire(kind_, layout, owner);
    if (kind_ < Layout_EventKindCount && sounds[kind_] != 0 && layout)
        layout->PlaySound(sounds[kind_]);
    return fired;
}

void Layout_If::ResetVariableChanges() {
    for (unsigned i = 0; i < keys.GetCount(); ++i)
        keys.At(i)->ResetVariableChanges();
    ownKey.ResetVariableChanges();
    events.ClearCachedVariables();
    children.ResetVariableChanges();
}

// Only the time base and the child sections are copied. Blend state and lastKey are kept as they
// are.
void Layout_If::CopyStateFrom(const Layout_If &other) {
    timeBase = other.timeBase;
    children.CopyStateFrom(other.children);
}

// A child section that is chosen takes over completely. The key shown is the last one whose start
// is at or before local time u; this relies on keys being in start order, and time before the
// second key shows the first key.
void Layout_If::UpdateAt(float T, float dt, unsigned depth) {
    if (children.Update(T, dt, depth))
        return;
    if (!owner)
        return;
    Layout *layout = owner->GetLayout();
    Layout_Values &V = owner->animated;
    owner->sectionTime = T;
    const float u = T - timeBase;

    const unsigned n = keys.GetCount();
    unsigned k = 0;
    for (unsigned i = 1; i < n; ++i) {
        if (keys.At(i)->start <= u)
            k = i;
        else
            break;
    }
    Layout_Key *K = n > 0 ? keys.At(k) : nullptr;

    if (K) {
        // The current key's own variable changes run at ease 0 on every update.
        K->RunVariableChanges(layout, 0.0f, K->interpolation);

        // Time offsets jump or loop the time line. Chains of them are followed up to a generous depth (one key's
        // positive offset may need several applications to pass its span); past it, the landing time is shown.
        if (K->timeOffset != 0.0f && depth < kMaxOffsetDepth) {
            if (K->timeOffset > 0.0f) {
                // When the offset is too small to change T as a float, for example 1 added to 1e8,
                // the time line is not redone.
                const float shifted = T + K->timeOffset;
                if (shifted != T) {
                    UpdateAt(shifted, dt, depth + 1);
                    return;
                }
            } else {
                const float L = -K->timeOffset;
                if (K->start < L) {
                    // Starting over from local time 0 would land here again when already there (a negative
                    // offset on the first key): then the time line is shown as it stands.
                    timeBase = T;
                    UpdateAt(T, dt, u == 0.0f ? kMaxOffsetDepth : depth + 1);
                    return;
                }
                // Example: with K at start 5, a loop length of 2 and u = 5.5, the local time is 3
                // + fmod(4.5, 2) = 3.5. The result always lies in [start - L, start).
                const float local = K->start - L + std::fmod(u - std::fmod(K->start, L), L);
                UpdateAt(timeBase + local, dt, depth + 1);
                return;
            }
        }

        // While the variable differs from waitValue, timeBase advances by dt, so local time stands
        // still on this key.
        if (K->waitFor != 0 && layout && !layout->GetVariableByHash(K->waitFor)->Equals(K->waitValue)) {
            timeBase += dt;
            V = K->values;
            V.ResolveVariables(layout);
            return;
        }

        // The snapshot holds K's values as they stood before this update's ResolveVariables. Once
        // a snapshot exists, a position change caused by resolving is glided over glideTime
        // instead of jumping.
        Layout_Values &snapshot = ownKey.values;
        if (!(blendRemaining > 0.0f) && K->glideTime > 0.0f) {
            const bool taken = snapshot.Has(Layout_SnapshotTaken);
            snapshot = K->values;
            snapshot.Set(Layout_SnapshotTaken);
            K->values.ResolveVariables(layout);
            if (taken && Layout_Item::PositionDiffers(snapshot, K->values))
                blendRemaining = blendTotal = K->glideTime;
        } else {
            K->values.ResolveVariables(layout);
        }

        if (K->toFront && owner->animation)
            owner->animation->BringToFront(owner);

        // Example: over 0.5 s, after a dt of 0.1 the fraction is 1 - 0.4 / 0.5 = 0.2. Because this
        // returns before lastKey is set, the key's entry actions wait until the blend ends.
        if (blendRemaining > 0.0f) {
            blendRemaining -= dt;
            V = snapshot;
            V.InterpolateTowards(K->values, 1.0f - blendRemaining / blendTotal, K->interpolation, nullptr, nullptr);
            V.ResolveVariables(layout);
            return;
        }

        // Entry actions run once each time a different key is reached, in this order: stop music,
        // change animation, sound, callback, music.
        if (K != lastKey && layout) {
            if (K->clearMusic)
                layout->StopMusic();
            if (K->changeAnimation.GetLength() != 0)
                layout->StartAnimation(layout->ResolveValue(K->changeAnimation.c_str()));
            if (K->sound != 0)
                layout->PlaySound(K->sound);
            if (K->callback.GetLength() != 0)
                layout->InvokeCallback(owner, K->callback);
            if (K->music.GetLength() != 0)
                layout->PlayMusic(StringHash(layout->ResolveValue(K->music.c_str())));
        }

        V = K->values;
        // t is clamped at 0 from below only. The next key's changes run at that ease. The one or
        // two keys after it are passed along, or null past the end.
        if (k + 1 < n) {
            Layout_Key *N = keys.At(k + 1);
            const float span = N->start - K->start;
            float t = 0.0f;
            if (span > kShortestSpan) {
                t = (u - K->start) / span;
                if (t < 0.0f)
                    t = 0.0f;
            }
            N->RunVariableChanges(layout, t, K->interpolation);
            N->values.ResolveVariables(layout);
            if (span > kShortestSpan) {
                const Layout_Values *a = k + 2 < n ? &keys.At(k + 2)->values : nullptr;
                const Layout_Values *b = k + 3 < n ? &keys.At(k + 3)->values : nullptr;
                V.InterpolateTowards(N->values, t, K->interpolation, a, b);
            }
        }
        V.ResolveVariables(layout);
    }

    // Master alpha and the inside and outside events are applied on every update that is not
    // blending, waiting or jumping.
    lastKey = K;
    if (layout && V.HasMasterAlpha())
        layout->SetAlpha(V.master_alpha.value);
    if (layout) {
        events.Fire(Layout_OnInside, layout, owner);
        events.Fire(Layout_OnOutside, layout, owner);
    }
}

} // namespace QV
