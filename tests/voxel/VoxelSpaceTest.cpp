// Voxel spaces: set-up, reads and writes, carving, models, scrolling, the removal callback and drawing (on the
// recording GL table). Carve counts come from voxel_golden.py.
#include "voxel/VoxelSpace.h"
#include "voxel/VoxelModel.h"

#include "../graphics/RalRecordingGl.h"
#include "VoxelTestUtil.h"
#include "graphics/Ral.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

using namespace QV;
using VoxelTesting::Face;
using VoxelTesting::FacesOfChunk;

namespace {

// Counts non-zero voxels by reading every position of the total size through GetVoxel. It
// therefore sees the space as any caller does, including the area added by rounding up to whole
// chunks.
uint32_t CountSolid(const VoxelSpace2 &space) {
    const Vector3Dui t = space.GetTotalSize();
    uint32_t n = 0;
    for (uint32_t z = 0; z < t.z; ++z)
        for (uint32_t y = 0; y < t.y; ++y)
            for (uint32_t x = 0; x < t.x; ++x)
                n += space.GetVoxel(Vector3Dui(x, y, z)) != 0;
    return n;
}

// Writes through SetVoxel at every position, so chunks are marked dirty the normal way.
void Fill(VoxelSpace2 &space, uint32_t value) {
    const Vector3Dui t = space.GetTotalSize();
    for (uint32_t z = 0; z < t.z; ++z)
        for (uint32_t y = 0; y < t.y; ++y)
            for (uint32_t x = 0; x < t.x; ++x)
                space.SetVoxel(value, Vector3Dui(x, y, z));
}

// Records the removals offered by a space and answers as told.
struct RemovalLog {
    // Returned for every offer. Carve leaves a voxel in place when the answer is false, while
    // RemoveAll clears voxels whatever the answer.
    bool answer = true;
    std::vector<Vector3Dui> positions; // in chunk coordinates
    std::vector<uint32_t> colours;
    // Records each offer in call order, so tests can check both how many voxels were offered and
    // in what order.
    bool Offer(VoxelChunk *, const Voxel2 &record, const Vector3D<unsigned int> &p) {
        positions.push_back(p);
        colours.push_back(record.colour);
        return answer;
    }
};

// 80 x 50 x 8 in 16 x 16 x 8 chunks gives 80 / 16 = 5 columns. 50 rounds up to 4 rows (64), and 8
// fits in one layer, so there are 5 * 4 * 1 = 20 chunks.
TEST(VoxelSpace, Init_RoundsUpToWholeChunks) {
    VoxelSpace2 space;
    ASSERT_TRUE(space.Init(Vector3Dui(80, 50, 8), Vector3Dui(16, 16, 8), 4));
    EXPECT_EQ(space.GetTotalSize().x, 80u);
    EXPECT_EQ(space.GetTotalSize().y, 64u);
    EXPECT_EQ(space.GetTotalSize().z, 8u);
    EXPECT_EQ(space.GetChunkCounts().x, 5u);
    EXPECT_EQ(space.GetChunkCounts().y, 4u);
    EXPECT_EQ(space.GetChunkCounts().z, 1u);
    EXPECT_EQ(space.GetChunkCount(), 20u);
    EXPECT_EQ(space.GetVoxel(Vector3Dui(79, 63, 7)), 0u);
    space.SetVoxel(0xFF000001u, Vector3Dui(79, 63, 7)); // inside the rounded area
    EXPECT_EQ(space.GetVoxel(Vector3Dui(79, 63, 7)), 0xFF000001u);
    // Chunk n sits at index (i, j, k) with n = i + j*cx + k*cx*cy.
    EXPECT_EQ(space.GetChunk(7)->GetChunkIndex().x, 2u);
    // With cx = 5, chunk 7 sits at i = 7 % 5 = 2 and j = 7 / 5 = 1, so its origin y is 1 * 16.
    EXPECT_EQ(space.GetChunk(7)->GetChunkIndex().y, 1u);
    EXPECT_EQ(space.GetChunk(7)->GetOrigin().y, 16u);
}

TEST(VoxelSpace, OutOfRange_ReadsZeroAndIgnoresWrites) {
    VoxelSpace2 space;
    ASSERT_TRUE(space.Init(Vector3Dui(32, 16, 8), Vector3Dui(16, 16, 8), 0));
    // Positions one past each axis, 0xFFFFFFFF and a point past all three axes must all be treated
    // as outside.
    const Vector3Dui outside[] = {{32, 0, 0}, {0, 16, 0}, {0, 0, 8}, {0xFFFFFFFFu, 0, 0}, {40, 40, 40}};
    for (const Vector3Dui &p : outside) {
        space.SetVoxel(0xFF000001u, p);
        EXPECT_EQ(space.GetVoxel(p), 0u);
    }
    EXPECT_EQ(CountSolid(space), 0u);
    // Ignored writes must not mark any chunk dirty either.
    for (uint32_t n = 0; n < space.GetChunkCount(); ++n)
        EXPECT_FALSE(space.GetChunk(n)->IsDirty());
}

TEST(VoxelSpace, Carve_CountsAndOrder) {
    struct Case {
        int radius;
        bool sphere;
        uint32_t removed; // voxel_golden.py carve_count
    };
    // A sphere keeps points with x² + y² + z² ≤ r². Radius 2 gives 1 + 6 + 12 + 8 + 6 = 33, and
    // radius 1 gives 7. A box covers (2r + 1)³, which is 125 for r = 2. Radius 0 removes only the
    // centre in either shape.
    const Case cases[] = {{2, true, 33}, {2, false, 125}, {1, true, 7}, {3, true, 123}, {0, true, 1}, {0, false, 1}};
    for (const Case &t : cases) {
        VoxelSpace2 space;
        // 16³ in 8³ chunks puts the centre (8, 8, 8) on the corner of eight chunks, so every carve
        // crosses chunk borders.
        ASSERT_TRUE(space.Init(Vector3Dui(16, 16, 16), Vector3Dui(8, 8, 8), 0));
        Fill(space, 0xFF00FF00u);
        RemovalLog log;
        space.SetRemoveCallback(VoxelSpace2::RemoveCallback(&log, &RemovalLog::Offer));
        space.SetCallbacksEnabled(true);
        space.Carve(Vector3Dui(8, 8, 8), t.radius, t.sphere);
        EXPECT_EQ(16u * 16 * 16 - CountSolid(space), t.removed) << t.radius << (t.sphere ? " sphere" : " box");
        // With the answer true, each removed voxel must have been offered exactly once.
        EXPECT_EQ(log.positions.size(), t.removed);
        // Carving twice finds nothing more to offer.
        space.Carve(Vector3Dui(8, 8, 8), t.radius, t.sphere);
        EXPECT_EQ(log.positions.size(), t.removed);
    }
}

TEST(VoxelSpace, Carve_RefusedEverywhereRemovesNothingButDirties) {
    VoxelSpace2 space;
    ASSERT_TRUE(space.Init(Vector3Dui(16, 16, 16), Vector3Dui(16, 16, 16), 0));
    Fill(space, 0xFF00FF00u);
    // Building the mesh first clears the dirty flag, so the dirtiness checked afterwards comes
    // from Carve even though every offer is refused.
    space.GetChunk(0)->BuildMesh();
    RemovalLog log;
    log.answer = false;
    space.SetRemoveCallback(VoxelSpace2::RemoveCallback(&log, &RemovalLog::Offer));
    space.SetCallbacksEnabled(true);
    space.Carve(Vector3Dui(8, 8, 8), 2, false);
    EXPECT_EQ(log.positions.size(), 125u);
    EXPECT_EQ(CountSolid(space), 4096u);
    EXPECT_TRUE(space.GetChunk(0)->IsDirty());
}

TEST(VoxelSpace, Carve_ClipsSignedCentresToTheSpace) {
    VoxelSpace2 space;
    ASSERT_TRUE(space.Init(Vector3Dui(16, 16, 8), Vector3Dui(16, 16, 8), 0));
    Fill(space, 0xFF00FF00u);
    // The game passes a negative depth through the unsigned vector: z = -1 reaches z 0 and 1 with radius 2.
    space.Carve(Vector3Dui(5, 5, uint32_t(-1)), 2, false);
    EXPECT_EQ(16u * 16 * 8 - CountSolid(space), 5u * 5 * 2);
    // Far outside: nothing, and no endless loop.
    space.Carve(Vector3Dui(uint32_t(-100), 5, 5), 3, true);
    space.Carve(Vector3Dui(0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu), 0x7FFFFFFF, true);
    space.Carve(Vector3Dui(5, 5, 5), -1, false);
    EXPECT_EQ(16u * 16 * 8 - CountSolid(space), 50u);
}

TEST(VoxelSpace, BorderRemoval_DirtiesNeighbourOnlyWithCallbacks) {
    for (bool callbacks : {false, true}) {
        VoxelSpace2 space;
        // 2 x 2 x 2 chunks, where chunk n sits at i + 2j + 4k.
        ASSERT_TRUE(space.Init(Vector3Dui(32, 32, 16), Vector3Dui(16, 16, 8), 0));
        // At x = 15, y = 16, z = 7: chunk (0, 1, 0), touching chunk (1, 1, 0), (0, 0, 0) and (0, 1, 1).
        const Vector3Dui p(15, 16, 7);
        space.SetVoxel(0xFF000001u, p);
        // Building every mesh clears all dirty flags, so only the removal's effects show.
        for (uint32_t n = 0; n < space.GetChunkCount(); ++n)
            space.GetChunk(n)->BuildMesh();
        space.SetCallbacksEnabled(callbacks);
        space.SetVoxel(0u, p);
        EXPECT_EQ(space.GetVoxel(p), 0u);
        // The owning chunk (0, 1, 0) is always dirtied. Chunk 1, at (1, 0, 0), shares no face with
        // the voxel and must stay clean.
        EXPECT_TRUE(space.GetChunk(2)->IsDirty());
        EXPECT_EQ(space.GetChunk(3)->IsDirty(), callbacks) << "x+1";
        EXPECT_EQ(space.GetChunk(0)->IsDirty(), callbacks) << "y-1";
        EXPECT_EQ(space.GetChunk(6)->IsDirty(), callbacks) << "z+1";
        EXPECT_FALSE(space.GetChunk(1)->IsDirty());
    }
}

// Model voxel i sits at (i % 3, i / 3) with colour i + 1, except i = 4 at (1, 1), which is left
// empty.
TEST(VoxelSpace, PlaceModel_CopiesSolidVoxelsAndDropsOutside) {
    VoxelModel model(1);
    ASSERT_TRUE(model.Resize(Vector3Dui(3, 2, 1)));
    for (uint32_t i = 0; i < 6; ++i)
        model.SetVoxel(Vector3Dui(i % 3, i / 3, 0), i == 4 ? 0u : 0xFF000000u | (i + 1));
    VoxelSpace2 space;
    ASSERT_TRUE(space.Init(Vector3Dui(16, 16, 8), Vector3Dui(8, 8, 8), 0));
    space.SetVoxel(0xFF0000EEu, Vector3Dui(6, 4, 2)); // under the model's empty voxel: stays
    // The offset is added to the position: model (0, 0) lands at (5, 3, 2) and (2, 0) at (7, 3,
    // 2). The empty model voxel at (6, 4, 2) leaves the existing colour, so five model voxels plus
    // that one make 6.
    space.PlaceModel(model, Vector3Dui(6, 4, 2), Vector3Dui(-1, -1, 0));
    EXPECT_EQ(space.GetVoxel(Vector3Dui(5, 3, 2)), 0xFF000001u);
    EXPECT_EQ(space.GetVoxel(Vector3Dui(7, 3, 2)), 0xFF000003u);
    EXPECT_EQ(space.GetVoxel(Vector3Dui(6, 4, 2)), 0xFF0000EEu);
    EXPECT_EQ(CountSolid(space), 6u);

    // Partly outside on the left: the voxels at x = -1 are dropped, the rest land.
    VoxelSpace2 edge;
    ASSERT_TRUE(edge.Init(Vector3Dui(16, 16, 8), Vector3Dui(8, 8, 8), 0));
    // Model column x = 0 lands at x = -1, so i = 0 and i = 3 are dropped. Only i = 1, 2 and 5
    // land, 3 voxels in all.
    edge.PlaceModel(model, Vector3Dui(0, 0, 0), Vector3Dui(-1, 0, 0));
    EXPECT_EQ(edge.GetVoxel(Vector3Dui(0, 0, 0)), 0xFF000002u);
    EXPECT_EQ(edge.GetVoxel(Vector3Dui(1, 0, 0)), 0xFF000003u);
    EXPECT_EQ(CountSolid(edge), 3u);
}

TEST(VoxelSpace, RemoveAll_OffersEverySolidVoxelAndIgnoresAnswers) {
    VoxelSpace2 space;
    // 16 x 8 x 8 in 8³ chunks gives two chunks. (1, 2, 3) and (0, 0, 4) lie in chunk 0, and (9, 0,
    // 0) lies in chunk 1.
    ASSERT_TRUE(space.Init(Vector3Dui(16, 8, 8), Vector3Dui(8, 8, 8), 2));
    space.SetVoxel(0xFF000001u, Vector3Dui(1, 2, 3));
    space.SetVoxel(0xFF000002u, Vector3Dui(9, 0, 0));
    space.SetVoxel(0xFF000003u, Vector3Dui(0, 0, 4));
    space.AddDynamicVoxel(new DynamicVoxel());
    RemovalLog log;
    log.answer = false;
    space.SetRemoveCallback(VoxelSpace2::RemoveCallback(&log, &RemovalLog::Offer));
    space.SetCallbacksEnabled(true);
    space.RemoveAll();
    EXPECT_EQ(CountSolid(space), 0u);
    // Chunk order, then z, y, x inside each chunk; positions are chunk positions.
    ASSERT_EQ(log.colours.size(), 3u);
    // Inside chunk 0, (1, 2, 3) at z 3 comes before (0, 0, 4) at z 4. Chunk 1 comes last, at local
    // x 9 - 8 = 1.
    EXPECT_EQ(log.colours[0], 0xFF000001u);
    EXPECT_EQ(log.colours[1], 0xFF000003u);
    EXPECT_EQ(log.colours[2], 0xFF000002u);
    EXPECT_EQ(log.positions[2].x, 1u);
    EXPECT_EQ(space.GetDynamicVoxelCount(), 1u) << "moving voxels stay";
}

TEST(VoxelSpace, ShiftChunksLeft_MovesContentsMeshesAndMovingVoxels) {
    for (bool clearLast : {true, false}) {
        VoxelSpace2 space;
        // The flag is set before Init.
        space.SetFlags(VoxelSpaceFlag_NoBottomRow);
        // Five chunk columns of width 16, in one row and one layer.
        ASSERT_TRUE(space.Init(Vector3Dui(80, 16, 8), Vector3Dui(16, 16, 8), 4));
        uint32_t indexCounts[5];
        for (uint32_t c = 0; c < 5; ++c) {
            // Column c holds c + 1 voxels in a row, so each mesh differs.
            for (uint32_t k = 0; k <= c; ++k)
                space.SetVoxel(0xFF000000u | (c + 1), Vector3Dui(16 * c + k, 3, 3));
            // Column c holds c + 1 voxels, so each built mesh has its own index count to follow
            // through the shift.
            space.GetChunk(c)->BuildMesh();
            indexCounts[c] = space.GetChunk(c)->GetIndexCount();
        }
        // The moving voxel starts at x 40.5, inside column 2.
        DynamicVoxel *moving = new DynamicVoxel();
        moving->position = Vector3D<float>(40.5f, 1.0f, 2.0f);
        moving->lifetime = 1.0f;
        space.AddDynamicVoxel(moving);

        space.ShiftChunksLeft(clearLast);
        for (uint32_t c = 0; c < 4; ++c) {
            // Column c now holds colour c + 2, which was in column c + 1. The mesh moves with it,
            // so the index counts match and no rebuild is needed.
            EXPECT_EQ(space.GetVoxel(Vector3Dui(16 * c, 3, 3)), 0xFF000000u | (c + 2));
            EXPECT_FALSE(space.GetChunk(c)->IsDirty()) << "a moved mesh needs no rebuild";
            EXPECT_EQ(space.GetChunk(c)->GetIndexCount(), indexCounts[c + 1]);
        }
        if (clearLast) {
            EXPECT_EQ(space.GetVoxel(Vector3Dui(64, 3, 3)), 0u);
            EXPECT_EQ(space.GetChunk(4)->GetIndexCount(), 0u);
            // The cleared column's lowest row rests on the floor again.
            const VoxelChunk *last = space.GetChunk(4);
            // Padded cell (5, 1, 5) is in the lowest real row (py = 1). With NoBottomRow, its bit
            // 8 (the y - 1 neighbour) must be set again after clearing.
            EXPECT_EQ(last->GetRecords()[last->RecordIndex(5, 1, 5)].neighbours & 8, 8);
        } else {
            // Without clearing, the old first column wraps to the last, with colour 1 and its
            // original index count.
            EXPECT_EQ(space.GetVoxel(Vector3Dui(64, 3, 3)), 0xFF000001u);
            EXPECT_EQ(space.GetChunk(4)->GetIndexCount(), indexCounts[0]);
        }
        // Moving voxels shift by one chunk width: 40.5 - 16 = 24.5.
        EXPECT_FLOAT_EQ(moving->position.x, 24.5f);
    }
}

TEST(VoxelSpace, Release_LeavesNothingToTouch) {
    VoxelSpace2 space;
    space.SetFlags(VoxelSpaceFlag_NoBottomRow);
    space.SetCallbacksEnabled(true);
    ASSERT_TRUE(space.Init(Vector3Dui(32, 16, 8), Vector3Dui(16, 16, 8), 8));
    space.SetVoxel(0xFF000001u, Vector3Dui(3, 3, 3));
    space.AddDynamicVoxel(new DynamicVoxel());
    space.Release();
    EXPECT_EQ(space.GetChunkCount(), 0u);
    EXPECT_EQ(space.GetMaxDynamicVoxels(), 0u);
    EXPECT_EQ(space.GetDynamicVoxelCount(), 0u);
    EXPECT_EQ(space.GetVoxel(Vector3Dui(3, 3, 3)), 0u);
    // After Release, every call below must do nothing to the emptied space.
    space.SetVoxel(0xFF000001u, Vector3Dui(3, 3, 3));
    space.Carve(Vector3Dui(3, 3, 3), 2, true);
    space.ShiftChunksLeft(true);
    space.RemoveAll();
    space.AddDynamicVoxel(new DynamicVoxel()); // no room: deleted, not stored
    EXPECT_EQ(space.GetDynamicVoxelCount(), 0u);
    space.UpdateDynamicVoxels(0.1f);
    // Owner settings survive.
    EXPECT_EQ(space.GetFlags(), VoxelSpaceFlag_NoBottomRow);
    EXPECT_TRUE(space.GetCallbacksEnabled());
    // And the space can be set up again.
    ASSERT_TRUE(space.Init(Vector3Dui(16, 16, 8), Vector3Dui(16, 16, 8), 8));
    space.SetVoxel(0xFF000001u, Vector3Dui(3, 3, 3));
    EXPECT_EQ(space.GetVoxel(Vector3Dui(3, 3, 3)), 0xFF000001u);
}

// The neighbour bit of a padded cell as the rules define it, recomputed from GetVoxel: a neighbour inside the same
// chunk counts when solid; across an x or y face of a real voxel the neighbouring chunk's voxel counts (borders are
// synced before meshing); across z nothing is synced; the space's flag 16 marks the lowest voxel row as covered.
uint8_t ExpectedMask(const VoxelSpace2 &space, const VoxelChunk &chunk, int px, int py, int pz) {
    // Padded coordinates run 1 to size on each axis for real cells, with padding at 0 and size +
    // 1. The global position is origin + padded - 1.
    const Vector3Dui s = chunk.GetSize(), o = chunk.GetOrigin();
    // Each direction is {dx, dy, dz, bit}: z - 1 gives 1, x - 1 gives 2, x + 1 gives 4, y - 1
    // gives 8, y + 1 gives 16, and z + 1 gives 32.
    const int dirs[6][4] = {{0, 0, -1, 1}, {-1, 0, 0, 2}, {1, 0, 0, 4}, {0, -1, 0, 8}, {0, 1, 0, 16}, {0, 0, 1, 32}};
    auto real = [&](int x, int y, int z) {
        return x >= 1 && y >= 1 && z >= 1 && x <= int(s.x) && y <= int(s.y) && z <= int(s.z);
    };
    // Signed 64-bit math makes origin 0 minus one read as -1 and fall outside, instead of
    // wrapping.
    auto solidAt = [&](int64_t gx, int64_t gy, int64_t gz) {
        const Vector3Dui t = space.GetTotalSize();
        if (gx < 0 || gy < 0 || gz < 0 || gx >= t.x || gy >= t.y || gz >= t.z)
            return false;
        return space.GetVoxel(Vector3Dui(uint32_t(gx), uint32_t(gy), uint32_t(gz))) != 0;
    };
    // The forced bit applies only in row py = 1 of chunks in row 0, across the whole padded x and
    // z, padding cells included.
    const bool flagRow = (space.GetFlags() & VoxelSpaceFlag_NoBottomRow) && chunk.GetChunkIndex().y == 0 && py == 1;
    uint8_t mask = 0;
    for (const auto &d : dirs) {
        const int nx = px + d[0], ny = py + d[1], nz = pz + d[2];
        const int64_t gx = int64_t(o.x) + nx - 1, gy = int64_t(o.y) + ny - 1, gz = int64_t(o.z) + nz - 1;
        bool bit = false;
        // A real neighbour is read directly, so padding cells also get bits for the real cells
        // beside them. A padding neighbour counts only from a real cell along x or y, never along
        // z.
        if (real(nx, ny, nz))
            bit = solidAt(gx, gy, gz);
        else if (real(px, py, pz) && d[2] == 0)
            bit = solidAt(gx, gy, gz);
        // For example, with the flag set, cell (1, 1, 1) of chunk 0 gets bit 8 even though y = -1
        // lies outside the space.
        if (d[3] == 8 && flagRow)
            bit = true;
        if (bit)
            mask |= uint8_t(d[3]);
    }
    return mask;
}

// The faces every solid voxel shows by the rules, from GetVoxel alone.
std::set<Face> ReferenceFaces(const VoxelSpace2 &space) {
    // Faces are keyed by position and the same bits as the masks. A back face (bit 1) is never
    // listed.
    std::set<Face> faces;
    const Vector3Dui t = space.GetTotalSize(), cs = space.GetChunkSize();
    const bool flag = space.GetFlags() & VoxelSpaceFlag_NoBottomRow;
    auto solid = [&](int64_t x, int64_t y, int64_t z) {
        if (x < 0 || y < 0 || z < 0 || x >= t.x || y >= t.y || z >= t.z)
            return false;
        return space.GetVoxel(Vector3Dui(uint32_t(x), uint32_t(y), uint32_t(z))) != 0;
    };
    for (uint32_t z = 0; z < t.z; ++z)
        for (uint32_t y = 0; y < t.y; ++y)
            for (uint32_t x = 0; x < t.x; ++x) {
                if (!solid(x, y, z))
                    continue;
                // A voxel in a chunk's front layer always shows its front face: nothing carries the cover of the
                // chunk in front of it (it is hidden by depth instead).
                const bool frontCovered = (z + 1) % cs.z != 0 && solid(x, y, z + 1);
                // With chunk depth 4, a voxel at z = 3 gives (3 + 1) % 4 = 0, so its front face
                // stays even when z = 4 is solid.
                const std::pair<bool, uint32_t> sides[5] = {{frontCovered, 32},
                                                            {solid(int64_t(x) - 1, y, z), 2},
                                                            {solid(x + 1, y, z), 4},
                                                            {solid(x, int64_t(y) - 1, z) || (flag && y == 0), 8},
                                                            {solid(x, y + 1, z), 16}};
                for (const auto &s : sides)
                    if (!s.first)
                        faces.insert(Face(x, y, z, s.second));
            }
    return faces;
}

TEST(VoxelSpace, RandomEdits_KeepMasksAndMeshesExact) {
    // The fixed seed makes every run apply the same edits.
    std::mt19937 rng(1234);
    for (int round = 0; round < 6; ++round) {
        VoxelSpace2 space;
        // The flag alternates between rounds, and callbacks are off in rounds 0 and 3, so stale
        // chunk borders arise as well.
        space.SetFlags(round % 2 ? VoxelSpaceFlag_NoBottomRow : 0);
        // 24 x 16 x 8 in 8 x 8 x 4 chunks gives 3 x 2 x 2 chunks.
        ASSERT_TRUE(space.Init(Vector3Dui(24, 16, 8), Vector3Dui(8, 8, 4), 4));
        space.SetCallbacksEnabled(round % 3 != 0);
        VoxelModel model(7);
        ASSERT_TRUE(model.Resize(Vector3Dui(3, 4, 2)));
        // About two thirds of the model voxels get a random opaque colour, and the rest stay
        // empty.
        for (uint32_t i = 0; i < model.GetCount(); ++i)
            model.SetVoxel(Vector3Dui(i % 3, (i / 3) % 4, i / 12), rng() % 3 ? 0xFF000000u | rng() % 0xFFFFFF : 0);

        const Vector3Dui t = space.GetTotalSize();
        if (round >= 3) // start from a solid block across chunk borders, so most faces are hidden
            for (uint32_t z = 0; z < t.z; ++z)
                for (uint32_t y = 0; y < 12; ++y)
                    for (uint32_t x = 4; x < 20; ++x)
                        space.SetVoxel(0xFF404040u, Vector3Dui(x, y, z));
        for (int op = 0; op < 1000 + 1000 * round; ++op) {
            // Each coordinate can reach size + 1, so some edits fall outside the space and must be
            // ignored.
            const Vector3Dui p(rng() % (t.x + 2), rng() % (t.y + 2), rng() % (t.z + 2));
            // Out of 32 outcomes: one carves with radius 0 to 2, one places the model, and one
            // shifts, but only 1 time in 100. Six erase, and the other 23 write a colour from 1 to
            // 0xFFFFFF with alpha 0xFF.
            switch (rng() % 32) {
            case 0:
                space.Carve(p, int(rng() % 3), rng() % 2);
                break;
            case 1:
                space.PlaceModel(model, p, Vector3Dui(-1, -2, 0));
                break;
            case 2:
                if (rng() % 100 == 0)
                    space.ShiftChunksLeft(rng() % 2);
                break;
            case 3:
            case 4:
            case 5:
            case 6:
            case 7:
            case 8:
                space.SetVoxel(0, p);
                break;
            default:
                space.SetVoxel(0xFF000000u | (rng() % 0xFFFFFF + 1), p);
                break;
            }
        }
        // Borders are synced and every mesh rebuilt before comparing, because without callbacks
        // the neighbouring chunks were never dirtied.
        for (uint32_t n = 0; n < space.GetChunkCount(); ++n) {
            space.SyncChunkBorders(n);
            space.GetChunk(n)->BuildMesh();
        }

        std::set<Face> meshed;
        for (uint32_t n = 0; n < space.GetChunkCount(); ++n) {
            const VoxelChunk &chunk = *space.GetChunk(n);
            const Vector3Dui ps = chunk.GetPaddedSize();
            ASSERT_LT(chunk.GetVertexCount(), chunk.GetVoxelCapacity() * 8) << "keep the pattern under capacity";
            for (uint32_t pz = 0; pz < ps.z; ++pz)
                for (uint32_t py = 0; py < ps.y; ++py)
                    for (uint32_t px = 0; px < ps.x; ++px)
                        ASSERT_EQ(chunk.GetRecords()[chunk.RecordIndex(px, py, pz)].neighbours,
                                  ExpectedMask(space, chunk, px, py, pz))
                            << "round " << round << " chunk " << n << " cell " << px << "," << py << "," << pz;
            // The faces each chunk's mesh shows are gathered into one set.
            const std::set<Face> faces = FacesOfChunk(chunk);
            meshed.insert(faces.begin(), faces.end());
        }
        // Comparing the sets catches both missing faces and extra ones.
        EXPECT_EQ(meshed, ReferenceFaces(space)) << "round " << round;
    }
}

// Drawing on the recording GL table: the budget, the x culling and the moving-voxel pass.
class VoxelSpaceDraw : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from fresh RAL state and an empty call log.
        RAL::InitState();
        RAL::SetDefaultState();
        gl.Clear();
        // This gives four chunks in a row, each holding one voxel at (16c + 2, 2, 2), with room
        // for 4 moving voxels.
        ASSERT_TRUE(space.Init(Vector3Dui(64, 16, 8), Vector3Dui(16, 16, 8), 4));
        for (uint32_t c = 0; c < 4; ++c)
            space.SetVoxel(0xFF0000FFu, Vector3Dui(16 * c + 2, 2, 2));
    }
    // Counts chunks still waiting for a mesh rebuild.
    uint32_t DirtyChunks() const {
        uint32_t n = 0;
        for (uint32_t i = 0; i < space.GetChunkCount(); ++i)
            n += space.GetChunk(i)->IsDirty();
        return n;
    }

    RalTesting::GlRecorder gl;
    VoxelSpace2 space;
};

// Budget b rebuilds b - 1 dirty chunks per call: 1 rebuilds none, 2 rebuilds one (4 to 3), 3
// rebuilds two (3 to 1), and 0 rebuilds the rest.
TEST_F(VoxelSpaceDraw, Budget_LimitsRebuildsPerCall) {
    const Vector3D<float> camera(0, 0, 0);
    const Vector3Dui extent(1000, 1000, 1000);
    space.Draw(camera, extent, 1);
    EXPECT_EQ(DirtyChunks(), 4u) << "budget 1 never rebuilds";
    EXPECT_EQ(space.GetChunkTriangles(), 0u);
    space.Draw(camera, extent, 2);
    EXPECT_EQ(DirtyChunks(), 3u);
    space.Draw(camera, extent, 3);
    EXPECT_EQ(DirtyChunks(), 1u);
    space.Draw(camera, extent, 0);
    EXPECT_EQ(DirtyChunks(), 0u) << "budget 0 is practically unlimited";
    // A lone voxel shows five faces, having no back face, so each chunk has 10 triangles. Only
    // chunks with a built mesh are drawn: 0 + 1 + 3 + 4 draws.
    EXPECT_EQ(space.GetChunkTriangles(), 4u * 10);
    EXPECT_EQ(gl.Count("DrawElements"), 1u + 3 + 4);
}

TEST_F(VoxelSpaceDraw, Culling_ByChunkColumnAgainstVisibleX) {
    struct Case {
        float cameraX;
        uint32_t extentX;
        uint32_t drawn; // columns whose right edge e = trunc(-camera.x) + (i+1)*16 lies in [0, extent)
    };
    // At camera 20.9, trunc(-20.9) = -20, so the right edges are -4, 12, 28 and 44, and three
    // columns are drawn. At -16 with extent 48 the edges are 32, 48, 64 and 80, and only 32 is
    // below 48.
    const Case cases[] = {
        {0.0f, 1000, 4}, {0.0f, 33, 2}, {0.0f, 32, 1}, {20.9f, 1000, 3}, {-16.0f, 48, 1}, {70.0f, 1000, 0},
    };
    for (const Case &t : cases) {
        space.Draw(Vector3D<float>(t.cameraX, 0, 0), Vector3Dui(t.extentX, 1, 1), 0);
        EXPECT_EQ(space.GetChunkTriangles(), t.drawn * 10) << t.cameraX << " " << t.extentX;
    }
}

TEST_F(VoxelSpaceDraw, MovingVoxels_DrawnLitAfterChunks) {
    DynamicVoxel *v = new DynamicVoxel();
    v->lifetime = 1.0f;
    space.AddDynamicVoxel(v);
    space.AddDynamicVoxel(new DynamicVoxel());
    // Two moving voxels are drawn in one extra call after the four chunks.
    space.Draw(Vector3D<float>(0, 0, 0), Vector3Dui(1000, 1, 1), 0);
    EXPECT_EQ(space.GetDynamicTriangles(), 24u);
    const auto draws = gl.Named("DrawElements");
    ASSERT_EQ(draws.size(), 5u);
    // The last call draws 72 indices (24 triangles times 3) from the space's dynamic index array.
    EXPECT_EQ(draws.back().args[1], 72.0);
    EXPECT_EQ(draws.back().pointer, space.GetDynamicIndices());
    EXPECT_GE(gl.Count("Lightfv"), 3u);
    // State left behind: depth test and culling off, texturing on.
    EXPECT_TRUE(RAL::Enable(RAL::Capability::Texture2D));
    EXPECT_FALSE(RAL::Disable(RAL::Capability::DepthTest));
    EXPECT_FALSE(RAL::Disable(RAL::Capability::CullFace));
    EXPECT_FALSE(RAL::Disable(RAL::Capability::Lighting));
}

} // namespace
