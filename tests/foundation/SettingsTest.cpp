// Tests of the settings store: registration order, typed setters, apply hooks and settings.dat round trips.
#include "foundation/Settings.h"

#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What the hooks saw: "<key>=<value>" per call.
std::vector<std::string> g_calls;

// Matches the apply-hook signature so that it can fill every hook slot, and records each call as
// "key=value", so that tests can compare both the order of the calls and the values passed.
void RecordHook(QV::Settings &, const QV::Settings_Value &value) {
    g_calls.push_back(std::string(value.key.c_str()) + "=" + value.value.c_str());
}

// A folder of its own under the test home, so that parallel test processes never share files.
std::string MakeTempFolder() {
    // An empty XDG_DATA_HOME counts as unset and falls back to /tmp.
    const char *home = getenv("XDG_DATA_HOME");
    std::string pattern = std::string(home && *home ? home : "/tmp") + "/settingsXXXXXX";
    // mkdtemp rewrites the six X's in place, so the pattern must sit in a writable,
    // zero-terminated buffer rather than in the std::string.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char *made = mkdtemp(buf.data());
    // The trailing slash lets callers append a file name directly. An empty string means mkdtemp
    // failed, which SetUp asserts against.
    return made ? std::string(made) + "/" : std::string();
}

// Returns the file's text as a std::string, so that tests can compare it with literals and search
// it with find.
std::string ReadAll(const std::string &path) {
    QV::StringDyn text;
    QV::ReadTextFile(path.c_str(), text);
    return text.c_str();
}

// WriteTextFile takes the text first and the path second.
void WriteAll(const std::string &path, const char *text) {
    ASSERT_TRUE(QV::WriteTextFile(QV::StringDyn(text), path.c_str()));
}

// The apply hooks and the register hook are set through static calls, so they outlive any one
// Settings object. The fixture isolates each test from the others' hooks.
class Settings : public ::testing::Test {
protected:
    // Each hook is saved before it is cleared, so TearDown can put back exactly what was there.
    // Each test therefore starts with no apply hooks.
    void SetUp() override {
        for (int i = 0; i < QV::Settings_HookCount; ++i) {
            saved[i] = QV::Settings::GetApplyHook(QV::Settings_Hook(i));
            QV::Settings::SetApplyHook(QV::Settings_Hook(i), nullptr);
        }
        // g_calls is shared by every test, so it is emptied before each one.
        g_calls.clear();
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty());
    }
    void TearDown() override {
        for (int i = 0; i < QV::Settings_HookCount; ++i)
            QV::Settings::SetApplyHook(QV::Settings_Hook(i), saved[i]);
        // The register hook is not saved. It is simply cleared, so that a hook installed by one
        // test does not run in the constructor of later tests' Settings.
        QV::Settings::SetRegisterHook(nullptr);
    }
    // Points every hook slot at RecordHook, so any applied value shows up in g_calls.
    void InstallRecordingHooks() {
        for (int i = 0; i < QV::Settings_HookCount; ++i)
            QV::Settings::SetApplyHook(QV::Settings_Hook(i), &RecordHook);
    }

    // One saved hook per slot, restored in TearDown.
    QV::Settings_ApplyHook saved[QV::Settings_HookCount] = {};
    std::string folder;
    int fakeManagerStorage = 0;
    // Only the address of an int is taken. These tests hand it to SetGameManager and expect the
    // hooks to start running once it is set.
    QV::GameManager *fakeManager = reinterpret_cast<QV::GameManager *>(&fakeManagerStorage);
};

// Lists the keys by entry index, which these tests expect to match registration order.
std::vector<std::string> Keys(const QV::Settings &s) {
    std::vector<std::string> keys;
    for (unsigned i = 0; i < s.GetCount(); ++i)
        keys.push_back(s.GetEntry(i)->key.c_str());
    return keys;
}

// The register hook runs inside the constructor before the built-in keys are registered.
// "fullscreen" therefore keeps the game's "0", and the built-ins sound, music and language follow
// in their own order.
TEST_F(Settings, Construct_GameHookRegistersFirstAndFirstDefaultWins) {
    QV::Settings::SetRegisterHook([](QV::Settings *s) {
        s->Register("fullscreen", "0");
        s->Register("difficulty", "1");
    });
    QV::Settings s;
    EXPECT_EQ(Keys(s), (std::vector<std::string>{"fullscreen", "difficulty", "sound", "music", "language"}));
    EXPECT_EQ(s.GetValue("fullscreen"), "0");
    EXPECT_EQ(s.GetValue("language"), "en");

    // The second Register of "quality" is ignored, so the first default "4" stays.
    s.Register("quality", "4");
    s.Register("quality", "2");
    // A null default registers the key with an empty value.
    s.Register("username", nullptr);
    EXPECT_EQ(s.GetValue("quality"), "4");
    EXPECT_EQ(s.GetValue("username").GetLength(), 0u);
    // Lookups of unknown keys hand out the one shared empty string.
    EXPECT_EQ(&s.GetValue("nothing"), &QV::EmptyString());
    EXPECT_EQ(&s.GetValue(nullptr), &QV::EmptyString());
    // Setting an unknown key fails and adds nothing. The count stays at 7: the five keys above
    // plus "quality" and "username".
    EXPECT_FALSE(s.SetValue("nothing", "1"));
    EXPECT_EQ(s.GetCount(), 7u);
}

// Bools are written as "1"/"0", ints in decimal, and floats with six decimals, as in 0.5f ->
// "0.500000".
TEST_F(Settings, TypedSetters_FormatTheirText) {
    QV::Settings s;
    s.Register("v", "");
    // Each case holds a captureless lambda, which converts to the plain function pointer `set`.
    struct Case {
        bool (*set)(QV::Settings &);
        const char *text;
    } cases[] = {
        {[](QV::Settings &s) { return s.SetBool("v", true); }, "1"},
        {[](QV::Settings &s) { return s.SetBool("v", false); }, "0"},
        {[](QV::Settings &s) { return s.SetInt("v", -1234); }, "-1234"},
        {[](QV::Settings &s) { return s.SetUInt("v", 4000000000u); }, "4000000000"},
        {[](QV::Settings &s) { return s.SetFloat("v", 0.5f); }, "0.500000"},
        {[](QV::Settings &s) { return s.SetFloat("v", -2.25f); }, "-2.250000"},
        {[](QV::Settings &s) { return s.SetString("v", QV::StringDyn("text")); }, "text"},
    };
    // Each setter returns true only when the stored text changes, so calling it a second time with
    // the same value returns false.
    for (const Case &c : cases) {
        EXPECT_TRUE(c.set(s)) << c.text;
        EXPECT_EQ(s.GetValue("v"), c.text);
        // The same text again is no change.
        EXPECT_FALSE(c.set(s)) << c.text;
    }
    // ToBool reads "1" as true and "0" as false.
    s.SetBool("v", true);
    EXPECT_TRUE(s.GetValue("v").ToBool());
    s.SetBool("v", false);
    EXPECT_FALSE(s.GetValue("v").ToBool());
}

TEST_F(Settings, SetValue_AppliesOnlyOnChange) {
    InstallRecordingHooks();
    QV::Settings s;
    s.Register("quality", "4");

    // Without a game manager the volume hooks stay silent, but the cached volume follows.
    EXPECT_TRUE(s.SetValue("music", "0.5"));
    // Without a manager no hook runs, yet GetMusicVolume already reads 0.5 from the new text.
    EXPECT_FLOAT_EQ(s.GetMusicVolume(), 0.5f);
    EXPECT_TRUE(g_calls.empty());

    // From here on, changed values reach the recording hooks.
    s.SetGameManager(fakeManager);
    EXPECT_TRUE(s.SetValue("music", "0.25"));
    EXPECT_FALSE(s.SetValue("music", "0.25"));
    // "0" is parsed as volume 0.0.
    EXPECT_TRUE(s.SetValue("sound", "0"));
    EXPECT_FLOAT_EQ(s.GetSoundVolume(), 0.0f);
    EXPECT_TRUE(s.SetBool("fullscreen", false));
    EXPECT_FALSE(s.SetBool("fullscreen", false));
    EXPECT_TRUE(s.SetValue("language", "de"));
    EXPECT_FALSE(s.SetValue("language", "de"));
    // Values compare case-sensitively.
    EXPECT_TRUE(s.SetValue("language", "DE"));
    // "quality" changes, but it has no hook slot, so it adds nothing to g_calls. The list holds
    // exactly five calls, one per real change.
    EXPECT_TRUE(s.SetValue("quality", "2")); // no hook of its own
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"music=0.25", "sound=0", "fullscreen=0", "language=de", "language=DE"}));
}

TEST_F(Settings, SaveLoad_RoundTripsMarkupInValues) {
    QV::Settings s;
    s.Register("username", nullptr);
    s.Register("online_score_mail", nullptr);
    // The value holds every character that is markup in an attribute, to check that the save
    // escapes each of them.
    s.SetValue("username", "Tom & \"Jerry\" <3 'x' > ;");
    s.SetValue("online_score_mail", "a@b.c");
    s.SetValue("music", "0.5");
    const std::string path = folder + "settings.dat";
    ASSERT_TRUE(s.SaveTo(path.c_str()));
    // The built-ins are saved first in their registration order, then the extra keys. '&', '"',
    // '<', '\'' and '>' become entities, while ';' stays as it is.
    EXPECT_EQ(ReadAll(path), "<settings><sound value=\"1\"/><music value=\"0.5\"/><fullscreen value=\"1\"/>"
                             "<language value=\"en\"/><username value=\"Tom &amp; &quot;Jerry&quot; &lt;3 "
                             "&apos;x&apos; &gt; ;\"/><online_score_mail value=\"a@b.c\"/></settings>");

    QV::Settings t;
    // `t` never registers online_score_mail, yet the load keeps it as an entry of its own.
    t.Register("username", nullptr);
    EXPECT_TRUE(t.LoadFrom(path.c_str()));
    EXPECT_EQ(t.GetValue("username"), "Tom & \"Jerry\" <3 'x' > ;");
    EXPECT_EQ(t.GetValue("online_score_mail"), "a@b.c");
    EXPECT_EQ(t.GetValue("music"), "0.5");
    // Loading updates the cached music volume as well as the text.
    EXPECT_FLOAT_EQ(t.GetMusicVolume(), 0.5f);

    // Line breaks and tabs survive too, and the file itself holds none.
    t.SetValue("username", "two\nlines\tand\r\nmore");
    ASSERT_TRUE(t.SaveTo(path.c_str()));
    // The control characters must be encoded in the file, since none of them may appear raw, and
    // they must still read back exactly.
    EXPECT_EQ(ReadAll(path).find_first_of("\r\n\t"), std::string::npos);
    QV::Settings u;
    u.LoadFrom(path.c_str());
    EXPECT_EQ(u.GetValue("username"), "two\nlines\tand\r\nmore");
}

TEST_F(Settings, Load_KeepsUnknownKeysAndResetsEmptyValues) {
    const std::string path = folder + "settings.dat";
    // The file mixes an empty built-in value ("sound"), unknown keys ("played_counter", and
    // "custom" with an empty value) and a changed language.
    WriteAll(path, "<settings><sound value=\"\"/><music value=\"0\"/><played_counter value=\"7\"/>"
                   "<language value=\"fr\"/><custom value=\"\"/></settings>");
    InstallRecordingHooks();
    QV::Settings s;
    s.SetGameManager(fakeManager);
    // Sound is set to 0.3 before the load, to show that the load's empty value resets it to the
    // default "1" instead of leaving 0.3.
    s.SetValue("sound", "0.3");
    // Only the hook calls made by the load itself are compared below.
    g_calls.clear();

    EXPECT_TRUE(s.LoadFrom(path.c_str()));
    EXPECT_EQ(s.GetValue("sound"), "1"); // empty in the file: back to the default
    EXPECT_FLOAT_EQ(s.GetSoundVolume(), 1.0f);
    EXPECT_FLOAT_EQ(s.GetMusicVolume(), 0.0f);
    // Unknown keys from the file become entries that can be read like registered ones.
    EXPECT_EQ(s.GetValue("played_counter"), "7");
    // Loading applies every value once, in registration order.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"sound=1", "music=0", "fullscreen=1", "language=fr"}));

    // A key registered after loading keeps the loaded value.
    s.Register("played_counter", "0");
    EXPECT_EQ(s.GetValue("played_counter"), "7");

    ASSERT_TRUE(s.SaveTo(path.c_str()));
    // Unknown keys are written after the built-ins in file order. "custom" keeps its empty value,
    // while the empty "sound" was reset to its default.
    EXPECT_EQ(ReadAll(path), "<settings><sound value=\"1\"/><music value=\"0\"/><fullscreen value=\"1\"/>"
                             "<language value=\"fr\"/><played_counter value=\"7\"/><custom value=\"\"/></settings>");
}

TEST_F(Settings, Load_MissingOrDamagedFile) {
    // The username is changed from its default "nobody" so that the reset on a missing file can be
    // seen.
    QV::Settings s;
    s.Register("username", "nobody");
    s.SetValue("username", "someone");
    s.SetValue("language", "de");

    // Missing: everything is back at its default.
    EXPECT_FALSE(s.LoadFrom((folder + "absent.dat").c_str()));
    EXPECT_EQ(s.GetValue("username"), "nobody");
    EXPECT_EQ(s.GetValue("language"), "en");

    // Damaged: what came before the damage counts, nothing hangs or crashes.
    const char *damaged[] = {
        "<settings><username value=\"kept\"/><language value=\"de",
        "<settings><username value=\"kept\"/><language value=\"de\"",
        "<settings><username value=\"kept\"/><",
        "\xff\xfe<\0",
    };
    // The same object is reloaded for each damaged text. Each load must leave "language" at "en",
    // because its value lies inside or after the damage.
    for (const char *text : damaged) {
        const std::string path = folder + "damaged.dat";
        WriteAll(path, text);
        s.LoadFrom(path.c_str());
        // Only the texts that start with markup have a complete username element before the
        // damage. The last text carries no usable element.
        if (text[0] == '<') {
            EXPECT_EQ(s.GetValue("username"), "kept") << text;
        }
        EXPECT_EQ(s.GetValue("language"), "en") << text;
    }
}

// A settings document with `count` keys "k0", "k1", ... of the value "v<n>", padded to at least `bytes`.
std::string ManyKeys(unsigned count, size_t bytes = 0) {
    // For example, ManyKeys(2) gives "<settings><k0 value=\"v0\"/><k1 value=\"v1\"/></settings>".
    // The padding spaces go before the closing tag, so the result is `bytes` plus the eleven
    // characters of "</settings>".
    std::string text = "<settings>";
    for (unsigned i = 0; i < count; ++i)
        text += "<k" + std::to_string(i) + " value=\"v" + std::to_string(i) + "\"/>";
    if (text.size() < bytes)
        text.append(bytes - text.size(), ' ');
    return text + "</settings>";
}

// Hand-edited files that do not read whole: the original bytes go to settings.dat.bad with one line, the values before
// the damage apply and the rest are defaults, a second load of the run (the first frame after the host's) finds the
// same, and the save afterwards writes a sound file and leaves the copy alone. Escaped markup still reads whole.
TEST_F(Settings, Load_SetsAsideAFileThatDoesNotReadWhole) {
    struct Case {
        const char *what;
        const char *text;
        const char *why;
        // best_normal keeps "5000" only where its element lies wholly before the damage.
        const char *bestNormal; // what the load leaves in best_normal
    };
    // Sound comes first in every case, so "0.5" always applies. online_score_server and best_hard
    // always lie at or after the damage, so they stay at their defaults.
    const Case cases[] = {
        {"raw & mid-file",
         "<settings><sound value=\"0.5\"/><online_score_server value=\"https://scores.example.org/a&b\"/>"
         "<best_normal value=\"5000\"/><best_hard value=\"7000\"/></settings>",
         "an '&' that starts no entity", "0"},
        {"raw & with a ';' further on",
         "<settings><sound value=\"0.5\"/><online_score_server value=\"https://scores.example.org/a&b\"/>"
         "<best_normal value=\"5000\"/><best_hard value=\"7000;\"/></settings>",
         "an '&' that starts no entity", "0"},
        {"root never closed", "<settings><sound value=\"0.5\"/><best_normal value=\"5000\"/>",
         "the document never ends", "5000"},
        {"quote never closed", "<settings><sound value=\"0.5\"/><best_normal value=\"5000/></settings>",
         "a value's quote never closes", "0"},
        {"a key after the root's end",
         "<settings><sound value=\"0.5\"/><best_normal value=\"5000\"/></settings>\n<best_hard value=\"7000\"/>\n",
         "text after the root's end", "5000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "settings.dat";
        const std::string aside = path + ".bad";
        // Removes the copy left by the previous case, so each case's copy lands in ".bad" and no
        // ".bad.1" is created.
        std::remove(aside.c_str());
        WriteAll(path, c.text);
        QV::Settings s;
        s.Register("online_score_server", "");
        s.Register("best_normal", "0");
        s.Register("best_hard", "0");

        // Both loads are captured together, and the expected text holds the damage report once.
        testing::internal::CaptureStderr();
        // A damaged file that is partly read still counts as loaded, unlike a refused one, whose
        // load returns false.
        EXPECT_TRUE(s.LoadFrom(path.c_str()));
        EXPECT_TRUE(s.LoadFrom(path.c_str())); // the first frame's load, after the host's
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  path + ": damaged (" + c.why + "); moved aside to " + aside +
                      "; the values before the damage are used, the others are defaults\n");
        // The copy holds the file's bytes unchanged, and the damaged file no longer exists under
        // its own name.
        EXPECT_EQ(ReadAll(aside), c.text);
        EXPECT_FALSE(QV::FileExists(path.c_str()));
        EXPECT_TRUE(s.WasSetAside());
        EXPECT_EQ(s.GetSetAsideTo(), aside.c_str());
        // The damaged file was moved aside rather than left in place, so the save is allowed to
        // write a new file.
        EXPECT_FALSE(s.KeepsUnreadFile());
        EXPECT_EQ(s.GetValue("sound"), "0.5");
        EXPECT_EQ(s.GetValue("online_score_server"), "");
        EXPECT_EQ(s.GetValue("best_normal"), c.bestNormal);
        EXPECT_EQ(s.GetValue("best_hard"), "0");

        // The new file must read back without any report, and saving must not touch or duplicate
        // the copy.
        ASSERT_TRUE(s.SaveTo(path.c_str()));
        EXPECT_EQ(ReadAll(aside), c.text);
        QV::Settings back;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(back.LoadFrom(path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(back.GetValue("sound"), "0.5");
        EXPECT_FALSE(QV::FileExists((aside + ".1").c_str()));
    }

    // Escaped markup and character codes read whole, and so do blanks and line ends after the root: nothing is set
    // aside.
    const std::string path = folder + "escaped.dat";
    // "&amp;" and "&#59;" decode to '&' and ';'. The CR, LF, space and tab after the closing tag
    // are accepted, so nothing is moved aside.
    WriteAll(path, "<settings><online_score_server value=\"https://scores.example.org/a&amp;b&#59;c\"/>"
                   "<best_normal value=\"5000\"/></settings>\r\n \t\n");
    QV::Settings s;
    s.Register("online_score_server", "");
    s.Register("best_normal", "0");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.LoadFrom(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.GetValue("online_score_server"), "https://scores.example.org/a&b;c");
    EXPECT_EQ(s.GetValue("best_normal"), "5000");
    EXPECT_FALSE(s.WasSetAside());
    EXPECT_FALSE(QV::FileExists((path + ".bad").c_str()));
}

TEST_F(Settings, Load_TakesTheMostKeysInFileOrder) {
    const std::string path = folder + "settings.dat";
    // Exactly kMaxFileKeys keys is the largest count the reader accepts, as the refusal of one
    // more shows below.
    const unsigned count = QV::Settings::kMaxFileKeys;
    WriteAll(path, ManyKeys(count).c_str());
    QV::Settings s;
    const unsigned registered = s.GetCount();
    ASSERT_TRUE(s.LoadFrom(path.c_str()));
    // Every file key is new, so each becomes an entry after the registered ones, at index
    // registered + i.
    ASSERT_EQ(s.GetCount(), registered + count);
    // The sampled keys, and "k4000" below, exist only while kMaxFileKeys exceeds 4000.
    for (unsigned i : {0u, 1u, 777u, count - 1}) {
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(s.GetValue(key.c_str()), ("v" + std::to_string(i)).c_str());
        EXPECT_STREQ(s.GetEntry(registered + i)->key.c_str(), key.c_str());
    }
    // A key deep in the list can still be found and changed, and the built-ins stay intact.
    EXPECT_TRUE(s.SetValue("k4000", "changed"));
    EXPECT_EQ(s.GetValue("k4000"), "changed");
    EXPECT_EQ(s.GetValue("language"), "en");
    EXPECT_FALSE(QV::FileExists((path + ".bad").c_str()));
}

TEST_F(Settings, Load_RefusesOversizedFilesAndKeepsThemAside) {
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
        {"20 MB", ManyKeys(100, 20u << 20)},
        {"one key too many", ManyKeys(QV::Settings::kMaxFileKeys + 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "settings.dat";
        const std::string aside = path + ".bad";
        std::remove(aside.c_str());
        WriteAll(path, c.text.c_str());
        QV::Settings s;
        s.Register("username", "nobody");
        s.SetValue("username", "someone");
        const unsigned registered = s.GetCount();

        // A refused file applies nothing: no key is added, and the username falls back to "nobody"
        // rather than keeping "someone".
        EXPECT_FALSE(s.LoadFrom(path.c_str()));
        EXPECT_EQ(s.GetCount(), registered);
        EXPECT_EQ(s.GetValue("username"), "nobody");
        EXPECT_EQ(s.GetValue("k0"), "");
        EXPECT_FALSE(QV::FileExists(path.c_str()));
        QV::StringDyn kept;
        ASSERT_TRUE(QV::ReadTextFile(aside.c_str(), kept));
        // The whole file, even the 20 MB one, is moved aside with its length unchanged.
        EXPECT_EQ(kept.GetLength(), c.text.size());

        // The next save writes a sound file again.
        ASSERT_TRUE(s.SaveTo(path.c_str()));
        // The save after a refusal writes a file that a new store reads back without trouble.
        QV::Settings t;
        t.Register("username", "");
        EXPECT_TRUE(t.LoadFrom(path.c_str()));
        EXPECT_EQ(t.GetValue("username"), "nobody");
    }
}

TEST_F(Settings, Load_KeepsAFileItCannotReadAndSavesNothingOverIt) {
    // A folder in the file's place is unreadable for every user; a file without read permission only for users
    // other than root, so that case runs as an unprivileged user when the tests run as root.
    auto check = [](const std::string &folder, bool folderInPlace) {
        const std::string path = folder + "settings.dat";
        if (folderInPlace) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        } else {
            WriteAll(path, "<settings><username value=\"Keeper\"/></settings>");
            ASSERT_EQ(chmod(path.c_str(), 0), 0);
        }
        QV::Settings s;
        s.Register("username", "nobody");
        testing::internal::CaptureStderr();
        // The load fails and reports once, and every registered value stays at its default.
        EXPECT_FALSE(s.LoadFrom(path.c_str()));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, path + ": cannot be read; it is kept as it is and this run's settings are not saved over it\n");
        EXPECT_EQ(s.GetValue("username"), "nobody");

        // The shutdown save leaves it alone; another file is still written.
        s.SetValue("username", "changed");
        // The save refuses this path, yet writing to another file still works. Nothing is moved
        // aside, because the file is kept where it is.
        EXPECT_FALSE(s.SaveTo(path.c_str()));
        EXPECT_TRUE(s.SaveTo((folder + "other.dat").c_str()));
        EXPECT_FALSE(QV::FileExists((path + ".bad").c_str()));
        if (folderInPlace) {
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        } else {
            // Read permission is restored so that ReadAll can check the file is unchanged.
            chmod(path.c_str(), 0600);
            EXPECT_EQ(ReadAll(path), "<settings><username value=\"Keeper\"/></settings>");
        }
    };
    {
        SCOPED_TRACE("folder in place");
        check(folder, true);
    }
    SCOPED_TRACE("no read permission");
    // TestUnprivileged::Run hands the callback a folder of its own, in which the permission case
    // runs.
    TestUnprivileged::Run([&](const std::string &own) { check(own, false); });
}

TEST_F(Settings, Load_ASecondRefusedFileNeverReplacesTheFirstCopy) {
    const std::string path = folder + "settings.dat";
    const std::string first = ManyKeys(QV::Settings::kMaxFileKeys + 1);
    const std::string second = ManyKeys(QV::Settings::kMaxFileKeys + 2);
    // Each load moves the refused file aside, and the save then writes a new file, which WriteAll
    // overwrites with the next refused text.
    for (const std::string *text : {&first, &second}) {
        WriteAll(path, text->c_str());
        QV::Settings s;
        EXPECT_FALSE(s.LoadFrom(path.c_str()));
        EXPECT_TRUE(s.SaveTo(path.c_str()));
    }
    // The first copy stays at ".bad" and the second goes to the next free name, ".bad.1".
    EXPECT_EQ(ReadAll(path + ".bad"), first);
    EXPECT_EQ(ReadAll(path + ".bad.1"), second);
}

TEST_F(Settings, Load_ARefusedFileThatCannotBeMovedAsideIsReportedOncePerRun) {
    // Every copy name holds a folder with a file in it, so no name can be freed for the refused file.
    const std::string path = folder + "settings.dat";
    const std::string refused = ManyKeys(QV::Settings::kMaxFileKeys + 1);
    WriteAll(path, refused.c_str());
    for (unsigned i = 0; i < QV::kMaxDamagedCopies; ++i) {
        // Copy names run ".bad", ".bad.1", ".bad.2" and so on, up to kMaxDamagedCopies - 1.
        const std::string name = path + ".bad" + (i == 0 ? std::string() : "." + std::to_string(i));
        ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
        WriteAll(name + "/kept", "a copy");
    }
    QV::Settings s;
    testing::internal::CaptureStderr();
    // The host and the first frame both load.
    EXPECT_FALSE(s.LoadFrom(path.c_str()));
    EXPECT_FALSE(s.LoadFrom(path.c_str()));
    // Two loads produce a single report.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, path + ": refused (too large or too many keys) and could not be moved aside; it is kept as it is "
                           "and this run's settings are not saved over it\n");
    // Since the file could not be moved aside, the save leaves it exactly as it was.
    EXPECT_FALSE(s.SaveTo(path.c_str()));
    EXPECT_EQ(ReadAll(path), refused);
}

TEST_F(Settings, Load_TwelveRefusedFilesInARowLeaveEveryStartSavingItsSettings) {
    const std::string path = folder + "settings.dat";
    std::vector<std::string> refused;
    for (unsigned start = 1; start <= 12; ++start) {
        SCOPED_TRACE(start);
        // Each start's file has a different number of keys, so every copy can be told apart by its
        // text.
        refused.push_back(ManyKeys(QV::Settings::kMaxFileKeys + start));
        WriteAll(path, refused.back().c_str());
        QV::Settings s;
        s.Register("username", "");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(s.LoadFrom(path.c_str()));
        // Every start manages to move its file aside, even after all the copy names are in use.
        EXPECT_NE(testing::internal::GetCapturedStderr().find(": refused (too large or too many keys); moved aside"),
                  std::string::npos);
        const std::string name = "Player" + std::to_string(start);
        s.SetValue("username", name.c_str());
        // Each start's own username must survive its save and reload.
        ASSERT_TRUE(s.SaveTo(path.c_str())); // the shutdown save

        QV::Settings back;
        back.Register("username", "");
        ASSERT_TRUE(back.LoadFrom(path.c_str()));
        EXPECT_STREQ(back.GetValue("username").c_str(), name.c_str());
    }
    // The ten newest refused files are kept, oldest first.
    EXPECT_EQ(ReadAll(path + ".bad"), refused[2]);
    for (unsigned i = 1; i < QV::kMaxDamagedCopies; ++i)
        EXPECT_EQ(ReadAll(path + ".bad." + std::to_string(i)), refused[i + 2]) << i;
}

TEST_F(Settings, Save_NeverWritesAFileTheReaderWouldRefuse) {
    const std::string path = folder + "settings.dat";
    WriteAll(path, "<settings><username value=\"Keeper\"/></settings>");
    QV::Settings s;
    s.Register("username", "");
    ASSERT_TRUE(s.LoadFrom(path.c_str()));
    // A username of kMaxDataFileBytes characters alone pushes the document past the byte limit the
    // reader accepts.
    s.SetValue("username", std::string(QV::kMaxDataFileBytes, 'n').c_str());
    testing::internal::CaptureStderr();
    // The save fails with a report containing "not saved", and the file from the load stays
    // untouched.
    EXPECT_FALSE(s.SaveTo(path.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not saved"), std::string::npos);
    EXPECT_EQ(ReadAll(path), "<settings><username value=\"Keeper\"/></settings>");
}

// A save that fails names the file and the system's words for the cause, and keeps the old file: a file where the
// folder should be (ENOTDIR), and a file that may not grow (EFBIG under a file size limit, as a full disk fails with
// ENOSPC; no mount needed).
TEST_F(Settings, Save_AFailedSaveNamesTheFileAndTheCause) {
    QV::Settings s;
    s.Register("username", "");
    // 200 characters make the document larger than the 64-byte file size limit used below.
    s.SetValue("username", std::string(200, 'n').c_str());

    // "plain" is a regular file, so a path through it fails with ENOTDIR. That failure falls into
    // the NotWritable category.
    WriteAll(folder + "plain", "a file");
    const std::string inFile = folder + "plain/settings.dat";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.SaveTo(inFile.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), inFile + ": not saved: Not a directory\n");
    EXPECT_EQ(s.GetLastSave().failure, QV::SaveFailure_NotWritable);

    const std::string path = folder + "settings.dat";
    WriteAll(path, "<settings><username value=\"Keeper\"/></settings>");
    bool failedAsExpected = false;
    // Run gets a 64-byte limit and the save as a callable, stores the callable's result in
    // failedAsExpected, and returns what was written to stderr.
    const std::string said = TestFileSizeLimit::Run(
        64, [&] { return !s.SaveTo(path.c_str()) && s.GetLastSave().error == EFBIG; }, &failedAsExpected);
    EXPECT_TRUE(failedAsExpected);
    EXPECT_EQ(said, path + ": not saved: File too large\n");
    EXPECT_EQ(ReadAll(path), "<settings><username value=\"Keeper\"/></settings>");
    // SaveFailureOf maps an errno value to a category, so the disk-full case is checked without
    // needing a full disk.
    EXPECT_EQ(QV::SaveFailureOf(ENOSPC), QV::SaveFailure_DiskFull);
}

TEST_F(Settings, SetFloat_IgnoresTheProcessLocale) {
    // Build a locale with a decimal comma in the test's own folder; skip where the system cannot make one.
    const std::string locales = folder + "locales";
    // localedef reports warnings through its exit code, so success is judged by what it made.
    const std::string made = locales + "/de_DE.UTF-8";
    // The locale is built under the test's own folder, and the exit status is ignored.
    const std::string cmd = "mkdir -p '" + locales + "' && localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1";
    int rc = system(cmd.c_str());
    (void)rc;
    // A readable LC_NUMERIC file counts as proof that the locale was made.
    if (access((made + "/LC_NUMERIC").c_str(), R_OK) != 0)
        GTEST_SKIP() << "no locale with a decimal comma could be made";
    // LOCPATH points setlocale at the locale built under the test's folder.
    setenv("LOCPATH", locales.c_str(), 1);
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "the locale could not be selected";
    }
    char probe[32];
    // The probe is taken while the comma locale is active but checked only after the locale is
    // restored. A failing ASSERT therefore cannot leave the process in the comma locale.
    snprintf(probe, sizeof probe, "%f", 0.5);

    QV::Settings s;
    // Both directions are exercised under the comma locale: SetFloat writing a point, and the
    // volume reading "0.25" with a point.
    s.SetFloat("music", 0.75f);
    const std::string written = s.GetValue("music").c_str();
    s.SetValue("sound", "0.25");
    const float sound = s.GetSoundVolume();

    // Restored before any assertion, so later tests run under "C".
    setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    ASSERT_STREQ(probe, "0,500000"); // the locale really was in effect
    EXPECT_EQ(written, "0.750000");
    EXPECT_FLOAT_EQ(sound, 0.25f);
    EXPECT_FLOAT_EQ(s.GetMusicVolume(), 0.75f);
}

TEST_F(Settings, SaveLoad_UseTheDataFolder) {
    // Save and Load without a path use the PathBuilder location of settings.dat, so that file is
    // removed at the end.
    const std::string path = QV::PathBuilder::Instance().GetPath("settings.dat", QV::PathKind_Dat).c_str();
    {
        // `s` is destroyed before `t` loads, so the value must come from the file.
        QV::Settings s;
        s.SetValue("language", "fr");
        ASSERT_TRUE(s.Save());
    }
    QV::Settings t;
    EXPECT_TRUE(t.Load());
    EXPECT_EQ(t.GetValue("language"), "fr");
    unlink(path.c_str());
}

} // namespace
