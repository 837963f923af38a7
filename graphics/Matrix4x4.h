// `QV::Matrix4x4`: a 4 x 4 float matrix in OpenGL's column-major order, as the render layer's MultMatrix takes it.
// Models keep their local matrix in one, particle effects the matrix that places newborn particles.
#pragma once

#include "foundation/MathUtil.h"

namespace QV {

struct Matrix4x4 {
    // Elements 12, 13 and 14 hold the translation.
    float m[16];

    Matrix4x4() { SetIdentity(); }

    void SetIdentity() {
        for (int i = 0; i < 16; ++i)
            m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    const float *Data() const { return m; }

    // The upper-left 3 x 3 part applied to v: rotation and scale, no translation.
    Vector3D<float> Rotate(const Vector3D<float> &v) const {
        return Vector3D<float>(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                               m[2] * v.x + m[6] * v.y + m[10] * v.z);
    }
};

} // namespace QV
