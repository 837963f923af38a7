// Shared by the application tests: the game's hooks as the tests set them, a fake monotonic clock and sleeper, a
// layout port whose layouts are plain records that log what the screens do with them, and screens that log their
// own operations into the same list.
#pragma once

#include "app/GameState.h"
#include "app/LayoutPort.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace HostTesting {

// What the tests' AppInit, AppRegisterSettings and AppSave do.
extern std::function<void(QV::GameManager *)> g_appInit;
extern int g_appSaveCalls;

// The event log every double writes to.
std::vector<std::string> &Log();
std::string Joined(); // "a|b|c"

// Points XDG_DATA_HOME at a new empty folder (before anything builds the data paths) and returns the game's data
// folder inside it.
std::string UseFreshDataHome();
bool FileExists(const std::string &path);

// Fake clock in nanoseconds and the sleeps it was asked for (milliseconds, and the fine ones in microseconds).
void InstallFakeClock();
void AdvanceClockMs(double ms);
std::vector<unsigned> &Sleeps();
std::vector<unsigned> &FineSleeps();

struct FakeLayout {
    std::string file;
    std::string text; // the text it was parsed from (LoadText)
    int finished = 0;
    float alpha = 1.0f;
    bool drawResult = true;
    bool prepared = false;
    bool loaded = false;
    bool aspectFit = false;
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<float> updates;
    std::vector<bool> updateHadInput;
    float coords[4] = {0.0f, 0.0f, 480.0f, 320.0f};
    float view[4] = {0.0f, 0.0f, 480.0f, 320.0f};
    bool hasTagged = false;
    uint32_t tag = 0;
    float taggedX = 0.0f, taggedY = 0.0f;
    bool hasArrow = false;
    float arrowW = 0.0f, arrowH = 0.0f;
    std::string Variable(const std::string &name) const;
};

inline FakeLayout *Fake(QV::Layout *layout) {
    return reinterpret_cast<FakeLayout *>(layout);
}

// Logs "load:<file>", "start:<file>", "delete:<file>", "draw:<file>", "update:<file>" ("update:<file>:noinput"
// without input).
class FakeLayoutPort : public QV::LayoutPort {
public:
    FakeLayoutPort();
    ~FakeLayoutPort() override;
    QV::Layout *LoadFile(const char *file, QV::SoundManager *, QV::MusicManager *, QV::Leaderboards *) override;
    QV::Layout *LoadText(const char *text, QV::SoundManager *, QV::MusicManager *, QV::Leaderboards *) override;
    void Delete(QV::Layout *layout) override;
    QV::Layout *Reload(QV::Layout *layout) override;
    void Update(QV::Layout *layout, float dt, QV::Input *input) override;
    bool Draw(QV::Layout *layout) override;
    float GetAlpha(QV::Layout *layout) override { return Fake(layout)->alpha; }
    void SetAlpha(QV::Layout *layout, float alpha) override { Fake(layout)->alpha = alpha; }
    bool IsPrepared(QV::Layout *layout) override { return Fake(layout)->prepared; }
    bool IsLoaded(QV::Layout *layout) override { return Fake(layout)->loaded; }
    void Prepare(QV::Layout *layout) override { Fake(layout)->prepared = Fake(layout)->loaded = true; }
    void LoadResources(QV::Layout *layout) override { Fake(layout)->loaded = true; }
    void ReleaseResources(QV::Layout *layout) override { Fake(layout)->loaded = false; }
    void StartMain(QV::Layout *layout) override;
    int GetVariableInt(QV::Layout *layout, uint32_t hash) override;
    float GetVariableFloat(QV::Layout *layout, const char *name) override;
    void SetVariableText(QV::Layout *layout, const char *name, const char *text) override;
    void SetVariableInt(QV::Layout *layout, const char *name, int value) override;
    void SetVariableFloat(QV::Layout *layout, const char *name, float value) override;
    bool GetAspectFit(QV::Layout *layout) override { return Fake(layout)->aspectFit; }
    void SetAspectFit(QV::Layout *layout, bool fit) override { Fake(layout)->aspectFit = fit; }
    void GetCoordRect(QV::Layout *layout, float rect[4]) override;
    void GetViewArea(QV::Layout *layout, float rect[4]) override;
    void CopyViewFrom(QV::Layout *layout, QV::Layout *source) override;
    bool GetItemSize(QV::Layout *layout, const char *name, float *width, float *height) override;
    bool GetTaggedItemPosition(QV::Layout *layout, uint32_t tag, float *x, float *y) override;
    QV::Leaderboards *CreateLeaderboards(QV::Settings *) override { return nullptr; }
    void DeleteLeaderboards(QV::Leaderboards *) override {}
    bool LoadLeaderboards(QV::Leaderboards *) override;
    bool SaveLeaderboards(QV::Leaderboards *) override;
    void InitLeaderboards(QV::Leaderboards *) override {}

    // Every layout made so far that is not deleted.
    std::vector<FakeLayout *> live;
    // Set on the next layouts LoadText makes (the tutorial window's measuring pass and window).
    float nextBorderX = 0.0f, nextBorderY = 0.0f;
    bool nextHasArrow = false;
    float nextArrowW = 0.0f, nextArrowH = 0.0f;
    int leaderboardLoads = 0, leaderboardSaves = 0;
};

// A screen that logs "<name>.enter", "<name>.leave", "<name>.update:<dt>", "<name>.drawmain" and "<name>.pause"; its
// Enter loads the layouts named "<name>.enter", "<name>.main" and (with an exit) "<name>.exit".
class RecordingScreen : public QV::GameState {
public:
    RecordingScreen(int id, const std::string &name, bool withExit = true, bool enterResult = true);
    ~RecordingScreen() override;
    bool Enter() override;
    void Leave() override;
    void Update() override;
    void OnDrawMain() override;
    bool OnKey(int *key) override;
    void OnPause() override;
    void OnChildChanged(QV::GameState *child) override;

    std::string name;
    bool withExit;
    bool enterResult;
    bool handlesKeys = false;
    std::function<void(RecordingScreen *)> onUpdate;
    std::function<void(RecordingScreen *)> onEnter;
};

} // namespace HostTesting
