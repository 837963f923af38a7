// The class the program's window carries on X11 (what docks and task switchers match to the desktop entry) and the
// environment it leaves for the programs it starts, on an Xvfb display of the test's own.
#include "platform/Window.h"
#include "tests/support/XServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// After gtest: Xlib's None macro would rename one of its types.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const char *const kX11Variable = "SDL_VIDEO_X11_WMCLASS";
const char *const kWaylandVariable = "SDL_VIDEO_WAYLAND_WMCLASS";

void SetOrUnset(const char *name, const char *value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

std::string Env(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "(unset)";
}

} // namespace

// The program's class is the window's unless the user set one; the variables the program set for the window system
// are gone once it has started (a program the game starts must not take the game's class), the user's own stay.
TEST(WindowClass, IsTheProgramsUnlessTheUserSetOneAndIsNotPassedOn) {
    ASSERT_TRUE(TestX::XServer::IsInstalled()) << "no Xvfb (scripts/setup-debian.sh installs it)";
    TestX::XServer server("320x240x24");
    ASSERT_FALSE(server.GetDisplay().empty());
    Display *display = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(display, nullptr);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", server.GetDisplay().c_str(), 1);

    struct Case {
        const char *what;
        const char *userX11;
        const char *userWayland;
        const char *windowClass;
    } cases[] = {
        {"none set by the user", nullptr, nullptr, "qv-test-class"},
        {"the user's own", "users-class", "org.example.Users", "users-class"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetOrUnset(kX11Variable, c.userX11);
        SetOrUnset(kWaylandVariable, c.userWayland);
        QV::Platform::SetWindowClass("qv-test-class", "org.example.QvTest", "QvTest");
        // What SDL's video system reads when it starts: the Wayland application id is the desktop entry's name.
        EXPECT_EQ(Env(kX11Variable), c.userX11 ? c.userX11 : "qv-test-class");
        EXPECT_EQ(Env(kWaylandVariable), c.userWayland ? c.userWayland : "org.example.QvTest");

        QV::Platform::GameWindow *window = QV::Platform::CreateGameWindow("class", 64, 64, true);
        ASSERT_NE(window, nullptr);
        XClassHint hint = {};
        ASSERT_NE(XGetClassHint(display, Window(QV::Platform::GetWindowNativeHandle(window)), &hint), 0);
        EXPECT_STREQ(hint.res_name, c.windowClass);
        EXPECT_STREQ(hint.res_class, c.windowClass);
        XFree(hint.res_name);
        XFree(hint.res_class);
        EXPECT_EQ(Env(kX11Variable), c.userX11 ? c.userX11 : "(unset)");
        EXPECT_EQ(Env(kWaylandVariable), c.userWayland ? c.userWayland : "(unset)");
        QV::Platform::DestroyGameWindow(window);
    }
    unsetenv(kX11Variable);
    unsetenv(kWaylandVariable);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    XCloseDisplay(display);
}
