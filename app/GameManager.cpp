// `QV::GameManager`: start-up and shutdown, the per-frame update and render, resizes, keys and the locale reload.
#include "app/GameManager.h"

#include "app/AppHooks.h"
#include "app/LayoutPort.h"
#include "app/Tutorials.h"
#include "assets/Resources.h"
#include "audio/Movie.h"
#include "audio/MusicManager.h"
#include "audio/SoundManager.h"
#include "foundation/AppIdentity.h"
#include "foundation/Conditions.h"
#include "foundation/Connectivity.h"
#include "foundation/Desktop.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/PathBuilder.h"
#include "foundation/Random.h"
#include "foundation/ScreenMetrics.h"
#include "foundation/Settings.h"
#include "graphics/Ral.h"
#include "graphics/Viewport.h"
#include "online/Facebook.h"
#include "platform/Clock.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace QV {

namespace {

const char *const WindowKeys[4] = {"window_left", "window_top", "window_right", "window_bottom"};

void ReloadLayoutsOnLanguage(GameManager *gameManager) {
    if (gameManager)
        gameManager->RequestLayoutReload();
}

} // namespace

GameManager *GameManager::Instance() {
    // The game's settings hook must be in place before anything creates the settings: their constructor calls it.
    static const bool hooked = (Settings::SetRegisterHook(AppRegisterSettings), true);
    (void)hooked;
    static GameManager instance;
    return &instance;
}

GameManager::GameManager()
    : m_states(nullptr), m_resources(Resources::Instance()), m_settings(&Settings::Instance()),
      m_localeManager(&LocaleManager::Instance()), m_leaderboards(GetLayoutPort()->CreateLeaderboards(m_settings)),
      m_tutorials(Tutorials::GetInstance()), m_facebook(&Facebook::Instance()), m_input(m_settings) {
    m_localeManager->SetGameManager(this);
    m_settings->SetGameManager(this);
    LocaleManager::SetReloadLayoutsHook(ReloadLayoutsOnLanguage);
    GlobalRandom.SeedFromTime();
    m_soundManager = new (std::nothrow) SoundManager();
    if (m_soundManager) {
        m_soundManager->Init();
        m_soundManager->SetMasterVolume(1.0f);
    }
    m_musicManager = new (std::nothrow) MusicManager();
    if (m_musicManager) {
        m_musicManager->Init();
        m_musicManager->SetMasterVolume(1.0f);
    }
    ResetTimers();
    for (const char *key : WindowKeys)
        m_settings->Register(key, "");
    m_resources->SetFirstLoadCallback(Closure_1<Resource *>(this, &GameManager::OnResourceLoaded));
}

GameManager::~GameManager() {
    m_resources->SetFirstLoadCallback(Closure_1<Resource *>());
    m_settings->SetGameManager(nullptr);
    m_localeManager->SetGameManager(nullptr);
    LocaleManager::SetReloadLayoutsHook(nullptr);
    SetScreenSleepAllowed(1);
    m_states.DeleteAll();
    if (m_wakeUpLayout)
        GetLayoutPort()->Delete(m_wakeUpLayout);
    m_wakeUpLayout = nullptr;
    delete m_musicManager;
    m_musicManager = nullptr;
    delete m_soundManager;
    m_soundManager = nullptr;
    GetLayoutPort()->DeleteLeaderboards(m_leaderboards);
    m_leaderboards = nullptr;
}

void GameManager::AddState(GameState *screen) {
    if (m_states.Add(screen))
        m_states.SetFirst(screen);
}

GameState *GameManager::ChangeState(int id) {
    return m_states.ChangeTo(id);
}

void GameManager::ResetTimers() {
    m_timers.Reset();
    m_fixedStepFrames = 3;
}

void GameManager::LoadPersistentData() {
    if (m_settings->Load())
        m_settingsLoaded = true;
    LoadLocale();
    m_tutorials->Load();
    m_input.LoadBindings();
    LayoutPort *port = GetLayoutPort();
    port->LoadLeaderboards(m_leaderboards);
    port->InitLeaderboards(m_leaderboards);
    m_dataLoaded = true;
    m_settingsLoaded = true;
    CheckDataFolder();
}

void GameManager::CheckDataFolder() {
    const StringDyn &folder = PathBuilder::Instance().GetFolder(PathKind_Dat);
    if (IsFolderWritable(folder.c_str())) {
        m_unwritableDataFolder.Clear();
        return;
    }
    // The game runs on: what was read stays in use, and every save at the end fails quietly.
    m_unwritableDataFolder.AssignString(folder);
    std::fprintf(stderr, "%s: Scores and settings cannot be saved: %s is not writable\n", AppIdentity.displayName,
                 folder.c_str());
}

void GameManager::LoadLocale() {
    StringDyn base(PathBuilder::Instance().GetPath("locale.xml", PathKind_Res));
    if (m_localeManager->LoadFrom(base.c_str()))
        return;
    // Neither the chosen language nor the English fallback could be read: every text would stay empty. The
    // fallback's file is the one named.
    StringDyn english(base);
    english.SetLength(english.GetLength() - 4);
    english.Append("_en.xml");
    ReportUnusableFile(english.c_str(), "locale", "", ": every text stays empty");
}

bool GameManager::LoadSettings() {
    const bool ok = m_settings->Load();
    if (ok)
        m_settingsLoaded = true;
    return ok;
}

void GameManager::SaveSettingsIfLoaded() {
    if (m_settingsLoaded)
        m_settings->Save();
}

void GameManager::Update() {
    m_maxTimeStep = 0.05f;
    if (m_wakeUpCountdown != 0)
        return;
    if (m_framesDrawn == 0) {
        // The resource list was read when the window got its size; the reason it failed is already printed.
        if (m_requiresInstallation && !m_resources->LoadList()) {
            StopWithFailure();
            return;
        }
        LoadPersistentData();
    }
    m_input.BeginFrame();
    m_timers.TickUpdate();
    if (m_musicManager)
        m_musicManager->Update();
    if (m_soundManager)
        m_soundManager->Update();
    if (m_reloadRequested) {
        m_reloadRequested = false;
        ReloadLayouts();
    }
    // Total seconds follow the clock; the fixed step after a reset only hides the stall from the screens.
    float dt = float(m_timers.GetDeltaSeconds());
    m_totalSeconds += dt;
    if (m_fixedStepFrames > 0) {
        --m_fixedStepFrames;
        dt = 1.0f / 120.0f;
    }
    m_tutorials->Update(dt, &m_input, nullptr);
    if (dt > m_maxTimeStep)
        dt = m_maxTimeStep;
    m_states.Update(dt, nullptr);
    if (m_states.ProcessSwitch(dt, m_resources, m_soundManager, m_musicManager)) {
        ResetTimers();
        m_states.Update(dt, nullptr);
    }
    m_input.EndFrame();
}

void GameManager::Render() {
    if (IsMoviePlaying())
        return;
    RAL::Clear(RAL::ClearFlags::All);
    if (m_wakeUpCountdown != 0) {
        WakeUpStep();
    } else if (m_states.Draw()) {
        ++m_framesDrawn;
    }
    m_timers.TickRender();
    PresentFrame();
    Platform::SleepMilliseconds(FrameLimiterSleepMs(m_timers.GetFrameMs()));
    // The system's sleep is exact to microseconds, so the fraction the truncation drops would be lost and frames
    // would run 15.6 to 16.6 ms apart (about 62 per second): the frame sleeps on to the full 16.6 ms, measured anew
    // after the whole milliseconds. A frame after a reset counts as a whole frame and gets no rest either.
    Platform::SleepMicroseconds(FrameLimiterRestUs(m_timers.GetFrameMs()));
}

void GameManager::WakeUpStep() {
    LayoutPort *port = GetLayoutPort();
    if (m_wakeUpCountdown >= 3) {
        ResetOnlineState();
        if (m_wakeUpCountdown == 4 && !m_wakeUpLayout && m_framesDrawn > 4) {
            m_wakeUpLayout = port->LoadFile("layout_wakeup.xml", m_soundManager, m_musicManager, m_leaderboards);
            if (m_wakeUpLayout)
                RAL::ResetState();
        }
        if (m_wakeUpLayout) {
            port->Update(m_wakeUpLayout, 1.0f / 60.0f, nullptr);
            port->Draw(m_wakeUpLayout);
        }
    } else if (m_wakeUpCountdown == 2) {
        RAL::ResetState();
        if (m_soundManager)
            m_soundManager->Resume();
        if (m_musicManager)
            m_musicManager->Resume();
        m_resources->RestoreAll();
        if (GameState *current = m_states.GetCurrent()) {
            current->OnResume();
            NotifyViewChanged();
        }
        m_timers.Reset();
        ResetTimers();
    } else if (m_wakeUpCountdown == 1 && m_wakeUpLayout) {
        port->Delete(m_wakeUpLayout);
        m_wakeUpLayout = nullptr;
    }
    --m_wakeUpCountdown;
}

void GameManager::Resize(int width, int height, float aspect, float scale, float metricScale) {
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    const int oldAspectClass = GetAspectClass();
    const int oldSizeClass = GetSizeClass();
    // Layouts fit the game's own design aspect whatever the host asked for.
    aspect = AppIdentity.designAspect;
    ScreenMetrics &metrics = g_ScreenMetrics;
    metrics.metricScale = metricScale;
    metrics.windowWidth = width;
    metrics.windowHeight = height;
    metrics.designWidth = float(width);
    metrics.designHeight = float(height);
    metrics.aspectWidth = float(width) / metricScale;
    metrics.aspectHeight = float(height) / metricScale;
    const int aspectClass = GetAspectClass();
    const float r = GetAspectRatioOfClass(aspectClass);
    if (float(width) > float(height) * r)
        metrics.designWidth = float(height) * r;
    else
        metrics.designHeight = float(width) / r;
    metrics.designWidth /= metricScale;
    metrics.designHeight /= metricScale;
    metrics.sizeMetric = width > height ? width : height;
    m_scale = scale;
    m_aspect = aspect;
    m_width = width;
    m_height = height;
    if (aspectClass != oldAspectClass || GetSizeClass() != oldSizeClass)
        ReloadLayouts();
    RAL::SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    UpdateViewport(aspect, false);
    m_resources->LoadList();
    if (m_states.GetCurrent())
        NotifyViewChanged();
}

void GameManager::NotifyViewChanged() {
    GameState *current = m_states.GetCurrent();
    if (!current)
        return;
    UpdateViewport(m_aspect, current->FitsScreenAspect());
    current->OnViewChanged(m_width, m_height, m_aspect, m_scale);
}

void GameManager::StopWithFailure() {
    m_failed = true;
    Shutdown(false);
}

void GameManager::Shutdown(bool saveOnly) {
    if (!m_running)
        return;
    if (!saveOnly)
        m_running = false;
    if (m_dataLoaded) {
        AppSave();
        m_input.SaveBindings();
        m_tutorials->Save();
        m_settings->Save();
        GetLayoutPort()->SaveLeaderboards(m_leaderboards);
    } else if (m_settingsLoaded) {
        m_settings->Save();
    }
    if (!saveOnly) {
        m_states.Clear();
        SetScreenSleepAllowed(1);
    }
}

void GameManager::OnKey(int key) {
    if (key != 0) {
        for (GameState *screen = m_states.GetInnermost(); screen; screen = screen->GetParent())
            if (screen->OnKey(&key))
                break;
    }
    m_input.SetKey(key);
}

void GameManager::PauseCurrentScreen() {
    if (GameState *current = m_states.GetCurrent())
        current->OnPause();
}

void GameManager::SaveWindowRect(const int rect[4]) {
    for (int i = 0; i < 4; ++i)
        m_settings->SetInt(WindowKeys[i], rect[i]);
}

bool GameManager::LoadWindowRect(int rect[4]) {
    for (int i = 0; i < 4; ++i) {
        const StringDyn &text = m_settings->GetValue(WindowKeys[i]);
        if (text.GetLength() == 0)
            return false;
        rect[i] = text.ToInt();
    }
    return true;
}

void GameManager::ReloadLayouts() {
    GameState *current = m_states.GetCurrent();
    if (!current)
        return;
    current->ReloadLayouts();
    m_tutorials->ReloadLayout();
}

uint32_t *GameManager::LoadSounds(const char *name, ...) {
    unsigned count = 0;
    va_list ap;
    va_start(ap, name);
    for (const char *n = name; n; n = va_arg(ap, const char *))
        ++count;
    va_end(ap);
    // At least one slot, so an empty list still gives the caller an array of its own rather than null.
    uint32_t *ids = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (count ? count : 1)));
    if (!ids)
        return nullptr;
    bool ok = m_soundManager != nullptr || count == 0;
    // Every name is asked for, also after a missing one: the sounds that are there load (and stay listed by the
    // sound manager), and the registry reports each entry that fails to load, not only the first.
    if (m_soundManager) {
        va_start(ap, name);
        unsigned i = 0;
        for (const char *n = name; n; n = va_arg(ap, const char *), ++i) {
            ids[i] = m_soundManager->LoadSoundByName(n);
            ok = ok && ids[i] != 0;
        }
        va_end(ap);
    }
    if (!ok) {
        free(ids);
        return nullptr;
    }
    return ids;
}

void GameManager::OnResourceLoaded(Resource *) {
    if (m_musicManager)
        m_musicManager->Update();
}

} // namespace QV
