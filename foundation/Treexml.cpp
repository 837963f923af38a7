// `QV::SimpleXML`: the XML reader's state machine, entities, conditional elements and document limits.
#include "foundation/Treexml.h"

#include "foundation/Conditions.h"
#include "foundation/StringHash.h"

#include <cstdlib>

namespace QV {

namespace {

constexpr uint32_t kHashOs = StringHash("os");
constexpr uint32_t kHashOtherOs = StringHash("other_os");

// Separators inside tags. After line-ending normalisation a line break is always '\n'; it separates names and
// attributes like a blank, so attributes written on several lines read as they do on one.
inline bool IsTagBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Characters an attribute value's state reacts to besides its quote and '&': the blanks and line breaks that it
// turns into blanks (all of them stop a run, whatever the keep-blanks flag says).
inline bool IsValueSpecial(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Characters that an element name's state only collects: not the end of the input, not '>', '/', a blank or a line
// break, and not the characters that start a comment, a CDATA section or a document-type declaration.
inline bool IsPlainNameChar(char c) {
    return c != 0 && c != '>' && c != '/' && c != '-' && c != '[' && c != 'E' && !IsTagBlank(c) && c != '\r';
}

inline bool EndsWithTwo(const StringDyn &s, char a, char b) {
    unsigned n = s.GetLength();
    return n >= 2 && s.c_str()[n - 2] == a && s.c_str()[n - 1] == b;
}

} // namespace

SimpleXML::SimpleXML() {
    ResetConditions();
}

SimpleXML::~SimpleXML() = default;

void SimpleXML::ResetConditions() {
    for (unsigned i = 0; i < kConditionFlags; ++i)
        m_conditionFlags[i] = 0;
    m_conditionFlags[0] = 1;
    m_conditionLevel = 0;
    m_overflowOffLevel = 0;
}

void SimpleXML::Reset() {
    m_stack.Clear();
    m_attributes.Clear();
    m_attributes.FreeSpares();
    m_entity.FreeStorage();
    m_elementName.FreeStorage();
    m_entityName.FreeStorage();
    m_attributeName.FreeStorage();
    m_attributeValue.FreeStorage();
    m_token.FreeStorage();
}

SimpleXML_State SimpleXML::Pop() {
    unsigned n = m_stack.GetCount();
    if (n == 0)
        return SimpleXML_Text;
    SimpleXML_State s = m_stack.At(n - 1);
    m_stack.DetachAt(n - 1);
    return s;
}

namespace {

// Whether the text after an entity's '#' is a character code as the reader takes it: one to ten decimal digits.
bool IsDecimalReference(const char *digits) {
    unsigned n = 0;
    for (; digits[n] >= '0' && digits[n] <= '9'; ++n)
        if (n == 10)
            return false;
    return n != 0 && digits[n] == '\0';
}

} // namespace

bool SimpleXML::Parse(const char *text) {
    if (!text)
        return false;
    ResetConditions();
    m_state = SimpleXML_BeforeRoot;
    m_depth = 0;
    m_complete = 0;
    m_unknownEntities = 0;
    m_readLength = 0;
    // A CR at the very end of the previous document must not swallow an LF at the start of this one.
    m_pendingCR = 0;
    // Emptied, not freed: the stack, the strings and the attribute entries keep their storage between documents.
    while (m_stack.GetCount() != 0)
        m_stack.DetachAt(m_stack.GetCount() - 1);
    m_entity.Clear();
    m_elementName.Clear();
    m_entityName.Clear();
    m_attributeName.Clear();
    m_attributeValue.Clear();
    m_token.Clear();
    m_attributes.Recycle();
    m_quote = '"';

    const char *p = text;
    while (*p && m_state != SimpleXML_Done) {
        // A run of characters that the current state only collects goes to the token in one append. Every
        // character that a state reacts to (and CR and LF, for the line endings) ends a run and takes the
        // character-by-character path below.
        const char *run = p;
        switch (m_state) {
        case SimpleXML_Text:
            while (*run && *run != '<' && *run != '\r' && *run != '\n')
                ++run;
            break;
        case SimpleXML_AttributeValue:
            while (*run && uint8_t(*run) != m_quote && *run != '&' && !IsValueSpecial(*run))
                ++run;
            break;
        case SimpleXML_AttributeName:
            while (*run && *run != '=' && !IsTagBlank(*run) && *run != '\r')
                ++run;
            break;
        case SimpleXML_ElementName:
            while (IsPlainNameChar(*run))
                ++run;
            break;
        default:
            break;
        }
        if (run != p) {
            m_token.AppendBuffer(p, size_t(run - p));
            m_pendingCR = 0;
            p = run;
            continue;
        }

        char c = *p++;
        // CR, LF and CR LF all reach the machine as one LF.
        if (c == '\r') {
            m_pendingCR = 1;
            c = '\n';
        } else if (c == '\n' && m_pendingCR) {
            m_pendingCR = 0;
            continue;
        } else {
            m_pendingCR = 0;
        }
        if (!Step(c)) {
            m_readLength = size_t(p - text);
            return true;
        }
    }
    m_readLength = size_t(p - text);
    if (m_state == SimpleXML_Done) {
        m_complete = 1;
        OnDocumentEnd();
    }
    return true;
}

bool SimpleXML::Step(char c) {
    switch (m_state) {
    case SimpleXML_BeforeRoot:
        if (c == '<') {
            Push(SimpleXML_Text);
            m_state = SimpleXML_AfterLess;
        }
        break;

    case SimpleXML_Text:
        if (c == '<') {
            Push(SimpleXML_Text);
            m_state = SimpleXML_AfterLess;
            if (m_token.GetLength() != 0) {
                OnText(m_token);
                m_token.Clear();
            }
        } else {
            m_token.AppendChar(c);
        }
        break;

    case SimpleXML_AfterLess:
        m_state = Pop();
        if (c == '/') {
            Push(SimpleXML_State(m_state));
            m_state = SimpleXML_EndTagName;
        } else if (c == '?') {
            m_state = SimpleXML_SkipToGreater;
        } else {
            Push(SimpleXML_State(m_state));
            m_state = SimpleXML_ElementName;
            m_elementName.Clear();
            m_attributes.Recycle();
            m_token.AppendChar(c);
        }
        break;

    case SimpleXML_ElementName:
        if (c == '>') {
            m_elementName.AssignString(m_token);
            m_token.Clear();
            ++m_depth;
            OnStartElement(m_elementName, m_attributes);
            m_elementName.Clear();
            m_attributes.Recycle();
            m_state = Pop();
        } else if (c == '/') {
            m_state = SimpleXML_AfterSlash;
        } else if (c == '-' && m_token == "!-") {
            m_state = SimpleXML_Comment;
        } else if (c == '[' && m_token == "![CDATA") {
            m_state = SimpleXML_CData;
            m_token.Clear();
        } else if (c == 'E' && m_token == "!DOCTYP") {
            m_state = SimpleXML_SkipToGreater;
            m_token.Clear();
        } else if (IsTagBlank(c)) {
            m_elementName.AssignString(m_token);
            m_token.Clear();
            m_state = SimpleXML_InsideStartTag;
        } else {
            m_token.AppendChar(c);
        }
        break;

    case SimpleXML_InsideStartTag:
        if (c == '>') {
            m_state = Pop();
            OnStartElement(m_elementName, m_attributes);
            ++m_depth;
            m_elementName.Clear();
            m_attributes.Recycle();
        } else if (c == '/') {
            m_state = SimpleXML_AfterSlash;
        } else if (!IsTagBlank(c)) {
            m_state = SimpleXML_AttributeName;
            m_token.AppendChar(c);
        }
        break;

    case SimpleXML_AttributeName:
        if (IsTagBlank(c) || c == '=') {
            m_attributeName.AssignString(m_token);
            m_token.Clear();
            m_state = c == '=' ? SimpleXML_BeforeAttributeValue : SimpleXML_AfterAttributeName;
        } else {
            m_token.AppendChar(c);
        }
        break;

    case SimpleXML_AfterAttributeName:
        if (c == '=')
            m_state = SimpleXML_BeforeAttributeValue;
        break;

    case SimpleXML_BeforeAttributeValue:
        if (c == '"' || c == '\'') {
            m_quote = uint8_t(c);
            m_state = SimpleXML_AttributeValue;
        }
        break;

    case SimpleXML_AttributeValue:
        if (uint8_t(c) == m_quote) {
            m_attributeValue.AssignString(m_token);
            m_token.Clear();
            m_attributes.AddBuffers(m_attributeName.c_str(), m_attributeName.GetLength(), m_attributeValue.c_str(),
                                    m_attributeValue.GetLength());
            m_state = SimpleXML_InsideStartTag;
        } else if (!m_keepBlanks && (c == ' ' || c == '\r' || c == '\n' || c == '\t')) {
            m_token.AppendChar(' ');
        } else if (c == '&') {
            Push(SimpleXML_AttributeValue);
            m_state = SimpleXML_Entity;
            m_entity.Clear();
        } else {
            m_token.AppendChar(c);
        }
        break;

    case SimpleXML_Entity:
        if (c == ';') {
            m_state = Pop();
            m_entityName.AssignString(m_entity);
            if (m_entityName == "lt")
                m_token.AppendChar('<');
            else if (m_entityName == "gt")
                m_token.AppendChar('>');
            else if (m_entityName == "amp")
                m_token.AppendChar('&');
            else if (m_entityName == "quot")
                m_token.AppendChar('"');
            else if (m_entityName == "apos")
                m_token.AppendChar('\'');
            else if (m_entityName.c_str()[0] == '#') {
                // Only the low eight bits of the code count. A NUL would end the value's text early while its
                // length still counted it, so code 0 appends nothing.
                char code = char(atoi(m_entityName.c_str() + 1) & 0xFF);
                if (code != 0)
                    m_token.AppendChar(code);
                if (!IsDecimalReference(m_entityName.c_str() + 1))
                    ++m_unknownEntities;
            } else {
                ++m_unknownEntities;
            }
        } else {
            m_entity.AppendChar(c);
        }
        break;

    case SimpleXML_EndTagName:
        if (c == '>') {
            m_state = Pop();
            m_elementName.AssignString(m_token);
            m_token.Clear();
            // A stray end tag at depth 0 is reported but neither ends the document nor wraps the depth around.
            if (m_depth != 0) {
                --m_depth;
                if (m_depth == 0)
                    m_state = SimpleXML_Done;
            }
            OnEndElement(m_elementName);
        } else {
            m_token.AppendChar(c);
        }
        break;

    case SimpleXML_AfterSlash:
        // Whatever follows the '/' closes the empty element.
        if (m_elementName.GetLength() == 0)
            m_elementName.AssignString(m_token);
        OnStartElement(m_elementName, m_attributes);
        OnEndElement(m_elementName);
        if (m_depth == 0) {
            m_complete = 1;
            OnDocumentEnd();
            return false;
        }
        m_token.Clear();
        m_attributes.Recycle();
        m_elementName.Clear();
        m_state = Pop();
        break;

    case SimpleXML_Comment:
        if (c == '>' && EndsWithTwo(m_token, '-', '-')) {
            m_token.Clear();
            m_state = Pop();
        } else {
            m_token.AppendChar(c);
        }
        break;

    case SimpleXML_SkipToGreater:
        if (c == '>') {
            m_state = Pop();
            if (m_state == SimpleXML_Text)
                m_state = SimpleXML_BeforeRoot;
        }
        break;

    case SimpleXML_CData:
        if (c == '>' && EndsWithTwo(m_token, ']', ']')) {
            m_token.RemoveLast(2);
            OnText(m_token);
            m_token.Clear();
            m_state = Pop();
        } else {
            m_token.AppendChar(c);
        }
        break;

    default: // SimpleXML_Done, or a state that cannot occur
        m_state = SimpleXML_Done;
        break;
    }
    return true;
}

bool SimpleXML::BeginCondition(uint32_t nameHash, const char *value) {
    bool negate;
    if (nameHash == kHashOs)
        negate = false;
    else if (nameHash == kHashOtherOs)
        negate = true;
    else
        return false;

    bool parent = IsActive();
    bool flag = parent;
    if (parent && value && *value) {
        bool result = EvaluateCondition(value);
        flag = negate ? !result : result;
    }
    // A level whose parent is off is off whatever its own value says, so it need not be evaluated.
    ++m_conditionLevel;
    if (m_conditionLevel < kConditionFlags)
        m_conditionFlags[m_conditionLevel] = flag ? 1 : 0;
    else if (!flag && m_overflowOffLevel == 0)
        m_overflowOffLevel = m_conditionLevel;
    return true;
}

bool SimpleXML::EndCondition(uint32_t nameHash) {
    if (nameHash != kHashOs && nameHash != kHashOtherOs)
        return false;
    if (m_conditionLevel > 0) {
        if (m_overflowOffLevel == m_conditionLevel)
            m_overflowOffLevel = 0;
        --m_conditionLevel;
    }
    return true;
}

bool SimpleXML::IsActive() const {
    if (m_conditionLevel < kConditionFlags)
        return m_conditionFlags[m_conditionLevel] != 0;
    return m_conditionFlags[kConditionFlags - 1] != 0 && m_overflowOffLevel == 0;
}

} // namespace QV
