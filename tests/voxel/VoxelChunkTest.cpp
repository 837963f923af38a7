// Chunk records, neighbour masks and meshing. Expected colours, corner order and indices come from
// voxel_golden.py, written from the shading and face rules.
#include "voxel/VoxelChunk.h"
#include "voxel/VoxelSpace.h"

#include "VoxelTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace QV;
using VoxelTesting::Face;
using VoxelTesting::FacesOfChunk;

namespace {

// A space of exactly one chunk, so the chunk is driven as its owner drives it.
class VoxelChunkOne : public ::testing::Test {
protected:
    // Flags go in before Init because, as a later case shows, flags set after Init wait for the
    // next clear. Total size equals chunk size, so the space holds exactly one chunk at index 0,
    // with no room for moving voxels.
    void Make(const Vector3Dui &size, uint32_t flags = 0) {
        space.SetFlags(flags);
        ASSERT_TRUE(space.Init(size, size, 0));
        chunk = space.GetChunk(0);
        ASSERT_NE(chunk, nullptr);
    }
    void SetUp() override { Make(Vector3Dui(16, 16, 16)); }
    // Records carry a one-cell margin on every side, so voxel (x, y, z) lives at record (x+1, y+1,
    // z+1); the mask has one bit per solid neighbour direction.
    uint8_t Mask(uint32_t x, uint32_t y, uint32_t z) const {
        return chunk->GetRecords()[chunk->RecordIndex(x + 1, y + 1, z + 1)].neighbours;
    }

    VoxelSpace2 space;
    VoxelChunk *chunk = nullptr;
};

TEST(VoxelChunkDarkenTable, RowsScaleByTheirFactor) {
    // From voxel_golden.py: 255 shaded top, left, bottom, right.
    EXPECT_EQ(DarkenTable.rows[0][255], 233);
    EXPECT_EQ(DarkenTable.rows[1][255], 189);
    EXPECT_EQ(DarkenTable.rows[2][255], 174);
    EXPECT_EQ(DarkenTable.rows[3][255], 204);
    // Zero stays zero in every row, so black is never lifted by shading.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(DarkenTable.rows[r][0], 0);
}

// One box gives 8 corners, and 30 indices are five faces of two triangles each; the side towards
// z-1 is never meshed (see the neighbour cases below).
TEST_F(VoxelChunkOne, LoneVoxel_MeshesFiveFacesWithShadedCorners) {
    // Alpha 0x80 (a tag) must not reach the mesh: every shown corner is opaque.
    chunk->SetVoxel(0x803264C8u, Vector3Dui(3, 4, 5)); // red 200, green 100, blue 50
    chunk->BuildMesh();
    ASSERT_EQ(chunk->GetVertexCount(), 8u);
    ASSERT_EQ(chunk->GetIndexCount(), 30u);

    // Each face's six indices end twice on one corner, whose colour is that face's shade: front
    // ends on 0, left on 3, right on 5, bottom on 4, top on 2.
    const uint16_t golden[30] = {2, 3, 0, 1, 2, 0, 4, 0, 3, 7, 4, 3, 2, 1, 5,
                                 6, 2, 5, 1, 0, 4, 5, 1, 4, 7, 3, 2, 6, 7, 2};
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(chunk->GetIndices()[i], golden[i]) << i;

    const int corners[8][3] = {{3, 4, 6}, {4, 4, 6}, {4, 5, 6}, {3, 5, 6}, {3, 4, 5}, {4, 4, 5}, {4, 5, 5}, {3, 5, 5}};
    const VoxelVertex *v = chunk->GetVertices();
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(v[c].x, corners[c][0]) << c;
        EXPECT_EQ(v[c].y, corners[c][1]) << c;
        EXPECT_EQ(v[c].z, corners[c][2]) << c;
    }
    // Corner: front 0, top 2, left 3, bottom 4, right 5 (voxel_golden.py for colour 200, 100, 50).
    const struct {
        int corner;
        uint8_t rgb[3];
    } shades[] = {{0, {200, 100, 50}}, {2, {182, 91, 45}}, {3, {148, 74, 37}}, {4, {137, 68, 34}}, {5, {160, 80, 40}}};
    for (const auto &s : shades) {
        EXPECT_EQ(v[s.corner].colour[0], s.rgb[0]) << s.corner;
        EXPECT_EQ(v[s.corner].colour[1], s.rgb[1]) << s.corner;
        EXPECT_EQ(v[s.corner].colour[2], s.rgb[2]) << s.corner;
        EXPECT_EQ(v[s.corner].colour[3], 255) << s.corner;
    }
    // Building the mesh clears the dirty flag.
    EXPECT_FALSE(chunk->IsDirty());
}

// Face bits as the cases read them: 2 left, 4 right, 8 below, 16 above, 32 front. Bit 1 is the z-1
// side, which never gives a face, so opening only that side still yields no face.
TEST_F(VoxelChunkOne, NeighbourMasks_DecideTheFaces) {
    const Vector3Dui c(5, 5, 5);
    struct Case {
        const char *name;
        std::vector<Vector3Dui> neighbours;
        std::set<uint32_t> faces; // of the centre voxel
    };
    const Case cases[] = {
        {"enclosed", {{4, 5, 5}, {6, 5, 5}, {5, 4, 5}, {5, 6, 5}, {5, 5, 4}, {5, 5, 6}}, {}},
        {"open towards z-1 only", {{4, 5, 5}, {6, 5, 5}, {5, 4, 5}, {5, 6, 5}, {5, 5, 6}}, {}},
        {"open left", {{6, 5, 5}, {5, 4, 5}, {5, 6, 5}, {5, 5, 4}, {5, 5, 6}}, {2}},
        {"open right", {{4, 5, 5}, {5, 4, 5}, {5, 6, 5}, {5, 5, 4}, {5, 5, 6}}, {4}},
        {"open below", {{4, 5, 5}, {6, 5, 5}, {5, 6, 5}, {5, 5, 4}, {5, 5, 6}}, {8}},
        {"open above", {{4, 5, 5}, {6, 5, 5}, {5, 4, 5}, {5, 5, 4}, {5, 5, 6}}, {16}},
        {"open front", {{4, 5, 5}, {6, 5, 5}, {5, 4, 5}, {5, 6, 5}, {5, 5, 4}}, {32}},
        {"open left and front", {{6, 5, 5}, {5, 4, 5}, {5, 6, 5}, {5, 5, 4}}, {2, 32}},
    };
    for (const Case &t : cases) {
        // Clear between cases resets the records, so neighbours from an earlier case cannot hide
        // faces here.
        chunk->Clear();
        chunk->SetVoxel(0xFF0000FFu, c);
        for (const Vector3Dui &n : t.neighbours)
            chunk->SetVoxel(0xFF00FF00u, n);
        chunk->BuildMesh();
        std::set<uint32_t> faces;
        // Each face is a tuple of voxel x, y, z and the face's bit; only the centre voxel's faces
        // are collected.
        for (const Face &f : FacesOfChunk(*chunk))
            if (std::get<0>(f) == c.x && std::get<1>(f) == c.y && std::get<2>(f) == c.z)
                faces.insert(std::get<3>(f));
        EXPECT_EQ(faces, t.faces) << t.name;
    }
}

// An unchanged value returns 0 and leaves a freshly meshed chunk clean, so setting the same colour
// or clearing an empty cell costs no rebuild.
TEST_F(VoxelChunkOne, SetVoxel_SameValueChangesNothing) {
    chunk->SetVoxel(0xFF112233u, Vector3Dui(1, 1, 1));
    chunk->BuildMesh();
    ASSERT_FALSE(chunk->IsDirty());
    EXPECT_EQ(chunk->SetVoxel(0xFF112233u, Vector3Dui(1, 1, 1)), 0u);
    EXPECT_EQ(chunk->SetVoxel(0u, Vector3Dui(2, 2, 2)), 0u); // already empty
    EXPECT_FALSE(chunk->IsDirty());
}

// Removing a voxel on the chunk's surface reports the bits of the faces it touches, so the owner
// can tell which neighbours need their borders synced: (0, 0, 0) touches left, below and z-1,
// giving 2 | 8 | 1 = 11. An interior cell reports 0.
TEST_F(VoxelChunkOne, SetVoxel_ReportsBordersOnRemovalOnly) {
    struct Case {
        Vector3Dui p;
        uint32_t flags;
    };
    const Case cases[] = {
        {{0, 5, 5}, 2}, {{15, 5, 5}, 4},  {{5, 0, 5}, 8},         {{5, 15, 5}, 16},
        {{5, 5, 0}, 1}, {{5, 5, 15}, 32}, {{0, 0, 0}, 2 | 8 | 1}, {{15, 15, 15}, 4 | 16 | 32},
        {{5, 5, 5}, 0},
    };
    for (const Case &t : cases) {
        EXPECT_EQ(chunk->SetVoxel(0xFF000001u, t.p), 0u) << "placing never reports borders";
        EXPECT_EQ(chunk->SetVoxel(0u, t.p), t.flags) << t.p.x << "," << t.p.y << "," << t.p.z;
    }
}

// Placing at (5, 5, 5) sets in each neighbour the bit that points back at it: (4, 5, 5) lies to
// its left, so it gains its right bit 4. Removing clears exactly those bits again.
TEST_F(VoxelChunkOne, PlaceAndRemove_KeepNeighbourBitsExact) {
    chunk->SetVoxel(0xFF000001u, Vector3Dui(5, 5, 5));
    EXPECT_EQ(Mask(4, 5, 5), 4);
    EXPECT_EQ(Mask(6, 5, 5), 2);
    EXPECT_EQ(Mask(5, 4, 5), 16);
    EXPECT_EQ(Mask(5, 6, 5), 8);
    EXPECT_EQ(Mask(5, 5, 4), 32);
    EXPECT_EQ(Mask(5, 5, 6), 1);
    EXPECT_EQ(Mask(5, 5, 5), 0) << "a cell's own change never touches its own mask";
    chunk->SetVoxel(0u, Vector3Dui(5, 5, 5));
    for (const Vector3Dui &n : {Vector3Dui(4, 5, 5), Vector3Dui(6, 5, 5), Vector3Dui(5, 4, 5), Vector3Dui(5, 6, 5),
                                Vector3Dui(5, 5, 4), Vector3Dui(5, 5, 6)})
        EXPECT_EQ(Mask(n.x, n.y, n.z), 0);
}

// Refuses every removal and counts the offers.
struct Refuser {
    // Counts how often a removal was offered, so the case can check it was asked once.
    int offers = 0;
    bool answer = false;
    // Returning false refuses the removal; answer is never set true in the shown cases.
    bool Offer(VoxelChunk *, const Voxel2 &, const Vector3D<unsigned int> &) {
        ++offers;
        return answer;
    }
};

// With callbacks enabled a removal is first offered to the callback. A refusal keeps the colour
// and the neighbour's bit and reports no borders, although (0, 5, 5) would otherwise report 2, yet
// the chunk is still marked dirty.
TEST_F(VoxelChunkOne, RefusedRemoval_KeepsVoxelAndBitsButDirties) {
    Refuser refuser;
    space.SetRemoveCallback(VoxelSpace2::RemoveCallback(&refuser, &Refuser::Offer));
    space.SetCallbacksEnabled(true);
    chunk->SetVoxel(0xFF000001u, Vector3Dui(0, 5, 5));
    chunk->BuildMesh();
    EXPECT_EQ(chunk->SetVoxel(0u, Vector3Dui(0, 5, 5)), 0u);
    EXPECT_EQ(refuser.offers, 1);
    EXPECT_EQ(chunk->GetVoxel(Vector3Dui(0, 5, 5)), 0xFF000001u);
    EXPECT_EQ(Mask(1, 5, 5), 2);
    EXPECT_TRUE(chunk->IsDirty());
}

// After Clear the flag takes effect: the voxel at y 0 loses its bottom face while the one at y 2,
// with empty space below, keeps it.
TEST_F(VoxelChunkOne, NoBottomRowFlag_HidesBottomFacesOfLowestRowAfterClear) {
    space.SetFlags(VoxelSpaceFlag_NoBottomRow);
    chunk->SetVoxel(0xFF000001u, Vector3Dui(3, 0, 3));
    chunk->BuildMesh();
    EXPECT_EQ(FacesOfChunk(*chunk).count(Face(3, 0, 3, 8)), 1u) << "flags set after Init wait for the next clear";

    chunk->Clear();
    chunk->SetVoxel(0xFF000001u, Vector3Dui(3, 0, 3));
    chunk->SetVoxel(0xFF000001u, Vector3Dui(3, 2, 3));
    chunk->BuildMesh();
    const std::set<Face> faces = FacesOfChunk(*chunk);
    EXPECT_EQ(faces.count(Face(3, 0, 3, 8)), 0u);
    EXPECT_EQ(faces.count(Face(3, 2, 3, 8)), 1u) << "only the lowest row rests on the floor";
}

// Two chunks stacked in y: chunk 1 starts at y 8. Borders are synced before each chunk meshes so
// each sees its neighbour's edge cells.
TEST(VoxelChunk, NoBottomRowFlag_AppliesToLowestChunkRowOnly) {
    VoxelSpace2 space;
    space.SetFlags(VoxelSpaceFlag_NoBottomRow);
    ASSERT_TRUE(space.Init(Vector3Dui(8, 16, 8), Vector3Dui(8, 8, 8), 0));
    space.SetVoxel(0xFF000001u, Vector3Dui(2, 0, 2));
    space.SetVoxel(0xFF000001u, Vector3Dui(2, 8, 2)); // lowest row of the upper chunk, nothing below it
    for (uint32_t n = 0; n < 2; ++n) {
        space.SyncChunkBorders(n);
        space.GetChunk(n)->BuildMesh();
    }
    EXPECT_EQ(FacesOfChunk(*space.GetChunk(0)).count(Face(2, 0, 2, 8)), 0u);
    EXPECT_EQ(FacesOfChunk(*space.GetChunk(1)).count(Face(2, 8, 2, 8)), 1u);
}

// Capacity here is 4096 - 2744 / 4 = 3410. The pattern leaves one cell in six empty, so almost
// every solid voxel shows a face and the vertex count reaches the full 3410 * 8.
TEST_F(VoxelChunkOne, CraftedPattern_MeshStopsAtCapacity) {
    // Nearly every solid voxel touches an empty cell in one of the five shown directions: 3416 visible voxels
    // (voxel_golden.py) against a capacity of 3410. The mesh must stop at the capacity, never overrun it.
    for (uint32_t z = 0; z < 16; ++z)
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                if ((x + 2 * y + 3 * z + 5) % 6 != 0)
                    chunk->SetVoxel(0xFF808080u, Vector3Dui(x, y, z));
    chunk->BuildMesh();
    EXPECT_EQ(chunk->GetVoxelCapacity(), 3410u);
    EXPECT_EQ(chunk->GetVertexCount(), 3410u * 8);
    EXPECT_LE(chunk->GetIndexCount(), 3410u * 30);
    // Every index must point inside the vertices actually written, even when meshing stopped
    // early.
    for (uint32_t i = 0; i < chunk->GetIndexCount(); ++i)
        ASSERT_LT(chunk->GetIndices()[i], chunk->GetVertexCount());
}

// The expected values are the volume minus a quarter of the interior (each side less 2): 16x16x16
// gives 4096 - 14*14*14/4. When a side is 2 or less there is no interior and the capacity is the
// whole volume; for 3x3x3 the quarter of 1 is 0, giving 27.
TEST(VoxelChunk, CapacityFormula) {
    struct Case {
        Vector3Dui size;
        uint32_t capacity;
    };
    const Case cases[] = {{{16, 16, 16}, 4096 - 2744 / 4},
                          {{16, 16, 8}, 2048 - 1176 / 4},
                          {{16, 16, 1}, 256},
                          {{32, 16, 2}, 1024},
                          {{3, 3, 3}, 27},
                          {{2, 9, 9}, 162},
                          // The product is 2^64 + 4: it must not wrap to a small capacity.
                          {{769546, 494770, 48448661}, 0}};
    for (const Case &t : cases)
        EXPECT_EQ(VoxelChunk::VoxelCapacityFor(t.size), t.capacity) << t.size.x << "x" << t.size.y << "x" << t.size.z;
}

// A default chunk has no records: meshing, reading, writing and clearing all do nothing and return
// zero.
TEST(VoxelChunk, NeverSetUp_MeshesAndDrawsNothing) {
    VoxelChunk chunk;
    chunk.BuildMesh();
    EXPECT_EQ(chunk.GetIndexCount(), 0u);
    EXPECT_EQ(chunk.GetVoxel(Vector3Dui(0, 0, 0)), 0u);
    EXPECT_EQ(chunk.SetVoxel(0xFF000001u, Vector3Dui(0, 0, 0)), 0u);
    chunk.Clear();
    chunk.ClearWithCallbacks();
    chunk.Release();
    EXPECT_FALSE(chunk.IsDirty());
}

// The limit comes from 16-bit indices: 6842 voxels * 8 = 54736 corners fit, while 13234 * 8 =
// 105872 would not.
TEST(VoxelChunk, SizesBeyondSixteenBitIndicesAreRefused) {
    VoxelSpace2 space;
    // 32 x 32 x 8: capacity 8192 - 30*30*6/4 = 6842 voxels, 54736 corners: fits.
    EXPECT_TRUE(space.Init(Vector3Dui(32, 32, 8), Vector3Dui(32, 32, 8), 0));
    // 32 x 32 x 16: 16384 - 30*30*14/4 = 13234 voxels, far beyond 65536 corners.
    EXPECT_FALSE(space.Init(Vector3Dui(32, 32, 16), Vector3Dui(32, 32, 16), 0));
    // A failed Init leaves no chunks, even after an earlier successful one.
    EXPECT_EQ(space.GetChunkCount(), 0u);
    // A chunk side of 0 is refused.
    EXPECT_FALSE(space.Init(Vector3Dui(16, 16, 16), Vector3Dui(16, 0, 16), 0));
    // Sizes whose products wrap even in 64 bits (2^64 + 4) are refused, as chunk size and as chunk count.
    EXPECT_FALSE(space.Init(Vector3Dui(16, 16, 16), Vector3Dui(769546, 494770, 48448661), 0));
    EXPECT_FALSE(space.Init(Vector3Dui(769546, 494770, 48448661), Vector3Dui(1, 1, 1), 0));
    EXPECT_EQ(space.GetChunkCount(), 0u);
    EXPECT_EQ(space.GetVoxel(Vector3Dui(0, 0, 0)), 0u);
}

// Chunk a was meshed, b was not. After the swap a holds b's unmeshed voxels and is dirty, while b
// holds a's voxels and mesh and is clean. Origins stay with the chunk's place: a at x 0, b at x 8.
TEST(VoxelChunk, SwapContents_ExchangesMeshAndRecordsButNotPlace) {
    VoxelSpace2 space;
    ASSERT_TRUE(space.Init(Vector3Dui(16, 8, 8), Vector3Dui(8, 8, 8), 0));
    VoxelChunk *a = space.GetChunk(0), *b = space.GetChunk(1);
    a->SetVoxel(0xFF0000AAu, Vector3Dui(1, 1, 1));
    a->BuildMesh();
    b->SetVoxel(0xFF0000BBu, Vector3Dui(2, 2, 2));
    const uint32_t aIndices = a->GetIndexCount();
    a->SwapContents(*b);
    EXPECT_EQ(a->GetVoxel(Vector3Dui(2, 2, 2)), 0xFF0000BBu);
    EXPECT_TRUE(a->IsDirty());
    EXPECT_EQ(b->GetVoxel(Vector3Dui(1, 1, 1)), 0xFF0000AAu);
    EXPECT_FALSE(b->IsDirty());
    EXPECT_EQ(b->GetIndexCount(), aIndices);
    EXPECT_EQ(a->GetOrigin().x, 0u);
    EXPECT_EQ(b->GetOrigin().x, 8u);
}

// The straightforward mesher the chunk's scan must agree with: every real voxel in z, y, x order, skipped when
// empty or covered on all five shown sides, eight corners each, then the face rows in table order. Corners 1, 6
// and 7 have no colour of their own (they never end a triangle), so only corners 0, 2, 3, 4 and 5 are compared.
struct ReferenceMesh {
    std::vector<VoxelVertex> vertices;
    std::vector<uint16_t> indices;
};

ReferenceMesh MeshStraightforwardly(const VoxelChunk &chunk) {
    // The five shown faces in output order (front, left, right, bottom, top) with their neighbour
    // bits and the six corners of their two triangles.
    static const uint32_t faceBits[5] = {32, 2, 4, 8, 16};
    static const uint16_t faceCorners[5][6] = {
        {2, 3, 0, 1, 2, 0}, {4, 0, 3, 7, 4, 3}, {2, 1, 5, 6, 2, 5}, {1, 0, 4, 5, 1, 4}, {7, 3, 2, 6, 7, 2}};
    // Corners 0 to 3 are on the z+1 side, 4 to 7 on the z side.
    static const int16_t corners[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                                          {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    ReferenceMesh mesh;
    const Vector3Dui s = chunk.GetSize();
    const Voxel2 *records = chunk.GetRecords();
    for (uint32_t z = 0; z < s.z; ++z)
        for (uint32_t y = 0; y < s.y; ++y)
            for (uint32_t x = 0; x < s.x; ++x) {
                const Voxel2 &r = records[chunk.RecordIndex(x + 1, y + 1, z + 1)];
                // 62 is 2 | 4 | 8 | 16 | 32: a voxel covered on every shown side is skipped,
                // whatever bit 1 says.
                if (r.colour == 0 || (r.neighbours & 62) == 62)
                    continue;
                // Stops before a voxel whose eight corners would pass capacity * 8, so a full mesh
                // holds exactly the capacity.
                if (mesh.vertices.size() + 8 > chunk.GetVoxelCapacity() * 8)
                    return mesh;
                const uint16_t v = uint16_t(mesh.vertices.size());
                // Red is the lowest byte, then green, then blue; the top byte never reaches the
                // mesh, whose alpha is always 255.
                const uint8_t rgb[3] = {uint8_t(r.colour), uint8_t(r.colour >> 8), uint8_t(r.colour >> 16)};
                for (int c = 0; c < 8; ++c) {
                    VoxelVertex out{};
                    out.x = int16_t(x + corners[c][0]);
                    out.y = int16_t(y + corners[c][1]);
                    out.z = int16_t(z + corners[c][2]);
                    // Corner 0 unchanged; 2, 3, 4, 5 through darkening rows 0, 1, 2, 3.
                    const int row = c == 2 ? 0 : c == 3 ? 1 : c == 4 ? 2 : c == 5 ? 3 : -1;
                    for (int k = 0; k < 3; ++k)
                        out.colour[k] = row < 0 ? rgb[k] : DarkenTable.rows[row][rgb[k]];
                    out.colour[3] = 255;
                    mesh.vertices.push_back(out);
                }
                for (int f = 0; f < 5; ++f)
                    if (!(r.neighbours & faceBits[f]))
                        for (uint16_t c : faceCorners[f])
                            mesh.indices.push_back(uint16_t(v + c));
            }
    return mesh;
}

void ExpectSameMesh(const VoxelChunk &chunk, const char *what) {
    const ReferenceMesh ref = MeshStraightforwardly(chunk);
    ASSERT_EQ(chunk.GetVertexCount(), ref.vertices.size()) << what;
    ASSERT_EQ(chunk.GetIndexCount(), ref.indices.size()) << what;
    if (!ref.indices.empty()) {
        ASSERT_EQ(memcmp(chunk.GetIndices(), ref.indices.data(), ref.indices.size() * 2), 0) << what;
    }
    for (size_t i = 0; i < ref.vertices.size(); ++i) {
        const VoxelVertex &a = chunk.GetVertices()[i], &b = ref.vertices[i];
        // The first 8 bytes of a vertex are compared whole, padding included, so stray bytes left
        // by the chunk also fail.
        ASSERT_EQ(memcmp(&a, &b, 8), 0) << what << ": position and padding of corner " << i;
        const size_t c = i % 8;
        // Corners 1, 6 and 7 are skipped for colour; see the reference mesher's note.
        if (c == 0 || (c >= 2 && c <= 5)) {
            ASSERT_EQ(memcmp(a.colour, b.colour, 4), 0) << what << ": colour of corner " << i;
        }
    }
}

TEST(VoxelChunk, Mesh_MatchesStraightforwardMesherOnRandomVolumes) {
    struct Case {
        Vector3Dui chunkSize;
        uint32_t chunksX, chunksY;
    };
    // The game's sizes, rows longer than one 64-bit word, and thin chunks whose voxels touch both faces.
    const Case cases[] = {{{16, 16, 16}, 2, 2}, {{16, 16, 8}, 3, 2}, {{32, 16, 2}, 2, 2}, {{16, 16, 1}, 2, 3},
                          {{70, 3, 5}, 2, 2},   {{3, 3, 3}, 3, 3},   {{1, 5, 4}, 4, 2}};
    // A fixed seed makes every run build the same volumes, so a failure repeats.
    std::mt19937 rng(77);
    int round = 0;
    for (const Case &t : cases)
        for (const double density : {0.03, 0.4, 0.8, 0.97}) {
            ++round;
            VoxelSpace2 space;
            // Odd rounds add the no-bottom-row flag, so both face rules are checked on every size.
            space.SetFlags(round % 2 ? VoxelSpaceFlag_NoBottomRow : 0);
            const Vector3Dui cs = t.chunkSize;
            ASSERT_TRUE(space.Init(Vector3Dui(cs.x * t.chunksX, cs.y * t.chunksY, cs.z), cs, 0));
            const Vector3Dui total = space.GetTotalSize();
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            // One colour in four carries the 0x80 tag in its top byte; the colour part is one of
            // four multiples of 0x3F2A15, zero included.
            auto randomColour = [&] { return (rng() % 4 ? 0xFF000000u : 0x80000000u) | (rng() % 4 * 0x3F2A15u); };
            for (uint32_t z = 0; z < total.z; ++z)
                for (uint32_t y = 0; y < total.y; ++y)
                    for (uint32_t x = 0; x < total.x; ++x)
                        if (unit(rng) < density)
                            space.SetVoxel(randomColour(), Vector3Dui(x, y, z));
            // Mesh, then keep editing (removals, carving, recolouring, scrolling, clearing) and mesh again, so the
            // scan's bookkeeping is checked after every kind of change.
            for (int pass = 0; pass < 4; ++pass) {
                for (uint32_t n = 0; n < space.GetChunkCount(); ++n) {
                    // Borders are synced before meshing each chunk, so edge voxels see the
                    // neighbouring chunk's cells.
                    space.SyncChunkBorders(n);
                    space.GetChunk(n)->BuildMesh();
                    ExpectSameMesh(*space.GetChunk(n), ("round " + std::to_string(round) + " pass " +
                                                        std::to_string(pass) + " chunk " + std::to_string(n))
                                                           .c_str());
                }
                space.SetCallbacksEnabled(pass % 2 == 1);
                for (int op = 0; op < 300; ++op) {
                    const Vector3Dui p(rng() % total.x, rng() % total.y, rng() % total.z);
                    // One op in eight carves, one places a colour, and the other six place or
                    // remove with equal odds.
                    switch (rng() % 8) {
                    case 0:
                        space.Carve(p, int(rng() % 3), rng() % 2);
                        break;
                    case 1:
                        space.SetVoxel(randomColour(), p);
                        break;
                    default:
                        space.SetVoxel(rng() % 2 ? 0 : randomColour(), p);
                        break;
                    }
                }
                // Pass 1 scrolls the chunks, and in every fourth round pass 2 empties the whole
                // space, so the last meshes follow both kinds of bulk change.
                if (pass == 1)
                    space.ShiftChunksLeft(round % 3 == 0);
                if (pass == 2 && round % 4 == 0)
                    space.RemoveAll();
            }
        }
}

TEST_F(VoxelChunkOne, CraftedPattern_MatchesStraightforwardMesherUpToCapacity) {
    for (uint32_t z = 0; z < 16; ++z)
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                if ((x + 2 * y + 3 * z + 5) % 6 != 0)
                    chunk->SetVoxel(0xFF000000u | (x * 0x10203u + y * 0x30201u + z), Vector3Dui(x, y, z));
    chunk->BuildMesh();
    ExpectSameMesh(*chunk, "crafted");
}

// Right after a fill every row holding voxels is stale, and meshing rebuilds its visibility bits in groups of
// records; the next rebuild reads the bits as they are. Both must give the same bytes, and the mesh of the
// straightforward scan. Row lengths that are not a multiple of the group, and rows longer than one 64-bit word, read
// across the row's end.
TEST(VoxelChunk, Mesh_ColdAndWarmGiveTheSameBytes) {
    // 70 and 67 are longer than a 64-bit word; 5 and 67 are not multiples of a group.
    const Vector3Dui sizes[] = {{16, 16, 16}, {16, 16, 8}, {70, 3, 5}, {1, 5, 4}, {5, 4, 3}, {67, 2, 2}};
    std::mt19937 rng(5);
    for (const Vector3Dui &size : sizes)
        for (int pattern = 0; pattern < 3; ++pattern) {
            const std::string what = std::to_string(size.x) + "x" + std::to_string(size.y) + "x" +
                                     std::to_string(size.z) + " pattern " + std::to_string(pattern);
            VoxelSpace2 space;
            space.SetFlags(pattern == 1 ? VoxelSpaceFlag_NoBottomRow : 0);
            ASSERT_TRUE(space.Init(size, size, 0));
            VoxelChunk &chunk = *space.GetChunk(0);
            for (uint32_t z = 0; z < size.z; ++z)
                for (uint32_t y = 0; y < size.y; ++y)
                    for (uint32_t x = 0; x < size.x; ++x) {
                        // Pattern 0 builds columns of varying height, pattern 1 fills about two
                        // cells in three with the no-bottom-row flag, and pattern 2 is a
                        // three-dimensional checkerboard.
                        const bool solid = pattern == 0   ? y < 1 + (x * 7 + z * 3) % (size.y + 1) // hills
                                           : pattern == 1 ? rng() % 3 != 0
                                                          : (x + y + z) % 2 == 0;
                        if (solid)
                            chunk.SetVoxel(0xFF000000u | (rng() % 3) * 0x102030u | y, Vector3Dui(x, y, z));
                    }
            // Before the first build the rows must be stale, so the first build rebuilds
            // visibility and the second reads it as it stands.
            ASSERT_GT(chunk.CountStaleRows(), 0u) << what;
            chunk.BuildMesh();
            ExpectSameMesh(chunk, what.c_str());
            const std::vector<uint8_t> coldVertices(reinterpret_cast<const uint8_t *>(chunk.GetVertices()),
                                                    reinterpret_cast<const uint8_t *>(chunk.GetVertices()) +
                                                        chunk.GetVertexCount() * sizeof(VoxelVertex));
            const std::vector<uint16_t> coldIndices(chunk.GetIndices(), chunk.GetIndices() + chunk.GetIndexCount());
            // The cold build leaves no stale rows, so the next build takes the warm path whose
            // bytes must match.
            ASSERT_EQ(chunk.CountStaleRows(), 0u) << what;
            chunk.BuildMesh();
            ASSERT_EQ(chunk.GetVertexCount() * sizeof(VoxelVertex), coldVertices.size()) << what;
            ASSERT_EQ(chunk.GetIndexCount(), coldIndices.size()) << what;
            EXPECT_EQ(memcmp(chunk.GetVertices(), coldVertices.data(), coldVertices.size()), 0) << what;
            EXPECT_EQ(memcmp(chunk.GetIndices(), coldIndices.data(), coldIndices.size() * 2), 0) << what;
        }
}

TEST_F(VoxelChunkOne, SolidCount_FollowsEveryChange) {
    struct Step {
        uint32_t value;
        Vector3Dui position;
        uint32_t count;
    };
    // Recolouring a solid cell keeps the count at 1, a value with a zero top byte still counts as
    // solid, and clearing an already empty cell leaves the count unchanged.
    const Step steps[] = {{0xFF000001u, {1, 1, 1}, 1}, {0xFF000002u, {1, 1, 1}, 1}, {0x00112233u, {2, 1, 1}, 2},
                          {0, {5, 5, 5}, 2},           {0, {1, 1, 1}, 1},           {0, {2, 1, 1}, 0}};
    for (const Step &s : steps) {
        chunk->SetVoxel(s.value, s.position);
        EXPECT_EQ(chunk->GetSolidCount(), s.count);
    }
    chunk->SetVoxel(0xFF000001u, Vector3Dui(0, 0, 0));
    chunk->SetVoxel(0xFF000001u, Vector3Dui(15, 15, 15));
    chunk->Clear();
    EXPECT_EQ(chunk->GetSolidCount(), 0u);
    chunk->SetVoxel(0xFF000001u, Vector3Dui(3, 3, 3));
    // RemoveAll with callbacks enabled must also zero the count, and the following mesh is empty.
    space.SetCallbacksEnabled(true);
    space.RemoveAll();
    EXPECT_EQ(chunk->GetSolidCount(), 0u);
    chunk->BuildMesh();
    EXPECT_EQ(chunk->GetIndexCount(), 0u);
}

// After the shift the two voxels belong to chunk 1. Two touching boxes show 5 + 5 faces less the
// two sides they share, giving 8.
TEST(VoxelChunk, SolidCount_MovesWithSwappedContents) {
    VoxelSpace2 space;
    ASSERT_TRUE(space.Init(Vector3Dui(16, 8, 8), Vector3Dui(8, 8, 8), 0));
    space.SetVoxel(0xFF000001u, Vector3Dui(1, 1, 1));
    space.SetVoxel(0xFF000001u, Vector3Dui(2, 1, 1));
    space.ShiftChunksLeft(false);
    EXPECT_EQ(space.GetChunk(0)->GetSolidCount(), 0u);
    EXPECT_EQ(space.GetChunk(1)->GetSolidCount(), 2u);
    space.GetChunk(1)->BuildMesh();
    EXPECT_EQ(FacesOfChunk(*space.GetChunk(1)).size(), 8u);
}

// A border sync that finds nothing changed skips its work, and one that follows a change on either side copies
// again: a neighbour's voxel placed and removed again across the face hides and shows the face.
TEST(VoxelChunk, SyncBorder_FollowsChangesOnEitherSide) {
    VoxelSpace2 space;
    ASSERT_TRUE(space.Init(Vector3Dui(16, 16, 8), Vector3Dui(8, 16, 8), 0));
    space.SetCallbacksEnabled(true);
    // Chunk 0 covers x 0 to 7, so (7, 3, 3) sits on its right edge and its right face (bit 4)
    // depends on chunk 1's cell at x 8.
    space.SetVoxel(0xFF000001u, Vector3Dui(7, 3, 3));
    auto rightFaceShown = [&] {
        space.SyncChunkBorders(0);
        space.GetChunk(0)->BuildMesh();
        return FacesOfChunk(*space.GetChunk(0)).count(Face(7, 3, 3, 4)) == 1;
    };
    EXPECT_TRUE(rightFaceShown());
    space.SetVoxel(0xFF000001u, Vector3Dui(8, 3, 3));
    EXPECT_FALSE(rightFaceShown());
    // A second sync with no change in between must keep the face hidden.
    EXPECT_FALSE(rightFaceShown()) << "nothing changed";
    space.SetVoxel(0, Vector3Dui(8, 3, 3));
    EXPECT_TRUE(rightFaceShown());
    space.SetVoxel(0xFF000001u, Vector3Dui(8, 3, 3));
    space.SetVoxel(0, Vector3Dui(7, 3, 3));
    // Only chunk 0 changed here, yet the sync must copy again: the new voxel must see the
    // neighbour at x 8 and hide its right face.
    space.SetVoxel(0xFF000002u, Vector3Dui(7, 3, 3)); // this chunk changed, the neighbour did not
    EXPECT_FALSE(rightFaceShown());
    // Clearing chunk 1 directly reports no removal, yet the next sync must still notice it and
    // show the face.
    space.GetChunk(1)->Clear(); // the neighbour emptied without a removal
    EXPECT_TRUE(rightFaceShown());
}

} // namespace
