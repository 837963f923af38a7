// Tests of the process launcher: programs started without a shell, and only web addresses sent to the browser.
#include "platform/Shell.h"

#include <gtest/gtest.h>

namespace {

bool NoLaunch(const char *const *) {
    return false;
}

} // namespace

// The system launcher starts programs from an argument vector; tried with harmless programs, never a browser.
TEST(ShellProcessLauncher, SystemLauncherStartsProgramsWithoutAShell) {
    QV::Platform::ProcessLauncher system = QV::Platform::SetProcessLauncher(NoLaunch);
    QV::Platform::SetProcessLauncher(nullptr); // null restores the system launcher
    EXPECT_EQ(QV::Platform::SetProcessLauncher(nullptr), system);

    const char *ok[] = {"true", "ignored; touch /tmp/qv_shell_injection", nullptr};
    EXPECT_TRUE(system(ok));
    const char *missing[] = {"/nonexistent/qv-opener", nullptr};
    EXPECT_FALSE(system(missing));
    const char *empty[] = {nullptr};
    EXPECT_FALSE(system(empty));
    EXPECT_FALSE(system(nullptr));
}

TEST(ShellProcessLauncher, BrowsableUrlsAreWebAddressesOnly) {
    EXPECT_TRUE(QV::Platform::IsBrowsableUrl("https://example.org/?a=1#b"));
    EXPECT_TRUE(QV::Platform::IsBrowsableUrl("hTTp://x"));
    EXPECT_TRUE(QV::Platform::IsBrowsableUrl("https://example.org/a b"));
    for (const char *url : {"", "https://", "http:/x", "mailto:a@b", "file:///", "https://x\ty", "https://x\x7f"})
        EXPECT_FALSE(QV::Platform::IsBrowsableUrl(url)) << url;
    EXPECT_FALSE(QV::Platform::IsBrowsableUrl(nullptr));
}
