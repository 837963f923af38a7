// The render layer: the only place that calls OpenGL. Textures, fonts, vertex lists, meshes, particles, voxel chunks,
// the layout renderer and the frame set render state, fill client arrays and draw through these free functions.
#pragma once

#include "foundation/MathUtil.h"

#include <cstdint>

namespace QV {
namespace RAL {

// Every OpenGL constant is named by one of these small indices; the layer maps them through fixed tables.
// An index outside a table is a caller error; the layer ignores such a call.

enum class Capability : uint32_t {
    Blend = 0,
    Texture2D = 1,
    CullFace = 2,
    Lighting = 3,
    ScissorTest = 4,
    DepthTest = 5,
    Multisample = 6,
    Normalize = 7,
    Dither = 8,
    ColorMaterial = 9,
    ColorLogicOp = 10,
    Light0 = 11,
    Fog = 12
};
inline constexpr uint32_t CapabilityCount = 13;

enum class ClientArray : uint32_t { Vertex = 0, TexCoord = 1, Color = 2, Normal = 3 };
inline constexpr uint32_t ClientArrayCount = 4;

enum class DataType : uint32_t { Float = 0, UnsignedByte = 1, Short = 2, Byte = 3, UnsignedShort = 4 };

enum class Primitive : uint32_t { Triangles = 0, TriangleStrip = 1, Lines = 2 };

enum class BlendFactor : uint32_t { Zero = 0, SrcAlpha = 1, One = 2, OneMinusSrcAlpha = 3, DstColor = 4 };

enum class ShadeModel : uint32_t { Flat = 0, Smooth = 1 };

// The same index serves as internal and external format of an upload.
enum class TextureFormat : uint32_t { RGB = 0, RGBA = 1, Alpha = 2 };

enum class PixelType : uint32_t { UnsignedShort565 = 0, UnsignedByte = 1 };

// Minification and magnification filter, set together.
enum class TextureFilter : uint32_t { Nearest = 0, Bilinear = 1, BilinearMipmapNearest = 2, Trilinear = 3 };

enum class TextureWrap : uint32_t { ClampToEdge = 0, Repeat = 1, Clamp = 2 };

enum class TexEnvMode : uint32_t { Modulate = 0, Decal = 1, Blend = 2, Replace = 3, Add = 4, Combine = 5 };

// Bits of Clear's mask; All (-1) clears every buffer.
struct ClearFlags {
    static constexpr int Color = 1;
    static constexpr int Depth = 2;
    static constexpr int Stencil = 4;
    static constexpr int All = -1;
};

// State operations: stored at once, sent in the flush right before the next draw call.

// Return whether the capability was already on (Enable) or was on (Disable).
bool Enable(Capability capability);
bool Disable(Capability capability);
bool EnableClientState(ClientArray array);
bool DisableClientState(ClientArray array);

// Array records. Each returns whether the record must be sent at the next draw. A record is sent even while its
// array is disabled; a null pointer is never handed to OpenGL.
bool VertexPointer(int size, DataType type, int stride, const void *pointer);
bool TexCoordPointer(int size, DataType type, int stride, const void *pointer);
bool ColorPointer(int size, DataType type, int stride, const void *pointer);
bool NormalPointer(DataType type, int stride, const void *pointer);

// Short forms used by the vertex lists.
bool VertexPointerFloat(int size, int stride, const void *pointer);
bool TexCoordPointerFloat(int size, int stride, const void *pointer);
bool ColorPointerUByte4(int stride, const void *pointer);
bool ColorPointerFloat4(int stride, const void *pointer);
bool NormalPointerFloat(int stride, const void *pointer);

// A pair set while blending is off waits until Blend is enabled.
void SetBlendFunc(BlendFactor source, BlendFactor destination);
void SetDepthMask(bool on);
void SetShadeModel(ShadeModel model);
void SetColor(const Color4f &color);
void SetColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Extra render modes for back ends that need them; this back end records them only. Each call sets or clears
// the bit with that number (0 to 31): model drawing sets bit 0, layout drawing clears it.
void SetModeFlag(uint32_t bit);
void ClearModeFlag(uint32_t bit);
uint32_t GetModeFlags();

// Immediate operations.

void DrawArrays(Primitive primitive, int first, int count);
// indexType is the type of the index entries (the callers use UnsignedShort).
void DrawElements(Primitive primitive, int count, DataType indexType, const void *indices);
// mask: a ClearFlags combination.
void Clear(int mask);
void SetClearColor(float r, float g, float b, float a);
// Window pixels, origin bottom-left. The scissor test itself is Capability::ScissorTest.
void SetScissor(int x, int y, int width, int height);
void SetTexEnvMode(TexEnvMode mode);

// Texture operations on GL_TEXTURE_2D, sent at once.
void GenTextures(int n, uint32_t *names);
// Deletes the textures and sets each of the n names to 0.
void DeleteTextures(int n, uint32_t *names);
// Binds a texture whose coordinates need no scaling: the next draw returns the texture matrix to identity.
void BindTexture(uint32_t name);
// Binds a padded texture: coordinates are divided by scale.x and scale.y (and z multiplied by scale.z).
void BindTextureScaled(uint32_t name, const Vector3D<float> &scale);
// Level 0, border 0, format as internal and external format.
void TexImage2D(TextureFormat format, int width, int height, PixelType pixelType, const void *pixels);
void SetTextureFilter(TextureFilter filter);
void SetTextureWrap(TextureWrap s, TextureWrap t);
void SetGenerateMipmap(bool on);

// Forgets what was sent: the next flush sends the whole wanted state.
void InvalidateAppliedState();
// Forgets what was sent and sends the whole wanted state at once (after the application resumes).
void ResetState();

// Wanted state, matrices and clear mask to their start values; sends nothing.
void InitState();
// The render state every new context starts from; run once after each successful context creation.
void SetDefaultState();

} // namespace RAL

// The application's graphics hook, called at the end of RAL::SetDefaultState. The game supplies it; the framework's
// own definition is empty and gives way to the game's.
void AppGraphicsInit();

} // namespace QV

#include "graphics/RalMatrix.h"
