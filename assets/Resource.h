// The entries of the asset registry: `QV::Resource` (one named asset with its file, parameters and at most one loaded
// object), `QV::Resource_Alias` (a second name for an entry) and `QV::TResource<T>` for each asset kind. The registry
// (`QV::Resources`) creates and owns them; asset users only see the objects they hand out.
#pragma once

#include "audio/Movie.h"
#include "audio/Song.h"
#include "audio/Sound.h"
#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/Refcounting.h"
#include "foundation/ResourceParameter.h"
#include "foundation/String.h"
#include "graphics/Font.h"
#include "graphics/Model.h"
#include "graphics/ParticleEffectCombi.h"
#include "graphics/Texture.h"
#include "voxel/VoxelModel.h"

#include <cstdint>
#include <new>
#include <type_traits>

namespace QV {

// The resource kinds: the section an entry is declared in and the asset class its entry holds.
enum ResourceKind : uint32_t {
    ResourceKind_None = 0,
    ResourceKind_Texture = 1,
    ResourceKind_Music = 2,
    ResourceKind_Sound = 3,
    ResourceKind_Font = 4,
    ResourceKind_Model = 5,
    ResourceKind_Movie = 6,
    ResourceKind_Particles = 7,
    ResourceKind_Voxel = 8,
    ResourceKind_Count = 9
};

// How an asset class takes part in the protocol: its kind, whether it finds its own file (movies) instead of being
// loaded from file data, and whether it keeps no device data that could be lost (always valid, never reloaded).
template <class T> struct ResourceTraits;
template <> struct ResourceTraits<Texture2D> {
    static constexpr uint32_t Kind = ResourceKind_Texture;
    static constexpr bool LoadsItself = false;
    static constexpr bool AlwaysValid = false;
};
template <> struct ResourceTraits<Song_Ogg> {
    static constexpr uint32_t Kind = ResourceKind_Music;
    static constexpr bool LoadsItself = false;
    static constexpr bool AlwaysValid = false;
};
template <> struct ResourceTraits<Sound> {
    static constexpr uint32_t Kind = ResourceKind_Sound;
    static constexpr bool LoadsItself = false;
    static constexpr bool AlwaysValid = false;
};
template <> struct ResourceTraits<Font> {
    static constexpr uint32_t Kind = ResourceKind_Font;
    static constexpr bool LoadsItself = false;
    static constexpr bool AlwaysValid = false;
};
template <> struct ResourceTraits<Model> {
    static constexpr uint32_t Kind = ResourceKind_Model;
    static constexpr bool LoadsItself = false;
    static constexpr bool AlwaysValid = true;
};
template <> struct ResourceTraits<Movie> {
    static constexpr uint32_t Kind = ResourceKind_Movie;
    static constexpr bool LoadsItself = true;
    static constexpr bool AlwaysValid = false;
};
template <> struct ResourceTraits<ParticleEffect_Combi> {
    static constexpr uint32_t Kind = ResourceKind_Particles;
    static constexpr bool LoadsItself = false;
    static constexpr bool AlwaysValid = true;
};
template <> struct ResourceTraits<VoxelModel> {
    static constexpr uint32_t Kind = ResourceKind_Voxel;
    static constexpr bool LoadsItself = false;
    static constexpr bool AlwaysValid = true;
};

class Resource {
public:
    // The path is the folder of the path kind followed by the file name; a bare file name (no '/' or '\') is
    // lower-cased first, a name with a folder part is kept exactly.
    Resource(uint32_t id, const char *fileName, int pathKind);
    virtual ~Resource();
    Resource(const Resource &) = delete;
    Resource &operator=(const Resource &) = delete;

    // Releases the object when the entry holds the only reference.
    virtual void UnloadIfUnused() = 0;
    // Loads when nothing is held, else checks the object and restores it when its device data were lost.
    virtual bool Load() = 0;
    // The device data are lost: the object drops them.
    virtual void Invalidate() = 0;
    virtual bool Restore() = 0;
    virtual RefCounting *GetObject() = 0;
    // The kind of the object this entry holds (an alias answers for its target), so that a lookup never hands an
    // object of one kind to a caller expecting another.
    virtual uint32_t GetKind() const = 0;

    bool IsReadable() const { return FileExists(m_path.c_str()); }
    // Names the entry's file (an alias's target) and what is wrong with it on the error stream, once per entry:
    // a failed load would otherwise only show as something missing on screen. A picture refused for its size is
    // "too large" with its size (its pixels, or its bytes for a file over the byte cap), not damaged.
    void ReportLoadFailure();

    uint32_t GetId() const { return m_id; }
    const StringDyn &GetPath() const { return m_path; }
    ResourceParameter *GetParameters() { return m_parameters; }
    const ResourceParameter *GetParameters() const { return m_parameters; }

protected:
    uint32_t m_id;
    StringDyn m_path;
    ResourceParameter m_parameters[ResourceParameterCount];
    bool m_failureReported = false;
    // The size of a picture the last load refused for its size alone (0 x 0: none), which the report names.
    uint32_t m_refusedWidth = 0;
    uint32_t m_refusedHeight = 0;
    // The kind of picture whose own pixel cap it was over, and that cap (none: the caps of every picture).
    const char *m_refusedKind = nullptr;
    uint64_t m_refusedKindPixels = 0;
    // The byte count of a picture file refused for it (0: none), which the report names.
    uint64_t m_refusedBytes = 0;
};

// A second name: every operation acts on the target entry (which is not owned).
class Resource_Alias : public Resource {
public:
    Resource_Alias(uint32_t id, Resource *target);

    void UnloadIfUnused() override { m_target->UnloadIfUnused(); }
    bool Load() override { return m_target->Load(); }
    void Invalidate() override { m_target->Invalidate(); }
    bool Restore() override { return m_target->Restore(); }
    RefCounting *GetObject() override { return m_target->GetObject(); }
    uint32_t GetKind() const override { return m_target->GetKind(); }

    Resource *GetTarget() const { return m_target; }

private:
    Resource *m_target;
};

template <class T> class TResource : public Resource {
public:
    using Traits = ResourceTraits<T>;

    TResource(uint32_t id, const char *fileName, int pathKind) : Resource(id, fileName, pathKind) {}
    ~TResource() override { ReleaseObject(); }

    void UnloadIfUnused() override {
        if (m_object && m_object->GetRefCount() == 1)
            ReleaseObject();
    }

    bool Load() override {
        if (m_object)
            return Restore();
        bool loaded = false;
        T *object = nullptr;
        if constexpr (Traits::LoadsItself) {
            object = new (std::nothrow) T(m_id);
            if (object == nullptr)
                return false;
            object->SetParameters(m_parameters, ResourceParameterCount);
            loaded = object->LoadFromFile();
        } else {
            if (!IsWithinByteCap())
                return false;
            FileData file(m_path.c_str(), PathKind_AsIs);
            if (file.GetSize() == 0)
                return false;
            object = new (std::nothrow) T(m_id);
            if (object == nullptr)
                return false;
            object->SetParameters(m_parameters, ResourceParameterCount);
            loaded = object->Load(file);
        }
        if constexpr (std::is_same<T, Texture2D>::value) {
            m_refusedWidth = m_refusedHeight = 0;
            m_refusedKind = nullptr;
            m_refusedKindPixels = 0;
            if (!loaded) {
                object->GetRefusedSize(m_refusedWidth, m_refusedHeight);
                object->GetRefusedKindCap(m_refusedKind, m_refusedKindPixels);
                m_refusedBytes = object->GetRefusedFileBytes();
            }
        }
        if (!loaded) {
            object->Release();
            return false;
        }
        m_object = object;
        return true;
    }

    void Invalidate() override {
        if constexpr (!Traits::AlwaysValid) {
            if (m_object)
                m_object->Invalidate();
        }
    }

    bool Restore() override {
        if (m_object == nullptr)
            return true;
        if constexpr (Traits::AlwaysValid) {
            return true;
        } else {
            if (m_object->IsValid())
                return true;
            // The object stays, still invalid, when this fails; the next request tries again.
            if (!IsWithinByteCap())
                return false;
            FileData file(m_path.c_str(), PathKind_AsIs);
            return file.GetSize() > 0 && m_object->Load(file);
        }
    }

    RefCounting *GetObject() override { return m_object; }
    uint32_t GetKind() const override { return Traits::Kind; }

    T *GetTypedObject() const { return m_object; }

private:
    // A picture file is refused for its byte count before it is read whole.
    bool IsWithinByteCap() {
        if constexpr (std::is_same<T, Texture2D>::value) {
            m_refusedBytes = 0;
            uint64_t bytes = 0;
            if (!IsPictureFileWithinCap(m_path.c_str(), bytes)) {
                m_refusedBytes = bytes;
                return false;
            }
        }
        return true;
    }

    void ReleaseObject() {
        T *object = m_object;
        m_object = nullptr;
        if (object)
            object->Release();
    }

    T *m_object = nullptr; // holds one reference while loaded
};

using Resource_Texture = TResource<Texture2D>;
using Resource_Music = TResource<Song_Ogg>;
using Resource_Sound = TResource<Sound>;
using Resource_Font = TResource<Font>;
using Resource_Model = TResource<Model>;
using Resource_Movie = TResource<Movie>;
using Resource_Particles = TResource<ParticleEffect_Combi>;
using Resource_Voxel = TResource<VoxelModel>;

} // namespace QV
