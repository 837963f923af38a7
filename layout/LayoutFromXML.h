// `QV::LayoutFromXML`: reads a layout file (plain or in the protected container, preprocessed, with conditional
// elements) into a `QV::Layout`: its items, groups, animations, sections, keys, events and layout-wide settings.
#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Treexml.h"
#include "layout/LayoutValues.h"

#include <cstdint>

namespace QV {

class Layout;
class Layout_Animation;
class Layout_AnimationItem;
class Layout_If;
class Layout_If_Sections;
class Layout_Item;
class Layout_Key;

class LayoutFromXML : public SimpleXML {
public:
    // Layout files larger than this are refused.
    static constexpr unsigned kMaxFileBytes = 4u << 20;

    LayoutFromXML();
    ~LayoutFromXML() override;

    bool Load(Layout *layout, const char *path, bool startMain);
    // Reads a layout text; the text is rewritten in place by the preprocessor.
    bool LoadFromText(Layout *layout, StringDyn &text, bool startMain);

    bool OnStartElement(const StringDyn &name, const StringPairs &attributes) override;
    bool OnEndElement(const StringDyn &name) override;

private:
    void EnsureSection();
    void AddEvent(uint32_t kind, const StringDyn &id, const StringDyn &value, const StringDyn *itemName);
    void SetEventSound(uint32_t kind, const StringDyn &value);
    // Structural elements push whether they were acted on, so that the end of an ignored one changes nothing.
    void PushStructure(uint32_t hash, bool acted);
    bool PopStructure(uint32_t hash);
    bool StartStructure(uint32_t h, const StringDyn &id, const StringDyn &value);
    void EndStructure(uint32_t h);
    bool SetLayoutWide(uint32_t h, const StringDyn &value);
    bool SetValueProperty(uint32_t h, const StringDyn &value);
    bool SetItemSetting(uint32_t h, const StringDyn &value);
    bool SetKeyAction(uint32_t h, const StringDyn &id, const StringDyn &value);
    bool SetAnimationItemSetting(uint32_t h, const StringDyn &value);

    Layout *m_layout = nullptr;
    Layout_Item *m_item = nullptr;
    Layout_Item *m_group = nullptr;
    Layout_Animation *m_animation = nullptr;
    Layout_AnimationItem *m_animItem = nullptr;
    Layout_If *m_section = nullptr;
    Layout_Key *m_key = nullptr;
    Layout_Values *m_values = nullptr;
    Layout_If_Sections *m_sections = nullptr;
    bool m_implicitSection = false;
    bool m_autoPrepare = true;
    bool m_tooDeep = false; // sections nested past Layout_If::kMaxNesting: the load fails
    uint32_t m_interpolation;
    Layout_Value m_vertexPosition[3];
    Layout_Value m_vertexUV[2];
    Layout_Value m_vertexColor[4];
    float m_globalOffset[3] = {0.0f, 0.0f, 0.0f};
    float m_vertexOffset[3] = {0.0f, 0.0f, 0.0f};
    float m_uvScale[2] = {1.0f, 1.0f};
    Array<uint64_t> m_structure;
};

} // namespace QV
