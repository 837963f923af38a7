// The movie graph on GStreamer: a playbin pipeline whose state control, video overlay, message bus and video sink
// stand behind the four interfaces. GStreamer and GLib are loaded with dlopen and initialised on the first graph, so
// a program that never loads a movie neither maps those libraries nor pays for their start-up.
#include "platform/MovieGraph.h"

#include "platform/Window.h"

#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <dlfcn.h>

#include <cstddef>
#include <mutex>
#include <new>

namespace QV {
namespace Platform {

namespace {
MovieGraphFactory g_factory = nullptr;

// The entry points used, resolved from the shared libraries on first use. Calling the library functions directly
// would make the linker record the libraries as needed at program start; the build links none of them, so a direct
// call fails to link instead of slipping through.
struct GstApi {
    decltype(&gst_init_check) initCheck;
    decltype(&gst_element_factory_make) elementFactoryMake;
    decltype(&gst_element_set_state) elementSetState;
    decltype(&gst_element_get_bus) elementGetBus;
    decltype(&gst_object_ref_sink) objectRefSink;
    decltype(&gst_object_ref) objectRef;
    decltype(&gst_object_unref) objectUnref;
    decltype(&gst_bus_set_sync_handler) busSetSyncHandler;
    decltype(&gst_bin_get_type) binGetType;
    decltype(&gst_bin_get_by_interface) binGetByInterface;
    decltype(&gst_video_overlay_get_type) videoOverlayGetType;
    decltype(&gst_video_overlay_set_window_handle) videoOverlaySetWindowHandle;
    decltype(&gst_is_video_overlay_prepare_window_handle_message) isPrepareWindowHandleMessage;
    decltype(&g_object_set) objectSet;
    decltype(&g_object_get) objectGet;
    decltype(&g_type_check_instance_is_a) typeCheckInstanceIsA;
    decltype(&g_error_free) errorFree;
};

enum GstLibrary { Lib_Glib, Lib_Gobject, Lib_Gstreamer, Lib_GstVideo, Lib_Count };

const char *const kLibraryNames[Lib_Count] = {"libglib-2.0.so.0", "libgobject-2.0.so.0", "libgstreamer-1.0.so.0",
                                              "libgstvideo-1.0.so.0"};

GstApi g_gst;
bool g_gstTried = false;
bool g_gstReady = false;

template <class F> bool Resolve(void *library, const char *name, F *slot) {
    *slot = reinterpret_cast<F>(dlsym(library, name));
    return *slot != nullptr;
}

bool LoadGstApi() {
    void *libs[Lib_Count] = {};
    for (int i = 0; i < Lib_Count; ++i) {
        libs[i] = dlopen(kLibraryNames[i], RTLD_NOW | RTLD_LOCAL);
        if (libs[i] == nullptr) {
            while (i-- > 0)
                dlclose(libs[i]);
            return false;
        }
    }
    // The libraries stay loaded for the rest of the program: GStreamer cannot be initialised a second time.
    bool ok = Resolve(libs[Lib_Gstreamer], "gst_init_check", &g_gst.initCheck);
    ok = ok && Resolve(libs[Lib_Gstreamer], "gst_element_factory_make", &g_gst.elementFactoryMake);
    ok = ok && Resolve(libs[Lib_Gstreamer], "gst_element_set_state", &g_gst.elementSetState);
    ok = ok && Resolve(libs[Lib_Gstreamer], "gst_element_get_bus", &g_gst.elementGetBus);
    ok = ok && Resolve(libs[Lib_Gstreamer], "gst_object_ref_sink", &g_gst.objectRefSink);
    ok = ok && Resolve(libs[Lib_Gstreamer], "gst_object_ref", &g_gst.objectRef);
    ok = ok && Resolve(libs[Lib_Gstreamer], "gst_object_unref", &g_gst.objectUnref);
    ok = ok && Resolve(libs[Lib_Gstreamer], "gst_bus_set_sync_handler", &g_gst.busSetSyncHandler);
    ok = ok && Resolve(libs[Lib_Gstreamer], "gst_bin_get_type", &g_gst.binGetType);
    ok = ok && Resolve(libs[Lib_Gstreamer], "gst_bin_get_by_interface", &g_gst.binGetByInterface);
    ok = ok && Resolve(libs[Lib_GstVideo], "gst_video_overlay_get_type", &g_gst.videoOverlayGetType);
    ok = ok && Resolve(libs[Lib_GstVideo], "gst_video_overlay_set_window_handle", &g_gst.videoOverlaySetWindowHandle);
    ok = ok && Resolve(libs[Lib_GstVideo], "gst_is_video_overlay_prepare_window_handle_message",
                       &g_gst.isPrepareWindowHandleMessage);
    ok = ok && Resolve(libs[Lib_Gobject], "g_object_set", &g_gst.objectSet);
    ok = ok && Resolve(libs[Lib_Gobject], "g_object_get", &g_gst.objectGet);
    ok = ok && Resolve(libs[Lib_Gobject], "g_type_check_instance_is_a", &g_gst.typeCheckInstanceIsA);
    ok = ok && Resolve(libs[Lib_Glib], "g_error_free", &g_gst.errorFree);
    return ok;
}

// Loads and initialises GStreamer on the first call; later calls repeat the first answer.
bool EnsureGstreamer() {
    if (!g_gstTried) {
        g_gstTried = true;
        GError *error = nullptr;
        g_gstReady = LoadGstApi() && g_gst.initCheck(nullptr, nullptr, &error);
        if (error)
            g_gst.errorFree(error);
    }
    return g_gstReady;
}

bool IsInstanceOf(gpointer object, GType type) {
    return object != nullptr && g_gst.typeCheckInstanceIsA(static_cast<GTypeInstance *>(object), type) != FALSE;
}

// playbin's "flags" bit that renders the video stream; playbin's flag type is not in a public header.
constexpr guint kPlayFlagVideo = 1u << 0;

// What the bus handler reads from GStreamer's streaming threads, guarded by its own lock.
struct BusShared {
    std::mutex lock;
    guintptr windowHandle = 0;
    bool notify = false;
    long message = 0;
    long parameter = 0;
};

// One object carries the graph and its four interfaces, so every getter adds a reference to the same count, and the
// pipeline lives until the last of them is released.
class GstMovieGraph final : public MovieGraph,
                            public MovieControl,
                            public MovieVideoWindow,
                            public MovieEvents,
                            public MovieBasicVideo {
public:
    static GstMovieGraph *Create() {
        GstElement *pipeline = g_gst.elementFactoryMake("playbin", nullptr);
        if (pipeline == nullptr)
            return nullptr;
        g_gst.objectRefSink(pipeline);
        GstMovieGraph *graph = new (std::nothrow) GstMovieGraph(pipeline);
        if (graph == nullptr) {
            g_gst.objectUnref(pipeline);
            return nullptr;
        }
        graph->m_bus = g_gst.elementGetBus(pipeline);
        if (graph->m_bus)
            g_gst.busSetSyncHandler(graph->m_bus, OnBusMessage, &graph->m_shared, nullptr);
        // An explicit sink, so the basic-video interface exists before anything is played; playbin takes its
        // floating reference and hands one back to the graph.
        GstElement *sink = g_gst.elementFactoryMake("autovideosink", nullptr);
        if (sink) {
            g_gst.objectSet(pipeline, "video-sink", sink, nullptr);
            g_gst.objectGet(pipeline, "video-sink", &graph->m_videoSink, nullptr);
        }
        return graph;
    }

    void Release() override {
        if (--m_references == 0)
            delete this;
    }

    bool GetControl(MovieControl **out) override { return Give(static_cast<MovieControl *>(this), out); }
    bool GetVideoWindow(MovieVideoWindow **out) override { return Give(static_cast<MovieVideoWindow *>(this), out); }
    bool GetEvents(MovieEvents **out) override { return Give(m_bus ? static_cast<MovieEvents *>(this) : nullptr, out); }
    bool GetBasicVideo(MovieBasicVideo **out) override {
        return Give(m_videoSink ? static_cast<MovieBasicVideo *>(this) : nullptr, out);
    }

    bool Stop() override { return g_gst.elementSetState(m_pipeline, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE; }

    bool SetVisible(bool visible) override {
        guint flags = 0;
        g_gst.objectGet(m_pipeline, "flags", &flags, nullptr);
        flags = visible ? (flags | kPlayFlagVideo) : (flags & ~kPlayFlagVideo);
        g_gst.objectSet(m_pipeline, "flags", flags, nullptr);
        return true;
    }

    bool SetOwner(void *window) override {
        guintptr handle = 0;
        if (window) {
            handle = guintptr(GetWindowNativeHandle(static_cast<GameWindow *>(window)));
            if (handle == 0)
                return false;
        }
        {
            std::lock_guard<std::mutex> hold(m_shared.lock);
            m_shared.windowHandle = handle;
        }
        // A sink that already made its window gets the change now; one made later asks through the bus.
        GstElement *overlay = FindOverlay();
        if (overlay) {
            g_gst.videoOverlaySetWindowHandle(reinterpret_cast<GstVideoOverlay *>(overlay), handle);
            g_gst.objectUnref(overlay);
        }
        return true;
    }

    bool SetNotifyWindow(void *window, long message, long parameter) override {
        std::lock_guard<std::mutex> hold(m_shared.lock);
        m_shared.notify = window != nullptr;
        m_shared.message = window ? message : 0;
        m_shared.parameter = window ? parameter : 0;
        return true;
    }

private:
    explicit GstMovieGraph(GstElement *pipeline) : m_pipeline(pipeline) {}

    ~GstMovieGraph() override {
        g_gst.elementSetState(m_pipeline, GST_STATE_NULL);
        if (m_bus) {
            g_gst.busSetSyncHandler(m_bus, nullptr, nullptr, nullptr);
            g_gst.objectUnref(m_bus);
        }
        if (m_videoSink)
            g_gst.objectUnref(m_videoSink);
        g_gst.objectUnref(m_pipeline);
    }

    template <class T> bool Give(T *object, T **out) {
        if (out == nullptr)
            return false;
        *out = object;
        if (object == nullptr)
            return false;
        ++m_references;
        return true;
    }

    // The element that draws the video into a window: the sink itself, or the one inside the automatic sink's bin
    // once it has chosen one. A new reference, or null.
    GstElement *FindOverlay() {
        if (m_videoSink == nullptr)
            return nullptr;
        const GType overlayType = g_gst.videoOverlayGetType();
        if (IsInstanceOf(m_videoSink, overlayType)) {
            g_gst.objectRef(m_videoSink);
            return m_videoSink;
        }
        if (IsInstanceOf(m_videoSink, g_gst.binGetType()))
            return g_gst.binGetByInterface(reinterpret_cast<GstBin *>(m_videoSink), overlayType);
        return nullptr;
    }

    // Runs on the thread that posts the message. Every message is dropped here: nothing pops the bus, so a passed
    // message would only pile up.
    static GstBusSyncReply OnBusMessage(GstBus *, GstMessage *message, gpointer data) {
        BusShared *shared = static_cast<BusShared *>(data);
        std::lock_guard<std::mutex> hold(shared->lock);
        if (g_gst.isPrepareWindowHandleMessage(message)) {
            if (shared->windowHandle != 0)
                g_gst.videoOverlaySetWindowHandle(reinterpret_cast<GstVideoOverlay *>(GST_MESSAGE_SRC(message)),
                                                  shared->windowHandle);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS || GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            if (shared->notify)
                PostAppMessage(unsigned(shared->message), 0, std::intptr_t(shared->parameter));
        }
        return GST_BUS_DROP;
    }

    int m_references = 1;
    GstElement *m_pipeline;
    GstBus *m_bus = nullptr;
    GstElement *m_videoSink = nullptr;
    BusShared m_shared;
};

} // namespace

void SetMovieGraphFactory(MovieGraphFactory factory) {
    g_factory = factory;
}

bool CreateMovieGraph(MovieGraph **out) {
    if (out == nullptr)
        return false;
    *out = nullptr;
    if (g_factory)
        return g_factory(out);
    if (!EnsureGstreamer())
        return false;
    *out = GstMovieGraph::Create();
    return *out != nullptr;
}

} // namespace Platform
} // namespace QV
