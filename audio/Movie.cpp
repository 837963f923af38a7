// `QV::Movie`: loading a video onto the platform's movie graph, stopping and releasing it, and the movie-playing flag.
#include "audio/Movie.h"

#include "audio/AudioAssets.h"

namespace QV {

namespace {
bool g_moviePlaying = false;

// Releases the interface and nulls the pointer, so a second Unload (Invalidate, then the
// destructor) releases nothing twice.
template <class T> void ReleaseAndForget(T *&p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}
} // namespace

bool IsMoviePlaying() {
    return g_moviePlaying;
}
void SetMoviePlaying(bool playing) {
    g_moviePlaying = playing;
}

Movie::Movie(uint32_t id) : m_id(id) {}

Movie::~Movie() {
    Unload();
}

bool Movie::LoadFromFile() {
    const StringDyn &path = GetAudioFilePath(m_id);
    if (path.GetLength() == 0)
        return false;
    // A reload releases the old graph and its interfaces before the pointers are overwritten.
    if (m_graph)
        Unload();
    // Each step runs only after all earlier ones succeeded; on the first failure Unload releases
    // whatever was obtained and leaves m_filePath unchanged.
    bool ok = Platform::CreateMovieGraph(&m_graph) && m_graph != nullptr;
    ok = ok && m_graph->GetControl(&m_control);
    ok = ok && m_graph->GetVideoWindow(&m_videoWindow);
    ok = ok && m_graph->GetEvents(&m_events);
    ok = ok && m_graph->GetBasicVideo(&m_basicVideo);
    if (!ok) {
        Unload();
        return false;
    }
    m_filePath = path;
    return true;
}

void Movie::Stop() {
    if (m_control)
        m_control->Stop();
    if (m_videoWindow) {
        m_videoWindow->SetVisible(false);
        m_videoWindow->SetOwner(nullptr);
    }
    // Cleared even when no control was ever obtained.
    g_moviePlaying = false;
}

void Movie::Unload() {
    // Playback ends and the window is detached while the interfaces are still held.
    Stop();
    if (m_events)
        m_events->SetNotifyWindow(nullptr, 0, 0);
    ReleaseAndForget(m_basicVideo);
    ReleaseAndForget(m_events);
    ReleaseAndForget(m_videoWindow);
    ReleaseAndForget(m_control);
    ReleaseAndForget(m_graph);
}

} // namespace QV
