// `QV::VoxelSpace2`: a box of voxels stored as a grid of chunks, which the game fills from voxel models, carves,
// scrolls one chunk column at a time and draws with per-face shading, together with its list of moving voxels.
// Removals can be offered to the owner's callback, which may refuse them (pickups, damage and debris in the game).
#pragma once

#include "foundation/Array.h"
#include "foundation/Closure.h"
#include "foundation/MathUtil.h"
#include "voxel/DynamicVoxel.h"
#include "voxel/VoxelChunk.h"

#include <cstdint>

namespace QV {

class VoxelModel;

// The moving-voxel list: the framework's owning pointer array, with room reserved once at Init so that adding
// a voxel in a frame never allocates.
class DynamicVoxelArray : public Array<DynamicVoxel *, DeletePolicy_Delete, UniquePolicy_UniqueDontCare,
                                       AllocPolicy_Malloc<DynamicVoxel *, 32>> {
public:
    bool Reserve(unsigned n) { return AllocAtLeast(n); }
    // Deletes every voxel but keeps the storage.
    void DeleteAllKeepStorage() {
        for (unsigned i = GetCount(); i-- > 0;) {
            delete At(i);
            DetachAt(i);
        }
    }
};

class VoxelSpace2 {
public:
    // May this voxel go? (chunk, the voxel's record, its position inside the chunk) -> true to remove it.
    using RemoveCallback = Closure_3R<VoxelChunk *, const Voxel2 &, const Vector3D<unsigned int> &, bool>;

    // The most moving voxels a space can hold: their corners must be addressable by 16-bit indices.
    static constexpr uint32_t MaxDynamicVoxelLimit = 65536 / 8;

    VoxelSpace2();
    VoxelSpace2(const VoxelSpace2 &) = delete;
    VoxelSpace2 &operator=(const VoxelSpace2 &) = delete;
    virtual ~VoxelSpace2();

    // Offered every removal of a solid voxel while callbacks are enabled. Forwards to the removal callback; true
    // (remove it) when there is none.
    virtual bool OnRemoveVoxel(VoxelChunk *chunk, const Voxel2 &record, const Vector3D<unsigned int> &position);

    // Sets the space up for a total size (rounded up to whole chunks), a chunk size and a number of moving voxels.
    // Flags meant for set-up must be set before. False, with the space left empty, when a chunk size is 0, a chunk
    // would need more than 16-bit mesh indices, the size overflows, maxDynamic exceeds MaxDynamicVoxelLimit or
    // memory runs out.
    bool Init(const Vector3Dui &totalSize, const Vector3Dui &chunkSize, uint32_t maxDynamic);
    // Frees chunks and buffers. The owner's settings (callbacks flag, flags, scale, callback) survive.
    void Release();
    // Empties every chunk without callbacks (the flags are applied again) and deletes the moving voxels.
    void Clear();
    // Empties every chunk, offering each solid voxel to OnRemoveVoxel first (answers ignored). Moving voxels stay.
    void RemoveAll();

    // One switch for both: removals are offered to OnRemoveVoxel, and a removal at a chunk border dirties the
    // neighbouring chunk.
    void SetCallbacksEnabled(bool enabled) { m_callbacksEnabled = enabled; }
    bool GetCallbacksEnabled() const { return m_callbacksEnabled; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    uint32_t GetFlags() const { return m_flags; }
    // The scale the owner draws the space at; it pre-scales the normals of the moving voxels.
    void SetScale(const Vector3D<float> &scale) { m_scale = scale; }
    const Vector3D<float> &GetScale() const { return m_scale; }
    // Assigning an unbound closure removes the callback.
    void SetRemoveCallback(const RemoveCallback &callback) { m_removeCallback = callback; }
    const RemoveCallback &GetRemoveCallback() const { return m_removeCallback; }

    // 0 outside the space.
    uint32_t GetVoxel(const Vector3Dui &position) const;
    // Ignored outside the space.
    void SetVoxel(uint32_t value, const Vector3Dui &position);
    // Removes the voxels of a sphere (or, with sphere false, a cube of side 2r+1) around the centre, in z, y, x
    // order. The centre's components are taken as signed 32-bit values, so a wrapped negative one works.
    void Carve(const Vector3Dui &centre, int radius, bool sphere);
    // Copies the model's solid voxels to position + offset + (x, y, z). Sums wrap modulo 2^32, so a negative
    // offset given through unsigned components works; voxels outside the space are dropped.
    void PlaceModel(const VoxelModel &model, const Vector3Dui &position, const Vector3Dui &offset);
    // Moves every chunk's contents one column towards -x (meshes move with them) and the moving voxels by one
    // chunk width. The first column's contents end in the last column, or are cleared when clearLastColumn is set.
    void ShiftChunksLeft(bool clearLastColumn);

    // Takes ownership. A full list gives up its entry at max/2 first. See the implementation for the guards.
    void AddDynamicVoxel(DynamicVoxel *voxel);
    // Ages and updates every moving voxel and deletes the expired ones.
    void UpdateDynamicVoxels(float dt);

    // Draws the chunks whose column lies in the visible x extent, rebuilding at most budget - 1 dirty chunks
    // (0 = no limit), then the moving voxels as lit cubes.
    void Draw(const Vector3D<float> &camera, const Vector3Dui &visibleExtent, uint32_t budget);
    // Copies the x and y border bits from the neighbouring chunks into chunk n (done by Draw before a rebuild).
    void SyncChunkBorders(uint32_t n);
    // Fills the moving-voxel vertex buffer for the current list (done by Draw).
    void FillDynamicVertices();

    uint32_t GetChunkTriangles() const { return m_chunkTriangles; }
    uint32_t GetDynamicTriangles() const { return m_dynamicTriangles; }

    const Vector3Dui &GetTotalSize() const { return m_totalSize; }
    const Vector3Dui &GetChunkSize() const { return m_chunkSize; }
    const Vector3Dui &GetChunkCounts() const { return m_chunkCounts; }
    uint32_t GetChunkCount() const { return m_chunkCount; }
    VoxelChunk *GetChunk(uint32_t n) { return n < m_chunkCount ? &m_chunks[n] : nullptr; }
    const VoxelChunk *GetChunk(uint32_t n) const { return n < m_chunkCount ? &m_chunks[n] : nullptr; }
    uint32_t GetDynamicVoxelCount() const { return m_dynamicVoxels.GetCount(); }
    DynamicVoxel *GetDynamicVoxel(uint32_t i) const { return m_dynamicVoxels.Get(i); }
    uint32_t GetMaxDynamicVoxels() const { return m_maxDynamicVoxels; }
    const DynamicVoxelVertex *GetDynamicVertices() const { return m_dynamicVertices; }
    const uint16_t *GetDynamicIndices() const { return m_dynamicIndices; }

private:
    // Chunk number and chunk position of a position inside the space.
    uint32_t Locate(const Vector3Dui &position, Vector3Dui &local) const;

    VoxelChunk *m_chunks = nullptr;
    uint32_t m_chunkCount = 0;
    Vector3Dui m_totalSize{0, 0, 0};
    Vector3Dui m_chunkSize{0, 0, 0};
    Vector3Dui m_chunkCounts{0, 0, 0};
    uint32_t m_chunksPerLayer = 0;
    uint32_t m_voxelsPerChunk = 0;
    uint32_t m_chunkTriangles = 0;
    uint32_t m_dynamicTriangles = 0;
    bool m_callbacksEnabled = false;
    DynamicVoxelArray m_dynamicVoxels;
    uint32_t m_maxDynamicVoxels = 0;
    DynamicVoxelVertex *m_dynamicVertices = nullptr;
    uint16_t *m_dynamicIndices = nullptr;
    Vector3D<float> m_scale{1.0f, 1.0f, 1.0f};
    uint32_t m_flags = 0;
    RemoveCallback m_removeCallback;
    // Set while UpdateDynamicVoxels walks the list: additions then must not evict.
    bool m_updatingDynamic = false;
};

} // namespace QV
