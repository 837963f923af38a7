// Textures: `QV::GLObject`, the base of objects that own OpenGL names and take part in the asset registry's
// protocol; `QV::Texture` with a 2-D texture's settings and name; `QV::Texture2D`, which binds and loads images.
// Layout items, particles, materials, fonts and the game draw with them; the registry shares them by reference.
#pragma once

#include "foundation/Files.h"
#include "foundation/MathUtil.h"
#include "foundation/Refcounting.h"
#include "foundation/ResourceParameter.h"
#include "graphics/Ral.h"

#include <cstddef>
#include <cstdint>

namespace QV {

class GLObject : public RefCounting {
public:
    GLObject() = default;
    ~GLObject() override = default;

    // Releases the OpenGL objects.
    virtual void Unload() = 0;
    // The device data are lost (or about to be): drops them.
    virtual void Invalidate() { Unload(); }
    virtual bool IsValid() const { return m_name != 0; }
    // Obtains the OpenGL object; true when it exists afterwards.
    virtual bool Create() = 0;
    virtual void Bind() = 0;
    // The asset registry's parameter slots; the base knows none.
    virtual void SetParameters(const ResourceParameter *parameters, unsigned count) {}

    uint32_t GetName() const { return m_name; }

protected:
    uint32_t m_name = 0;
};

class Texture : public GLObject {
public:
    Texture() = default;
    ~Texture() override;

    void Unload() override;
    bool Create() override;
    // Keys "filter", "repeat", "premultiply", "manipulator" and "down_scale"; empty slots (key 0) and other keys
    // are skipped, and unknown values of "filter" and "repeat" leave the settings as they are.
    void SetParameters(const ResourceParameter *parameters, unsigned count) override;

    // The image's own size after decoding and enlarging, also for a padded texture.
    const Vector3D<unsigned int> &GetSize() const { return m_size; }
    // Texture coordinates 0 to 1 are divided by this for a padded texture; (1, 1, 1) otherwise.
    const Vector3D<float> &GetCoordinateScale() const { return m_coordinateScale; }
    bool IsPadded() const { return m_padded; }

    RAL::TextureFilter GetFilter() const { return m_filter; }
    void SetFilter(RAL::TextureFilter filter) { m_filter = filter; }
    RAL::TextureWrap GetWrap() const { return m_wrap; }
    void SetWrap(RAL::TextureWrap wrap) { m_wrap = wrap; }
    bool GetMipmaps() const { return m_mipmaps; }
    void SetMipmaps(bool on) { m_mipmaps = on; }
    bool GetPremultiply() const { return m_premultiply; }
    void SetPremultiply(bool on) { m_premultiply = on; }
    float GetScale() const { return m_scale; }
    void SetScale(float scale) { m_scale = scale; }
    uint32_t GetUpscaleFactor() const { return m_upscaleFactor; }
    void SetUpscaleFactor(uint32_t factor) { m_upscaleFactor = factor; }
    int32_t GetDownScaleDivisor() const { return m_downScaleDivisor; }
    void SetDownScaleDivisor(int32_t divisor) { m_downScaleDivisor = divisor; }
    uint32_t GetManipulatorId() const { return m_manipulatorId; }
    void SetManipulatorId(uint32_t id) { m_manipulatorId = id; }

protected:
    Vector3D<unsigned int> m_size{0u, 0u, 0u};
    RAL::TextureFilter m_filter = RAL::TextureFilter::Bilinear;
    RAL::TextureWrap m_wrap = RAL::TextureWrap::ClampToEdge; // for S and T alike
    Vector3D<float> m_coordinateScale{1.0f, 1.0f, 1.0f};
    bool m_padded = false;
    bool m_mipmaps = false;
    bool m_premultiply = false;
    float m_scale = 1.0f;
    uint32_t m_upscaleFactor = 0; // 0: none
    int32_t m_downScaleDivisor = 1;
    uint32_t m_manipulatorId = 0; // 0: none
};

class Texture2D : public Texture {
public:
    // The id is the registry's; a texture does not need it.
    explicit Texture2D(uint32_t id = 0) {}

    // A padded texture binds with its coordinate scale, so the texture matrix hides the padding.
    void Bind() override;

    // Decodes the file (PNG, JPEG or DDS by its type), prepares the pixels by the texture's settings and uploads
    // them into this texture's name (a reload keeps the name). False when the file cannot be decoded, the image is
    // empty, no name can be had or memory runs out; a failed decode leaves the texture as it was. The settings are
    // the same afterwards, whatever the manipulators changed for the upload.
    bool Load(const FileData &file);
    bool Load(const unsigned char *data, size_t size, uint32_t fileType);
    // Textures are always loaded from file data that the registry reads.
    bool LoadFromFile() { return false; }

    // When the last Load refused the picture for its size alone (IsImageTooLarge): true with the size its header
    // gives.
    bool GetRefusedSize(uint32_t &width, uint32_t &height) const;
    // When that size is within the caps of every picture but over the pixel cap of its kind (16-bit PNGs,
    // interlaced PNGs, DDS files without mipmaps): true with the kind's name and the pixels its cap takes.
    bool GetRefusedKindCap(const char *&kind, uint64_t &pixels) const;
    // The byte count of the file the last Load refused for having more than MaxPictureFileBytes for its type; 0
    // otherwise.
    uint64_t GetRefusedFileBytes() const { return m_refusedBytes; }

private:
    // The power-of-two step's needs on this device with the texture's present settings.
    void DecidePowerOfTwo(bool &squareNeeded, bool &powerOfTwoNeeded) const;

    uint32_t m_refusedWidth = 0;
    uint32_t m_refusedHeight = 0;
    const char *m_refusedKind = nullptr;
    uint64_t m_refusedKindPixels = 0;
    uint64_t m_refusedBytes = 0;
};

// The size of the picture file at path from the file system, without reading it: false, with bytes set, when it has
// more than MaxPictureFileBytes for its type (by its name). True for a file that cannot be opened (reading it then
// fails as usual).
bool IsPictureFileWithinCap(const char *path, uint64_t &bytes);

} // namespace QV
