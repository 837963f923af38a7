// The screen machine: registering screens, switches through exit and enter layouts, and returns after a failed entry.
#include "app/GameState.h"

#include "app/GameManager.h"
#include "app/LayoutPort.h"
#include "app/Tutorials.h"
#include "assets/Resources.h"
#include "audio/MusicManager.h"
#include "audio/SoundManager.h"
#include "foundation/Locale.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"

#include <cstdlib>

namespace QV {

namespace {

// The hash of the layout variable "finished". A non-zero value means a transition layout has
// played out; both finish checks and DrawTransitions read it.
const uint32_t FinishedHash = StringHash("finished");

} // namespace

// ---- GameStates ----

GameStates::GameStates(GameState *owner) : m_registry(Resources::Instance()), m_owner(owner) {}

// Deletes every registered screen without calling its Leave; the owning screen's destructor has
// already left its layouts.
GameStates::~GameStates() {
    DeleteAll();
}

// Takes ownership on success. m_parent becomes the machine's owner, so it is null exactly for
// screens of the top-level machine, which ProcessSwitch and ReturnAfterFailedEntry test. A null
// screen is refused without anything being deleted.
bool GameStates::Add(GameState *screen) {
    if (!screen)
        return false;
    if (Find(screen->GetId())) {
        // Two screens under one id would make every switch to it ambiguous: a programming error, ended at once.
        delete screen;
        std::_Exit(-1111);
    }
    screen->m_parent = m_owner;
    if (m_screens.Add(screen) == 0) {
        delete screen; // the list could not grow: the screen would otherwise be lost
        return false;
    }
    return true;
}

// Does not check that the screen is registered. The switch completes on the next ProcessSwitch
// without waiting, because there is no current screen whose exit layout would have to finish.
void GameStates::SetFirst(GameState *screen) {
    if (m_current || m_switchPending)
        return;
    m_next = screen;
    m_switchPending = true;
}

GameState *GameStates::Find(int id) const {
    for (unsigned i = 0; i < m_screens.GetCount(); ++i)
        if (m_screens.Get(i)->GetId() == id)
            return m_screens.Get(i);
    return nullptr;
}

// The first request wins until it completes. For example, while screen 3 is current, ChangeTo(5)
// starts 3's exit layout and returns screen 5; a ChangeTo(7) before the switch completes returns
// screen 5 again. If an unknown id was requested, m_next is null and the later request returns
// null.
GameState *GameStates::ChangeTo(int id) {
    if (id == -1) {
        Clear();
        return nullptr;
    }
    if (m_switchPending || m_next)
        return m_next;
    if (m_current && m_current->GetId() == id)
        return nullptr;
    if (m_current && !m_current->CanChangeTo(id))
        return nullptr;
    m_next = Find(id);
    m_switchPending = true;
    if (m_current)
        m_current->StartLayout(GameStateLayout_Exit);
    return m_next;
}

// The current screen is captured before the pointers are cleared, so its Leave runs while the
// machine no longer reports it as current.
void GameStates::Clear() {
    GameState *left = m_current;
    m_current = m_next = m_previous = nullptr;
    m_switchPending = false;
    if (left)
        left->Leave();
}

// The exit check reads only the cached flag. That cache is filled by DrawTransitions, so the
// switch completes no earlier than the update after a frame in which the exit layout was drawn
// finished.
bool GameStates::ProcessSwitch(float dt, Resources *registry, SoundManager *sounds, MusicManager *music) {
    if (!m_switchPending)
        return false;
    if (m_current && !m_current->IsLayoutFinished(GameStateLayout_Exit, true))
        return false;
    GameState *old = m_current;
    bool releasedEarly = true; // first entry or a sub-screen being opened: nothing to release
    if (old) {
        old->Leave();
        if (sounds)
            sounds->UnloadAll();
        if (music && !old->KeepsMusic())
            music->UnloadAll();
        const uint32_t policy = old->m_releasePolicy;
        // Policy 2 always releases unused resources before the entry. Policy 0 does so unless the
        // old screen keeps the music. Any other value, or policy 0 with KeepMusic, releases only
        // after the entered screen's Enter has loaded its layouts.
        releasedEarly = policy == 2 || (policy == 0 && !old->KeepsMusic());
        if (releasedEarly && registry)
            registry->UnloadUnused();
    }
    // On a first entry there is no old screen, so the previous screen is the one being entered.
    m_previous = old ? old : m_next;
    m_current = m_next;
    m_next = nullptr;
    m_switchPending = false;
    GameState *entered = m_current;
    // A switch to nothing, such as an unknown id or a sub-screen closed after its failed entry,
    // ends with no current screen but still performs the late release.
    if (!entered) {
        if (!releasedEarly && registry)
            registry->UnloadUnused();
        return false;
    }
    // Only top-level screens have a null parent, so opening a sub-screen leaves the hints alone.
    if (!entered->m_parent) {
        // A hint window never outlives the screen it was shown over.
        entered->m_tutorials->Dismiss();
        entered->m_tutorials->ClearQueue();
    }
    // The flag is reset before Enter so that a screen entered again after an earlier failure is
    // updated and drawn.
    entered->m_inert = false;
    // When the failed screen is to stay current and inert, the code falls through. Its layouts are
    // started and the update below returns early because of the inert flag.
    if (!entered->Enter() && ReturnAfterFailedEntry(entered, old))
        return false;
    entered->m_gameManager->NotifyViewChanged();
    entered->PropagateLayoutAspect();
    if (!releasedEarly && registry)
        registry->UnloadUnused();
    // Starting a layout clears its cached finish value, so the enter layout now holds back the
    // fade and its input rules apply in Update.
    entered->StartLayout(GameStateLayout_Enter);
    entered->StartLayout(GameStateLayout_Main);
    entered->StartLayout(GameStateLayout_Back);
    entered->StartLayout(GameStateLayout_Front);
    if (m_owner)
        m_owner->OnChildChanged(entered);
    // The new screen gets one update, with no ad, within the same frame it was entered.
    Update(dt, nullptr);
    return true;
}

// m_owner is null only for the top-level machine. In that machine, an essential screen or one with
// no other opener has nothing to return to.
bool GameStates::ReturnAfterFailedEntry(GameState *failed, GameState *opener) {
    GameManager *manager = failed->m_gameManager;
    // Neither updated nor drawn from now on; the ordinary switch below leaves it, once.
    failed->m_inert = true;
    if (m_owner == nullptr && (failed->m_essential || !opener || opener == failed)) {
        if (!manager->RequiresInstallation())
            return false; // stays current and inert
        // Nothing to go back to: the program ends, its reason already printed by what failed.
        manager->StopWithFailure();
        return true;
    }
    // The screen that opened it is entered again at the next update (at once: the failed screen has no exit
    // layout to play). A sub-screen without one before it is simply closed.
    m_next = opener;
    m_switchPending = true;
    return true;
}

// Only the parent's own dt is zeroed when its current or pending child sets PauseParent. The
// children are still passed the real dt.
void GameStates::Update(float dt, void *ad) {
    GameState *screen = m_current;
    if (!screen || screen->m_inert)
        return;
    screen->m_dt = dt;
    GameState *child = screen->m_children.GetCurrentOrNext();
    if (child && child->m_flags.Test(GameStateFlag_PauseParent))
        screen->m_dt = 0.0f;
    screen->Update();
    // The update may have left the screen (an exit button that shuts the program down): then nothing more.
    if (m_current != screen)
        return;
    // Switches between sub-screens never unload sounds or music. When a switch completes,
    // ProcessSwitch has already updated the new child, so it is not updated twice.
    if (!screen->m_children.ProcessSwitch(dt, m_registry, nullptr, nullptr))
        screen->m_children.Update(dt, ad);
}

// Returns true whenever a screen is current, even an inert one that was not drawn.
bool GameStates::Draw() {
    if (!m_current)
        return false;
    if (!m_current->m_inert)
        m_current->Draw();
    return true;
}

// Follows current sub-screens only; pending ones are ignored.
GameState *GameStates::GetInnermost() const {
    GameState *screen = m_current;
    while (screen && screen->m_children.m_current)
        screen = screen->m_children.m_current;
    return screen;
}

// The array's delete policy destroys the screens on Clear, and the pointers are nulled first so
// nothing refers to deleted screens.
void GameStates::DeleteAll() {
    m_current = m_next = m_previous = nullptr;
    m_switchPending = false;
    m_screens.Clear(); // last registered first
}

// ---- GameState ----

GameState::GameState(int id) : m_children(this), m_id(id) {
    // The manager's pointers are copied once here; later changes in the manager are not seen by
    // this screen.
    GameManager *manager = GameManager::Instance();
    m_gameManager = manager;
    m_input = &manager->GetInput();
    m_soundManager = manager->GetSoundManager();
    m_musicManager = manager->GetMusicManager();
    m_resources = manager->GetResources();
    m_leaderboards = manager->GetLeaderboards();
    m_settings = manager->GetSettings();
    m_localeManager = manager->GetLocaleManager();
    m_tutorials = manager->GetTutorials();
    m_facebook = manager->GetFacebook();
    // This flag is set by default, so FitsScreenAspect follows the main layout unless a subclass
    // clears it.
    m_flags.Set(GameStateFlag_AspectFromLayout);
}

GameState::~GameState() {
    DeleteLayouts();
    m_children.DeleteAll();
}

// Slots are nulled so that a later Leave or the destructor does not delete the same layout twice.
void GameState::DeleteLayouts() {
    LayoutPort *port = GetLayoutPort();
    for (Layout *&layout : m_layouts) {
        if (layout)
            port->Delete(layout);
        layout = nullptr;
    }
}

bool GameState::Enter() {
    return true;
}

// Sub-screens are left (their Leave runs) before this screen's own layouts are deleted.
void GameState::Leave() {
    m_children.Clear();
    DeleteLayouts();
    m_inert = false;
}

void GameState::Update() {
    LayoutPort *port = GetLayoutPort();
    // Bits set by DrawTransitions are always cleared here. Resources are released only when the
    // screen opted in with SetReleaseFinishedTransitions.
    if (m_transitionsToRelease) {
        if (m_releaseFinishedTransitions) {
            for (int slot = GameStateLayout_Enter; slot <= GameStateLayout_Exit; ++slot)
                if ((m_transitionsToRelease >> slot) & 1u && m_layouts[slot])
                    port->ReleaseResources(m_layouts[slot]);
            m_resources->UnloadUnused();
        }
        m_transitionsToRelease = 0;
    }
    Input *input = m_input;
    GameState *child = m_children.GetCurrentOrNext();
    if (child && child->m_flags.Test(GameStateFlag_CaptureInput) && !m_flags.Test(GameStateFlag_KeepInput))
        input = nullptr;
    if (m_tutorials->IsShowing())
        input = nullptr;
    // Layouts update in slot order Main, Enter, Exit, Back, Front. After a sub-screen's enter
    // layout has run, the Exit, Back and Front slots receive null input. Layouts already reporting
    // finished are skipped.
    for (int slot = 0; slot < GameStateLayout_Count; ++slot) {
        Layout *layout = m_layouts[slot];
        if (!layout || IsLayoutFinishedNow(slot))
            continue;
        port->Update(layout, m_dt, input);
        // While a sub-screen's enter transition runs, only its main and enter layouts react.
        if (slot == GameStateLayout_Enter && m_parent)
            input = nullptr;
    }
    // Worked cases: while the enter layout runs, Main, Back and Front take its alpha. After that,
    // a started and unfinished exit layout supplies the alpha. Otherwise the alpha is 1, which
    // also covers a loaded exit layout that was never started (cached value 1).
    if (Layout *main = m_layouts[GameStateLayout_Main]) {
        float fade;
        if (!IsLayoutFinished(GameStateLayout_Enter, true))
            fade = port->GetAlpha(m_layouts[GameStateLayout_Enter]);
        else if (IsLayoutFinished(GameStateLayout_Exit, true))
            fade = 1.0f;
        else
            fade = port->GetAlpha(m_layouts[GameStateLayout_Exit]);
        port->SetAlpha(main, fade);
        if (m_layouts[GameStateLayout_Back])
            port->SetAlpha(m_layouts[GameStateLayout_Back], fade);
        if (m_layouts[GameStateLayout_Front])
            port->SetAlpha(m_layouts[GameStateLayout_Front], fade);
    }
}

void GameState::Draw() {
    LayoutPort *port = GetLayoutPort();
    Layout *back = m_layouts[GameStateLayout_Back];
    // The screen's own drawing hooks run when the slot is empty or the port reports the layout
    // drawn.
    if (!back || port->Draw(back))
        OnDrawBack();
    Layout *main = m_layouts[GameStateLayout_Main];
    const bool mainDrew = !main || port->Draw(main);
    if (mainDrew)
        OnDrawMain();
    Layout *front = m_layouts[GameStateLayout_Front];
    const bool frontDrew = front && port->Draw(front);
    // Sub-screens are drawn only when the main or front layout drew; transitions are drawn last so
    // they sit on top.
    if (mainDrew || frontDrew)
        m_children.Draw();
    DrawTransitions();
}

void GameState::DrawTransitions() {
    m_tutorials->Draw();
    LayoutPort *port = GetLayoutPort();
    for (int slot = GameStateLayout_Enter; slot <= GameStateLayout_Exit; ++slot) {
        // Each non-cached check here may store the finish value, which ProcessSwitch and Update
        // then read.
        if (IsLayoutFinished(slot, false) != 0)
            continue;
        Layout *layout = m_layouts[slot];
        port->Draw(layout);
        if (port->GetVariableInt(layout, FinishedHash) != 0)
            m_transitionsToRelease |= 1u << slot;
    }
}

// The base forwards to the current sub-screen only and does nothing for the screen itself.
void GameState::OnViewChanged(int width, int height, float aspect, float scale) {
    if (GameState *child = m_children.GetCurrent())
        child->OnViewChanged(width, height, aspect, scale);
}

void GameState::OnPause() {
    if (GameState *child = m_children.GetCurrent())
        child->OnPause();
}

void GameState::OnResume() {
    if (GameState *child = m_children.GetCurrent())
        child->OnResume();
}

void GameState::ReloadLayouts() {
    LayoutPort *port = GetLayoutPort();
    for (Layout *&layout : m_layouts)
        if (layout)
            layout = port->Reload(layout);
    if (GameState *child = m_children.GetCurrent())
        child->ReloadLayouts();
}

Layout *GameState::LoadLayout(int slot, const char *file) {
    LayoutPort *port = GetLayoutPort();
    Layout *layout = port->LoadFile(file, m_soundManager, m_musicManager, m_leaderboards);
    // An out-of-range slot still loads the layout and returns it without storing it. A stored load
    // replaces and deletes the old layout, even when the new load returned null.
    if (slot >= 0 && slot < GameStateLayout_Count) {
        if (m_layouts[slot])
            port->Delete(m_layouts[slot]);
        m_layouts[slot] = layout;
        // A loaded layout counts as finished until StartLayout runs it.
        m_finished[slot] = 1;
    }
    if (!m_flags.Test(GameStateFlag_NoTimerReset))
        m_gameManager->ResetTimers();
    return layout;
}

bool GameState::LoadLayouts(const char *enter, const char *main, const char *exit, const char *back,
                            const char *front) {
    // Files are indexed by slot, so main sits first. Loading follows the order Enter, Main, Exit,
    // Back, Front; null names are skipped, and one failure does not stop the rest.
    const char *files[GameStateLayout_Count] = {main, enter, exit, back, front};
    static const int order[GameStateLayout_Count] = {GameStateLayout_Enter, GameStateLayout_Main, GameStateLayout_Exit,
                                                     GameStateLayout_Back, GameStateLayout_Front};
    bool all = true;
    for (int slot : order)
        if (files[slot] && !LoadLayout(slot, files[slot]))
            all = false;
    return all;
}

void GameState::StartLayout(int slot) {
    Layout *layout = GetLayout(slot);
    if (!layout)
        return;
    LayoutPort *port = GetLayoutPort();
    bool loaded = false;
    // A layout that is not prepared is prepared; a prepared one whose resources are unloaded
    // reloads them. The timers are reset only when either of these happened.
    if (!port->IsPrepared(layout)) {
        port->Prepare(layout);
        loaded = true;
    } else if (!port->IsLoaded(layout)) {
        port->LoadResources(layout);
        loaded = true;
    }
    if (loaded && !m_flags.Test(GameStateFlag_NoTimerReset))
        m_gameManager->ResetTimers();
    port->StartMain(layout);
    m_finished[slot] = 0;
}

// Returns a non-zero cached value: the layout's own "finished" value, or 1 for a missing or
// unstarted layout. An uncached check stores a fresh non-zero value but still returns 0. For
// example, a value that becomes set during frame N's draw is first reported on the next call.
uint32_t GameState::IsLayoutFinished(int slot, bool cachedOnly) {
    Layout *layout = GetLayout(slot);
    if (!layout)
        return 1;
    if (m_finished[slot])
        return m_finished[slot];
    if (cachedOnly)
        return 0;
    const int value = GetLayoutPort()->GetVariableInt(layout, FinishedHash);
    if (value)
        m_finished[slot] = uint32_t(value);
    return 0;
}

// Reads the variable directly each time, ignoring and never filling the cache.
bool GameState::IsLayoutFinishedNow(int slot) {
    Layout *layout = GetLayout(slot);
    return !layout || GetLayoutPort()->GetVariableInt(layout, FinishedHash) != 0;
}

void GameState::PropagateLayoutAspect() {
    Layout *main = m_layouts[GameStateLayout_Main];
    if (!main)
        return;
    LayoutPort *port = GetLayoutPort();
    const bool fit = port->GetAspectFit(main);
    // Slots 1 to 4 (Enter through Front) take the main layout's aspect-fit flag.
    for (int slot = 1; slot < GameStateLayout_Count; ++slot)
        if (m_layouts[slot])
            port->SetAspectFit(m_layouts[slot], fit);
}

// FullViewport takes precedence. Otherwise the result follows the main layout when
// AspectFromLayout is set, and is false without that flag or without a main layout.
bool GameState::FitsScreenAspect() {
    if (m_flags.Test(GameStateFlag_FullViewport))
        return true;
    if (m_flags.Test(GameStateFlag_AspectFromLayout))
        return m_layouts[GameStateLayout_Main] && GetLayoutPort()->GetAspectFit(m_layouts[GameStateLayout_Main]);
    return false;
}

} // namespace QV
