// `QV::Layout`: one loaded screen layout (a menu, an options page, an overlay, a transition). It owns the layout's
// items and animations, runs the layout clock, fits the layout's coordinate rectangle to the screen and holds the
// layout variables through which the layout file, its animations and the game's screens talk to each other.
#pragma once

#include "foundation/Array.h"
#include "foundation/Closure.h"
#include "foundation/HashIndex.h"
#include "foundation/MathUtil.h"
#include "foundation/Refcounting.h"
#include "foundation/String.h"
#include "foundation/StringHash.h"

#include <cstdint>

namespace QV {

class Input;
class Leaderboards;
class MusicManager;
class SoundManager;
class Layout_Animation;
class Layout_AnimationItem;
class Layout_Item;
class Layout_Object;

// A slot of the variable store, and an assignment queued in a key or an event.
class Layout_Variable {
public:
    Layout_Variable() = default;
    Layout_Variable(const Layout_Variable &) = delete;
    Layout_Variable &operator=(const Layout_Variable &) = delete;

    // Name hash of the whole name ('!' included); the item-command flag when it begins with '!'.
    void Set(const char *name, const char *expression);
    // Every field, the cached slot included.
    void CopyFrom(const Layout_Variable &other);
    void ClearCachedVariable() { cachedSlot = nullptr; }

    uint32_t nameHash = 0;
    StringDyn value;
    StringDyn initialValue;
    bool itemCommand = false;
    Layout_Variable *cachedSlot = nullptr;
};

class Layout {
public:
    static constexpr unsigned kVariableSlots = 256;
    // Longest text a variable operation may leave (bytes): an append or assignment past it leaves the value as it
    // was, so that a key appending a variable to itself every frame cannot double it without end.
    static constexpr unsigned kMaxVariableText = 64u << 10;

    Layout(SoundManager *sounds, MusicManager *music, Leaderboards *leaderboards);
    ~Layout();
    Layout(const Layout &) = delete;
    Layout &operator=(const Layout &) = delete;

    // Clock, animations and variables back to the start; items and animations stay.
    void Reset();
    void ResetTime() { m_time = 0.0f; }
    void ClearVariables();

    Layout_Item *CreateItem(const char *name);
    Layout_Item *AddItemToGroup(Layout_Item *group, const char *name);
    Layout_Animation *CreateAnimation(const char *name);
    Layout_Item *FindItem(const char *name) const { return FindItemByHash(StringHash(name)); }
    Layout_Item *FindItemByHash(uint32_t hash) const;
    Layout_Animation *FindAnimationByHash(uint32_t hash) const;
    Layout_Animation *GetCurrentAnimation() const { return m_current; }
    Layout_Animation *GetPendingAnimation() const { return m_pending; }
    Layout_AnimationItem *FindAnimationItemByTag(uint32_t tag, Layout_AnimationItem *after) const;
    unsigned GetItemCount() const { return m_items.GetCount(); }
    Layout_Item *GetItem(unsigned i) const;
    unsigned GetAnimationCount() const { return m_animations.GetCount(); }
    Layout_Animation *GetAnimation(unsigned i) const;

    void Prepare();
    void ReleaseResources();
    void LoadResources();
    bool IsPrepared() const { return m_prepared; }
    bool IsLoaded() const { return m_loaded; }

    void StartAnimation(const char *name) { StartAnimationByHash(StringHash(name)); }
    void StartAnimationByHash(uint32_t hash);
    bool ActivatePendingAnimation();

    void Update(float dt, Input *input);
    // Fits the coordinate rectangle to the virtual screen when aspect fitting is on.
    void UpdateViewArea();
    // The fit itself: `coords` on a W x H screen; orientation 1 crops (fills the screen), 0 widens.
    static void FitViewArea(const float coords[4], unsigned width, unsigned height, int orientation, float out[4]);
    // Which fit mode layouts use: the application's orientation unless a test chose one (-1 restores it).
    static void SetFitOrientation(int orientation);
    static int GetFitOrientation();
    Vector2D<float> ToLayoutCoords(const Vector2D<float> &normalised) const;
    // The 2-D projection over the view area (y down), turned about the rotation centre.
    void ApplyProjection();
    // Draws the current animation; false when there is none.
    bool Draw();
    // Scratch text of the item drawing (one paragraph at a time), kept so drawing does not allocate each frame.
    StringDyn &GetDrawScratchText() { return m_drawScratch; }

    // Variables.
    Layout_Variable *FindOrAddVariable(uint32_t hash);
    StringDyn *GetVariableByHash(uint32_t hash) { return &FindOrAddVariable(hash)->value; }
    StringDyn *GetVariable(const char *name) { return GetVariableByHash(StringHash(name)); }
    // The operator language: the first character of the expression chooses what happens to the value.
    void SetVariableByHash(uint32_t hash, const StringDyn &expression, bool storeInitial, Layout_Variable *source);
    void SetVariable(const char *name, const StringDyn &expression, bool storeInitial = false);
    void SetVariable(const char *name, const char *expression, bool storeInitial = false);
    // Stores text from code as it is (a player's name, a locale text), never read as an operator expression;
    // the initial value takes the same text.
    void SetVariableLiteralByHash(uint32_t hash, const char *text);
    void SetVariableLiteral(const char *name, const char *text) { SetVariableLiteralByHash(StringHash(name), text); }
    void SetVariableIntByHash(uint32_t hash, int value);
    void SetVariableInt(const char *name, int value) { SetVariableIntByHash(StringHash(name), value); }
    void SetVariableFloatByHash(uint32_t hash, float value);
    void SetVariableFloat(const char *name, float value) { SetVariableFloatByHash(StringHash(name), value); }
    // "$name" gives the variable's value, any other text itself.
    const char *ResolveValue(const char *text);
    StringDyn *ResolveValueString(StringDyn &text);
    bool EvaluateCondition(uint32_t variableHash, const StringDyn &value, int kind);
    void CopyVariablesFrom(const Layout &other);
    void CopyViewFrom(const Layout &other);
    void InvalidateVariableCaches();
    unsigned GetVariableCount() const { return m_variableCount; }
    const Layout_Variable &GetVariableSlot(unsigned i) const { return m_variables[i]; }

    // Sound, music and the callback; each does nothing without its manager or callback.
    void LoadSound(uint32_t id);
    void PlaySound(uint32_t id);
    void LoadMusic(uint32_t id);
    void PlayMusic(uint32_t id);
    void StopMusic();
    void SetMasterVolume(float volume);
    void SetMusicVolume(float volume);
    bool InvokeCallback(Layout_Object *source, const StringDyn &text);
    void SetCallback(const Closure_2<Layout_Object *, const StringDyn &> &callback) { m_callback = callback; }

    // Loads the layout's file again, keeping variables, time and animation state; returns the layout to use
    // (the old one when it was not loaded from a file or the file no longer loads).
    static Layout *Reload(Layout *old);

    float GetTime() const { return m_time; }
    void SetTime(float t) { m_time = t; }
    float GetAlpha() const { return m_alpha; }
    void SetAlpha(float a) { m_alpha = a; }
    float GetSpeed() const { return m_speed; }
    void SetSpeed(float s) { m_speed = s; }
    float GetLastTimeStep() const { return m_lastTimeStep; }
    float GetEaseFactor() const { return m_easeFactor; }
    void SetEaseFactor(float f) { m_easeFactor = f; }
    const float *GetViewArea() const { return m_view; }
    const float *GetCoords() const { return m_coords; }
    void SetCoords(float x0, float y0, float x1, float y1);
    bool GetAspectFit() const { return m_aspectFit; }
    void SetAspectFit(bool on) { m_aspectFit = on; }
    const Vector2D<float> &GetRotationCenter() const { return m_rotationCenter; }
    void SetRotationCenter(float x, float y) { m_rotationCenter = Vector2D<float>(x, y); }
    float GetRotation() const { return m_rotation; }
    void SetRotation(float degrees) { m_rotation = degrees; }
    const Color4f &GetColor() const { return m_color; }
    void SetColor(const Color4f &c) { m_color = c; }
    bool GetWaitForIdleInput() const { return m_waitForIdleInput; }
    void SetWaitForIdleInput(bool on) { m_waitForIdleInput = on; }
    bool GetIdleInputSeen() const { return m_idleInputSeen; }
    bool GetKeepKeys() const { return m_keepKeys; }
    void SetKeepKeys(bool on) { m_keepKeys = on; }
    Layout_AnimationItem *GetCurrentAnimationItem() const { return m_currentAnimationItem; }
    void SetCurrentAnimationItem(Layout_AnimationItem *item) { m_currentAnimationItem = item; }
    const StringDyn &GetFilePath() const { return m_filePath; }
    void SetFilePath(const char *path) { m_filePath = path; }
    const StringDyn &GetName() const { return m_name; }
    void SetName(const char *name) { m_name = name; }
    // Keeps one reference to a texture for the layout's lifetime; a texture already held is not taken again.
    void AddPreloadedTexture(RefCounting *texture);
    unsigned GetPreloadedTextureCount() const { return m_preloaded.GetCount(); }
    SoundManager *GetSoundManager() const { return m_sounds; }
    MusicManager *GetMusicManager() const { return m_music; }
    Leaderboards *GetLeaderboards() const { return m_leaderboards; }

private:
    // Writes the operation's result into the slot's value.
    void ApplyOperator(StringDyn &v, const char *head);
    void ApplyInquiry(StringDyn &v, const char *form);

    float m_time = 0.0f;
    float m_alpha = 1.0f;
    Layout_Animation *m_current = nullptr;
    Layout_Animation *m_pending = nullptr;
    Array<Layout_Object *, DeletePolicy_Delete> m_items;
    HashIndex m_itemIndex; // name hash -> first item of that name in m_items
    Array<Layout_Object *, DeletePolicy_Delete> m_animations;
    Layout_Variable *m_variables;
    unsigned m_variableCount = 0;
    unsigned m_lastVariable = 0;
    bool m_slotsHandedOut = false;
    // Handed out when the store is full, so that a 257th name never writes past the slots.
    Layout_Variable m_overflowSlot;
    // Operands are resolved into these before the target slot is located, since locating it may move slots.
    StringDyn m_operand;
    StringDyn m_operand2;
    StringDyn m_drawScratch;
    float m_view[4] = {0.0f, 0.0f, 480.0f, 320.0f};
    float m_coords[4] = {0.0f, 0.0f, 480.0f, 320.0f};
    bool m_aspectFit = false;
    Vector2D<float> m_rotationCenter = Vector2D<float>(0.0f, 0.0f);
    float m_rotation = 0.0f;
    Color4f m_color = Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    SoundManager *m_sounds;
    MusicManager *m_music;
    Leaderboards *m_leaderboards;
    bool m_waitForIdleInput = true;
    bool m_idleInputSeen = false;
    bool m_keepKeys = false;
    float m_easeFactor = 0.0f;
    float m_lastTimeStep = 0.0f;
    float m_speed = 1.0f;
    Layout_AnimationItem *m_currentAnimationItem = nullptr;
    StringDyn m_callbackText;
    Closure_2<Layout_Object *, const StringDyn &> m_callback;
    StringDyn m_filePath;
    StringDyn m_name;
    Array<RefCounting *, DeletePolicy_Release> m_preloaded;
    bool m_prepared = false;
    bool m_loaded = false;
};

} // namespace QV
