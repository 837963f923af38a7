// Linux implementation of platform/HttpUrl.h.

#include "platform/HttpUrl.h"

#include <cstddef>
#include <strings.h>

namespace QV {
namespace Platform {

bool IsHttpUrl(const char *url, bool allowBlank) {
    if (url == nullptr)
        return false;
    size_t schemeLength = 0;
    if (strncasecmp(url, "http://", 7) == 0)
        schemeLength = 7;
    else if (strncasecmp(url, "https://", 8) == 0)
        schemeLength = 8;
    else
        return false;
    if (url[schemeLength] == '\0')
        return false;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p != 0; ++p) {
        // Bytes are read as unsigned, so bytes of 0x80 and above pass.
        if (*p < 0x20 || *p == 0x7F || (*p == 0x20 && !allowBlank))
            return false;
    }
    return true;
}

} // namespace Platform
} // namespace QV
