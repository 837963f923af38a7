// The screens' and the tutorials' window onto the layout engine and the leaderboards file. Every call the manager,
// the screen machine and the tutorials make on a `QV::Layout` or the leaderboards goes through this one interface,
// so the application layer stays small on its side and tests can watch a screen's layouts with a recording double.
#pragma once

#include <cstdint>

namespace QV {

class Input;
class Layout;
class Leaderboards;
class MusicManager;
class Settings;
class SoundManager;

class LayoutPort {
public:
    virtual ~LayoutPort() = default;

    // A layout filled from a file in the resource folder. Its animation "main" is not started; a file that cannot
    // be read still gives an (empty) layout. None only when no layout could be made at all.
    virtual Layout *LoadFile(const char *file, SoundManager *sounds, MusicManager *music, Leaderboards *boards) = 0;
    // A layout parsed from text with its animation "main" started; none when the text does not parse.
    virtual Layout *LoadText(const char *text, SoundManager *sounds, MusicManager *music, Leaderboards *boards) = 0;
    virtual void Delete(Layout *layout) = 0;
    // A fresh load of the layout's file that keeps its variables, time, alpha and animation; the old one is gone.
    virtual Layout *Reload(Layout *layout) = 0;

    virtual void Update(Layout *layout, float dt, Input *input) = 0;
    // True when the layout had a running animation and drew it.
    virtual bool Draw(Layout *layout) = 0;
    virtual float GetAlpha(Layout *layout) = 0;
    virtual void SetAlpha(Layout *layout, float alpha) = 0;

    virtual bool IsPrepared(Layout *layout) = 0;
    virtual bool IsLoaded(Layout *layout) = 0;
    virtual void Prepare(Layout *layout) = 0;
    virtual void LoadResources(Layout *layout) = 0;
    virtual void ReleaseResources(Layout *layout) = 0;
    // Starts the animation "main" from time 0.
    virtual void StartMain(Layout *layout) = 0;

    virtual int GetVariableInt(Layout *layout, uint32_t hash) = 0;
    virtual float GetVariableFloat(Layout *layout, const char *name) = 0;
    // Stores the text as it is (no operator evaluation), also as the variable's initial value.
    virtual void SetVariableText(Layout *layout, const char *name, const char *text) = 0;
    virtual void SetVariableInt(Layout *layout, const char *name, int value) = 0;
    virtual void SetVariableFloat(Layout *layout, const char *name, float value) = 0;

    virtual bool GetAspectFit(Layout *layout) = 0;
    virtual void SetAspectFit(Layout *layout, bool fit) = 0;
    // Coordinate rectangle and view area as x0, y0, x1, y1.
    virtual void GetCoordRect(Layout *layout, float rect[4]) = 0;
    virtual void GetViewArea(Layout *layout, float rect[4]) = 0;
    virtual void CopyViewFrom(Layout *layout, Layout *source) = 0;
    // Size of the item with that name; false when there is none.
    virtual bool GetItemSize(Layout *layout, const char *name, float *width, float *height) = 0;
    // Placed position of the animation item carrying the tag in the current animation; false when none carries it.
    virtual bool GetTaggedItemPosition(Layout *layout, uint32_t tag, float *x, float *y) = 0;

    // The leaderboards embedded in the game manager and their file in the data folder.
    virtual Leaderboards *CreateLeaderboards(Settings *settings) = 0;
    virtual void DeleteLeaderboards(Leaderboards *boards) = 0;
    virtual bool LoadLeaderboards(Leaderboards *boards) = 0;
    virtual bool SaveLeaderboards(Leaderboards *boards) = 0;
    virtual void InitLeaderboards(Leaderboards *boards) = 0;
};

// The port in use: the layout engine's own unless a test installed another. Null restores the engine's.
LayoutPort *GetLayoutPort();
void SetLayoutPort(LayoutPort *port);

} // namespace QV
