// The layout port on the layout engine and the leaderboards service.
#include "app/LayoutPort.h"

#include "foundation/Files.h"
#include "foundation/NumberText.h"
#include "foundation/PathBuilder.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutFromXML.h"
#include "layout/LayoutItem.h"
#include "online/Leaderboards.h"

#include <new>

namespace QV {

namespace {

// `parsed` picks the reason. True means the reader accepted the file but stopped before the
// document's end; false means the file could not be read as a layout at all.
void ReportLayoutProblem(const char *path, bool parsed) {
    ReportUnusableFile(
        path, "layout",
        parsed ? ": the file ends inside the document (truncated?)" : ": it could not be read as a layout", "", true);
}

// Forwards each port call to the matching Layout or Leaderboards member. Each load returns a new
// layout or null. Objects made here are freed by this port's own Delete and DeleteLeaderboards.
class EngineLayoutPort : public LayoutPort {
public:
    Layout *LoadFile(const char *file, SoundManager *sounds, MusicManager *music, Leaderboards *boards) override {
        // The nothrow new turns an allocation failure into a null return, the same result a caller
        // gets from a failed load.
        Layout *layout = new (std::nothrow) Layout(sounds, music, boards);
        if (!layout)
            return nullptr;
        // A file that cannot be read leaves an empty layout, which draws nothing; a truncated one would leave a
        // screen with only its first items. Both are named on the error stream and reported as a failed load.
        StringDyn path(PathBuilder::Instance().GetPath(file, PathKind_Res));
        LayoutFromXML reader;
        const bool read = reader.Load(layout, path.c_str(), false);
        // Both checks are needed: Load can succeed on a file that stops early, and only
        // IsDocumentComplete tells that case apart.
        if (!read || !reader.IsDocumentComplete()) {
            ReportLayoutProblem(path.c_str(), read);
            delete layout;
            return nullptr;
        }
        return layout;
    }
    Layout *LoadText(const char *text, SoundManager *sounds, MusicManager *music, Leaderboards *boards) override {
        Layout *layout = new (std::nothrow) Layout(sounds, music, boards);
        if (!layout)
            return nullptr;
        // LoadFromText takes a StringDyn, so the caller's text is copied and only the copy is
        // handed to the reader.
        StringDyn copy(text);
        LayoutFromXML reader;
        // Unlike LoadFile, a failed text load is not reported on the error stream; the layout is
        // deleted and null returned.
        if (!reader.LoadFromText(layout, copy, true)) {
            delete layout;
            return nullptr;
        }
        return layout;
    }
    void Delete(Layout *layout) override { delete layout; }
    // Callers keep the returned pointer in place of the one they passed, as
    // Tutorials::ReloadLayout does.
    Layout *Reload(Layout *layout) override { return Layout::Reload(layout); }
    void Update(Layout *layout, float dt, Input *input) override { layout->Update(dt, input); }
    bool Draw(Layout *layout) override { return layout->Draw(); }
    float GetAlpha(Layout *layout) override { return layout->GetAlpha(); }
    void SetAlpha(Layout *layout, float alpha) override { layout->SetAlpha(alpha); }
    bool IsPrepared(Layout *layout) override { return layout->IsPrepared(); }
    bool IsLoaded(Layout *layout) override { return layout->IsLoaded(); }
    void Prepare(Layout *layout) override { layout->Prepare(); }
    void LoadResources(Layout *layout) override { layout->LoadResources(); }
    void ReleaseResources(Layout *layout) override { layout->ReleaseResources(); }
    // The "main" animation is started first, then the layout's time is reset, so the animation
    // counts from zero.
    void StartMain(Layout *layout) override {
        layout->StartAnimation("main");
        layout->ResetTime();
    }
    int GetVariableInt(Layout *layout, uint32_t hash) override { return layout->GetVariableByHash(hash)->ToInt(); }
    float GetVariableFloat(Layout *layout, const char *name) override {
        // The variable's text is parsed with AtofC and narrowed from the returned double to float.
        return float(AtofC(layout->GetVariable(name)->c_str()));
    }
    void SetVariableText(Layout *layout, const char *name, const char *text) override {
        layout->SetVariableLiteral(name, text);
    }
    void SetVariableInt(Layout *layout, const char *name, int value) override { layout->SetVariableInt(name, value); }
    void SetVariableFloat(Layout *layout, const char *name, float value) override {
        layout->SetVariableFloat(name, value);
    }
    bool GetAspectFit(Layout *layout) override { return layout->GetAspectFit(); }
    void SetAspectFit(Layout *layout, bool fit) override { layout->SetAspectFit(fit); }
    // Copies the layout's four coordinates, which Tutorials::OpenWindow reads as left, top, right,
    // bottom.
    void GetCoordRect(Layout *layout, float rect[4]) override {
        for (int i = 0; i < 4; ++i)
            rect[i] = layout->GetCoords()[i];
    }
    void GetViewArea(Layout *layout, float rect[4]) override {
        // UpdateViewArea runs before the copy, so the rectangle is computed at the time of the
        // call rather than left from earlier.
        layout->UpdateViewArea();
        for (int i = 0; i < 4; ++i)
            rect[i] = layout->GetViewArea()[i];
    }
    void CopyViewFrom(Layout *layout, Layout *source) override { layout->CopyViewFrom(*source); }
    // On an unknown name it returns false and leaves both outputs untouched, so callers can preset
    // defaults; Tutorials presets 128 by 128.
    bool GetItemSize(Layout *layout, const char *name, float *width, float *height) override {
        Layout_Item *item = layout->FindItem(name);
        if (!item)
            return false;
        *width = item->values.size[0].value;
        *height = item->values.size[1].value;
        return true;
    }
    bool GetTaggedItemPosition(Layout *layout, uint32_t tag, float *x, float *y) override {
        // Looks the item up by tag alone, with a null second argument, and returns its animated
        // placed position.
        Layout_AnimationItem *item = layout->FindAnimationItemByTag(tag, nullptr);
        if (!item)
            return false;
        *x = item->animated.placed.x;
        *y = item->animated.placed.y;
        return true;
    }
    // Returns null when allocation fails, through the nothrow new.
    Leaderboards *CreateLeaderboards(Settings *settings) override { return new (std::nothrow) Leaderboards(settings); }
    void DeleteLeaderboards(Leaderboards *boards) override { delete boards; }
    // A null object gives false for both load and save; otherwise LeaderboardsXML reads or writes
    // the file for the given object.
    bool LoadLeaderboards(Leaderboards *boards) override {
        if (!boards)
            return false;
        LeaderboardsXML reader(boards);
        return reader.LoadFile();
    }
    bool SaveLeaderboards(Leaderboards *boards) override {
        if (!boards)
            return false;
        LeaderboardsXML writer(boards);
        return writer.SaveFile();
    }
    void InitLeaderboards(Leaderboards *boards) override {
        if (boards)
            boards->Init();
    }
};

// The function-local static is built on first use and lives until the program ends, so every
// caller shares one port.
LayoutPort *EnginePort() {
    static EngineLayoutPort port;
    return &port;
}

// Stays null until SetLayoutPort installs a port; while null, the engine port is used.
LayoutPort *g_port = nullptr;

} // namespace

// An installed port takes precedence, and SetLayoutPort(nullptr) restores the engine port. The
// caller keeps ownership of any port it installs.
LayoutPort *GetLayoutPort() {
    return g_port ? g_port : EnginePort();
}

void SetLayoutPort(LayoutPort *port) {
    g_port = port;
}

} // namespace QV
