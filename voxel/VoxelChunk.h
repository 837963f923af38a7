// One box of a voxel space: its voxels with their neighbour masks, and the cached mesh of the faces that can be
// seen. Only `QV::VoxelSpace2` creates, positions and drives chunks; the game reaches them through the space.
#pragma once

#include "foundation/MathUtil.h"

#include <cstddef>
#include <cstdint>

namespace QV {

class VoxelSpace2;

// The record of one grid cell. colour is the voxel value (red in the low byte, alpha in the high byte; 0 = empty).
// neighbours has one bit per solid neighbour (see the VoxelNeighbour bits); bits 6 and 7 are never set.
struct Voxel2 {
    uint32_t colour;
    uint8_t neighbours;
};

// Neighbour bits of Voxel2::neighbours, and the border flags that a removal reports.
enum VoxelNeighbour : uint32_t {
    VoxelNeighbour_ZMinus = 1,
    VoxelNeighbour_XMinus = 2,
    VoxelNeighbour_XPlus = 4,
    VoxelNeighbour_YMinus = 8,
    VoxelNeighbour_YPlus = 16,
    VoxelNeighbour_ZPlus = 32
};

// Space flag: the voxels of the lowest voxel row never show bottom faces.
inline constexpr uint32_t VoxelSpaceFlag_NoBottomRow = 16;

// One mesh corner, 12 bytes: position in voxel units relative to the chunk's origin, two unused bytes, and the
// colour as red, green, blue, alpha bytes (the layout the chunk's Draw hands to the render layer).
struct VoxelVertex {
    int16_t x, y, z;
    int16_t padding;
    uint8_t colour[4];
};
static_assert(sizeof(VoxelVertex) == 12, "the chunk draws with a stride of 12 bytes");

// Per-face shading: row r scales a channel by c_r / 35 with c = 32 (top), 26 (left), 24 (bottom), 28 (right).
// Entry i of row r is floor(i * c_r / 35). Built by the compiler, so it exists before any chunk is meshed.
struct DarkenTableRows {
    uint8_t rows[4][256];
};

namespace detail {
constexpr DarkenTableRows MakeDarkenTable() {
    DarkenTableRows t{};
    const uint32_t factors[4] = {32, 26, 24, 28};
    for (int r = 0; r < 4; ++r)
        for (uint32_t i = 0; i < 256; ++i)
            t.rows[r][i] = uint8_t(i * factors[r] / 35);
    return t;
}
} // namespace detail

inline constexpr DarkenTableRows DarkenTable = detail::MakeDarkenTable();

class VoxelChunk {
public:
    VoxelChunk() = default;
    VoxelChunk(const VoxelChunk &) = delete;
    VoxelChunk &operator=(const VoxelChunk &) = delete;
    ~VoxelChunk() { Release(); }

    // Frees the three arrays; afterwards the chunk holds nothing and meshes to nothing.
    void Release();
    // Sizes the chunk from the owner's chunk size, allocates its arrays and clears it. False (and a released chunk)
    // when the owner's chunk size is 0 on an axis, when its mesh could not be addressed by 16-bit indices, or when
    // memory runs out.
    bool Setup(VoxelSpace2 *owner, const Vector3Dui &chunkIndex);
    // Empties every record and applies the owner's flags. Leaves the mesh empty and the chunk clean.
    void Clear();
    // Empties every record, first offering each solid one to the owner's removal hook when callbacks are enabled
    // (the answers are ignored). The owner's flags are not applied again.
    void ClearWithCallbacks();

    // The voxel value at a chunk position. The caller keeps the position inside the chunk.
    uint32_t GetVoxel(const Vector3Dui &position) const;
    // Places (value != 0) or removes (value 0) a voxel and returns the border flags of a removal: which faces of
    // the chunk the removed voxel touches (neighbour bits), so the owner can dirty the chunks beyond. A removal the
    // owner refuses returns 0 and keeps the voxel.
    uint32_t SetVoxel(uint32_t value, const Vector3Dui &position);
    // Copies, for the face `side` (2, 4, 8 or 16), the neighbour bit describing the voxels across the face from the
    // neighbouring chunk's border cells into this chunk's outermost voxels. Only the cells meshing reads (the real
    // voxels of the face) are written. Returns at once when this chunk holds nothing (its face bits are left as
    // they were and are brought up to date by the first sync after a voxel is placed), and when neither chunk has
    // changed since this side was last synced from the same neighbour.
    void SyncBorder(const VoxelChunk &neighbour, uint32_t side);
    // With the owner's flag 16, marks the lowest voxel row of the lowest chunk row as resting on something.
    void ApplySpaceFlags();

    // Rebuilds the mesh of the visible faces from the records.
    void BuildMesh();
    // Rebuilds when dirty (unless told to skip) and draws the mesh with the render state the space has set.
    // Returns whether a rebuild happened.
    bool Draw(bool skipRebuild);

    bool IsDirty() const { return m_dirty; }
    // Records with a non-zero value: the voxels meshing looks at. 0 means the chunk meshes to nothing.
    uint32_t GetSolidCount() const { return m_solidCount; }
    uint32_t GetIndexCount() const { return m_indexCount; }
    void MarkDirty() { m_dirty = true; }

    // Exchanges the contents (records, mesh, owner, dirty flag) with another chunk of the same space; the size,
    // origin and chunk index stay with the place.
    void SwapContents(VoxelChunk &other);

    // Read access for the owner, tests and tools.
    const Voxel2 *GetRecords() const { return m_records; }
    const VoxelVertex *GetVertices() const { return m_vertices; }
    const uint16_t *GetIndices() const { return m_indices; }
    uint32_t GetVertexCount() const { return m_vertexCount; }
    // Voxels whose corners fit in the mesh buffers.
    uint32_t GetVoxelCapacity() const { return m_voxelCapacity; }
    // Voxel rows whose visibility bits the next mesh rebuilds first (all rows holding voxels right after a fill).
    uint32_t CountStaleRows() const;
    const Vector3Dui &GetSize() const { return m_size; }
    const Vector3Dui &GetPaddedSize() const { return m_paddedSize; }
    const Vector3Dui &GetOrigin() const { return m_origin; }
    const Vector3Dui &GetChunkIndex() const { return m_chunkIndex; }
    // Record number of a padded cell.
    uint32_t RecordIndex(uint32_t px, uint32_t py, uint32_t pz) const {
        return pz * m_paddedLayer + py * m_paddedSize.x + px;
    }

    // Meshed voxels a chunk of this size holds: W*H*D - floor((W-2)(H-2)(D-2)/4) when every side is at least 3,
    // else W*H*D. 0 when the product does not fit 32 bits.
    static uint32_t VoxelCapacityFor(const Vector3Dui &size);

private:
    void EmptyRecords();
    // Derived state kept beside the records: the solid count and, per voxel row, a bit per voxel that can show a
    // face (non-zero value, not covered on all five shown sides). Every write of a record updates the count and
    // either updates the bits or marks their row stale; meshing recomputes a stale row before it reads it.
    uint64_t *VisibleRow(uint32_t y, uint32_t z) { return m_visible + (size_t(z) * m_size.y + y) * m_rowWords; }
    void RefreshVisible(uint32_t x, uint32_t y, uint32_t z);
    void RefreshVisibleRow(uint32_t y, uint32_t z);
    void RebuildDerived();
    // A new change stamp: every change of the records takes one, so that a sync can tell whether either side
    // changed since it last ran. Stamps are unique in the process and move with the contents.
    void Touch();

    Voxel2 *m_records = nullptr;
    VoxelVertex *m_vertices = nullptr;
    uint16_t *m_indices = nullptr; // inside the same reservation as the vertices
    size_t m_meshBytes = 0;        // the size of that reservation
    VoxelSpace2 *m_owner = nullptr;
    bool m_dirty = true;
    uint32_t m_indexCount = 0;
    Vector3Dui m_size{0, 0, 0};
    Vector3Dui m_paddedSize{0, 0, 0};
    Vector3Dui m_origin{0, 0, 0};
    uint32_t m_layer = 0;
    uint32_t m_paddedLayer = 0;
    uint32_t m_recordCount = 0;
    Vector3Dui m_chunkIndex{0, 0, 0};
    uint32_t m_vertexCount = 0;
    uint32_t m_voxelCapacity = 0;
    // Contents-side derived state (swapped with the records).
    uint64_t *m_visible = nullptr;
    uint8_t *m_staleRows = nullptr; // one byte per voxel row, y inner
    uint32_t m_solidCount = 0;
    uint64_t m_stamp = 0;
    // Per side (2, 4, 8, 16 in this order): the stamps of this chunk and of the neighbour at the last sync.
    uint64_t m_syncedSelf[4] = {0, 0, 0, 0};
    uint64_t m_syncedOther[4] = {0, 0, 0, 0};
    // Per side: whether any voxel of the face has that side's bit set (it came from the last sync).
    bool m_faceCovered[4] = {false, false, false, false};
    // 64-bit words per voxel row of the visibility bits.
    uint32_t m_rowWords = 0;
};

} // namespace QV
