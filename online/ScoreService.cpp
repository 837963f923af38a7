// Requests to the online score service.

#include "online/ScoreService.h"

#include "foundation/ProtectedText.h"
#include "foundation/Random.h"
#include "foundation/TextEncoding.h"
#include "online/Leaderboards.h"
#include "online/WebAccess.h"

#include <cstdarg>
#include <strings.h>

namespace QV {

namespace {

// Puts the scramble key back on every path out of a request.
class ProtectedTextKeyScope {
public:
    explicit ProtectedTextKeyScope(const char *key) : m_previous(GetProtectedTextKey()) { SetProtectedTextKey(key); }
    ~ProtectedTextKeyScope() { SetProtectedTextKey(m_previous); }
    ProtectedTextKeyScope(const ProtectedTextKeyScope &) = delete;
    ProtectedTextKeyScope &operator=(const ProtectedTextKeyScope &) = delete;

private:
    const char *m_previous;
};

} // namespace

bool IsValidServiceAddress(const char *base) {
    if (!base)
        return false;
    const char *authority = nullptr;
    if (strncasecmp(base, "http://", 7) == 0)
        authority = base + 7;
    else if (strncasecmp(base, "https://", 8) == 0)
        authority = base + 8;
    else
        return false;
    // The script's path and its query are appended to the base: a '?' or '#' in it would put them into a query
    // or a fragment, and a blank or a control byte makes no address at all.
    for (const char *p = base; *p; ++p) {
        const unsigned char c = (unsigned char)*p;
        if (c == '?' || c == '#' || c <= ' ' || c == 0x7F)
            return false;
    }
    const char *end = authority;
    while (*end && *end != '/')
        ++end;
    // The host follows the last '@' of the authority (user information before it) and ends at a port's ':'
    // (an IPv6 host is bracketed and may hold ':' of its own).
    const char *host = authority;
    for (const char *p = authority; p < end; ++p)
        if (*p == '@')
            host = p + 1;
    const char *hostEnd = host;
    if (hostEnd < end && *hostEnd == '[') {
        while (hostEnd < end && *hostEnd != ']')
            ++hostEnd;
        if (hostEnd == end || hostEnd - host < 2)
            return false;
        ++hostEnd;
        if (hostEnd < end && *hostEnd != ':')
            return false;
    } else {
        while (hostEnd < end && *hostEnd != ':')
            ++hostEnd;
        if (hostEnd == host)
            return false;
    }
    if (hostEnd == end)
        return true;
    // A port is 1 to 65535 in decimal digits, and nothing else.
    const char *port = hostEnd + 1;
    if (port == end)
        return false;
    unsigned value = 0;
    for (const char *p = port; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10u + unsigned(*p - '0');
        if (value > 65535u)
            return false;
    }
    return value >= 1u;
}

void AppendQueryText(StringDyn &out, const char *text) {
    if (!text)
        return;
    for (const char *p = text; *p; ++p) {
        char c = *p;
        if (c == '%' || c == '&' || c == '=' || c == '+' || c == '#')
            out.AppendPrintf("%%%02X", (unsigned char)c);
        else
            out.AppendChar(c);
    }
}

void EncodeScorePackage(StringDyn &out, const char *query, const char *key) {
    out.Clear();
    // The container keeps the key's pointer while it works: the caller's buffer outlives this call.
    StringDyn container(query);
    {
        ProtectedTextKeyScope scope(key);
        if (!EncodeProtectedText(container, false))
            return;
    }
    Base64Encode(out, reinterpret_cast<const unsigned char *>(container.c_str()), container.GetLength());
    MakeUrlSafeBase64(out);
}

bool SendRequest(Leaderboards *leaderboards, bool wantReply, const char *format, ...) {
    if (!leaderboards || !format)
        return false;
    StringDyn query;
    va_list ap;
    va_start(ap, format);
    query.VPrintf(format, ap);
    va_end(ap);
    if (query.GetLength() == 0)
        return false;
    query.AppendPrintf("&os=%s&salt=%u", ScoreService_Platform, RandomUInt());

    const StringDyn &base = leaderboards->GetServiceAddress();
    // No service configured, or an address without a host: nothing is sent, as when it cannot be reached. The
    // check comes before the script's path is added, which would otherwise read as a host name.
    if (!IsValidServiceAddress(base.c_str()))
        return false;
    // A copy of the key: the settings' string could change while the container holds the pointer.
    StringDyn key(leaderboards->GetRequestKey());
    StringDyn package;
    EncodeScorePackage(package, query.c_str(), key.c_str());
    if (package.GetLength() == 0)
        return false;

    StringDyn url(base);
    url.Append(ScoreService_Script);
    url.Append("?package=");
    url.AppendString(package);

    WebAccess web(false);
    if (!web.OpenUrl(url.c_str()))
        return false;
    if (!wantReply)
        return true;
    if (!web.ReadAll())
        return false;
    StringDyn body;
    web.GetBody(body);
    web.Close();
    LeaderboardsXML reader(leaderboards);
    return reader.ParseReply(body.c_str());
}

} // namespace QV
