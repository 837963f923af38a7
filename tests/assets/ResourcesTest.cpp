// The asset registry: reading res.xml, entries and their parameters, lookups by id and kind, reference counts,
// unloading, restoring and the first-load callback. Runs in a scratch working folder with its own "res/".
#include "assets/Resources.h"

#include "audio/AudioAssets.h"
#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/ProtectedText.h"
#include "foundation/StringHash.h"
#include "graphics/ImageDecode.h"
#include "platform/MovieGraph.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A stand-in asset kind: counts its lives and loads, and refuses files that start with "bad".
struct FakeAsset : QV::RefCounting {
    // Each construction raises the live count and the destructor lowers it. The tests read live to
    // see whether the registry has really deleted an object, for example 0 after UnloadUnused.
    explicit FakeAsset(uint32_t id) : id(id) { ++live; }
    ~FakeAsset() override { --live; }
    // Only the key of the first slot is kept. The registry's parameters are not otherwise used by
    // this kind.
    void SetParameters(const QV::ResourceParameter *parameters, unsigned count) { firstKey = parameters[0].key; }
    // Every attempt counts in loads, refused ones too, so a retry shows as 2. A file whose first
    // three bytes are "bad" is refused and leaves valid false; anything else makes the object
    // valid.
    bool Load(const QV::FileData &file) {
        ++loads;
        // The size check comes first, so a file shorter than three bytes is never read past its
        // end.
        if (file.GetSize() >= 3 && std::string(reinterpret_cast<const char *>(file.GetData()), 3) == "bad")
            return false;
        valid = true;
        return true;
    }
    // IsValid and Invalidate let the RestoreAll tests clear an object's state and then see whether
    // the registry loaded it again.
    bool IsValid() const { return valid; }
    void Invalidate() { valid = false; }

    uint32_t id;
    uint32_t firstKey = 0;
    bool valid = false;
    // The counters are shared by all objects of the kind, and the fixture's SetUp resets them
    // before each test.
    static int live;
    static int loads;
};
int FakeAsset::live = 0;
int FakeAsset::loads = 0;

} // namespace

// The traits tie FakeAsset to kind 100, which differs from every kind the list sections give (1 to
// 8 in the cases below). Get<FakeAsset> therefore only matches entries appended as FakeEntry.
template <> struct QV::ResourceTraits<FakeAsset> {
    static constexpr uint32_t Kind = 100;
    static constexpr bool LoadsItself = false;
    static constexpr bool AlwaysValid = false;
};

namespace {

using FakeEntry = QV::TResource<FakeAsset>;

// The file is opened with truncation, so writing again replaces the whole content. The fixtures
// rely on this to switch a file between "bad" and "good".
void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A raw voxel file of one voxel with palette entry 0.
std::string OneVoxelFile() {
    // The buffer holds 12 header bytes, then one voxel byte at offset 12, left 0, then 768 palette
    // bytes. Only bytes 0, 4 and 8 of the header and the first palette byte are set; the model
    // test expects one voxel from it.
    std::string bytes(12 + 1 + 768, '\0');
    bytes[0] = bytes[4] = bytes[8] = 1;
    bytes[12 + 1] = 63; // palette entry 0: red 63
    return bytes;
}

class Resources : public ::testing::Test {
protected:
    // This runs once for the whole suite. It saves the working folder, creates a unique folder
    // under XDG_DATA_HOME (or /tmp if that is unset) and moves into it. Every relative "res/" path
    // in all tests then lands in that scratch folder, so tests remove the res.xml and picture
    // files they write.
    static void SetUpTestSuite() {
        // With a null buffer, getcwd allocates the string itself, which is why it is freed after
        // copying.
        char *cwd = getcwd(nullptr, 0);
        s_oldFolder = cwd ? cwd : ".";
        free(cwd);
        const char *home = std::getenv("XDG_DATA_HOME");
        std::string folder = std::string(home ? home : "/tmp") + "/registry_test_XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place, so the string's own writable buffer is
        // passed. A failed ASSERT here only leaves this function.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        s_folder = folder;
        ASSERT_EQ(chdir(s_folder.c_str()), 0);
        mkdir("res", 0755);
        mkdir("res/gfx", 0755);
        // The listing step only needs the files to be readable, so four bytes of "data" suffice.
        // Their contents matter only when an object is loaded.
        for (const char *name : {"coin.png", "a.wav", "b.wav", "c.wav", "song.ogg", "font.ttf"})
            WriteFile(std::string("res/") + name, "data");
        // This mixed-case file in a subfolder is used by the case that checks lower-casing applies
        // only to bare names.
        WriteFile("res/gfx/Coin.PNG", "data");
        WriteFile("res/coin.vox", OneVoxelFile());
    }
    // This returns to the folder saved in SetUpTestSuite. A failure is only reported.
    static void TearDownTestSuite() {
        if (chdir(s_oldFolder.c_str()) != 0)
            perror("chdir");
    }
    // Both counters start at zero for each test, so counts never carry over between tests.
    void SetUp() override {
        FakeAsset::live = 0;
        FakeAsset::loads = 0;
    }

    static std::string s_oldFolder;
    static std::string s_folder;
};
std::string Resources::s_oldFolder;
std::string Resources::s_folder;

// A failed ASSERT inside this helper only returns from the helper. The calling test keeps running
// with whatever was parsed.
void Parse(QV::Resources &registry, const char *text) {
    QV::ResourceParser parser(&registry);
    ASSERT_TRUE(parser.ParseText(text));
}

// "key=value;key=value" with the keys as written, in slot order; checks each slot's value hash on the way.
std::string DescribeParameters(const QV::Resource &entry, const std::vector<std::string> &knownKeys) {
    // The result is built slot by slot, for example "volume=0.5;loop=false" for an item with those
    // two parameters in the first two slots.
    std::string out;
    for (unsigned i = 0; i < QV::ResourceParameterCount; ++i) {
        const QV::ResourceParameter &slot = entry.GetParameters()[i];
        // A key of 0 marks a free slot and is left out of the text.
        if (slot.key == 0)
            continue;
        // The stored hash must match the stored value, so a slot overwritten by a later param has
        // to update both.
        EXPECT_EQ(slot.valueHash, QV::StringHash(slot.value.c_str()));
        std::string key = "?";
        // The key is named by hashing each known name and comparing. A key no listed name hashes
        // to prints as "?".
        for (const std::string &known : knownKeys) {
            if (QV::StringHash(known.c_str()) == slot.key)
                key = known;
        }
        out += (out.empty() ? "" : ";") + key + "=" + slot.value.c_str();
    }
    return out;
}

// path is "" for an alias entry, and parameters uses the DescribeParameters format.
struct ExpectedEntry {
    const char *name;
    uint32_t kind;
    const char *path;
    const char *parameters;
};

struct ListCase {
    const char *what;
    const char *xml;
    std::vector<ExpectedEntry> entries;
};

// Parameter names the cases use, so that slots can be printed by name.
const std::vector<std::string> kKeys = {"volume", "loop", "keepplaying", "down_scale", "filter", "repeat", "p1", "p2",
                                        "p3",     "p4",   "p5",          "p6",         "p7",     "p8",     "p9"};

// Each case is parsed into a fresh registry. Its entries are listed in the order the registry must
// hold them, and entries appear only for items that survive parsing. The kind numbers follow the
// sections: textures 1, music 2, sounds 3, fonts 4, models 5, movies 6, particles 7, voxels 8.
const ListCase kListCases[] = {
    {"names from ids or from the file name cut at its first dot; bare names lower-cased",
     R"(<res><textures><item value="Coin.PNG"/><item value="gfx/Coin.PNG"/><item value="coin.png" id="other"/>
        <item value="coin.png" id=""/></textures></res>)",
     {{"Coin", 1, "./res/coin.png", ""},
      {"gfx/Coin", 1, "./res/gfx/Coin.PNG", ""},
      {"other", 1, "./res/coin.png", ""},
      {"coin", 1, "./res/coin.png", ""}}},
    {"files that cannot be read, items outside a section and items without a file are dropped",
     R"(<res><item value="a.wav"/><sounds><item value="missing.wav"/><item value="a.wav"/><item value=""/>
        </sounds><item value="b.wav"/></res>)",
     {{"a", 3, "./res/a.wav", ""}}},
    {"a second item of the same name is listed too; the first is found",
     R"(<res><sounds><item value="a.wav" id="dup"/><item value="b.wav" id="dup"/></sounds></res>)",
     {{"dup", 3, "./res/a.wav", ""}, {"dup", 3, "./res/b.wav", ""}}},
    {"every section has its kind",
     R"(<res><music><item value="song.ogg"/></music><fonts><item value="font.ttf"/></fonts>
        <voxels><item value="coin.vox"/></voxels><models><item value="a.wav" id="m"/></models>
        <movies><item value="a.wav" id="v"/></movies><particles><item value="a.wav" id="p"/></particles></res>)",
     {{"song", 2, "./res/song.ogg", ""},
      {"font", 4, "./res/font.ttf", ""},
      {"coin", 8, "./res/coin.vox", ""},
      {"m", 5, "./res/a.wav", ""},
      {"v", 6, "./res/a.wav", ""},
      {"p", 7, "./res/a.wav", ""}}},
    {"defaults before the first section apply to its items and end with it",
     R"(<res><param id="volume" value="0.5"/><sounds><item value="a.wav"/></sounds>
        <sounds><item value="b.wav"/></sounds></res>)",
     {{"a", 3, "./res/a.wav", "volume=0.5"}, {"b", 3, "./res/b.wav", ""}}},
    {"an item starts with the defaults in order; its own keys overwrite or fill free slots",
     R"(<res><sounds><param id="volume" value="0.5"/><param id="loop" value="true"/>
        <item value="a.wav"><param id="loop" value="false"/><param id="keepplaying" value="true"/></item>
        <item value="b.wav"/></sounds></res>)",
     {{"a", 3, "./res/a.wav", "volume=0.5;loop=false;keepplaying=true"},
      {"b", 3, "./res/b.wav", "volume=0.5;loop=true"}}},
    {"a ninth distinct key is dropped; a known key is still overwritten",
     R"(<res><sounds><item value="a.wav"><param id="p1" value="1"/><param id="p2" value="2"/>
        <param id="p3" value="3"/><param id="p4" value="4"/><param id="p5" value="5"/><param id="p6" value="6"/>
        <param id="p7" value="7"/><param id="p8" value="8"/><param id="p9" value="9"/><param id="p3" value="x"/>
        </item></sounds></res>)",
     {{"a", 3, "./res/a.wav", "p1=1;p2=2;p3=x;p4=4;p5=5;p6=6;p7=7;p8=8"}}},
    {"parameters of a dropped item reach neither an entry nor the defaults",
     R"(<res><sounds><item value="missing.wav"><param id="volume" value="0.1"/></item><item value="a.wav"/>
        </sounds></res>)",
     {{"a", 3, "./res/a.wav", ""}}},
    {"an alias needs its target declared before it; it takes the target's kind",
     R"(<res><sounds><alias value="a" id="early"/><item value="a.wav"/><alias value="a" id="late"/>
        <alias value="missing" id="lost"/></sounds></res>)",
     {{"a", 3, "./res/a.wav", ""}, {"late", 3, "", ""}}},
    {"designed_for divides the design size by the viewport (1024 x 768) in textures only",
     R"(<res><sounds><designed_for value="2048,1536"/><item value="a.wav"/></sounds>
        <textures><designed_for value="2048,1536"/><item value="coin.png" id="t2"/>
        <item value="coin.png" id="t1"><designed_for value="4096"/></item>
        <item value="coin.png" id="t0"><designed_for value="100,100"/></item></textures></res>)",
     {{"a", 3, "./res/a.wav", ""},
      {"t2", 1, "./res/coin.png", "down_scale=2"},
      {"t1", 1, "./res/coin.png", "down_scale=1"},
      {"t0", 1, "./res/coin.png", "down_scale=0"}}},
    {"a false region skips everything inside, nested regions included; what follows is read",
     R"(<res><sounds><os value="!desktop"><item value="a.wav"/><os value="desktop"><item value="b.wav"/></os>
        <param id="volume" value="0.3"/></os><other_os value="!desktop"><item value="c.wav"/></other_os>
        </sounds></res>)",
     {{"c", 3, "./res/c.wav", ""}}},
    {"conditions nested past ten levels stay balanced",
     R"(<res><sounds><os><os><os><os><os><os><os><os><os><os><os><os value="!desktop"><os><os>
        <item value="a.wav"/></os></os></os><item value="b.wav"/></os></os></os></os></os></os></os></os></os></os>
        </os><item value="c.wav"/></sounds></res>)",
     {{"b", 3, "./res/b.wav", ""}, {"c", 3, "./res/c.wav", ""}}},
};

// For every case the count must match exactly. Then each entry's id (the hash of its name), kind,
// path and parameter text are compared in declaration order.
TEST_F(Resources, ResourceList_DeclaresEntriesAsWritten) {
    for (const ListCase &c : kListCases) {
        SCOPED_TRACE(c.what);
        QV::Resources registry;
        Parse(registry, c.xml);
        ASSERT_EQ(registry.GetCount(), c.entries.size());
        for (unsigned i = 0; i < registry.GetCount(); ++i) {
            const ExpectedEntry &want = c.entries[i];
            QV::Resource *entry = registry.GetEntry(i);
            SCOPED_TRACE(want.name);
            EXPECT_EQ(entry->GetId(), QV::StringHash(want.name));
            EXPECT_EQ(entry->GetKind(), want.kind);
            EXPECT_STREQ(entry->GetPath().c_str(), want.path);
            EXPECT_EQ(DescribeParameters(*entry, kKeys), want.parameters);
            // Lookups find the first entry of a name.
            for (const ExpectedEntry &first : c.entries) {
                // The loop stops at the first expected entry of that name. With "dup" declared
                // twice, both entries' lookups must return the a.wav one.
                if (std::string(first.name) == want.name) {
                    EXPECT_STREQ(registry.Find(entry->GetId())->GetPath().c_str(), first.path);
                    break;
                }
            }
        }
    }
}

// Both calls on the first registry fail: the file is missing at the first call, and the second
// call does not read the file written in between. A fresh registry succeeds, and calling it again
// adds nothing, so the count stays 1.
TEST_F(Resources, LoadList_ReadsOnceAndRemembersTheFirstResult) {
    // The scratch folder is shared by all tests, so a res.xml left by another test is removed
    // first.
    std::remove("res/res.xml");
    QV::Resources registry;
    EXPECT_FALSE(registry.LoadList());
    WriteFile("res/res.xml", R"(<res><sounds><item value="a.wav"/></sounds></res>)");
    EXPECT_FALSE(registry.LoadList());
    EXPECT_EQ(registry.GetCount(), 0u);

    QV::Resources second;
    EXPECT_TRUE(second.LoadList());
    EXPECT_TRUE(second.LoadList());
    EXPECT_EQ(second.GetCount(), 1u);
    std::remove("res/res.xml");
}

TEST_F(Resources, LoadList_DecodesAProtectedListAndRefusesADamagedOne) {
    // The same list text is stored in protected form, and the registry must decode it back into
    // one entry named "b".
    QV::StringDyn text(R"(<res><sounds><item value="b.wav"/></sounds></res>)");
    ASSERT_TRUE(QV::EncodeProtectedText(text, true));
    WriteFile("res/res.xml", text.c_str());
    QV::Resources registry;
    EXPECT_TRUE(registry.LoadList());
    ASSERT_EQ(registry.GetCount(), 1u);
    EXPECT_EQ(registry.GetEntry(0)->GetId(), QV::StringHash("b"));

    std::string damaged = text.c_str();
    // The first character is swapped between 'A' and 'B' so it always differs from the original.
    // An 'A' becomes 'B', anything else becomes 'A'.
    damaged[0] = damaged[0] == 'A' ? 'B' : 'A';
    WriteFile("res/res.xml", damaged);
    QV::Resources other;
    EXPECT_FALSE(other.LoadList());
    EXPECT_EQ(other.GetCount(), 0u);
    std::remove("res/res.xml");
}

TEST_F(Resources, LoadList_RefusesAListThatIsNotACompleteDocument) {
    const std::string good = R"(<res><sounds><item value="a.wav"/><item value="b.wav"/></sounds></res>)";
    std::string garbled;
    // A fixed seed and a linear congruential step give the same 600 bytes on every run.
    uint32_t seed = 12345;
    for (int i = 0; i < 600; ++i) {
        seed = seed * 1103515245u + 12345u;
        // 1 + (x % 255) falls in 1..255, so no byte is NUL.
        garbled += char(1 + (seed >> 16) % 255); // no NUL: the whole buffer is text
    }
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"truncated in the root's end tag", good.substr(0, good.size() - 3)},
        {"truncated after an item", good.substr(0, good.find("<item value=\"b"))},
        {"random bytes", garbled},
        {"plain text", "a list of sounds: a.wav, b.wav\n"},
    };
    // The expected path comes from PathBuilder, so the message compares equal whatever prefix it
    // gives the res folder.
    const std::string path = QV::PathBuilder::Instance().GetPath("res.xml", QV::PathKind_Res).c_str();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("res/res.xml", c.bytes);
        QV::Resources registry;
        // Exactly one line is expected on stderr for each refused list.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(registry.LoadList());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ": resource list damaged\n");
        EXPECT_EQ(registry.GetCount(), 0u);
        EXPECT_FALSE(registry.LoadList()); // the first result stands
    }
    WriteFile("res/res.xml", good);
    QV::Resources registry;
    EXPECT_TRUE(registry.LoadList());
    EXPECT_EQ(registry.GetCount(), 2u);
    std::remove("res/res.xml");
}

// Spaces pad the valid list to exactly kMaxDataFileBytes + 1 bytes. A 50-byte list gets cap + 1 -
// 50 spaces. So the size alone causes the refusal, while the content stays a valid document.
TEST_F(Resources, LoadList_RefusesAListAboveTheDataCap) {
    std::string text = R"(<res><sounds><item value="c.wav"/></sounds></res>)";
    text.append(size_t(QV::kMaxDataFileBytes) + 1 - text.size(), ' ');
    WriteFile("res/res.xml", text);
    QV::Resources registry;
    EXPECT_FALSE(registry.LoadList());
    EXPECT_EQ(registry.GetCount(), 0u);
    std::remove("res/res.xml");
}

// Each test starts with three FakeEntry entries whose files read "good". The first-load callback
// records entry ids in load order, so the tests can count loads that report.
class ResourcesFakeRegistry : public Resources {
protected:
    void SetUp() override {
        Resources::SetUp();
        WriteFile("res/fake1.dat", "good");
        WriteFile("res/fake2.dat", "good");
        WriteFile("res/fake3.dat", "good");
        registry.Append(new FakeEntry(QV::StringHash("fake1"), "fake1.dat", QV::PathKind_Res));
        registry.Append(new FakeEntry(QV::StringHash("fake2"), "fake2.dat", QV::PathKind_Res));
        registry.Append(new FakeEntry(QV::StringHash("fake3"), "fake3.dat", QV::PathKind_Res));
        registry.SetFirstLoadCallback(QV::Closure_1<QV::Resource *>(this, &ResourcesFakeRegistry::OnFirstLoad));
    }
    void OnFirstLoad(QV::Resource *entry) { firstLoads.push_back(entry->GetId()); }
    // The name is hashed into an id, and Get<FakeAsset> takes kind 100 from the traits.
    FakeAsset *Get(const char *name) { return registry.Get<FakeAsset>(QV::StringHash(name)); }

    QV::Resources registry;
    std::vector<uint32_t> firstLoads;
};

TEST_F(ResourcesFakeRegistry, Get_SharesOneObjectAndUnloadUnusedFreesItOnceNobodyHoldsIt) {
    QV::SmartPointer<FakeAsset> user1;
    QV::SmartPointer<FakeAsset> user2;
    user1.Set(Get("fake1"));
    user2.Set(Get("fake1"));
    ASSERT_NE(user1.Get(), nullptr);
    EXPECT_EQ(user1.Get(), user2.Get());
    // A count of 3 is the registry's own reference plus the two smart pointers.
    EXPECT_EQ(user1->GetRefCount(), 3);
    EXPECT_EQ(FakeAsset::loads, 1);
    EXPECT_EQ(firstLoads, std::vector<uint32_t>{QV::StringHash("fake1")});

    // After the first user drops its reference, UnloadUnused must keep the object because the
    // second user still holds one.
    user1.Set(nullptr);
    registry.UnloadUnused();
    EXPECT_EQ(FakeAsset::live, 1) << "still held by the second user";
    user2.Set(nullptr);
    registry.UnloadUnused();
    EXPECT_EQ(FakeAsset::live, 0);
    // After unloading, the entry keeps no object, so the next Get has to load from the file again.
    EXPECT_EQ(registry.Find(QV::StringHash("fake1"))->GetObject(), nullptr);

    // A later request loads again and reports the first load again.
    ASSERT_NE(Get("fake1"), nullptr);
    EXPECT_EQ(FakeAsset::loads, 2);
    EXPECT_EQ(firstLoads.size(), 2u);
}

// A refused load leaves no live object and fires no callback. The retry reads the file again, so
// loads is 2 but only one first load is reported.
TEST_F(ResourcesFakeRegistry, Get_FailedLoadKeepsNothingAndTriesAgain) {
    WriteFile("res/fake2.dat", "bad");
    EXPECT_EQ(Get("fake2"), nullptr);
    EXPECT_EQ(FakeAsset::live, 0);
    EXPECT_TRUE(firstLoads.empty());
    WriteFile("res/fake2.dat", "good");
    EXPECT_NE(Get("fake2"), nullptr);
    EXPECT_EQ(FakeAsset::loads, 2);
    EXPECT_EQ(firstLoads.size(), 1u);
}

TEST_F(ResourcesFakeRegistry, RestoreAll_VisitsEveryEntryAndReportsOneFailure) {
    // All three objects are loaded first, which fires three first-load callbacks.
    FakeAsset *a = Get("fake1");
    FakeAsset *b = Get("fake2");
    FakeAsset *c = Get("fake3");
    ASSERT_TRUE(a && b && c);
    // Every entry is invalidated. RestoreAll then has to reload each object in place rather than
    // create a new one.
    for (unsigned i = 0; i < registry.GetCount(); ++i)
        registry.GetEntry(i)->Invalidate();
    EXPECT_FALSE(a->IsValid());
    WriteFile("res/fake2.dat", "bad");

    // RestoreAll returns false because fake2 is refused again. It still goes on to fake3, and it
    // keeps the failed object b attached to its entry.
    EXPECT_FALSE(registry.RestoreAll());
    EXPECT_TRUE(a->IsValid());
    EXPECT_FALSE(b->IsValid()) << "a failed restore keeps the invalid object";
    EXPECT_TRUE(c->IsValid()) << "entries after the failure are still restored";
    EXPECT_EQ(registry.Find(QV::StringHash("fake2"))->GetObject(), b);
    EXPECT_EQ(firstLoads.size(), 3u) << "restoring is no first load";

    WriteFile("res/fake2.dat", "good");
    // A Get on an entry whose object is invalid restores that object and returns the same pointer.
    EXPECT_EQ(Get("fake2"), b) << "the next request restores the same object";
    EXPECT_TRUE(b->IsValid());
    EXPECT_TRUE(registry.RestoreAll());
}

TEST_F(ResourcesFakeRegistry, Alias_ActsOnItsTargetsObject) {
    // The alias points at the fake3 entry found just before, so it must be appended after that
    // entry exists.
    registry.Append(new QV::Resource_Alias(QV::StringHash("second"), registry.Find(QV::StringHash("fake3"))));
    FakeAsset *viaAlias = Get("second");
    ASSERT_NE(viaAlias, nullptr);
    EXPECT_EQ(Get("fake3"), viaAlias);
    // A count of 1 means only the registry holds the object; the alias adds no reference of its
    // own. UnloadUnused therefore frees it.
    EXPECT_EQ(viaAlias->GetRefCount(), 1);
    registry.UnloadUnused();
    EXPECT_EQ(FakeAsset::live, 0);
}

TEST_F(Resources, Get_LooksUpByIdAndKind) {
    QV::Resources registry;
    // Three entries share the id "coin": a sound, a voxel model (named from coin.vox) and,
    // appended after them, a FakeEntry of kind 100.
    Parse(registry, R"(<res><sounds><item value="a.wav" id="coin"/></sounds><voxels><item value="coin.vox"/>
        </voxels></res>)");
    registry.Append(new FakeEntry(QV::StringHash("coin"), "coin.png", QV::PathKind_Res));

    QV::VoxelModel *model = registry.GetVoxelModel("coin");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetCount(), 1u);
    FakeAsset *fake = registry.Get<FakeAsset>(QV::StringHash("coin"));
    ASSERT_NE(fake, nullptr);
    // Both pointers are cast to the common base, so the addresses of the two kinds can be
    // compared. They must be distinct objects.
    EXPECT_NE(static_cast<QV::RefCounting *>(fake), static_cast<QV::RefCounting *>(model));
    // No entry of these kinds has the name: none, and nothing of another kind is handed out.
    EXPECT_EQ(registry.GetTexture("coin"), nullptr);
    EXPECT_EQ(registry.GetFont("coin"), nullptr);
    EXPECT_EQ(registry.Get<QV::Sound>(QV::StringHash("nothing")), nullptr);
}

// A picture refused for its size alone is named too large with the size its header gives, an undecodable one
// damaged; both are refused from the header, before any OpenGL object is asked for.
TEST_F(Resources, Get_ReportsAPictureRefusedForItsSizeAsTooLargeWithItsSize) {
    // The picture comes from a folder named by QV_TEST_FIXTURES. Its exact size is checked so the
    // header read is the one the messages expect.
    const char *fixtures = std::getenv("QV_TEST_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    std::ifstream in(std::string(fixtures) + "/jpeg-466B-15194x15107.jpg", std::ios::binary);
    const std::string huge((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(huge.size(), 466u);
    WriteFile("res/huge.jpg", huge);
    // Keeping only the first 20 bytes of the same file gives a picture that cannot be decoded.
    WriteFile("res/broken.jpg", huge.substr(0, 20));
    QV::Resources registry;
    Parse(registry, R"(<res><textures><item value="huge.jpg"/><item value="broken.jpg"/></textures></res>)");
    // The folder string is used as a prefix straight before the file name in the expected lines.
    const std::string folder = QV::PathBuilder::Instance().GetFolder(QV::PathKind_Res).c_str();
    testing::internal::CaptureStderr();
    EXPECT_EQ(registry.GetTexture("huge"), nullptr);
    EXPECT_EQ(registry.GetTexture("broken"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), folder + "huge.jpg: texture too large: 15194 x 15107 pixels\n" +
                                                          folder +
                                                          "broken.jpg: texture damaged: it could not be loaded\n");
    std::remove("res/huge.jpg");
    std::remove("res/broken.jpg");
}

// The header of a PNG announcing a picture, without data: the signature and IHDR (bit depth, RGBA, interlacing).
std::string PngHeader(uint32_t width, uint32_t height, bool sixteenBit, bool interlaced) {
    // The length argument keeps the embedded NUL bytes: 8 signature bytes, then the 4-byte chunk
    // length 13 and "IHDR".
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {width, height})
        for (int k = 3; k >= 0; --k)
            bytes += char(v >> (8 * k));
    // Colour type 6 is RGBA, and the compression and filter methods are 0.
    bytes += {char(sixteenBit ? 16 : 8), 6, 0, 0, char(interlaced ? 1 : 0)};
    return bytes + std::string(4, '\0'); // the CRC, which the header read does not check
}

// The header of a DXT1 file without a mipmap chain.
std::string DdsHeader(uint32_t width, uint32_t height) {
    // The 128 bytes are the 4-byte magic plus a 124-byte header, left zero apart from the fields
    // put below.
    std::string bytes(128, '\0');
    // Each value is copied in host byte order to its offset.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    std::memcpy(&bytes[0], "DDS ", 4);
    put(4, 124);
    put(8, 0x1007); // caps, height, width, pixel format
    put(12, height);
    put(16, width);
    put(76, 32);
    put(80, 0x4); // FourCC
    std::memcpy(&bytes[84], "DXT1", 4);
    return bytes;
}

// The refusal line names the cap that was crossed: a picture over a cap of every picture (a side above 16384, more
// than 32 Mi pixels) is too large with its size alone, whatever its kind; the cap of its kind (16-bit or interlaced
// PNGs, DDS files without mipmaps) is named only for a picture within those. One within every cap gets past the
// size and fails on its missing data.
TEST_F(Resources, Get_NamesTheCapAPictureCrossed) {
    // A worked example of the caps: 8192 x 4097 is 33,562,624 pixels, over 32 Mi (33,554,432),
    // though each side is within 16384. 4097 x 4096 is 16,781,312, over the 16-bit cap of
    // 16,777,216. 2048 x 2049 is 4,196,352, over 4,194,304. And 4096 x 4096 is exactly 16,777,216,
    // not over.
    struct Case {
        const char *name;
        std::string file;
        const char *line; // after "<path>: texture "
    };
    const Case cases[] = {
        // over a cap of every picture only
        {"wide16.png", PngHeader(16385, 16, true, false), "too large: 16385 x 16 pixels"},
        {"big8.png", PngHeader(8192, 4097, false, false), "too large: 8192 x 4097 pixels"},
        // over that and the cap of its kind
        {"strip16.png", PngHeader(16384, 4096, true, false), "too large: 16384 x 4096 pixels"},
        {"square16.png", PngHeader(8192, 8192, true, false), "too large: 8192 x 8192 pixels"},
        {"huge16.png", PngHeader(65535, 65535, true, false), "too large: 65535 x 65535 pixels"},
        {"interlaced.png", PngHeader(8192, 8192, false, true), "too large: 8192 x 8192 pixels"},
        {"flat.dds", DdsHeader(16385, 4), "too large: 16385 x 4 pixels"},
        // over the cap of its kind only
        {"kind16.png", PngHeader(4097, 4096, true, false),
         "too large: 4097 x 4096 pixels (over the cap of 16-bit PNGs: 16777216 pixels)"},
        {"kindinterlaced.png", PngHeader(4097, 4096, false, true),
         "too large: 4097 x 4096 pixels (over the cap of interlaced PNGs: 16777216 pixels)"},
        {"kind.dds", DdsHeader(2048, 2049),
         "too large: 2048 x 2049 pixels (over the cap of DDS files without mipmaps: 4194304 pixels)"},
        // within every cap, the 16-bit one at its kind's cap
        {"within16.png", PngHeader(4096, 4096, true, false), "damaged: it could not be loaded"},
    };
    const std::string folder = QV::PathBuilder::Instance().GetFolder(QV::PathKind_Res).c_str();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(std::string("res/") + c.name, c.file);
        QV::Resources registry;
        // Each case gets a fresh registry with a one-item texture list naming only this file.
        Parse(registry, (std::string(R"(<res><textures><item value=")") + c.name + R"("/></textures></res>)").c_str());
        testing::internal::CaptureStderr();
        // The name is cut at its first dot to get the entry id the list gives, so "kind16.png" is
        // looked up as "kind16".
        EXPECT_EQ(registry.GetTexture(std::string(c.name, std::strchr(c.name, '.')).c_str()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), folder + c.name + ": texture " + c.line + "\n");
        std::remove((std::string("res/") + c.name).c_str());
    }
}

// The peak resident size of the process in KiB (VmHWM), after clear_refs has made it the present size.
uint64_t PeakResidentKiB() {
    // The value after "VmHWM:" is in kB. The function returns 0 when the line is missing.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

// A picture file one byte over the byte cap for its type is refused with its byte count before it is read: the files
// are sparse (nothing on disk), so reading one whole would fill the process's memory with its bytes; the peak
// resident size stays where it was.
TEST_F(Resources, Get_RefusesAPictureFileOverTheByteCapWithItsSizeBeforeReadingIt) {
    struct Case {
        const char *name;
        uint32_t type;
    };
    const Case cases[] = {{"big.jpg", QV::FileType_Jpeg}, {"big.png", QV::FileType_Png}, {"big.dds", QV::FileType_Dds}};
    const std::string folder = QV::PathBuilder::Instance().GetFolder(QV::PathKind_Res).c_str();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("res/") + c.name;
        // truncate grows the empty file to one byte over the cap. The file is sparse, so nothing
        // is written to disk.
        const uint64_t bytes = QV::MaxPictureFileBytes(c.type) + 1u;
        WriteFile(path, "");
        ASSERT_EQ(truncate(path.c_str(), off_t(bytes)), 0);
        QV::Resources registry;
        const std::string list = std::string(R"(<res><textures><item value=")") + c.name + R"("/></textures></res>)";
        Parse(registry, list.c_str());
        // Writing "5" to clear_refs resets the process's peak resident size to its present one, so
        // the reading below starts from now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const uint64_t before = PeakResidentKiB();
        testing::internal::CaptureStderr();
        EXPECT_EQ(registry.GetTexture(std::string(c.name, std::strchr(c.name, '.')).c_str()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  folder + c.name + ": texture too large: " + std::to_string(bytes) + " bytes\n");
        // Up to 4096 KiB of growth is allowed. Reading the whole file would add at least its byte
        // count, far above that.
        EXPECT_LT(PeakResidentKiB(), before + 4096u) << "the file was read";
        std::remove(path.c_str());
    }
}

// The voxel file is removed and its entry invalidated, yet RestoreAll succeeds and keeps the same
// model. The alpha value 32 written into it must still be in the top byte of voxel 0.
TEST_F(Resources, RestoreAll_NeverReloadsVoxelModels) {
    WriteFile("res/once.vox", OneVoxelFile());
    QV::Resources registry;
    Parse(registry, R"(<res><voxels><item value="once.vox"/></voxels></res>)");
    QV::VoxelModel *model = registry.GetVoxelModel("once");
    ASSERT_NE(model, nullptr);
    model->SetAlpha(32);
    std::remove("res/once.vox");
    registry.GetEntry(0)->Invalidate();
    EXPECT_TRUE(registry.RestoreAll());
    EXPECT_EQ(registry.GetVoxelModel("once"), model);
    EXPECT_EQ(model->GetVoxelByIndex(0) >> 24, 32u) << "the tags written into the shared model stay";
}

// A music entry yields no object through Get and holds none. Only its path and parameters are
// served.
TEST_F(Resources, Music_NeverHoldsAnObjectButGivesPathAndParameters) {
    QV::Resources registry;
    Parse(registry, R"(<res><music><item value="Song.OGG"><param id="loop" value="false"/></item></music></res>)");
    const uint32_t id = QV::StringHash("Song");
    EXPECT_EQ(registry.Get<QV::Song_Ogg>(id), nullptr);
    EXPECT_EQ(registry.Find(id)->GetObject(), nullptr);
    // The bare file name "Song.OGG" is lower-cased in the path, while the id stays the hash of
    // "Song".
    EXPECT_STREQ(registry.GetFilePath(id).c_str(), "./res/song.ogg");
    // An unknown id returns a reference to the shared empty string, which is why the addresses are
    // compared.
    EXPECT_EQ(&registry.GetFilePath(QV::StringHash("other")), &QV::EmptyString());

    QV::Song_Ogg song(id);
    ASSERT_TRUE(song.GetLoop());
    // The list's loop=false reaches the song through ApplyParameters. A null song must be accepted
    // with no effect.
    registry.ApplyParameters(&song, id);
    EXPECT_FALSE(song.GetLoop());
    registry.ApplyParameters(nullptr, id);
}

// Only the first Add survives. A second entry with the same name, an unreadable file and the
// unknown kind 9 are all dropped. The path is stored as given, without the "./res/" prefix that
// listed items get.
TEST_F(Resources, Add_DeclaresReadableNewEntriesOnly) {
    QV::Resources registry;
    registry.Add("first", "res/a.wav", QV::ResourceKind_Sound);
    registry.Add("first", "res/b.wav", QV::ResourceKind_Sound);
    registry.Add("missing", "res/none.wav", QV::ResourceKind_Sound);
    registry.Add("strange", "res/a.wav", 9);
    ASSERT_EQ(registry.GetCount(), 1u);
    EXPECT_STREQ(registry.GetEntry(0)->GetPath().c_str(), "res/a.wav");
}

TEST_F(Resources, Instance_IsTheAudioClassesAssetSource) {
    // Instance returns the same registry on every call. That registry is also what the audio
    // classes use to resolve file paths.
    QV::Resources *registry = QV::Resources::Instance();
    EXPECT_EQ(registry, QV::Resources::Instance());
    ASSERT_NE(QV::GetAudioAssetSource(), nullptr);
    registry->Add("audio_source_test", "res/b.wav", QV::ResourceKind_Music);
    EXPECT_STREQ(QV::GetAudioFilePath(QV::StringHash("audio_source_test")).c_str(), "res/b.wav");
    // Clear empties the shared instance, so its entry does not reach later tests.
    registry->Clear();
}

TEST_F(Resources, Movie_LoadsThroughTheListAndReleasesWhenUnused) {
    QV::Platform::MovieGraph *probe = nullptr;
    // The test is skipped when no movie graph can be created on this machine. The probe graph is
    // released at once.
    if (!QV::Platform::CreateMovieGraph(&probe))
        GTEST_SKIP() << "no movie graph: GStreamer or its playback plugins (gstreamer1.0-plugins-base, -good) missing";
    probe->Release();
    WriteFile("res/intro.ogv", "data"); // only playback would read it
    QV::Resources *registry = QV::Resources::Instance();
    Parse(*registry, R"(<res><movies><item value="intro.ogv"/></movies></res>)");
    const uint32_t id = QV::StringHash("intro");
    // The movie comes from the shared instance. It must be valid and carry the listed path without
    // the file having been read.
    QV::Movie *movie = registry->Get<QV::Movie>(id);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->IsValid());
    EXPECT_STREQ(movie->GetFilePath().c_str(), "./res/intro.ogv");
    // The caller holds only a raw pointer, so the registry's reference is the only one and
    // UnloadUnused frees the movie.
    registry->UnloadUnused(); // the registry holds the only reference
    EXPECT_EQ(registry->Find(id)->GetObject(), nullptr);
    registry->Clear();
}

} // namespace

// Items s0..s2999 cycle through a.wav, b.wav and c.wav by i % 3, and each aN aliases sN. So a1235
// resolves to s1235, and 1235 % 3 = 2 gives c.wav. chain goes through a7 to s7, giving b.wav. lost
// names nothing and is dropped.
TEST_F(Resources, ManyItemsAndAliases_LookupsFindTheFirstEntryOfANameAndKind) {
    // Thousands of items and aliases (a hostile list has 45 000 of each), a name declared twice and a name shared
    // by two kinds: every lookup gives what a walk from the front of the list gives.
    const int n = 3000;
    std::string xml = "<res><sounds>";
    const char *const files[] = {"a.wav", "b.wav", "c.wav"};
    for (int i = 0; i < n; ++i)
        xml += std::string("<item value=\"") + files[i % 3] + "\" id=\"s" + std::to_string(i) + "\"/>";
    xml += "<item value=\"b.wav\" id=\"twice\"/><item value=\"c.wav\" id=\"twice\"/>";
    for (int i = 0; i < n; ++i)
        xml += "<alias value=\"s" + std::to_string(i) + "\" id=\"a" + std::to_string(i) + "\"/>";
    xml += "<alias value=\"a7\" id=\"chain\"/><alias value=\"nothing\" id=\"lost\"/></sounds>";
    xml += "<voxels><item value=\"coin.vox\" id=\"s9\"/></voxels></res>";
    QV::Resources registry;
    Parse(registry, xml.c_str());
    for (const char *name : {"s0", "s9", "twice", "a0", "a1234", "chain", "lost", "none"}) {
        const uint32_t id = QV::StringHash(name);
        QV::Resource *first = nullptr;
        QV::Resource *firstVoxel = nullptr;
        // A plain walk from the front of the list finds the first entry of the name and the first
        // voxel entry of the name. The registry's lookups are compared against it.
        for (unsigned i = 0; i < registry.GetCount(); ++i) {
            QV::Resource *entry = registry.GetEntry(i);
            if (entry->GetId() != id)
                continue;
            if (!first)
                first = entry;
            if (!firstVoxel && entry->GetKind() == QV::ResourceKind_Voxel)
                firstVoxel = entry;
        }
        EXPECT_EQ(registry.Find(id), first) << name;
        EXPECT_EQ(registry.Find(id, QV::ResourceKind_Voxel), firstVoxel) << name;
    }
    // The count is n items, the two "twice" items, n aliases, chain, and the voxel s9; the dropped
    // alias lost adds nothing.
    ASSERT_EQ(registry.GetCount(), unsigned(2 * n + 2 + 1 + 1));
    EXPECT_STREQ(registry.GetFilePath(QV::StringHash("twice")).c_str(), "./res/b.wav");
    EXPECT_STREQ(registry.GetFilePath(QV::StringHash("a1235")).c_str(), "./res/c.wav");
    EXPECT_STREQ(registry.GetFilePath(QV::StringHash("chain")).c_str(), "./res/b.wav");
    EXPECT_EQ(registry.Find(QV::StringHash("lost")), nullptr);
    // s9 is both a sound and a voxel. Since the sound comes first, a lookup limited to sounds
    // equals the unlimited one.
    EXPECT_EQ(registry.Find(QV::StringHash("s9"), QV::ResourceKind_Sound), registry.Find(QV::StringHash("s9")));
    EXPECT_NE(registry.Find(QV::StringHash("s9"), QV::ResourceKind_Voxel), nullptr);
}
