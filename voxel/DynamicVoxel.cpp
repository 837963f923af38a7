// The free cubes' frame time and shared cube indices, and their rotated vertices for drawing.
#include "voxel/DynamicVoxel.h"

#include <cmath>

namespace QV {

float DynamicVoxelFrameDelta = 0.0f;

const uint16_t DynamicVoxelCubeIndices[36] = {
    2, 3, 0, 1, 2, 0, // front (+z)
    4, 0, 3, 7, 4, 3, // left (-x)
    2, 1, 5, 6, 2, 5, // right (+x)
    1, 0, 4, 5, 1, 4, // bottom (-y)
    7, 3, 2, 6, 7, 2, // top (+y)
    4, 7, 6, 5, 4, 6, // back (-z)
};

namespace {

// The rotation matrix of the fixed-function rotate call, for an axis used as given.
struct Rotation {
    float m[3][3];

    Rotation(float angleDegrees, const Vector3D<float> &axis) {
        const float a = angleDegrees * (Pi / 180.0f);
        const float c = std::cos(a);
        const float s = std::sin(a);
        const float t = 1.0f - c;
        const float x = axis.x, y = axis.y, z = axis.z;
        m[0][0] = x * x * t + c;
        m[0][1] = x * y * t - z * s;
        m[0][2] = x * z * t + y * s;
        m[1][0] = y * x * t + z * s;
        m[1][1] = y * y * t + c;
        m[1][2] = y * z * t - x * s;
        m[2][0] = x * z * t - y * s;
        m[2][1] = y * z * t + x * s;
        m[2][2] = z * z * t + c;
    }
    void Apply(float x, float y, float z, float out[3]) const {
        out[0] = m[0][0] * x + m[0][1] * y + m[0][2] * z;
        out[1] = m[1][0] * x + m[1][1] * y + m[1][2] * z;
        out[2] = m[2][0] * x + m[2][1] * y + m[2][2] * z;
    }
};

void Negate(const float in[3], float out[3]) {
    out[0] = -in[0];
    out[1] = -in[1];
    out[2] = -in[2];
}

} // namespace

void FillDynamicVoxelVertices(const DynamicVoxel &voxel, const Vector3D<float> &scale, DynamicVoxelVertex *out) {
    const Rotation r(voxel.angle, voxel.axis);
    const float h = voxel.halfSize;

    // The front corners are rotated; the back ones are their point reflections through the centre.
    r.Apply(-h, -h, h, out[0].position);
    r.Apply(h, -h, h, out[1].position);
    r.Apply(h, h, h, out[2].position);
    r.Apply(-h, h, h, out[3].position);
    Negate(out[2].position, out[4].position);
    Negate(out[3].position, out[5].position);
    Negate(out[0].position, out[6].position);
    Negate(out[1].position, out[7].position);

    for (int i = 0; i < 8; ++i) {
        out[i].position[0] += voxel.position.x;
        out[i].position[1] += voxel.position.y;
        out[i].position[2] += voxel.position.z;
        out[i].colour[0] = voxel.colour.r;
        out[i].colour[1] = voxel.colour.g;
        out[i].colour[2] = voxel.colour.b;
        out[i].colour[3] = voxel.colour.a;
    }

    r.Apply(0.0f, 0.0f, scale.z, out[0].normal);
    r.Apply(0.0f, scale.y, 0.0f, out[2].normal);
    r.Apply(scale.x, 0.0f, 0.0f, out[5].normal);
    Negate(out[0].normal, out[6].normal);
    Negate(out[2].normal, out[4].normal);
    Negate(out[5].normal, out[3].normal);
}

} // namespace QV
