// `Skimwing::Test2`, the in-game screen (state id 7): owns the voxel world of a run (terrain, objects and the two
// bird frames), the twelve models, the colour strips, sounds and songs, the parallax background and the floating
// texts; starts runs, steps them every frame through the course generator, the flight model and the contact rules,
// draws the scene under its layouts and opens its children (in-game options, game over, try again).
#pragma once

#include "app/GameState.h"
#include "foundation/Color4b.h"
#include "game/Contacts.h"
#include "game/CourseGenerator.h"
#include "game/Flight.h"
#include "game/GameTables.h"

#include <cstdint>

namespace QV {
class FloatingTexts;
class VoxelModel;
class VoxelSpace2;
} // namespace QV

namespace Skimwing {

class ParallaxBackground;
class Statistics;

class Test2 : public QV::GameState, private ContactEffects {
public:
    static constexpr int Id = 7;
    // Ids of the children.
    static constexpr int OptionsId = 2;
    static constexpr int GameOverId = 5;
    static constexpr int TryAgainId = 6;

    enum Space : uint32_t { Space_Terrain, Space_Objects, Space_BirdA, Space_BirdB, Space_Count };

    // Registers the in-game options, the game-over and the try-again screens as its children, in this order and
    // owned from here on. A null one is made by MakeChild (the game's own screens).
    explicit Test2(QV::GameState *options = nullptr, QV::GameState *gameOver = nullptr,
                   QV::GameState *tryAgain = nullptr);
    ~Test2() override;

    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Draw() override;
    void OnPause() override;

    // A new run: the course from its seed, the bird and camera at their start, the statistics reset.
    void NewGame();
    // Reads the "quality" setting into the quality level.
    void ApplyQuality();
    // Loads the twelve models and tags their voxels; false when any is missing.
    bool LoadVoxelModels();
    // One colour strip of the course, of the length the course needs; a missing or damaged file is named.
    bool LoadColourStrip(const char *file, QV::Color4b *&colours);
    // The in-game panel: the next three achievements still to reach.
    void UpdateAchievementPanel();

    // State for tests and tools.
    const Flight &GetFlight() const { return m_flight; }
    Flight &GetFlight() { return m_flight; }
    const QualityLevel &GetQuality() const { return m_quality; }
    uint32_t GetDifficulty() const { return m_difficulty; }
    bool IsWaiting() const { return m_waiting; }
    QV::VoxelSpace2 *GetSpace(uint32_t space) const { return space < Space_Count ? m_spaces[space] : nullptr; }
    Contacts &GetContacts() { return m_contacts; }
    CourseGenerator &GetCourse() { return m_course; }
    QV::FloatingTexts *GetTexts() const { return m_texts; }

private:
    // The game's own child screen with that id (none when the game does not have it).
    static QV::GameState *MakeChild(int id);

    void ReleaseWorld();
    void SetWaiting(bool waiting);
    void ApplyGrowthMusic();
    void ApplyMusicStep(const GrowthMusic::Step &step);

    // ContactEffects
    void PlaySound(uint32_t index) override;
    void ShowText(const char *text, const QV::Vector3D<float> &position, float sizeFactor,
                  const QV::Color4f *colour) override;
    const char *GetCheckpointText() override;

    Statistics *m_statistics;
    QV::VoxelModel *m_models[Model_Count] = {};
    QV::VoxelSpace2 *m_spaces[Space_Count] = {};
    QV::Color4b *m_hillColours = nullptr;
    QV::Color4b *m_tunnelColours = nullptr;
    uint32_t m_sounds[Sound_Count] = {};
    bool m_soundsLoaded = false;
    uint32_t m_ingameSong = 0;
    uint32_t m_invincibleSong = 0;
    ParallaxBackground *m_background = nullptr;
    QV::FloatingTexts *m_texts = nullptr;
    CourseGenerator m_course;
    Flight m_flight;
    Contacts m_contacts;
    GrowthMusic m_growthMusic;
    QualityLevel m_quality;
    uint32_t m_difficulty = 1;
    bool m_waiting = true;
    bool m_entered = false;
    char m_text[48] = {};
};

} // namespace Skimwing
