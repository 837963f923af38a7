// The render layer's matrices, lights, materials and fog. Cameras, layouts, fonts, particles and models transform
// through these software matrix stacks; a changed matrix reaches OpenGL whole, only when a draw needs it.
#pragma once

#include "foundation/MathUtil.h"

#include <cstdint>

namespace QV {
namespace RAL {

enum class MatrixMode : uint32_t { ModelView = 0, Projection = 1, Texture = 2 };
inline constexpr uint32_t MatrixModeCount = 3;

// Nesting depth of each mode's stack.
inline constexpr uint32_t MatrixStackDepth = 32;

enum class LightParam : uint32_t { Position = 0, Specular = 1, Ambient = 2, Diffuse = 3 };
enum class MaterialParam : uint32_t { Shininess = 0, Specular = 1, Ambient = 2, Diffuse = 3 };

// Matrices are 16 floats in OpenGL's column-major order (elements 12, 13, 14 hold the translation). Every multiplying
// operation computes current := current x T, so transformations apply to vertices in the reverse order of the calls.

// Sends the matrix of the mode being left when it changed, then makes the new mode current.
void SetMatrixMode(MatrixMode mode);
MatrixMode GetMatrixMode();
void LoadIdentity();
void LoadMatrix(const float m[16]);
void MultMatrix(const float m[16]);
void Translate(float x, float y, float z);
void Scale(float x, float y, float z);
// angle in degrees; normalise: make the axis unit length first.
void Rotate(float angle, float x, float y, float z, bool normalise);
void Frustum(float left, float right, float bottom, float top, float zNear, float zFar);
// fovY is the full vertical angle in degrees; aspect <= 0 is replaced by width / height.
void Perspective(float width, float height, float fovY, float zNear, float zFar, float aspect);
void Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
// Returns false and stores nothing when the stack is full; the matching PopMatrix then leaves the matrix as it is,
// so the levels below stay paired with their pops.
bool PushMatrix();
// Nothing happens on an empty stack.
void PopMatrix();
const float *GetMatrix(MatrixMode mode);
// out := the upper 3 x 4 part of the matrix applied to (x, y, z, 1).
void TransformPoint(Vector3D<float> &out, const Vector3D<float> &in, const float m[16]);

// Marks the current matrix changed and no longer known to be the identity.
void MarkMatrixChanged();
// Sends the current mode's matrix when it changed. Every draw runs it.
void ApplyMatrix();

// Texture-coordinate scale of padded textures, applied through the texture matrix.
void SetTextureScale(const Vector3D<float> &scale);
// Sends the texture matrix when it changed. Every draw runs it.
void ApplyTextureMatrix();
// Called after binding an unpadded texture: a texture matrix in use returns to identity at the next draw.
void ReleaseTextureScale();
// Identity matrices, empty stacks, model-view current, texture scale (1, 1, 1). Run by InitState.
void InitMatrixState();

// Sent at once. light counts from GL_LIGHT0.
void SetLight(int light, LightParam param, const float *values);
void SetMaterial(MaterialParam param, const float *values);
void SetMaterialFloat(MaterialParam param, float value);
// Linear fog from 17 to 34 (density 0.3); sent with the default state. Fog itself is Capability::Fog.
void SendFogParameters();

} // namespace RAL
} // namespace QV
