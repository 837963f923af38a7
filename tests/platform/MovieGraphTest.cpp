// Tests of the movie graph: GStreamer loaded on first use, the video window on the host's native handle.
#include "platform/MovieGraph.h"

#include "platform/Window.h"
#include "tests/support/XServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool IsGstreamerLoaded() {
    void *library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

// A program that never makes a graph must not carry GStreamer: the first graph loads it.
TEST(MovieGraph, CreateLoadsGstreamerOnFirstUse) {
    ASSERT_FALSE(IsGstreamerLoaded());
    QV::Platform::MovieGraph *graph = nullptr;
    const bool created = QV::Platform::CreateMovieGraph(&graph);
    if (!IsGstreamerLoaded()) {
        void *library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW);
        ASSERT_EQ(library, nullptr) << "GStreamer is installed but the graph did not load it";
        GTEST_SKIP() << "GStreamer is not installed (libgstreamer1.0-0)";
    }
    if (created) {
        ASSERT_NE(graph, nullptr);
        graph->Release();
    }
}

// Child side of the test below: 0 when the window of every driver gave what it should, 77 without a movie graph,
// else the number of the first failed check. It ends with _exit: the X11 client libraries leave allocations behind
// that are none of the graph's.
int CheckOwnerInChild(const std::string &display) {
    QV::Platform::MovieGraph *graph = nullptr;
    if (!QV::Platform::CreateMovieGraph(&graph))
        return 77;
    QV::Platform::MovieVideoWindow *video = nullptr;
    const bool gotWindow = graph->GetVideoWindow(&video);
    graph->Release();
    if (!gotWindow)
        return 1;
    const struct {
        const char *driver;
        bool hasHandle;
    } cases[] = {{"x11", true}, {"offscreen", false}};
    int check = 1;
    for (const auto &c : cases) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", c.driver, 1);
        QV::Platform::GameWindow *window = QV::Platform::CreateGameWindow("movie owner", 64, 48);
        if (window == nullptr)
            return check + 1;
        if ((QV::Platform::GetWindowNativeHandle(window) != 0) != c.hasHandle)
            return check + 2;
        if (video->SetOwner(window) != c.hasHandle)
            return check + 3;
        if (!video->SetOwner(nullptr))
            return check + 4;
        QV::Platform::DestroyGameWindow(window);
        check += 10;
    }
    video->Release();
    return 0;
}

// The video is drawn into the host window through the window system's handle: an X11 window gives one, a window of
// SDL's offscreen driver none, so it cannot own the video; no window always detaches.
TEST(MovieGraph, VideoWindowTakesTheHostWindowsNativeHandle) {
    TestX::XServer server("640x480x24");
    ASSERT_FALSE(server.GetDisplay().empty()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(CheckOwnerInChild(server.GetDisplay()));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no movie graph: GStreamer or its playback plugins (gstreamer1.0-plugins-base, -good) missing";
    // 1 the graph gave no video window; x1 (x11) or 1x (offscreen): 2 no window, 3 wrong handle, 4 wrong SetOwner
    // answer, 5 detaching failed.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
