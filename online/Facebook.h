// `QV::Facebook`, the framework's interface to social posting: login, stories for achievements and high scores,
// and a hook after every online score submission. This platform has no posting service: every operation is
// empty and the player is never logged in. The game calls it all the same and clears the pending count.
#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace QV {

struct Leaderboard_Score;

class Facebook {
public:
    // The one instance, created on first use and destroyed at exit.
    static Facebook &Instance();

    void Login() {}
    void Logout() {}
    void ToggleLogin();
    bool IsLoggedIn() const { return m_loggedIn != 0; }
    // Publishes a story; each text may be a locale key with a leading '%'.
    void Post(const char *description, const char *title, const char *text, const char *linkUrl, const char *iconUrl) {}
    // Runs after every online submission of a non-zero score.
    void SubmitScore(const Leaderboard_Score &score, uint32_t valueType) {}

    uint32_t GetPendingCount() const { return m_pending; }
    void ResetPending() { m_pending = 0; }

    Facebook(const Facebook &) = delete;
    Facebook &operator=(const Facebook &) = delete;

private:
    Facebook() = default;
    ~Facebook() = default;

    uint8_t m_loggedIn = 0;
    uint32_t m_pending = 0;
    uint32_t m_reserved = 0;
    StringDyn m_text;
};

} // namespace QV
