// `Skimwing::CourseGenerator`: the course of a run. It draws segment records from its own generator, seeded per
// difficulty, and writes terrain, the flight passage, tunnels, checkpoints, decorations, pickups and coins into the
// terrain space and the object space it is given. The in-game screen owns the spaces and the models and calls
// NextSegments at new game and after each scroll; tests drive it without a window.
#pragma once

#include "foundation/Color4b.h"
#include "foundation/Random.h"

#include <cstdint>

namespace QV {
class VoxelModel;
class VoxelSpace2;
} // namespace QV

namespace Skimwing {

// One record of the ring: what segment s of the course looks like.
struct CourseSegment {
    float ground = 0.0f;      // height of the hills in terrain voxels
    float passage = 0.0f;     // height of the centre of the flight passage
    uint32_t passageSize = 2; // half the passage's height (the box radius carved), 2..4
    bool flower = false;
    bool mushroom = false;
    bool bomb = false;
    bool onFloor = false; // the object stands on the lowest floor rather than on top of the hill
    uint32_t tunnel = 0;  // tunnel segments still to come, 5 at a tunnel's start; 0 = none
    bool tunnelEnd = false;

    // Everything but onFloor, which is rolled for every record that gets an object and read only for those.
    void Reset();
};

// The models the generator places; a null model is skipped.
struct CourseModels {
    QV::VoxelModel *decorationEven = nullptr; // "blume2"
    QV::VoxelModel *decorationOdd = nullptr;  // "blume3"
    QV::VoxelModel *flower = nullptr;         // "blume1"
    QV::VoxelModel *coin = nullptr;           // "vxl_coin"; its centre tag is rewritten before each coin
    QV::VoxelModel *flag = nullptr;
    QV::VoxelModel *flagpole = nullptr;
    QV::VoxelModel *mushroom = nullptr; // "pilz2"
    QV::VoxelModel *bomb = nullptr;
    QV::VoxelModel *block1 = nullptr;
    QV::VoxelModel *block2 = nullptr;
};

// Per-difficulty parameters, chosen when a run's first record is generated.
struct CourseDifficulty {
    uint32_t seed;
    uint32_t minimumPassageSize;
    uint32_t objectChance;
    uint32_t onFloorChance;
    uint32_t flowerShare;
    uint32_t mushroomShare;
    uint32_t bombShare;
    uint32_t tunnelChance;
};

class CourseGenerator {
public:
    static constexpr uint32_t RecordCount = 8;
    static constexpr uint32_t SegmentWidth = 16; // terrain voxels
    static constexpr uint32_t LastSegment = 4;   // the terrain space holds segments 0..4
    static constexpr uint32_t TerrainHeight = 48;

    static const CourseDifficulty Difficulties[3];

    CourseGenerator();

    // The spaces written into (terrain 80 x 48 x 8, objects 320 x 112 x 16), the models and the two colour strips
    // of 256 colours each ("hillcol1.png", "tunnelcol1.png"). All stay owned by the caller.
    void SetSpaces(QV::VoxelSpace2 *terrain, QV::VoxelSpace2 *objects);
    void SetModels(const CourseModels &models) { m_models = models; }
    void SetColourStrips(const QV::Color4b *hill, const QV::Color4b *tunnel);
    // From the quality setting: the mask tested against the decoration draw, and whether grass grows.
    void SetQuality(uint32_t decorationMask, bool grass);

    // Starts a run: counters to 0 and the difficulty (1 when outside 0..2). The spaces are cleared by the caller.
    void NewRun(uint32_t difficulty);
    // The first call of a run fills the eight records and builds segments 0..4; every later call adds one record and
    // builds segment 4, which the caller has just emptied by shifting both spaces one chunk column to the left.
    // Removal callbacks are off on both spaces meanwhile. False, with nothing done, without spaces or strips.
    bool NextSegments();

    // Appends one record to the ring (the draws of one record, in their fixed order).
    void GenerateSegment();
    // Writes segments first..4 into the spaces.
    void BuildSegments(uint32_t first);

    // The highest solid terrain voxel below 48 in the column (0 when none above 0).
    uint32_t FindTop(uint32_t x, uint32_t z) const;
    // The top of the solid pile that starts at the bottom of the column.
    uint32_t FindFloor(uint32_t x, uint32_t z) const;

    // Catmull-Rom spline through p1 (t <= 0) and p2 (t >= 1), in single precision.
    static float CatmullRom(float p0, float p1, float p2, float p3, float t);
    // The ground and passage curves of segment s (records s..s+3); s <= 4.
    float Ground(uint32_t s, float t) const;
    float Passage(uint32_t s, float t) const;

    const CourseSegment &GetRecord(uint32_t i) const { return m_records[i < RecordCount ? i : RecordCount - 1]; }
    uint32_t GetGeneratedCount() const { return m_generated; }
    uint32_t GetCheckpointCounter() const { return m_checkpointCounter; }
    uint32_t GetCoinCounter() const { return m_coinCounter; }
    uint32_t GetDifficulty() const { return m_difficulty; }
    QV::MersenneTwister &GetRandom() { return m_random; }

private:
    void BuildTerrain(uint32_t first);
    void CarvePassage(uint32_t first);
    void BuildCheckpoint();
    void GrowGrass(uint32_t first);
    void PlaceDecorations(uint32_t first);
    void PlaceObjects(uint32_t first);
    void PlaceCoins(uint32_t first);
    void PlaceCoin(QV::VoxelModel &coin, int x, int y, int dx, int dy);
    bool IsSolid(int x, int y, int z) const;

    QV::MersenneTwister m_random;
    CourseSegment m_records[RecordCount];
    CourseDifficulty m_params;
    uint32_t m_generated = 0;
    uint32_t m_checkpointCounter = 0;
    uint32_t m_coinCounter = 0;
    uint32_t m_difficulty = 1;
    uint32_t m_decorationMask = 7;
    bool m_grass = false;
    QV::VoxelSpace2 *m_terrain = nullptr;
    QV::VoxelSpace2 *m_objects = nullptr;
    const QV::Color4b *m_hillStrip = nullptr;
    const QV::Color4b *m_tunnelStrip = nullptr;
    CourseModels m_models;
};

} // namespace Skimwing
