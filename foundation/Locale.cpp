// The locale table: texts sorted by key hash, look-ups with the English fallback and loading a language's file.
#include "foundation/Locale.h"

#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/ProtectedText.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"

namespace QV {

namespace {

// Ranges at most this much longer than one entry are left to the final insertion sort.
constexpr int kQuickSortCutoff = 5;

LocaleManager::ReloadLayoutsHook g_reloadLayoutsHook = nullptr;
LocaleManager *g_localeManager = nullptr;

void Swap(LocaleString *&a, LocaleString *&b) {
    LocaleString *t = a;
    a = b;
    b = t;
}

// Median-of-three quicksort that leaves short ranges unsorted; the insertion sort that follows finishes them.
// It recurses into the smaller part and loops over the larger, so the depth stays logarithmic.
void QuickSortRange(LocaleString **a, int lo, int hi) {
    while (hi - lo >= kQuickSortCutoff) {
        int mid = lo + (hi - lo) / 2;
        if (a[mid]->hash < a[lo]->hash)
            Swap(a[mid], a[lo]);
        if (a[hi]->hash < a[lo]->hash)
            Swap(a[hi], a[lo]);
        if (a[hi]->hash < a[mid]->hash)
            Swap(a[hi], a[mid]);
        const uint32_t pivot = a[mid]->hash;
        int i = lo;
        int j = hi;
        while (i <= j) {
            while (a[i]->hash < pivot)
                ++i;
            while (a[j]->hash > pivot)
                --j;
            if (i <= j) {
                Swap(a[i], a[j]);
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            QuickSortRange(a, lo, j);
            lo = i;
        } else {
            QuickSortRange(a, i, hi);
            hi = j;
        }
    }
}

// The language is put into a file name; only a plain code ("en", "pt-BR", "zh_CN") may get there, never a path.
bool IsLanguageCode(const char *language) {
    if (!language || !*language)
        return false;
    unsigned n = 0;
    for (const char *p = language; *p; ++p, ++n) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok || n >= 16)
            return false;
    }
    return true;
}

void ReloadOnLanguageChange(Settings &, const Settings_Value &) {
    if (g_localeManager)
        g_localeManager->Load();
}

} // namespace

// ---- Locale ----

void Locale::SetString(uint32_t hash, const char *text) {
    const unsigned i = m_index.Find(hash);
    if (i != HashIndex::kNone) {
        m_entries.At(i)->value.Assign(text);
        return;
    }
    LocaleString *e = new LocaleString;
    e->hash = hash;
    e->value.Assign(text);
    const unsigned count = m_entries.Add(e);
    if (count == 0) {
        delete e;
        return;
    }
    m_index.Set(hash, count - 1);
    m_unsorted = 1;
}

void Locale::Sort() {
    int n = int(m_entries.GetCount());
    if (n < 2)
        return;
    LocaleString **a = &m_entries.At(0);
    QuickSortRange(a, 0, n - 1);
    for (int i = 1; i < n; ++i) {
        LocaleString *e = a[i];
        int j = i - 1;
        while (j >= 0 && a[j]->hash > e->hash) {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = e;
    }
    for (int i = 0; i < n; ++i)
        m_index.Set(a[i]->hash, unsigned(i));
}

const StringDyn &Locale::Get(uint32_t hash) {
    unsigned n = m_entries.GetCount();
    if (n == 0)
        return EmptyString();
    if (m_unsorted) {
        m_unsorted = 0;
        Sort();
    }
    unsigned lo = 0;
    unsigned hi = n;
    while (lo < hi) {
        unsigned mid = lo + (hi - lo) / 2;
        const LocaleString *e = m_entries.At(mid);
        if (e->hash == hash)
            return e->value;
        if (e->hash < hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    return EmptyString();
}

const StringDyn &Locale::GetByName(const char *key) {
    return Get(StringHash(key));
}

const char *Locale::Localize(const char *text) {
    if (!text)
        return "";
    if (uint8_t(text[0]) != m_escape)
        return text;
    if (uint8_t(text[1]) == m_escape) {
        m_scratch.Assign(text + 1);
        return m_scratch.c_str();
    }
    return Get(StringHash(text + 1)).c_str();
}

void Locale::Clear() {
    m_entries.Clear();
    m_index.Clear();
    m_unsorted = 0;
}

// ---- LocaleFromXML ----

bool LocaleFromXML::OnStartElement(const StringDyn &name, const StringPairs &attributes) {
    m_elementHash = StringHash(name.c_str());
    const StringDyn &value = attributes.GetValue("value");
    if (BeginCondition(m_elementHash, value))
        return true;
    if (!m_target || !IsActive() || value.GetLength() == 0)
        return true;
    m_target->SetString(m_elementHash, value.c_str());
    return true;
}

bool LocaleFromXML::OnEndElement(const StringDyn &name) {
    EndCondition(StringHash(name.c_str()));
    return true;
}

bool LocaleFromXML::LoadLanguage(Locale *target, const char *basePath, const char *language) {
    if (!target)
        return false;
    if (!basePath || !IsLanguageCode(language)) {
        target->Clear();
        return false;
    }
    StringDyn name(basePath);
    if (name.EndsWith(".xml"))
        name.RemoveLast(4);
    name.AppendPrintf("_%s.xml", language);

    StringDyn text;
    if (!ReadTextFileCapped(name.c_str(), text, kMaxDataFileBytes)) {
        target->Clear();
        return false;
    }
    if (!DecodeProtectedText(text))
        return false;
    return ParseInto(target, text.c_str());
}

bool LocaleFromXML::ParseInto(Locale *target, const char *text) {
    if (!target)
        return false;
    target->Clear();
    m_target = target;
    SetKeepBlanks(true);
    bool ok = Parse(text);
    m_target = nullptr;
    return ok;
}

// ---- LocaleManager ----

LocaleManager &LocaleManager::Instance() {
    static LocaleManager instance;
    // The first call makes this instance the one that follows the "language" setting.
    static const bool hooked = [] {
        g_localeManager = &instance;
        Settings::SetApplyHook(Settings_HookLanguage, &ReloadOnLanguageChange);
        return true;
    }();
    (void)hooked;
    return instance;
}

void LocaleManager::SetReloadLayoutsHook(ReloadLayoutsHook hook) {
    g_reloadLayoutsHook = hook;
}

LocaleManager::LocaleManager() = default;

LocaleManager::~LocaleManager() {
    if (g_localeManager == this) {
        g_localeManager = nullptr;
        Settings::SetApplyHook(Settings_HookLanguage, nullptr);
    }
}

bool LocaleManager::LoadFrom(const char *basePath) {
    // Copied: the settings value may change while the files load (a hook may set it).
    StringDyn language(Settings::Instance().GetValue("language"));
    LocaleFromXML reader;
    bool ok = reader.LoadLanguage(this, basePath, language.c_str());
    if (!ok && !(language == "en"))
        ok = reader.LoadLanguage(this, basePath, "en");
    // Every visible text is resolved again from the new table.
    if (m_gameManager && g_reloadLayoutsHook)
        g_reloadLayoutsHook(m_gameManager);
    return ok;
}

void LocaleManager::Load() {
    StringDyn base(PathBuilder::Instance().GetPath("locale.xml", PathKind_Res));
    LoadFrom(base.c_str());
}

} // namespace QV
