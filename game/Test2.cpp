// `Skimwing::Test2`, the in-game screen: loading its world, starting runs and stepping and drawing each frame.
#include "game/Test2.h"

#include "app/GameManager.h"
#include "app/LayoutPort.h"
#include "assets/Resources.h"
#include "audio/MusicManager.h"
#include "audio/Song.h"
#include "audio/SoundManager.h"
#include "foundation/Files.h"
#include "foundation/Locale.h"
#include "foundation/PathBuilder.h"
#include "foundation/Random.h"
#include "foundation/SafeFormat.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"
#include "game/AchievementHandler.h"
#include "game/Debris.h"
#include "game/InGameLayout.h"
#include "game/ParallaxBackground.h"
#include "game/Statistics.h"
#include "graphics/FloatingTexts.h"
#include "graphics/Image.h"
#include "graphics/Ral.h"
#include "graphics/RalMatrix.h"
#include "online/Facebook.h"
#include "online/Leaderboards.h"
#include "voxel/VoxelModel.h"
#include "voxel/VoxelSpace.h"

#include <new>

namespace Skimwing {

using QV::Vector3D;
using QV::Vector3Dui;

namespace {

// LoadColourStrip accepts a strip only when LoadColorStrip reports exactly this many colours; any
// other count is reported as an unusable file and fails Enter.
constexpr uint32_t ColourStripLength = 256;
// The moving-voxel capacity given to the Init of each of the four spaces.
constexpr uint32_t MaxMovingVoxels = 512;
// The same budget argument goes to the Draw of the terrain, the objects and the bird frame.
constexpr uint32_t DrawBudget = 11110;

// Init takes the total and chunk sizes, and SetScale takes the uniform scale. For example, the
// objects space is 320 voxels wide at scale 0.25, which spans 80 units, as wide as the terrain at
// scale 1.
struct SpaceInfo {
    Vector3Dui totalSize;
    Vector3Dui chunkSize;
    float scale;
};

// Indexed by the Space enum: terrain, objects, bird frame A, bird frame B. The order must match
// the enum.
const SpaceInfo Spaces[Test2::Space_Count] = {
    {Vector3Dui(80, 48, 8), Vector3Dui(16, 16, 8), 1.0f},
    {Vector3Dui(320, 112, 16), Vector3Dui(16, 16, 16), 0.25f},
    {Vector3Dui(16, 16, 1), Vector3Dui(16, 16, 1), 0.25f},
    {Vector3Dui(16, 16, 1), Vector3Dui(16, 16, 1), 0.25f},
};

// The top row of the background picture.
constexpr QV::Color4f SkyColour(0.36f, 0.72f, 1.0f, 1.0f);

// Indexed by the Sound_ values, so the order must match the enum. Enter hashes each name into the
// id that PlaySound plays.
const char *const SoundNames[Sound_Count] = {"bump1", "energyup", "coin", "flap", "checkpoint", "die", "explode"};

// Songs are addressed by these hashes for LoadSong, FindSong, Stop and Play.
const uint32_t SongIngame = QV::StringHash("ingame");
const uint32_t SongInvincible = QV::StringHash("invincible");
const int KeyOkay = 3; // key: okay (Enter)
const int KeyUp = 4;   // key: up (the wheel turned upwards)

// Hashes of the layout variables that Update reads each frame with GetVariableInt. The writes that
// clear them use the plain names.
const uint32_t InputBlockHash = QV::StringHash(InGameLayout::InputBlock);
const uint32_t PauseClickHash = QV::StringHash(InGameLayout::PauseClick);
const uint32_t PostClickHash = QV::StringHash(InGameLayout::PostClick);

} // namespace

// m_quality holds this starting level until the first ApplyQuality, which NewGame makes during
// Enter.
Test2::Test2(QV::GameState *options, QV::GameState *gameOver, QV::GameState *tryAgain)
    : QV::GameState(Id), m_statistics(&Statistics::Instance()), m_quality(QualityLevel{4, 7, true, false}) {
    // A null argument falls back to MakeChild. An id that MakeChild cannot make gives null and is
    // skipped below, so the children list can be shorter than three.
    QV::GameState *children[3] = {options ? options : MakeChild(OptionsId), gameOver ? gameOver : MakeChild(GameOverId),
                                  tryAgain ? tryAgain : MakeChild(TryAgainId)};
    for (QV::GameState *child : children)
        if (child)
            GetChildren().Add(child);
    // The achievement check is bound only when leaderboards exist at construction; otherwise none
    // is bound here.
    if (m_leaderboards)
        m_statistics->SetAchievementCheck(
            Statistics::AchievementCheck(m_leaderboards, &QV::Leaderboards::CheckAchievementRange));
    // The contact rules record pickups and hits in the shared statistics and call back into this
    // screen's ContactEffects overrides.
    m_contacts.SetStatistics(m_statistics);
    m_contacts.SetEffects(this);
}

// ReleaseWorld skips null members and nulls what it frees, so it works after Leave or after a
// partial Enter.
Test2::~Test2() {
    ReleaseWorld();
}

// A model found under a new pointer gets a reference before the old one is released. The same
// pointer is left alone, so repeated loads do not pile up references. A missing model keeps
// whatever was held before and makes the result false, but the loop still takes every later model.
bool Test2::LoadVoxelModels() {
    bool all = true;
    for (uint32_t i = 0; i < Model_Count; ++i) {
        QV::VoxelModel *model = m_resources->GetVoxelModel(GameModels[i].name);
        if (model && model != m_models[i]) {
            model->AddRef();
            if (m_models[i])
                m_models[i]->Release();
            m_models[i] = model;
        }
        all = all && model;
    }
    TagGameModels(m_models);
    return all;
}

// On a wrong count, the file is named by its full path in the resource folder.
bool Test2::LoadColourStrip(const char *file, QV::Color4b *&colours) {
    if (QV::LoadColorStrip(file, colours) == ColourStripLength)
        return true;
    const QV::StringDyn path(QV::PathBuilder::Instance().GetPath(file, QV::PathKind_Res));
    QV::ReportUnusableFile(path.c_str(), "colour strip", ": not a PNG of one row of colours");
    return false;
}

// Each failure returns false at once and leaves the earlier pieces in place. ReleaseWorld, run by
// Leave or the destructor, frees them. The layouts are loaded before NewGame so that its layout
// writes find the main layout.
bool Test2::Enter() {
    m_entered = true;
    // The screen needs every model: a missing one fails the entry like a missing sound.
    if (!LoadVoxelModels())
        return false;
    // Spaces are made in enum order. A space whose allocation or Init fails is deleted here; the
    // ones before it stay in m_spaces.
    for (uint32_t i = 0; i < Space_Count; ++i) {
        QV::VoxelSpace2 *space = new (std::nothrow) QV::VoxelSpace2();
        if (!space || !space->Init(Spaces[i].totalSize, Spaces[i].chunkSize, MaxMovingVoxels)) {
            delete space;
            return false;
        }
        space->SetScale(Vector3D<float>(Spaces[i].scale, Spaces[i].scale, Spaces[i].scale));
        m_spaces[i] = space;
    }
    m_spaces[Space_Terrain]->SetFlags(16);
    // Bird frame B is placed once per entry. Frame A is placed again by every NewGame, because a
    // death removes its voxels.
    m_spaces[Space_BirdB]->PlaceModel(*m_models[Model_BirdB], Vector3Dui(0, 0, 0), Vector3Dui(0, 0, 0));
    // The contacts get their spaces before installing their callbacks on them.
    m_contacts.SetSpaces(m_spaces[Space_Terrain], m_spaces[Space_Objects], m_spaces[Space_BirdA],
                         m_spaces[Space_BirdB]);
    m_contacts.InstallCallbacks();

    // If the hill strip fails, the tunnel strip is not attempted.
    if (!LoadColourStrip("hillcol1.png", m_hillColours) || !LoadColourStrip("tunnelcol1.png", m_tunnelColours))
        return false;
    m_course.SetModels(CourseModelsOf(m_models));
    m_course.SetSpaces(m_spaces[Space_Terrain], m_spaces[Space_Objects]);
    m_course.SetColourStrips(m_hillColours, m_tunnelColours);

    // A sound is missing only when the registry lacks it; without an audio device the run plays silently.
    for (uint32_t i = 0; i < Sound_Count; ++i) {
        const uint32_t id = QV::StringHash(SoundNames[i]);
        // Only a name absent from the resource registry fails the entry. LoadSound runs only when
        // a sound manager exists.
        if (!m_resources->Find(id, QV::ResourceKind_Sound))
            return false;
        if (m_soundManager)
            m_soundManager->LoadSound(id);
        // A zero id means not loaded, and PlaySound skips it.
        m_sounds[i] = id;
    }
    // Update and Draw go past the layouts only once this is set and the last space exists.
    m_soundsLoaded = true;

    if (!LoadLayouts(InGameLayout::EnterFile, InGameLayout::MainFile, InGameLayout::ExitFile, nullptr, nullptr))
        return false;
    // A failed allocation leaves the background null, and every use of it is guarded.
    m_background = new (std::nothrow) ParallaxBackground(*m_resources, true);
    NewGame();

    // Texts drift up and back, last 1.5 seconds, and are drawn at a fifth of their size with Y
    // flipped.
    m_texts = new (std::nothrow) QV::FloatingTexts(*m_resources, "font", 16);
    if (m_texts) {
        m_texts->scale = 0.2f;
        m_texts->velocity = Vector3D<float>(-10.0f, 25.0f, 0.0f);
        m_texts->life = 1.5f;
        m_texts->flipY = true;
    }
    if (m_musicManager) {
        m_ingameSong = m_musicManager->LoadSong(SongIngame);
        m_invincibleSong = m_musicManager->LoadSong(SongInvincible);
    }
    CreateDebrisPools();
    return QV::GameState::Enter();
}

// Runs from Leave and the destructor. After it, the gate in Update and Draw is closed, because
// m_soundsLoaded is false and the spaces are null.
void Test2::ReleaseWorld() {
    // The moving voxels go with their spaces; the debris pools outlive them.
    for (QV::VoxelSpace2 *&space : m_spaces) {
        delete space;
        space = nullptr;
    }
    // The contacts and the course must not keep pointers to the spaces just deleted.
    m_contacts.SetSpaces(nullptr, nullptr, nullptr, nullptr);
    m_course.SetSpaces(nullptr, nullptr);
    for (QV::VoxelModel *&model : m_models) {
        if (model)
            model->Release();
        model = nullptr;
    }
    delete m_texts;
    m_texts = nullptr;
    // The strips are freed as arrays, and the course drops its pointers to them at the same time.
    delete[] m_hillColours;
    m_hillColours = nullptr;
    delete[] m_tunnelColours;
    m_tunnelColours = nullptr;
    m_course.SetColourStrips(nullptr, nullptr);
    delete m_background;
    m_background = nullptr;
    for (uint32_t &sound : m_sounds)
        sound = 0;
    m_soundsLoaded = false;
}

// The world is freed before the base Leave, so the next Enter builds it all again.
void Test2::Leave() {
    ReleaseWorld();
    m_entered = false;
    QV::GameState::Leave();
}

// Without settings, level 4 is used. Update also calls this every frame while a child is open, so
// quality changes made in the in-game options apply at once.
void Test2::ApplyQuality() {
    m_quality = QualityFromSetting(m_settings ? m_settings->GetValue("quality").ToInt() : 4);
    m_course.SetQuality(m_quality.decorationMask, m_quality.grass);
}

// WaitingNoBird is 1 only while waiting after a death.
void Test2::SetWaiting(bool waiting) {
    m_waiting = waiting;
    if (QV::Layout *main = GetLayout(QV::GameStateLayout_Main)) {
        QV::LayoutPort *port = QV::GetLayoutPort();
        port->SetVariableInt(main, InGameLayout::Waiting, waiting ? 1 : 0);
        port->SetVariableInt(main, InGameLayout::WaitingNoBird, waiting && m_statistics->IsDead() ? 1 : 0);
    }
}

// Voxel callbacks are off while the spaces are cleared and the bird placed, so those changes reach
// no contact rule. They are turned back on at the end.
void Test2::NewGame() {
    m_flight.NewGame();
    ApplyQuality();
    UpdateAchievementPanel();
    // A setting outside 0..2 becomes 1. For example, a stored 5 plays at difficulty 1.
    int difficulty = m_settings ? m_settings->GetValue("difficulty").ToInt() : 1;
    if (difficulty < 0 || difficulty > 2)
        difficulty = 1;
    m_difficulty = uint32_t(difficulty);
    for (QV::VoxelSpace2 *space : m_spaces)
        if (space)
            space->SetCallbacksEnabled(false);
    m_contacts.ResetCooldowns();
    if (m_spaces[Space_Terrain]) {
        m_spaces[Space_Terrain]->Clear();
        m_spaces[Space_Objects]->Clear();
        m_spaces[Space_BirdA]->Clear();
        if (m_models[Model_BirdA])
            m_spaces[Space_BirdA]->PlaceModel(*m_models[Model_BirdA], Vector3Dui(0, 0, 0), Vector3Dui(0, 0, 0));
    }
    // Resetting the statistics also clears the restart flag that Update tests, so a restart starts
    // one run only.
    m_statistics->Reset();
    m_course.NewRun(m_difficulty);
    // The first segments are built only when the terrain space exists.
    if (m_spaces[Space_Terrain])
        m_course.NextSegments();

    // The layout returns to its start: waiting, score "0", no pulse or flash, and both energy bars
    // at the reset energy.
    if (QV::Layout *main = GetLayout(QV::GameStateLayout_Main)) {
        QV::LayoutPort *port = QV::GetLayoutPort();
        port->SetVariableInt(main, InGameLayout::Waiting, 1);
        port->SetVariableInt(main, InGameLayout::WaitingNoBird, 0);
        port->SetVariableText(main, InGameLayout::Score, "0");
        port->SetVariableInt(main, InGameLayout::ScorePulse, 0);
        port->SetVariableInt(main, InGameLayout::HurtFlash, 0);
        port->SetVariableFloat(main, InGameLayout::Energy, m_statistics->GetEnergy());
        port->SetVariableFloat(main, InGameLayout::EnergyShown, m_statistics->GetEnergy());
    }
    // A new run waits for the first press before anything moves.
    m_waiting = true;
    for (QV::VoxelSpace2 *space : m_spaces)
        if (space)
            space->SetCallbacksEnabled(true);
    if (m_background)
        m_background->Reset();
    // A growth under way ends with its run: "invincible" stops and "ingame" is back at its full level.
    ApplyMusicStep(m_growthMusic.End());
}

void Test2::UpdateAchievementPanel() {
    QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
    if (!main)
        return;
    AchievementHandler::FillPanel(main, m_leaderboards, m_localeManager);
}

// A pause puts the run into waiting, so a fresh press is needed to resume.
void Test2::OnPause() {
    SetWaiting(true);
    QV::GameState::OnPause();
}

void Test2::ApplyGrowthMusic() {
    ApplyMusicStep(m_growthMusic.Update(m_statistics->IsGrowing(), m_statistics->GetSize()));
}

// The order is stop, set both base volumes, then start, with ApplyVolumes last so the new levels
// are heard. Nothing happens when the step reports no change.
void Test2::ApplyMusicStep(const GrowthMusic::Step &step) {
    if (!step.changed || !m_musicManager)
        return;
    if (step.stopInvincible)
        m_musicManager->Stop(SongInvincible, true);
    // The cross-fade sets the songs' mix levels; the manager then applies each as level x music volume.
    if (QV::Song *song = m_musicManager->FindSong(SongInvincible))
        song->SetBaseVolume(step.invincibleVolume);
    if (QV::Song *song = m_musicManager->FindSong(SongIngame))
        song->SetBaseVolume(step.ingameVolume);
    if (step.startInvincible)
        m_musicManager->Play(SongInvincible);
    m_musicManager->ApplyVolumes();
}

void Test2::Update() {
    const float dt = m_dt;
    // Read before the layouts see the frame's input (they may consume the key).
    bool held = false;
    if (m_input) {
        QV::InputPointer *pointer = m_input->GetPointer(0);
        const int key = m_input->GetKey();
        // Held means a pointer that went down this frame, or key 3 or 4 pressed.
        held = (pointer && pointer->WasDownThisFrame()) || key == KeyOkay || key == KeyUp;
    }
    QV::GameState::Update();
    // The last space is bird B, which is made last in Enter, so this means every space exists.
    if (!m_spaces[Space_Count - 1] || !m_soundsLoaded)
        return; // a screen whose entry did not complete only runs its layouts

    QV::LayoutPort *port = QV::GetLayoutPort();
    QV::Layout *main = GetLayout(QV::GameStateLayout_Main);
    if (main) {
        // The score is at most MaxScore, nine digits, which fits in m_text.
        QV::SafeFormat(m_text, sizeof(m_text), "%u", m_statistics->GetScore());
        port->SetVariableText(main, InGameLayout::Score, m_text);
        port->SetVariableFloat(main, InGameLayout::Energy, m_statistics->GetEnergy());
        // Growth is clamped only from above. Size 1 gives 1.5, which shows as 1; size 3 shows as
        // -0.5.
        const float growth = 2.5f - m_statistics->GetSize();
        port->SetVariableFloat(main, InGameLayout::Growth, growth < 1.0f ? growth : 1.0f);
    }
    // Score achievements are checked every frame, before a restart can reset the score.
    m_statistics->CheckScoreAchievements();

    if (m_statistics->GetRestart()) {
        NewGame();
        return;
    }
    m_contacts.UpdateCooldowns(dt);
    // The pause click is cleared first so it fires once. The run then waits and the options child
    // opens.
    if (main && port->GetVariableInt(main, PauseClickHash) != 0) {
        port->SetVariableInt(main, InGameLayout::PauseClick, 0);
        SetWaiting(true);
        UpdateAchievementPanel();
        GetChildren().ChangeTo(OptionsId);
    }
    m_flight.playTime += dt;
    m_flight.UpdateCameraSwing(dt, m_statistics->GetSize());

    QV::GameStates &children = GetChildren();
    // While a child is shown or about to switch, the run stands still. Only the debris moves, and
    // only outside waiting.
    if (children.GetCurrent() || children.GetNext() || children.IsSwitchPending()) {
        if (!m_waiting)
            m_contacts.UpdateDebris(dt);
        ApplyQuality();
        return;
    }
    // Posting sends the last achievement and puts the run into waiting.
    if (main && port->GetVariableInt(main, PostClickHash) != 0) {
        port->SetVariableInt(main, InGameLayout::PostClick, 0);
        SetWaiting(true);
        AchievementHandler::Instance().PostLast(m_facebook);
        return;
    }
    if (m_facebook)
        m_facebook->ResetPending();
    if (m_waiting) {
        // Waiting ends only on a press while InputBlock is 0. That press is still held below, so
        // it also reaches Physics in the same frame.
        if (!held || (main && port->GetVariableInt(main, InputBlockHash) != 0))
            return;
        SetWaiting(false);
    }

    m_flight.UpdateShake(m_contacts.GetCooldown(Sound_Explode));
    if (m_texts)
        m_texts->Update(dt);

    // UpdateDeath returns bit flags. On an explosion, the die sound plays with a 5-second cooldown
    // and bird frame A loses its voxels.
    const uint32_t death = m_flight.UpdateDeath(dt, m_statistics->IsDead());
    if (death & Flight::Death_Explode) {
        m_contacts.PlaySoundCooled(Sound_Die, 5.0f);
        m_spaces[Space_BirdA]->RemoveAll();
    }
    if (death & Flight::Death_GameOver) {
        // Not while this screen is being left: a game over that could not be shown has sent the player on.
        if (!m_gameManager->GetStates().IsSwitchPending())
            children.ChangeTo(GameOverId);
        return;
    }
    const bool alive = !m_statistics->IsDead();
    // Physics returns true for a flap, and its sound has no cooldown.
    if (m_flight.Physics(dt, held, alive))
        m_contacts.PlaySoundCooled(Sound_Flap, 0.0f);
    if (m_leaderboards)
        m_leaderboards->ProcessAnnouncements();
    float speedFactor = 1.0f;
    // Growth, forward speed and the growth music advance only while alive. When dead, speedFactor
    // stays 1.
    if (alive) {
        m_statistics->UpdateSize(dt);
        speedFactor = m_flight.Advance(dt, m_statistics->GetSize());
        ApplyGrowthMusic();
    }
    m_flight.UpdateCameraHeight(dt);
    // One scroll moves the terrain by one chunk of 16 units. The objects space at quarter scale
    // moves four chunks of 16 voxels, which is also 16 units. The texts, drawn in that quarter
    // scale, move back by 64.
    if (m_flight.Scroll()) {
        m_spaces[Space_Terrain]->ShiftChunksLeft(true);
        for (int i = 0; i < 4; ++i)
            m_spaces[Space_Objects]->ShiftChunksLeft(true);
        m_course.NextSegments();
        if (m_texts)
            m_texts->Translate(Vector3D<float>(-64.0f, 0.0f, 0.0f));
    }
    if (alive) {
        const float size = m_statistics->GetSize();
        // The carve radii grow with the bird's size.
        m_spaces[Space_Terrain]->Carve(m_flight.TerrainCarvePosition(), Flight::TerrainCarveRadius(size), true);
        m_spaces[Space_Objects]->Carve(m_flight.ObjectCarvePosition(), Flight::ObjectCarveRadius(size), true);
        if (m_background)
            m_background->Update(0.06f * speedFactor * dt);
    }
    // The debris keeps moving during the death sequence too.
    m_contacts.UpdateDebris(dt);
}

void Test2::Draw() {
    // An incomplete entry draws only the layouts, through the base Draw below.
    if (m_spaces[Space_Count - 1] && m_soundsLoaded) {
        QV::LayoutPort *port = QV::GetLayoutPort();
        // Used when there is no main layout: 960 by 540.
        float view[4] = {0.0f, 0.0f, 960.0f, 540.0f};
        if (QV::Layout *main = GetLayout(QV::GameStateLayout_Main))
            port->GetViewArea(main, view);
        namespace RAL = QV::RAL;
        // The background leaves a strip above it while the camera is high: it shows the sky's own colour.
        RAL::SetClearColor(SkyColour.r, SkyColour.g, SkyColour.b, SkyColour.a);
        RAL::Clear(RAL::ClearFlags::Color);
        // The clear colour is put back to transparent black after the sky clear.
        RAL::SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        RAL::SetMatrixMode(RAL::MatrixMode::Projection);
        RAL::LoadIdentity();
        const float width = view[2] - view[0];
        const float height = view[3] - view[1];
        // A zero-height view passes an aspect of 0 instead of dividing by zero.
        RAL::Perspective(width, height, 52.5f, 1.0f, 100.0f, height > 0.0f ? width / height : 0.0f);
        RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
        RAL::LoadIdentity();

        const Vector3D<float> t = m_flight.ViewTranslation();
        RAL::Translate(t.x, t.y, t.z);
        if (m_flight.swing > 0.001f)
            RAL::Rotate(m_flight.swing, 0.0f, 1.0f, 0.0f, false);
        RAL::Enable(RAL::Capability::DepthTest);
        RAL::Enable(RAL::Capability::Fog);
        const Vector3D<float> camera = m_flight.DrawCamera();

        RAL::PushMatrix();
        RAL::Translate(0.0f, 0.0f, 4.0f);
        m_spaces[Space_Terrain]->Draw(camera, Vector3Dui(64, 32, 16), DrawBudget);
        RAL::PopMatrix();

        // This quarter scale stays in force for the objects, the texts and the bird. The camera is
        // multiplied by 4 to give it in object voxels, and the 32 in z equals 8 terrain units.
        RAL::Scale(0.25f, 0.25f, 0.25f);
        RAL::PushMatrix();
        RAL::Translate(0.0f, 0.0f, 32.0f);
        m_spaces[Space_Objects]->Draw(Vector3D<float>(4.0f * camera.x, 4.0f * camera.y, 4.0f * camera.z),
                                      Vector3Dui(256, 128, 64), DrawBudget);
        RAL::Disable(RAL::Capability::Fog);
        RAL::PopMatrix();
        // Captured after the objects' pop, this holds the view and the quarter scale but none of
        // the bird's transforms. The texts reload it below.
        float textView[16];
        const float *m = RAL::GetMatrix(RAL::MatrixMode::ModelView);
        for (int i = 0; i < 16; ++i)
            textView[i] = m[i];

        const float size = m_statistics->GetSize();
        // The bird is scaled by size and tilted by twice its smoothed vertical speed, both about
        // the pivot (7, 5) inside its model.
        RAL::Translate(m_flight.bird.x, m_flight.bird.y, m_flight.bird.z);
        RAL::Translate(7.0f, 5.0f, 0.0f);
        RAL::Scale(size, size, size);
        RAL::Rotate(2.0f * m_flight.smoothedVerticalSpeed, 0.0f, 0.0f, 1.0f, false);
        RAL::Translate(-7.0f, -5.0f, 0.0f);
        // The two bird frames alternate as the flight model chooses.
        QV::VoxelSpace2 *bird = m_flight.ShowsFrameA() ? m_spaces[Space_BirdA] : m_spaces[Space_BirdB];
        bird->Draw(Vector3D<float>(0.0f, 0.0f, 0.0f), Vector3Dui(32, 32, 32), DrawBudget);

        if (m_background)
            m_background->Draw(m_flight.BackgroundOffset(), m_quality.lightOverlay);

        // Texts are drawn over everything with alpha blending, and only when there are any.
        if (m_texts && m_texts->GetCount()) {
            RAL::Disable(RAL::Capability::DepthTest);
            RAL::Enable(RAL::Capability::Blend);
            RAL::SetBlendFunc(RAL::BlendFactor::SrcAlpha, RAL::BlendFactor::OneMinusSrcAlpha);
            RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
            RAL::LoadMatrix(textView);
            m_texts->translation = m_flight.TextOrigin();
            m_texts->Draw();
        }
        // The layouts draw flat on top: no depth test, and their quads face either way.
        RAL::Disable(RAL::Capability::DepthTest);
        RAL::Disable(RAL::Capability::CullFace);
    }
    // Runs even when the world is not built, so the layouts always draw.
    QV::GameState::Draw();
}

// Out-of-range indices, unloaded ids and a missing sound manager are all ignored.
void Test2::PlaySound(uint32_t index) {
    if (m_soundManager && index < Sound_Count && m_sounds[index])
        m_soundManager->Play(m_sounds[index]);
}

// When the pool gives no entry, the text is dropped. The size multiplies the pool's scale: a
// factor of 1.5 gives 0.2 × 1.5 = 0.3.
void Test2::ShowText(const char *text, const Vector3D<float> &position, float sizeFactor, const QV::Color4f *colour) {
    if (!m_texts)
        return;
    QV::FloatingText *entry = m_texts->Add(text, position);
    if (!entry)
        return;
    entry->scale = m_texts->scale * sizeFactor;
    // A colour keeps the pool's alpha, so the text stays opaque until its last half second like the others.
    if (colour)
        entry->color = QV::Color4f(colour->r, colour->g, colour->b, m_texts->color.a);
}

const char *Test2::GetCheckpointText() {
    // Without a locale manager, the text is just "%u".
    return m_localeManager ? m_localeManager->GetByName("checkpoint").c_str() : "%u";
}

} // namespace Skimwing
