// `QV::VoxelSpace2`: the chunk grid, placing models, carving, scrolling by chunk columns and drawing.
#include "voxel/VoxelSpace.h"

#include "foundation/Refcounting.h"
#include "graphics/Ral.h"
#include "voxel/VoxelModel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace QV {

namespace {

// The integer part of a float (towards zero), held inside the int32 range so that a wild camera cannot make the
// conversion undefined.
int64_t TruncToInt(float f) {
    if (!(f == f))
        return 0;
    if (f >= 2147483647.0f)
        return 2147483647;
    if (f <= -2147483648.0f)
        return -2147483647 - 1;
    return int64_t(f);
}

} // namespace

VoxelSpace2::VoxelSpace2() = default;

VoxelSpace2::~VoxelSpace2() {
    Release();
}

bool VoxelSpace2::OnRemoveVoxel(VoxelChunk *chunk, const Voxel2 &record, const Vector3D<unsigned int> &position) {
    if (!m_removeCallback.IsSet())
        return true;
    return m_removeCallback.Invoke(chunk, record, position);
}

bool VoxelSpace2::Init(const Vector3Dui &totalSize, const Vector3Dui &chunkSize, uint32_t maxDynamic) {
    Release();
    if (chunkSize.x == 0 || chunkSize.y == 0 || chunkSize.z == 0 || maxDynamic > MaxDynamicVoxelLimit)
        return false;
    const uint32_t capacity = VoxelChunk::VoxelCapacityFor(chunkSize);
    if (capacity == 0 || uint64_t(capacity) * 8 > 65536)
        return false;
    if (!m_dynamicVoxels.Reserve(maxDynamic))
        return false;

    // Per axis: whole chunks covering the total, and the total rounded up to them.
    const uint32_t totals[3] = {totalSize.x, totalSize.y, totalSize.z};
    const uint32_t sizes[3] = {chunkSize.x, chunkSize.y, chunkSize.z};
    uint64_t counts[3];
    uint64_t rounded[3];
    uint64_t chunkCount = 1;
    for (int a = 0; a < 3; ++a) {
        counts[a] = (uint64_t(totals[a]) + sizes[a] - 1) / sizes[a];
        rounded[a] = counts[a] * sizes[a];
        if (rounded[a] > 0xFFFFFFFFull)
            return false;
        // Checked per axis: both factors stay below 2^32, so the product cannot wrap before the test.
        chunkCount *= counts[a];
        if (chunkCount > 0xFFFFFFFFull)
            return false;
    }

    m_chunkSize = chunkSize;
    m_voxelsPerChunk = chunkSize.x * chunkSize.y * chunkSize.z;
    m_chunkCounts = Vector3Dui(uint32_t(counts[0]), uint32_t(counts[1]), uint32_t(counts[2]));
    m_totalSize = Vector3Dui(uint32_t(rounded[0]), uint32_t(rounded[1]), uint32_t(rounded[2]));
    m_chunksPerLayer = m_chunkCounts.x * m_chunkCounts.y;

    if (chunkCount != 0) {
        m_chunks = new (std::nothrow) VoxelChunk[size_t(chunkCount)];
        if (!m_chunks) {
            Release();
            return false;
        }
        m_chunkCount = uint32_t(chunkCount);
        uint32_t n = 0;
        for (uint32_t k = 0; k < m_chunkCounts.z; ++k)
            for (uint32_t j = 0; j < m_chunkCounts.y; ++j)
                for (uint32_t i = 0; i < m_chunkCounts.x; ++i, ++n)
                    if (!m_chunks[n].Setup(this, Vector3Dui(i, j, k))) {
                        Release();
                        return false;
                    }
    }

    if (maxDynamic != 0) {
        m_dynamicVertices = static_cast<DynamicVoxelVertex *>(malloc(sizeof(DynamicVoxelVertex) * maxDynamic * 8));
        m_dynamicIndices = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * maxDynamic * 36));
        if (!m_dynamicVertices || !m_dynamicIndices) {
            Release();
            return false;
        }
        // Corners 1 and 7 never receive a normal; zero them once so the buffer holds no undefined floats.
        memset(m_dynamicVertices, 0, sizeof(DynamicVoxelVertex) * maxDynamic * 8);
        for (uint32_t n = 0; n < maxDynamic; ++n)
            for (uint32_t i = 0; i < 36; ++i)
                m_dynamicIndices[n * 36 + i] = uint16_t(DynamicVoxelCubeIndices[i] + n * 8);
    }
    m_maxDynamicVoxels = maxDynamic;
    return true;
}

void VoxelSpace2::Release() {
    Clear();
    delete[] m_chunks;
    m_chunks = nullptr;
    free(m_dynamicVertices);
    free(m_dynamicIndices);
    m_dynamicVertices = nullptr;
    m_dynamicIndices = nullptr;
    // Counts go to 0 with the memory, so that no later call walks freed chunks or buffers.
    m_chunkCount = 0;
    m_totalSize = Vector3Dui(0, 0, 0);
    m_chunkSize = Vector3Dui(0, 0, 0);
    m_chunkCounts = Vector3Dui(0, 0, 0);
    m_chunksPerLayer = 0;
    m_voxelsPerChunk = 0;
    m_maxDynamicVoxels = 0;
}

void VoxelSpace2::Clear() {
    for (uint32_t n = 0; n < m_chunkCount; ++n)
        m_chunks[n].Clear();
    m_dynamicVoxels.DeleteAllKeepStorage();
}

void VoxelSpace2::RemoveAll() {
    for (uint32_t n = 0; n < m_chunkCount; ++n)
        m_chunks[n].ClearWithCallbacks();
}

uint32_t VoxelSpace2::Locate(const Vector3Dui &p, Vector3Dui &local) const {
    const uint32_t i = p.x / m_chunkSize.x, j = p.y / m_chunkSize.y, k = p.z / m_chunkSize.z;
    local = Vector3Dui(p.x % m_chunkSize.x, p.y % m_chunkSize.y, p.z % m_chunkSize.z);
    const uint32_t n = i + j * m_chunkCounts.x + k * m_chunksPerLayer;
    return n < m_chunkCount ? n : m_chunkCount - 1;
}

uint32_t VoxelSpace2::GetVoxel(const Vector3Dui &p) const {
    if (p.x >= m_totalSize.x || p.y >= m_totalSize.y || p.z >= m_totalSize.z || m_chunkCount == 0)
        return 0;
    Vector3Dui local;
    const uint32_t n = Locate(p, local);
    return m_chunks[n].GetVoxel(local);
}

void VoxelSpace2::SetVoxel(uint32_t value, const Vector3Dui &p) {
    if (p.x >= m_totalSize.x || p.y >= m_totalSize.y || p.z >= m_totalSize.z || m_chunkCount == 0)
        return;
    Vector3Dui local;
    const uint32_t n = Locate(p, local);
    const uint32_t borders = m_chunks[n].SetVoxel(value, local);
    // The removal hook may have released the space meanwhile: the chunk count says what is left.
    if (borders == 0 || !m_callbacksEnabled || n >= m_chunkCount)
        return;

    // A removal at a chunk border uncovers faces of the chunk beyond it.
    if ((borders & VoxelNeighbour_XMinus) && p.x > 0)
        m_chunks[n - 1].MarkDirty();
    if ((borders & VoxelNeighbour_XPlus) && p.x < m_totalSize.x - 1)
        m_chunks[n + 1].MarkDirty();
    if ((borders & VoxelNeighbour_YMinus) && p.y > 0)
        m_chunks[n - m_chunkCounts.x].MarkDirty();
    if ((borders & VoxelNeighbour_YPlus) && p.y < m_totalSize.y - 1)
        m_chunks[n + m_chunkCounts.x].MarkDirty();
    if ((borders & VoxelNeighbour_ZMinus) && p.z > 0)
        m_chunks[n - m_chunksPerLayer].MarkDirty();
    if ((borders & VoxelNeighbour_ZPlus) && p.z < m_totalSize.z - 1)
        m_chunks[n + m_chunksPerLayer].MarkDirty();
}

void VoxelSpace2::Carve(const Vector3Dui &centre, int radius, bool sphere) {
    if (radius < 0)
        return;
    // The game passes negative coordinates through the unsigned vector; they are read back as signed.
    const int64_t cx = int32_t(centre.x), cy = int32_t(centre.y), cz = int32_t(centre.z);
    const int64_t r = radius;
    auto lo = [](int64_t c, int64_t r) { return c - r < 0 ? int64_t(0) : c - r; };
    auto hi = [](int64_t c, int64_t r, uint32_t total) {
        return c + r > int64_t(total) - 1 ? int64_t(total) - 1 : c + r;
    };
    const int64_t z0 = lo(cz, r), z1 = hi(cz, r, m_totalSize.z);
    const int64_t y0 = lo(cy, r), y1 = hi(cy, r, m_totalSize.y);
    const int64_t x0 = lo(cx, r), x1 = hi(cx, r, m_totalSize.x);
    const uint64_t r2 = uint64_t(r * r);
    for (int64_t z = z0; z <= z1; ++z)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                if (sphere) {
                    const int64_t dx = x - cx, dy = y - cy, dz = z - cz;
                    if (uint64_t(dx * dx) + uint64_t(dy * dy) + uint64_t(dz * dz) > r2)
                        continue;
                }
                // The space may shrink under a callback; SetVoxel checks the position against it again.
                SetVoxel(0, Vector3Dui(uint32_t(x), uint32_t(y), uint32_t(z)));
            }
}

void VoxelSpace2::PlaceModel(const VoxelModel &model, const Vector3Dui &position, const Vector3Dui &offset) {
    const Vector3Dui size = model.GetSize();
    const Vector3Dui base(position.x + offset.x, position.y + offset.y, position.z + offset.z);
    uint32_t index = 0;
    for (uint32_t z = 0; z < size.z; ++z)
        for (uint32_t y = 0; y < size.y; ++y)
            for (uint32_t x = 0; x < size.x; ++x, ++index) {
                const uint32_t value = model.GetVoxelByIndex(index);
                if (value != 0)
                    SetVoxel(value, Vector3Dui(base.x + x, base.y + y, base.z + z));
            }
}

void VoxelSpace2::ShiftChunksLeft(bool clearLastColumn) {
    const uint32_t cx = m_chunkCounts.x;
    const uint32_t rows = cx != 0 ? m_chunkCount / cx : 0;
    for (uint32_t row = 0; row < rows; ++row) {
        VoxelChunk *first = m_chunks + row * cx;
        // Swapping neighbours from the row's start walks the first chunk's contents to the end of the row.
        for (uint32_t i = 0; i + 1 < cx; ++i)
            first[i].SwapContents(first[i + 1]);
        if (clearLastColumn)
            first[cx - 1].Clear();
    }
    // The moving voxels follow the world even when the space holds no chunks.
    const float width = float(m_chunkSize.x);
    for (uint32_t i = 0; i < m_dynamicVoxels.GetCount(); ++i)
        m_dynamicVoxels.At(i)->position.x -= width;
}

void VoxelSpace2::AddDynamicVoxel(DynamicVoxel *voxel) {
    if (!voxel)
        return;
    // With no room at all, or while the list is being walked by UpdateDynamicVoxels (evicting could delete or move
    // the voxel being updated), a voxel that cannot be appended is dropped; the space owns it either way.
    if (m_maxDynamicVoxels == 0) {
        delete voxel;
        return;
    }
    if (m_dynamicVoxels.GetCount() >= m_maxDynamicVoxels) {
        if (m_updatingDynamic) {
            delete voxel;
            return;
        }
        // Give up the middle entry: the oldest and the newest halves stay, in order.
        while (m_dynamicVoxels.GetCount() >= m_maxDynamicVoxels)
            m_dynamicVoxels.RemoveAt(m_maxDynamicVoxels / 2);
    }
    if (m_dynamicVoxels.Add(voxel) == 0)
        delete voxel;
}

void VoxelSpace2::UpdateDynamicVoxels(float dt) {
    DynamicVoxelFrameDelta = dt;
    KeepValue<bool> restore(m_updatingDynamic);
    m_updatingDynamic = true;
    for (uint32_t i = 0; i < m_dynamicVoxels.GetCount();) {
        DynamicVoxel *voxel = m_dynamicVoxels.At(i);
        voxel->lifetime -= dt;
        voxel->Update();
        if (voxel->lifetime <= 0.0f) {
            delete voxel;
            // The last voxel takes the place, and is examined in this same pass.
            const uint32_t last = m_dynamicVoxels.GetCount() - 1;
            m_dynamicVoxels.At(i) = m_dynamicVoxels.At(last);
            m_dynamicVoxels.DetachAt(last);
        } else {
            ++i;
        }
    }
}

void VoxelSpace2::SyncChunkBorders(uint32_t n) {
    if (n >= m_chunkCount)
        return;
    const uint32_t cx = m_chunkCounts.x, cy = m_chunkCounts.y;
    const uint32_t i = n % cx, j = (n / cx) % cy;
    VoxelChunk &chunk = m_chunks[n];
    if (i > 0)
        chunk.SyncBorder(m_chunks[n - 1], VoxelNeighbour_XMinus);
    if (i + 1 < cx)
        chunk.SyncBorder(m_chunks[n + 1], VoxelNeighbour_XPlus);
    if (j > 0)
        chunk.SyncBorder(m_chunks[n - cx], VoxelNeighbour_YMinus);
    if (j + 1 < cy)
        chunk.SyncBorder(m_chunks[n + cx], VoxelNeighbour_YPlus);
}

void VoxelSpace2::FillDynamicVertices() {
    if (!m_dynamicVertices)
        return;
    uint32_t count = m_dynamicVoxels.GetCount();
    if (count > m_maxDynamicVoxels)
        count = m_maxDynamicVoxels;
    for (uint32_t n = 0; n < count; ++n)
        FillDynamicVoxelVertices(*m_dynamicVoxels.At(n), m_scale, m_dynamicVertices + n * 8);
}

void VoxelSpace2::Draw(const Vector3D<float> &camera, const Vector3Dui &visibleExtent, uint32_t budget) {
    m_chunkTriangles = 0;
    m_dynamicTriangles = 0;
    // Budget 0 wraps to the largest count: practically no limit. Budget 1 never rebuilds.
    uint32_t rebuilds = budget - 1;

    RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
    RAL::PushMatrix();
    RAL::Translate(-camera.x, -camera.y, -camera.z);
    RAL::SetShadeModel(RAL::ShadeModel::Flat);
    RAL::Enable(RAL::Capability::DepthTest);
    RAL::SetDepthMask(true);
    RAL::Disable(RAL::Capability::Texture2D);
    RAL::Disable(RAL::Capability::Blend);
    RAL::Enable(RAL::Capability::CullFace);
    RAL::EnableClientState(RAL::ClientArray::Vertex);
    RAL::EnableClientState(RAL::ClientArray::Color);
    RAL::DisableClientState(RAL::ClientArray::Normal);
    RAL::DisableClientState(RAL::ClientArray::TexCoord);

    const uint32_t w = m_chunkSize.x, h = m_chunkSize.y, d = m_chunkSize.z;
    const int64_t cameraX = TruncToInt(-camera.x);
    const int64_t extentX = visibleExtent.x;
    for (uint32_t n = 0; n < m_chunkCount; ++n) {
        const uint32_t i = n % m_chunkCounts.x;
        const uint32_t j = (n / m_chunkCounts.x) % m_chunkCounts.y;
        const uint32_t k = n / m_chunksPerLayer;
        // Only the chunk column's right edge against the visible x extent decides.
        const int64_t e = cameraX + int64_t(i + 1) * w;
        if (e < 0 || e >= extentX)
            continue;
        VoxelChunk &chunk = m_chunks[n];
        RAL::PushMatrix();
        RAL::Translate(float(i * w), float(j * h), float(k * d));
        if (chunk.IsDirty() && rebuilds != 0)
            SyncChunkBorders(n);
        if (chunk.Draw(rebuilds == 0) && rebuilds != 0)
            --rebuilds;
        m_chunkTriangles += chunk.GetIndexCount() / 3;
        RAL::PopMatrix();
    }

    uint32_t count = m_dynamicVoxels.GetCount();
    if (count > m_maxDynamicVoxels)
        count = m_maxDynamicVoxels;
    if (count != 0 && m_dynamicVertices && m_dynamicIndices) {
        m_dynamicTriangles = 12 * count;
        FillDynamicVertices();
        const uint8_t *base = reinterpret_cast<const uint8_t *>(m_dynamicVertices);
        RAL::VertexPointer(3, RAL::DataType::Float, sizeof(DynamicVoxelVertex), base);
        RAL::ColorPointer(4, RAL::DataType::UnsignedByte, sizeof(DynamicVoxelVertex), base + 24);
        RAL::NormalPointer(RAL::DataType::Float, sizeof(DynamicVoxelVertex), base + 12);
        RAL::EnableClientState(RAL::ClientArray::Normal);
        RAL::Enable(RAL::Capability::Light0);
        RAL::Enable(RAL::Capability::Lighting);
        RAL::Enable(RAL::Capability::ColorMaterial);
        static const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
        static const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
        static const float direction[4] = {0.0f, 0.0f, 1.0f, 0.0f}; // directional, towards the viewer
        // The light position is transformed by the model-view matrix in force when it is set.
        RAL::ApplyMatrix();
        RAL::SetLight(0, RAL::LightParam::Diffuse, diffuse);
        RAL::SetLight(0, RAL::LightParam::Ambient, ambient);
        RAL::SetLight(0, RAL::LightParam::Position, direction);
        RAL::DrawElements(RAL::Primitive::Triangles, int(36 * count), RAL::DataType::UnsignedShort, m_dynamicIndices);
        RAL::DisableClientState(RAL::ClientArray::Normal);
        RAL::Disable(RAL::Capability::Light0);
        RAL::Disable(RAL::Capability::Lighting);
        RAL::Disable(RAL::Capability::ColorMaterial);
    }

    RAL::SetDepthMask(false);
    RAL::Disable(RAL::Capability::DepthTest);
    RAL::Disable(RAL::Capability::CullFace);
    RAL::Enable(RAL::Capability::Texture2D);
    RAL::DisableClientState(RAL::ClientArray::Color);
    RAL::PopMatrix();
}

} // namespace QV
