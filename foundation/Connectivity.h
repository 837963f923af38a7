// Whether the network is reachable, asked once and remembered: conditional elements, layouts and QV::OpenURL
// test it; the game manager forgets the answer when the application resumes.
#pragma once

namespace QV {

// The host probed when IsOnline is given none.
extern const char *const DefaultProbeHost;

// Probes the host (null: DefaultProbeHost; a leading "http://" is ignored) the first time it is asked, or the
// first time after ResetOnlineState, and returns whether it was reachable.
bool IsOnline(const char *host = nullptr);

// Forgets the remembered answer, so that the next IsOnline probes again.
void ResetOnlineState();

} // namespace QV
