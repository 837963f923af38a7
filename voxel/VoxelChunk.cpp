#include "voxel/VoxelChunk.h"

#include "graphics/Ral.h"
#include "voxel/VoxelSpace.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace QV {

namespace {

constexpr uint32_t kVisibleFaceMask = VoxelNeighbour_XMinus | VoxelNeighbour_XPlus | VoxelNeighbour_YMinus |
                                      VoxelNeighbour_YPlus | VoxelNeighbour_ZPlus; // 62; the back face never shows

// Face table: neighbour bit, then the six corners of its two triangles; the last corner of each triangle carries
// the face's shade. Front (z+1), left (x-1), right (x+1), bottom (y-1), top (y+1). There is no back face: the
// scenes are seen from +z.
struct FaceRow {
    uint32_t bit;
    uint16_t corners[6];
};
constexpr FaceRow kFaces[5] = {
    {VoxelNeighbour_ZPlus, {2, 3, 0, 1, 2, 0}}, {VoxelNeighbour_XMinus, {4, 0, 3, 7, 4, 3}},
    {VoxelNeighbour_XPlus, {2, 1, 5, 6, 2, 5}}, {VoxelNeighbour_YMinus, {1, 0, 4, 5, 1, 4}},
    {VoxelNeighbour_YPlus, {7, 3, 2, 6, 7, 2}},
};

// Corner offsets from the voxel's position: 0-3 in the front plane (z+1), 4-7 in the back plane.
constexpr int16_t kCorners[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                                    {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// The first eight bytes of a vertex (x, y, z as int16 and the two padding bytes, zero) packed into one word, so
// that a corner is written with one store. Positions are small and non-negative, so adding packed words never
// carries from one field into the next.
inline uint64_t PackPosition(uint32_t x, uint32_t y, uint32_t z) {
    uint64_t word;
    const int16_t fields[4] = {int16_t(x), int16_t(y), int16_t(z), 0};
    memcpy(&word, fields, sizeof word);
    return word;
}

// For each of the 32 combinations of the five visible-face bits that are clear: the indices (corner numbers) to
// append, so the mesher copies a prepared run instead of testing five rows per voxel.
struct FaceRuns {
    uint8_t count[32];
    uint16_t corners[32][30];
};

constexpr uint32_t FaceMaskIndex(uint32_t neighbours) {
    // Bits 1..5 of the neighbours byte, i.e. 2, 4, 8, 16, 32, become bits 0..4.
    return (neighbours >> 1) & 31;
}

constexpr FaceRuns MakeFaceRuns() {
    FaceRuns runs{};
    for (uint32_t m = 0; m < 32; ++m) {
        uint32_t n = 0;
        for (const FaceRow &row : kFaces) {
            if (FaceMaskIndex(row.bit) & m)
                continue; // neighbour solid: face hidden
            for (uint16_t c : row.corners)
                runs.corners[m][n++] = c;
        }
        runs.count[m] = uint8_t(n);
    }
    return runs;
}

constexpr FaceRuns kFaceRuns = MakeFaceRuns();

void EmptyRecord(Voxel2 &r) {
    r.colour = 0;
    r.neighbours = 0;
}

// Corner colours are stored as one word whose low byte is red: in memory red, green, blue, alpha.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "colour words are written in little-endian order");
static_assert(sizeof(VoxelVertex) == 12 && offsetof(VoxelVertex, padding) == 6 && offsetof(VoxelVertex, colour) == 8,
              "a corner's position and padding form its first eight bytes");

} // namespace

uint32_t VoxelChunk::VoxelCapacityFor(const Vector3Dui &size) {
    // Three u32 factors can wrap even a 64-bit product, so the plane is checked before the depth is applied.
    const uint64_t plane = uint64_t(size.x) * size.y;
    if (size.z != 0 && plane > 0xFFFFFFFFull / size.z)
        return 0;
    const uint64_t all = plane * size.z;
    if (size.x >= 3 && size.y >= 3 && size.z >= 3) {
        const uint64_t inner = uint64_t(size.x - 2) * (size.y - 2) * (size.z - 2);
        return uint32_t(all - inner / 4);
    }
    return uint32_t(all);
}

void VoxelChunk::Release() {
    free(m_records);
    free(m_vertices);
    free(m_indices);
    m_records = nullptr;
    m_vertices = nullptr;
    m_indices = nullptr;
    m_dirty = false;
    m_indexCount = 0;
    m_vertexCount = 0;
    m_recordCount = 0;
    m_voxelCapacity = 0;
}

bool VoxelChunk::Setup(VoxelSpace2 *owner, const Vector3Dui &chunkIndex) {
    Release();
    if (!owner)
        return false;
    const Vector3Dui size = owner->GetChunkSize();
    const uint32_t capacity = VoxelCapacityFor(size);
    // Every corner of the mesh must be addressable by a 16-bit index.
    if (size.x == 0 || size.y == 0 || size.z == 0 || capacity == 0 || uint64_t(capacity) * 8 > 65536)
        return false;

    m_owner = owner;
    m_size = size;
    m_paddedSize = Vector3Dui(size.x + 2, size.y + 2, size.z + 2);
    m_chunkIndex = chunkIndex;
    m_origin = Vector3Dui(chunkIndex.x * size.x, chunkIndex.y * size.y, chunkIndex.z * size.z);
    m_layer = size.x * size.y;
    m_paddedLayer = m_paddedSize.x * m_paddedSize.y;
    const uint32_t recordCount = m_paddedLayer * m_paddedSize.z;

    // The buffers are not touched here: a large space reserves tens of megabytes of mesh room that stays untouched
    // until a chunk is meshed.
    m_records = static_cast<Voxel2 *>(malloc(sizeof(Voxel2) * size_t(recordCount)));
    m_vertices = static_cast<VoxelVertex *>(malloc(sizeof(VoxelVertex) * size_t(capacity) * 8));
    m_indices = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * size_t(capacity) * 30));
    if (!m_records || !m_vertices || !m_indices) {
        Release();
        m_owner = nullptr;
        return false;
    }
    m_recordCount = recordCount;
    m_voxelCapacity = capacity;
    Clear();
    return true;
}

void VoxelChunk::EmptyRecords() {
    // An empty record is all zero bits (colour 0, no neighbours).
    memset(static_cast<void *>(m_records), 0, sizeof(Voxel2) * size_t(m_recordCount));
}

void VoxelChunk::Clear() {
    if (m_records) {
        EmptyRecords();
        ApplySpaceFlags();
    }
    m_dirty = false;
    m_indexCount = 0;
    m_vertexCount = 0;
}

void VoxelChunk::ClearWithCallbacks() {
    if (m_records) {
        if (m_owner && m_owner->GetCallbacksEnabled()) {
            for (uint32_t pz = 0; pz < m_paddedSize.z; ++pz)
                for (uint32_t py = 0; py < m_paddedSize.y; ++py)
                    for (uint32_t px = 0; px < m_paddedSize.x; ++px) {
                        const uint32_t r = RecordIndex(px, py, pz);
                        if (m_records[r].colour != 0) {
                            // Border cells are never solid, so the position is that of a real voxel.
                            m_owner->OnRemoveVoxel(this, m_records[r], Vector3Dui(px - 1, py - 1, pz - 1));
                            if (!m_records)
                                return; // the hook released the space
                        }
                        EmptyRecord(m_records[r]);
                    }
        } else {
            EmptyRecords();
        }
    }
    m_dirty = false;
    m_indexCount = 0;
    m_vertexCount = 0;
}

uint32_t VoxelChunk::GetVoxel(const Vector3Dui &p) const {
    if (!m_records)
        return 0;
    return m_records[RecordIndex(p.x + 1, p.y + 1, p.z + 1)].colour;
}

uint32_t VoxelChunk::SetVoxel(uint32_t value, const Vector3Dui &p) {
    if (!m_records)
        return 0;
    const uint32_t r = RecordIndex(p.x + 1, p.y + 1, p.z + 1);
    if (m_records[r].colour == value)
        return 0;
    m_dirty = true;

    const uint32_t row = m_paddedSize.x;
    const uint32_t layer = m_paddedLayer;
    uint32_t borders = 0;
    if (value != 0) {
        // Tell the six neighbours that this side of them is now covered. Placing never needs the chunk beyond a
        // border rebuilt: its face towards this voxel is hidden by the voxel itself.
        m_records[r - 1].neighbours |= VoxelNeighbour_XPlus;
        m_records[r + 1].neighbours |= VoxelNeighbour_XMinus;
        m_records[r - row].neighbours |= VoxelNeighbour_YPlus;
        m_records[r + row].neighbours |= VoxelNeighbour_YMinus;
        m_records[r - layer].neighbours |= VoxelNeighbour_ZPlus;
        m_records[r + layer].neighbours |= VoxelNeighbour_ZMinus;
    } else {
        if (m_owner && m_owner->GetCallbacksEnabled()) {
            const bool remove = m_owner->OnRemoveVoxel(this, m_records[r], p);
            // The hook may have edited, shifted or released the space; nothing read before the call is trusted.
            if (!remove || !m_records)
                return 0;
            if (m_records[r].colour == 0)
                return 0;
        }
        m_records[r - 1].neighbours &= uint8_t(~VoxelNeighbour_XPlus);
        m_records[r + 1].neighbours &= uint8_t(~VoxelNeighbour_XMinus);
        m_records[r - row].neighbours &= uint8_t(~VoxelNeighbour_YPlus);
        m_records[r + row].neighbours &= uint8_t(~VoxelNeighbour_YMinus);
        m_records[r - layer].neighbours &= uint8_t(~VoxelNeighbour_ZPlus);
        m_records[r + layer].neighbours &= uint8_t(~VoxelNeighbour_ZMinus);
        // A voxel of a one-voxel-wide chunk touches both faces of that axis, so both are tested.
        if (p.x == 0)
            borders |= VoxelNeighbour_XMinus;
        if (p.x == m_size.x - 1)
            borders |= VoxelNeighbour_XPlus;
        if (p.y == 0)
            borders |= VoxelNeighbour_YMinus;
        if (p.y == m_size.y - 1)
            borders |= VoxelNeighbour_YPlus;
        if (p.z == 0)
            borders |= VoxelNeighbour_ZMinus;
        if (p.z == m_size.z - 1)
            borders |= VoxelNeighbour_ZPlus;
    }
    m_records[r].colour = value;
    return borders;
}

void VoxelChunk::SyncBorder(const VoxelChunk &neighbour, uint32_t side) {
    if (!m_records || !neighbour.m_records || neighbour.m_recordCount != m_recordCount)
        return;
    const uint32_t w = m_size.x, h = m_size.y;
    auto copyBit = [](Voxel2 &to, const Voxel2 &from, uint32_t bit) {
        to.neighbours = uint8_t((to.neighbours & ~bit) | (from.neighbours & bit));
    };
    switch (side) {
    case VoxelNeighbour_XMinus:
    case VoxelNeighbour_XPlus: {
        const uint32_t px = side == VoxelNeighbour_XMinus ? 1 : w;
        const uint32_t fromPx = side == VoxelNeighbour_XMinus ? w + 1 : 0;
        for (uint32_t pz = 0; pz < m_paddedSize.z; ++pz)
            for (uint32_t py = 0; py < m_paddedSize.y; ++py)
                copyBit(m_records[RecordIndex(px, py, pz)], neighbour.m_records[RecordIndex(fromPx, py, pz)], side);
        break;
    }
    case VoxelNeighbour_YMinus:
    case VoxelNeighbour_YPlus: {
        const uint32_t py = side == VoxelNeighbour_YMinus ? 1 : h;
        const uint32_t fromPy = side == VoxelNeighbour_YMinus ? h + 1 : 0;
        for (uint32_t pz = 0; pz < m_paddedSize.z; ++pz)
            for (uint32_t px = 0; px < m_paddedSize.x; ++px)
                copyBit(m_records[RecordIndex(px, py, pz)], neighbour.m_records[RecordIndex(px, fromPy, pz)], side);
        break;
    }
    default:
        break;
    }
}

void VoxelChunk::ApplySpaceFlags() {
    if (!m_records || !m_owner || !(m_owner->GetFlags() & VoxelSpaceFlag_NoBottomRow) || m_chunkIndex.y != 0)
        return;
    for (uint32_t pz = 0; pz < m_paddedSize.z; ++pz)
        for (uint32_t px = 0; px < m_paddedSize.x; ++px)
            m_records[RecordIndex(px, 1, pz)].neighbours |= VoxelNeighbour_YMinus;
}

void VoxelChunk::BuildMesh() {
    m_dirty = false;
    m_indexCount = 0;
    m_vertexCount = 0;
    if (!m_records)
        return;

    // The capacity formula assumes that at most about three quarters of the interior can show a face; crafted
    // patterns exceed it, so room is checked per voxel and the voxels beyond it are left out of the mesh.
    const uint32_t vertexCapacity = m_voxelCapacity * 8;
    VoxelVertex *vertices = m_vertices;
    uint16_t *indices = m_indices;
    uint32_t v = 0;
    uint32_t n = 0;
    const uint8_t *top = DarkenTable.rows[0];
    const uint8_t *left = DarkenTable.rows[1];
    const uint8_t *bottom = DarkenTable.rows[2];
    const uint8_t *right = DarkenTable.rows[3];

    uint64_t cornerWords[8];
    for (int c = 0; c < 8; ++c)
        cornerWords[c] = PackPosition(kCorners[c][0], kCorners[c][1], kCorners[c][2]);
    const uint64_t xStep = PackPosition(1, 0, 0);

    for (uint32_t z = 0; z < m_size.z; ++z) {
        for (uint32_t y = 0; y < m_size.y; ++y) {
            const uint64_t rowPosition = PackPosition(0, y, z);
            const Voxel2 *rec = m_records + RecordIndex(1, y + 1, z + 1);
            for (uint32_t x = 0; x < m_size.x; ++x, ++rec) {
                const uint32_t colour = rec->colour;
                if (colour == 0 || (rec->neighbours & kVisibleFaceMask) == kVisibleFaceMask)
                    continue;
                if (v + 8 > vertexCapacity)
                    goto full;

                VoxelVertex *out = vertices + v;
                const uint64_t position = rowPosition + xStep * x;
                for (int c = 0; c < 8; ++c) {
                    const uint64_t corner = position + cornerWords[c];
                    memcpy(&out[c], &corner, sizeof corner);
                }
                const uint32_t R = colour & 0xFF, G = (colour >> 8) & 0xFF, B = (colour >> 16) & 0xFF;
                // Only the corners that end a triangle get a colour: flat shading takes the last corner's.
                const uint32_t shades[5] = {
                    R | (G << 8) | (B << 16) | 0xFF000000u,
                    top[R] | (uint32_t(top[G]) << 8) | (uint32_t(top[B]) << 16) | 0xFF000000u,
                    left[R] | (uint32_t(left[G]) << 8) | (uint32_t(left[B]) << 16) | 0xFF000000u,
                    bottom[R] | (uint32_t(bottom[G]) << 8) | (uint32_t(bottom[B]) << 16) | 0xFF000000u,
                    right[R] | (uint32_t(right[G]) << 8) | (uint32_t(right[B]) << 16) | 0xFF000000u};
                memcpy(out[0].colour, &shades[0], 4);
                memcpy(out[2].colour, &shades[1], 4);
                memcpy(out[3].colour, &shades[2], 4);
                memcpy(out[4].colour, &shades[3], 4);
                memcpy(out[5].colour, &shades[4], 4);

                // The whole prepared run of 30 is written (a fixed-length loop the compiler vectorises); only
                // `count` entries count, the rest is overwritten by the next voxel. The buffer holds 30 per voxel,
                // so even the last voxel's run stays inside it.
                const uint32_t m = FaceMaskIndex(rec->neighbours);
                const uint32_t count = kFaceRuns.count[m];
                const uint16_t *run = kFaceRuns.corners[m];
                const uint16_t base = uint16_t(v);
                uint16_t *dst = indices + n;
                for (uint32_t i = 0; i < 30; ++i)
                    dst[i] = uint16_t(run[i] + base);
                n += count;
                v += 8;
            }
        }
    }
full:
    m_indexCount = n;
    m_vertexCount = v;
}

bool VoxelChunk::Draw(bool skipRebuild) {
    bool rebuilt = false;
    if (m_dirty && !skipRebuild) {
        BuildMesh();
        rebuilt = true;
    }
    if (m_indexCount != 0 && m_vertices && m_indices) {
        RAL::VertexPointer(3, RAL::DataType::Short, sizeof(VoxelVertex), m_vertices);
        RAL::ColorPointer(4, RAL::DataType::UnsignedByte, sizeof(VoxelVertex),
                          reinterpret_cast<const uint8_t *>(m_vertices) + 8);
        RAL::DrawElements(RAL::Primitive::Triangles, int(m_indexCount), RAL::DataType::UnsignedShort, m_indices);
    }
    return rebuilt;
}

void VoxelChunk::SwapContents(VoxelChunk &other) {
    std::swap(m_records, other.m_records);
    std::swap(m_vertices, other.m_vertices);
    std::swap(m_indices, other.m_indices);
    std::swap(m_owner, other.m_owner);
    std::swap(m_dirty, other.m_dirty);
    std::swap(m_indexCount, other.m_indexCount);
    std::swap(m_vertexCount, other.m_vertexCount);
    // Buffers differ in size only between chunks of different spaces, which never swap; kept with them anyway.
    std::swap(m_recordCount, other.m_recordCount);
    std::swap(m_voxelCapacity, other.m_voxelCapacity);
}

} // namespace QV
