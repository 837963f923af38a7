// The screen machine: every screen of the game derives from `QV::GameState`, is registered by id with a
// `QV::GameStates` machine and owns up to five layouts. Switches wait for the current screen's exit layout; screens
// nest through the machine each one embeds for its sub-screens.
#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

namespace QV {

class Facebook;
class GameManager;
class GameState;
class Input;
class Layout;
class Leaderboards;
class LocaleManager;
class MusicManager;
class Resources;
class Settings;
class SoundManager;
class Tutorials;

// A 32-bit set addressed by bit number (bit n = mask 1 << n).
class BitSet {
public:
    void Set(unsigned bit) { m_bits |= 1u << bit; }
    void Clear(unsigned bit) { m_bits &= ~(1u << bit); }
    bool Test(unsigned bit) const { return (m_bits >> bit) & 1u; }
    uint32_t GetBits() const { return m_bits; }
    void SetBits(uint32_t bits) { m_bits = bits; }

private:
    uint32_t m_bits = 0;
};

// Bit numbers of `QV::GameStateFlags`.
enum GameStateFlag : unsigned {
    GameStateFlag_KeepMusic = 0,        // leaving does not stop the music; policy 0 releases after the next entry
    GameStateFlag_CaptureInput = 1,     // as current child, the parent's layouts get no input
    GameStateFlag_KeepInput = 2,        // keeps input even when the current child captures it
    GameStateFlag_FullViewport = 3,     // viewport mode 1 always
    GameStateFlag_AspectFromLayout = 4, // viewport mode follows the main layout's aspect-fit flag
    GameStateFlag_NoTimerReset = 5,     // loading or starting layouts does not reset the frame timers
    GameStateFlag_PauseParent = 6,      // as current child, the parent is updated with dt 0
};
using GameStateFlags = BitSet;

// Layout slots of a screen.
enum GameStateLayout : int {
    GameStateLayout_Main = 0,
    GameStateLayout_Enter = 1,
    GameStateLayout_Exit = 2,
    GameStateLayout_Back = 3,
    GameStateLayout_Front = 4,
    GameStateLayout_Count = 5
};

class GameStates {
public:
    explicit GameStates(GameState *owner);
    ~GameStates();
    GameStates(const GameStates &) = delete;
    GameStates &operator=(const GameStates &) = delete;

    // Registers and takes the screen. A second screen with an id already registered ends the process (-1111).
    bool Add(GameState *screen);
    // Makes a registered screen the start screen when nothing is current or pending.
    void SetFirst(GameState *screen);
    GameState *Find(int id) const;
    // Requests a switch: -1 clears at once; an id no screen has closes the current screen with its exit layout.
    // Returns the target (the pending one when a switch is already pending; none when ignored or not found).
    GameState *ChangeTo(int id);
    // Leaves the current screen at once; nothing pending.
    void Clear();
    // Completes a pending switch once the exit layout has finished; true when a new screen became current.
    bool ProcessSwitch(float dt, Resources *registry, SoundManager *sounds, MusicManager *music);
    void Update(float dt, void *ad);
    bool Draw();
    GameState *GetCurrent() const { return m_current; }
    GameState *GetNext() const { return m_next; }
    GameState *GetPrevious() const { return m_previous; }
    GameState *GetCurrentOrNext() const { return m_current ? m_current : m_next; }
    GameState *GetInnermost() const;
    bool IsSwitchPending() const { return m_switchPending; }
    GameState *GetOwner() const { return m_owner; }
    unsigned GetCount() const { return m_screens.GetCount(); }
    // Deletes every registered screen, last registered first, without leaving it.
    void DeleteAll();

private:
    // After a failed entry: makes the failed screen inert and asks for the one that opened it, or stops the program
    // (see GameState::Enter). False when the failed screen is to stay current and inert.
    bool ReturnAfterFailedEntry(GameState *failed, GameState *opener);

    GameState *m_current = nullptr;
    GameState *m_next = nullptr;
    GameState *m_previous = nullptr;
    Array<GameState *, DeletePolicy_Delete, UniquePolicy_UniqueDontCare, AllocPolicy_Malloc<GameState *, 32>> m_screens;
    bool m_switchPending = false;
    Resources *m_registry;
    GameState *m_owner;
};

class GameState {
public:
    explicit GameState(int id);
    virtual ~GameState();
    GameState(const GameState &) = delete;
    GameState &operator=(const GameState &) = delete;

    virtual void DrawTransitions();
    // Screens load their layouts here. A top-level screen whose entry fails is left again and the screen that
    // opened it comes back; an essential screen (see SetEssential), or a first screen with nothing to go back to,
    // stops the program when the game manager requires its installation, and otherwise stays current but is
    // neither updated nor drawn until it is left. A sub-screen whose entry fails is closed again.
    virtual bool Enter();
    virtual void Leave();
    virtual void Update();
    virtual void Draw();
    virtual void OnDrawBack() {}
    virtual void OnDrawMain() {}
    virtual void OnViewChanged(int width, int height, float aspect, float scale);
    virtual void OnChildChanged(GameState *child) {}
    virtual void OnPause();
    virtual void OnResume();
    virtual bool OnKey(int *key) { return false; }
    virtual void ReloadLayouts();
    virtual bool CanChangeTo(int id) { return true; }

    int GetId() const { return m_id; }
    GameState *GetParent() const { return m_parent; }
    bool KeepsMusic() const { return m_flags.Test(GameStateFlag_KeepMusic); }
    GameStateFlags &GetFlags() { return m_flags; }
    const GameStateFlags &GetFlags() const { return m_flags; }
    GameStates &GetChildren() { return m_children; }
    Layout *GetLayout(int slot) const { return slot >= 0 && slot < GameStateLayout_Count ? m_layouts[slot] : nullptr; }
    float GetDt() const { return m_dt; }
    bool IsInert() const { return m_inert; }
    // An essential screen is one the program cannot run without (its start and its hub): when its entry fails
    // there is nothing sensible to go back to.
    void SetEssential(bool essential) { m_essential = essential; }
    bool IsEssential() const { return m_essential; }

    Layout *LoadLayout(int slot, const char *file);
    bool LoadLayouts(const char *enter, const char *main, const char *exit, const char *back, const char *front);
    void StartLayout(int slot);
    uint32_t IsLayoutFinished(int slot, bool cachedOnly);
    bool IsLayoutFinishedNow(int slot);
    void PropagateLayoutAspect();
    bool FitsScreenAspect();

    void SetReleasePolicy(uint32_t policy) { m_releasePolicy = policy; }
    uint32_t GetReleasePolicy() const { return m_releasePolicy; }
    void SetReleaseFinishedTransitions(bool on) { m_releaseFinishedTransitions = on; }

protected:
    void DeleteLayouts();

    float m_dt = 0.0f;
    Layout *m_layouts[GameStateLayout_Count] = {};
    GameManager *m_gameManager;
    Input *m_input;
    SoundManager *m_soundManager;
    MusicManager *m_musicManager;
    Resources *m_resources;
    Leaderboards *m_leaderboards;
    Settings *m_settings;
    LocaleManager *m_localeManager;
    Tutorials *m_tutorials;
    Facebook *m_facebook;
    GameStateFlags m_flags;
    StringDyn m_scratch;
    uint32_t m_finished[GameStateLayout_Count] = {1, 1, 1, 1, 1};
    uint32_t m_releasePolicy = 0;
    bool m_releaseFinishedTransitions = false;
    uint32_t m_transitionsToRelease = 0;

private:
    friend class GameStates;
    GameState *m_parent = nullptr;
    GameStates m_children;
    int m_id;
    bool m_inert = false;
    bool m_essential = false;
};

} // namespace QV
