// Tests of the desktop services: which addresses open in the browser, the cached online answer, screen sleep.
#include "foundation/Desktop.h"
#include "foundation/Connectivity.h"
#include "platform/Connectivity.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what would have been started and which hosts were probed; nothing leaves the process.
std::vector<std::vector<std::string>> g_launched;
std::vector<std::string> g_probed;
bool g_reachable = true;

// Copies the null-terminated argument list into g_launched and reports success, so OpenURL sees a
// launch that worked without starting any process.
bool RecordLaunch(const char *const *argv) {
    std::vector<std::string> args;
    for (; *argv; ++argv)
        args.push_back(*argv);
    g_launched.push_back(args);
    return true;
}

// A null host is stored as "(null)" so the record stays a valid string; the answer comes from
// g_reachable, which each test sets.
bool RecordProbe(const char *host) {
    g_probed.push_back(host ? host : "(null)");
    return g_reachable;
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        g_launched.clear();
        g_probed.clear();
        g_reachable = true;
        // Both setters return the hook they replace; TearDown installs those again so later tests
        // get the real launcher and probe.
        m_launcher = QV::Platform::SetProcessLauncher(RecordLaunch);
        m_probe = QV::Platform::SetHostProbe(RecordProbe);
        // Clears the remembered online answer, so the first IsOnline or OpenURL in each test
        // probes again.
        QV::ResetOnlineState();
    }
    void TearDown() override {
        QV::Platform::SetProcessLauncher(m_launcher);
        QV::Platform::SetHostProbe(m_probe);
        QV::ResetOnlineState();
    }

    QV::Platform::ProcessLauncher m_launcher = nullptr;
    QV::Platform::HostProbe m_probe = nullptr;
};

} // namespace

TEST_F(Desktop, OpenUrlHandsOnlyWebAddressesToTheOpener) {
    struct Case {
        const char *url;
        bool opened;
    } cases[] = {
        {"https://example.org/table?id=3&x=y", true},
        {"http://example.org", true},
        {"HTTP://EXAMPLE.ORG/", true},
        {"http://example.org/a b;$(rm -rf ~)", true}, // handed over as one argument, never to a shell
        {nullptr, false},
        {"", false},
        {"http://", false},
        {"ftp://example.org/f", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help http://example.org", false},
        {"/usr/bin/xterm", false},
        {"http://example.org/\nsecond line", false},
        {" http://example.org", false},
    };
    for (const Case &c : cases) {
        g_launched.clear();
        QV::OpenURL(c.url);
        // Streaming a null char pointer into the failure message is undefined, so the null case
        // gets a printable name.
        const char *shown = c.url ? c.url : "(null)";
        if (!c.opened) {
            EXPECT_TRUE(g_launched.empty()) << shown;
            continue;
        }
        ASSERT_EQ(g_launched.size(), 1u) << shown;
        // The URL must arrive unchanged as the single argument after "xdg-open", including the
        // case with spaces and shell syntax.
        EXPECT_EQ(g_launched[0], (std::vector<std::string>{"xdg-open", c.url}));
    }
}

TEST_F(Desktop, OpenUrlDoesNothingOffline) {
    g_reachable = false;
    QV::OpenURL("https://example.org/");
    EXPECT_TRUE(g_launched.empty());
    // One probe is still made: the offline answer is what stops the launch.
    EXPECT_EQ(g_probed.size(), 1u);
}

TEST_F(Desktop, OnlineAnswerIsCachedUntilReset) {
    EXPECT_TRUE(QV::IsOnline());
    EXPECT_TRUE(QV::IsOnline("http://other.example"));
    // The second call takes a different address but reuses the cached answer, so only the default
    // host was probed.
    EXPECT_EQ(g_probed, (std::vector<std::string>{QV::DefaultProbeHost}));

    g_reachable = false;
    EXPECT_TRUE(QV::IsOnline()); // still the remembered answer
    QV::ResetOnlineState();
    EXPECT_FALSE(QV::IsOnline("http://scores.example/path"));
    EXPECT_FALSE(QV::IsOnline());
    ASSERT_EQ(g_probed.size(), 2u);
    EXPECT_EQ(g_probed[1], "scores.example/path"); // the scheme is removed before probing
}

TEST_F(Desktop, SystemProbeAnswersYesWithoutTheNetwork) {
    // With no probe installed, IsOnline answers true and never calls the recorder.
    QV::Platform::SetHostProbe(nullptr);
    EXPECT_TRUE(QV::IsOnline());
    EXPECT_TRUE(g_probed.empty());
}

TEST(DesktopScreenSleep, FlagStartsAllowedAndIsSettable) {
    // Runs without the fixture, so it depends on no earlier test leaving the flag at 0; the last
    // step sets it back to 1.
    EXPECT_EQ(QV::IsScreenSleepAllowed(), 1);
    QV::SetScreenSleepAllowed(0);
    EXPECT_EQ(QV::IsScreenSleepAllowed(), 0);
    QV::SetScreenSleepAllowed(1);
    EXPECT_EQ(QV::IsScreenSleepAllowed(), 1);
}
