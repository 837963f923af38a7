// The course of a run: segment records, terrain and passage curves, tunnels, decorations, pickups and coins.
#include "game/CourseGenerator.h"

#include "foundation/MathUtil.h"
#include "voxel/VoxelModel.h"
#include "voxel/VoxelSpace.h"

namespace Skimwing {

using QV::Vector3Dui;

namespace {

// Passage height factor by passage size (only 2..4 occur).
const float PassageFactor[5] = {0.4f, 0.4f, 0.4f, 0.375f, 0.35f};

// The course is exact to the float: every operation below is a single-precision one, in the written order.

// Positions below 0 travel through the spaces' unsigned vectors as wrapped values, which the spaces read back as
// signed (Carve) or let wrap back into range (PlaceModel).
Vector3Dui Position(int x, int y, int z) {
    return Vector3Dui(uint32_t(x), uint32_t(y), uint32_t(z));
}

// Packs red into the lowest byte and alpha into the highest, the layout IsSolid relies on when it
// takes bits 24..31 as the voxel's alpha.
uint32_t ColourValue(const QV::Color4b &c) {
    return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16) | (uint32_t(c.a) << 24);
}

} // namespace

// Rows for difficulties 0..2, with fields in CourseDifficulty order: seed, minimum passage size,
// then percentages. In every row the flower, mushroom and bomb shares sum to 100.
const CourseDifficulty CourseGenerator::Difficulties[3] = {
    {265765, 4, 50, 80, 50, 30, 20, 5},
    {497765, 3, 30, 70, 50, 25, 25, 10},
    {865765, 2, 20, 50, 50, 20, 30, 10},
};

void CourseSegment::Reset() {
    ground = 0.0f;
    passage = 0.0f;
    passageSize = 2;
    flower = false;
    mushroom = false;
    bomb = false;
    tunnel = 0;
    tunnelEnd = false;
}

// The generator starts from the clock; every run reseeds it before its first draw.
CourseGenerator::CourseGenerator() : m_random(0), m_params(Difficulties[1]) {}

void CourseGenerator::SetSpaces(QV::VoxelSpace2 *terrain, QV::VoxelSpace2 *objects) {
    m_terrain = terrain;
    m_objects = objects;
}

void CourseGenerator::SetColourStrips(const QV::Color4b *hill, const QV::Color4b *tunnel) {
    m_hillStrip = hill;
    m_tunnelStrip = tunnel;
}

void CourseGenerator::SetQuality(uint32_t decorationMask, bool grass) {
    m_decorationMask = decorationMask;
    m_grass = grass;
}

// Zeroing m_generated makes the next NextSegments refill all eight records and makes
// GenerateSegment reseed from the difficulty's seed.
void CourseGenerator::NewRun(uint32_t difficulty) {
    m_difficulty = difficulty <= 2 ? difficulty : 1;
    m_generated = 0;
    m_checkpointCounter = 0;
    m_coinCounter = 0;
}

bool CourseGenerator::NextSegments() {
    if (!m_terrain || !m_objects || !m_hillStrip || !m_tunnelStrip)
        return false;
    // Writing the course must not count as contacts.
    const bool terrainCallbacks = m_terrain->GetCallbacksEnabled();
    const bool objectCallbacks = m_objects->GetCallbacksEnabled();
    m_terrain->SetCallbacksEnabled(false);
    m_objects->SetCallbacksEnabled(false);
    // Eight draws fill records 0..7, which is exactly what segments 0..4 read, since segment s
    // uses records s..s+3.
    if (m_generated == 0) {
        for (CourseSegment &record : m_records)
            record.Reset();
        for (uint32_t i = 0; i < RecordCount; ++i)
            GenerateSegment();
        BuildSegments(0);
    } else {
        // Later calls shift the ring by one. The new record 7, together with records 4..6, defines
        // segment 4, the only segment rebuilt.
        GenerateSegment();
        BuildSegments(LastSegment);
    }
    // Restores the earlier states rather than switching the callbacks on, so a caller that had
    // them off keeps them off.
    m_terrain->SetCallbacksEnabled(terrainCallbacks);
    m_objects->SetCallbacksEnabled(objectCallbacks);
    return true;
}

void CourseGenerator::GenerateSegment() {
    if (m_generated == 0) {
        // An out-of-range difficulty falls back to row 1 here as well.
        m_params = Difficulties[m_difficulty <= 2 ? m_difficulty : 1];
        m_random.Seed(m_params.seed);
    }
    // Shifts the ring left by one, so record 0 drops out. The last slot is then reset for the new
    // draws, and prev is the record that was last before.
    for (uint32_t i = 0; i + 1 < RecordCount; ++i)
        m_records[i] = m_records[i + 1];
    CourseSegment &record = m_records[RecordCount - 1];
    record.Reset();
    const CourseSegment &prev = m_records[RecordCount - 2];
    ++m_generated;

    // Scaled by half the terrain height, 48 / 2 = 24 voxels.
    record.ground = m_random.RandomFloat() * 0.5f * 48.0f;

    // The draw gives 2, 3 or 4, and the difficulty's minimum then raises it. On difficulty 0
    // (minimum 4) every passage has size 4.
    record.passageSize = m_random.Next() % 3 + 2;
    if (record.passageSize < m_params.minimumPassageSize)
        record.passageSize = m_params.minimumPassageSize;
    // The index guard keeps PassageFactor in bounds. For example, size 3 gives passage = 4 + r *
    // 0.375 * 48 = 4 + 18r for a draw r.
    const float factor = PassageFactor[record.passageSize < 5 ? record.passageSize : 4];
    record.passage = float(record.passageSize + 1) + m_random.RandomFloat() * factor * 48.0f;

    // Three separate draws: the object roll, then (on success) the on-floor roll and the kind roll.
    if (m_random.RandomInt(100) < m_params.objectChance) {
        record.onFloor = m_random.RandomInt(100) < m_params.onFloorChance;
        const uint32_t k = m_random.RandomInt(100);
        // k falls into consecutive bands. On difficulty 1, 0..49 is a flower, 50..74 a mushroom
        // and 75..99 a bomb, so a record gets at most one kind.
        if (k < m_params.flowerShare) {
            record.flower = true;
        } else {
            const uint32_t k2 = k - m_params.flowerShare;
            if (k2 < m_params.mushroomShare)
                record.mushroom = true;
            else
                record.bomb = k2 - m_params.mushroomShare < m_params.bombShare;
        }
    }

    // A tunnel can start only after a record with no tunnel left. It starts at 5, the following
    // records count down 4, 3, 2, 1, and the record reaching 0 is marked tunnelEnd.
    if (prev.tunnel == 0) {
        if (m_random.RandomInt(100) < m_params.tunnelChance)
            record.tunnel = 5;
    } else {
        record.tunnel = prev.tunnel - 1;
        if (record.tunnel == 0)
            record.tunnelEnd = true;
    }
    // Tunnel records and the end record get a passage 5 higher and a ground of at most 5. These
    // extra draws happen only in those cases, so they shift every later draw of the run.
    if (record.tunnel > 0 || record.tunnelEnd) {
        record.passage = record.passage + 5.0f;
        record.ground = m_random.RandomFloat() * 5.0f;
    }
    if (prev.tunnelEnd)
        record.ground = m_random.RandomFloat() * 5.0f;
    if (record.passage > 27.0f)
        record.passage = 27.0f;
    ++m_checkpointCounter;
}

// Clamping t at both ends returns the control points exactly. Segment s at t = 1 therefore gives
// the same value as segment s + 1 at t = 0, namely record s + 2.
float CourseGenerator::CatmullRom(float p0, float p1, float p2, float p3, float t) {
    if (t <= 0.0f)
        return p1;
    if (t >= 1.0f)
        return p2;
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float a = 2.0f * p1;
    const float b = (p2 - p0) * t;
    const float c = 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3;
    const float d = 3.0f * p1 - p0 - 3.0f * p2 + p3;
    return 0.5f * (a + b + c * t2 + d * t3);
}

float CourseGenerator::Ground(uint32_t s, float t) const {
    // Clamping s to 4 keeps r[3] inside the eight records (4 + 3 = 7).
    if (s > LastSegment)
        s = LastSegment;
    const CourseSegment *r = m_records + s;
    return CatmullRom(r[0].ground, r[1].ground, r[2].ground, r[3].ground, t);
}

float CourseGenerator::Passage(uint32_t s, float t) const {
    if (s > LastSegment)
        s = LastSegment;
    const CourseSegment *r = m_records + s;
    return CatmullRom(r[0].passage, r[1].passage, r[2].passage, r[3].passage, t);
}

bool CourseGenerator::IsSolid(int x, int y, int z) const {
    return (m_terrain->GetVoxel(Position(x, y, z)) >> 24) != 0;
}

// Row 0 is tested last, and an empty column also ends at 0, so a result of 0 does not tell the two
// cases apart.
uint32_t CourseGenerator::FindTop(uint32_t x, uint32_t z) const {
    int y = int(TerrainHeight);
    while (y > 0) {
        --y;
        if (IsSolid(int(x), y, int(z)))
            break;
    }
    return uint32_t(y);
}

uint32_t CourseGenerator::FindFloor(uint32_t x, uint32_t z) const {
    int y = 1;
    while (y < int(TerrainHeight) && IsSolid(int(x), y, int(z)))
        ++y;
    return uint32_t(y - 1);
}

void CourseGenerator::BuildSegments(uint32_t first) {
    if (!m_terrain || !m_objects || !m_hillStrip || !m_tunnelStrip || first > LastSegment)
        return;
    // The order matters: the passage is carved into fresh terrain, and grass, decorations and
    // objects then look up the carved columns through FindTop and FindFloor.
    BuildTerrain(first);
    CarvePassage(first);
    // The counter counts generated records. The first call leaves it at 8, so the eighth later
    // call (16) is the first to build a checkpoint.
    if (m_checkpointCounter % 16 == 0)
        BuildCheckpoint();
    if (m_grass)
        GrowGrass(first);
    PlaceDecorations(first);
    PlaceObjects(first);
    PlaceCoins(first);
}

void CourseGenerator::BuildTerrain(uint32_t first) {
    for (uint32_t s = first; s <= LastSegment; ++s)
        for (uint32_t c = 0; c < SegmentWidth; ++c) {
            const int x = int(SegmentWidth * s + c);
            // c / 16 walks t from 0 to 15/16 across the segment's 16 columns.
            float g = Ground(s, float(c) / 16.0f);
            if (g < 2.0f)
                g = 2.0f;
            const int height = QV::TruncToIntSaturated(g);
            // d is the offset from the middle slice, and the top sinks by one per step away from
            // it. For example, height 10 gives a top of 11 at d 0 and 7 at d ±4.
            for (int d = -4; d <= 4; ++d) {
                const int depth = d < 0 ? -d : d;
                // Signed all the way: at the edges of a low column the top lies below the ground row.
                const int top = height - depth + 1;
                for (int y = top; y >= 0; --y) {
                    // The colour noise comes from the global generator, never from the course's own.
                    const uint32_t i = uint32_t((10 * y) % 256) | (QV::RandomUInt() & 31u);
                    // Below the top row, the inner slices -2..3 take the tunnel strip; the top row
                    // and the other slices take the hill strip.
                    const QV::Color4b *strip = (y != top && d >= -2 && d <= 3) ? m_tunnelStrip : m_hillStrip;
                    uint32_t colour = ColourValue(strip[255 - i]);
                    if (d >= 3)
                        colour |= 0xFF52AA52u;
                    m_terrain->SetVoxel(colour, Position(x, y, d + 4));
                }
            }
        }
}

void CourseGenerator::CarvePassage(uint32_t first) {
    for (uint32_t s = first; s <= LastSegment; ++s) {
        const CourseSegment &record = m_records[s];
        const int size = int(record.passageSize);
        if (record.tunnel == 0) {
            for (uint32_t c = 0; c < SegmentWidth; ++c) {
                int y = QV::TruncToIntSaturated(Passage(s, float(c) / 16.0f));
                // The centre is raised when the curve reaches size or less, keeping the box's
                // lower edge at row 1 or above. For example, size 3 with a curve of 2.7 truncates
                // to 2 and becomes 4.
                if (size >= y)
                    y = size + 1;
                m_terrain->Carve(Position(int(SegmentWidth * s + c), y, 7), size, false);
            }
        } else {
            // Tunnel segments carve nothing. Instead a block goes above and below the passage at
            // mid-segment, and block2 is chosen when the low four bits are 0 or 1. This draw comes
            // from the course's generator, so building also advances the run's sequence.
            QV::VoxelModel *model = (m_random.Next() & 15u) <= 1 ? m_models.block2 : m_models.block1;
            const int p = QV::TruncToIntSaturated(Passage(s, 0.5f));
            if (model) {
                const int x = int(SegmentWidth * s + 8);
                m_terrain->PlaceModel(*model, Position(x, p + size, 0), Position(0, 0, 0));
                m_terrain->PlaceModel(*model, Position(x, p - size - 8, 0), Position(0, 0, 0));
            }
        }
    }
}

// The checkpoint always stands in segment 4: a shaft of small boxes up the passage with the pole in it.
void CourseGenerator::BuildCheckpoint() {
    // Radius-2 boxes at rows 4, 6, ..., 22 in x 64, the first column of segment 4. Each step also
    // places a pole piece at 4 * k, because object units are four times finer than terrain units.
    for (int k = 4; k <= 22; k += 2) {
        m_terrain->Carve(Position(64, k, 7), 2, false);
        if (m_models.flagpole)
            m_objects->PlaceModel(*m_models.flagpole, Position(256, 4 * k, 12), Position(-2, -16, -1));
    }
    // Two radius-4 boxes at row 18 widen the shaft around the flag, which sits at object row 72 =
    // 4 * 18.
    m_terrain->Carve(Position(64, 18, 7), 4, false);
    m_terrain->Carve(Position(68, 18, 7), 4, false);
    if (m_models.flag)
        m_objects->PlaceModel(*m_models.flag, Position(256, 72, 12), Position(-1, -12, 1));
}

void CourseGenerator::GrowGrass(uint32_t first) {
    for (int z = 7; z >= 4; --z)
        for (int x = int(SegmentWidth * first); x <= 75; ++x) {
            uint32_t bits = QV::RandomUInt() & 0x5555u;
            const int y = int(FindTop(uint32_t(x), uint32_t(z)));
            // The green byte fades from 255 at row 0 to 67 at row 47.
            const uint32_t colour = 0xA0000000u | (uint32_t(255 - 4 * y) << 8);
            // by = 4y + 4 is the first object row above the terrain voxel's four object rows.
            const int bx = 4 * x, by = 4 * y + 4, bz = 4 * (z - 4) + 1;
            for (int row = 0; row < 4; ++row) {
                for (int column = 0; column < 4; ++column) {
                    if (bits & 1u)
                        m_objects->SetVoxel(colour, Position(bx + column, by, bz + row));
                    bits >>= 1;
                }
                // The left shift inserts a zero, so in rows 1..3 column 0 never gets grass. Row 1
                // then reads mask bits 4..6 in columns 1..3.
                bits <<= 1;
            }
        }
}

// The second draw happens only for a placed decoration, so the decoration mask (the quality) steers the rest of
// the course's sequence.
void CourseGenerator::PlaceDecorations(uint32_t first) {
    for (int x = int(SegmentWidth * first); x <= 75; x += 2) {
        const uint32_t r = m_random.Next();
        // A placement needs any bit in common with the mask. With the default mask 7, about one x
        // in eight is skipped.
        if ((r & m_decorationMask) == 0)
            continue;
        const int z = int(m_random.Next() % 3 + 4);
        const int y = int(FindTop(uint32_t(x), uint32_t(z)));
        // The low bit of the same draw picks the model, so a mask of 1 places only decorationOdd.
        QV::VoxelModel *model = (r & 1u) ? m_models.decorationOdd : m_models.decorationEven;
        if (model)
            m_objects->PlaceModel(*model, Position(4 * x, 4 * y, 4 * (z - 4)), Position(-2, 4, 1));
    }
}

void CourseGenerator::PlaceObjects(uint32_t first) {
    struct Kind {
        bool CourseSegment::*flag;
        QV::VoxelModel *model;
        int column;
        int dx, dy;
    };
    const Kind kinds[3] = {
        {&CourseSegment::flower, m_models.flower, 8, -2, 4},
        {&CourseSegment::mushroom, m_models.mushroom, 4, -2, 4},
        {&CourseSegment::bomb, m_models.bomb, 4, -4, 7},
    };
    // Kinds are the outer loop, so all flowers are placed before mushrooms and bombs.
    for (const Kind &kind : kinds)
        for (uint32_t s = first; s <= LastSegment; ++s) {
            const CourseSegment &record = m_records[s];
            if (!(record.*kind.flag) || !kind.model)
                continue;
            const int x = int(SegmentWidth * s) + kind.column;
            // Depth 7 is the carved slice. FindFloor gives the floor under the passage, and
            // FindTop gives the highest solid voxel in that column.
            const int y = int(record.onFloor ? FindFloor(uint32_t(x), 7) : FindTop(uint32_t(x), 7));
            m_objects->PlaceModel(*kind.model, Position(4 * x, 4 * y, 12), Position(kind.dx, kind.dy, 1));
        }
}

void CourseGenerator::PlaceCoin(QV::VoxelModel &coin, int x, int y, int dx, int dy) {
    const Vector3Dui size = coin.GetSize();
    if (size.x != 0 && size.y != 0 && size.z != 0)
        coin.SetVoxelAlpha(Vector3Dui(size.x / 2, size.y / 2, size.z / 2), uint8_t(0x10u | (m_coinCounter & 7u)));
    m_objects->PlaceModel(coin, Position(x, y, 15), Position(dx, dy, 0));
}

void CourseGenerator::PlaceCoins(uint32_t first) {
    // Segments 0..2 never get coins. Open segments get coins at t 0 and 0.5 (x and x + 32 in
    // object units); tunnel segments get one at mid-segment. On a run's first call with segments 3
    // and 4 open, the counter runs 1..4.
    for (uint32_t s = first < 3 ? 3 : first; s <= LastSegment; ++s) {
        const int x = int(4 * SegmentWidth * s);
        // The counter runs before tagging: a run's first coin carries sequence number 1.
        if (m_records[s].tunnel == 0) {
            ++m_coinCounter;
            if (m_models.coin)
                PlaceCoin(*m_models.coin, x, QV::TruncToIntSaturated(4.0f * Passage(s, 0.0f)), -1, -5);
            ++m_coinCounter;
            if (m_models.coin)
                PlaceCoin(*m_models.coin, x + 32, QV::TruncToIntSaturated(4.0f * Passage(s, 0.5f)), -1, -5);
        } else {
            ++m_coinCounter;
            if (m_models.coin)
                PlaceCoin(*m_models.coin, x + 32, QV::TruncToIntSaturated(4.0f * Passage(s, 0.5f)), 10, -8);
        }
    }
}

} // namespace Skimwing
