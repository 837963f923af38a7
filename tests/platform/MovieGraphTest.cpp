#include "platform/MovieGraph.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

bool IsGstreamerLoaded() {
    void *library = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

// A program that never makes a graph must not carry GStreamer: the first graph loads it.
TEST(MovieGraphTest, CreateLoadsGstreamerOnFirstUse) {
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

} // namespace
