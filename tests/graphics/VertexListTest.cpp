// Tests of vertex and index lists: strides and offsets, binding the arrays, refilling without allocating.
#include "graphics/VertexList.h"

#include "RalRecordingGl.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QV;
using RalTesting::GlCall;
using RalTesting::GlRecorder;

namespace {

// Each test starts from the default render state with an empty call record, so every recorded
// count and order comes only from that test's own calls.
class VertexList : public ::testing::Test {
protected:
    void SetUp() override {
        RAL::SetDefaultState();
        gl.Clear();
    }
    GlRecorder gl;
};

// Strides and offsets of the six layouts in use (-1: attribute absent).
struct LayoutCase {
    // The first four fields are the expected values typed into the table; the rest are read from
    // the layout type by Describe.
    const char *name;
    uint32_t stride;
    int tex, color, normal;
    uint32_t actualStride;
    uint32_t texOffset, colorOffset, normalOffset;
    // Presence is derived, not declared: an absent attribute takes no bytes, so its offset equals
    // the next one's, and for the normal the next one is the stride. For VertexListP3 all three
    // offsets must therefore equal the stride of 12.
    bool hasTex, hasColor, hasNormal;
};

// Builds one table row from the expected values and the compile-time constants of L, so one loop
// can check layouts of different types.
template <typename L> LayoutCase Describe(const char *name, uint32_t stride, int tex, int color, int normal) {
    return {name,
            stride,
            tex,
            color,
            normal,
            L::Stride,
            L::TexCoordOffset,
            L::ColorOffset,
            L::NormalOffset,
            L::TexCoordOffset != L::ColorOffset,
            L::ColorOffset != L::NormalOffset,
            L::NormalOffset != L::Stride};
}

TEST(VertexListLayout, StridesAndOffsetsMatchTheLayouts) {
    // Example, "layout": two position floats (8 bytes), two texture floats (8) and four colour
    // floats (16) give offsets 8 and 16 and stride 32. "obj both" is 12 + 8 + 12 = 32, with the
    // texture at 12 and the normal at 20.
    const LayoutCase cases[] = {
        Describe<VertexListFont>("font", 16, 8, -1, -1),
        Describe<VertexListLayout>("layout", 32, 8, 16, -1),
        Describe<VertexListP3>("obj plain", 12, -1, -1, -1),
        Describe<VertexListP3N3>("obj normals", 24, -1, -1, 12),
        Describe<VertexListP3T2>("obj texcoords", 20, 12, -1, -1),
        Describe<VertexListP3T2N3>("obj both", 32, 12, -1, 20),
    };
    for (const LayoutCase &c : cases) {
        EXPECT_EQ(c.actualStride, c.stride) << c.name;
        // An expected offset of -1 must go with a layout whose derived flag says the attribute is
        // absent, and vice versa.
        EXPECT_EQ(c.hasTex, c.tex >= 0) << c.name;
        EXPECT_EQ(c.hasColor, c.color >= 0) << c.name;
        EXPECT_EQ(c.hasNormal, c.normal >= 0) << c.name;
        // Offsets are compared only for present attributes, since an absent one's offset only
        // equals its neighbour's.
        if (c.tex >= 0) {
            EXPECT_EQ(c.texOffset, uint32_t(c.tex)) << c.name;
        }
        if (c.color >= 0) {
            EXPECT_EQ(c.colorOffset, uint32_t(c.color)) << c.name;
        }
        if (c.normal >= 0) {
            EXPECT_EQ(c.normalOffset, uint32_t(c.normal)) << c.name;
        }
    }
}

TEST_F(VertexList, Bind_PointsArraysIntoTheListAndSwitchesAbsentOnesOff) {
    VertexListLayout list;
    // The capacity is 4 but only one vertex is added, so the draw below must count 1, not 4.
    ASSERT_TRUE(list.Allocate(4));
    list.AddVertex(Vector3D<float>(1, 2, 3), Vector2D<float>(0.5f, 0.25f), Color4f(0.1f, 0.2f, 0.3f, 0.4f));
    list.Bind();
    list.Draw();

    const std::vector<GlCall> vertex = gl.Named("VertexPointer");
    const std::vector<GlCall> tex = gl.Named("TexCoordPointer");
    const std::vector<GlCall> color = gl.Named("ColorPointer");
    ASSERT_EQ(vertex.size(), 1u);
    ASSERT_EQ(tex.size(), 1u);
    ASSERT_EQ(color.size(), 1u);
    EXPECT_EQ(gl.Count("NormalPointer"), 0u);
    // Every pointer uses the layout's full stride of 32, and the positions of this layout have two
    // components.
    EXPECT_EQ(vertex[0].args, (std::vector<double>{2, GL_FLOAT, 32}));
    EXPECT_EQ(vertex[0].pointer, list.GetData());
    EXPECT_EQ(tex[0].args, (std::vector<double>{2, GL_FLOAT, 32}));
    // Texture coordinates follow the 8 bytes of x, y, and the colour follows 8 more bytes of u, v.
    EXPECT_EQ(tex[0].pointer, list.GetData() + 8);
    EXPECT_EQ(color[0].args, (std::vector<double>{4, GL_FLOAT, 32}));
    EXPECT_EQ(color[0].pointer, list.GetData() + 16);

    // The vertex array is already on from the default state; the list turns on exactly its own attributes.
    std::vector<double> enabled;
    // Collects the arrays turned on, in order, to show that no extra enable is sent for the vertex
    // array.
    for (const GlCall &call : gl.Named("EnableClientState"))
        enabled.push_back(call.args[0]);
    EXPECT_EQ(enabled, (std::vector<double>{GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY}));
    EXPECT_EQ(gl.Count("DisableClientState"), 0u);
    ASSERT_EQ(gl.Count("DrawArrays"), 1u);
    EXPECT_EQ(gl.Named("DrawArrays")[0].args, (std::vector<double>{GL_TRIANGLES, 0, 1}));

    // Layout of the written vertex: x, y, u, v, r, g, b, a.
    float stored[8];
    std::memcpy(stored, list.GetData(), sizeof(stored));
    const float expected[8] = {1, 2, 0.5f, 0.25f, 0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(stored[i], expected[i]) << i;

    // Only the record is cleared. The texture and colour arrays turned on by the first list stay
    // on, and the P3N3 list has to turn them off.
    gl.Clear();
    VertexListP3N3 mesh;
    // The list is allocated for one vertex but none is added, so its vertex count stays 0.
    ASSERT_TRUE(mesh.Allocate(1));
    mesh.Bind();
    mesh.Draw();
    std::vector<double> disabled;
    for (const GlCall &call : gl.Named("DisableClientState"))
        disabled.push_back(call.args[0]);
    EXPECT_EQ(disabled, (std::vector<double>{GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY}));
    ASSERT_EQ(gl.Count("NormalPointer"), 1u);
    // The normals of P3N3 follow the three position floats, at byte 12.
    EXPECT_EQ(gl.Named("NormalPointer")[0].pointer, mesh.GetData() + 12);
    EXPECT_EQ(gl.Count("DrawArrays"), 1u) << "an empty list still issues its (empty) draw";
    EXPECT_EQ(gl.Named("DrawArrays")[0].args[2], 0);
}

TEST_F(VertexList, Reset_RefillsWithoutAllocating) {
    // Font layout: two position floats and two texture floats, stride 16.
    VertexListFont list;
    ASSERT_TRUE(list.Allocate(8));
    // Kept to prove that Reset and refilling reuse the same block.
    unsigned char *storage = list.GetData();
    for (int frame = 0; frame < 3; ++frame) {
        // Reset sets the count back to 0 without freeing, so the eight adds of each frame fit the
        // capacity of 8.
        list.Reset();
        for (int i = 0; i < 8; ++i)
            list.AddVertex(Vector3D<float>(float(i), 0, 99), Vector2D<float>(0, float(frame)));
        EXPECT_EQ(list.GetVertexCount(), 8u);
        EXPECT_EQ(list.GetData(), storage);
        EXPECT_EQ(list.GetCapacity(), 8u);
    }
    EXPECT_EQ(list.GetPosition(7).x, 7.0f);
    EXPECT_EQ(list.GetPosition(7).z, 0.0f) << "two-component positions drop z";
    // The value 2 is from the last frame, so each frame overwrote the previous one.
    EXPECT_EQ(list.GetTexCoord(7).y, 2.0f);
}

TEST_F(VertexList, AddVertex_FormsWriteOnlyTheirAttributes) {
    // Stride 32: the position is at 0, the texture coordinate at 12 and the normal at 20.
    VertexListP3T2N3 list;
    ASSERT_TRUE(list.Allocate(3));
    // Zeroes all three slots, so any attribute an add skips reads as a known value.
    std::memset(list.GetData(), 0, 3 * list.GetStride());
    list.AddVertexFull(1, 2, 3, 0.25f, 0.75f, 0, 0, 1);
    // Leave a recognisable texture coordinate in the storage of the next vertex.
    const float marker[2] = {7, 8};
    // Byte 12 of the second vertex's slot is that vertex's texture coordinate.
    std::memcpy(list.GetData() + list.GetStride() + 12, marker, sizeof(marker));
    list.AddVertex(4, 5, 6);

    EXPECT_EQ(list.GetVertexCount(), 2u);
    EXPECT_EQ(list.GetTexCoord(0).x, 0.25f);
    EXPECT_EQ(list.GetNormal(0).z, 1.0f);
    EXPECT_EQ(list.GetPosition(1).z, 6.0f);
    EXPECT_EQ(list.GetTexCoord(1).x, 7.0f) << "AddVertex(x, y, z) leaves the texture coordinate as it was";
    EXPECT_EQ(list.GetTexCoord(1).y, 8.0f);
}

TEST_F(VertexList, Allocate_KeepsCountAndWriteOffset) {
    VertexListP3 list;
    ASSERT_TRUE(list.Allocate(2));
    list.AddVertex(1, 1, 1);
    // Growing the block to 4 keeps the vertex already written and its count of 1.
    ASSERT_TRUE(list.Allocate(4));
    list.AddVertex(2, 2, 2);
    EXPECT_EQ(list.GetVertexCount(), 2u);
    EXPECT_EQ(list.GetPosition(1).x, 2.0f) << "the next vertex lands at the old offset";
}

TEST_F(VertexList, ExternalStorage_IsNeverFreed) {
    // Under the address sanitizer a free of this stack array would be reported.
    float storage[3 * 4];
    {
        // The list writes into the caller's array instead of allocating; the 12 floats hold four
        // P3 vertices.
        VertexListP3 list(storage);
        list.AddVertex(1, 2, 3);
        // storage[2] is z of the first vertex.
        EXPECT_EQ(storage[2], 3.0f);
        // Replacing the storage leaves the caller's array alone; the new block is the list's own and freed with it.
        ASSERT_TRUE(list.Allocate(2));
        EXPECT_NE(list.GetData(), reinterpret_cast<unsigned char *>(storage));
    }
    {
        // A new list over the same array starts at its front, so this vertex overwrites the first
        // one written above.
        VertexListP3 list(storage);
        list.AddVertex(4, 5, 6);
    }
    EXPECT_EQ(storage[0], 4.0f);
}

TEST_F(VertexList, Normals_ScaleFlipAndDraw) {
    VertexListP3N3 list;
    ASSERT_TRUE(list.Allocate(2));
    // The normals are (1,0,0) and (0,2,0); scaled by (2,3,4) and flipped they become (-2,0,0) and
    // (0,-6,0). The positions (1,2,3) and (-1,-2,-3) scaled by (10,1,0.5) become (10,2,1.5) and
    // (-10,-2,-1.5).
    list.AddVertexFull(1, 2, 3, 0, 0, 1, 0, 0);
    list.AddVertexFull(-1, -2, -3, 0, 0, 0, 2, 0);
    list.ScaleNormals(Vector3D<float>(2, 3, 4));
    list.FlipNormals();
    list.ScalePositions(Vector3D<float>(10, 1, 0.5f));
    EXPECT_EQ(list.GetNormal(0).x, -2.0f);
    EXPECT_EQ(list.GetNormal(1).y, -6.0f);
    EXPECT_EQ(list.GetPosition(0).x, 10.0f);
    EXPECT_EQ(list.GetPosition(1).z, -1.5f);

    // Each normal becomes a line from its position to the position plus the normal times 0.5:
    // (10,2,1.5) to (9,2,1.5), and (-10,-2,-1.5) to (-10,-5,-1.5).
    list.DrawNormals(0.5f);
    const std::vector<GlCall> vertex = gl.Named("VertexPointer");
    ASSERT_EQ(vertex.size(), 1u);
    // The line points are sent tightly packed at three floats each, hence a stride of 0.
    EXPECT_EQ(vertex[0].args, (std::vector<double>{3, GL_FLOAT, 0}));
    const float *points = static_cast<const float *>(vertex[0].pointer);
    const float expected[12] = {10, 2, 1.5f, 9, 2, 1.5f, -10, -2, -1.5f, -10, -5, -1.5f};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(points[i], expected[i]) << i << ": the line points stay readable after the draw";
    ASSERT_EQ(gl.Count("DrawArrays"), 1u);
    // Two normals give two lines of two points each.
    EXPECT_EQ(gl.Named("DrawArrays")[0].args, (std::vector<double>{GL_LINES, 0, 4}));
    ASSERT_EQ(gl.Count("Color4f"), 1u);
    EXPECT_EQ(gl.Named("Color4f")[0].args[1], 255 * 0.003921569f);

    // Layouts without normals ignore the normal operations.
    gl.Clear();
    VertexListP3T2 plain;
    ASSERT_TRUE(plain.Allocate(1));
    // The normal values 9, 9, 9 have no place in a layout without normals.
    plain.AddVertexFull(1, 1, 1, 0.5f, 0.5f, 9, 9, 9);
    plain.ScaleNormals(Vector3D<float>(2, 2, 2));
    plain.FlipNormals();
    plain.DrawNormals(1.0f);
    EXPECT_TRUE(gl.calls.empty());
    EXPECT_EQ(plain.GetTexCoord(0).x, 0.5f);
}

TEST_F(VertexList, IndexList_DrawsTrianglesOnlyWhenCounted) {
    IndexList<unsigned short> indices;
    // Drawing an unallocated list, and an allocated list whose count is 0, must both send nothing.
    indices.Draw();
    ASSERT_TRUE(indices.Allocate(6));
    indices.Draw();
    EXPECT_TRUE(gl.calls.empty()) << "a count of 0 issues no draw call";

    const unsigned short values[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(indices.GetData(), values, sizeof(values));
    // Filling the storage does not set the count; SetCount is what makes Draw send the six
    // indices.
    indices.SetCount(6);
    indices.Draw();
    ASSERT_EQ(gl.Count("DrawElements"), 1u);
    const GlCall draw = gl.Named("DrawElements")[0];
    // Indices of unsigned short map to GL_UNSIGNED_SHORT, and the pointer is the list's own
    // storage.
    EXPECT_EQ(draw.args, (std::vector<double>{GL_TRIANGLES, 6, GL_UNSIGNED_SHORT}));
    EXPECT_EQ(draw.pointer, indices.GetData());
}

} // namespace
