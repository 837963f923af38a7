// Linux implementation of platform/Connectivity.h. The system's probe answers yes without sending anything, so
// no frame ever waits on the network for it; a real probe can be installed with SetHostProbe.

#include "platform/Connectivity.h"

namespace QV {
namespace Platform {

namespace {

bool AssumeReachable(const char *) {
    return true;
}

HostProbe g_probe = AssumeReachable;

} // namespace

HostProbe SetHostProbe(HostProbe probe) {
    HostProbe previous = g_probe;
    g_probe = probe ? probe : AssumeReachable;
    return previous;
}

bool ProbeHost(const char *host) {
    return g_probe(host);
}

} // namespace Platform
} // namespace QV
