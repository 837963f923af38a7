// Requests to the online score service.

#include "online/ScoreService.h"

#include "foundation/ProtectedText.h"
#include "foundation/Random.h"
#include "foundation/TextEncoding.h"
#include "online/Leaderboards.h"
#include "online/WebAccess.h"

#include <cstdarg>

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
    if (base.GetLength() == 0)
        return false; // no service configured: nothing is sent, as when it cannot be reached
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
