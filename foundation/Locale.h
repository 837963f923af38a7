// The locale table: every text the player sees, looked up by the string hash of its key. `QV::LocaleManager`
// holds the table of the chosen language; layouts, tutorials and the social posting resolve display texts with
// `Localize`, which turns "%key" into the key's text.
#pragma once

#include "foundation/Array.h"
#include "foundation/HashIndex.h"
#include "foundation/String.h"
#include "foundation/Treexml.h"

#include <cstdint>

namespace QV {

class GameManager;

struct LocaleString {
    uint32_t hash = 0;
    StringDyn value;
};

class Locale {
public:
    Locale() = default;
    virtual ~Locale() = default;
    Locale(const Locale &) = delete;
    Locale &operator=(const Locale &) = delete;

    // Replaces the value of the key, or adds it (found again only after the next sort, which Get makes).
    void SetString(uint32_t hash, const char *text);
    // The key's text, or the shared empty string. Sorts the table first when entries were added.
    const StringDyn &Get(uint32_t hash);
    const StringDyn &GetByName(const char *key);

    // The text to display: a text without a leading '%' is returned itself; "%%word" gives "%word" (held in a
    // scratch string that the next such call overwrites); "%key" gives the key's text (empty when unknown).
    const char *Localize(const char *text);

    void Clear();
    unsigned GetCount() const { return m_entries.GetCount(); }

private:
    void Sort();

    Array<LocaleString *, DeletePolicy_Delete> m_entries;
    // Key hash -> position in m_entries, so that adding a key does not walk the table (numbered again by Sort).
    HashIndex m_index;
    uint8_t m_unsorted = 0;
    StringDyn m_scratch;
    uint8_t m_escape = '%';
};

// Reads a locale file into a table. Every element other than "os"/"other_os" is an entry: its name is the key and
// its "value" attribute the text; the conditional elements select entries.
class LocaleFromXML : public SimpleXML {
public:
    bool OnStartElement(const StringDyn &name, const StringPairs &attributes) override;
    bool OnEndElement(const StringDyn &name) override;

    // Loads the file of `language` beside `basePath` ("res/locale.xml" -> "res/locale_de.xml"), plain or in the
    // protected container. A missing file (or a language that is not a plain code) empties the target and fails;
    // a damaged protected file fails and leaves the target as it was.
    bool LoadLanguage(Locale *target, const char *basePath, const char *language);
    // Empties the target and fills it from the XML text.
    bool ParseInto(Locale *target, const char *text);

private:
    Locale *m_target = nullptr;
    uint32_t m_elementHash = 0;
};

class LocaleManager : public Locale {
public:
    // The one instance, created on first use; it then reloads itself whenever the "language" setting changes.
    static LocaleManager &Instance();

    // Installs the game manager's layout-reload request (called with the game manager after every load, once the
    // game manager is known). Null removes it.
    using ReloadLayoutsHook = void (*)(GameManager *gameManager);
    static void SetReloadLayoutsHook(ReloadLayoutsHook hook);

    LocaleManager();
    ~LocaleManager() override;

    // Loads the table for the "language" setting from "locale.xml" in the resource folder, falling back to English.
    void Load();
    // As Load with an explicit base path (the language code is inserted before its ".xml"). True when the chosen
    // language or the English fallback was loaded.
    bool LoadFrom(const char *basePath);

    void SetGameManager(GameManager *gameManager) { m_gameManager = gameManager; }
    GameManager *GetGameManager() const { return m_gameManager; }

private:
    GameManager *m_gameManager = nullptr;
};

} // namespace QV
