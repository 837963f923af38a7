// `QV::Layout`: layout variables and their operator language, the layout clock, fitting to the screen, loading.
#include "layout/Layout.h"

#include "audio/MusicManager.h"
#include "audio/SoundManager.h"
#include "foundation/AppIdentity.h"
#include "foundation/Conditions.h"
#include "foundation/Connectivity.h"
#include "foundation/MathUtil.h"
#include "foundation/NumberText.h"
#include "foundation/Random.h"
#include "graphics/Viewport.h"
#include "input/Input.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutFromXML.h"
#include "layout/LayoutItem.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace QV {

namespace {

// Fit mode chosen by SetFitOrientation; any negative value means GetFitOrientation falls back to
// the application's orientation.
int g_fitOrientation = -1;

// atoi without its undefined overflow: out-of-range text saturates.
int ToIntSaturated(const char *text) {
    // strtoll saturates at the long long limits on overflow, and the clamps below narrow that to
    // int. For example, "99999999999" gives INT_MAX and "abc" gives 0.
    errno = 0;
    long long v = strtoll(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

// Converts a long double to long long. NaN gives 0, and values at or beyond either end of the long
// long range give that limit, so the cast below only sees values in range.
long long LongDoubleToInt64Saturated(long double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775807.0L)
        return LLONG_MAX;
    if (v <= -9223372036854775808.0L)
        return LLONG_MIN;
    return (long long)v;
}

// Every arithmetic result of the operator language is written with "%f", so 2.5 becomes
// "2.500000".
void WriteFloat(StringDyn &v, double f) {
    PrintfC(v, "%f", f);
}

void WriteInt(StringDyn &v, long long i) {
    v.Printf("%lld", i);
}

} // namespace

// The hash covers the whole name, '!' included, so "!show" and "show" are different variables.
void Layout_Variable::Set(const char *name, const char *expression) {
    nameHash = StringHash(name);
    itemCommand = name && name[0] == '!';
    value = expression;
}

// Also copies cachedSlot. FindOrAddVariable uses this to shift slots, and it invalidates the
// caches afterwards.
void Layout_Variable::CopyFrom(const Layout_Variable &other) {
    nameHash = other.nameHash;
    value.AssignString(other.value);
    initialValue.AssignString(other.initialValue);
    itemCommand = other.itemCommand;
    cachedSlot = other.cachedSlot;
}

// All 256 slots are allocated once. The store never grows; inserting only moves contents between
// these slots.
Layout::Layout(SoundManager *sounds, MusicManager *music, Leaderboards *leaderboards)
    : m_variables(new Layout_Variable[kVariableSlots]), m_sounds(sounds), m_music(music), m_leaderboards(leaderboards) {
}

// The variable slots are freed first. The arrays then delete their items and animations and
// release the preloaded textures.
Layout::~Layout() {
    delete[] m_variables;
    m_preloaded.Clear();
    m_current = m_pending = nullptr;
    m_animations.Clear();
    m_items.Clear();
    m_itemIndex.Clear();
}

void Layout::Reset() {
    m_time = 0.0f;
    m_current = nullptr;
    m_pending = nullptr;
    m_idleInputSeen = false;
    ClearVariables();
}

// Only the hashes and the count are reset. Old text stays in the slots until FindOrAddVariable
// reuses a slot and clears it.
void Layout::ClearVariables() {
    for (unsigned i = 0; i < kVariableSlots; ++i)
        m_variables[i].nameHash = 0;
    m_variableCount = 0;
    m_lastVariable = 0;
}

// A failed Add (0) deletes the item and returns null. On success the item is indexed by its name
// hash at its position, count - 1.
Layout_Item *Layout::CreateItem(const char *name) {
    Layout_Item *item = new Layout_Item(name, this);
    if (m_items.Add(item) == 0) {
        delete item;
        return nullptr;
    }
    m_itemIndex.AddFirst(item->GetNameHash(), m_items.GetCount() - 1);
    return item;
}

Layout_Item *Layout::AddItemToGroup(Layout_Item *group, const char *name) {
    Layout_Item *item = CreateItem(name);
    if (item && group)
        group->AddChild(item);
    return item;
}

Layout_Animation *Layout::CreateAnimation(const char *name) {
    // A null or empty name becomes "main".
    Layout_Animation *animation = new Layout_Animation(name && *name ? name : "main", this);
    if (m_animations.Add(animation) == 0) {
        delete animation;
        return nullptr;
    }
    return animation;
}

Layout_Item *Layout::FindItemByHash(uint32_t hash) const {
    const unsigned i = m_itemIndex.Find(hash);
    return i != HashIndex::kNone ? static_cast<Layout_Item *>(m_items.At(i)) : nullptr;
}

Layout_Animation *Layout::FindAnimationByHash(uint32_t hash) const {
    // Linear search; the first animation with the hash wins.
    for (unsigned i = 0; i < m_animations.GetCount(); ++i)
        if (m_animations.At(i)->GetNameHash() == hash)
            return static_cast<Layout_Animation *>(m_animations.At(i));
    return nullptr;
}

Layout_Item *Layout::GetItem(unsigned i) const {
    return static_cast<Layout_Item *>(m_items.Get(i));
}

Layout_Animation *Layout::GetAnimation(unsigned i) const {
    return static_cast<Layout_Animation *>(m_animations.Get(i));
}

Layout_AnimationItem *Layout::FindAnimationItemByTag(uint32_t tag, Layout_AnimationItem *after) const {
    return m_current ? m_current->FindByTag(tag, after) : nullptr;
}

// Runs only once. It also marks resources as loaded, so a following LoadResources does nothing
// until ReleaseResources. Items are prepared before animations are linked.
void Layout::Prepare() {
    if (m_prepared)
        return;
    m_prepared = m_loaded = true;
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        static_cast<Layout_Item *>(m_items.At(i))->Prepare();
    for (unsigned i = 0; i < m_animations.GetCount(); ++i)
        static_cast<Layout_Animation *>(m_animations.At(i))->Link();
}

void Layout::ReleaseResources() {
    if (!m_loaded)
        return;
    m_loaded = false;
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        static_cast<Layout_Item *>(m_items.At(i))->ReleaseResources();
}

void Layout::LoadResources() {
    if (m_loaded)
        return;
    m_loaded = true;
    for (unsigned i = 0; i < m_items.GetCount(); ++i)
        static_cast<Layout_Item *>(m_items.At(i))->LoadResources();
}

// An unknown hash falls back to the first animation, or to null when there is none. Asking for the
// animation already running cancels the request without resetting it. Any other animation is reset
// and waits for the next ActivatePendingAnimation.
void Layout::StartAnimationByHash(uint32_t hash) {
    Layout_Animation *next = FindAnimationByHash(hash);
    if (!next)
        next = GetAnimation(0);
    m_pending = next;
    if (m_pending == m_current) {
        m_pending = nullptr;
        return;
    }
    if (m_pending)
        m_pending->Reset();
}

// The clock is only pulled back, never forward. For example, time 5 with a new animation starting
// at 2 continues from 2, and time 1 stays 1. Returns whether an animation is now current.
bool Layout::ActivatePendingAnimation() {
    if (m_pending) {
        m_current = m_pending;
        m_pending = nullptr;
        if (m_time > m_current->startTime)
            m_time = m_current->startTime;
    }
    return m_current != nullptr;
}

void Layout::Update(float dt, Input *input) {
    // The scaled step is stored: the ?a inquiry and the ?_ easing use it. Speed 0.5 turns a 0.016
    // step into 0.008.
    dt *= m_speed;
    m_lastTimeStep = dt;
    if (input && m_waitForIdleInput && !m_idleInputSeen) {
        // The click that opened this layout's screen must not reach its buttons: no input until the pointer has
        // been seen idle, and not in the update that sees it either.
        if (input->IsIdle())
            m_idleInputSeen = true;
        input = nullptr;
    }
    if (!ActivatePendingAnimation())
        return;
    // On the first update (clock at or below 0), an editable focus item receives the edit focus.
    if (m_time <= 0.0f) {
        Layout_AnimationItem *focus = m_current->GetFocus();
        if (focus && focus->editable != 0)
            m_current->SetEditFocus(focus);
    }
    // The view area is fitted again before every animation update, so a change in screen size
    // takes effect on the next frame.
    UpdateViewArea();
    m_current->Update(m_time, dt, input);
    // The clock advances after the update, so the animation sees the time at the start of this
    // step.
    m_time += dt;
}

void Layout::SetFitOrientation(int orientation) {
    g_fitOrientation = orientation;
}

int Layout::GetFitOrientation() {
    return g_fitOrientation >= 0 ? g_fitOrientation : AppIdentity.orientation;
}

// Example with coords 0,0,480,320 on a 1024x768 screen: sx = 2.13 and sy = 2.4. Orientation 0 fits
// vertically, y0 = (320 - 360) / 2 = -20, giving 0,-20,480,340. Orientation 1 fits horizontally,
// x0 = (480 - 426.7) / 2 = 26.7, giving 26.7,0,453.3,320.
void Layout::FitViewArea(const float coords[4], unsigned width, unsigned height, int orientation, float out[4]) {
    for (int i = 0; i < 4; ++i)
        out[i] = coords[i];
    const float cw = coords[2] - coords[0];
    const float ch = coords[3] - coords[1];
    // A zero screen size or a degenerate rectangle leaves out as a plain copy of coords.
    if (width == 0 || height == 0 || cw == 0.0f || ch == 0.0f)
        return;
    const float W = float(width);
    const float H = float(height);
    const float sx = W / cw;
    const float sy = H / ch;
    float x0 = 0.0f, y0 = 0.0f, x1 = cw, y1 = ch;
    const bool fitVertically = orientation != 0 ? sx > sy : sx < sy;
    if (fitVertically) {
        y0 = (ch - cw / W * H) * 0.5f;
        y1 = ch - y0;
    } else {
        x0 = (cw - ch / H * W) * 0.5f;
        x1 = cw - x0;
    }
    out[0] = x0 + coords[0];
    out[1] = y0 + coords[1];
    out[2] = x1 + coords[0];
    out[3] = y1 + coords[1];
}

void Layout::UpdateViewArea() {
    // The view starts again from the raw coords each time, so switching aspect fitting off
    // restores them.
    for (int i = 0; i < 4; ++i)
        m_view[i] = m_coords[i];
    if (!m_aspectFit)
        return;
    unsigned w = 0, h = 0;
    GetVirtualScreenSize(w, h);
    if (w == 0 || h == 0)
        return;
    FitViewArea(m_coords, w, h, GetFitOrientation(), m_view);
}

void Layout::SetCoords(float x0, float y0, float x1, float y1) {
    m_coords[0] = x0;
    m_coords[1] = y0;
    m_coords[2] = x1;
    m_coords[3] = y1;
}

Vector2D<float> Layout::ToLayoutCoords(const Vector2D<float> &p) const {
    // Maps normalised screen positions (0 to 1) onto the view area. For example, (0.5, 0.5) with
    // view 0,-20,480,340 gives (240, 160).
    return Vector2D<float>(m_view[0] + (m_view[2] - m_view[0]) * p.x, m_view[1] + (m_view[3] - m_view[1]) * p.y);
}

// The first m_variableCount slots are kept sorted by ascending hash. The slot returned last is
// checked first, then a binary search runs, and only a missing name is inserted.
Layout_Variable *Layout::FindOrAddVariable(uint32_t h) {
    const unsigned n = m_variableCount;
    if (n > 0) {
        if (m_variables[m_lastVariable].nameHash == h)
            return &m_variables[m_lastVariable];
        int low = 0, high = int(n) - 1;
        while (low <= high) {
            int middle = low + (high - low) / 2;
            uint32_t mh = m_variables[middle].nameHash;
            if (mh == h) {
                m_lastVariable = unsigned(middle);
                return &m_variables[middle];
            }
            if (mh < h)
                low = middle + 1;
            else
                high = middle - 1;
        }
    }
    // Values held in this scratch slot do not persist from one call to the next.
    if (n >= kVariableSlots) {
        // The store is full: the name gets a scratch slot that is emptied each time it is handed out.
        m_overflowSlot.nameHash = h;
        m_overflowSlot.value.Clear();
        m_overflowSlot.initialValue.Clear();
        m_overflowSlot.cachedSlot = nullptr;
        return &m_overflowSlot;
    }
    unsigned slot = 0;
    if (n > 0) {
        int i = int(n) - 1;
        // Slots with a larger hash move up one place. For example, inserting 20 into [10, 30, 50]
        // moves 50 and 30 up and uses slot 1. Since n < 256 here, slot n is still inside the
        // array.
        for (; i >= 0 && m_variables[i].nameHash > h; --i)
            m_variables[i + 1].CopyFrom(m_variables[i]);
        slot = unsigned(i + 1);
        m_lastVariable = slot;
        m_variables[slot].value.Clear();
        m_variables[slot].initialValue.Clear();
        m_variables[slot].itemCommand = false;
        m_variables[slot].cachedSlot = nullptr;
        // After the shift, slot pointers cached by assignments would point at other variables, so
        // the caches are dropped.
        InvalidateVariableCaches();
    } else {
        m_variables[0].value.Clear();
        m_variables[0].initialValue.Clear();
        m_variables[0].itemCommand = false;
        m_variables[0].cachedSlot = nullptr;
        m_lastVariable = 0;
    }
    m_variableCount = n + 1;
    m_variables[slot].nameHash = h;
    return &m_variables[slot];
}

// Does nothing unless SetVariableByHash has cached a slot since the last invalidation.
void Layout::InvalidateVariableCaches() {
    if (!m_slotsHandedOut)
        return;
    m_slotsHandedOut = false;
    for (unsigned i = 0; i < m_animations.GetCount(); ++i)
        static_cast<Layout_Animation *>(m_animations.At(i))->ClearCachedVariables();
    for (unsigned i = 0; i < m_variableCount; ++i)
        m_variables[i].cachedSlot = nullptr;
}

const char *Layout::ResolveValue(const char *text) {
    // "$score" gives score's value, creating an empty variable when it is missing. The pointer is
    // into the slot's text, so a later insert may move what it shows. A null text gives "".
    if (text && text[0] == '$')
        return GetVariable(text + 1)->c_str();
    return text ? text : "";
}

StringDyn *Layout::ResolveValueString(StringDyn &text) {
    // Assumes c_str() never returns null; a "$name" text is replaced by the variable's string.
    if (text.c_str()[0] == '$')
        return GetVariable(text.c_str() + 1);
    return &text;
}

void Layout::SetVariable(const char *name, const StringDyn &expression, bool storeInitial) {
    SetVariableByHash(StringHash(name), expression, storeInitial, nullptr);
}

void Layout::SetVariable(const char *name, const char *expression, bool storeInitial) {
    StringDyn e(expression);
    SetVariableByHash(StringHash(name), e, storeInitial, nullptr);
}

// No operator parsing: "+5" is stored as the text "+5", and initialValue matches it.
void Layout::SetVariableLiteralByHash(uint32_t hash, const char *text) {
    Layout_Variable *slot = FindOrAddVariable(hash);
    slot->value = text;
    slot->initialValue = text;
}

// Only value changes; initialValue keeps what it had.
void Layout::SetVariableIntByHash(uint32_t hash, int value) {
    FindOrAddVariable(hash)->value.Printf("%d", value);
}

void Layout::SetVariableFloatByHash(uint32_t hash, float value) {
    WriteFloat(FindOrAddVariable(hash)->value, double(value));
}

// An item-command source ("!name") does not change any variable. The expression, or the variable
// it names with '$', gives an item name. That name is looked up first among the layout's items,
// then among the current animation's items. The item found is sent this hash as a command.
void Layout::SetVariableByHash(uint32_t h, const StringDyn &expression, bool storeInitial, Layout_Variable *source) {
    if (source && source->itemCommand) {
        const char *name = ResolveValue(expression.c_str());
        Layout_Item *item = FindItem(name);
        if (!item && m_current) {
            Layout_AnimationItem *animationItem = m_current->FindItem(name);
            if (animationItem)
                item = animationItem->target;
        }
        if (item)
            item->SendCommand(h);
        return;
    }

    // Operands are resolved first: resolving may insert a variable, which moves slots (and would empty a slot
    // that an operand pointer still looked at), so the target is located only afterwards.
    const char *e = expression.c_str();
    // Dispatch is on the first character: '?' is an inquiry, one of the listed signs is an
    // operator, and anything else is a plain assignment of the whole expression.
    const char op = e[0];
    // The operator characters are kept apart too: the expression may be a slot's own text.
    char head[4] = {0, 0, 0, 0};
    for (unsigned i = 0; i < 3 && e[i]; ++i)
        head[i] = e[i];
    if (op == '?') {
        const char f = e[1];
        // Two-character inquiry forms ("__", "sx", "sy", "xl", "xr", "xd", "yl", "yr", "yd", "gl")
        // have their operand after three characters, others after two, and a bare "?" has an empty
        // operand. For example, "?r6" has operand "6".
        unsigned skip = 2;
        if ((f == '_' && e[2] == '_') || (f == 's' && (e[2] == 'x' || e[2] == 'y')) ||
            ((f == 'x' || f == 'y') && (e[2] == 'l' || e[2] == 'r' || e[2] == 'd')) || (f == 'g' && e[2] == 'l'))
            skip = 3;
        if (f == 0)
            skip = 1;
        // The operand is kept in m_operand, which no slot move can reach.
        m_operand = ResolveValue(e + skip);
        if (f == '=') {
            // "?=" resolves twice: the operand names the variable whose value is taken.
            m_operand2 = GetVariable(m_operand.c_str())->c_str();
            m_operand.AssignString(m_operand2);
        }
    } else if (op == '+' || op == '-' || op == '*' || op == '/' || op == ':' || op == '%' || op == '<' || op == '>' ||
               op == '~' || op == '!' || op == '.' || op == '=') {
        // "+$bonus" resolves to bonus's value; "+2" is simply "2".
        m_operand = ResolveValue(e + 1);
    } else {
        m_operand = ResolveValue(e);
    }

    Layout_Variable *slot;
    if (source) {
        // A queued assignment caches its target slot and marks caches as handed out, so the next
        // insertion clears them.
        slot = source->cachedSlot;
        if (!slot) {
            slot = FindOrAddVariable(h);
            source->cachedSlot = slot;
        }
        m_slotsHandedOut = true;
    } else {
        slot = FindOrAddVariable(h);
    }
    ApplyOperator(slot->value, head);
    if (storeInitial)
        slot->initialValue.AssignString(slot->value);
}

// Operators read the value as a number, and an empty value counts as 0. For example, "3" with "+2"
// becomes "5.000000".
void Layout::ApplyOperator(StringDyn &v, const char *e) {
    const char *x = m_operand.c_str();
    const double fV = AtofC(v.c_str());
    switch (e[0]) {
    case '+':
        WriteFloat(v, fV + AtofC(x));
        return;
    case '-':
        WriteFloat(v, fV - AtofC(x));
        return;
    case '*':
        WriteFloat(v, fV * AtofC(x));
        return;
    case '/': {
        double d = AtofC(x);
        // A zero divisor leaves the value unchanged, for both '/' and ':'.
        if (d != 0.0)
            WriteFloat(v, fV / d);
        return;
    }
    case ':': {
        double d = AtofC(x);
        if (d != 0.0)
            v.Printf("%d", QV::TruncToIntSaturated(fV / d));
        return;
    }
    case '%': {
        int d = ToIntSaturated(x);
        int a = ToIntSaturated(v.c_str());
        if (d == 0)
            return;
        // The remainder of any int by -1 is 0. Writing 0 directly avoids INT_MIN % -1, which
        // overflows.
        v.Printf("%d", d == -1 ? 0 : a % d);
        return;
    }
    case '<': {
        // '<' caps the value at the operand and '>' raises it to at least the operand. A value
        // already inside keeps its text.
        double fx = AtofC(x);
        if (fV > fx)
            WriteFloat(v, fx);
        return;
    }
    case '>': {
        double fx = AtofC(x);
        if (fV < fx)
            WriteFloat(v, fx);
        return;
    }
    case '~':
        // Gives 1 minus the operand; the old value is ignored.
        WriteFloat(v, 1.0 - AtofC(x));
        return;
    case '!':
        // Logical not of the operand read as an integer: "!0" gives "1" and "!7" gives "0".
        v = ToIntSaturated(x) == 0 ? "1" : "0";
        return;
    case '.':
        // The sum is taken in 64 bits so that two long lengths cannot wrap past the cap.
        if (uint64_t(v.GetLength()) + m_operand.GetLength() <= kMaxVariableText)
            v.AppendString(m_operand);
        return;
    case '=':
        if (m_operand.GetLength() <= kMaxVariableText)
            v.AssignString(m_operand);
        return;
    case '?':
        ApplyInquiry(v, e + 1);
        return;
    default:
        if (m_operand.GetLength() <= kMaxVariableText)
            v.AssignString(m_operand);
        return;
    }
}

// `form` is the expression after the '?'; the operand, already resolved, is in m_operand.
void Layout::ApplyInquiry(StringDyn &v, const char *form) {
    const char *y = m_operand.c_str();
    const double fV = AtofC(v.c_str());
    switch (form[0]) {
    case 'a':
        WriteFloat(v, m_lastTimeStep);
        return;
    case 't':
        WriteFloat(v, m_easeFactor);
        return;
    case 'c':
        // Clamps to 0..1. A value already inside keeps its text, so "0.5" stays "0.5".
        if (fV <= 0.0)
            WriteFloat(v, 0.0);
        else if (fV > 1.0)
            WriteFloat(v, 1.0);
        return;
    case 'i':
        // Rounds half up: 2.5 gives 3, 2.4 gives 2 and -2.5 gives -2. Saturation keeps huge values
        // from overflowing the cast.
        WriteInt(v, LongDoubleToInt64Saturated(LayoutAtold(v.c_str()) + 0.5L));
        return;
    case 'l': {
        // Keeps the first n bytes; any n below 1 empties the value.
        int n = ToIntSaturated(y);
        if (n < 1)
            n = 0;
        if (v.GetLength() > unsigned(n))
            v.SetLength(unsigned(n));
        return;
    }
    case 'g':
        // "?gl" writes the operand's length in bytes; a bare "?g" changes nothing.
        if (form[1] == 'l')
            v.Printf("%d", int(m_operand.GetLength()));
        return;
    case '=':
        if (m_operand.GetLength() <= kMaxVariableText)
            v.AssignString(m_operand);
        return;
    case 'r': {
        unsigned n = unsigned(ToIntSaturated(y));
        if (n == 0)
            return;
        // A random integer from 0 to n - 1; n = 0 leaves the value.
        v.Printf("%d", int(GlobalRandom.Next() % n));
        return;
    }
    case '_': {
        // Eases toward the target by a share of the gap proportional to the step, capped at
        // reaching it. With dt 0.016, t is 0.112, so 0 eased toward 100 becomes 11.2.
        float t = 7.0f * m_lastTimeStep;
        if (t > 1.0f)
            t = 1.0f;
        // "?__" works in long double against an integer target, so large integer counters keep
        // their precision. It is written with "%Lf".
        if (form[1] == '_') {
            long long target = strtoll(y, nullptr, 10);
            long double cur = LayoutAtold(v.c_str());
            long double next = cur + ((long double)target - cur) * (long double)t;
            PrintfC(v, "%Lf", next);
        } else {
            float cur = float(fV);
            float target = LayoutAtof(y);
            WriteFloat(v, cur + (target - cur) * t);
        }
        return;
    }
    case 's':
        if (form[1] == 'x' || form[1] == 'y') {
            // "?sx" and "?sy" clamp the value to the view area's x or y range. For example, 500
            // with view 0..480 becomes 480.
            const float lo = form[1] == 'x' ? m_view[0] : m_view[1];
            const float hi = form[1] == 'x' ? m_view[2] : m_view[3];
            WriteFloat(v, fV <= lo ? lo : (fV > hi ? hi : fV));
        } else {
            WriteFloat(v, fV);
        }
        return;
    case 'x':
    case 'y': {
        // Needs the animation item currently being processed; without one the value stays.
        Layout_AnimationItem *a = m_currentAnimationItem;
        if (!a)
            return;
        const bool isX = form[0] == 'x';
        const float pointer = isX ? a->lastPointer.x : a->lastPointer.y;
        switch (form[1]) {
        case 'l':
            // 'l' is the pointer relative to the item's placed position, 'r' the pointer plus the
            // grab offset, 'd' the drag delta, and a bare "?x" or "?y" the pointer itself.
            WriteFloat(v, pointer - (isX ? a->animated.placed.x : a->animated.placed.y));
            return;
        case 'r':
            WriteFloat(v, pointer + (isX ? a->grabOffset.x : a->grabOffset.y));
            return;
        case 'd':
            WriteFloat(v, isX ? a->dragDelta.x : a->dragDelta.y);
            return;
        default:
            WriteFloat(v, pointer);
            return;
        }
    }
    default:
        return;
    }
}

// Kinds: 0 is equal text, 1 unequal text, 2 and 3 numeric less and greater, 5 and 6 online and
// offline, 7 and 8 whether leaderboards exist and "online_id" holds, or not. Kind 4 and all others
// are false. Reading the variable creates it when missing.
bool Layout::EvaluateCondition(uint32_t variableHash, const StringDyn &value, int kind) {
    switch (kind) {
    case 0:
        return GetVariableByHash(variableHash)->Equals(value);
    case 1:
        return !GetVariableByHash(variableHash)->Equals(value);
    case 2:
        return LayoutAtof(GetVariableByHash(variableHash)->c_str()) < LayoutAtof(value.c_str());
    case 3:
        return LayoutAtof(GetVariableByHash(variableHash)->c_str()) > LayoutAtof(value.c_str());
    case 5:
        return IsOnline(nullptr);
    case 6:
        return !IsOnline(nullptr);
    case 7:
        return m_leaderboards != nullptr && QV::EvaluateCondition("online_id");
    case 8:
        return m_leaderboards == nullptr || !QV::EvaluateCondition("online_id");
    default:
        return false;
    }
}

void Layout::CopyVariablesFrom(const Layout &other) {
    m_variableCount = other.m_variableCount;
    m_lastVariable = other.m_lastVariable;
    for (unsigned i = 0; i < m_variableCount; ++i) {
        m_variables[i].CopyFrom(other.m_variables[i]);
        // Copied cache pointers would point into the other layout's store, so they are cleared.
        m_variables[i].cachedSlot = nullptr;
    }
    // Assignments of this layout may still point at slots whose contents just changed.
    m_slotsHandedOut = true;
    InvalidateVariableCaches();
    m_time = other.m_time;
}

// Copies the raw coords, the fitted view and the fit flag, so both layouts map the screen the same
// way.
void Layout::CopyViewFrom(const Layout &other) {
    for (int i = 0; i < 4; ++i) {
        m_coords[i] = other.m_coords[i];
        m_view[i] = other.m_view[i];
    }
    m_aspectFit = other.m_aspectFit;
}

void Layout::LoadSound(uint32_t id) {
    if (m_sounds)
        m_sounds->LoadSound(id);
}

void Layout::PlaySound(uint32_t id) {
    if (m_sounds)
        m_sounds->Play(id, nullptr);
}

void Layout::LoadMusic(uint32_t id) {
    if (m_music)
        m_music->LoadSong(id);
}

void Layout::PlayMusic(uint32_t id) {
    if (!m_music)
        return;
    // The song is loaded before it plays, so callers need no separate LoadMusic.
    m_music->LoadSong(id);
    m_music->Play(id);
}

void Layout::StopMusic() {
    if (m_music)
        m_music->Stop(0, true);
}

void Layout::SetMasterVolume(float volume) {
    if (m_sounds)
        m_sounds->SetMasterVolume(volume);
    // The master volume also sets the music volume.
    SetMusicVolume(volume);
}

void Layout::SetMusicVolume(float volume) {
    if (m_music)
        m_music->SetMasterVolume(volume);
}

bool Layout::InvokeCallback(Layout_Object *source, const StringDyn &text) {
    if (!m_callback.IsSet())
        return false;
    // The resolved text is copied into m_callbackText, and the callback receives that copy.
    // Returns false when no callback is set.
    m_callbackText = ResolveValue(text.c_str());
    m_callback.Invoke(source, m_callbackText);
    return true;
}

void Layout::AddPreloadedTexture(RefCounting *texture) {
    if (!texture || m_preloaded.Contains(texture))
        return;
    // One reference is taken per texture. If adding it fails, that reference is given back.
    texture->AddRef();
    if (m_preloaded.Add(texture) == 0)
        texture->Release();
}

Layout *Layout::Reload(Layout *old) {
    if (!old || old->m_filePath.GetLength() == 0)
        return old;
    Layout *fresh = new Layout(old->m_sounds, old->m_music, old->m_leaderboards);
    LayoutFromXML reader;
    // If the file no longer loads, the new layout is deleted and the old one stays in use.
    if (!reader.Load(fresh, old->m_filePath.c_str(), false)) {
        delete fresh;
        return old;
    }
    fresh->CopyVariablesFrom(*old);
    fresh->m_time = old->m_time;
    fresh->m_alpha = old->m_alpha;
    fresh->m_easeFactor = old->m_easeFactor;
    fresh->m_lastTimeStep = old->m_lastTimeStep;
    fresh->m_callbackText.AssignString(old->m_callbackText);
    fresh->m_callback = old->m_callback;
    // Current and pending animations are matched by name hash. One missing from the new file
    // becomes null.
    if (old->m_current)
        fresh->m_current = fresh->FindAnimationByHash(old->m_current->GetNameHash());
    if (old->m_pending)
        fresh->m_pending = fresh->FindAnimationByHash(old->m_pending->GetNameHash());
    for (unsigned i = 0; i < fresh->m_animations.GetCount(); ++i) {
        Layout_Animation *animation = fresh->GetAnimation(i);
        Layout_Animation *older = old->FindAnimationByHash(animation->GetNameHash());
        if (older)
            animation->CopyStateFrom(*older);
    }
    // A zero step with no input brings the new items to the current time before the old layout
    // goes.
    if (fresh->m_current)
        fresh->m_current->Update(fresh->m_time, 0.0f, nullptr);
    // The old layout is deleted here, so callers must switch to the returned pointer.
    delete old;
    return fresh;
}

} // namespace QV
