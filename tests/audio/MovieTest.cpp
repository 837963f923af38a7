// Tests of the movie asset: loading, stopping and releasing in order on a fake movie graph and on GStreamer.
#include "audio/Movie.h"

#include "AudioTestSupport.h"
#include "platform/MovieGraph.h"
#include "platform/Window.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Records every call on the graph and its interfaces, in order.
std::vector<std::string> g_log;
// GetControl, GetVideoWindow, GetEvents and GetBasicVideo test this index as 0, 1, 2 and 3 in
// turn.
int g_failAt = -1; // index of the getter that fails (0 control .. 3 basic video); -1 none

// Base of every fake graph object. Release logs "release <name>" and then deletes the object, so
// the log records the release order. Each fake must live on the heap and be released exactly once.
template <class Base> class Fake : public Base {
public:
    explicit Fake(const char *name) : m_name(name) {}
    void Release() override {
        g_log.push_back(std::string("release ") + m_name);
        delete this;
    }

protected:
    // Points at the string literal given by the subclass. It is not copied.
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

// Each getter hands out a new fake. The getter whose index matches g_failAt fails instead.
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
    // On failure the object is deleted directly, not released. That keeps a "release" entry out of
    // the log for an interface the movie never got. With g_failAt 2, the events fake is made and
    // freed silently.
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

// Factory installed by the tests. It logs "create" so a test can tell whether a graph was ever
// requested.
bool CreateFakeGraph(QV::Platform::MovieGraph **out) {
    g_log.push_back("create");
    *out = new FakeGraph;
    return true;
}

class Movie : public ::testing::Test {
protected:
    // Setting the playing flag lets each test see whether Stop or Unload clears it.
    void SetUp() override {
        g_log.clear();
        g_failAt = -1;
        registry.AddFile("intro", "/movies/intro.mp4");
        QV::SetMoviePlaying(true);
    }
    // Clears the factory a test installed, so the fake graph stays within that test.
    void TearDown() override { QV::Platform::SetMovieGraphFactory(nullptr); }

    AudioTest::FakeRegistry registry;
};

TEST_F(Movie, Load_FailsWithoutPathAndFromMemory) {
    QV::Platform::SetMovieGraphFactory(CreateFakeGraph);
    QV::Movie movie(QV::StringHash("intro"));
    // Loading from memory fails even for an empty buffer.
    EXPECT_FALSE(movie.Load(QV::FileData("", 0)));
    EXPECT_FALSE(movie.IsValid());

    // "outro" is not in the registry, so the movie has no path to load.
    QV::Movie unknown(QV::StringHash("outro"));
    EXPECT_FALSE(unknown.LoadFromFile());
    EXPECT_TRUE(g_log.empty()); // no graph without a path
}

TEST_F(Movie, Unload_StopsHidesAndReleasesInOrder) {
    QV::Platform::SetMovieGraphFactory(CreateFakeGraph);
    {
        QV::Movie movie(QV::StringHash("intro"));
        ASSERT_TRUE(movie.LoadFromFile());
        EXPECT_TRUE(movie.IsValid());
        EXPECT_EQ(movie.GetFilePath(), "/movies/intro.mp4");
        // Drops the load's entries so that only Unload's calls are compared.
        g_log.clear();
        movie.Unload();
        EXPECT_FALSE(movie.IsValid());
        EXPECT_FALSE(QV::IsMoviePlaying());
        // Playback is stopped and the window hidden and detached before anything is released. The
        // interfaces are then released in the reverse of the order they were acquired, and the
        // graph goes last.
        const std::vector<std::string> expected = {
            "stop",           "hide",           "owner none",      "notify none",  "release basic video",
            "release events", "release window", "release control", "release graph"};
        EXPECT_EQ(g_log, expected);
        g_log.clear();
    }
    EXPECT_TRUE(g_log.empty()); // the destructor's Unload finds nothing left
}

TEST_F(Movie, Load_FailingAtThirdInterfaceReleasesTheOthers) {
    QV::Platform::SetMovieGraphFactory(CreateFakeGraph);
    // GetEvents fails. Control and window were already acquired, so they are stopped, hidden,
    // detached and released. There is no "notify none" because there is no events interface, and
    // basic video is never requested.
    g_failAt = 2;
    QV::Movie movie(QV::StringHash("intro"));
    EXPECT_FALSE(movie.LoadFromFile());
    EXPECT_FALSE(movie.IsValid());
    EXPECT_EQ(movie.GetFilePath().GetLength(), 0u);
    const std::vector<std::string> expected = {
        "create", "stop", "hide", "owner none", "release window", "release control", "release graph"};
    EXPECT_EQ(g_log, expected);
}

// No factory is set here; Unload on a movie that never loaded logs nothing but still clears the
// playing flag.
TEST_F(Movie, Unload_NeverLoadedOnlyClearsTheFlag) {
    QV::Movie movie(QV::StringHash("intro"));
    movie.Unload();
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(QV::IsMoviePlaying());
}

// Live pipelines, video sinks and buses, counted by a tracer hook on every GStreamer object made and a weak
// reference that notes its end. LeakSanitizer alone cannot tell a forgotten pipeline: playbin stays reachable from
// GStreamer's globals.
std::atomic<int> g_livePipelines{0};
std::atomic<int> g_liveSinks{0};
std::atomic<int> g_liveBuses{0};
// Written by OnObjectCreated for each new playbin. Tests read it right after creating a graph.
GstObject *g_lastPipeline = nullptr; // not a reference: valid while its graph is held

// Snapshot of the three counters. operator== lets EXPECT_EQ compare two snapshots, and the
// operator<< below prints them on failure.
struct LiveObjects {
    int pipelines;
    int sinks;
    int buses;
    bool operator==(const LiveObjects &other) const {
        return pipelines == other.pipelines && sinks == other.sinks && buses == other.buses;
    }
};

// Weak-reference notify: `counter` is the user data given in OnObjectCreated and is decremented
// when the object is finalized.
void OnObjectGone(gpointer counter, GObject *) {
    --*static_cast<std::atomic<int> *>(counter);
}

// Tracer hook for "object-created". It picks a counter by the object's type name, increments it,
// and adds a weak reference that decrements it again on finalization. Objects of any other type
// are ignored.
void OnObjectCreated(GObject *, GstClockTime, GstObject *object) {
    const std::string type = G_OBJECT_TYPE_NAME(object);
    std::atomic<int> *counter = type == "GstPlayBin"         ? &g_livePipelines
                                : type == "GstAutoVideoSink" ? &g_liveSinks
                                : type == "GstBus"           ? &g_liveBuses
                                                             : nullptr;
    if (counter == &g_livePipelines)
        g_lastPipeline = object;
    if (counter) {
        ++*counter;
        g_object_weak_ref(G_OBJECT(object), OnObjectGone, counter);
    }
}

void InstallLiveObjectCounter() {
    // Static, so the tracer type is registered and the hook installed once per process even though
    // SetUp runs for every test. Registering the same type name twice would fail. The tracer is
    // never freed.
    static GstTracer *tracer = nullptr;
    if (tracer)
        return;
    // Only the class and instance sizes are set, so the tracer subclass adds nothing of its own to
    // GstTracer.
    GTypeInfo info = {};
    info.class_size = sizeof(GstTracerClass);
    info.instance_size = sizeof(GstTracer);
    const GType type = g_type_register_static(GST_TYPE_TRACER, "QvMovieTestCounter", &info, GTypeFlags(0));
    tracer = static_cast<GstTracer *>(g_object_new(type, nullptr));
    gst_tracing_register_hook(tracer, "object-created", G_CALLBACK(OnObjectCreated));
}

// The system's graph: GStreamer's playback pipeline. The clip is made here by GStreamer itself: a test pattern
// encoded to Ogg Theora.
class MovieReal : public ::testing::Test {
protected:
    void SetUp() override {
        gst_init(nullptr, nullptr);
        for (const char *plugin : {"videotestsrc", "theoraenc", "oggmux", "filesink", "playbin", "autovideosink"}) {
            // A missing element skips the test. Each factory that is found is unreferenced again.
            GstElementFactory *factory = gst_element_factory_find(plugin);
            if (factory == nullptr)
                GTEST_SKIP() << "GStreamer element " << plugin
                             << " is missing: install gstreamer1.0-plugins-base and gstreamer1.0-plugins-good";
            gst_object_unref(factory);
        }
        InstallLiveObjectCounter();
        // mkdtemp rewrites the Xs in place, so the template must be a writable array.
        char folder[] = "/tmp/qv_movie_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_clip = m_folder + "/clip.ogv";
        ASSERT_TRUE(MakeClip(m_clip));
        registry.AddFile("clip", m_clip);
        // Declared but never created, for LoadOpensNoFile.
        registry.AddFile("missing", m_folder + "/missing.ogv");
        QV::SetMoviePlaying(true);
    }
    // The clip is removed first because rmdir only deletes an empty folder.
    void TearDown() override {
        std::remove(m_clip.c_str());
        rmdir(m_folder.c_str());
    }

    // Encodes 10 frames at 10 per second, a one-second 64x48 clip. The location is quoted so a
    // path with spaces survives parsing. gst_parse_launch can report an error and still return a
    // pipeline, so the error is reported and a non-null pipeline is still run.
    static bool MakeClip(const std::string &path) {
        const std::string description = "videotestsrc num-buffers=10 ! video/x-raw,width=64,height=48,framerate=10/1 ! "
                                        "theoraenc ! oggmux ! filesink location=\"" +
                                        path + "\"";
        GError *error = nullptr;
        GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
        if (error) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
        }
        if (pipeline == nullptr)
            return false;
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(pipeline);
        // Bounded, so a broken encoder fails the test instead of hanging it.
        GstMessage *end =
            gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        // True only when end of stream arrives first. An error message or the 60 s timeout gives
        // false.
        const bool ok = end != nullptr && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
        if (end)
            gst_message_unref(end);
        gst_object_unref(bus);
        // The pipeline is set to NULL state before its last reference is dropped, which shuts the
        // pipeline down and releases its resources.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        struct stat info;
        // The encoder must also have left a non-empty file behind.
        return ok && stat(path.c_str(), &info) == 0 && info.st_size > 0;
    }

    AudioTest::FakeRegistry registry;
    std::string m_folder;
    std::string m_clip;
};

TEST_F(MovieReal, LoadStopAndUnload) {
    QV::Movie movie(QV::StringHash("clip"));
    ASSERT_TRUE(movie.LoadFromFile());
    EXPECT_TRUE(movie.IsValid());
    EXPECT_EQ(movie.GetFilePath(), m_clip.c_str());

    movie.Stop();
    EXPECT_FALSE(QV::IsMoviePlaying());
    EXPECT_TRUE(movie.IsValid()); // stopping keeps the graph

    movie.Unload();
    EXPECT_FALSE(movie.IsValid());
    // The flag is set again so the second Unload shows it clears the flag even with nothing
    // loaded.
    QV::SetMoviePlaying(true);
    movie.Unload(); // a second unload finds nothing to release
    EXPECT_FALSE(movie.IsValid());
    EXPECT_FALSE(QV::IsMoviePlaying());

    ASSERT_TRUE(movie.LoadFromFile()); // and the movie loads again
    EXPECT_TRUE(movie.IsValid());
}

TEST_F(MovieReal, LoadOpensNoFile) {
    // Only playback reads the file, so a path to nothing loads like any other.
    QV::Movie movie(QV::StringHash("missing"));
    ASSERT_TRUE(movie.LoadFromFile());
    EXPECT_TRUE(movie.IsValid());
    EXPECT_EQ(movie.GetFilePath(), (m_folder + "/missing.ogv").c_str());
}

LiveObjects CountLive() {
    return {g_livePipelines.load(), g_liveSinks.load(), g_liveBuses.load()};
}
std::ostream &operator<<(std::ostream &out, const LiveObjects &live) {
    return out << live.pipelines << " pipelines, " << live.sinks << " sinks, " << live.buses << " buses";
}

// The first block checks that loading makes exactly one playbin and one video sink, and that the
// destructor removes them. The two loops then run 20 cycles each: one frees the movie through
// Release, the other reuses one movie through LoadFromFile and Unload.
TEST_F(MovieReal, LoadUnloadCyclesReleaseEverything) {
    const LiveObjects before = CountLive();
    {
        QV::Movie movie(QV::StringHash("clip"));
        ASSERT_TRUE(movie.LoadFromFile());
        const LiveObjects loaded = CountLive();
        ASSERT_EQ(loaded.pipelines, before.pipelines + 1)
            << "GObject counts no instances: set GOBJECT_DEBUG=instance-count";
        EXPECT_EQ(loaded.sinks, before.sinks + 1);
    }
    EXPECT_EQ(CountLive(), before);

    // Under LeakSanitizer, anything else a cycle leaves behind is reported at exit.
    for (int i = 0; i < 20; ++i) {
        // Heap-allocated and freed by Release, not by delete.
        QV::Movie *movie = new QV::Movie(QV::StringHash("clip"));
        ASSERT_TRUE(movie->LoadFromFile());
        movie->Release();
    }
    QV::Movie movie(QV::StringHash("clip"));
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(movie.LoadFromFile());
        movie.Unload();
    }
    EXPECT_EQ(CountLive(), before);
}

// Releases the graph before its interfaces. The pipeline must survive until the last interface,
// here the control, is released.
TEST_F(MovieReal, InterfacesKeepTheGraphAlive) {
    QV::Platform::MovieGraph *graph = nullptr;
    ASSERT_TRUE(QV::Platform::CreateMovieGraph(&graph));
    GstObject *pipeline = g_lastPipeline;
    ASSERT_NE(pipeline, nullptr);
    QV::Platform::MovieControl *control = nullptr;
    QV::Platform::MovieVideoWindow *window = nullptr;
    QV::Platform::MovieEvents *events = nullptr;
    QV::Platform::MovieBasicVideo *video = nullptr;
    ASSERT_TRUE(graph->GetControl(&control));
    ASSERT_TRUE(graph->GetVideoWindow(&window));
    ASSERT_TRUE(graph->GetEvents(&events));
    ASSERT_TRUE(graph->GetBasicVideo(&video));
    const LiveObjects loaded = CountLive();
    graph->Release();
    EXPECT_EQ(CountLive(), loaded) << "each interface still holds a reference to the pipeline";

    // Hidden, playbin renders no video stream (its "video" flag, bit 0).
    auto playsVideo = [&] {
        guint flags = 0;
        g_object_get(pipeline, "flags", &flags, nullptr);
        return (flags & 1u) != 0;
    };
    EXPECT_TRUE(playsVideo());
    EXPECT_TRUE(window->SetVisible(false));
    EXPECT_FALSE(playsVideo());
    EXPECT_TRUE(window->SetVisible(true));
    EXPECT_TRUE(playsVideo());
    EXPECT_TRUE(window->SetOwner(nullptr));
    EXPECT_TRUE(events->SetNotifyWindow(nullptr, 0, 0));
    EXPECT_TRUE(control->Stop());
    video->Release();
    events->Release();
    window->Release();
    // Stop still works on the control alone, since it holds its own reference to the pipeline.
    EXPECT_TRUE(control->Stop());
    EXPECT_EQ(CountLive(), loaded);
    control->Release();
    // Releasing the last interface finalizes the pipeline, dropping the count by exactly one.
    EXPECT_EQ(CountLive().pipelines, loaded.pipelines - 1);
}

// Completion and errors reach the host as its app message while a notify window is set, and not after.
TEST_F(MovieReal, EventsPostCompletionAndErrorsToTheHost) {
    // Left to the process exit: destroying the last window unloads the software GL driver, whose own allocations the
    // leak checker would then report as ours.
    static QV::Platform::GameWindow *host = QV::Platform::CreateGameWindow("movie events", 32, 32);
    ASSERT_NE(host, nullptr);
    QV::Platform::WindowEvent event;
    // Drains any pending window events, so that only events caused by the posted messages are
    // collected below.
    while (QV::Platform::PollWindowEvent(&event)) {
    }
    QV::Platform::MovieGraph *graph = nullptr;
    ASSERT_TRUE(QV::Platform::CreateMovieGraph(&graph));
    GstObject *pipeline = g_lastPipeline;
    ASSERT_NE(pipeline, nullptr);
    QV::Platform::MovieEvents *events = nullptr;
    ASSERT_TRUE(graph->GetEvents(&events));

    // Posts the message on the pipeline, then drains every window event and keeps only app
    // messages as (message, lParam) pairs. The expectations need the app message to be queued
    // before this drain finishes.
    auto postAndCollect = [&](GstMessage *message) {
        gst_element_post_message(GST_ELEMENT(pipeline), message);
        std::vector<std::pair<unsigned, std::intptr_t>> got;
        while (QV::Platform::PollWindowEvent(&event)) {
            if (event.type == QV::Platform::WindowEventType::AppMessage)
                got.push_back({event.message, event.lParam});
        }
        return got;
    };
    using Posted = std::vector<std::pair<unsigned, std::intptr_t>>;
    // End of stream and an error each must come back as one app message carrying exactly the
    // number and parameter given here. A warning must produce none.
    ASSERT_TRUE(events->SetNotifyWindow(host, 0x8001, 77));
    EXPECT_EQ(postAndCollect(gst_message_new_eos(pipeline)), (Posted{{0x8001u, 77}}));
    GError *error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "broken");
    EXPECT_EQ(postAndCollect(gst_message_new_error(pipeline, error, nullptr)), (Posted{{0x8001u, 77}}));
    g_error_free(error);
    EXPECT_EQ(postAndCollect(gst_message_new_warning(pipeline, nullptr, "only a warning")), Posted{});

    // A null notify window turns notification off, so a later end of stream reaches the host as
    // nothing.
    ASSERT_TRUE(events->SetNotifyWindow(nullptr, 0, 0));
    EXPECT_EQ(postAndCollect(gst_message_new_eos(pipeline)), Posted{});

    events->Release();
    graph->Release();
}

} // namespace
