// The asset registry: reading res.xml into entries, loading and sharing assets by name and id, and load failures.
#include "assets/Resources.h"
#include "graphics/TextureLookup.h"

#include "audio/AudioAssets.h"
#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/ProtectedText.h"
#include "foundation/Util.h"
#include "graphics/Viewport.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace QV {

namespace {

constexpr uint32_t kHashRes = StringHash("res");
constexpr uint32_t kHashItem = StringHash("item");
constexpr uint32_t kHashAlias = StringHash("alias");
constexpr uint32_t kHashParam = StringHash("param");
constexpr uint32_t kHashDesignedFor = StringHash("designed_for");
constexpr uint32_t kHashDownScale = StringHash("down_scale");

// Section names by kind number; index 0 is unused.
constexpr uint32_t kSectionHashes[ResourceKind_Count] = {
    0,
    StringHash("textures"),
    StringHash("music"),
    StringHash("sounds"),
    StringHash("fonts"),
    StringHash("models"),
    StringHash("movies"),
    StringHash("particles"),
    StringHash("voxels"),
};

uint32_t SectionKind(uint32_t nameHash) {
    for (uint32_t kind = 1; kind < ResourceKind_Count; ++kind) {
        if (kSectionHashes[kind] == nameHash)
            return kind;
    }
    return ResourceKind_None;
}

const StringDyn &AttributeValue(const StringPairs &attributes) {
    return attributes.GetValueLen("value", 5);
}

const StringDyn &AttributeId(const StringPairs &attributes) {
    return attributes.GetValueLen("id", 2);
}

// The sound, music and movie classes sit below the registry and reach it through this source.
class RegistryAudioSource : public AudioAssetSource {
public:
    explicit RegistryAudioSource(Resources *registry) : m_registry(registry) { SetAudioAssetSource(this); }
    ~RegistryAudioSource() override {
        if (GetAudioAssetSource() == this)
            SetAudioAssetSource(nullptr);
    }

    Sound *GetSound(uint32_t id) override { return m_registry->Get<Sound>(id); }
    const StringDyn &GetFilePath(uint32_t id) override { return m_registry->GetFilePath(id); }
    void ApplyParameters(Song *song, uint32_t id) override { m_registry->ApplyParameters(song, id); }

private:
    Resources *m_registry;
};

// Materials and particle emitters, which sit below the registry, find their textures through this lookup.
Texture2D *LookupRegistryTexture(uint32_t id) {
    return Resources::Instance()->Get<Texture2D>(id);
}

struct RegistryTextureLookup {
    RegistryTextureLookup() { SetTextureLookup(&LookupRegistryTexture); }
    ~RegistryTextureLookup() { SetTextureLookup(nullptr); }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Entries

Resource::Resource(uint32_t id, const char *fileName, int pathKind) : m_id(id) {
    m_path.AssignString(PathBuilder::Instance().GetFolder(pathKind));
    if (fileName == nullptr || *fileName == '\0')
        return;
    const size_t start = m_path.GetLength();
    m_path.Append(fileName);
    // Bare names are lower-cased so that the list may spell them as it likes; a name with a folder part is taken
    // exactly as written.
    if (std::strchr(fileName, '/') == nullptr && std::strchr(fileName, '\\') == nullptr)
        ToLowerInPlace(m_path.GetBuffer() + start);
}

Resource::~Resource() = default;

void Resource::ReportLoadFailure() {
    Resource *entry = this;
    while (Resource_Alias *alias = dynamic_cast<Resource_Alias *>(entry))
        entry = alias->GetTarget();
    if (entry->m_failureReported)
        return;
    entry->m_failureReported = true;
    static const char *const kindNames[ResourceKind_Count] = {"file",  "texture", "music",     "sound",      "font",
                                                              "model", "movie",   "particles", "voxel model"};
    const uint32_t kind = entry->GetKind();
    const char *name = kind < ResourceKind_Count ? kindNames[kind] : "file";
    if (entry->m_refusedBytes != 0) {
        StringDyn problem(name);
        problem.AppendPrintf(" too large: %llu bytes", static_cast<unsigned long long>(entry->m_refusedBytes));
        ReportFileProblem(entry->m_path.c_str(), problem.c_str());
        return;
    }
    if (entry->m_refusedWidth != 0) {
        StringDyn problem(name);
        problem.AppendPrintf(" too large: %u x %u pixels", entry->m_refusedWidth, entry->m_refusedHeight);
        if (entry->m_refusedKind)
            problem.AppendPrintf(" (over the cap of %s: %llu pixels)", entry->m_refusedKind,
                                 static_cast<unsigned long long>(entry->m_refusedKindPixels));
        ReportFileProblem(entry->m_path.c_str(), problem.c_str());
        return;
    }
    ReportUnusableFile(entry->m_path.c_str(), name, ": it could not be loaded");
}

Resource_Alias::Resource_Alias(uint32_t id, Resource *target) : Resource(id, "", PathKind_AsIs), m_target(target) {}

// ---------------------------------------------------------------------------------------------------------------
// Registry

Resources *Resources::Instance() {
    static Resources instance;
    // Constructed after the registry, so it is uninstalled before the registry goes away at exit.
    static RegistryAudioSource audioSource(&instance);
    static RegistryTextureLookup textureLookup;
    return &instance;
}

bool Resources::LoadList() {
    if (m_listAttempted)
        return m_listRead;
    Clear();
    m_listAttempted = true;
    ResourceParser parser(this);
    m_scratch.AssignString(PathBuilder::Instance().GetPath("res.xml", PathKind_Res));
    m_listRead = parser.LoadFile(m_scratch.c_str());
    if (!m_listRead) {
        ReportUnusableFile(m_scratch.c_str(), "resource list");
        // Whatever part of a damaged list was read stays out of the registry: no entry of a list that failed.
        Clear();
        m_listAttempted = true;
    }
    return m_listRead;
}

void Resources::Clear() {
    m_entries.Clear();
    m_index.Clear();
    for (HashIndex &index : m_kindIndex)
        index.Clear();
    m_listAttempted = false;
    m_listRead = false;
}

Resource *Resources::Find(uint32_t id) const {
    const unsigned i = m_index.Find(id);
    return i != HashIndex::kNone ? m_entries.Get(i) : nullptr;
}

Resource *Resources::Find(uint32_t id, uint32_t kind) const {
    if (kind >= ResourceKind_Count) {
        for (unsigned i = 0; i < m_entries.GetCount(); ++i) {
            Resource *entry = m_entries.Get(i);
            if (entry->GetId() == id && entry->GetKind() == kind)
                return entry;
        }
        return nullptr;
    }
    const unsigned i = m_kindIndex[kind].Find(id);
    return i != HashIndex::kNone ? m_entries.Get(i) : nullptr;
}

const StringDyn &Resources::GetFilePath(uint32_t id) const {
    Resource *entry = Find(id);
    if (entry == nullptr)
        return EmptyString();
    // An alias has no path of its own; its target's file is the one meant.
    while (Resource_Alias *alias = dynamic_cast<Resource_Alias *>(entry))
        entry = alias->GetTarget();
    return entry->GetPath();
}

void Resources::ApplyParameters(Song *song, uint32_t id) const {
    if (song == nullptr)
        return;
    Resource *entry = Find(id);
    if (entry == nullptr)
        return;
    while (Resource_Alias *alias = dynamic_cast<Resource_Alias *>(entry))
        entry = alias->GetTarget();
    song->SetParameters(entry->GetParameters(), ResourceParameterCount);
}

Resource *Resources::CreateEntry(uint32_t kind, uint32_t id, const char *fileName, int pathKind) {
    switch (kind) {
    case ResourceKind_Texture:
        return new (std::nothrow) Resource_Texture(id, fileName, pathKind);
    case ResourceKind_Music:
        return new (std::nothrow) Resource_Music(id, fileName, pathKind);
    case ResourceKind_Sound:
        return new (std::nothrow) Resource_Sound(id, fileName, pathKind);
    case ResourceKind_Font:
        return new (std::nothrow) Resource_Font(id, fileName, pathKind);
    case ResourceKind_Model:
        return new (std::nothrow) Resource_Model(id, fileName, pathKind);
    case ResourceKind_Movie:
        return new (std::nothrow) Resource_Movie(id, fileName, pathKind);
    case ResourceKind_Particles:
        return new (std::nothrow) Resource_Particles(id, fileName, pathKind);
    case ResourceKind_Voxel:
        return new (std::nothrow) Resource_Voxel(id, fileName, pathKind);
    default:
        return nullptr;
    }
}

int Resources::Add(const char *name, const char *file, uint32_t kind) {
    const uint32_t id = StringHash(name);
    if (Find(id) != nullptr)
        return 0;
    Resource *entry = CreateEntry(kind, id, file, PathKind_AsIs);
    if (entry == nullptr)
        return 0;
    if (!entry->IsReadable()) {
        delete entry;
        return 0;
    }
    Append(entry);
    return 0;
}

void Resources::Append(Resource *entry) {
    if (entry == nullptr)
        return;
    // An entry the array cannot take would otherwise be lost.
    const unsigned count = m_entries.Add(entry);
    if (count == 0) {
        delete entry;
        return;
    }
    m_index.AddFirst(entry->GetId(), count - 1);
    const uint32_t kind = entry->GetKind();
    if (kind < ResourceKind_Count)
        m_kindIndex[kind].AddFirst(entry->GetId(), count - 1);
}

void Resources::UnloadUnused() {
    for (unsigned i = 0; i < m_entries.GetCount(); ++i)
        m_entries.Get(i)->UnloadIfUnused();
}

bool Resources::RestoreAll() {
    bool all = true;
    for (unsigned i = 0; i < m_entries.GetCount(); ++i) {
        if (!m_entries.Get(i)->Restore())
            all = false;
    }
    return all;
}

// ---------------------------------------------------------------------------------------------------------------
// Resource list reader

bool SetResourceParameter(ResourceParameter *slots, uint32_t key, const char *value) {
    ResourceParameter *target = nullptr;
    for (unsigned i = 0; i < ResourceParameterCount; ++i) {
        if (slots[i].key == key) {
            target = &slots[i];
            break;
        }
    }
    if (target == nullptr) {
        for (unsigned i = 0; i < ResourceParameterCount; ++i) {
            if (slots[i].key == 0) {
                target = &slots[i];
                break;
            }
        }
    }
    if (target == nullptr)
        return false;
    target->key = key;
    target->value.Assign(value);
    target->valueHash = StringHash(target->value.c_str());
    return true;
}

ResourceParser::ResourceParser(Resources *registry) : m_registry(registry) {}

bool ResourceParser::LoadFile(const char *path) {
    StringDyn text;
    if (!ReadTextFileCapped(path, text, kMaxDataFileBytes))
        return false;
    // A damaged container is emptied by the decoder; reading nothing from it is a failure, not an empty list.
    if (!DecodeProtectedText(text))
        return false;
    // The reader takes any text; one that never closes its root element (truncated, random bytes, plain text) is
    // no resource list, and a program started from part of one would run without most of its assets.
    return ParseText(text.c_str()) && IsDocumentComplete();
}

bool ResourceParser::ParseText(const char *text) {
    m_kind = ResourceKind_None;
    m_current = nullptr;
    m_inItem = false;
    m_namedMissingCount = 0;
    m_unnamedMissingCount = 0;
    ClearDefaults();
    const bool parsed = Parse(text);
    if (m_unnamedMissingCount != 0) {
        StringDyn more;
        more.AppendPrintf("%u more listed files are missing", m_unnamedMissingCount);
        ReportFileProblem("res.xml", more.c_str());
    }
    return parsed;
}

void ResourceParser::ReportMissing(Resource *entry) {
    const uint32_t hash = StringHash(entry->GetPath().c_str());
    for (unsigned i = 0; i < m_namedMissingCount; ++i)
        if (m_namedMissing[i] == hash)
            return;
    if (m_namedMissingCount == kMaxNamedMissing) {
        ++m_unnamedMissingCount;
        return;
    }
    m_namedMissing[m_namedMissingCount++] = hash;
    entry->ReportLoadFailure();
}

void ResourceParser::ClearDefaults() {
    for (unsigned i = 0; i < ResourceParameterCount; ++i) {
        m_defaults[i].key = 0;
        m_defaults[i].valueHash = 0;
        m_defaults[i].value.Clear();
    }
}

ResourceParameter *ResourceParser::ParameterTarget() {
    if (m_current)
        return m_current->GetParameters();
    return m_inItem ? nullptr : m_defaults;
}

bool ResourceParser::OnStartElement(const StringDyn &name, const StringPairs &attributes) {
    const uint32_t hash = StringHash(name.c_str());
    // Conditional elements are offered first, also inside a switched-off region, so that nested regions stay
    // balanced with their end tags.
    if (BeginCondition(hash, AttributeValue(attributes)))
        return true;
    if (!IsActive())
        return true;

    if (hash == kHashRes) {
        ResetConditions();
    } else if (hash == kHashItem) {
        StartItem(attributes);
    } else if (hash == kHashAlias) {
        AddAlias(attributes);
    } else if (hash == kHashParam) {
        if (ResourceParameter *slots = ParameterTarget())
            SetResourceParameter(slots, StringHash(AttributeId(attributes).c_str()),
                                 AttributeValue(attributes).c_str());
    } else if (hash == kHashDesignedFor) {
        SetDesignedFor(attributes);
    } else if (const uint32_t kind = SectionKind(hash)) {
        m_kind = kind;
    }
    return true;
}

bool ResourceParser::OnEndElement(const StringDyn &name) {
    const uint32_t hash = StringHash(name.c_str());
    if (EndCondition(hash))
        return true;
    if (!IsActive())
        return true;
    if (hash == kHashItem) {
        m_current = nullptr;
        m_inItem = false;
    } else if (SectionKind(hash) != ResourceKind_None) {
        m_kind = ResourceKind_None;
        ClearDefaults();
    }
    return true;
}

void ResourceParser::StartItem(const StringPairs &attributes) {
    m_inItem = true;
    m_current = nullptr;
    if (m_kind == ResourceKind_None)
        return;
    const StringDyn &file = AttributeValue(attributes);
    // An item without a file names the resource folder itself, which no asset can load from.
    if (file.GetLength() == 0)
        return;
    const StringDyn &idText = AttributeId(attributes);
    uint32_t id;
    if (idText.GetLength() > 0) {
        id = StringHash(idText.c_str());
    } else {
        // The name is the file name up to its first '.', hashed exactly as written.
        StringDyn baseName(file);
        baseName.TruncateAtFirst('.');
        id = StringHash(baseName.c_str());
    }

    Resource *entry = Resources::CreateEntry(m_kind, id, file.c_str(), PathKind_Res);
    if (entry == nullptr)
        return;
    if (!entry->IsReadable()) {
        // Listed but not there: whoever asks for it later finds nothing, so the file is named now.
        ReportMissing(entry);
        delete entry;
        return;
    }
    ResourceParameter *slots = entry->GetParameters();
    for (unsigned i = 0; i < ResourceParameterCount && m_defaults[i].key != 0; ++i) {
        slots[i].key = m_defaults[i].key;
        slots[i].valueHash = m_defaults[i].valueHash;
        slots[i].value.AssignString(m_defaults[i].value);
    }
    const unsigned countBefore = m_registry->GetCount();
    m_registry->Append(entry);
    // The registry deletes an entry it cannot hold; only a stored entry may become the current one.
    if (m_registry->GetCount() > countBefore)
        m_current = entry;
}

void ResourceParser::AddAlias(const StringPairs &attributes) {
    Resource *target = m_registry->Find(StringHash(AttributeValue(attributes).c_str()));
    if (target == nullptr)
        return;
    m_registry->Append(new (std::nothrow) Resource_Alias(StringHash(AttributeId(attributes).c_str()), target));
}

void ResourceParser::SetDesignedFor(const StringPairs &attributes) {
    if (m_kind != ResourceKind_Texture)
        return;
    int viewportWidth = 0;
    int viewportHeight = 0;
    GetViewportSize(viewportWidth, viewportHeight);
    int width = viewportWidth;
    int height = viewportHeight;
    // Whatever "%d,%d" cannot read keeps the viewport's value.
    std::sscanf(AttributeValue(attributes).c_str(), "%d,%d", &width, &height);
    // A viewport without extent would divide by zero; there is no screen to scale the textures down for then.
    if (viewportWidth <= 0 || viewportHeight <= 0)
        return;
    const int byWidth = width / viewportWidth;
    const int byHeight = height / viewportHeight;
    char text[16];
    std::snprintf(text, sizeof(text), "%d", byWidth < byHeight ? byWidth : byHeight);
    if (ResourceParameter *slots = ParameterTarget())
        SetResourceParameter(slots, kHashDownScale, text);
}

} // namespace QV
