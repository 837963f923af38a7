// Moving voxels: the bounded list (eviction, expiry, the guards around it) and the corner fill.
#include "voxel/DynamicVoxel.h"
#include "voxel/VoxelSpace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace QV;

namespace {

std::vector<char> g_deleted;
std::string g_updates;
std::vector<float> g_deltas;

// Named moving voxel that logs its updates and deletion; an optional action runs inside Update.
struct Tracked : DynamicVoxel {
    explicit Tracked(char n, float life = 1.0f) : name(n) { lifetime = life; }
    ~Tracked() override { g_deleted.push_back(name); }
    void Update() override {
        g_updates += name;
        g_deltas.push_back(DynamicVoxelFrameDelta);
        if (onUpdate)
            onUpdate(this);
    }
    char name;
    void (*onUpdate)(Tracked *) = nullptr;
    VoxelSpace2 *space = nullptr;
};

std::string Names(const VoxelSpace2 &space) {
    std::string s;
    for (uint32_t i = 0; i < space.GetDynamicVoxelCount(); ++i)
        s += static_cast<Tracked *>(space.GetDynamicVoxel(i))->name;
    return s;
}

class DynamicVoxelInSpace : public ::testing::Test {
protected:
    void SetUp() override {
        g_deleted.clear();
        g_updates.clear();
        g_deltas.clear();
        ASSERT_TRUE(space.Init(Vector3Dui(16, 16, 8), Vector3Dui(16, 16, 8), 4));
    }
    VoxelSpace2 space;
};

TEST_F(DynamicVoxelInSpace, FullList_GivesUpItsMiddleEntry) {
    for (char c : std::string("ABCD"))
        space.AddDynamicVoxel(new Tracked(c));
    space.AddDynamicVoxel(new Tracked('E'));
    EXPECT_EQ(Names(space), "ABDE");
    EXPECT_EQ(g_deleted, std::vector<char>{'C'});
    space.AddDynamicVoxel(nullptr);
    EXPECT_EQ(Names(space), "ABDE");
}

TEST_F(DynamicVoxelInSpace, Expiry_MovesLastIntoPlaceAndUpdatesItInTheSamePass) {
    space.AddDynamicVoxel(new Tracked('A', 0.05f));
    space.AddDynamicVoxel(new Tracked('B'));
    space.AddDynamicVoxel(new Tracked('C'));
    space.AddDynamicVoxel(new Tracked('D', 0.0f)); // lifetime 0: updated once, deleted in the same call
    space.UpdateDynamicVoxels(0.1f);
    // A expires: D takes its place and is examined next (expires too), then C takes place 0.
    EXPECT_EQ(g_updates, "ADCB");
    EXPECT_EQ(Names(space), "CB");
    EXPECT_EQ(g_deleted, (std::vector<char>{'A', 'D'}));
    for (float d : g_deltas)
        EXPECT_EQ(d, 0.1f);
    space.UpdateDynamicVoxels(0.25f);
    EXPECT_EQ(g_deltas.back(), 0.25f);
    EXPECT_EQ(DynamicVoxelFrameDelta, 0.25f);
}

TEST_F(DynamicVoxelInSpace, AddingDuringUpdate_NeverEvictsALiveEntry) {
    // A voxel whose update adds debris to its own space: with room the debris is appended (and updated in the
    // same pass); with the list full it is dropped instead of evicting the entry being updated.
    static VoxelSpace2 *s_space;
    s_space = &space;
    auto spawn = [](Tracked *self) { s_space->AddDynamicVoxel(new Tracked(char(self->name + 32), 1.0f)); };
    Tracked *a = new Tracked('A');
    a->onUpdate = spawn;
    space.AddDynamicVoxel(a);
    space.AddDynamicVoxel(new Tracked('B'));
    space.AddDynamicVoxel(new Tracked('C'));
    space.UpdateDynamicVoxels(0.1f);
    EXPECT_EQ(Names(space), "ABCa");
    EXPECT_EQ(g_updates, "ABCa");
    space.UpdateDynamicVoxels(0.1f); // full now: A's new debris is dropped
    EXPECT_EQ(Names(space), "ABCa");
    EXPECT_EQ(g_deleted, std::vector<char>{'a'});
    // Outside the update the usual eviction applies again.
    space.AddDynamicVoxel(new Tracked('E'));
    EXPECT_EQ(Names(space), "ABaE");
}

TEST(DynamicVoxelList, NoRoom_DeletesTheHandedOverVoxel) {
    g_deleted.clear();
    VoxelSpace2 space;
    ASSERT_TRUE(space.Init(Vector3Dui(16, 16, 8), Vector3Dui(16, 16, 8), 0));
    space.AddDynamicVoxel(new Tracked('Z'));
    EXPECT_EQ(space.GetDynamicVoxelCount(), 0u);
    EXPECT_EQ(g_deleted, std::vector<char>{'Z'});
    VoxelSpace2 none; // never set up
    none.AddDynamicVoxel(new Tracked('Y'));
    EXPECT_EQ(none.GetDynamicVoxelCount(), 0u);
    EXPECT_FALSE(none.Init(Vector3Dui(16, 16, 8), Vector3Dui(16, 16, 8), VoxelSpace2::MaxDynamicVoxelLimit + 1));
}

TEST_F(DynamicVoxelInSpace, ClearDeletesThemAndKeepsRoom) {
    space.AddDynamicVoxel(new Tracked('A'));
    space.AddDynamicVoxel(new Tracked('B'));
    space.Clear();
    EXPECT_EQ(space.GetDynamicVoxelCount(), 0u);
    EXPECT_EQ(g_deleted.size(), 2u);
}

TEST(DynamicVoxelFill, CornersNormalsAndIndexTable) {
    DynamicVoxel v;
    v.position = Vector3D<float>(10.0f, 20.0f, 30.0f);
    v.halfSize = 0.5f;
    v.colour = Color4b(1, 2, 3, 4);
    v.angle = 0.0f;
    v.axis = Vector3D<float>(0.0f, 0.0f, 1.0f);
    DynamicVoxelVertex out[8];
    FillDynamicVoxelVertices(v, Vector3D<float>(0.25f, 0.5f, 2.0f), out);
    const float corners[8][3] = {{-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},
                                 {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
    for (int c = 0; c < 8; ++c) {
        EXPECT_FLOAT_EQ(out[c].position[0], 10.0f + 0.5f * corners[c][0]) << c;
        EXPECT_FLOAT_EQ(out[c].position[1], 20.0f + 0.5f * corners[c][1]) << c;
        EXPECT_FLOAT_EQ(out[c].position[2], 30.0f + 0.5f * corners[c][2]) << c;
        EXPECT_EQ(out[c].colour[3], 4);
    }
    // The corners that end triangles carry their face's normal, pre-scaled by the space's scale.
    const struct {
        int corner;
        float n[3];
    } normals[] = {{0, {0, 0, 2}},  {2, {0, 0.5f, 0}},  {5, {0.25f, 0, 0}},
                   {6, {0, 0, -2}}, {4, {0, -0.5f, 0}}, {3, {-0.25f, 0, 0}}};
    for (const auto &n : normals)
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(out[n.corner].normal[a], n.n[a]) << n.corner;
    // Each face's two triangles end on the same corner, and the six faces end on six different corners.
    std::string ends;
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(DynamicVoxelCubeIndices[6 * f + 2], DynamicVoxelCubeIndices[6 * f + 5]);
        ends += char('0' + DynamicVoxelCubeIndices[6 * f + 2]);
    }
    EXPECT_EQ(ends, "035426"); // front, left, right, bottom, top, back
}

TEST(DynamicVoxelFill, RotationFollowsTheFixedFunctionRotate) {
    DynamicVoxel v;
    v.position = Vector3D<float>(0, 0, 0);
    v.halfSize = 1.0f;
    v.angle = 90.0f;
    v.axis = Vector3D<float>(0.0f, 0.0f, 1.0f);
    DynamicVoxelVertex out[8];
    FillDynamicVoxelVertices(v, Vector3D<float>(1, 1, 1), out);
    // A quarter turn about +z takes (1, -1) to (1, 1) and the +x normal to +y.
    EXPECT_NEAR(out[1].position[0], 1.0f, 1e-6);
    EXPECT_NEAR(out[1].position[1], 1.0f, 1e-6);
    EXPECT_NEAR(out[5].normal[0], 0.0f, 1e-6);
    EXPECT_NEAR(out[5].normal[1], 1.0f, 1e-6);
}

TEST_F(DynamicVoxelInSpace, IndexBufferIsBuiltOnceAtInit) {
    const uint16_t *idx = space.GetDynamicIndices();
    ASSERT_NE(idx, nullptr);
    for (uint32_t n = 0; n < 4; ++n)
        for (uint32_t i = 0; i < 36; ++i)
            ASSERT_EQ(idx[36 * n + i], DynamicVoxelCubeIndices[i] + 8 * n);
}

} // namespace
