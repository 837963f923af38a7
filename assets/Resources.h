// `QV::Resources`, the asset registry built from the resource list "res.xml", and `QV::ResourceParser`, which reads
// that list. Every user of a texture, font, sound, song, model, movie or voxel model asks the registry by name; the
// asset is loaded on the first request, shared by reference count and released when nobody holds it any longer.
#pragma once

#include "assets/Resource.h"
#include "foundation/Array.h"
#include "foundation/Closure.h"
#include "foundation/HashIndex.h"
#include "foundation/ResourceParameter.h"
#include "foundation/String.h"
#include "foundation/StringHash.h"
#include "foundation/StringPairs.h"
#include "foundation/Treexml.h"

#include <cstdint>

namespace QV {

class Resources {
public:
    using EntryArray =
        Array<Resource *, DeletePolicy_Delete, UniquePolicy_UniqueDontCare, AllocPolicy_Malloc<Resource *, 32>>;

    // The process-wide registry, created on first use; it also becomes the audio classes' asset source.
    static Resources *Instance();

    Resources() = default;
    ~Resources() = default;
    Resources(const Resources &) = delete;
    Resources &operator=(const Resources &) = delete;

    // Reads "res.xml" from the resource folder on the first call only; every later call returns that first result.
    bool LoadList();
    // Deletes every entry, last registered first, and forgets that the list was read.
    void Clear();

    // The first entry with the id, whatever its kind.
    Resource *Find(uint32_t id) const;
    // The first entry with the id and the kind.
    Resource *Find(uint32_t id, uint32_t kind) const;

    // The asset of kind T with the id, loaded when needed; none when there is no such entry of that kind or loading
    // fails. The caller takes its own reference (SmartPointer) when it keeps the object.
    template <class T> T *Get(uint32_t id) {
        Resource *entry = Find(id, ResourceTraits<T>::Kind);
        if (entry == nullptr)
            return nullptr;
        const bool had = entry->GetObject() != nullptr;
        if (!entry->Load()) {
            entry->ReportLoadFailure();
            return nullptr;
        }
        if (!had && m_firstLoad.IsSet())
            m_firstLoad.Invoke(entry);
        return static_cast<T *>(entry->GetObject());
    }
    Texture2D *GetTexture(const char *name) { return Get<Texture2D>(StringHash(name)); }
    Font *GetFont(const char *name) { return Get<Font>(StringHash(name)); }
    VoxelModel *GetVoxelModel(const char *name) { return Get<VoxelModel>(StringHash(name)); }

    // The entry's full path, or the shared empty string when the id is not registered.
    const StringDyn &GetFilePath(uint32_t id) const;
    // Hands the entry's parameter slots to the song; nothing without song or entry.
    void ApplyParameters(Song *song, uint32_t id) const;

    // Declares an entry from code, its path the file text unchanged; nothing when the id is registered already, the
    // kind is not one of the registry's, or the file cannot be read. Always returns 0.
    int Add(const char *name, const char *file, uint32_t kind);
    // Appends an entry (owned from here on; null is ignored). The list reader declares its entries through it.
    void Append(Resource *entry);
    // A new entry of the kind, or none for an unknown kind or a kind whose asset class this build lacks.
    static Resource *CreateEntry(uint32_t kind, uint32_t id, const char *fileName, int pathKind);

    // Every entry releases its object when only the entry holds it.
    void UnloadUnused();
    // Restores every entry in order, also after a failure; true when all succeeded.
    bool RestoreAll();

    // Invoked with the entry whenever a request loads an asset that was not loaded before.
    void SetFirstLoadCallback(const Closure_1<Resource *> &callback) { m_firstLoad = callback; }

    unsigned GetCount() const { return m_entries.GetCount(); }
    Resource *GetEntry(unsigned index) const { return m_entries.Get(index); }
    bool WasListAttempted() const { return m_listAttempted; }
    bool WasListRead() const { return m_listRead; }

private:
    EntryArray m_entries;
    // The first entry of each id, and the first of each id per kind: a list with many entries (and aliases that
    // each look up their target) stays linear to read.
    HashIndex m_index;
    HashIndex m_kindIndex[ResourceKind_Count];
    StringDyn m_scratch;
    bool m_listAttempted = false;
    bool m_listRead = false;
    Closure_1<Resource *> m_firstLoad;
};

class ResourceParser : public SimpleXML {
public:
    explicit ResourceParser(Resources *registry);
    ~ResourceParser() override = default;

    // Reads the whole file, decodes it when it is a protected container and parses it. False when the file cannot
    // be read, its container is damaged, or the text is not a complete document (the root element never ends).
    bool LoadFile(const char *path);
    // Parses a resource list held in memory (true for any text).
    bool ParseText(const char *text);

    bool OnStartElement(const StringDyn &name, const StringPairs &attributes) override;
    bool OnEndElement(const StringDyn &name) override;

private:
    void StartItem(const StringPairs &attributes);
    void AddAlias(const StringPairs &attributes);
    void SetDesignedFor(const StringPairs &attributes);
    // The current entry's slots inside an item, the section defaults otherwise; none inside an item that was dropped.
    ResourceParameter *ParameterTarget();
    void ClearDefaults();

    Resources *m_registry;
    Resource *m_current = nullptr;
    uint32_t m_kind = ResourceKind_None;
    ResourceParameter m_defaults[ResourceParameterCount];
    // Inside an "item" element, whether or not it made an entry: parameters of a dropped item go nowhere.
    bool m_inItem = false;
    // Listed files found missing, by path hash, so each is named once; past the table's size the rest are counted
    // in one line, so a list of thousands of missing files cannot flood the output.
    static constexpr unsigned kMaxNamedMissing = 16;
    uint32_t m_namedMissing[kMaxNamedMissing] = {};
    unsigned m_namedMissingCount = 0;
    unsigned m_unnamedMissingCount = 0;
    // Names a listed file that is not there (see m_namedMissing).
    void ReportMissing(Resource *entry);
};

// Stores a parameter in eight slots: a slot with the same key is overwritten, else the first empty one is taken; a
// ninth distinct key is dropped (false).
bool SetResourceParameter(ResourceParameter *slots, uint32_t key, const char *value);

} // namespace QV
