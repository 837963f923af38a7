// `QV::SimpleXML`, the framework's one XML reader: an event-driven state machine over a NUL-terminated text.
// Every data reader (settings, locale, resource list, layouts, tutorials, particle effects, leaderboards,
// online replies) derives from it, overrides the handlers it needs, and may use its conditional elements.
#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/StringPairs.h"

#include <cstddef>
#include <cstdint>

namespace QV {

// The machine's states, with fixed numbers.
enum SimpleXML_State : uint32_t {
    SimpleXML_Text = 0,
    SimpleXML_Entity = 1,
    SimpleXML_ElementName = 2,
    SimpleXML_EndTagName = 3,
    SimpleXML_AfterLess = 4,
    SimpleXML_AttributeName = 5,
    SimpleXML_AfterAttributeName = 6,
    SimpleXML_BeforeAttributeValue = 7,
    SimpleXML_AttributeValue = 8,
    SimpleXML_InsideStartTag = 9,
    SimpleXML_AfterSlash = 10,
    SimpleXML_Comment = 11,
    SimpleXML_Done = 12,
    SimpleXML_SkipToGreater = 13,
    SimpleXML_BeforeRoot = 14,
    SimpleXML_CData = 15,
};

class SimpleXML {
public:
    // Condition levels with their own flag; level 0 is the document and always active.
    static constexpr unsigned kConditionFlags = 10;

    SimpleXML();

    virtual bool OnDocumentStart() { return true; }
    // Called once, when the root element has ended.
    virtual bool OnDocumentEnd() { return true; }
    virtual bool OnStartElement(const StringDyn &name, const StringPairs &attributes) { return true; }
    virtual bool OnEndElement(const StringDyn &name) { return true; }
    // Character data between elements (not entity-decoded) and the raw contents of CDATA sections.
    virtual bool OnText(const StringDyn &text) { return true; }
    virtual ~SimpleXML();

    // Runs the machine over `text` up to its NUL or the end of the root element. False only for a null text;
    // malformed input changes what is reported, never the result. String storage is kept from the last document.
    virtual bool Parse(const char *text);
    // Whether the last Parse reached the end of the root element: false for a text that stops inside the document
    // (a truncated file), which the handlers cannot tell from a short one.
    bool IsDocumentComplete() const { return m_complete != 0; }
    // Entities of the last Parse that name no character the reader knows ("&lt;", "&gt;", "&amp;", "&quot;",
    // "&apos;", or '#' and decimal digits): a raw '&' in a value, whose "entity" runs on to some later ';'. Such
    // an entity appends nothing, so the value and whatever the run swallowed are not what the file meant; the
    // readers that must not take damage for data count it as damage from there on.
    uint32_t GetUnknownEntityCount() const { return m_unknownEntities; }
    // The state the last Parse ended in (a SimpleXML_State): SimpleXML_AttributeValue for a value whose quote never
    // closed, SimpleXML_Done for a complete document.
    uint32_t GetEndState() const { return m_state; }
    // How many characters of its text the last Parse read: up to the root's end, or up to the NUL. What follows the
    // root is never read, so a reader that must not drop data can look at it.
    size_t GetReadLength() const { return m_readLength; }
    // Empties the state stack and the attributes and frees the storage of the working strings.
    virtual void Reset();

    // With keep-blanks set, CR, LF and TAB inside attribute values stay as they are; else each becomes a blank.
    void SetKeepBlanks(bool keep) { m_keepBlanks = keep ? 1 : 0; }

    // Offers an element start to the condition logic: true (and a new condition level) for "os" and "other_os",
    // false for any other element, which the reader then treats itself. `value` is the element's "value".
    bool BeginCondition(uint32_t nameHash, const char *value);
    bool BeginCondition(uint32_t nameHash, const StringDyn &value) { return BeginCondition(nameHash, value.c_str()); }
    // Offers an element end: true for "os" and "other_os" (closing their level), false otherwise.
    bool EndCondition(uint32_t nameHash);
    // Whether elements at the current condition level are switched on.
    bool IsActive() const;
    uint32_t GetConditionLevel() const { return m_conditionLevel; }

protected:
    // Hands a character to the machine; false once the parse has ended (document end already reported).
    bool Step(char c);
    void Push(SimpleXML_State s) { m_stack.Add(s); }
    SimpleXML_State Pop();
    void ResetConditions();

    Array<SimpleXML_State, DeletePolicy_NoDelete> m_stack;
    uint32_t m_state = SimpleXML_BeforeRoot;
    uint32_t m_depth = 0;
    uint8_t m_pendingCR = 0;
    uint8_t m_complete = 0;
    uint32_t m_unknownEntities = 0;
    size_t m_readLength = 0;
    StringDyn m_entity;
    StringDyn m_elementName;
    StringDyn m_entityName;
    StringDyn m_attributeName;
    StringDyn m_attributeValue;
    StringDyn m_token;
    uint8_t m_quote = '"';
    StringPairs m_attributes;
    uint8_t m_keepBlanks = 0;
    uint8_t m_conditionFlags[kConditionFlags];
    uint32_t m_conditionLevel = 0;
    // Levels past the last flag keep no flag of their own: since a level is active only when its parent is,
    // remembering the shallowest of them that was switched off (0 = none) describes every deeper level exactly.
    uint32_t m_overflowOffLevel = 0;
};

} // namespace QV
