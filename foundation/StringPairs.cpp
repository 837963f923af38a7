// `QV::StringPairs`: adding, recycling and finding the attributes of one XML element.
#include "foundation/StringPairs.h"

#include <strings.h>

namespace QV {

// StringPairs keeps an empty string of its own for failed lookups, apart from the shared one.
static const StringDyn &NoValue() {
    static const StringDyn empty;
    return empty;
}

StringPairs_Entry *StringPairs::TakeEntry() {
    const unsigned n = m_spares.GetCount();
    if (n == 0)
        return new StringPairs_Entry;
    StringPairs_Entry *e = m_spares.At(n - 1);
    m_spares.DetachAt(n - 1);
    return e;
}

void StringPairs::Add(const char *name, const char *value) {
    StringPairs_Entry *e = TakeEntry();
    e->name.Assign(name);
    e->value.Assign(value);
    if (Array::Add(e) == 0)
        delete e;
}

void StringPairs::AddBuffers(const char *name, unsigned nameLength, const char *value, unsigned valueLength) {
    StringPairs_Entry *e = TakeEntry();
    e->name.AssignBuffer(name, nameLength);
    e->value.AssignBuffer(value, valueLength);
    if (Array::Add(e) == 0)
        delete e;
}

void StringPairs::Recycle() {
    // Last to first, so that the next Adds take the entries back in their old order (and their old storage sizes).
    for (unsigned i = GetCount(); i-- > 0;) {
        StringPairs_Entry *e = At(i);
        DetachAt(i);
        if (m_spares.Add(e) == 0)
            delete e;
    }
}

const StringDyn &StringPairs::GetValue(const char *name) const {
    if (!name)
        return NoValue();
    return GetValueLen(name, unsigned(strlen(name)));
}

const StringDyn &StringPairs::GetValueLen(const char *name, unsigned length) const {
    if (!name)
        return NoValue();
    for (unsigned i = 0; i < GetCount(); ++i) {
        const StringPairs_Entry *e = At(i);
        if (e->name.GetLength() == length && strncasecmp(e->name.c_str(), name, length) == 0)
            return e->value;
    }
    return NoValue();
}

} // namespace QV
