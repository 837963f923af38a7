// `QV::Movie`: the asset of resource kind 6, a video file prepared for playback through the platform's movie graph.
// The registry loads and releases it; the game manager skips drawing while the movie-playing flag is set.
#pragma once

#include "foundation/Files.h"
#include "foundation/Refcounting.h"
#include "foundation/ResourceParameter.h"
#include "foundation/String.h"
#include "platform/MovieGraph.h"

#include <cstdint>

namespace QV {

// True while a movie is shown; the game manager draws no frames then. Stopping a movie clears it.
bool IsMoviePlaying();
void SetMoviePlaying(bool playing);

class Movie : public RefCounting {
public:
    explicit Movie(uint32_t id);
    ~Movie() override;

    // Creates the graph for the registry entry's file and obtains its control, window, event and video
    // interfaces. False (after releasing what was obtained) when any step fails.
    bool LoadFromFile();
    // A movie cannot be loaded from bytes in memory.
    bool Load(const FileData &file) { return false; }
    // Movies take no parameters.
    void SetParameters(const ResourceParameter *parameters, unsigned count) {}
    bool IsValid() const { return m_basicVideo != nullptr; }
    // Stops playback, hides and detaches the video window, and clears the movie-playing flag.
    void Stop();
    // Stop, then releases the interfaces: basic video, events, window, control and graph, in that order.
    void Unload();
    void Invalidate() { Unload(); }

    uint32_t GetId() const { return m_id; }
    const StringDyn &GetFilePath() const { return m_filePath; }

private:
    uint32_t m_id;
    StringDyn m_filePath;
    Platform::MovieGraph *m_graph = nullptr;
    Platform::MovieControl *m_control = nullptr;
    Platform::MovieVideoWindow *m_videoWindow = nullptr;
    Platform::MovieEvents *m_events = nullptr;
    Platform::MovieBasicVideo *m_basicVideo = nullptr;
};

} // namespace QV
