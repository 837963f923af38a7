// The render layer's state cache, client arrays and draw calls, the only code that calls OpenGL.
#include "graphics/Ral.h"

#include "platform/Gl.h"

namespace QV {
namespace RAL {

namespace {

// Entry i is the OpenGL capability for Capability value i, and bit i of the capability masks
// stands for it, so the table and the enum must keep the same order. CapabilityCount must stay at
// 32 or below for the masks to hold every bit.
const GLenum kCapabilities[CapabilityCount] = {
    GL_BLEND,     GL_TEXTURE_2D, GL_CULL_FACE,      GL_LIGHTING,       GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_MULTISAMPLE,
    GL_NORMALIZE, GL_DITHER,     GL_COLOR_MATERIAL, GL_COLOR_LOGIC_OP, GL_LIGHT0,       GL_FOG};
// Entry i is the OpenGL array for ClientArray value i. Bit i of the client-array masks and the
// switch in ApplyPointers rely on this order.
const GLenum kClientArrays[ClientArrayCount] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY,
                                                GL_NORMAL_ARRAY};
// Indexed by DataType. Both the array records and DrawElements' index type go through this table.
const GLenum kDataTypes[] = {GL_FLOAT, GL_UNSIGNED_BYTE, GL_SHORT, GL_BYTE, GL_UNSIGNED_SHORT};
const GLenum kPrimitives[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_LINES};
// Indexed by BlendFactor. ApplyBlendPair indexes it with both halves of a packed pair.
const GLenum kBlendFactors[] = {GL_ZERO, GL_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR};
const GLenum kShadeModels[] = {GL_FLAT, GL_SMOOTH};
const GLenum kTextureFormats[] = {GL_RGB, GL_RGBA, GL_ALPHA};
const GLenum kPixelTypes[] = {GL_UNSIGNED_SHORT_5_6_5, GL_UNSIGNED_BYTE};
// Both filter tables are indexed by the same TextureFilter. Magnification has no mipmap filters,
// so the two mipmap entries fall back to GL_LINEAR in kMagFilters.
const GLenum kMinFilters[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
const GLenum kMagFilters[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR, GL_LINEAR};
const GLenum kTextureWraps[] = {GL_CLAMP_TO_EDGE, GL_REPEAT, GL_CLAMP};
const GLenum kTexEnvModes[] = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE, GL_ADD, GL_COMBINE};

// The bound N comes from the table's own length, so the check follows any change to a table. For
// example, Primitive value 3 against the three entries of kPrimitives gives false.
template <typename E, size_t N> bool InTable(E index, const GLenum (&)[N]) {
    return static_cast<size_t>(index) < N;
}
// No bound check here: each caller passes the index through InTable first.
template <typename E, size_t N> GLenum Lookup(E index, const GLenum (&table)[N]) {
    return table[static_cast<size_t>(index)];
}

// The wanted description of one client array. type holds a DataType index into kDataTypes, which
// the setters have already checked.
struct ArrayRecord {
    const void *pointer;
    int size;
    uint32_t type;
    int stride;
    // The pointer last handed to OpenGL for this record; null: must be sent.
    const void *sentPointer;
};

// The sent alpha after a draw with the colour array or an invalidation: no wanted colour matches it.
const float kUnknownAlpha = -1000.0f;
// The largest packed pair is 4 * 65536 + 4, so no real pair equals this value. The next
// ApplyBlendPair therefore always sends.
const uint32_t kUnknownBlendPair = 0xFFFFFFFFu;
// Neither 0 nor 1 equals -1, so the next flush sends the depth mask.
const int kUnknownDepthMask = -1;
// One past the two entries of kShadeModels, so any valid model differs from it and is sent.
const uint32_t kUnknownShadeModel = 2;

// The setters write the wanted half. Each Apply step compares it with the sent half, calls OpenGL
// only for differences and then copies wanted into sent.
struct RenderState {
    // Wanted state.
    uint32_t capabilities = 0;
    uint32_t clientArrays = 0;
    ArrayRecord arrays[ClientArrayCount] = {};
    uint32_t blendPair = 0;
    bool depthMask = true;
    uint32_t shadeModel = static_cast<uint32_t>(ShadeModel::Smooth);
    Color4f color{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t modeFlags = 0;
    // Clear ANDs the OpenGL buffer bits with this mask; all ones keeps every bit.
    uint32_t clearMask = 0xFFFFFFFFu;

    // Sent state.
    uint32_t sentCapabilities = 0;
    // The sent masks start at 0, meaning everything is taken to be off. The dirty flags below
    // start true so that the first flush compares every part.
    uint32_t sentClientArrays = 0;
    uint32_t sentBlendPair = kUnknownBlendPair;
    int sentDepthMask = kUnknownDepthMask;
    uint32_t sentShadeModel = kUnknownShadeModel;
    // -1 lies outside the 0 to 1 range of any wanted colour, so the first colour is always sent.
    Color4f sentColor{-1.0f, -1.0f, -1.0f, -1.0f};

    // Dirty flags. The colour flag is never cleared: a colour compare is cheap and exact.
    bool colorDirty = true;
    bool capabilitiesDirty = true;
    bool clientArraysDirty = true;
    bool pointersDirty = true;
};

// The one state that every function in this file reads and writes. InitState and SetDefaultState
// reset its wanted half.
RenderState g_state;

// For example, SrcAlpha (1) and OneMinusSrcAlpha (3) pack to 65539. ApplyBlendPair splits this
// again with >> 16 and & 0xFFFF.
uint32_t PackBlendPair(BlendFactor source, BlendFactor destination) {
    return static_cast<uint32_t>(source) * 65536u + static_cast<uint32_t>(destination);
}

// Returns true when the record must be sent, which is the case when the pointer, size, type or
// stride changed, or when the record was never sent. A repeat call with identical values on a
// record already sent returns false. pointersDirty is only ever raised here; ApplyPointers clears
// it.
bool UpdateArrayRecord(ClientArray array, int size, DataType type, int stride, const void *pointer) {
    ArrayRecord &record = g_state.arrays[static_cast<uint32_t>(array)];
    const uint32_t typeIndex = static_cast<uint32_t>(type);
    if (pointer == record.pointer && size == record.size && typeIndex == record.type) {
        // A stride change alone still needs the pointer sent again.
        if (stride != record.stride) {
            record.stride = stride;
            record.sentPointer = nullptr;
        }
    } else {
        // A changed pointer, size or type clears sentPointer, which forces ApplyPointers to send
        // the record again.
        record.pointer = pointer;
        record.size = size;
        record.type = typeIndex;
        record.sentPointer = nullptr;
        if (stride != record.stride)
            record.stride = stride;
    }
    const bool mustSend = record.sentPointer == nullptr;
    g_state.pointersDirty = g_state.pointersDirty || mustSend;
    return mustSend;
}

// While the colour array is enabled, the current colour is not sent. The alpha is marked unknown
// instead, so the next draw without the array compares unequal and sends the wanted colour again.
void ApplyColor() {
    RenderState &s = g_state;
    if (s.clientArrays & (1u << static_cast<uint32_t>(ClientArray::Color))) {
        // The colour array leaves OpenGL's current colour unknown after the draw.
        s.colorDirty = true;
        s.sentColor.a = kUnknownAlpha;
        return;
    }
    if (!s.colorDirty)
        return;
    // An exact float compare. A colour set again with the same values sends nothing.
    if (s.color.a != s.sentColor.a || s.color.r != s.sentColor.r || s.color.g != s.sentColor.g ||
        s.color.b != s.sentColor.b) {
        s.sentColor = s.color;
        Gl().Color4f(s.color.r, s.color.g, s.color.b, s.color.a);
    }
}

// The XOR picks out only the bits that differ. For example, wanted 0b011 against sent 0b001 gives
// 0b010, so only GL_TEXTURE_2D is enabled.
void ApplyCapabilities() {
    RenderState &s = g_state;
    if (!s.capabilitiesDirty)
        return;
    s.capabilitiesDirty = false;
    const uint32_t changed = s.capabilities ^ s.sentCapabilities;
    if (changed) {
        const GlTable &gl = Gl();
        for (uint32_t i = 0; i < CapabilityCount; ++i) {
            const uint32_t bit = 1u << i;
            if (!(changed & bit))
                continue;
            if (s.capabilities & bit)
                gl.Enable(kCapabilities[i]);
            else
                gl.Disable(kCapabilities[i]);
        }
    }
    s.sentCapabilities = s.capabilities;
}

// The check reads the wanted Blend bit. The unsent pair keeps differing from sentBlendPair and
// goes out at the first flush after Blend is enabled.
void ApplyBlendPair() {
    RenderState &s = g_state;
    // While blending is off a changed pair waits.
    if (s.blendPair == s.sentBlendPair || !(s.capabilities & (1u << static_cast<uint32_t>(Capability::Blend))))
        return;
    // The high 16 bits hold the source factor and the low 16 bits the destination factor.
    Gl().BlendFunc(kBlendFactors[s.blendPair >> 16], kBlendFactors[s.blendPair & 0xFFFFu]);
    s.sentBlendPair = s.blendPair;
}

// Works the same way as ApplyCapabilities, on the client-array masks.
void ApplyClientArrays() {
    RenderState &s = g_state;
    if (!s.clientArraysDirty)
        return;
    s.clientArraysDirty = false;
    const uint32_t changed = s.clientArrays ^ s.sentClientArrays;
    if (changed) {
        const GlTable &gl = Gl();
        for (uint32_t i = 0; i < ClientArrayCount; ++i) {
            const uint32_t bit = 1u << i;
            if (!(changed & bit))
                continue;
            if (s.clientArrays & bit)
                gl.EnableClientState(kClientArrays[i]);
            else
                gl.DisableClientState(kClientArrays[i]);
        }
    }
    s.sentClientArrays = s.clientArrays;
}

// A record is sent when sentPointer differs from pointer. A null pointer whose sentPointer is also
// null is skipped, which is why null is never handed to OpenGL.
void ApplyPointers() {
    RenderState &s = g_state;
    if (!s.pointersDirty)
        return;
    s.pointersDirty = false;
    const GlTable &gl = Gl();
    // Records are sent whether or not their array is enabled; a null pointer counts as sent.
    for (uint32_t i = 0; i < ClientArrayCount; ++i) {
        ArrayRecord &r = s.arrays[i];
        if (r.sentPointer == r.pointer)
            continue;
        r.sentPointer = r.pointer;
        const GLenum type = kDataTypes[r.type];
        switch (static_cast<ClientArray>(i)) {
        case ClientArray::Vertex:
            gl.VertexPointer(r.size, type, r.stride, r.pointer);
            break;
        case ClientArray::TexCoord:
            gl.TexCoordPointer(r.size, type, r.stride, r.pointer);
            break;
        case ClientArray::Color:
            gl.ColorPointer(r.size, type, r.stride, r.pointer);
            break;
        case ClientArray::Normal:
            // Normals have no size argument in OpenGL; NormalPointer records them with 3
            // components.
            gl.NormalPointer(type, r.stride, r.pointer);
            break;
        }
    }
}

// No dirty flag here: both values are compared at every flush. The depth mask is kept as an int so
// that the unknown value -1 can differ from both 0 and 1.
void ApplyDepthMaskAndShadeModel() {
    RenderState &s = g_state;
    const int depthMask = s.depthMask ? 1 : 0;
    if (depthMask != s.sentDepthMask) {
        Gl().DepthMask(s.depthMask ? GL_TRUE : GL_FALSE);
        s.sentDepthMask = depthMask;
    }
    if (s.shadeModel != s.sentShadeModel) {
        Gl().ShadeModel(kShadeModels[s.shadeModel]);
        s.sentShadeModel = s.shadeModel;
    }
}

// Runs every part of the render state. Each part sends only what differs from the sent state.
void ApplyState() {
    ApplyColor();
    ApplyCapabilities();
    ApplyBlendPair();
    ApplyClientArrays();
    ApplyPointers();
    ApplyDepthMaskAndShadeModel();
}

// Called by both draw calls just before the OpenGL draw, so state set after a draw waits for the
// next one.
void Flush() {
    ApplyMatrix();
    ApplyState();
    ApplyTextureMatrix();
}

} // namespace

// Returns the previous state. Only a real change raises the dirty flag. An index outside the table
// returns false and changes nothing.
bool Enable(Capability capability) {
    const uint32_t index = static_cast<uint32_t>(capability);
    if (index >= CapabilityCount)
        return false;
    const uint32_t bit = 1u << index;
    const bool wasOn = (g_state.capabilities & bit) != 0;
    if (!wasOn) {
        g_state.capabilities |= bit;
        g_state.capabilitiesDirty = true;
    }
    return wasOn;
}

bool Disable(Capability capability) {
    const uint32_t index = static_cast<uint32_t>(capability);
    if (index >= CapabilityCount)
        return false;
    const uint32_t bit = 1u << index;
    const bool wasOn = (g_state.capabilities & bit) != 0;
    if (wasOn) {
        g_state.capabilities &= ~bit;
        g_state.capabilitiesDirty = true;
    }
    return wasOn;
}

// Works the same way as Enable, on the client-array mask.
bool EnableClientState(ClientArray array) {
    const uint32_t index = static_cast<uint32_t>(array);
    if (index >= ClientArrayCount)
        return false;
    const uint32_t bit = 1u << index;
    const bool wasOn = (g_state.clientArrays & bit) != 0;
    if (!wasOn) {
        g_state.clientArrays |= bit;
        g_state.clientArraysDirty = true;
    }
    return wasOn;
}

bool DisableClientState(ClientArray array) {
    const uint32_t index = static_cast<uint32_t>(array);
    if (index >= ClientArrayCount)
        return false;
    const uint32_t bit = 1u << index;
    const bool wasOn = (g_state.clientArrays & bit) != 0;
    if (wasOn) {
        g_state.clientArrays &= ~bit;
        g_state.clientArraysDirty = true;
    }
    return wasOn;
}

// A type outside kDataTypes returns false and leaves the record unchanged.
bool VertexPointer(int size, DataType type, int stride, const void *pointer) {
    if (!InTable(type, kDataTypes))
        return false;
    return UpdateArrayRecord(ClientArray::Vertex, size, type, stride, pointer);
}

bool TexCoordPointer(int size, DataType type, int stride, const void *pointer) {
    if (!InTable(type, kDataTypes))
        return false;
    return UpdateArrayRecord(ClientArray::TexCoord, size, type, stride, pointer);
}

bool ColorPointer(int size, DataType type, int stride, const void *pointer) {
    if (!InTable(type, kDataTypes))
        return false;
    return UpdateArrayRecord(ClientArray::Color, size, type, stride, pointer);
}

// The size is fixed at 3 to match the three-component normal call in ApplyPointers.
bool NormalPointer(DataType type, int stride, const void *pointer) {
    if (!InTable(type, kDataTypes))
        return false;
    return UpdateArrayRecord(ClientArray::Normal, 3, type, stride, pointer);
}

bool VertexPointerFloat(int size, int stride, const void *pointer) {
    return VertexPointer(size, DataType::Float, stride, pointer);
}

bool TexCoordPointerFloat(int size, int stride, const void *pointer) {
    return TexCoordPointer(size, DataType::Float, stride, pointer);
}

bool ColorPointerUByte4(int stride, const void *pointer) {
    return ColorPointer(4, DataType::UnsignedByte, stride, pointer);
}

bool ColorPointerFloat4(int stride, const void *pointer) {
    return ColorPointer(4, DataType::Float, stride, pointer);
}

bool NormalPointerFloat(int stride, const void *pointer) {
    return NormalPointer(DataType::Float, stride, pointer);
}

// An invalid factor drops the whole call. No dirty flag is needed, because ApplyBlendPair compares
// at every flush.
void SetBlendFunc(BlendFactor source, BlendFactor destination) {
    if (!InTable(source, kBlendFactors) || !InTable(destination, kBlendFactors))
        return;
    g_state.blendPair = PackBlendPair(source, destination);
}

void SetDepthMask(bool on) {
    g_state.depthMask = on;
}

void SetShadeModel(ShadeModel model) {
    if (!InTable(model, kShadeModels))
        return;
    g_state.shadeModel = static_cast<uint32_t>(model);
}

void SetColor(const Color4f &color) {
    g_state.color = color;
    g_state.colorDirty = true;
}

void SetColorBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // About 1/255, so byte 255 becomes 1.0 and byte 128 becomes about 0.502.
    const float toUnit = 0.003921569f;
    g_state.color = Color4f(r * toUnit, g * toUnit, b * toUnit, a * toUnit);
    g_state.colorDirty = true;
}

// A bit number outside the 32-bit set changes nothing.
void SetModeFlag(uint32_t bit) {
    // The bound keeps the shift below 32, where a 32-bit shift would be undefined.
    if (bit < 32)
        g_state.modeFlags |= 1u << bit;
}

void ClearModeFlag(uint32_t bit) {
    if (bit < 32)
        g_state.modeFlags &= ~(1u << bit);
}

uint32_t GetModeFlags() {
    return g_state.modeFlags;
}

// An invalid primitive returns before Flush, so no state is sent either.
void DrawArrays(Primitive primitive, int first, int count) {
    if (!InTable(primitive, kPrimitives))
        return;
    Flush();
    Gl().DrawArrays(Lookup(primitive, kPrimitives), first, count);
}

void DrawElements(Primitive primitive, int count, DataType indexType, const void *indices) {
    if (!InTable(primitive, kPrimitives) || !InTable(indexType, kDataTypes))
        return;
    Flush();
    Gl().DrawElements(Lookup(primitive, kPrimitives), count, Lookup(indexType, kDataTypes), indices);
}

// All (-1) has every bit set and selects all three buffers. The clear mask can then drop some of
// them.
void Clear(int mask) {
    GLbitfield bits = 0;
    if (mask & ClearFlags::Color)
        bits |= GL_COLOR_BUFFER_BIT;
    if (mask & ClearFlags::Depth)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (mask & ClearFlags::Stencil)
        bits |= GL_STENCIL_BUFFER_BIT;
    bits &= g_state.clearMask;
    const GlTable &gl = Gl();
    // glClear obeys the depth mask: open it for the clear so the depth buffer is cleared even while depth writes are
    // off. The sent value stays 0, matching what OpenGL holds again afterwards.
    if ((bits & GL_DEPTH_BUFFER_BIT) && g_state.sentDepthMask == 0) {
        gl.DepthMask(GL_TRUE);
        gl.Clear(bits);
        gl.DepthMask(GL_FALSE);
    } else {
        gl.Clear(bits);
    }
}

void SetClearColor(float r, float g, float b, float a) {
    Gl().ClearColor(r, g, b, a);
}

void SetScissor(int x, int y, int width, int height) {
    Gl().Scissor(x, y, width, height);
}

void SetTexEnvMode(TexEnvMode mode) {
    if (!InTable(mode, kTexEnvModes))
        return;
    Gl().TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(Lookup(mode, kTexEnvModes)));
}

// A non-positive count or a null array is ignored without calling OpenGL.
void GenTextures(int n, uint32_t *names) {
    if (n <= 0 || !names)
        return;
    Gl().GenTextures(n, names);
}

void DeleteTextures(int n, uint32_t *names) {
    if (n <= 0 || !names)
        return;
    // Names are zeroed after the delete. OpenGL ignores 0 in glDeleteTextures, so deleting the
    // same array again is harmless.
    Gl().DeleteTextures(n, names);
    for (int i = 0; i < n; ++i)
        names[i] = 0;
}

void BindTexture(uint32_t name) {
    Gl().BindTexture(GL_TEXTURE_2D, name);
    ReleaseTextureScale();
}

void BindTextureScaled(uint32_t name, const Vector3D<float> &scale) {
    Gl().BindTexture(GL_TEXTURE_2D, name);
    SetTextureScale(scale);
}

// No size check: width, height and pixels go to OpenGL as given.
void TexImage2D(TextureFormat format, int width, int height, PixelType pixelType, const void *pixels) {
    if (!InTable(format, kTextureFormats) || !InTable(pixelType, kPixelTypes))
        return;
    const GLenum glFormat = Lookup(format, kTextureFormats);
    Gl().TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(glFormat), width, height, 0, glFormat,
                    Lookup(pixelType, kPixelTypes), pixels);
}

// Only kMinFilters is checked; kMagFilters has the same four entries.
void SetTextureFilter(TextureFilter filter) {
    if (!InTable(filter, kMinFilters))
        return;
    const GlTable &gl = Gl();
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(Lookup(filter, kMinFilters)));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(Lookup(filter, kMagFilters)));
}

void SetTextureWrap(TextureWrap s, TextureWrap t) {
    if (!InTable(s, kTextureWraps) || !InTable(t, kTextureWraps))
        return;
    const GlTable &gl = Gl();
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(Lookup(s, kTextureWraps)));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(Lookup(t, kTextureWraps)));
}

void SetGenerateMipmap(bool on) {
    Gl().TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, on ? GL_TRUE : GL_FALSE);
}

// Each sent mask becomes the complement of the wanted mask within its valid bits, so every bit
// counts as changed and is sent explicitly. For example, 13 capabilities give the range 0x1FFF;
// wanted 0x0002 sets sent to 0x1FFD, and all 13 get an Enable or Disable. Array pointers are left
// alone; ResetState handles those.
void InvalidateAppliedState() {
    RenderState &s = g_state;
    s.sentColor = s.color;
    s.sentColor.a = kUnknownAlpha;
    s.colorDirty = true;
    s.sentCapabilities = ~s.capabilities & ((1u << CapabilityCount) - 1u);
    s.capabilitiesDirty = true;
    s.sentClientArrays = ~s.clientArrays & ((1u << ClientArrayCount) - 1u);
    s.clientArraysDirty = true;
    s.sentBlendPair = kUnknownBlendPair;
    s.sentDepthMask = kUnknownDepthMask;
    s.sentShadeModel = kUnknownShadeModel;
}

// Clearing every sentPointer resends each non-null record. Unlike InvalidateAppliedState, the
// state goes out now rather than at the next draw. Matrices are not part of ApplyState.
void ResetState() {
    for (ArrayRecord &record : g_state.arrays)
        record.sentPointer = nullptr;
    g_state.pointersDirty = true;
    InvalidateAppliedState();
    ApplyState();
}

// Records are zeroed: a null pointer, type 0 (Float) and nothing sent. The sent half and modeFlags
// are left untouched.
void InitState() {
    RenderState &s = g_state;
    s.capabilities = 0;
    s.clientArrays = 0;
    for (ArrayRecord &record : s.arrays)
        record = ArrayRecord{};
    s.blendPair = PackBlendPair(BlendFactor::Zero, BlendFactor::Zero);
    s.depthMask = true;
    s.shadeModel = static_cast<uint32_t>(ShadeModel::Smooth);
    s.color = Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    s.clearMask = 0xFFFFFFFFu;
    InitMatrixState();
}

// InitState leaves every wanted capability off, so the wanted set ends as Texture2D alone.
// ResetState below then sends all 13 capabilities explicitly.
void SetDefaultState() {
    InitState();
    g_state.modeFlags = 0;

    Enable(Capability::Texture2D);
    const Capability off[] = {Capability::Blend,         Capability::ScissorTest, Capability::Lighting,
                              Capability::Light0,        Capability::CullFace,    Capability::Multisample,
                              Capability::Normalize,     Capability::Dither,      Capability::DepthTest,
                              Capability::ColorMaterial, Capability::ColorLogicOp};
    for (Capability capability : off)
        Disable(capability);

    // Every record is marked unsent, all arrays are switched off, and then only the vertex array
    // is wanted.
    for (uint32_t i = 0; i < ClientArrayCount; ++i) {
        g_state.arrays[i].sentPointer = nullptr;
        DisableClientState(static_cast<ClientArray>(i));
    }
    EnableClientState(ClientArray::Vertex);

    // Blending itself stays off, so this pair is not sent by ResetState. It goes out at the first
    // flush after Blend is enabled.
    SetBlendFunc(BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha);
    SetShadeModel(ShadeModel::Flat);
    SetDepthMask(false);

    SendFogParameters();

    const GlTable &gl = Gl();
    gl.Hint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
    gl.Hint(GL_FOG_HINT, GL_FASTEST);
    gl.Hint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    gl.Hint(GL_POINT_SMOOTH_HINT, GL_NICEST);

    // Uploaded pixel rows are tightly packed.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    // The clear colour and the clear are sent at once, before ResetState sends the wanted state.
    SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    Clear(ClearFlags::All);
    SetTexEnvMode(TexEnvMode::Modulate);

    // Sends the whole default state now instead of at the first draw.
    ResetState();

    // Runs last, so the game's own setup starts from the defaults already sent.
    AppGraphicsInit();
}

} // namespace RAL

// The game's own definition replaces this empty one at link time.
__attribute__((weak)) void AppGraphicsInit() {}

} // namespace QV
