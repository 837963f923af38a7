// `QV::DynamicVoxel`: one free cube that lives for a while outside the voxel grid (debris, bomb shards, the bird's
// pieces, knocked-out title letters). The game derives from it and moves the cube in Update; a voxel space owns a
// bounded list of them, ages, updates and shifts them, and draws them as lit, rotated cubes.
#pragma once

#include "foundation/Color4b.h"
#include "foundation/MathUtil.h"

#include <cstdint>

namespace QV {

class DynamicVoxel {
public:
    DynamicVoxel() = default;
    virtual ~DynamicVoxel() = default;
    // Called once per frame after the lifetime has been reduced; subclasses read the step from DynamicVoxelFrameDelta.
    virtual void Update() {}

    Vector3D<float> position{0.0f, 0.0f, 0.0f}; // the cube's centre in the space's voxel units
    Vector3D<float> axis{0.0f, 0.0f, 1.0f};     // rotation axis, used as given (not normalised)
    Color4b colour{0, 0, 0, 0};
    float halfSize = 0.5f;
    float angle = 0.0f;    // degrees about the axis
    float lifetime = 0.0f; // seconds left
};

// The dt of the last UpdateDynamicVoxels call of any space, written before it updates anything.
extern float DynamicVoxelFrameDelta;

// One corner of a drawn moving voxel, 28 bytes: position, normal, colour bytes.
struct DynamicVoxelVertex {
    float position[3];
    float normal[3];
    uint8_t colour[4];
};
static_assert(sizeof(DynamicVoxelVertex) == 28, "the space draws moving voxels with a stride of 28 bytes");

// Two triangles per face, front, left, right, bottom, top, back; each triangle ends on the corner that carries the
// face's normal, which flat shading uses. Corner numbers are those of the chunk mesh.
extern const uint16_t DynamicVoxelCubeIndices[36];

// Writes the eight corners of one moving voxel: rotated, translated to its position, its colour on every corner and
// the face normals pre-scaled by the space's scale on the corners that end triangles. Corners 1 and 7 get no normal.
void FillDynamicVoxelVertices(const DynamicVoxel &voxel, const Vector3D<float> &scale, DynamicVoxelVertex *out);

} // namespace QV
