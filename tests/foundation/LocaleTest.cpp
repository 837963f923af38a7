// Tests of the locale table: key look-ups and escapes, reading conditions, and loading language files.
#include "foundation/Locale.h"

#include "foundation/Files.h"
#include "foundation/ProtectedText.h"
#include "foundation/Settings.h"
#include "foundation/StringHash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds the pattern under XDG_DATA_HOME, or under /tmp when that variable is unset or empty.
// mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
// NUL-terminated buffer first.
std::string MakeTempFolder() {
    const char *home = getenv("XDG_DATA_HOME");
    std::string pattern = std::string(home && *home ? home : "/tmp") + "/localeXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char *made = mkdtemp(buf.data());
    // The trailing slash lets callers append file names directly. An empty result means creation
    // failed, and SetUp asserts against that.
    return made ? std::string(made) + "/" : std::string();
}

void WriteFile(const std::string &path, const QV::StringDyn &text) {
    ASSERT_TRUE(QV::WriteTextFile(text, path.c_str()));
}

TEST(Locale, Localize_ResolvesKeysAndEscapes) {
    QV::Locale locale;
    locale.SetString(QV::StringHash("title"), "Skimwing");
    locale.SetString(QV::StringHash("play"), "Play");

    const char *plain = "plain text";
    // EXPECT_EQ on two const char* compares addresses, so this checks that text without a leading
    // % is returned as the very same pointer.
    EXPECT_EQ(locale.Localize(plain), plain); // the same pointer, not a copy
    const char *empty = "";
    EXPECT_EQ(locale.Localize(empty), empty);

    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"%title", "Skimwing"}, {"%play", "Play"}, {"%%title", "%title"}, {"%%", "%"},
        {"%missing", ""},       {"%", ""},         {"%Title", ""}, // keys are case-sensitive
    };
    for (const Case &c : cases)
        EXPECT_STREQ(locale.Localize(c.text), c.expected) << c.text;
    EXPECT_STREQ(locale.Localize(nullptr), "");
    // Comparing addresses checks that a missing name yields the shared EmptyString instance rather
    // than a fresh empty string.
    EXPECT_EQ(&locale.GetByName("missing"), &QV::EmptyString());
}

TEST(Locale, Get_FindsEveryKeyAfterLateAdditionsAndReplacements) {
    // The fixed seed makes the random hashes, and so any failure, repeat on every run.
    std::mt19937 rng(7);
    QV::Locale locale;
    std::vector<uint32_t> hashes;
    auto add = [&](unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            uint32_t h = rng();
            hashes.push_back(h);
            locale.SetString(h, std::to_string(h).c_str());
        }
    };
    // Sizes around the insertion-sort cut-off and a large table, with sorted and reversed runs among them.
    for (unsigned count : {1u, 2u, 5u, 6u, 7u, 300u}) {
        add(count);
        for (uint32_t h : hashes)
            ASSERT_EQ(locale.Get(h), std::to_string(h).c_str()) << count;
    }
    // Adds 100 descending hashes, 1000 down to 901, so the table gets a reversed run on top of the
    // random keys.
    for (uint32_t h = 1000; h > 900; --h) {
        hashes.push_back(h);
        locale.SetString(h, std::to_string(h).c_str());
    }
    for (uint32_t h : hashes)
        ASSERT_EQ(locale.Get(h), std::to_string(h).c_str());
    EXPECT_EQ(locale.Get(0xFFFFFFFFu).GetLength(), 0u);

    unsigned count = locale.GetCount();
    // hashes[3] was added in an earlier batch. Setting it again must overwrite the text in place,
    // so the count stays the same.
    locale.SetString(hashes[3], "replaced");
    EXPECT_EQ(locale.GetCount(), count);
    EXPECT_EQ(locale.Get(hashes[3]), "replaced");

    locale.Clear();
    EXPECT_EQ(locale.GetCount(), 0u);
    // After Clear, a lookup returns the shared empty instance, compared by address.
    EXPECT_EQ(&locale.Get(hashes[0]), &QV::EmptyString());
}

TEST(Locale, ParseInto_ReadsEntriesAndConditions) {
    QV::Locale locale;
    // This entry is set before parsing. The test expects it to be gone afterwards, so ParseInto
    // replaces the table rather than merging into it.
    locale.SetString(QV::StringHash("stale"), "from before");
    QV::LocaleFromXML reader;
    const char *doc = "<locale>"
                      "<title value=\"First\"/><title value=\"Second\"/>"
                      "<novalue/><empty value=\"\"/>"
                      "<multi value=\"line one\n\tline two  \"/>"
                      "<amp value=\"Tom &amp; Jerry\"/>"
                      "<os value=\"!desktop\"><hidden value=\"x\"/>"
                      "<other_os value=\"!desktop\"><nested value=\"y\"/></other_os>"
                      "<hidden2 value=\"x\"/></os>"
                      "<other_os value=\"!desktop\"><shown value=\"z\"/></other_os>"
                      "<after value=\"a\"/>"
                      "</locale><beyond value=\"b\"/>";
    // The document repeats title, has entries with no value or an empty value, and has one element
    // after the closing root tag. It also nests entries under os and other_os elements that carry
    // "!desktop" values.
    EXPECT_TRUE(reader.ParseInto(&locale, doc));
    // The second title wins, so a later entry with the same name overwrites an earlier one.
    EXPECT_EQ(locale.GetByName("title"), "Second");
    // Newline, tab and trailing spaces inside the attribute must survive unchanged.
    EXPECT_EQ(locale.GetByName("multi"), "line one\n\tline two  ");
    EXPECT_EQ(locale.GetByName("amp"), "Tom & Jerry");
    EXPECT_EQ(locale.GetByName("shown"), "z");
    EXPECT_EQ(locale.GetByName("after"), "a");
    for (const char *absent : {"stale", "locale", "novalue", "empty", "hidden", "nested", "hidden2", "beyond", "os"})
        EXPECT_EQ(locale.GetByName(absent).GetLength(), 0u) << absent;
    // Exactly five entries are stored: title, multi, amp, shown and after. None of the condition
    // elements, skipped children, valueless entries or post-root elements count.
    EXPECT_EQ(locale.GetCount(), 5u);
}

class LocaleFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeTempFolder();
        ASSERT_FALSE(folder.empty());
        base = folder + "locale.xml";
        // Language files are named after the base's stem plus an underscore, the code and .xml.
        WriteFile(folder + "locale_en.xml", QV::StringDyn("<locale><hello value=\"Hello\"/></locale>"));
        WriteFile(folder + "locale_fr.xml", QV::StringDyn("<locale><hello value=\"Bonjour\"/></locale>"));
        // locale.xml itself is never read.
        WriteFile(base, QV::StringDyn("<locale><hello value=\"Base\"/></locale>"));
    }

    std::string folder;
    std::string base;
};

TEST_F(LocaleFiles, LoadLanguage_PicksTheLanguageFile) {
    QV::Locale locale;
    QV::LocaleFromXML reader;
    EXPECT_TRUE(reader.LoadLanguage(&locale, base.c_str(), "fr"));
    EXPECT_EQ(locale.GetByName("hello"), "Bonjour");
    // A base without ".xml" gets the suffix appended.
    const std::string bare = folder + "locale";
    EXPECT_TRUE(reader.LoadLanguage(&locale, bare.c_str(), "en"));
    EXPECT_EQ(locale.GetByName("hello"), "Hello");

    // A missing file, or a language that is not a plain code, empties the table.
    for (const char *language : {"de", "", "../locale_fr", "fr/x", "fr.xml"}) {
        // Loading English first fills the table, so the zero count below shows that the failed
        // call emptied it.
        reader.LoadLanguage(&locale, base.c_str(), "en");
        EXPECT_FALSE(reader.LoadLanguage(&locale, base.c_str(), language)) << language;
        EXPECT_EQ(locale.GetCount(), 0u) << language;
    }
}

TEST_F(LocaleFiles, LoadLanguage_ReadsProtectedFilesAndKeepsTableOnDamage) {
    // The key set here is cleared after the loop, so later tests do not read files through it.
    QV::SetProtectedTextKey("locale test key");
    for (bool compress : {false, true}) {
        QV::StringDyn text("<locale><hello value=\"Hallo\"/></locale>");
        // EncodeProtectedText rewrites text in place. It is tried both uncompressed and
        // compressed.
        ASSERT_TRUE(QV::EncodeProtectedText(text, compress));
        WriteFile(folder + "locale_de.xml", text);
        QV::Locale locale;
        QV::LocaleFromXML reader;
        EXPECT_TRUE(reader.LoadLanguage(&locale, base.c_str(), "de"));
        EXPECT_EQ(locale.GetByName("hello"), "Hallo");

        // One changed byte in the body fails the checksum; what the table held stays.
        text.GetBuffer()[2] = char(text.c_str()[2] == 'A' ? 'B' : 'A');
        WriteFile(folder + "locale_de.xml", text);
        EXPECT_FALSE(reader.LoadLanguage(&locale, base.c_str(), "de"));
        // The table still holds "Hallo", unlike a missing or oversized file, which empties it.
        EXPECT_EQ(locale.GetByName("hello"), "Hallo");
    }
    QV::SetProtectedTextKey(nullptr);
}

TEST_F(LocaleFiles, LoadLanguage_RefusesAFileAboveTheDataCap) {
    // A valid table padded past the cap fails like a missing file; at the cap it loads.
    const std::string table = "<locale><hello value=\"Gross\"/></locale>";
    QV::Locale locale;
    QV::LocaleFromXML reader;
    for (uint64_t size : {QV::kMaxDataFileBytes, QV::kMaxDataFileBytes + 1}) {
        std::string text = table;
        // Pads with spaces so the file is exactly size bytes: once at the cap and once one byte
        // over it.
        text.append(size_t(size) - table.size(), ' ');
        WriteFile(folder + "locale_de.xml", QV::StringDyn(text.c_str()));
        const bool fits = size <= QV::kMaxDataFileBytes;
        // Loading English first puts "Hello" in the table. An expected "" after the refused load
        // shows that the refusal cleared it.
        reader.LoadLanguage(&locale, base.c_str(), "en");
        EXPECT_EQ(reader.LoadLanguage(&locale, base.c_str(), "de"), fits) << size;
        EXPECT_EQ(locale.GetByName("hello"), fits ? "Gross" : "") << size;
    }
}

TEST_F(LocaleFiles, LocaleManager_FallsBackToEnglish) {
    QV::Settings &settings = QV::Settings::Instance();
    QV::LocaleManager manager;
    struct Case {
        const char *language;
        bool englishPresent;
        bool loaded;
        const char *hello;
    } cases[] = {
        {"fr", true, true, "Bonjour"}, {"de", true, true, "Hello"}, // no German file
        {"../x", true, true, "Hello"}, {"de", false, false, ""},    {"en", false, false, ""},
    };
    // The English file is removed on the fourth case and stays gone for the fifth, because the
    // fixture writes fresh files only per test.
    for (const Case &c : cases) {
        if (!c.englishPresent)
            remove((folder + "locale_en.xml").c_str());
        settings.SetValue("language", c.language);
        // Seeding "stale" before each load shows that even a failed load leaves the table empty
        // rather than keeping old text.
        manager.SetString(QV::StringHash("hello"), "stale");
        // With the English file present, "de" (no file) and "../x" (not a plain code) both fall
        // back to English and report success. Without it, both "de" and "en" fail.
        EXPECT_EQ(manager.LoadFrom(base.c_str()), c.loaded) << c.language;
        EXPECT_EQ(manager.GetByName("hello"), c.hello) << c.language;
    }
    settings.SetValue("language", "en");
}

TEST(LocaleManager, ReloadsOnLanguageChangeAndRequestsLayoutReload) {
    // The hook lambda captures nothing, so it records its calls through static locals.
    static int reloads = 0;
    static QV::GameManager *seen = nullptr;
    int storage = 0;
    // The test only passes this pointer along and compares it, so an int's address serves as the
    // manager.
    QV::GameManager *fakeManager = reinterpret_cast<QV::GameManager *>(&storage);

    QV::LocaleManager &manager = QV::LocaleManager::Instance();
    QV::LocaleManager::SetReloadLayoutsHook([](QV::GameManager *gm) {
        ++reloads;
        seen = gm;
    });
    QV::Settings &settings = QV::Settings::Instance();
    // Starts from "en" so the next change is a real language change.
    settings.SetValue("language", "en");

    // Without a game manager nothing is requested.
    settings.SetValue("language", "xx");
    EXPECT_EQ(reloads, 0);

    manager.SetGameManager(fakeManager);
    settings.SetValue("language", "yy");
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(seen, fakeManager);
    // Setting the same language again must not trigger another reload.
    settings.SetValue("language", "yy");
    EXPECT_EQ(reloads, 1);

    // The manager and hook are detached before the language is restored, so the reset requests no
    // reload.
    manager.SetGameManager(nullptr);
    QV::LocaleManager::SetReloadLayoutsHook(nullptr);
    settings.SetValue("language", "en");
}

} // namespace

TEST(Locale, ManyKeys_ReplacementsFindTheirEntryBeforeAndAfterSorting) {
    // A hostile table has 60 000 keys; keys given again replace their text whether the table was sorted since.
    QV::Locale locale;
    std::string xml = "<locale>";
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        xml += "<k" + std::to_string(i) + " value=\"v" + std::to_string(i) + "\"/>";
    // Repeats every seventh key, 2858 of them, with new text. Because these replace entries, the
    // count below stays at n.
    for (int i = 0; i < n; i += 7)
        xml += "<k" + std::to_string(i) + " value=\"again" + std::to_string(i) + "\"/>";
    xml += "</locale>";
    QV::LocaleFromXML reader;
    ASSERT_TRUE(reader.ParseInto(&locale, xml.c_str()));
    ASSERT_EQ(locale.GetCount(), unsigned(n));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(locale.GetByName(("k" + std::to_string(i)).c_str()),
                  ((i % 7 ? "v" : "again") + std::to_string(i)).c_str());
    // The table is sorted now: replacements and additions still land on the right entries.
    for (int i = 0; i < n; i += 3)
        locale.SetString(QV::StringHash(("k" + std::to_string(i)).c_str()), "third");
    locale.SetString(QV::StringHash("extra"), "x");
    // Only "extra" is a new name, so the count grows by exactly one.
    ASSERT_EQ(locale.GetCount(), unsigned(n + 1));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(locale.GetByName(("k" + std::to_string(i)).c_str()),
                  (i % 3 == 0 ? std::string("third") : (i % 7 ? "v" : "again") + std::to_string(i)).c_str());
    EXPECT_EQ(locale.GetByName("extra"), "x");
}
