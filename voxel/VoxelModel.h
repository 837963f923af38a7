// `QV::VoxelModel`: a small box of voxel values (the bird's frames, coins, flowers, flags, the title's text) that
// voxel spaces copy in with PlaceModel. An asset of the registry, read from a raw voxel file or a PNG image.
#pragma once

#include "foundation/MathUtil.h"
#include "foundation/Refcounting.h"
#include "foundation/Vector.h"

#include <cstdint>

namespace QV {

class FileData;
struct ResourceParameter;

class VoxelModel : public RefCounting {
public:
    explicit VoxelModel(uint32_t id) : m_id(id) {}
    ~VoxelModel() override;

    // Sets the size and allocates count = X*Y*Z values with undefined contents; the same size keeps the colours.
    // False (and an empty model) when the count does not fit 32 bits or memory runs out.
    bool Resize(const Vector3Dui &size);

    const Vector3Dui &GetSize() const { return m_size; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetId() const { return m_id; }
    // No range checks: the caller keeps positions inside the model.
    uint32_t GetVoxel(const Vector3Dui &p) const { return m_colours[Index(p)]; }
    void SetVoxel(const Vector3Dui &p, uint32_t value) { m_colours[Index(p)] = value; }
    // Storage order: x fastest, then y, then z.
    uint32_t GetVoxelByIndex(uint32_t index) const { return m_colours[index]; }

    // The registry's parameter hook; a voxel model takes no parameters.
    void SetParameters(const ResourceParameter *parameters, unsigned count) {}

    // By the file's type: PNG (1) as a one-voxel-deep model, raw voxels (11) read and turned into model axes.
    bool Load(const FileData &file);
    bool Load(const unsigned char *data, unsigned size, uint32_t fileType);

    // Reads a raw voxel file: X, Y, Z (u32 little-endian), X*Y*Z palette indices (255 = empty), a palette of 256
    // triples of 6-bit values. Headers with a zero or oversized dimension, and files shorter than the header
    // promises, fail before the model is touched.
    bool LoadRawVoxels(const unsigned char *data, unsigned size, uint32_t fileType);
    // Turns a freshly read raw model (file axes) into model axes: size (Z, X, Y), file (x, y, z) at (z, X-1-x, y),
    // and 6-bit channels to 8-bit (the whole value times 4) with full alpha.
    bool ConvertVoxFile();
    // A PNG file as a model one voxel deep (decoded to RGBA, then LoadImagePixels). False when the decoder rejects it.
    bool LoadImage(const unsigned char *data, unsigned size, uint32_t fileType);
    // Decoded 8-bit RGBA pixels (rows top to bottom) as a model (width, height, 1): the top row becomes the highest
    // y; a pixel with alpha 0 is empty, any other keeps its value (partial alpha counts as solid).
    bool LoadImagePixels(const std_vector<unsigned char> &rgba, unsigned width, unsigned height);

    // Sets the alpha byte of every solid voxel (the game's object tags); empty voxels stay 0.
    void SetAlpha(uint8_t alpha);
    void SetVoxelAlpha(const Vector3Dui &p, uint8_t alpha);
    // Exchanges colours, count, size and id.
    void Swap(VoxelModel &other);

private:
    uint32_t Index(const Vector3Dui &p) const { return p.z * m_size.x * m_size.y + p.y * m_size.x + p.x; }
    void FreeColours();

    uint32_t *m_colours = nullptr;
    uint32_t m_count = 0;
    Vector3Dui m_size{0, 0, 0};
    uint32_t m_id = 0;
};

} // namespace QV
