// One chunk of a voxel space: neighbour masks, building the mesh of its visible faces and drawing it.
#include "voxel/VoxelChunk.h"

#include "graphics/Ral.h"
#include "platform/Memory.h"
#include "voxel/VoxelSpace.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The mesher writes a voxel's eight corners (96 bytes) and its index run (64 bytes) in 16-byte pieces. A corner
// is three 32-bit lanes: x | y << 16, z | padding << 16 (padding 0), colour; so the eight corners are 24 lanes,
// six pieces of four. Lane arithmetic never carries between the 16-bit fields: positions are small.
typedef uint32_t Lanes32 __attribute__((vector_size(16)));
typedef uint16_t Lanes16 __attribute__((vector_size(16)));

inline void StorePiece(unsigned char *to, Lanes32 piece) {
    memcpy(to, &piece, sizeof piece);
}

// For each of the 32 combinations of the five visible-face bits that are clear: the indices (corner numbers) to
// append, so the mesher copies a prepared run instead of testing five rows per voxel. A run is padded to 32
// entries, four pieces of eight, to which the voxel's first corner is added lane by lane (corner numbers are below
// 8 and the first corner at most 65528, so no entry wraps).
struct FaceRuns {
    uint8_t count[32];
    alignas(16) uint16_t corners[32][32];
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

// Index entries written per voxel: the whole padded run, of which only `count` entries count.
constexpr uint32_t kIndexRunLength = 32;
// Entries the index buffer holds beyond 30 per voxel, so that the last voxel's padded run stays inside it.
constexpr uint32_t kIndexSlack = kIndexRunLength - 30;

constexpr FaceRuns kFaceRuns = MakeFaceRuns();

// A voxel can show a face when it is solid and not covered on all of the five shown sides.
inline uint64_t CanShowFace(const Voxel2 &r) {
    return uint64_t(r.colour != 0) & uint64_t((r.neighbours & kVisibleFaceMask) != kVisibleFaceMask);
}

// The word with `bit` set when the record can show a face, cleared otherwise.
inline uint64_t WithVisibleBit(uint64_t word, uint64_t bit, const Voxel2 &r) {
    return (word & ~bit) | (bit * CanShowFace(r));
}

// The visibility bits of four consecutive records, bit i for record i: meshing rebuilds a whole row right after a
// fill, so the row is built from whole groups rather than one record at a time.
static_assert(sizeof(Voxel2) == 8 && offsetof(Voxel2, neighbours) == 4, "a record is its colour word, then its mask");
#if defined(__SSE2__)
inline uint32_t VisibleBitsOfFour(const Voxel2 *rec) {
    // Two records per 16 bytes: lane 0 the colour, lane 1 the neighbour byte and the record's padding (masked off).
    const __m128i keep = _mm_setr_epi32(-1, int(kVisibleFaceMask), -1, int(kVisibleFaceMask));
    const __m128i hidden = _mm_setr_epi32(0, int(kVisibleFaceMask), 0, int(kVisibleFaceMask));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rec));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rec + 2));
    const __m128 ha = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(a, keep), hidden));
    const __m128 hb = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(b, keep), hidden));
    // Per record: empty (lane 0) or covered on all five shown sides (lane 1).
    const __m128 empty = _mm_shuffle_ps(ha, hb, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 covered = _mm_shuffle_ps(ha, hb, _MM_SHUFFLE(3, 1, 3, 1));
    return ~uint32_t(_mm_movemask_ps(_mm_or_ps(empty, covered))) & 15u;
}
#else
inline uint32_t VisibleBitsOfFour(const Voxel2 *rec) {
    return uint32_t(CanShowFace(rec[0]) | CanShowFace(rec[1]) << 1 | CanShowFace(rec[2]) << 2 |
                    CanShowFace(rec[3]) << 3);
}
#endif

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
    Platform::ReleasePages(m_vertices, m_meshBytes);
    free(m_visible);
    free(m_staleRows);
    m_records = nullptr;
    m_vertices = nullptr;
    m_indices = nullptr;
    m_meshBytes = 0;
    m_visible = nullptr;
    m_staleRows = nullptr;
    m_solidCount = 0;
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
    m_rowWords = (size.x + 63) / 64;

    // The mesh room for the worst case is tens of megabytes in a large space, of which meshes use a few hundred
    // kilobytes. It comes straight from the system (vertices, then indices) so that its pages take memory only once
    // a mesh writes them: heap blocks may be pages that an earlier space, since freed, had written.
    m_records = static_cast<Voxel2 *>(malloc(sizeof(Voxel2) * size_t(recordCount)));
    const size_t vertexBytes = sizeof(VoxelVertex) * size_t(capacity) * 8;
    m_meshBytes = vertexBytes + sizeof(uint16_t) * (size_t(capacity) * 30 + kIndexSlack);
    unsigned char *mesh = static_cast<unsigned char *>(Platform::ReservePages(m_meshBytes));
    m_vertices = reinterpret_cast<VoxelVertex *>(mesh);
    m_indices = mesh ? reinterpret_cast<uint16_t *>(mesh + vertexBytes) : nullptr;
    m_visible = static_cast<uint64_t *>(malloc(sizeof(uint64_t) * size_t(m_rowWords) * size.y * size.z));
    m_staleRows = static_cast<uint8_t *>(malloc(size_t(size.y) * size.z));
    if (!m_records || !m_vertices || !m_indices || !m_visible || !m_staleRows) {
        Release();
        m_owner = nullptr;
        return false;
    }
    m_recordCount = recordCount;
    m_voxelCapacity = capacity;
    Clear();
    return true;
}

namespace {
uint64_t g_lastStamp = 0;
} // namespace

void VoxelChunk::Touch() {
    m_stamp = ++g_lastStamp;
}

void VoxelChunk::EmptyRecords() {
    // An empty record is all zero bits (colour 0, no neighbours).
    memset(static_cast<void *>(m_records), 0, sizeof(Voxel2) * size_t(m_recordCount));
    memset(m_visible, 0, sizeof(uint64_t) * size_t(m_rowWords) * m_size.y * m_size.z);
    memset(m_staleRows, 0, size_t(m_size.y) * m_size.z);
    m_solidCount = 0;
    for (bool &covered : m_faceCovered)
        covered = false;
    Touch();
}

void VoxelChunk::RefreshVisible(uint32_t x, uint32_t y, uint32_t z) {
    uint64_t &word = VisibleRow(y, z)[x >> 6];
    word = WithVisibleBit(word, uint64_t(1) << (x & 63), m_records[RecordIndex(x + 1, y + 1, z + 1)]);
}

void VoxelChunk::RefreshVisibleRow(uint32_t y, uint32_t z) {
    m_staleRows[size_t(z) * m_size.y + y] = 0;
    uint64_t *row = VisibleRow(y, z);
    const Voxel2 *rec = m_records + RecordIndex(1, y + 1, z + 1);
    for (uint32_t w = 0; w < m_rowWords; ++w) {
        const uint32_t end = m_size.x - w * 64 < 64 ? m_size.x - w * 64 : 64;
        uint64_t bits = 0;
        // Four records at a time. The last group may read up to three records past the row's end: the row's
        // border cell and the start of the next padded row, or of the padding layer behind the last row, all
        // inside the records; their bits are cut off below.
        for (uint32_t b = 0; b < end; b += 4)
            bits |= uint64_t(VisibleBitsOfFour(rec + b)) << b;
        if (end < 64)
            bits &= (uint64_t(1) << end) - 1;
        row[w] = bits;
        rec += end;
    }
}

uint32_t VoxelChunk::CountStaleRows() const {
    uint32_t count = 0;
    if (m_staleRows)
        for (size_t i = 0; i < size_t(m_size.y) * m_size.z; ++i)
            count += m_staleRows[i] != 0;
    return count;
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
                            // The hook may have emptied it itself.
                            if (m_records[r].colour != 0) {
                                EmptyRecord(m_records[r]);
                                --m_solidCount;
                                RefreshVisible(px - 1, py - 1, pz - 1);
                                continue;
                            }
                        }
                        EmptyRecord(m_records[r]);
                    }
            for (bool &covered : m_faceCovered)
                covered = false;
            Touch();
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

    uint32_t borders = 0;
    const bool place = value != 0;
    if (!place) {
        if (m_owner && m_owner->GetCallbacksEnabled()) {
            const bool remove = m_owner->OnRemoveVoxel(this, m_records[r], p);
            // The hook may have edited, shifted or released the space; nothing read before the call is trusted.
            if (!remove || !m_records)
                return 0;
            if (m_records[r].colour == 0)
                return 0;
        }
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

    // Tell the six neighbours that this side of them is now covered (placing) or open (removing). Placing never
    // needs the chunk beyond a border rebuilt: its face towards this voxel is hidden by the voxel itself.
    const uint32_t row = m_paddedSize.x;
    const uint32_t layer = m_paddedLayer;
    if (place) {
        m_records[r - 1].neighbours |= VoxelNeighbour_XPlus;
        m_records[r + 1].neighbours |= VoxelNeighbour_XMinus;
        m_records[r - row].neighbours |= VoxelNeighbour_YPlus;
        m_records[r + row].neighbours |= VoxelNeighbour_YMinus;
        m_records[r - layer].neighbours |= VoxelNeighbour_ZPlus;
        m_records[r + layer].neighbours |= VoxelNeighbour_ZMinus;
    } else {
        m_records[r - 1].neighbours &= uint8_t(~VoxelNeighbour_XPlus);
        m_records[r + 1].neighbours &= uint8_t(~VoxelNeighbour_XMinus);
        m_records[r - row].neighbours &= uint8_t(~VoxelNeighbour_YPlus);
        m_records[r + row].neighbours &= uint8_t(~VoxelNeighbour_YMinus);
        m_records[r - layer].neighbours &= uint8_t(~VoxelNeighbour_ZPlus);
        m_records[r + layer].neighbours &= uint8_t(~VoxelNeighbour_ZMinus);
    }

    const uint32_t old = m_records[r].colour;
    m_records[r].colour = value;
    if (old == 0 && place)
        ++m_solidCount;
    else if (old != 0 && !place)
        --m_solidCount;
    Touch();

    // The rows whose visibility bits may have changed: the voxel's own (with its x neighbours), the rows above and
    // below and the row behind (z-1), whose front faces it covers or uncovers. The row in front only changes its
    // back-face bit, which never shows. They are marked, not recomputed: a mark is one store, while updating bits
    // in place would chain every edit of a row to the previous one through memory (carving edits a row voxel after
    // voxel).
    uint8_t *const stale = m_staleRows + size_t(p.z) * m_size.y + p.y;
    stale[0] = 1;
    if (p.y > 0)
        stale[-1] = 1;
    if (p.y + 1 < m_size.y)
        stale[1] = 1;
    if (p.z > 0)
        *(stale - m_size.y) = 1;
    return borders;
}

void VoxelChunk::SyncBorder(const VoxelChunk &neighbour, uint32_t side) {
    if (!m_records || !neighbour.m_records || neighbour.m_recordCount != m_recordCount)
        return;
    uint32_t slot;
    switch (side) {
    case VoxelNeighbour_XMinus:
        slot = 0;
        break;
    case VoxelNeighbour_XPlus:
        slot = 1;
        break;
    case VoxelNeighbour_YMinus:
        slot = 2;
        break;
    case VoxelNeighbour_YPlus:
        slot = 3;
        break;
    default:
        return;
    }
    // An empty chunk meshes nothing, so its face bits are not read. When it gets a voxel its stamp changes, which
    // makes the next sync run.
    if (m_solidCount == 0)
        return;
    if (m_syncedSelf[slot] == m_stamp && m_syncedOther[slot] == neighbour.m_stamp)
        return;
    m_syncedSelf[slot] = m_stamp;
    m_syncedOther[slot] = neighbour.m_stamp;
    // An empty neighbour's border cells carry no bits (only its own voxels set them), so when none of this face's
    // bits are set either there is nothing to copy.
    if (neighbour.m_solidCount == 0 && !m_faceCovered[slot])
        return;

    // Only the real voxels of the face: the cells around them are border cells, which meshing never reads. A row
    // whose bits changed is marked for meshing to recompute.
    const uint32_t w = m_size.x, h = m_size.y, d = m_size.z;
    const uint32_t keep = ~side & 0xFFu;
    if (side == VoxelNeighbour_XMinus || side == VoxelNeighbour_XPlus) {
        const uint32_t px = side == VoxelNeighbour_XMinus ? 1 : w;
        const uint32_t fromPx = side == VoxelNeighbour_XMinus ? w + 1 : 0;
        uint8_t *stale = m_staleRows;
        uint32_t covered = 0;
        for (uint32_t pz = 1; pz <= d; ++pz) {
            Voxel2 *to = m_records + RecordIndex(px, 1, pz);
            const Voxel2 *from = neighbour.m_records + RecordIndex(fromPx, 1, pz);
            for (uint32_t y = 0; y < h; ++y, to += m_paddedSize.x, from += m_paddedSize.x, ++stale) {
                const uint32_t mask = (to->neighbours & keep) | (from->neighbours & side);
                covered |= mask & side;
                if (mask != to->neighbours) {
                    to->neighbours = uint8_t(mask);
                    *stale = 1;
                }
            }
        }
        m_faceCovered[slot] = covered != 0;
    } else {
        const uint32_t py = side == VoxelNeighbour_YMinus ? 1 : h;
        const uint32_t fromPy = side == VoxelNeighbour_YMinus ? h + 1 : 0;
        uint32_t covered = 0;
        for (uint32_t pz = 1; pz <= d; ++pz) {
            Voxel2 *to = m_records + RecordIndex(1, py, pz);
            const Voxel2 *from = neighbour.m_records + RecordIndex(1, fromPy, pz);
            uint32_t changed = 0;
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t mask = (to[x].neighbours & keep) | (from[x].neighbours & side);
                changed |= mask ^ to[x].neighbours;
                covered |= mask & side;
                to[x].neighbours = uint8_t(mask);
            }
            if (changed)
                m_staleRows[size_t(pz - 1) * h + (py - 1)] = 1;
        }
        m_faceCovered[slot] = covered != 0;
    }
}

void VoxelChunk::ApplySpaceFlags() {
    if (!m_records || !m_owner || !(m_owner->GetFlags() & VoxelSpaceFlag_NoBottomRow) || m_chunkIndex.y != 0)
        return;
    for (uint32_t pz = 0; pz < m_paddedSize.z; ++pz)
        for (uint32_t px = 0; px < m_paddedSize.x; ++px)
            m_records[RecordIndex(px, 1, pz)].neighbours |= VoxelNeighbour_YMinus;
    for (uint32_t z = 0; z < m_size.z; ++z)
        RefreshVisibleRow(0, z);
    Touch();
}

void VoxelChunk::BuildMesh() {
    m_dirty = false;
    m_indexCount = 0;
    m_vertexCount = 0;
    if (!m_records || m_solidCount == 0)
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

    // The corner offsets (kCorners) as lanes: corner c holds lanes 3c (x | y << 16), 3c + 1 (z) and 3c + 2 (colour).
    Lanes32 offsets[6];
    {
        uint32_t lanes[24];
        for (int c = 0; c < 8; ++c) {
            lanes[3 * c] = uint32_t(kCorners[c][0]) | (uint32_t(kCorners[c][1]) << 16);
            lanes[3 * c + 1] = uint32_t(kCorners[c][2]);
            lanes[3 * c + 2] = 0;
        }
        memcpy(offsets, lanes, sizeof lanes);
    }
    // Which lanes take x: the pattern of three lanes repeats every three pieces.
    const Lanes32 xLanes[3] = {{~0u, 0, 0, ~0u}, {0, 0, ~0u, 0}, {0, ~0u, 0, 0}};

    // Neighbouring voxels mostly share a colour (terrain is coloured by height), so the colour lanes of the last
    // colour are kept. The alpha byte never reaches the mesh; a value with bits above it can never match.
    uint32_t shadedRGB = 0xFF000000u;
    Lanes32 colours[6] = {};

    const uint64_t *visibleRow = m_visible;
    const uint8_t *stale = m_staleRows;
    for (uint32_t z = 0; z < m_size.z; ++z) {
        for (uint32_t y = 0; y < m_size.y; ++y, visibleRow += m_rowWords, ++stale) {
            if (*stale)
                RefreshVisibleRow(y, z);
            uint64_t any = 0;
            for (uint32_t word = 0; word < m_rowWords; ++word)
                any |= visibleRow[word];
            if (any == 0)
                continue;
            const uint32_t yl = y << 16;
            const Lanes32 yz0 = {yl, z, 0, yl}, yz1 = {z, 0, yl, z}, yz2 = {0, yl, z, 0};
            const Lanes32 row0 = offsets[0] + yz0, row1 = offsets[1] + yz1, row2 = offsets[2] + yz2;
            const Lanes32 row3 = offsets[3] + yz0, row4 = offsets[4] + yz1, row5 = offsets[5] + yz2;
            const Voxel2 *recRow = m_records + RecordIndex(1, y + 1, z + 1);
            // Only the voxels whose bit is set can show a face: empty runs cost one word test.
            for (uint32_t word = 0; word < m_rowWords; ++word) {
                for (uint64_t bits = visibleRow[word]; bits != 0; bits &= bits - 1) {
                    const uint32_t x = word * 64 + uint32_t(__builtin_ctzll(bits));
                    const Voxel2 *rec = recRow + x;
                    if (v + 8 > vertexCapacity)
                        goto full;

                    const uint32_t rgb = rec->colour & 0xFFFFFFu;
                    if (rgb != shadedRGB) {
                        shadedRGB = rgb;
                        const uint32_t R = rgb & 0xFF, G = (rgb >> 8) & 0xFF, B = rgb >> 16;
                        // Corner 0 shows the front, 2 the top, 3 the left, 4 the bottom and 5 the right face: flat
                        // shading takes a triangle's last corner. Corners 1, 6 and 7 never end a triangle; they
                        // carry the front colour.
                        const uint32_t front = rgb | 0xFF000000u;
                        const uint32_t shadeTop =
                            top[R] | (uint32_t(top[G]) << 8) | (uint32_t(top[B]) << 16) | 0xFF000000u;
                        const uint32_t shadeLeft =
                            left[R] | (uint32_t(left[G]) << 8) | (uint32_t(left[B]) << 16) | 0xFF000000u;
                        const uint32_t shadeBottom =
                            bottom[R] | (uint32_t(bottom[G]) << 8) | (uint32_t(bottom[B]) << 16) | 0xFF000000u;
                        const uint32_t shadeRight =
                            right[R] | (uint32_t(right[G]) << 8) | (uint32_t(right[B]) << 16) | 0xFF000000u;
                        colours[0] = Lanes32{0, 0, front, 0};
                        colours[1] = Lanes32{0, front, 0, 0};
                        colours[2] = Lanes32{shadeTop, 0, 0, shadeLeft};
                        colours[3] = Lanes32{0, 0, shadeBottom, 0};
                        colours[4] = Lanes32{0, shadeRight, 0, 0};
                        colours[5] = Lanes32{front, 0, 0, front};
                    }

                    unsigned char *out = reinterpret_cast<unsigned char *>(vertices + v);
                    const Lanes32 xs = {x, x, x, x};
                    const Lanes32 x0 = xs & xLanes[0], x1 = xs & xLanes[1], x2 = xs & xLanes[2];
                    StorePiece(out + 0, row0 + x0 + colours[0]);
                    StorePiece(out + 16, row1 + x1 + colours[1]);
                    StorePiece(out + 32, row2 + x2 + colours[2]);
                    StorePiece(out + 48, row3 + x0 + colours[3]);
                    StorePiece(out + 64, row4 + x1 + colours[4]);
                    StorePiece(out + 80, row5 + x2 + colours[5]);

                    // The whole padded run is written; only `count` entries count, the rest is overwritten by the
                    // next voxel (the buffer has room for the last voxel's padding).
                    const uint32_t m = FaceMaskIndex(rec->neighbours);
                    const uint32_t count = kFaceRuns.count[m];
                    const uint16_t *run = kFaceRuns.corners[m];
                    const uint16_t b = uint16_t(v);
                    const Lanes16 base = {b, b, b, b, b, b, b, b};
                    unsigned char *dst = reinterpret_cast<unsigned char *>(indices + n);
                    Lanes16 e0, e1, e2, e3;
                    memcpy(&e0, run, sizeof e0);
                    memcpy(&e1, run + 8, sizeof e1);
                    memcpy(&e2, run + 16, sizeof e2);
                    memcpy(&e3, run + 24, sizeof e3);
                    e0 += base;
                    e1 += base;
                    e2 += base;
                    e3 += base;
                    memcpy(dst, &e0, sizeof e0);
                    memcpy(dst + 16, &e1, sizeof e1);
                    memcpy(dst + 32, &e2, sizeof e2);
                    memcpy(dst + 48, &e3, sizeof e3);
                    n += count;
                    v += 8;
                }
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
    std::swap(m_meshBytes, other.m_meshBytes);
    std::swap(m_owner, other.m_owner);
    std::swap(m_dirty, other.m_dirty);
    std::swap(m_indexCount, other.m_indexCount);
    std::swap(m_vertexCount, other.m_vertexCount);
    std::swap(m_visible, other.m_visible);
    std::swap(m_staleRows, other.m_staleRows);
    std::swap(m_solidCount, other.m_solidCount);
    std::swap(m_stamp, other.m_stamp);
    std::swap(m_syncedSelf, other.m_syncedSelf);
    std::swap(m_syncedOther, other.m_syncedOther);
    std::swap(m_faceCovered, other.m_faceCovered);
    // Buffers differ in size only between chunks of different spaces, which never swap; kept with them anyway.
    std::swap(m_recordCount, other.m_recordCount);
    std::swap(m_voxelCapacity, other.m_voxelCapacity);
}

} // namespace QV
