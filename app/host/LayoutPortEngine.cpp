// The layout port's default: the layout engine and the leaderboards are not part of this build yet, so screens
// get no layouts (every load gives none) and there is no leaderboards file. Screens without layouts still enter,
// update and draw through their own hooks.
#include "app/host/LayoutPort.h"

namespace QV {

namespace {

// Every load returns null. Queries give neutral answers: prepared and loaded are true, alpha is 1,
// rectangles are zero, and item lookups fail.
class NoLayoutPort : public LayoutPort {
public:
    Layout *LoadFile(const char *, SoundManager *, MusicManager *, Leaderboards *) override { return nullptr; }
    Layout *LoadText(const char *, SoundManager *, MusicManager *, Leaderboards *) override { return nullptr; }
    void Delete(Layout *) override {}
    // Returns its argument unchanged, so a caller keeps the pointer it already had.
    Layout *Reload(Layout *layout) override { return layout; }
    void Update(Layout *, float, Input *) override {}
    bool Draw(Layout *) override { return false; }
    float GetAlpha(Layout *) override { return 1.0f; }
    void SetAlpha(Layout *, float) override {}
    // Reports true so that callers waiting for preparation or loading do not wait for ever.
    bool IsPrepared(Layout *) override { return true; }
    bool IsLoaded(Layout *) override { return true; }
    void Prepare(Layout *) override {}
    void LoadResources(Layout *) override {}
    void ReleaseResources(Layout *) override {}
    void StartMain(Layout *) override {}
    int GetVariableInt(Layout *, uint32_t) override { return 0; }
    float GetVariableFloat(Layout *, const char *) override { return 0.0f; }
    void SetVariableText(Layout *, const char *, const char *) override {}
    void SetVariableInt(Layout *, const char *, int) override {}
    void SetVariableFloat(Layout *, const char *, float) override {}
    bool GetAspectFit(Layout *) override { return false; }
    void SetAspectFit(Layout *, bool) override {}
    // Fills all four values with 0, so the caller's array is never left unset.
    void GetCoordRect(Layout *, float rect[4]) override { rect[0] = rect[1] = rect[2] = rect[3] = 0.0f; }
    void GetViewArea(Layout *, float rect[4]) override { rect[0] = rect[1] = rect[2] = rect[3] = 0.0f; }
    void CopyViewFrom(Layout *, Layout *) override {}
    bool GetItemSize(Layout *, const char *, float *, float *) override { return false; }
    bool GetTaggedItemPosition(Layout *, uint32_t, float *, float *) override { return false; }
    // No leaderboards object exists; load and save report false, and init does nothing.
    Leaderboards *CreateLeaderboards(Settings *) override { return nullptr; }
    void DeleteLeaderboards(Leaderboards *) override {}
    bool LoadLeaderboards(Leaderboards *) override { return false; }
    bool SaveLeaderboards(Leaderboards *) override { return false; }
    void InitLeaderboards(Leaderboards *) override {}
};

// A function-local static shared by all callers and built on first use.
LayoutPort *EnginePort() {
    static NoLayoutPort port;
    return &port;
}

LayoutPort *g_port = nullptr;

} // namespace

// A port installed with SetLayoutPort takes precedence; passing null restores this one.
LayoutPort *GetLayoutPort() {
    return g_port ? g_port : EnginePort();
}

void SetLayoutPort(LayoutPort *port) {
    g_port = port;
}

} // namespace QV
