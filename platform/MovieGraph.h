// The video playback graph behind `QV::Movie`: a graph object and the four control interfaces obtained from it,
// each holding one reference that Release drops. Windows builds it on a media framework; on Linux creating a graph
// always fails, since the game never plays a movie. Tests install a fake graph through SetMovieGraphFactory.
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
    virtual bool SetVisible(bool visible) = 0;
    // The window the video is drawn into; null detaches it.
    virtual bool SetOwner(void *window) = 0;
};

class MovieEvents : public MovieUnknown {
public:
    // The window that receives completion messages; null stops the notifications.
    virtual bool SetNotifyWindow(void *window, long message, long parameter) = 0;
};

class MovieBasicVideo : public MovieUnknown {};

class MovieGraph : public MovieUnknown {
public:
    // Each getter adds a reference to what it hands out; false (and null) when the graph lacks the interface.
    virtual bool GetControl(MovieControl **out) = 0;
    virtual bool GetVideoWindow(MovieVideoWindow **out) = 0;
    virtual bool GetEvents(MovieEvents **out) = 0;
    virtual bool GetBasicVideo(MovieBasicVideo **out) = 0;
};

// Creates an empty graph. False (and null) when the system has none.
bool CreateMovieGraph(MovieGraph **out);

using MovieGraphFactory = bool (*)(MovieGraph **out);
// Replaces the system's graph for CreateMovieGraph; null restores it.
void SetMovieGraphFactory(MovieGraphFactory factory);

} // namespace Platform
} // namespace QV
