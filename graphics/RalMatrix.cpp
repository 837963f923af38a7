// The render layer's software matrix stacks, lights, materials and fog, sent to OpenGL when changed.
#include "graphics/RalMatrix.h"

#include "platform/Gl.h"

#include <cmath>
#include <cstring>

namespace QV {
namespace RAL {

namespace {

// Per-mode software matrix. `identity` means `current` is known to equal the identity, so
// multiplying operations can skip the product. `changed` means OpenGL has not yet received
// `current`. `depth` counts the saved entries in `stack`.
struct MatrixState {
    float current[16];
    bool identity;
    bool changed;
    uint32_t depth;
    // Pushes refused on a full stack; their pops leave the matrix as it is.
    uint32_t overflow;
    float stack[MatrixStackDepth][16];
};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Indexed by the numeric `MatrixMode` value: 0 model-view, 1 projection, 2 texture.
const GLenum kMatrixModes[MatrixModeCount] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
// Indexed by the numeric `LightParam` value, in the same order as that enum.
const GLenum kLightParams[4] = {GL_POSITION, GL_SPECULAR, GL_AMBIENT, GL_DIFFUSE};
// Indexed by the numeric `MaterialParam` value, in the same order as that enum.
const GLenum kMaterialParams[4] = {GL_SHININESS, GL_SPECULAR, GL_AMBIENT, GL_DIFFUSE};

const float kFogDensity = 0.3f;
const float kFogStart = 17.0f;
const float kFogEnd = 34.0f;

const float kDegreesToRadians = Pi / 180.0f;

// Each mode starts as the identity with `changed` set, so the first `ApplyMatrix` in a mode sends
// a `LoadIdentity`.
MatrixState g_matrices[MatrixModeCount] = {
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true, true, 0, 0, {}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true, true, 0, 0, {}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, true, true, 0, 0, {}},
};
// Index into `g_matrices`. It is also the OpenGL matrix mode last selected, which `SetMatrixMode`
// and `ApplyTextureMatrix` keep in step.
uint32_t g_mode = 0;

// The texture-coordinate scale is kept apart from `g_matrices[Texture]` and is written straight to
// `GL_TEXTURE` by `ApplyTextureMatrix`.
Vector3D<float> g_textureScale(1.0f, 1.0f, 1.0f);
float g_textureMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
bool g_textureMatrixInUse = false;
bool g_textureMatrixDirty = false;

MatrixState &Current() {
    return g_matrices[g_mode];
}

// current := current x t, column-major, each element summed in index order.
void MultiplyInto(float current[16], const float t[16]) {
    // A temporary is needed because `current` is both input and output: writing in place would
    // feed overwritten elements into later sums. Example: a translation `t` with column 3 = (x, y,
    // z, 1) makes result column 3 = col0·x + col1·y + col2·z + col3.
    float result[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = current[row] * t[column * 4];
            sum = sum + current[4 + row] * t[column * 4 + 1];
            sum = sum + current[8 + row] * t[column * 4 + 2];
            sum = sum + current[12 + row] * t[column * 4 + 3];
            result[column * 4 + row] = sum;
        }
    }
    std::memcpy(current, result, sizeof(result));
}

// Applies T to the current matrix: on a known identity T is the result as it stands.
void Apply(const float t[16]) {
    MatrixState &m = Current();
    // I × T = T, so a plain copy gives the same result as the full multiplication.
    if (m.identity)
        std::memcpy(m.current, t, sizeof(m.current));
    else
        MultiplyInto(m.current, t);
    // This clears `identity` even when T is itself the identity, so the next send uses
    // `LoadMatrixf`.
    MarkMatrixChanged();
}

void InitTextureScale() {
    g_textureScale = Vector3D<float>(1.0f, 1.0f, 1.0f);
    std::memcpy(g_textureMatrix, kIdentity, sizeof(g_textureMatrix));
    g_textureMatrixInUse = false;
    // A new context starts with an identity texture matrix, but sending it once costs little and makes sure.
    g_textureMatrixDirty = true;
}

} // namespace

void InitMatrixState() {
    for (MatrixState &m : g_matrices) {
        std::memcpy(m.current, kIdentity, sizeof(m.current));
        m.identity = true;
        m.changed = true;
        m.depth = 0;
        m.overflow = 0;
    }
    g_mode = static_cast<uint32_t>(MatrixMode::ModelView);
    InitTextureScale();
}

// Conservative: once this runs, `ApplyMatrix` sends the full matrix until `LoadIdentity` sets the
// flag again.
void MarkMatrixChanged() {
    MatrixState &m = Current();
    m.changed = true;
    m.identity = false;
}

void ApplyMatrix() {
    MatrixState &m = Current();
    // Only the current mode is sent here; a change in another mode is sent when `SetMatrixMode`
    // leaves that mode.
    if (!m.changed)
        return;
    m.changed = false;
    if (m.identity)
        Gl().LoadIdentity();
    else
        Gl().LoadMatrixf(m.current);
}

void SetMatrixMode(MatrixMode mode) {
    const uint32_t index = static_cast<uint32_t>(mode);
    // A mode out of range, or the mode already current, is ignored.
    if (index >= MatrixModeCount || index == g_mode)
        return;
    // Runs while OpenGL still has the old mode selected; after the switch, its pending matrix
    // would be loaded into the wrong OpenGL matrix.
    ApplyMatrix();
    g_mode = index;
    Gl().MatrixMode(kMatrixModes[index]);
}

MatrixMode GetMatrixMode() {
    return static_cast<MatrixMode>(g_mode);
}

void LoadIdentity() {
    MatrixState &m = Current();
    // Already the identity: nothing to copy, and any pending send is already flagged.
    if (m.identity)
        return;
    std::memcpy(m.current, kIdentity, sizeof(m.current));
    m.changed = true;
    m.identity = true;
}

void LoadMatrix(const float values[16]) {
    std::memcpy(Current().current, values, sizeof(float) * 16);
    MarkMatrixChanged();
}

void MultMatrix(const float values[16]) {
    Apply(values);
}

// On the identity, the product with T is just T, which differs from the identity only in elements
// 12 to 14. Example: Translate(2, 3, 4) sets current[12..14] to 2, 3, 4.
void Translate(float x, float y, float z) {
    MatrixState &m = Current();
    if (m.identity) {
        m.current[12] = x;
        m.current[13] = y;
        m.current[14] = z;
        MarkMatrixChanged();
        return;
    }
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    Apply(t);
}

void Scale(float x, float y, float z) {
    MatrixState &m = Current();
    if (m.identity) {
        m.current[0] = x;
        m.current[5] = y;
        m.current[10] = z;
        MarkMatrixChanged();
        return;
    }
    const float t[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
    Apply(t);
}

void Rotate(float angle, float x, float y, float z, bool normalise) {
    // A zero-length axis is left as it is, since dividing by zero would give NaNs.
    if (normalise) {
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length > 0.0f) {
            x = x / length;
            y = y / length;
            z = z / length;
        }
    }
    // r is the column-major 3 × 3 rotation about the axis. Example: 90° about (0, 0, 1) gives c =
    // 0, s = 1, so r[1] = 1 and r[3] = −1. The x axis then maps to (0, 1, 0).
    const float radians = angle * kDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float k = 1.0f - c;
    float r[9];
    r[0] = x * x * k + c;
    r[1] = y * x * k + z * s;
    r[2] = x * z * k - y * s;
    r[3] = x * y * k - z * s;
    r[4] = y * y * k + c;
    r[5] = y * z * k + x * s;
    r[6] = x * z * k + y * s;
    r[7] = y * z * k - x * s;
    r[8] = z * z * k + c;

    MatrixState &m = Current();
    if (m.identity) {
        // Copies the 3 × 3 block into the upper-left of the 4 × 4 identity, skipping every fourth
        // element (column stride 4).
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                m.current[column * 4 + row] = r[column * 3 + row];
        MarkMatrixChanged();
        return;
    }
    const float t[16] = {r[0], r[1], r[2], 0, r[3], r[4], r[5], 0, r[6], r[7], r[8], 0, 0, 0, 0, 1};
    Apply(t);
}

void Frustum(float left, float right, float bottom, float top, float zNear, float zFar) {
    const float width = right - left;
    const float height = top - bottom;
    const float depth = zFar - zNear;
    // Zero-initialised: element 15 stays 0 and element 11 is −1, which gives the perspective
    // divide by −z.
    float t[16] = {};
    t[0] = 2.0f * zNear / width;
    t[5] = 2.0f * zNear / height;
    t[8] = (right + left) / width;
    t[9] = (top + bottom) / height;
    t[10] = -(zFar + zNear) / depth;
    t[11] = -1.0f;
    t[14] = -(2.0f * zFar * zNear) / depth;
    Apply(t);
}

void Perspective(float width, float height, float fovY, float zNear, float zFar, float aspect) {
    if (aspect <= 0.0f)
        aspect = width / height;
    // fovY·Pi/360 is half the vertical angle in radians. Example: fovY 90, zNear 1 gives ymax = 1.
    // With an 800 × 600 viewport, aspect 1.333 gives x from −1.333 to 1.333.
    const float ymax = std::tan(fovY * Pi / 360.0f) * zNear;
    Frustum(-ymax * aspect, ymax * aspect, -ymax, ymax, zNear, zFar);
}

void Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    // Example: left 0, right 640 gives sx = 2/640 and tx = −1, so x = 0 maps to −1 and x = 640
    // maps to 1.
    const float sx = 2.0f / (right - left);
    const float sy = 2.0f / (top - bottom);
    const float sz = -2.0f / (zFar - zNear);
    const float tx = -(right + left) / (right - left);
    const float ty = -(top + bottom) / (top - bottom);
    const float tz = -(zFar + zNear) / (zFar - zNear);
    MatrixState &m = Current();
    if (m.identity) {
        m.current[0] = sx;
        m.current[5] = sy;
        m.current[10] = sz;
        m.current[12] = tx;
        m.current[13] = ty;
        m.current[14] = tz;
        MarkMatrixChanged();
        return;
    }
    const float t[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, tx, ty, tz, 1};
    Apply(t);
}

bool PushMatrix() {
    MatrixState &m = Current();
    // Example: at depth 32, two refused pushes leave overflow at 2. The next two pops only count
    // it down, and the third restores stack[31].
    if (m.depth >= MatrixStackDepth) {
        ++m.overflow;
        return false;
    }
    std::memcpy(m.stack[m.depth], m.current, sizeof(m.current));
    ++m.depth;
    return true;
}

void PopMatrix() {
    MatrixState &m = Current();
    // Refused pushes are unwound before the real stack, so each pop matches its own push.
    if (m.overflow > 0) {
        --m.overflow;
        return;
    }
    if (m.depth == 0)
        return;
    --m.depth;
    std::memcpy(m.current, m.stack[m.depth], sizeof(m.current));
    MarkMatrixChanged();
}

const float *GetMatrix(MatrixMode mode) {
    const uint32_t index = static_cast<uint32_t>(mode);
    // An out-of-range mode falls back to model-view. The pointer is to live storage, so later
    // matrix calls change what it shows.
    return g_matrices[index < MatrixModeCount ? index : 0].current;
}

void TransformPoint(Vector3D<float> &out, const Vector3D<float> &in, const float m[16]) {
    // The inputs are copied into locals first so `out` and `in` may be the same vector.
    const float x = in.x;
    const float y = in.y;
    const float z = in.z;
    out.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    out.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    out.z = m[2] * x + m[6] * y + m[10] * z + m[14];
}

void SetTextureScale(const Vector3D<float> &scale) {
    // z takes no part in the comparison.
    if (scale.x != g_textureScale.x || scale.y != g_textureScale.y)
        g_textureMatrixDirty = true;
    // The same x and y are already loaded and in use: nothing to rebuild.
    if (g_textureMatrixInUse && !g_textureMatrixDirty)
        return;
    g_textureMatrixDirty = true;
    g_textureScale = scale;
    std::memcpy(g_textureMatrix, kIdentity, sizeof(g_textureMatrix));
    // Example: scale (2, 4, 1) gives elements 0.5 and 0.25, halving s and quartering t.
    g_textureMatrix[0] = 1.0f / scale.x;
    g_textureMatrix[5] = 1.0f / scale.y;
    g_textureMatrix[10] = scale.z;
    g_textureMatrixInUse = true;
}

void ReleaseTextureScale() {
    // Only a matrix in use needs replacing. Otherwise OpenGL already holds the identity, or the
    // dirty flag is already set.
    if (!g_textureMatrixInUse)
        return;
    g_textureMatrixInUse = false;
    g_textureMatrixDirty = true;
}

void ApplyTextureMatrix() {
    if (!g_textureMatrixDirty)
        return;
    g_textureMatrixDirty = false;
    const GlTable &gl = Gl();
    // Selects `GL_TEXTURE` directly and then restores the mode of `g_mode`, so the next
    // `ApplyMatrix` still loads into the right OpenGL matrix.
    gl.MatrixMode(GL_TEXTURE);
    if (g_textureMatrixInUse)
        gl.LoadMatrixf(g_textureMatrix);
    else
        gl.LoadIdentity();
    gl.MatrixMode(kMatrixModes[g_mode]);
}

void SetLight(int light, LightParam param, const float *values) {
    const uint32_t index = static_cast<uint32_t>(param);
    // A parameter beyond the four table entries is ignored.
    if (index >= 4)
        return;
    Gl().Lightfv(GL_LIGHT0 + light, kLightParams[index], values);
}

void SetMaterial(MaterialParam param, const float *values) {
    const uint32_t index = static_cast<uint32_t>(param);
    if (index >= 4)
        return;
    // The material goes to both front and back faces.
    Gl().Materialfv(GL_FRONT_AND_BACK, kMaterialParams[index], values);
}

void SetMaterialFloat(MaterialParam param, float value) {
    const uint32_t index = static_cast<uint32_t>(param);
    if (index >= 4)
        return;
    Gl().Materialf(GL_FRONT_AND_BACK, kMaterialParams[index], value);
}

void SendFogParameters() {
    const GlTable &gl = Gl();
    // The mode and all three constants are sent on each call; nothing is cached.
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);
    gl.Fogf(GL_FOG_DENSITY, kFogDensity);
    gl.Fogf(GL_FOG_START, kFogStart);
    gl.Fogf(GL_FOG_END, kFogEnd);
}

} // namespace RAL
} // namespace QV
