// The cached connectivity answer.

#include "foundation/Connectivity.h"

#include "platform/Connectivity.h"

#include <strings.h>

namespace QV {

const char *const DefaultProbeHost = "www.example.com";

namespace {

// -1 not yet probed, 1 reachable, 0 not reachable.
int g_onlineState = -1;

} // namespace

bool IsOnline(const char *host) {
    if (g_onlineState < 0) {
        if (host == nullptr)
            host = DefaultProbeHost;
        if (strncasecmp(host, "http://", 7) == 0)
            host += 7;
        g_onlineState = Platform::ProbeHost(host) ? 1 : 0;
    }
    return g_onlineState == 1;
}

void ResetOnlineState() {
    g_onlineState = -1;
}

} // namespace QV
