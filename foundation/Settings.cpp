// `QV::Settings`: registering options, the hooks that apply them, and reading and writing settings.dat.
#include "foundation/Settings.h"

#include "foundation/Files.h"
#include "foundation/NumberText.h"
#include "foundation/PathBuilder.h"
#include "foundation/StringHash.h"
#include "foundation/XmlEscape.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace QV {

namespace {

constexpr uint32_t kHashSettings = StringHash("settings");
constexpr uint32_t kHashSound = StringHash("sound");
constexpr uint32_t kHashMusic = StringHash("music");
constexpr uint32_t kHashFullscreen = StringHash("fullscreen");
constexpr uint32_t kHashLanguage = StringHash("language");

const char *const kFileName = "settings.dat";

// Plain pointers with constant initialisation: they stay valid through the whole exit sequence.
Settings_RegisterHook g_registerHook = nullptr;
Settings_ApplyHook g_applyHooks[Settings_HookCount] = {};

// A key is written as an element name; one that the reader could not give back as a name (or that would end the
// element early) would damage the rest of the file, so such a key is not written.
bool IsWritableKey(const StringDyn &key) {
    if (key.GetLength() == 0)
        return false;
    for (const char *p = key.c_str(); *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || strchr("<>/=&\"'", c) != nullptr)
            return false;
    }
    return true;
}

// The index slot where a hash's probe starts: the hash's bits mixed so that similar keys spread out.
uint32_t SlotOf(uint32_t hash, uint32_t mask) {
    return (hash * 0x9E3779B1u >> 7) & mask;
}

} // namespace

Settings &Settings::Instance() {
    static Settings instance;
    return instance;
}

void Settings::SetRegisterHook(Settings_RegisterHook hook) {
    g_registerHook = hook;
}

void Settings::SetApplyHook(Settings_Hook which, Settings_ApplyHook hook) {
    if (which >= 0 && which < Settings_HookCount)
        g_applyHooks[which] = hook;
}

Settings_ApplyHook Settings::GetApplyHook(Settings_Hook which) {
    return which >= 0 && which < Settings_HookCount ? g_applyHooks[which] : nullptr;
}

Settings::Settings() {
    if (g_registerHook)
        g_registerHook(this);
    Register("sound", "1");
    Register("music", "1");
    Register("fullscreen", "1");
    Register("language", "en");
    ResetToDefaults();
}

Settings::~Settings() {
    free(m_slots);
}

Settings_Value *Settings::Find(uint32_t hash) const {
    if (m_slotCount == 0)
        return nullptr;
    const uint32_t mask = m_slotCount - 1;
    for (uint32_t i = SlotOf(hash, mask);; i = (i + 1) & mask) {
        const uint32_t slot = m_slots[i];
        if (slot == 0)
            return nullptr;
        Settings_Value *v = m_values.At(slot - 1);
        if (v->hash == hash)
            return v;
    }
}

bool Settings::Reindex(unsigned count) {
    uint32_t size = 16;
    while (size < 2u * uint64_t(count))
        size *= 2;
    uint32_t *slots = static_cast<uint32_t *>(calloc(size, sizeof(uint32_t)));
    if (!slots)
        return false;
    free(m_slots);
    m_slots = slots;
    m_slotCount = size;
    FillSlots();
    return true;
}

void Settings::FillSlots() {
    if (m_slotCount == 0)
        return;
    memset(m_slots, 0, m_slotCount * sizeof(uint32_t));
    const uint32_t mask = m_slotCount - 1;
    for (unsigned n = 0; n < m_values.GetCount(); ++n) {
        uint32_t i = SlotOf(m_values.At(n)->hash, mask);
        while (m_slots[i] != 0)
            i = (i + 1) & mask;
        m_slots[i] = n + 1;
    }
}

bool Settings::AddValue(Settings_Value *value) {
    const unsigned count = m_values.GetCount() + 1;
    if (2u * uint64_t(count) > m_slotCount && !Reindex(count))
        return false;
    if (m_values.Add(value) == 0)
        return false;
    const uint32_t mask = m_slotCount - 1;
    uint32_t i = SlotOf(value->hash, mask);
    while (m_slots[i] != 0)
        i = (i + 1) & mask;
    m_slots[i] = count;
    return true;
}

void Settings::Register(const char *key, const char *defaultValue) {
    if (!key)
        return;
    uint32_t hash = StringHash(key);
    if (Find(hash))
        return;
    Settings_Value *v = new Settings_Value;
    v->hash = hash;
    v->key.Assign(key);
    v->defaultValue.Assign(defaultValue);
    v->value.AssignString(v->defaultValue);
    if (!AddValue(v))
        delete v;
}

const StringDyn &Settings::GetValue(const char *key) const {
    if (!key)
        return EmptyString();
    const Settings_Value *v = Find(StringHash(key));
    return v ? v->value : EmptyString();
}

bool Settings::SetValue(const char *key, const char *text) {
    if (!key)
        return false;
    Settings_Value *v = Find(StringHash(key));
    if (!v)
        return false;
    if (!text)
        text = "";
    if (strcmp(v->value.c_str(), text) == 0)
        return false;
    v->value.Assign(text);
    if (v->hash == kHashSound || v->hash == kHashMusic)
        RefreshVolumes();
    Apply(v);
    return true;
}

bool Settings::SetBool(const char *key, bool value) {
    return SetValue(key, value ? "1" : "0");
}

bool Settings::SetInt(const char *key, int value) {
    m_scratch.Printf("%d", value);
    return SetValue(key, m_scratch.c_str());
}

bool Settings::SetUInt(const char *key, unsigned value) {
    m_scratch.Printf("%u", value);
    return SetValue(key, m_scratch.c_str());
}

bool Settings::SetFloat(const char *key, float value) {
    PrintfC(m_scratch, "%f", double(value));
    return SetValue(key, m_scratch.c_str());
}

void Settings::ResetToDefaults() {
    for (unsigned i = 0; i < m_values.GetCount(); ++i) {
        Settings_Value *v = m_values.At(i);
        v->value.AssignString(v->defaultValue);
    }
    RefreshVolumes();
}

void Settings::RefreshVolumes() {
    if (const Settings_Value *v = Find(kHashSound))
        m_soundVolume = float(AtofC(v->value.c_str()));
    if (const Settings_Value *v = Find(kHashMusic))
        m_musicVolume = float(AtofC(v->value.c_str()));
}

void Settings::Apply(const Settings_Value *value) {
    if (!value) {
        // A hook may register further keys; the count is read on every turn so that they are applied too.
        for (unsigned i = 0; i < m_values.GetCount(); ++i)
            Apply(m_values.At(i));
        return;
    }
    Settings_ApplyHook hook = nullptr;
    switch (value->hash) {
    case kHashMusic:
        hook = m_gameManager ? g_applyHooks[Settings_HookMusic] : nullptr;
        break;
    case kHashSound:
        hook = m_gameManager ? g_applyHooks[Settings_HookSound] : nullptr;
        break;
    case kHashFullscreen:
        hook = g_applyHooks[Settings_HookFullscreen];
        break;
    case kHashLanguage:
        hook = g_applyHooks[Settings_HookLanguage];
        break;
    default:
        break;
    }
    if (hook)
        hook(*this, *value);
}

bool Settings::OnStartElement(const StringDyn &name, const StringPairs &attributes) {
    uint32_t hash = StringHash(name.c_str());
    if (hash == kHashSettings)
        return true;
    if (++m_loadKeys > kMaxFileKeys)
        return true; // refused once the parse is over
    // Past a raw '&' the reader's idea of the text is not the file's: this element's value and whatever the
    // false entity swallowed. The load keeps what came before it.
    if (GetUnknownEntityCount() != 0)
        return true;
    const StringDyn &read = attributes.GetValue("value");
    if (Settings_Value *v = Find(hash)) {
        v->value.AssignString(read.GetLength() != 0 ? read : v->defaultValue);
        return true;
    }
    // A key no component registered (yet) is kept, so that it survives the next save.
    Settings_Value *v = new Settings_Value;
    v->hash = hash;
    v->key.AssignString(name);
    v->value.AssignString(read);
    v->defaultValue.AssignString(read);
    if (!AddValue(v))
        delete v;
    return true;
}

// Why the settings document just parsed from text did not read whole; null when it did.
const char *Settings::DamageOf(const StringDyn &text) const {
    if (GetUnknownEntityCount() != 0 || GetEndState() == SimpleXML_Entity)
        return "an '&' that starts no entity";
    if (GetEndState() == SimpleXML_AttributeValue)
        return "a value's quote never closes";
    if (!IsDocumentComplete())
        return "the document never ends";
    // The reader stops at the root's end: a key written after it (or a NUL byte) would be dropped by the next save.
    for (unsigned i = unsigned(GetReadLength()); i < text.GetLength(); ++i) {
        const char c = text.c_str()[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return "text after the root's end";
    }
    return nullptr;
}

bool Settings::LoadFrom(const char *path) {
    ResetToDefaults();
    // The file this run moved aside is read again from its copy, silently: the host and the first frame both load,
    // and the second must not start from the defaults because the first moved the file.
    const bool fromCopy = path && m_asideFrom == path && GetFileState(path) == FileState_Missing;
    const char *source = fromCopy ? m_asideTo.c_str() : path;
    StringDyn text;
    bool tooLarge = false;
    bool read = ReadTextFileCapped(source, text, kMaxDataFileBytes, &tooLarge);
    bool refused = tooLarge;
    const char *damage = nullptr;
    // settings.dat is plain XML; it never goes through the protected-text decoder.
    if (read) {
        const unsigned before = m_values.GetCount();
        m_loadKeys = 0;
        Parse(text.c_str());
        if (m_loadKeys > kMaxFileKeys) {
            // Undo what the file brought: the keys it added and the values it set.
            while (m_values.GetCount() > before)
                m_values.RemoveAt(m_values.GetCount() - 1);
            FillSlots(); // the table only had to hold more
            ResetToDefaults();
            refused = true;
            read = false;
        } else {
            // What was read before the damage stays in use; the file itself must not be saved over.
            damage = DamageOf(text);
        }
    }
    if (fromCopy) {
        // Moved aside and said so by an earlier load.
    } else if (!read && !refused && GetFileState(path) == FileState_Unreadable) {
        // A file that is there but cannot be read may still hold the player's settings: it stays as it is, and
        // this run saves nothing over it.
        // The host and the first frame both load: the line is printed once.
        if (!(m_keptPath == path)) {
            m_keptPath.Assign(path);
            ReportFileProblem(path,
                              "cannot be read; it is kept as it is and this run's settings are not saved over it");
        }
    } else if ((refused || damage) && path) {
        StringDyn what;
        if (refused)
            what.Assign("refused (too large or too many keys)");
        else
            what.Printf("damaged (%s)", damage);
        StringDyn aside;
        if (MoveDamagedAside(path, &aside)) {
            m_asideFrom.Assign(path);
            m_asideTo.AssignString(aside);
            m_asideRefused = refused;
            StringDyn problem(what);
            problem.Append("; moved aside to ");
            problem.AppendString(aside);
            if (damage)
                problem.Append("; the values before the damage are used, the others are defaults");
            ReportFileProblem(path, problem.c_str());
        } else if (!(m_keptPath == path)) {
            // Kept in place, it is refused again at the next load of this run: the line is printed once.
            m_keptPath.Assign(path);
            StringDyn problem(what);
            problem.Append(" and could not be moved aside; it is kept as it is and this run's settings are not saved "
                           "over it");
            ReportFileProblem(path, problem.c_str());
        }
    }
    RefreshVolumes();
    Apply(nullptr);
    return read;
}

void Settings::BuildDocument(StringDyn &out) const {
    out.Assign("<settings>");
    for (unsigned i = 0; i < m_values.GetCount(); ++i) {
        const Settings_Value *v = m_values.At(i);
        if (!IsWritableKey(v->key))
            continue;
        out.AppendChar('<');
        out.AppendString(v->key);
        out.Append(" value=\"");
        // Escaped, so that a value holding & < > " or ' cannot cut off the keys after it.
        AppendXmlEscaped(out, v->value.c_str());
        out.Append("\"/>");
    }
    out.Append("</settings>");
}

bool Settings::SaveTo(const char *path) {
    if (path && m_keptPath.GetLength() != 0 && m_keptPath == path) {
        // Said when the file was loaded; the title names it.
        m_lastSave.Set(SaveFailure_FileKept, 0, path);
        return false;
    }
    StringDyn text;
    BuildDocument(text);
    // A file the reader would refuse would be moved aside at the next start with every value in it: the old file
    // stays instead.
    if (text.GetLength() > kMaxDataFileBytes) {
        ReportFileProblem(path, "not saved: the settings would exceed the largest file that is read back");
        m_lastSave.Set(SaveFailure_Other, EFBIG, path);
        return false;
    }
    // The file is replaced only once the whole new text is on disk, so a failed save keeps the old settings.
    int error = 0;
    if (!WriteTextFile(text, path, &error)) {
        ReportSaveFailure(path, error);
        m_lastSave.Set(error != 0 ? SaveFailureOf(error) : SaveFailure_Other, error, path);
        return false;
    }
    m_lastSave.Set(SaveFailure_None, 0, path);
    return true;
}

bool Settings::Load() {
    StringDyn path(PathBuilder::Instance().GetPath(kFileName, PathKind_Dat));
    return LoadFrom(path.c_str());
}

bool Settings::Save() {
    StringDyn path(PathBuilder::Instance().GetPath(kFileName, PathKind_Dat));
    return SaveTo(path.c_str());
}

} // namespace QV
