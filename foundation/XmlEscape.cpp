// Appending a text to XML with its markup characters escaped.
#include "foundation/XmlEscape.h"

namespace QV {

void AppendXmlEscaped(StringDyn &out, const char *text) {
    if (!text)
        return;
    // Runs of plain bytes are appended in one piece.
    const char *run = text;
    for (const char *p = text;; ++p) {
        const char *entity = nullptr;
        switch (*p) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '\t':
            entity = "&#9;";
            break;
        case '\n':
            entity = "&#10;";
            break;
        case '\r':
            entity = "&#13;";
            break;
        default:
            break;
        }
        if (!entity && *p != '\0')
            continue;
        out.AppendBuffer(run, size_t(p - run));
        if (!entity)
            return;
        out.Append(entity);
        run = p + 1;
    }
}

} // namespace QV
