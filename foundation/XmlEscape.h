// Escaping of text written into XML attribute values and character data. Every writer of the framework's XML
// files (settings, leaderboards, tutorials) appends values through it so that the XML reader gets them back intact.
#pragma once

#include "foundation/String.h"

namespace QV {

// Appends `text` to `out` with & < > " ' written as the five named entities, and TAB, LF and CR as numeric
// references, so that a value keeps its line breaks and tabs even though the reader turns raw ones into blanks.
// Other bytes, including those from 0x80 up, are copied unchanged. A null text appends nothing.
void AppendXmlEscaped(StringDyn &out, const char *text);

} // namespace QV
