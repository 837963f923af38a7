// `Skimwing::Contacts`: what a touch means. The bird carves a sphere out of the terrain and the object space every
// frame; each removed voxel is offered to one of the removal callbacks here, which decide by the voxel's tag (a coin,
// a flower, a mushroom, a checkpoint, a bomb, plain terrain), change the run statistics, ask for sounds and floating
// texts through the screen, and throw debris. The bomb blast and the debris ageing live here too. The in-game screen
// installs the callbacks on its spaces and implements ContactEffects; tests use stand-ins.
#pragma once

#include "foundation/MathUtil.h"
#include "voxel/VoxelSpace.h"

#include <cstdint>

namespace Skimwing {

class Statistics;

// The screen's side: sounds and texts.
class ContactEffects {
public:
    virtual ~ContactEffects() = default;
    // Plays sound index (0 "bump1", 1 "energyup", 2 "coin", 3 "flap", 4 "checkpoint", 5 "die", 6 "explode").
    virtual void PlaySound(uint32_t index) = 0;
    // A floating text at a position in object units; sizeFactor 1 or 0.5 of the default size; colour null keeps
    // the default.
    virtual void ShowText(const char *text, const QV::Vector3D<float> &position, float sizeFactor,
                          const QV::Color4f *colour) = 0;
    // The locale text "checkpoint", used as a format with the checkpoint count.
    virtual const char *GetCheckpointText() = 0;
};

enum SoundIndex : uint32_t {
    Sound_Bump,
    Sound_EnergyUp,
    Sound_Coin,
    Sound_Flap,
    Sound_Checkpoint,
    Sound_Die,
    Sound_Explode,
    Sound_Count
};

class Contacts {
public:
    Contacts() { ResetCooldowns(); }
    ~Contacts();
    Contacts(const Contacts &) = delete;
    Contacts &operator=(const Contacts &) = delete;

    // The spaces (terrain, objects, the first bird frame and the second), the statistics and the effects; none owned.
    void SetSpaces(QV::VoxelSpace2 *terrain, QV::VoxelSpace2 *objects, QV::VoxelSpace2 *bird,
                   QV::VoxelSpace2 *birdFrameB);
    void SetStatistics(Statistics *statistics) { m_statistics = statistics; }
    void SetEffects(ContactEffects *effects) { m_effects = effects; }
    // Installs the three removal callbacks on the terrain, object and first bird spaces.
    void InstallCallbacks();

    // Every sound cooldown to -1 (new game).
    void ResetCooldowns();
    // Cooldowns run down by dt every update of the screen, past 0.
    void UpdateCooldowns(float dt);
    float GetCooldown(uint32_t index) const { return index < Sound_Count ? m_cooldowns[index] : 0.0f; }
    // Plays the sound when its cooldown is <= 0 and sets the cooldown; false when it is still cooling.
    bool PlaySoundCooled(uint32_t index, float cooldown);

    bool OnTerrainVoxelRemoved(QV::VoxelChunk *chunk, const QV::Voxel2 &voxel, const QV::Vector3Dui &position);
    bool OnObjectVoxelRemoved(QV::VoxelChunk *chunk, const QV::Voxel2 &voxel, const QV::Vector3Dui &position);
    bool OnBirdVoxelRemoved(QV::VoxelChunk *chunk, const QV::Voxel2 &voxel, const QV::Vector3Dui &position);

    // A bomb shard at a position in object units blasts a box into both spaces.
    void Blast(const QV::Vector3D<float> &position);
    // Debris runs at half speed: every space ages its moving voxels by 0.5 dt.
    void UpdateDebris(float dt);

    uint32_t GetTerrainRemovals() const { return m_terrainRemovals; }
    uint32_t GetObjectRemovals() const { return m_objectRemovals; }

private:
    bool IsBlasting() const;
    void Text(const char *text, const QV::Vector3D<float> &at, float sizeFactor, const QV::Color4f *colour);

    QV::VoxelSpace2 *m_terrain = nullptr;
    QV::VoxelSpace2 *m_objects = nullptr;
    QV::VoxelSpace2 *m_bird = nullptr;
    QV::VoxelSpace2 *m_birdFrameB = nullptr;
    Statistics *m_statistics = nullptr;
    ContactEffects *m_effects = nullptr;
    float m_cooldowns[Sound_Count];
    // Never reset: their parity decides which removals throw debris.
    uint32_t m_terrainRemovals = 0;
    uint32_t m_objectRemovals = 0;
};

} // namespace Skimwing
