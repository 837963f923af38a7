// Interleaved vertex arrays with a layout fixed at compile time, and 16-bit index lists. Fonts, the layout renderer
// and the meshes of the OBJ reader fill them vertex by vertex and draw them through the render layer.
#pragma once

#include "foundation/MathUtil.h"
#include "graphics/Ral.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace QV {

// Storage and counters of a vertex list; the layout is the derived VertexList's. The owner allocates once (or
// supplies storage) and keeps the number of vertices within the capacity: adding a vertex checks nothing.
class VertexListBase {
public:
    virtual ~VertexListBase();

    VertexListBase(const VertexListBase &) = delete;
    VertexListBase &operator=(const VertexListBase &) = delete;

    // Keeps storage and capacity, so the list is refilled without allocating.
    void Reset() {
        count = 0;
        writeOffset = 0;
    }
    // DrawArrays(primitive, 0, count). Bind first.
    void Draw() const;
    uint32_t GetVertexCount() const { return count; }
    uint32_t GetCapacity() const { return capacity; }
    uint32_t GetStride() const { return stride; }
    unsigned char *GetData() const { return data; }

    // Replaces the storage with n vertices of the list's own (count and write offset stay). Returns false when the
    // block could not be had; the list then has no storage.
    virtual bool Allocate(uint32_t n);
    // Points the render layer's client arrays at this list: position always, the other attributes enabled when
    // present and disabled when absent.
    virtual void Bind() = 0;
    virtual void AddVertex(float x, float y, float z) = 0;
    // Writes position, texture coordinate and normal where present; never the colour.
    virtual void AddVertexFull(float x, float y, float z, float u, float v, float nx, float ny, float nz) = 0;
    virtual void ScalePositions(const Vector3D<float> &scale) = 0;
    virtual void ScaleNormals(const Vector3D<float> &scale) = 0;
    virtual void FlipNormals() = 0;
    // Debug view: every normal as a green line of the given length. Leaves the current colour green and client
    // arrays 1 to 3 disabled; the next drawing binds again.
    virtual void DrawNormals(float length) = 0;
    virtual Vector3D<float> GetPosition(uint32_t index) const = 0;
    virtual Vector2D<float> GetTexCoord(uint32_t index) const = 0;
    virtual Vector3D<float> GetNormal(uint32_t index) const = 0;

    // Render-layer primitive index used by Draw (0 triangles, 1 triangle strip, 2 lines).
    uint32_t primitive;

protected:
    // external: caller-owned storage the list writes into and never frees; null for none yet.
    VertexListBase(void *external, uint32_t stride);
    // The line points of DrawNormals, kept so the position array never points at freed memory.
    float *PrepareNormalLines(uint32_t points);

    unsigned char *data;
    uint32_t count;
    uint32_t writeOffset;
    bool external;
    uint32_t capacity;
    uint32_t stride;

private:
    float *normalLines = nullptr;
    uint32_t normalLinesCapacity = 0;
};

namespace VertexListDetail {

// Components are read and written through memcpy: a vertex's fields need not be aligned for their type.
inline void Put(unsigned char *at, int component, float value) {
    std::memcpy(at + component * sizeof(float), &value, sizeof(float));
}
inline float Get(const unsigned char *at, int component) {
    float value;
    std::memcpy(&value, at + component * sizeof(float), sizeof(float));
    return value;
}

} // namespace VertexListDetail

// A vertex list whose attributes lie one after the other, without padding: position, texture coordinate, colour,
// normal. A count of 0 leaves the attribute out.
template <typename Tpos, int Npos, typename Ttex, int Ntex, typename Tcol, int Ncol, typename Tnorm, int Nnorm>
class VertexList : public VertexListBase {
    static_assert(Npos == 2 || Npos == 3, "positions have two or three components");
    static_assert(Ntex == 0 || Ntex == 2, "texture coordinates have two components");
    static_assert(Ncol == 0 || Ncol == 4, "colours have four components");
    static_assert(Nnorm == 0 || Nnorm == 3, "normals have three components");
    static_assert(std::is_same_v<Tpos, float> && std::is_same_v<Ttex, float> && std::is_same_v<Tnorm, float>,
                  "positions, texture coordinates and normals are floats");
    static_assert(Ncol == 0 || std::is_same_v<Tcol, float> || std::is_same_v<Tcol, unsigned char>,
                  "colours are four floats or four bytes");

public:
    static constexpr uint32_t PositionOffset = 0;
    static constexpr uint32_t TexCoordOffset = PositionOffset + sizeof(Tpos) * Npos;
    static constexpr uint32_t ColorOffset = TexCoordOffset + sizeof(Ttex) * Ntex;
    static constexpr uint32_t NormalOffset = ColorOffset + sizeof(Tcol) * Ncol;
    static constexpr uint32_t Stride = NormalOffset + sizeof(Tnorm) * Nnorm;

    explicit VertexList(void *external = nullptr) : VertexListBase(external, Stride) {}

    using VertexListBase::AddVertex;

    void Bind() override {
        using namespace RAL;
        VertexPointerFloat(Npos, Stride, data);
        if constexpr (Ntex > 0) {
            TexCoordPointerFloat(Ntex, Stride, data ? data + TexCoordOffset : nullptr);
            EnableClientState(ClientArray::TexCoord);
        } else {
            DisableClientState(ClientArray::TexCoord);
        }
        if constexpr (Ncol > 0) {
            if constexpr (std::is_same_v<Tcol, float>)
                ColorPointerFloat4(Stride, data ? data + ColorOffset : nullptr);
            else
                ColorPointerUByte4(Stride, data ? data + ColorOffset : nullptr);
            EnableClientState(ClientArray::Color);
        } else {
            DisableClientState(ClientArray::Color);
        }
        if constexpr (Nnorm > 0) {
            NormalPointerFloat(Stride, data ? data + NormalOffset : nullptr);
            EnableClientState(ClientArray::Normal);
        } else {
            DisableClientState(ClientArray::Normal);
        }
    }

    void AddVertex(float x, float y, float z) override {
        WritePosition(data + writeOffset, x, y, z);
        Advance();
    }

    void AddVertexFull(float x, float y, float z, float u, float v, float nx, float ny, float nz) override {
        unsigned char *vertex = data + writeOffset;
        WritePosition(vertex, x, y, z);
        WriteTexCoord(vertex, u, v);
        if constexpr (Nnorm > 0) {
            VertexListDetail::Put(vertex + NormalOffset, 0, nx);
            VertexListDetail::Put(vertex + NormalOffset, 1, ny);
            VertexListDetail::Put(vertex + NormalOffset, 2, nz);
        }
        Advance();
    }

    // Writes the position and texture coordinate the layout has.
    virtual void AddVertex(const Vector3D<float> &position, const Vector2D<float> &texCoord) {
        unsigned char *vertex = data + writeOffset;
        WritePosition(vertex, position.x, position.y, position.z);
        WriteTexCoord(vertex, texCoord.x, texCoord.y);
        Advance();
    }

    // Writes position, texture coordinate and colour (r, g, b, a); for layouts with a colour.
    void AddVertex(const Vector3D<float> &position, const Vector2D<float> &texCoord, const Color4f &color) {
        static_assert(Ncol == 4 && std::is_same_v<Tcol, float>, "this layout has no float colour");
        unsigned char *vertex = data + writeOffset;
        WritePosition(vertex, position.x, position.y, position.z);
        WriteTexCoord(vertex, texCoord.x, texCoord.y);
        VertexListDetail::Put(vertex + ColorOffset, 0, color.r);
        VertexListDetail::Put(vertex + ColorOffset, 1, color.g);
        VertexListDetail::Put(vertex + ColorOffset, 2, color.b);
        VertexListDetail::Put(vertex + ColorOffset, 3, color.a);
        Advance();
    }

    void ScalePositions(const Vector3D<float> &scale) override {
        const float factors[3] = {scale.x, scale.y, scale.z};
        for (uint32_t i = 0; i < count; ++i) {
            unsigned char *at = data + size_t(i) * Stride + PositionOffset;
            for (int c = 0; c < Npos; ++c)
                VertexListDetail::Put(at, c, VertexListDetail::Get(at, c) * factors[c]);
        }
    }

    void ScaleNormals(const Vector3D<float> &scale) override {
        if constexpr (Nnorm > 0) {
            const float factors[3] = {scale.x, scale.y, scale.z};
            for (uint32_t i = 0; i < count; ++i) {
                unsigned char *at = data + size_t(i) * Stride + NormalOffset;
                for (int c = 0; c < 3; ++c)
                    VertexListDetail::Put(at, c, VertexListDetail::Get(at, c) * factors[c]);
            }
        }
    }

    void FlipNormals() override {
        if constexpr (Nnorm > 0) {
            for (uint32_t i = 0; i < count; ++i) {
                unsigned char *at = data + size_t(i) * Stride + NormalOffset;
                for (int c = 0; c < 3; ++c)
                    VertexListDetail::Put(at, c, -VertexListDetail::Get(at, c));
            }
        }
    }

    void DrawNormals(float length) override {
        if constexpr (Nnorm > 0) {
            if (count == 0)
                return;
            float *points = PrepareNormalLines(2 * count);
            if (!points)
                return;
            for (uint32_t i = 0; i < count; ++i) {
                const Vector3D<float> p = GetPosition(i);
                const Vector3D<float> n = GetNormal(i);
                float *line = points + i * 6;
                line[0] = p.x;
                line[1] = p.y;
                line[2] = p.z;
                line[3] = p.x + n.x * length;
                line[4] = p.y + n.y * length;
                line[5] = p.z + n.z * length;
            }
            using namespace RAL;
            VertexPointerFloat(3, 0, points);
            DisableClientState(ClientArray::TexCoord);
            DisableClientState(ClientArray::Color);
            DisableClientState(ClientArray::Normal);
            SetColorBytes(0, 255, 0, 255);
            DrawArrays(Primitive::Lines, 0, static_cast<int>(2 * count));
        }
    }

    Vector3D<float> GetPosition(uint32_t index) const override {
        const unsigned char *at = data + size_t(index) * Stride + PositionOffset;
        // A two-component position reads back with z = 0.
        float z = 0.0f;
        if constexpr (Npos > 2)
            z = VertexListDetail::Get(at, 2);
        return Vector3D<float>(VertexListDetail::Get(at, 0), VertexListDetail::Get(at, 1), z);
    }

    // (0, 0) for a layout without texture coordinates.
    Vector2D<float> GetTexCoord(uint32_t index) const override {
        if constexpr (Ntex > 0) {
            const unsigned char *at = data + size_t(index) * Stride + TexCoordOffset;
            return Vector2D<float>(VertexListDetail::Get(at, 0), VertexListDetail::Get(at, 1));
        } else {
            return Vector2D<float>(0.0f, 0.0f);
        }
    }

    // (0, 0, 0) for a layout without normals.
    Vector3D<float> GetNormal(uint32_t index) const override {
        if constexpr (Nnorm > 0) {
            const unsigned char *at = data + size_t(index) * Stride + NormalOffset;
            return Vector3D<float>(VertexListDetail::Get(at, 0), VertexListDetail::Get(at, 1),
                                   VertexListDetail::Get(at, 2));
        } else {
            return Vector3D<float>(0.0f, 0.0f, 0.0f);
        }
    }

private:
    static void WritePosition(unsigned char *vertex, float x, float y, float z) {
        VertexListDetail::Put(vertex + PositionOffset, 0, x);
        VertexListDetail::Put(vertex + PositionOffset, 1, y);
        if constexpr (Npos > 2)
            VertexListDetail::Put(vertex + PositionOffset, 2, z);
    }
    static void WriteTexCoord(unsigned char *vertex, float u, float v) {
        if constexpr (Ntex > 0) {
            VertexListDetail::Put(vertex + TexCoordOffset, 0, u);
            VertexListDetail::Put(vertex + TexCoordOffset, 1, v);
        }
    }
    void Advance() {
        ++count;
        writeOffset += Stride;
    }
};

// The layouts in use.
using VertexListFont = VertexList<float, 2, float, 2, unsigned char, 0, float, 0>;
using VertexListLayout = VertexList<float, 2, float, 2, float, 4, float, 0>;
using VertexListP3 = VertexList<float, 3, float, 0, unsigned char, 0, float, 0>;
using VertexListP3N3 = VertexList<float, 3, float, 0, unsigned char, 0, float, 3>;
using VertexListP3T2 = VertexList<float, 3, float, 2, unsigned char, 0, float, 0>;
using VertexListP3T2N3 = VertexList<float, 3, float, 2, unsigned char, 0, float, 3>;

template <typename T> class IndexList;

// 16-bit triangle indices for element drawing.
template <> class IndexList<unsigned short> {
public:
    IndexList() = default;
    ~IndexList();
    IndexList(const IndexList &) = delete;
    IndexList &operator=(const IndexList &) = delete;

    // Replaces the storage with n entries (the count stays). Returns false when the block could not be had.
    bool Allocate(uint32_t n);
    void SetCount(uint32_t n) { count = n; }
    uint32_t GetCount() const { return count; }
    unsigned short *GetData() { return indices; }
    // DrawElements(triangles, count, unsigned short, storage); no draw call at all when the count is 0.
    void Draw() const;

private:
    unsigned short *indices = nullptr;
    uint32_t count = 0;
};

// Appends the rectangle (x0, y0)-(x1, y1) as two triangles, (x0, y1), (x1, y1), (x0, y0), (x0, y0), (x1, y1),
// (x1, y0), each corner with the texture coordinate of the same corner of (u0, v0)-(u1, v1) and the colour. For
// lists with float positions, texture coordinates and colours; the caller keeps the capacity for six vertices.
template <class List>
void AddRectVertices(List &list, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                     const Color4f &colour) {
    list.AddVertex(Vector3D<float>(x0, y1, 0.0f), Vector2D<float>(u0, v1), colour);
    list.AddVertex(Vector3D<float>(x1, y1, 0.0f), Vector2D<float>(u1, v1), colour);
    list.AddVertex(Vector3D<float>(x0, y0, 0.0f), Vector2D<float>(u0, v0), colour);
    list.AddVertex(Vector3D<float>(x0, y0, 0.0f), Vector2D<float>(u0, v0), colour);
    list.AddVertex(Vector3D<float>(x1, y1, 0.0f), Vector2D<float>(u1, v1), colour);
    list.AddVertex(Vector3D<float>(x1, y0, 0.0f), Vector2D<float>(u1, v0), colour);
}

} // namespace QV
