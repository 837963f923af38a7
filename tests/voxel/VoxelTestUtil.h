// Helpers shared by the voxel tests: reading a chunk mesh back as a set of voxel faces.
#pragma once

#include "voxel/VoxelChunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <tuple>

namespace VoxelTesting {

// One visible face: voxel position in space coordinates and its neighbour bit (32 front, 2 left, 4 right,
// 8 bottom, 16 top).
using Face = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;

// The face that a triangle pair starting with these three corners draws, or 0 when it is none of the five.
inline uint32_t FaceOfTriangle(uint16_t a, uint16_t b, uint16_t c) {
    struct {
        uint16_t corners[3];
        uint32_t bit;
    } const faces[] = {{{2, 3, 0}, 32}, {{4, 0, 3}, 2}, {{2, 1, 5}, 4}, {{1, 0, 4}, 8}, {{7, 3, 2}, 16}};
    for (const auto &f : faces)
        if (f.corners[0] == a && f.corners[1] == b && f.corners[2] == c)
            return f.bit;
    return 0;
}

// Reads the chunk's mesh back as faces. Every voxel owns eight consecutive corners starting at a multiple of 8,
// whose corner 4 is the voxel's own position.
inline std::set<Face> FacesOfChunk(const QV::VoxelChunk &chunk) {
    std::set<Face> faces;
    const uint16_t *idx = chunk.GetIndices();
    const QV::VoxelVertex *vtx = chunk.GetVertices();
    const QV::Vector3Dui o = chunk.GetOrigin();
    EXPECT_EQ(chunk.GetIndexCount() % 6, 0u);
    for (uint32_t i = 0; i + 6 <= chunk.GetIndexCount(); i += 6) {
        const uint16_t base = idx[i] & ~7u;
        const uint32_t bit = FaceOfTriangle(idx[i] - base, idx[i + 1] - base, idx[i + 2] - base);
        EXPECT_NE(bit, 0u) << "triangle at index " << i;
        EXPECT_LT(base + 7u, chunk.GetVertexCount());
        const QV::VoxelVertex &v = vtx[base + 4];
        const bool inserted = faces.insert(Face(o.x + v.x, o.y + v.y, o.z + v.z, bit)).second;
        EXPECT_TRUE(inserted) << "face emitted twice";
    }
    return faces;
}

} // namespace VoxelTesting
