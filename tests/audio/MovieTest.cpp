#include "audio/Movie.h"

#include "AudioTestSupport.h"
#include "platform/MovieGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every call on the graph and its interfaces, in order.
std::vector<std::string> g_log;
int g_failAt = -1; // index of the getter that fails (0 control .. 3 basic video); -1 none

template <class Base> class Fake : public Base {
public:
    explicit Fake(const char *name) : m_name(name) {}
    void Release() override {
        g_log.push_back(std::string("release ") + m_name);
        delete this;
    }

protected:
    const char *m_name;
};

class FakeControl : public Fake<QV::Platform::MovieControl> {
public:
    FakeControl() : Fake("control") {}
    bool Stop() override {
        g_log.push_back("stop");
        return true;
    }
};

class FakeWindow : public Fake<QV::Platform::MovieVideoWindow> {
public:
    FakeWindow() : Fake("window") {}
    bool SetVisible(bool visible) override {
        g_log.push_back(visible ? "show" : "hide");
        return true;
    }
    bool SetOwner(void *window) override {
        g_log.push_back(window ? "owner" : "owner none");
        return true;
    }
};

class FakeEvents : public Fake<QV::Platform::MovieEvents> {
public:
    FakeEvents() : Fake("events") {}
    bool SetNotifyWindow(void *window, long, long) override {
        g_log.push_back(window ? "notify" : "notify none");
        return true;
    }
};

class FakeGraph : public Fake<QV::Platform::MovieGraph> {
public:
    FakeGraph() : Fake("graph") {}
    bool GetControl(QV::Platform::MovieControl **out) override { return Give(0, new FakeControl, out); }
    bool GetVideoWindow(QV::Platform::MovieVideoWindow **out) override { return Give(1, new FakeWindow, out); }
    bool GetEvents(QV::Platform::MovieEvents **out) override { return Give(2, new FakeEvents, out); }
    bool GetBasicVideo(QV::Platform::MovieBasicVideo **out) override {
        return Give(3, new Fake<QV::Platform::MovieBasicVideo>("basic video"), out);
    }

private:
    template <class T, class U> bool Give(int index, T *object, U **out) {
        if (index == g_failAt) {
            delete object;
            *out = nullptr;
            return false;
        }
        *out = object;
        return true;
    }
};

bool CreateFakeGraph(QV::Platform::MovieGraph **out) {
    g_log.push_back("create");
    *out = new FakeGraph;
    return true;
}

class MovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_failAt = -1;
        registry.AddFile("intro", "/movies/intro.mp4");
        QV::SetMoviePlaying(true);
    }
    void TearDown() override { QV::Platform::SetMovieGraphFactory(nullptr); }

    AudioTest::FakeRegistry registry;
};

TEST_F(MovieTest, Load_FailsOnLinuxAndWithoutPath) {
    QV::Movie movie(QV::StringHash("intro"));
    EXPECT_FALSE(movie.LoadFromFile()); // the system has no movie graph
    EXPECT_FALSE(movie.IsValid());
    EXPECT_FALSE(movie.Load(QV::FileData("", 0)));

    QV::Platform::SetMovieGraphFactory(CreateFakeGraph);
    QV::Movie unknown(QV::StringHash("outro"));
    EXPECT_FALSE(unknown.LoadFromFile());
    EXPECT_TRUE(g_log.empty()); // no graph without a path
}

TEST_F(MovieTest, Unload_StopsHidesAndReleasesInOrder) {
    QV::Platform::SetMovieGraphFactory(CreateFakeGraph);
    {
        QV::Movie movie(QV::StringHash("intro"));
        ASSERT_TRUE(movie.LoadFromFile());
        EXPECT_TRUE(movie.IsValid());
        EXPECT_EQ(movie.GetFilePath(), "/movies/intro.mp4");
        g_log.clear();
        movie.Unload();
        EXPECT_FALSE(movie.IsValid());
        EXPECT_FALSE(QV::IsMoviePlaying());
        const std::vector<std::string> expected = {
            "stop",           "hide",           "owner none",      "notify none",  "release basic video",
            "release events", "release window", "release control", "release graph"};
        EXPECT_EQ(g_log, expected);
        g_log.clear();
    }
    EXPECT_TRUE(g_log.empty()); // the destructor's Unload finds nothing left
}

TEST_F(MovieTest, Load_FailingAtThirdInterfaceReleasesTheOthers) {
    QV::Platform::SetMovieGraphFactory(CreateFakeGraph);
    g_failAt = 2;
    QV::Movie movie(QV::StringHash("intro"));
    EXPECT_FALSE(movie.LoadFromFile());
    EXPECT_FALSE(movie.IsValid());
    EXPECT_EQ(movie.GetFilePath().GetLength(), 0u);
    const std::vector<std::string> expected = {
        "create", "stop", "hide", "owner none", "release window", "release control", "release graph"};
    EXPECT_EQ(g_log, expected);
}

TEST_F(MovieTest, Unload_NeverLoadedOnlyClearsTheFlag) {
    QV::Movie movie(QV::StringHash("intro"));
    movie.Unload();
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(QV::IsMoviePlaying());
}

} // namespace
