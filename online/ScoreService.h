// The requests of the online score service: a query text extended with the platform and a salt, put into the
// protected container under the request key, URL-safe Base64 and sent as the parameter "package" of one script.
// The leaderboards submit scores, register the player and fetch tables through it.
#pragma once

#include "foundation/String.h"

namespace QV {

class Leaderboards;

// The script's path behind the base address, and the platform word the service expects in every query.
constexpr const char *ScoreService_Script = "/crestboard.php";
constexpr const char *ScoreService_Platform = "Win32";
// The longest reply body that is read.
constexpr unsigned ScoreService_MaxReplyBytes = 1024 * 1024;

// True when the base address can carry a request: it starts with "http://" or "https://" (either case), holds no
// '?', '#', blank or control byte (0x00-0x20, 0x7F), and names a host (the part before any '/', less a "user@" and a
// ":port", is not empty); a port, when given, is 1 to 65535 in decimal digits. Every address built from a base
// (requests, the tables' web page) is built only from one that passes.
bool IsValidServiceAddress(const char *base);

// Appends player text to a query: '%', '&', '=', '+' and '#' are written as %XX so that they cannot start or end a
// parameter; every other byte goes out as it is.
void AppendQueryText(StringDyn &out, const char *text);

// Turns the extended query into the package: container under `key` (the scramble key in use is put back
// afterwards), Base64, URL-safe. `out` is replaced.
void EncodeScorePackage(StringDyn &out, const char *query, const char *key);

// Formats the query, appends "&os=Win32&salt=%u", encodes it and requests it from the service of the
// leaderboards. Without wantReply: true once the request was sent and answered. With it: the body is read and
// parsed as a reply; true when it was read. False for a null or empty query, no valid base address (nothing is sent),
// or a failure.
bool SendRequest(Leaderboards *leaderboards, bool wantReply, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace QV
