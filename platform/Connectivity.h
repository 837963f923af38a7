// Whether a web server can be reached, asked of the system by QV::IsOnline (which caches the answer).
// The probe is replaceable so that tests decide the answer without touching the network.
#pragma once

namespace QV {
namespace Platform {

// Answers whether the web server at host (a host name, without scheme) can be reached.
using HostProbe = bool (*)(const char *host);

// Installs a probe and returns the previous one; null restores the system's probe.
HostProbe SetHostProbe(HostProbe probe);

// Asks the installed probe about host.
bool ProbeHost(const char *host);

} // namespace Platform
} // namespace QV
