// The window's own X requests on an Xvfb server of the test's own: a request about a window that is gone (a window
// manager's frame destroyed between two looks) fails by its answer, the program goes on, and the error handler that
// was in place before is in place again.
// Google Test comes before Xlib, whose macros (None, Bool) would otherwise meet its names.
#include <gtest/gtest.h>

#include "platform/linux/WindowX11.h"
#include "tests/support/XServer.h"

#include <X11/Xatom.h>

#include <memory>
#include <vector>

namespace {

using QV::Platform::PlaceLook;

int g_othersErrors = 0;
int CountError(Display *, XErrorEvent *) {
    ++g_othersErrors;
    return 0;
}

class WindowX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestX::XServer::IsInstalled())
            GTEST_SKIP() << "no Xvfb (scripts/setup-debian.sh installs it)";
        m_server.reset(new TestX::XServer("640x400x24"));
        ASSERT_FALSE(m_server->GetDisplay().empty());
        m_display = XOpenDisplay(m_server->GetDisplay().c_str());
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        if (m_display)
            XCloseDisplay(m_display);
        m_server.reset();
    }
    ::Window MakeWindow(int x, int y) {
        return XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), x, y, 320, 200, 0, 0, 0);
    }

    std::unique_ptr<TestX::XServer> m_server;
    Display *m_display = nullptr;
};

TEST_F(WindowX11, RequestsAboutADestroyedWindowFailAndTheProgramGoesOn) {
    const ::Window window = MakeWindow(10, 20);
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
    XErrorHandler before = XSetErrorHandler(CountError);
    g_othersErrors = 0;

    int x = 0, y = 0, w = 0, h = 0, dx = 0, dy = 0;
    long extents[4];
    EXPECT_FALSE(QV::Platform::ReadDrawingAreaPlace(m_display, window, &x, &y, &w, &h));
    EXPECT_FALSE(QV::Platform::ReadFrameOffset(m_display, window, 0, 0, &dx, &dy));
    EXPECT_FALSE(QV::Platform::ReadFrameExtents(m_display, window, extents));
    EXPECT_FALSE(QV::Platform::HasWindowProperty(m_display, window, "WM_NAME", XA_STRING, 1));
    QV::Platform::RequestFrameExtents(m_display, window);
    EXPECT_EQ(QV::Platform::LookAtWindowPlace(m_display, window, false).result, PlaceLook::Result::Failed);
    EXPECT_EQ(QV::Platform::LookAtWindowPlace(m_display, window, true).result, PlaceLook::Result::Failed);
    // The errors went to the trap, not to the handler in place before it, which is in place again.
    EXPECT_EQ(g_othersErrors, 0);
    EXPECT_EQ(XSetErrorHandler(before), CountError);
}

// An error that comes while a trap is in place fails only that trap's requests: the next look is clean.
TEST_F(WindowX11, ALookAfterAFailedOneSeesTheWindow) {
    const ::Window gone = MakeWindow(0, 0);
    XDestroyWindow(m_display, gone);
    const ::Window window = MakeWindow(30, 40);
    XSelectInput(m_display, window, StructureNotifyMask);
    XMapWindow(m_display, window);
    XEvent event;
    do
        XWindowEvent(m_display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);

    EXPECT_EQ(QV::Platform::LookAtWindowPlace(m_display, gone, true).result, PlaceLook::Result::Failed);
    const PlaceLook look = QV::Platform::LookAtWindowPlace(m_display, window, true);
    ASSERT_EQ(look.result, PlaceLook::Result::Shown);
    EXPECT_EQ(std::vector<int>({look.x, look.y, look.width, look.height}), std::vector<int>({30, 40, 320, 200}));
    // No manager: the window is its own frame, and there is no frame to wait for.
    EXPECT_EQ(std::make_pair(look.frameDx, look.frameDy), std::make_pair(0, 0));
    EXPECT_TRUE(look.framed);
}

// A window manager that ended leaves the root's check property behind, naming its window that is gone: no manager
// runs then, and the property alone does not make one.
TEST_F(WindowX11, AManagerIsRunningOnlyWhileItsCheckWindowExists) {
    EXPECT_FALSE(QV::Platform::HasWindowManager(m_display));
    const ::Window check = MakeWindow(0, 0);
    const Atom property = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    const long value = long(check);
    XChangeProperty(m_display, DefaultRootWindow(m_display), property, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&value), 1);
    XSync(m_display, False);
    long read = 0;
    EXPECT_TRUE(QV::Platform::ReadWindowProperty(m_display, DefaultRootWindow(m_display), "_NET_SUPPORTING_WM_CHECK",
                                                 XA_WINDOW, 1, &read));
    EXPECT_EQ(read, value);
    EXPECT_TRUE(QV::Platform::HasWindowManager(m_display));
    XDestroyWindow(m_display, check);
    XSync(m_display, False);
    EXPECT_FALSE(QV::Platform::HasWindowManager(m_display));
}

} // namespace
