// The application tests' shared pieces: the game's hooks, a fake clock and sleeper, a logging layout port.
#include "HostTestSupport.h"

#include "app/AppHooks.h"
#include "foundation/NumberText.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace QV {

// Calls the hook only when a test has installed one; otherwise start-up runs with no game-specific
// setup.
void AppInit(GameManager *gameManager) {
    if (HostTesting::g_appInit)
        HostTesting::g_appInit(gameManager);
}

// The window doubles cannot give full screen: the hosts under test start windowed unless a test asks otherwise.
void AppRegisterSettings(Settings *settings) {
    settings->Register("fullscreen", "0");
}

// Counts the call and logs it, so a test can check both how many saves happened and where each
// falls among the other logged events.
void AppSave() {
    ++HostTesting::g_appSaveCalls;
    HostTesting::Log().push_back("AppSave");
}

} // namespace QV

namespace HostTesting {

std::function<void(QV::GameManager *)> g_appInit;
int g_appSaveCalls = 0;

// One list shared by every double for the whole process, built on first use; nothing clears it
// automatically, so tests clear it before the step they check.
std::vector<std::string> &Log() {
    static std::vector<std::string> log;
    return log;
}

// Puts the separator only between entries, so an empty log gives an empty string and one entry
// gives that entry alone.
std::string Joined() {
    std::string out;
    for (const std::string &entry : Log()) {
        if (!out.empty())
            out += '|';
        out += entry;
    }
    return out;
}

namespace {

// Nanoseconds; only AdvanceClockMs changes it, so time stands still between calls unless a test
// moves it.
int64_t g_now = 1000000000;

int64_t FakeNow() {
    return g_now;
}

// Records the request instead of sleeping, so frame pacing can be checked without waiting.
void FakeSleep(unsigned ms) {
    Sleeps().push_back(ms);
}

void FakeFineSleep(unsigned us) {
    FineSleeps().push_back(us);
}

std::string FormatFloat(float value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    return text;
}

} // namespace

// mkdtemp fills in the Xs and creates the folder; on failure the environment is left unchanged and
// the result is empty. The returned data folder is only a path and is not created here.
std::string UseFreshDataHome() {
    char folder[] = "/tmp/qv_app_XXXXXX";
    if (!mkdtemp(folder))
        return "";
    setenv("XDG_DATA_HOME", folder, 1);
    return std::string(folder) + "/Hollowmere/Skimwing/dat/";
}

bool FileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Replaces the platform clock and both sleeps together, so nothing under test can reach real time
// or really sleep.
void InstallFakeClock() {
    QV::Platform::SetClockFunction(FakeNow);
    QV::Platform::SetSleepFunction(FakeSleep);
    QV::Platform::SetFineSleepFunction(FakeFineSleep);
}

// Converts to nanoseconds and rounds half up for positive values: 1.5 ms adds 1500000, and
// 0.0000006 ms gives 0.6 + 0.5 = 1.1, which truncates to 1.
void AdvanceClockMs(double ms) {
    g_now += int64_t(ms * 1000000.0 + 0.5);
}

std::vector<unsigned> &Sleeps() {
    static std::vector<unsigned> sleeps;
    return sleeps;
}

std::vector<unsigned> &FineSleeps() {
    static std::vector<unsigned> sleeps;
    return sleeps;
}

// Setters append rather than replace, so searching from the newest entry makes the last value set
// win; an unknown name gives an empty string.
std::string FakeLayout::Variable(const std::string &name) const {
    for (auto it = variables.rbegin(); it != variables.rend(); ++it)
        if (it->first == name)
            return it->second;
    return "";
}

// Installs itself as the port for as long as it lives; the destructor unregisters it and frees
// every layout that was never deleted.
FakeLayoutPort::FakeLayoutPort() {
    QV::SetLayoutPort(this);
}

FakeLayoutPort::~FakeLayoutPort() {
    QV::SetLayoutPort(nullptr);
    for (FakeLayout *layout : live)
        delete layout;
}

// The handle handed out is the record itself, cast to the opaque layout type, and Fake casts it
// back.
QV::Layout *FakeLayoutPort::LoadFile(const char *file, QV::SoundManager *, QV::MusicManager *, QV::Leaderboards *) {
    FakeLayout *layout = new FakeLayout();
    layout->file = file;
    live.push_back(layout);
    Log().push_back("load:" + layout->file);
    return reinterpret_cast<QV::Layout *>(layout);
}

// Unlike LoadFile it logs nothing. A border is stored only when positive, and the next* settings
// are never reset, so they apply to every later LoadText.
QV::Layout *FakeLayoutPort::LoadText(const char *text, QV::SoundManager *, QV::MusicManager *, QV::Leaderboards *) {
    FakeLayout *layout = new FakeLayout();
    layout->file = "text";
    layout->text = text;
    if (nextBorderX > 0.0f)
        layout->variables.push_back({"tut_border_x", FormatFloat(nextBorderX)});
    if (nextBorderY > 0.0f)
        layout->variables.push_back({"tut_border_y", FormatFloat(nextBorderY)});
    layout->hasArrow = nextHasArrow;
    layout->arrowW = nextArrowW;
    layout->arrowH = nextArrowH;
    live.push_back(layout);
    return reinterpret_cast<QV::Layout *>(layout);
}

// A handle not in the live list is logged as "delete-unknown" and left alone, so a second delete
// of the same layout shows up in the log instead of freeing memory twice.
void FakeLayoutPort::Delete(QV::Layout *layout) {
    FakeLayout *fake = Fake(layout);
    auto it = std::find(live.begin(), live.end(), fake);
    if (it == live.end()) {
        Log().push_back("delete-unknown");
        return;
    }
    live.erase(it);
    Log().push_back("delete:" + fake->file);
    delete fake;
}

QV::Layout *FakeLayoutPort::Reload(QV::Layout *layout) {
    Log().push_back("reload:" + Fake(layout)->file);
    return layout;
}

// Keeps each dt and whether input came with it, so a test can read both from the record as well as
// from the log.
void FakeLayoutPort::Update(QV::Layout *layout, float dt, QV::Input *input) {
    FakeLayout *fake = Fake(layout);
    fake->updates.push_back(dt);
    fake->updateHadInput.push_back(input != nullptr);
    Log().push_back("update:" + fake->file + (input ? "" : ":noinput"));
}

// Tests set drawResult to false to make a layout report that nothing was drawn.
bool FakeLayoutPort::Draw(QV::Layout *layout) {
    Log().push_back("draw:" + Fake(layout)->file);
    return Fake(layout)->drawResult;
}

// Clears "finished", so a restarted layout reads as still running until a test marks it finished
// again.
void FakeLayoutPort::StartMain(QV::Layout *layout) {
    Fake(layout)->finished = 0;
    Log().push_back("start:" + Fake(layout)->file);
}

// Only the hash of "finished" is answered; any other variable reads as 0.
int FakeLayoutPort::GetVariableInt(QV::Layout *layout, uint32_t hash) {
    if (hash == QV::StringHash("finished"))
        return Fake(layout)->finished;
    return 0;
}

float FakeLayoutPort::GetVariableFloat(QV::Layout *layout, const char *name) {
    return float(QV::AtofC(Fake(layout)->Variable(name).c_str()));
}

void FakeLayoutPort::SetVariableText(QV::Layout *layout, const char *name, const char *text) {
    Fake(layout)->variables.push_back({name, text});
}

void FakeLayoutPort::SetVariableInt(QV::Layout *layout, const char *name, int value) {
    Fake(layout)->variables.push_back({name, std::to_string(value)});
}

void FakeLayoutPort::SetVariableFloat(QV::Layout *layout, const char *name, float value) {
    Fake(layout)->variables.push_back({name, FormatFloat(value)});
}

void FakeLayoutPort::GetCoordRect(QV::Layout *layout, float rect[4]) {
    std::copy(Fake(layout)->coords, Fake(layout)->coords + 4, rect);
}

void FakeLayoutPort::GetViewArea(QV::Layout *layout, float rect[4]) {
    std::copy(Fake(layout)->view, Fake(layout)->view + 4, rect);
}

void FakeLayoutPort::CopyViewFrom(QV::Layout *layout, QV::Layout *source) {
    std::copy(Fake(source)->coords, Fake(source)->coords + 4, Fake(layout)->coords);
    std::copy(Fake(source)->view, Fake(source)->view + 4, Fake(layout)->view);
    Fake(layout)->aspectFit = Fake(source)->aspectFit;
}

// Only an item named "arrow" on a layout marked hasArrow has a size; anything else reports not
// found and leaves the outputs untouched.
bool FakeLayoutPort::GetItemSize(QV::Layout *layout, const char *name, float *width, float *height) {
    FakeLayout *fake = Fake(layout);
    if (std::string(name) != "arrow" || !fake->hasArrow)
        return false;
    *width = fake->arrowW;
    *height = fake->arrowH;
    return true;
}

bool FakeLayoutPort::GetTaggedItemPosition(QV::Layout *layout, uint32_t tag, float *x, float *y) {
    FakeLayout *fake = Fake(layout);
    if (!fake->hasTagged || fake->tag != tag)
        return false;
    *x = fake->taggedX;
    *y = fake->taggedY;
    return true;
}

bool FakeLayoutPort::LoadLeaderboards(QV::Leaderboards *) {
    ++leaderboardLoads;
    Log().push_back("leaderboards.load");
    return true;
}

bool FakeLayoutPort::SaveLeaderboards(QV::Leaderboards *) {
    ++leaderboardSaves;
    Log().push_back("leaderboards.save");
    return true;
}

RecordingScreen::RecordingScreen(int id, const std::string &name, bool withExit, bool enterResult)
    : QV::GameState(id), name(name), withExit(withExit), enterResult(enterResult) {}

// The hook runs after the standard layouts are loaded, so it can add back and front layers. The
// result is returned after loading, so a refused entry still owns layouts to delete when it is
// left.
bool RecordingScreen::Enter() {
    Log().push_back(name + ".enter");
    LoadLayouts((name + ".enter").c_str(), (name + ".main").c_str(), withExit ? (name + ".exit").c_str() : nullptr,
                nullptr, nullptr);
    if (onEnter)
        onEnter(this);
    return enterResult;
}

// Logged before the base Leave, so ".leave" comes before the "delete:" entries for the screen's
// layouts.
void RecordingScreen::Leave() {
    Log().push_back(name + ".leave");
    QV::GameState::Leave();
}

// The dt is printed with %g, for example "0.00833333". It is logged before the hook and the base
// update, so anything the hook starts, such as opening a child, comes after this entry and before
// the layouts' updates.
void RecordingScreen::Update() {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(m_dt));
    Log().push_back(name + ".update:" + text);
    if (onUpdate)
        onUpdate(this);
    QV::GameState::Update();
}

RecordingScreen::~RecordingScreen() {
    Log().push_back(name + ".deleted");
}

void RecordingScreen::OnDrawMain() {
    Log().push_back(name + ".drawmain");
}

void RecordingScreen::OnPause() {
    Log().push_back(name + ".pause");
    QV::GameState::OnPause();
}

// Returns false unless a test sets handlesKeys.
bool RecordingScreen::OnKey(int *key) {
    Log().push_back(name + ".key:" + std::to_string(*key));
    return handlesKeys;
}

void RecordingScreen::OnChildChanged(QV::GameState *child) {
    Log().push_back(name + ".child:" + std::to_string(child->GetId()));
}

} // namespace HostTesting
