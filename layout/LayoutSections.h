// Conditional sections and their keys: what an animation item does, chosen every frame by layout variables, and
// the time line that moves the item's animated values from key to key.
#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "layout/LayoutEvents.h"
#include "layout/LayoutValues.h"

#include <cstdint>

namespace QV {

class Layout;
class Layout_AnimationItem;
class Layout_If;

class Layout_Key {
public:
    Layout_Key(float duration, uint32_t interpolation);
    Layout_Key(const Layout_Key &) = delete;
    Layout_Key &operator=(const Layout_Key &) = delete;

    void AddVariableChange(const char *name, const char *expression);
    // Places the key on the section's time line (no `later`) or fills its gaps between `previous` and `later`.
    void Prepare(Layout *layout, const Layout_Key *previous, const Layout_Key *next, const Layout_Key *later);
    void RunVariableChanges(Layout *layout, float t, uint32_t interpolation);
    void ResetVariableChanges();

    float duration;
    float start = 0.0f;
    float end = 0.0f;
    uint32_t interpolation;
    float timeOffset = 0.0f;
    Layout_Values values;
    StringDyn changeAnimation;
    Array<Layout_Variable *, DeletePolicy_Delete> variableChanges;
    float glideTime = 0.0f;
    uint8_t toFront = 0;
    uint8_t clearMusic = 0;
    uint32_t sound = 0;
    StringDyn music;
    StringDyn callback;
    uint32_t waitFor = 0;
    StringDyn waitValue;
};

// A list of sections: the top-level sections of an animation item, or the children of a section.
class Layout_If_Sections {
public:
    explicit Layout_If_Sections(Layout_AnimationItem *owner) : m_owner(owner) {}
    Layout_If_Sections(const Layout_If_Sections &) = delete;
    Layout_If_Sections &operator=(const Layout_If_Sections &) = delete;

    Layout_If *AddSection(const StringDyn &id, const StringDyn &value, int kind, Layout_If *parent);
    void StartAll();
    void ResetAll();
    // Chooses the section to run (the first conditional one that holds, else the last unconditional one) and runs
    // it; false when none is chosen. `offsetDepth` is how many time offsets the sections above have followed in
    // this evaluation: the limit on them holds for the whole nesting, so the stack stays bounded.
    bool Update(float time, float dt, unsigned offsetDepth = 0);
    bool FireSoundEvent(uint32_t kind);
    void ResetVariableChanges();
    void CopyStateFrom(const Layout_If_Sections &other);

    unsigned GetCount() const { return m_sections.GetCount(); }
    Layout_If *Get(unsigned i) const { return m_sections.Get(i); }
    Layout_If *GetCurrent() const { return m_current; }
    Layout_AnimationItem *GetOwner() const { return m_owner; }

private:
    Array<Layout_If *, DeletePolicy_Delete> m_sections;
    Layout_If *m_current = nullptr;
    Layout_AnimationItem *m_owner;
};

class Layout_If {
public:
    // Kinds 5 to 8 have no variable and always evaluate their condition.
    static constexpr uint32_t kAlwaysEvaluate = 0xFFFFFFFFu;
    // How many time offsets one evaluation follows before it shows the landing time as it is.
    static constexpr unsigned kMaxOffsetDepth = 256;
    // How deep sections may nest: updating, starting and freeing them recurse once per level, so a layout with
    // deeper sections is refused when it loads.
    static constexpr unsigned kMaxNesting = 256;

    Layout_If(Layout_AnimationItem *owner, const StringDyn &id, const StringDyn &value, int kind, Layout_If *parent);
    Layout_If(const Layout_If &) = delete;
    Layout_If &operator=(const Layout_If &) = delete;

    Layout_Key *AddKey(float duration, uint32_t interpolation);
    void Start();
    void Reset();
    void Update(float time, float dt) { UpdateAt(time, dt, 0); }
    void UpdateAt(float time, float dt, unsigned offsetDepth);
    void StartBlend(float seconds);
    bool FireSoundEvent(uint32_t kind);
    void ResetVariableChanges();
    void CopyStateFrom(const Layout_If &other);

    unsigned GetKeyCount() const { return keys.GetCount(); }
    Layout_Key *GetKey(unsigned i) const { return keys.Get(i); }
    Layout_AnimationItem *GetOwner() const { return owner; }

    uint32_t variable;
    StringDyn value;
    int kind;
    float timeBase = 0.0f;
    uint8_t rewind = 0;
    uint8_t itemTimeFlag = 0;
    float sideKeyTime = 0.0f;
    Layout_EventsContainer events;
    uint32_t sounds[Layout_EventKindCount];
    Layout_AnimationItem *owner;
    Array<Layout_Key *, DeletePolicy_Delete> keys;
    Layout_Key *lastKey = nullptr;
    Layout_Key ownKey;
    float blendRemaining = 0.0f;
    float blendTotal = 0.0f;
    Layout_If_Sections children;
    Layout_If *parent;

private:
    void FillGaps();
};

} // namespace QV
