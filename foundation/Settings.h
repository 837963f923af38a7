// `QV::Settings`, the one store of user options: named text values with defaults that components register,
// read from "settings.dat" in the data folder before the first frame and written back at shutdown. The game
// manager, input, leaderboards, the locale table and the game's screens read and change their options here.
#pragma once

#include "foundation/Array.h"
#include "foundation/Files.h"
#include "foundation/String.h"
#include "foundation/Treexml.h"

#include <cstdint>

namespace QV {

class GameManager;
class Settings;

struct Settings_Value {
    uint32_t hash = 0; // StringHash of the key; keys are matched by it
    StringDyn key;
    StringDyn value;
    StringDyn defaultValue;
};

// The options the framework itself acts on. Their effects live in subsystems above the foundation, which
// install a hook for each when they exist; an option without a hook is stored but acts on nothing.
enum Settings_Hook {
    Settings_HookSound = 0,      // the sound manager re-reads its volume (runs only once the game manager is known)
    Settings_HookMusic = 1,      // the music manager re-reads its volume (runs only once the game manager is known)
    Settings_HookFullscreen = 2, // the window layer's full-screen switch
    Settings_HookLanguage = 3,   // the locale manager reloads its table
    Settings_HookCount = 4
};

// Runs when its option is applied; `value` is the option's entry.
using Settings_ApplyHook = void (*)(Settings &settings, const Settings_Value &value);

// The game's settings hook (`QV::AppRegisterSettings`): registers the game's own options before the framework's.
using Settings_RegisterHook = void (*)(Settings *settings);

class Settings : public SimpleXML {
public:
    // The one instance, created on first use and destroyed at exit.
    static Settings &Instance();

    // Installs the game's settings hook. The host installs it before anything asks for the settings, since the
    // constructor calls it. Null removes it.
    static void SetRegisterHook(Settings_RegisterHook hook);
    // Installs (or with null removes) the effect of one of the framework's options. Hooks are kept apart from any
    // instance, so a subsystem may remove its hook during exit whatever order the singletons go in.
    static void SetApplyHook(Settings_Hook which, Settings_ApplyHook hook);
    static Settings_ApplyHook GetApplyHook(Settings_Hook which);

    // Calls the game's settings hook, registers "sound", "music", "fullscreen" and "language" and resets every
    // value to its default.
    Settings();
    ~Settings() override;
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    bool OnStartElement(const StringDyn &name, const StringPairs &attributes) override;

    // The most keys a settings file may hold; a file with more, or larger than kMaxDataFileBytes, is refused.
    static constexpr unsigned kMaxFileKeys = 4096;

    // Reads "settings.dat" from the data folder and applies every value. False when the file could not be read
    // (every value then stays at its default). A refused file (see kMaxFileKeys) changes nothing, and a damaged one
    // (a document that does not read whole: the root never closed, a value's quote never closed, an '&' that starts
    // no entity the reader knows, anything but blanks after the root's end) applies the values read before the damage
    // and leaves the rest at their defaults; either is moved aside ("settings.dat.bad", ".bad.1", …; MoveDamagedAside),
    // so that the next save starts a sound file and the player's bytes are kept as they were. A later load of this run
    // that finds the file gone reads the copy again, so the host's load and the first frame's agree. A file that is
    // there but cannot be read (or a refused or damaged one that could not be moved aside) stays where it is, and no
    // save of this run replaces it. Each case prints one line.
    virtual bool Load();
    // Writes every value to "settings.dat" in the data folder, replacing the old file only once the new one is
    // complete. False when writing failed (one line on the error stream names the file and the system's words for
    // the cause) or the file is one that this run could not read.
    virtual bool Save();
    // Whether this run keeps a settings file it could not read (see Load), so that no save of the run replaces it.
    bool KeepsUnreadFile() const { return m_keptPath.GetLength() != 0; }
    // The path of that file; empty when there is none.
    const StringDyn &GetKeptPath() const { return m_keptPath; }
    // Whether this run moved a refused or damaged settings file aside, from where and to where, and whether it was a
    // refused one (every value then started from its default) rather than a damaged one (the values read before the
    // damage are in use).
    bool WasSetAside() const { return m_asideTo.GetLength() != 0; }
    bool WasSetAsideRefused() const { return m_asideRefused; }
    const StringDyn &GetSetAsideFrom() const { return m_asideFrom; }
    const StringDyn &GetSetAsideTo() const { return m_asideTo; }
    // What the last save did, and why it failed when it did.
    const SaveOutcome &GetLastSave() const { return m_lastSave; }

    // Load and Save on an explicit file path.
    bool LoadFrom(const char *path);
    bool SaveTo(const char *path);

    // Adds `key` with `defaultValue` (null = empty) as its default and value; a key already registered keeps its
    // first default and its value.
    void Register(const char *key, const char *defaultValue);

    // The current value, or the shared empty string for a key that is not registered.
    const StringDyn &GetValue(const char *key) const;

    // Sets and applies a value. False when the key is not registered or already holds exactly this text.
    bool SetValue(const char *key, const char *text);
    bool SetString(const char *key, const StringDyn &text) { return SetValue(key, text.c_str()); }
    bool SetString(const char *key, const char *text) { return SetValue(key, text); }
    bool SetBool(const char *key, bool value);
    bool SetInt(const char *key, int value);
    bool SetUInt(const char *key, unsigned value);
    // "%f" with six decimals, always with '.' as decimal point.
    bool SetFloat(const char *key, float value);

    void ResetToDefaults();
    // Reads the "sound" and "music" values into the cached volumes.
    void RefreshVolumes();
    // Acts on one value, or on every value in registration order when null.
    void Apply(const Settings_Value *value);

    float GetSoundVolume() const { return m_soundVolume; }
    float GetMusicVolume() const { return m_musicVolume; }

    void SetGameManager(GameManager *gameManager) { m_gameManager = gameManager; }
    GameManager *GetGameManager() const { return m_gameManager; }

    unsigned GetCount() const { return m_values.GetCount(); }
    const Settings_Value *GetEntry(unsigned index) const { return m_values.Get(index); }

private:
    Settings_Value *Find(uint32_t hash) const;
    // Appends a new value to the list and the index; false (value not taken) when memory runs out.
    bool AddValue(Settings_Value *value);
    // Rebuilds the index over the list with room for at least `count` values.
    bool Reindex(unsigned count);
    // Refills the index from the list, in the table it has.
    void FillSlots();
    // Why the document the last Parse read from text did not read whole; null when it did.
    const char *DamageOf(const StringDyn &text) const;
    // Builds the text that Save writes.
    void BuildDocument(StringDyn &out) const;

    float m_soundVolume = 1.0f;
    float m_musicVolume = 1.0f;
    Array<Settings_Value *, DeletePolicy_Delete> m_values; // registration and file order, as Save writes them
    // Open-addressed index over m_values by key hash: each slot holds a list position + 1, 0 when free. The
    // table has a power-of-two size of at least twice the count.
    uint32_t *m_slots = nullptr;
    uint32_t m_slotCount = 0;
    // Keys seen by the current load; past kMaxFileKeys the rest of the file is ignored and the load refused.
    unsigned m_loadKeys = 0;
    // A settings file that a load found but could not read or move aside: no save of this run replaces it.
    StringDyn m_keptPath;
    // A refused or damaged settings file this run moved aside: its path and the copy's.
    StringDyn m_asideFrom;
    StringDyn m_asideTo;
    bool m_asideRefused = false;
    SaveOutcome m_lastSave;
    StringDyn m_scratch;
    GameManager *m_gameManager = nullptr;
};

} // namespace QV
