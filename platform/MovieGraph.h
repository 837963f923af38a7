// The video playback graph behind `QV::Movie`: a graph object and the four control interfaces obtained from it,
// each holding one reference that Release drops. The Linux graph is a GStreamer playback pipeline, with GStreamer
// loaded and initialised on the first graph. Tests install a fake graph through SetMovieGraphFactory.
#pragma once

namespace QV {
namespace Platform {

// Every interface is reference-counted: the call that hands one out adds a reference, Release drops it.
class MovieUnknown {
public:
    virtual void Release() = 0;

protected:
    virtual ~MovieUnknown() = default;
};

class MovieControl : public MovieUnknown {
public:
    virtual bool Stop() = 0;
};

class MovieVideoWindow : public MovieUnknown {
public:
    // Hidden, the graph renders no video.
    virtual bool SetVisible(bool visible) = 0;
    // The host's `GameWindow` (Window.h) the video is drawn into; null detaches it. False when the window system
    // gives the window no handle to draw into.
    virtual bool SetOwner(void *window) = 0;
};

class MovieEvents : public MovieUnknown {
public:
    // The window that receives completion messages; null stops the notifications. Completion and errors are posted
    // as the app message `message` (PostAppMessage in Window.h) with wParam 0 and lParam `parameter`.
    virtual bool SetNotifyWindow(void *window, long message, long parameter) = 0;
};

// The graph's video sink.
class MovieBasicVideo : public MovieUnknown {};

class MovieGraph : public MovieUnknown {
public:
    // Each getter adds a reference to what it hands out; false (and null) when the graph lacks the interface.
    virtual bool GetControl(MovieControl **out) = 0;
    virtual bool GetVideoWindow(MovieVideoWindow **out) = 0;
    virtual bool GetEvents(MovieEvents **out) = 0;
    virtual bool GetBasicVideo(MovieBasicVideo **out) = 0;
};

// Creates an empty graph: no file is opened until something is played. False (and null) when the system has none
// (GStreamer or its playback plugins missing).
bool CreateMovieGraph(MovieGraph **out);

using MovieGraphFactory = bool (*)(MovieGraph **out);
// Replaces the system's graph for CreateMovieGraph; null restores it.
void SetMovieGraphFactory(MovieGraphFactory factory);

} // namespace Platform
} // namespace QV
