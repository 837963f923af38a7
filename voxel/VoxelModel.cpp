// `QV::VoxelModel`: loading raw voxel files and PNG pictures into a box of voxel values.
#include "voxel/VoxelModel.h"

#include "foundation/Files.h"
#include "graphics/ImageDecode.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace QV {

namespace {

constexpr unsigned kRawHeaderSize = 12;
constexpr unsigned kRawPaletteSize = 768;
constexpr uint8_t kRawEmptyIndex = 255;

uint32_t ReadU32LE(const unsigned char *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

VoxelModel::~VoxelModel() {
    FreeColours();
}

void VoxelModel::FreeColours() {
    free(m_colours);
    m_colours = nullptr;
    m_count = 0;
    m_size = Vector3Dui(0, 0, 0);
}

bool VoxelModel::Resize(const Vector3Dui &size) {
    if (m_colours && size.x == m_size.x && size.y == m_size.y && size.z == m_size.z)
        return true;
    FreeColours();
    // The product of three u32 values can wrap even in 64 bits, so it is built up step by step against the limit.
    const uint64_t limit = 0xFFFFFFFFull / sizeof(uint32_t);
    const uint64_t plane = uint64_t(size.x) * size.y;
    if (size.z != 0 && plane > limit / size.z)
        return false;
    const uint64_t count = plane * size.z;
    if (count != 0) {
        m_colours = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * size_t(count)));
        if (!m_colours)
            return false;
    }
    m_size = size;
    m_count = uint32_t(count);
    return true;
}

bool VoxelModel::Load(const FileData &file) {
    return Load(file.GetData(), file.GetSize(), file.GetType());
}

bool VoxelModel::Load(const unsigned char *data, unsigned size, uint32_t fileType) {
    switch (fileType) {
    case FileType_Png:
        return LoadImage(data, size, fileType);
    case FileType_Vox:
        return LoadRawVoxels(data, size, fileType) && ConvertVoxFile();
    default:
        return false;
    }
}

bool VoxelModel::LoadRawVoxels(const unsigned char *data, unsigned size, uint32_t fileType) {
    if (fileType != FileType_Vox || !data || size < kRawHeaderSize + 1)
        return false;
    const Vector3Dui dims(ReadU32LE(data), ReadU32LE(data + 4), ReadU32LE(data + 8));
    // The product is checked against the file before anything is allocated, so a hostile header can neither
    // overflow the check nor make the model reserve memory the file does not back. X*Y fits 64 bits; X*Y*Z may
    // not (769546 * 494770 * 48448661 wraps to 4), so the plane is checked before the third factor is applied.
    const uint64_t plane = uint64_t(dims.x) * dims.y;
    if (plane == 0 || dims.z == 0 || plane > size)
        return false;
    const uint64_t count = plane * dims.z; // plane is below 2^32 here, so this fits 64 bits
    if (count + kRawHeaderSize + kRawPaletteSize > size)
        return false;
    if (!Resize(dims))
        return false;

    const unsigned char *indices = data + kRawHeaderSize;
    const unsigned char *palette = indices + count;
    // Voxel (x, y, z) lies at x + X*y + X*Y*z in the file, which is the model's own storage order.
    for (uint32_t i = 0; i < m_count; ++i) {
        const uint8_t index = indices[i];
        if (index == kRawEmptyIndex) {
            m_colours[i] = 0;
        } else {
            const unsigned char *p = palette + 3 * index;
            m_colours[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | 0xFF000000u;
        }
    }
    return true;
}

bool VoxelModel::ConvertVoxFile() {
    const Vector3Dui old = m_size;
    const Vector3Dui size(old.z, old.x, old.y);
    if (m_count == 0) {
        m_size = size;
        return true;
    }
    uint32_t *converted = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * size_t(m_count)));
    if (!converted)
        return false;
    // The file's z becomes the model's x, its x (reversed) the model's y (up), its y the model's depth.
    for (uint32_t z = 0; z < old.z; ++z)
        for (uint32_t y = 0; y < old.y; ++y)
            for (uint32_t x = 0; x < old.x; ++x) {
                const uint32_t v = m_colours[z * old.x * old.y + y * old.x + x];
                // Six-bit channels become eight-bit by shifting the whole value; a palette value above 63 carries
                // into the next channel, as the format's files expect nothing else.
                const uint32_t converted_v = v == 0 ? 0 : (v * 4u) | 0xFF000000u;
                const uint32_t nx = z, ny = old.x - 1 - x, nz = y;
                converted[nz * size.x * size.y + ny * size.x + nx] = converted_v;
            }
    free(m_colours);
    m_colours = converted;
    m_size = size;
    return true;
}

bool VoxelModel::LoadImage(const unsigned char *data, unsigned size, uint32_t fileType) {
    if (fileType != FileType_Png || !data || size == 0)
        return false;
    std_vector<unsigned char> pixels;
    unsigned width = 0, height = 0;
    if (decodePNG(pixels, width, height, data, size) != 0)
        return false;
    return LoadImagePixels(pixels, width, height);
}

bool VoxelModel::LoadImagePixels(const std_vector<unsigned char> &rgba, unsigned width, unsigned height) {
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels == 0 || pixels * 4 > rgba.Size())
        return false;
    if (!Resize(Vector3Dui(width, height, 1)))
        return false;
    const unsigned char *src = rgba.Data();
    for (uint32_t r = 0; r < height; ++r) {
        uint32_t *dst = m_colours + size_t(height - 1 - r) * width;
        for (uint32_t c = 0; c < width; ++c, src += 4) {
            const uint32_t value =
                uint32_t(src[0]) | (uint32_t(src[1]) << 8) | (uint32_t(src[2]) << 16) | (uint32_t(src[3]) << 24);
            dst[c] = src[3] == 0 ? 0 : value;
        }
    }
    return true;
}

// A voxel is solid when its alpha byte is not 0; a colour with alpha 0 (such as 0x00112233) is empty space and
// keeps its bytes.
void VoxelModel::SetAlpha(uint8_t alpha) {
    for (uint32_t i = 0; i < m_count; ++i)
        if ((m_colours[i] & 0xFF000000u) != 0)
            m_colours[i] = (m_colours[i] & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

void VoxelModel::SetVoxelAlpha(const Vector3Dui &p, uint8_t alpha) {
    uint32_t &v = m_colours[Index(p)];
    if ((v & 0xFF000000u) != 0)
        v = (v & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

void VoxelModel::Swap(VoxelModel &other) {
    std::swap(m_colours, other.m_colours);
    std::swap(m_count, other.m_count);
    std::swap(m_size, other.m_size);
    std::swap(m_id, other.m_id);
}

} // namespace QV
