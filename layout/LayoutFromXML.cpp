// Reading a layout file's elements into items, groups, animations, sections, keys and events.
#include "layout/LayoutFromXML.h"

#include "assets/Resources.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/Preprocessor.h"
#include "foundation/ProtectedText.h"
#include "foundation/StringHash.h"
#include "graphics/Texture.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutItem.h"
#include "layout/LayoutNames.h"
#include "layout/LayoutSections.h"

namespace QV {

namespace {

// Lets element names serve as case labels in the switches below: each switch compares the runtime
// StringHash of an element name with these compile-time hashes, so two names that hashed alike
// would fail to build as duplicate case labels.
constexpr uint32_t H(const char *name) {
    return StringHash(name);
}

// Condition kinds of the section elements; -1 for any other element.
int SectionKind(uint32_t h) {
    // StartStructure treats any result of 0 or more as a section element, so every name listed
    // here opens a section. Kind 4 is never returned by this table.
    switch (h) {
    case H("if"):
        return 0;
    case H("ifnot"):
        return 1;
    case H("ifle"):
        return 2;
    case H("ifgt"):
        return 3;
    case H("if_internet"):
        return 5;
    case H("ifnot_internet"):
        return 6;
    case H("if_onlinescores"):
        return 7;
    case H("ifnot_onlinescores"):
        return 8;
    default:
        return -1;
    }
}

// The result is used directly as a Layout_EventKind; -1 tells OnStartElement to try the sound and
// later handlers instead.
int EventKind(uint32_t h) {
    switch (h) {
    case H("on_enter"):
        return Layout_OnEnter;
    case H("on_leave"):
        return Layout_OnLeave;
    case H("on_click"):
        return Layout_OnClick;
    case H("on_inside"):
        return Layout_OnInside;
    case H("on_outside"):
        return Layout_OnOutside;
    case H("on_drag"):
        return Layout_OnDrag;
    case H("on_left"):
        return Layout_OnLeft;
    case H("on_right"):
        return Layout_OnRight;
    case H("on_up"):
        return Layout_OnUp;
    case H("on_down"):
        return Layout_OnDown;
    default:
        return -1;
    }
}

// Only enter, leave and click have sounds. The result indexes the sound arrays in SetEventSound,
// so it stays within 0 to 2.
int EventSoundKind(uint32_t h) {
    switch (h) {
    case H("enter_sound"):
        return Layout_OnEnter;
    case H("leave_sound"):
        return Layout_OnLeave;
    case H("click_sound"):
        return Layout_OnClick;
    default:
        return -1;
    }
}

// Plain value properties: their bit and component count.
bool PlainProperty(uint32_t h, uint32_t &bit, unsigned &count) {
    // Count starts at 1, so single-value cases only set the bit. For example, "uv" yields
    // Layout_UV with 4 components, while "scale" keeps count 1 and SetValueProperty parses it with
    // Parse rather than ParseList.
    count = 1;
    switch (h) {
    case H("anchor"):
        bit = Layout_Anchor, count = 3;
        return true;
    case H("position"):
        bit = Layout_Position, count = 3;
        return true;
    case H("offset"):
        bit = Layout_Offset, count = 3;
        return true;
    case H("scale"):
        bit = Layout_Scale;
        return true;
    case H("size"):
        bit = Layout_Size, count = 3;
        return true;
    case H("uv"):
        bit = Layout_UV, count = 4;
        return true;
    case H("alpha"):
        bit = Layout_Alpha;
        return true;
    case H("rotation"):
        bit = Layout_Rotation;
        return true;
    case H("scissor"):
        bit = Layout_Scissor, count = 4;
        return true;
    case H("partial"):
        bit = Layout_Partial, count = 4;
        return true;
    case H("start_angle"):
        bit = Layout_StartAngle;
        return true;
    case H("end_angle"):
        bit = Layout_EndAngle;
        return true;
    case H("master_volume"):
        bit = Layout_MasterVolume;
        return true;
    case H("music_volume"):
        bit = Layout_MusicVolume;
        return true;
    case H("master_alpha"):
        bit = Layout_MasterAlpha;
        return true;
    case H("master_rotation"):
        bit = Layout_MasterRotation;
        return true;
    default:
        return false;
    }
}

// An empty value leaves the field as it was. For example, a "font" element with no value keeps the
// font hash set earlier.
void SetHashIfGiven(uint32_t &field, const StringDyn &value) {
    if (value.GetLength() != 0)
        field = StringHash(value.c_str());
}

const char *Localized(const StringDyn &value) {
    // Only a leading '%' asks the locale table; any other text stays as written.
    if (value.c_str()[0] != '%')
        return value.c_str();
    return LocaleManager::Instance().Localize(value.c_str());
}

} // namespace

// The default interpolation is the hash of "lerp". LoadFromText sets it again, so each load starts
// from lerp whatever an earlier file chose.
LayoutFromXML::LayoutFromXML() : m_interpolation(StringHash("lerp")) {}

LayoutFromXML::~LayoutFromXML() = default;

// A null layout returns false at once. A null path or a failed read resets the layout and returns
// false. A failed DecodeProtectedText returns false without resetting, so the layout keeps its
// earlier content.
bool LayoutFromXML::Load(Layout *layout, const char *path, bool startMain) {
    if (!layout)
        return false;
    StringDyn text;
    // Reading is capped at kMaxFileBytes.
    if (!path || !ReadTextFileCapped(path, text, kMaxFileBytes)) {
        layout->Reset();
        return false;
    }
    if (!DecodeProtectedText(text))
        return false;
    // The path is stored before parsing, so it stays set even when LoadFromText then fails.
    layout->SetFilePath(path);
    return LoadFromText(layout, text, startMain);
}

// Takes the text by non-const reference because it is handed to Preprocess before parsing.
bool LayoutFromXML::LoadFromText(Layout *layout, StringDyn &text, bool startMain) {
    if (!layout)
        return false;
    Preprocess(text);
    // The layout is reset and every cursor pointer is cleared so that a reused loader never points
    // into a previous layout's items, animations, sections or keys.
    layout->Reset();
    m_layout = layout;
    m_item = m_group = nullptr;
    m_animation = nullptr;
    m_animItem = nullptr;
    m_section = nullptr;
    m_key = nullptr;
    m_values = nullptr;
    m_sections = nullptr;
    m_implicitSection = false;
    m_autoPrepare = true;
    m_tooDeep = false;
    m_interpolation = StringHash("lerp");
    for (int i = 0; i < 3; ++i)
        m_globalOffset[i] = m_vertexOffset[i] = 0.0f;
    m_uvScale[0] = m_uvScale[1] = 1.0f;
    // The structure stack is cleared before and after Parse, so a file that fails midway leaves no
    // open entries for the next load.
    m_structure.Clear();
    // Blanks in attribute values are folded again until the file itself asks to keep them.
    SetKeepBlanks(false);
    const bool parsed = Parse(text.c_str());
    m_structure.Clear();
    if (!parsed)
        return false;
    // A section nested too deeply refuses the whole file: the layout is reset even though parsing
    // itself succeeded.
    if (m_tooDeep) {
        layout->Reset();
        return false;
    }
    // A "compile" element can turn m_autoPrepare off, which skips Prepare.
    if (m_autoPrepare)
        layout->Prepare();
    // With startMain, the animation named "main" is started and the layout time is reset after
    // loading.
    if (startMain) {
        layout->StartAnimation("main");
        layout->ResetTime();
    }
    return true;
}

// Packs the element hash above bit 0 and the acted flag into bit 0. A 64-bit entry is used so the
// 32-bit hash survives the shift. Example: hash 0x80000001 acted gives 0x100000003.
void LayoutFromXML::PushStructure(uint32_t hash, bool acted) {
    m_structure.Add((uint64_t(hash) << 1) | (acted ? 1u : 0u));
}

// Pops only when the top entry has the same hash, and returns its acted flag. On an empty stack or
// a different hash it returns false and leaves the stack alone. Example: top 0x100000003 with hash
// 0x80000001 pops and returns true.
bool LayoutFromXML::PopStructure(uint32_t hash) {
    const unsigned n = m_structure.GetCount();
    if (n == 0 || uint32_t(m_structure.At(n - 1) >> 1) != hash)
        return false;
    const bool acted = (m_structure.At(n - 1) & 1u) != 0;
    m_structure.DetachAt(n - 1);
    return acted;
}

// Used by keys and by side_key, rewind and item-time settings written outside any explicit
// section. It adds an unnamed kind-0 section to the current list and enters it. The implicit flag
// makes the next explicit section element close this one first, so the explicit section becomes a
// sibling rather than a child.
void LayoutFromXML::EnsureSection() {
    if (m_section || !m_animItem)
        return;
    if (!m_sections)
        m_sections = &m_animItem->sections;
    // AddSection may return null. In that case m_section stays null and callers check for it.
    m_section = m_sections->AddSection(EmptyString(), EmptyString(), 0, nullptr);
    if (m_section) {
        m_sections = &m_section->children;
        m_implicitSection = true;
    }
}

// Events need an open animation item and a variable id. Inside and outside events also need a
// target name, otherwise they are dropped. Events go to the current section if one is open,
// otherwise to the item, and any event makes the item clickable.
void LayoutFromXML::AddEvent(uint32_t kind, const StringDyn &id, const StringDyn &value, const StringDyn *itemName) {
    if (!m_animItem || id.GetLength() == 0)
        return;
    if ((kind == Layout_OnInside || kind == Layout_OnOutside) && (!itemName || itemName->GetLength() == 0))
        return;
    Layout_EventsContainer &events = m_section ? m_section->events : m_animItem->events;
    events.Add(kind, id, value, itemName);
    m_animItem->clickable = true;
}

// Kind comes from EventSoundKind, so it is 0 to 2 and within the sound arrays. An empty value
// keeps the earlier sound.
void LayoutFromXML::SetEventSound(uint32_t kind, const StringDyn &value) {
    if (!m_animItem || value.GetLength() == 0)
        return;
    uint32_t *sounds = m_section ? m_section->sounds : m_animItem->eventSounds;
    sounds[kind] = StringHash(value.c_str());
    m_animItem->clickable = true;
}

// BeginCondition runs before the active test, so condition nesting is tracked even inside skipped
// branches. Handlers are tried in a fixed order and the first to claim the element wins. For
// example, "color" is claimed by SetValueProperty while a value set is open, and otherwise falls
// through to SetLayoutWide. Every element returns true.
bool LayoutFromXML::OnStartElement(const StringDyn &name, const StringPairs &attributes) {
    const uint32_t h = StringHash(name.c_str());
    const StringDyn &value = attributes.GetValue("value");
    BeginCondition(h, value);
    // Once the file is known to be refused, the rest of it is only run through.
    if (!IsActive() || !m_layout || m_tooDeep)
        return true;
    const StringDyn &id = attributes.GetValue("id");

    if (StartStructure(h, id, value))
        return true;

    const int eventKind = EventKind(h);
    if (eventKind >= 0) {
        // The "name" attribute is passed only for inside and outside events, which are dropped by
        // AddEvent without it.
        if (eventKind == Layout_OnInside || eventKind == Layout_OnOutside)
            AddEvent(uint32_t(eventKind), id, value, &attributes.GetValue("name"));
        else
            AddEvent(uint32_t(eventKind), id, value, nullptr);
        return true;
    }
    const int soundKind = EventSoundKind(h);
    if (soundKind >= 0) {
        SetEventSound(uint32_t(soundKind), value);
        return true;
    }

    if (SetKeyAction(h, id, value))
        return true;
    if (SetValueProperty(h, value))
        return true;
    if (SetItemSetting(h, value))
        return true;
    if (SetAnimationItemSetting(h, value))
        return true;
    SetLayoutWide(h, value);
    return true;
}

// An element consumed by EndCondition ends here. Otherwise, in an active branch of a file not
// refused, it closes whatever structure StartStructure pushed.
bool LayoutFromXML::OnEndElement(const StringDyn &name) {
    const uint32_t h = StringHash(name.c_str());
    if (EndCondition(h))
        return true;
    if (!IsActive() || !m_layout || m_tooDeep)
        return true;
    EndStructure(h);
    return true;
}

bool LayoutFromXML::StartStructure(uint32_t h, const StringDyn &id, const StringDyn &value) {
    const int sectionKind = SectionKind(h);
    if (sectionKind >= 0) {
        // Sections act only inside an animation item and outside a key. Elsewhere they are pushed
        // with acted false, so their end element changes nothing.
        const bool acts = m_animItem && !m_key;
        if (acts) {
            if (m_implicitSection && m_section) {
                m_section = m_section->parent;
                m_sections = &m_animItem->sections;
                m_implicitSection = false;
            }
            // Depth counts the new section plus its open ancestors, stopping once it passes
            // kMaxNesting. With a limit of 2, a current section that has a parent gives depth 3,
            // which is refused.
            unsigned depth = 1;
            for (const Layout_If *p = m_section; p && depth <= Layout_If::kMaxNesting; p = p->parent)
                ++depth;
            if (depth > Layout_If::kMaxNesting) {
                // Setting m_tooDeep makes OnStartElement and OnEndElement skip everything after
                // this, and LoadFromText then resets the layout.
                m_tooDeep = true;
                PushStructure(h, false);
                return true;
            }
            // Falls back to the item's top-level list when no list is current.
            Layout_If_Sections *list = m_sections ? m_sections : &m_animItem->sections;
            Layout_If *section = list->AddSection(id, value, sectionKind, m_section);
            if (section) {
                m_section = section;
                m_sections = &section->children;
                m_implicitSection = false;
            }
        }
        PushStructure(h, acts);
        return true;
    }
    switch (h) {
    // Inside an animation, an item with a value creates an animation item from that value.
    // Outside, an item with an id creates a layout item, added to the open group if any. An item
    // nested in another non-group item is not created.
    case H("item"): {
        bool acts = false;
        if (m_animation && value.GetLength() != 0) {
            if (!m_animItem && !m_item) {
                m_animItem = m_animation->CreateItem(value.c_str());
                m_sections = m_animItem ? &m_animItem->sections : nullptr;
                m_section = nullptr;
                m_key = nullptr;
                m_implicitSection = false;
                acts = m_animItem != nullptr;
            }
        } else if (id.GetLength() != 0 && !m_animItem && (!m_item || m_item == m_group)) {
            m_item = m_group ? m_layout->AddItemToGroup(m_group, id.c_str()) : m_layout->CreateItem(id.c_str());
            if (m_item) {
                m_values = &m_item->values;
                // The vertex colour state is reset to 1 with no variable for each new item, so
                // colours set for an earlier item's vertices do not carry over.
                for (Layout_Value &c : m_vertexColor)
                    c = Layout_Value(1.0f);
                for (Layout_Value &c : m_vertexColor)
                    c.variable = 0;
                acts = true;
            } else {
                // If creation fails, the cursor returns to the group, so following properties land
                // on the group's values. The element is pushed as not acting, so its end changes
                // nothing.
                m_item = m_group;
                m_values = m_group ? &m_group->values : nullptr;
            }
        }
        PushStructure(h, acts);
        return true;
    }
    case H("group"): {
        // Groups open only at top level, outside animations, items and other groups.
        const bool acts = !m_animation && !m_item && !m_group;
        if (acts) {
            m_item = m_group = m_layout->CreateItem(id.c_str());
            if (m_group) {
                m_values = &m_group->values;
                // A group's alpha starts at 1 and is marked as set.
                m_group->values.alpha.value = 1.0f;
                m_group->values.Set(Layout_Alpha);
            }
        }
        // Acted only when the group was actually created, so a failed CreateItem leaves the end
        // element inert.
        PushStructure(h, acts && m_group);
        return true;
    }
    case H("animation"): {
        // Animations also open only at top level.
        const bool acts = !m_animation && !m_item && !m_group;
        if (acts)
            m_animation = m_layout->CreateAnimation(id.c_str());
        PushStructure(h, acts && m_animation);
        return true;
    }
    case H("key"): {
        // A key needs an animation item and cannot nest in another key. Its time comes from the
        // value and its interpolation is whatever m_interpolation holds now, so an "interpolation"
        // element affects only keys that follow it.
        const bool acts = m_animItem && !m_key;
        if (acts) {
            EnsureSection();
            m_key = m_section ? m_section->AddKey(LayoutAtof(value.c_str()), m_interpolation) : nullptr;
            m_values = m_key ? &m_key->values : nullptr;
        }
        PushStructure(h, acts && m_key);
        return true;
    }
    default:
        return false;
    }
}

// Only section, item, group, animation and key names are handled. PopStructure returning false,
// for an element that did not act, leaves all state untouched.
void LayoutFromXML::EndStructure(uint32_t h) {
    const int sectionKind = SectionKind(h);
    if (sectionKind < 0 && h != H("item") && h != H("group") && h != H("animation") && h != H("key"))
        return;
    if (!PopStructure(h))
        return;
    if (sectionKind >= 0) {
        if (!m_section)
            return;
        // Returns to the parent section and its child list, or to the item's top-level list when
        // no parent remains.
        m_section = m_section->parent;
        m_sections = m_section ? &m_section->children : (m_animItem ? &m_animItem->sections : nullptr);
        return;
    }
    switch (h) {
    case H("animation"):
        m_animation = nullptr;
        return;
    case H("item"):
        if (m_animItem) {
            // A target-less animation item is kept (a timer that sets a variable needs none); only the copy of
            // the target's rest values is skipped.
            if (m_animItem->target) {
                m_animItem->animated = m_animItem->target->restValues;
                m_animItem->rest = m_animItem->target->restValues;
            }
            m_animItem = nullptr;
            m_section = nullptr;
            m_sections = nullptr;
            m_key = nullptr;
            m_implicitSection = false;
            return;
        }
        // At the end of a layout item its current values become its rest values. An item inside a
        // group hands the cursor back to the group.
        if (m_item) {
            m_item->restValues = m_item->values;
            if (m_group && m_item != m_group) {
                m_item = m_group;
                m_values = &m_group->values;
            } else {
                m_item = nullptr;
                m_values = nullptr;
            }
        }
        return;
    case H("group"):
        m_item = m_group = nullptr;
        m_values = nullptr;
        return;
    case H("key"):
        m_key = nullptr;
        m_values = nullptr;
        return;
    default:
        return;
    }
}

// These are claimed even outside a key, so they never reach later handlers. setvar inside a key
// records "=" plus the value, for example "5" becomes "=5", while modvar passes its value as
// written. Outside a key, setvar sets the layout variable at load time.
bool LayoutFromXML::SetKeyAction(uint32_t h, const StringDyn &id, const StringDyn &value) {
    switch (h) {
    case H("setvar"):
        if (m_key) {
            StringDyn expression("=");
            expression.AppendString(value);
            m_key->AddVariableChange(id.c_str(), expression.c_str());
        } else {
            m_layout->SetVariableByHash(StringHash(id.c_str()), value, true, nullptr);
        }
        return true;
    case H("modvar"):
        if (m_key)
            m_key->AddVariableChange(id.c_str(), value.c_str());
        return true;
    case H("time_offset"):
        // Offsets accumulate: elements with 0.5 and then 0.25 give 0.75.
        if (m_key)
            m_key->timeOffset += LayoutAtof(value.c_str());
        return true;
    case H("sound"):
        if (m_key)
            SetHashIfGiven(m_key->sound, value);
        return true;
    case H("music"):
        // Empty music is ignored, while change_animation assigns even an empty value.
        if (m_key && value.GetLength() != 0)
            m_key->music.AssignString(value);
        return true;
    case H("clear_music"):
        if (m_key)
            m_key->clearMusic = 1;
        return true;
    case H("to_front"):
        if (m_key)
            m_key->toFront = 1;
        return true;
    case H("change_animation"):
        if (m_key)
            m_key->changeAnimation.AssignString(value);
        return true;
    case H("wait_for"):
        // wait_for needs an id to hash. Without one the element is claimed but does nothing.
        if (m_key && id.GetLength() != 0) {
            m_key->waitFor = StringHash(id.c_str());
            m_key->waitValue.AssignString(value);
        }
        return true;
    case H(LayoutNames::Glide):
        if (m_key)
            m_key->glideTime = LayoutAtof(value.c_str());
        return true;
    // The callback goes to the innermost open owner: key first, then animation item, then item.
    case H("callback"):
        if (m_key)
            m_key->callback.AssignString(value);
        else if (m_animItem)
            m_animItem->callbackText.AssignString(value);
        else if (m_item)
            m_item->callbackText.AssignString(value);
        return true;
    default:
        return false;
    }
}

bool LayoutFromXML::SetValueProperty(uint32_t h, const StringDyn &value) {
    const char *text = value.c_str();
    uint32_t bit = 0;
    unsigned count = 0;
    if (PlainProperty(h, bit, count)) {
        if (!m_values) {
            // Outside any set the layout-wide forms apply (master_rotation); others are ignored.
            return h != H("master_rotation") ? true : false;
        }
        // An empty alpha is skipped so the value already set, such as a group's default 1, stays.
        if (h == H("alpha") && value.GetLength() == 0)
            return true;
        unsigned n = 0;
        Layout_Value *components = m_values->Property(bit, n);
        // Single-value properties use Parse; multi-value ones read count components with
        // ParseList.
        if (count == 1)
            components->Parse(text);
        else
            Layout_Value::ParseList(components, count, text);
        m_values->Set(bit);
        return true;
    }
    switch (h) {
    case H("color"):
        // Returning false outside a value set lets SetLayoutWide apply the colour to the whole
        // layout.
        if (!m_values)
            return false;
        // Read through the vertex colour, so that it also colours the next vertex.
        Layout_Value::ParseColor(m_vertexColor, text);
        for (int i = 0; i < 4; ++i)
            m_values->color[i].CopyFull(m_vertexColor[i]);
        m_values->Set(Layout_Color);
        return true;
    case H("static_offset"): {
        if (!m_values)
            return true;
        // In a key without its own position, the offset starts from the target's position.
        // Example: target (10,20,0) with static_offset "5 0 0" gives (15,20,0).
        if (m_key && m_animItem && !m_values->HasPosition() && m_animItem->target)
            for (int i = 0; i < 3; ++i)
                m_values->position[i].value = m_animItem->target->values.position[i].value;
        float d[3] = {0.0f, 0.0f, 0.0f};
        LayoutReadFloats(text, d, 3);
        for (int i = 0; i < 3; ++i)
            m_values->position[i].value += d[i];
        m_values->Set(Layout_Position);
        return true;
    }
    case H("size_mod"): {
        if (!m_values)
            return true;
        float d[3] = {0.0f, 0.0f, 0.0f};
        LayoutReadFloats(text, d, 3);
        for (int i = 0; i < 3; ++i)
            m_values->size[i].value += d[i];
        m_values->Set(Layout_Size);
        return true;
    }
    // Position is the given value plus the anchor already set. Example: anchor (8,8,0) with "0 0
    // 0" gives (8,8,0), so the anchor must come first.
    case H(LayoutNames::CornerPosition):
        if (!m_values)
            return true;
        Layout_Value::ParseList(m_values->position, 3, text);
        for (int i = 0; i < 3; ++i)
            m_values->position[i].value += m_values->anchor[i].value;
        m_values->Set(Layout_Position);
        return true;
    case H("picture"):
        if (!m_values)
            return true;
        // On an item's own values, a plain picture name is stored as a hash. Names starting with
        // '$' or '*', or any picture inside a key, keep their text, with a leading '*' removed.
        if (m_item && m_values == &m_item->values && text[0] != '$' && text[0] != '*') {
            SetHashIfGiven(m_item->pictureHash, value);
        } else {
            m_values->picture = text[0] == '*' ? text + 1 : text;
        }
        return true;
    // With a value, the stored offset is replaced; missing components become 0. With no value, the
    // stored offset is copied into the open item's or key's offset.
    case H("global_offset"):
        if (value.GetLength() != 0) {
            m_globalOffset[0] = m_globalOffset[1] = m_globalOffset[2] = 0.0f;
            LayoutReadFloats(text, m_globalOffset, 3);
        } else if (m_values && (m_item || m_key)) {
            for (int i = 0; i < 3; ++i)
                m_values->offset[i].value = m_globalOffset[i];
        }
        return true;
    default:
        return false;
    }
}

// The first switch only decides whether the name is claimed. Claimed names with no open item or
// group are ignored rather than passed on.
bool LayoutFromXML::SetItemSetting(uint32_t h, const StringDyn &value) {
    const char *text = value.c_str();
    switch (h) {
    case H("font"):
    case H("model"):
    case H("particles"):
    case H("blend_mode"):
    case H("halign"):
    case H("valign"):
    case H("pos_halign"):
    case H("pos_valign"):
    case H("text"):
    case H("url"):
    case H("text_offset"):
    case H("char_width"):
    case H("hit_area_offset"):
    case H("opaque"):
    case H("center_anchor"):
    case H(LayoutNames::FixedTextBox):
    case H("anchor_scissor"):
    case H("local_scissor"):
    case H(LayoutNames::SpareFlag):
    case H("vertex"):
    case H("vertex_uv"):
    case H("vertex_color"):
    case H("vertex_offset"):
    case H("vertex_uv_scale"):
    case H(LayoutNames::Grid):
        break;
    default:
        return false;
    }
    // Item settings act on the open item or group only.
    if (!m_item)
        return true;
    Layout_Item *item = m_item;
    switch (h) {
    case H("font"):
        SetHashIfGiven(item->fontHash, value);
        break;
    case H("model"):
        SetHashIfGiven(item->modelHash, value);
        break;
    case H("particles"):
        SetHashIfGiven(item->particlesHash, value);
        break;
    case H("blend_mode"):
        SetHashIfGiven(item->blendModeHash, value);
        break;
    case H("halign"):
        SetHashIfGiven(item->hAlign, value);
        break;
    case H("valign"):
        SetHashIfGiven(item->vAlign, value);
        break;
    case H("pos_halign"):
        SetHashIfGiven(item->posHAlign, value);
        break;
    case H("pos_valign"):
        SetHashIfGiven(item->posVAlign, value);
        break;
    case H("text"):
        item->text = Localized(value);
        break;
    case H("url"):
        if (value.GetLength() != 0)
            item->url = Localized(value);
        break;
    case H("text_offset"): {
        float v[3] = {0.0f, 0.0f, 0.0f};
        LayoutReadFloats(text, v, 3);
        item->textOffset = Vector3D<float>(v[0], v[1], v[2]);
        break;
    }
    case H("char_width"):
        item->charWidth = LayoutAtof(text);
        break;
    case H("hit_area_offset"):
        if (value.GetLength() != 0) {
            // Zeroed first so components missing from the value read as 0. An empty value keeps
            // the old offset.
            for (float &f : item->hitAreaOffset)
                f = 0.0f;
            LayoutReadFloats(text, item->hitAreaOffset, 4);
        }
        break;
    case H("opaque"):
        item->flags |= Layout_ItemOpaque;
        break;
    case H("center_anchor"):
        item->flags |= Layout_ItemCenterAnchor;
        // Uses the size set so far; a size given afterwards does not move the anchor. Example:
        // size (100,40,0) gives anchor (50,20,0).
        if (m_values)
            for (int i = 0; i < 3; ++i)
                m_values->anchor[i].value = m_values->size[i].value * 0.5f;
        break;
    case H(LayoutNames::FixedTextBox):
        item->flags |= Layout_ItemFixedTextBox;
        break;
    case H("anchor_scissor"):
        item->flags |= Layout_ItemAnchorScissor;
        break;
    case H("local_scissor"):
        item->flags |= Layout_ItemLocalScissor;
        break;
    case H(LayoutNames::SpareFlag):
        item->flags |= Layout_ItemSpareFlag;
        break;
    // Each vertex takes the current uv and colour state, so vertex_uv and vertex_color must come
    // before the vertex they apply to. The accumulated vertex offset is then added.
    case H("vertex"):
        Layout_Value::ParseList(m_vertexPosition, 3, text);
        if (m_vertexOffset[0] != 0.0f || m_vertexOffset[1] != 0.0f || m_vertexOffset[2] != 0.0f)
            for (int i = 0; i < 3; ++i)
                m_vertexPosition[i].value += m_vertexOffset[i];
        item->AddVertex(m_vertexPosition, m_vertexUV, m_vertexColor);
        break;
    case H("vertex_uv"):
        Layout_Value::ParseList(m_vertexUV, 2, text);
        // Example: vertex_uv_scale "256 128" with vertex_uv "64 32" gives 0.25 and 0.25.
        m_vertexUV[0].value *= m_uvScale[0];
        m_vertexUV[1].value *= m_uvScale[1];
        break;
    case H("vertex_color"):
        Layout_Value::ParseColor(m_vertexColor, text);
        break;
    case H("vertex_offset"):
        // Offsets add up across elements; an empty value resets them to zero.
        if (value.GetLength() == 0) {
            m_vertexOffset[0] = m_vertexOffset[1] = m_vertexOffset[2] = 0.0f;
        } else {
            float d[3] = {0.0f, 0.0f, 0.0f};
            LayoutReadFloats(text, d, 3);
            for (int i = 0; i < 3; ++i)
                m_vertexOffset[i] += d[i];
        }
        break;
    case H("vertex_uv_scale"): {
        // Stored as reciprocals, so vertex_uv can be given in texture pixels; a 0 (or missing) size counts as 1.
        float d[2] = {0.0f, 0.0f};
        if (value.GetLength() != 0)
            LayoutReadFloats(text, d, 2);
        for (int i = 0; i < 2; ++i)
            m_uvScale[i] = d[i] != 0.0f ? 1.0f / d[i] : 1.0f;
        break;
    }
    case H(LayoutNames::Grid): {
        // The fifth grid number defaults to 1 when the value gives only four. The current uv scale
        // is passed along.
        float g[5] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        LayoutReadFloats(text, g, 5);
        item->BuildGrid(g[0], g[1], g[2], g[3], g[4], m_uvScale[0], m_uvScale[1]);
        break;
    }
    default:
        break;
    }
    return true;
}

// The first group applies only to an open animation item outside a key. Start time and delay need
// an open animation. side_key, rewind and item time go to the current section, created implicitly
// if needed.
bool LayoutFromXML::SetAnimationItemSetting(uint32_t h, const StringDyn &value) {
    switch (h) {
    case H("parent"):
    case H("can_focus"):
    case H("editable"):
    case H("special_command"):
    case H("focus_item"):
    case H("tutorial_id"):
    case H(LayoutNames::Clickable):
    case H(LayoutNames::NoTrackInside):
    case H(LayoutNames::NoHitTest):
    case H("infront"):
    case H("behind"):
        if (!m_animItem || m_key)
            return true;
        break;
    case H(LayoutNames::StartTime):
        if (m_animation)
            m_animation->startTime = LayoutAtof(value.c_str());
        return true;
    case H("start_delay"):
        if (m_animation)
            m_animation->startDelay = LayoutAtof(value.c_str());
        return true;
    case H("side_key"):
    case H("rewind"):
    case H(LayoutNames::ItemTime):
        if (!m_animItem)
            return true;
        EnsureSection();
        if (!m_section)
            return true;
        if (h == H("side_key"))
            m_section->sideKeyTime = LayoutAtof(value.c_str());
        else if (h == H("rewind"))
            m_section->rewind = 1;
        else
            m_section->itemTimeFlag = 1;
        return true;
    default:
        return false;
    }
    Layout_AnimationItem *a = m_animItem;
    switch (h) {
    case H("parent"):
        // Looked up by name in the open animation; outside an animation the parent becomes null.
        a->parent = m_animation ? m_animation->FindItem(value.c_str()) : nullptr;
        break;
    case H("can_focus"):
        a->canFocus = value.ToBool();
        break;
    case H("editable"):
        a->editable = uint32_t(value.ToInt());
        break;
    case H("special_command"):
        SetHashIfGiven(a->specialCommand, value);
        break;
    case H("focus_item"):
        SetHashIfGiven(a->focusItem, value);
        break;
    case H("tutorial_id"):
        SetHashIfGiven(a->tag, value);
        break;
    case H(LayoutNames::Clickable):
        a->clickable = true;
        break;
    case H(LayoutNames::NoTrackInside):
        a->trackInside = false;
        break;
    case H(LayoutNames::NoHitTest):
        a->hitTestable = false;
        break;
    case H("infront"):
    case H("behind"):
        // Moves this item just in front of or behind the named item in the animation's draw order.
        if (m_animation)
            m_animation->MoveInDrawOrder(a, m_animation->FindItem(value.c_str()), h == H("infront"));
        break;
    default:
        break;
    }
    return true;
}

bool LayoutFromXML::SetLayoutWide(uint32_t h, const StringDyn &value) {
    const char *text = value.c_str();
    switch (h) {
    case H("coords"): {
        float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        LayoutReadFloats(text, c, 4);
        m_layout->SetCoords(c[0], c[1], c[2], c[3]);
        return true;
    }
    case H("coords_offset"): {
        float d[2] = {0.0f, 0.0f};
        LayoutReadFloats(text, d, 2);
        const float *c = m_layout->GetCoords();
        // Shifts the coords by minus the offset. Example: (0,0,100,50) with "10 5" gives
        // (-10,-5,90,45).
        m_layout->SetCoords(c[0] - d[0], c[1] - d[1], c[2] - d[0], c[3] - d[1]);
        return true;
    }
    case H("coords_zoom"): {
        const float z = LayoutAtof(text);
        const float *c = m_layout->GetCoords();
        // Grows each side by e times the extent. Example: z 0.5 on (0,0,100,50) gives e 0.25 and
        // (-25,-12.5,125,62.5).
        const float w = c[2] - c[0], hh = c[3] - c[1], e = (1.0f - z) * 0.5f;
        m_layout->SetCoords(c[0] - e * w, c[1] - e * hh, c[2] + e * w, c[3] + e * hh);
        return true;
    }
    case H(LayoutNames::AspectFit):
        m_layout->SetAspectFit(true);
        return true;
    case H("master_rotation_pivot"): {
        float p[2] = {0.0f, 0.0f};
        LayoutReadFloats(text, p, 2);
        m_layout->SetRotationCenter(p[0], p[1]);
        return true;
    }
    case H("master_rotation"):
        m_layout->SetRotation(LayoutAtof(text));
        return true;
    case H("color"): {
        // Starts from the current layout colour, so any component that ParseColor leaves untouched
        // keeps its present value.
        Layout_Value c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const Color4f &old = m_layout->GetColor();
        c[0].value = old.r, c[1].value = old.g, c[2].value = old.b, c[3].value = old.a;
        Layout_Value::ParseColor(c, text);
        m_layout->SetColor(Color4f(c[0].value, c[1].value, c[2].value, c[3].value));
        return true;
    }
    case H("anim_speed"):
        m_layout->SetSpeed(LayoutAtof(text));
        return true;
    case H(LayoutNames::ImmediateInput):
        m_layout->SetWaitForIdleInput(false);
        return true;
    case H(LayoutNames::KeepKeys):
        m_layout->SetKeepKeys(true);
        return true;
    case H(LayoutNames::Preload): {
        if (value.GetLength() == 0)
            return true;
        // The texture is found by name hash. When it exists it is bound and kept by the layout; an
        // unknown name is ignored.
        Texture2D *texture = Resources::Instance()->Get<Texture2D>(StringHash(text));
        if (texture) {
            texture->Bind();
            m_layout->AddPreloadedTexture(texture);
        }
        return true;
    }
    case H("layout"):
        m_layout->SetName(text);
        return true;
    case H("compile"):
        // Decides whether LoadFromText calls Prepare once parsing ends.
        m_autoPrepare = value.ToBool();
        return true;
    case H("allow_return"):
        // Turns on keeping blanks for the rest of this file only, because LoadFromText turns it
        // off for each load.
        SetKeepBlanks(value.ToBool());
        return true;
    case H("interpolation"):
        SetHashIfGiven(m_interpolation, value);
        return true;
    default:
        return false;
    }
}

} // namespace QV
