// The check shared by the places that hand a web address on (to the HTTP transport, to the browser).
#pragma once

namespace QV {
namespace Platform {

// True for "http://" or "https://" (in any case) with something behind the scheme and no control character.
// A blank (0x20) passes only when allowBlank is set.
bool IsHttpUrl(const char *url, bool allowBlank);

} // namespace Platform
} // namespace QV
