// `QV::GameManager`, the application core: owns the top-level screen machine, the frame timers, the input, the
// sound and music managers and the leaderboards. The host calls Update and Render once per idle turn, Resize when
// the drawing area changes, OnKey for keys and wheel steps and Shutdown when the window closes.
#pragma once

#include "app/Animationtimer.h"
#include "app/GameState.h"
#include "foundation/Files.h"
#include "foundation/String.h"
#include "input/Input.h"

#include <cstdint>

namespace QV {

class Facebook;
class Layout;
class Leaderboards;
class LocaleManager;
class MusicManager;
class Resource;
class Resources;
class Settings;
class SoundManager;
class Tutorials;

class GameManager {
public:
    // The one manager, constructed on the first call (the host's constructor makes it).
    static GameManager *Instance();

    // Registers a top-level screen; the first one becomes the start screen.
    void AddState(GameState *screen);
    GameState *ChangeState(int id);

    void Update();
    void Render();
    void Resize(int width, int height, float aspect, float scale, float metricScale);
    void NotifyViewChanged();
    void ResetTimers();
    // Saves the persistent data that were loaded; unless saveOnly, stops running and leaves the current screen.
    void Shutdown(bool saveOnly);
    bool IsRunning() const { return m_running; }
    // The program needs its installation: when the resource list cannot be read at the first frame, or an
    // essential screen cannot be entered, it stops (StopWithFailure) instead of showing an empty window.
    void SetRequiresInstallation(bool required) { m_requiresInstallation = required; }
    bool RequiresInstallation() const { return m_requiresInstallation; }
    // Shuts down as a close would and remembers that the program failed: the host ends with a non-zero status.
    void StopWithFailure();
    bool HasFailed() const { return m_failed; }
    void OnKey(int key);
    // The current top-level screen's OnPause (the window lost the player's attention); nothing without one.
    void PauseCurrentScreen();
    void SaveWindowRect(const int rect[4]);
    bool LoadWindowRect(int rect[4]);
    void ReloadLayouts();
    void RequestLayoutReload() { m_reloadRequested = true; }
    // Sound ids for the listed names (the list ends with a null pointer), in an array the caller frees with free();
    // none when any sound cannot be had. Every name is asked for, so the others load even when one is missing.
    uint32_t *LoadSounds(const char *name, ...);
    void OnResourceLoaded(Resource *resource);
    // The host's settings load (before the first frame); remembered so that a close before the first frame saves
    // the settings only when they were read.
    bool LoadSettings();
    // Saves the settings when they were read at some point (the host's close after the manager stopped).
    void SaveSettingsIfLoaded();
    // The data folder (scores, settings, progress) when the first frame found that nothing can be saved in it (a
    // read-only home, another user's folder); empty when it can be written. The game says so on its title.
    const StringDyn &GetUnwritableDataFolder() const { return m_unwritableDataFolder; }
    // The last save made during play (the game over saves the scores and the settings) that failed, with its cause
    // as the save found it (a full disk, a folder that cannot be written, an older scores file whose copy names are
    // all taken) and its file; a failure of none when the saves succeeded. The title says so until a later save
    // succeeds.
    void SetPlaySaveFailure(const SaveOutcome &outcome) { m_playSave = outcome; }
    const SaveOutcome &GetPlaySaveFailure() const { return m_playSave; }
    bool HasPlaySaveFailed() const { return m_playSave.Failed(); }
    // Whether a save during play left the settings unsaved because this run keeps a settings file it could not read
    // (Settings::KeepsUnreadFile): the title names that file, not the disk.
    void SetPlaySettingsRefused(bool refused) { m_playSettingsRefused = refused; }
    bool HasPlaySettingsRefused() const { return m_playSettingsRefused; }
    // Starts the wake-up sequence (a platform's resume event); nothing in this program calls it.
    void BeginWakeUp() { m_wakeUpCountdown = 4; }

    GameStates &GetStates() { return m_states; }
    FrameTimers &GetTimers() { return m_timers; }
    Input &GetInput() { return m_input; }
    Leaderboards *GetLeaderboards() const { return m_leaderboards; }
    SoundManager *GetSoundManager() const { return m_soundManager; }
    MusicManager *GetMusicManager() const { return m_musicManager; }
    Resources *GetResources() const { return m_resources; }
    Settings *GetSettings() const { return m_settings; }
    LocaleManager *GetLocaleManager() const { return m_localeManager; }
    Tutorials *GetTutorials() const { return m_tutorials; }
    Facebook *GetFacebook() const { return m_facebook; }
    double GetDeltaSeconds() const { return m_timers.GetDeltaSeconds(); }
    double GetDeltaMs() const { return m_timers.GetDeltaMs(); }
    float GetTotalSeconds() const { return m_totalSeconds; }
    uint32_t GetFramesDrawn() const { return m_framesDrawn; }
    int GetFixedStepFrames() const { return m_fixedStepFrames; }
    float GetAspect() const { return m_aspect; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    GameManager();
    ~GameManager();
    GameManager(const GameManager &) = delete;
    GameManager &operator=(const GameManager &) = delete;

    void LoadPersistentData();
    // Loads the locale table and names its file when no text could be read.
    void LoadLocale();
    // Finds out whether the data folder can be written; when not, says so in one line and keeps its name.
    void CheckDataFolder();
    void WakeUpStep();

    GameStates m_states;
    FrameTimers m_timers;
    Resources *m_resources;
    Settings *m_settings;
    LocaleManager *m_localeManager;
    Leaderboards *m_leaderboards;
    Tutorials *m_tutorials;
    Facebook *m_facebook;
    SoundManager *m_soundManager = nullptr;
    MusicManager *m_musicManager = nullptr;
    bool m_running = true;
    bool m_requiresInstallation = false;
    bool m_failed = false;
    Input m_input;
    float m_maxTimeStep = 1.0f / 60.0f;
    float m_scale = 0.0f;
    float m_aspect = 0.0f;
    int m_width = 0;
    int m_height = 0;
    float m_totalSeconds = 0.0f;
    int m_wakeUpCountdown = 0;
    Layout *m_wakeUpLayout = nullptr;
    uint32_t m_framesDrawn = 0;
    int m_fixedStepFrames = 0;
    bool m_reloadRequested = false;
    // What was read before the first frame; Shutdown writes back only these, so a close during start-up never
    // replaces the saved files with defaults.
    bool m_dataLoaded = false;
    bool m_settingsLoaded = false;
    StringDyn m_unwritableDataFolder;
    SaveOutcome m_playSave;
    bool m_playSettingsRefused = false;
};

} // namespace QV
