// `QV::StringPairs`: the name/value attribute list that the XML reader hands to its element handlers.
// Names are matched by length and then ignoring case.
#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

namespace QV {

struct StringPairs_Entry {
    StringDyn name;
    StringDyn value;
};

class StringPairs : public Array<StringPairs_Entry *, DeletePolicy_Delete> {
public:
    void Add(const char *name, const char *value);
    void AddBuffers(const char *name, unsigned nameLength, const char *value, unsigned valueLength);
    // Empties the list but keeps its entries, with their string storage, for the next Adds: a reader that fills
    // the list per element allocates only while its longest list or longest texts grow.
    void Recycle();
    // Frees the entries kept by Recycle.
    void FreeSpares() { m_spares.Clear(); }
    // The value of the first entry named `name` (any case), or an empty string.
    const StringDyn &GetValue(const char *name) const;
    const StringDyn &GetValueLen(const char *name, unsigned length) const;

private:
    StringPairs_Entry *TakeEntry();

    Array<StringPairs_Entry *, DeletePolicy_Delete> m_spares;
};

} // namespace QV
