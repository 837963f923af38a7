// The staged resource folder: every declared file exists and loads through the registry, every name the game asks
// for is declared with its kind, and the assets keep what the game logic relies on (strip lengths and alpha, model
// sizes, solid centre voxels). Runs on SDL's offscreen GL context and an OpenAL Soft loopback device.
#include "assets/Resources.h"
#include "graphics/TextureLookup.h"

#include "audio/SoundManager.h"
#include "foundation/Files.h"
#include "graphics/Context.h"
#include "graphics/FloatingTexts.h"
#include "graphics/Image.h"
#include "platform/Window.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cctype>
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>

#ifndef QV_STAGED_RES
#error "QV_STAGED_RES names the staged resource folder"
#endif

namespace {

// SDL unloads the GL driver when its video subsystem quits, and the leak checker would then report the driver's
// long-lived blocks with no module to name; pinning every loaded module keeps the driver mapped to the end.
int PinModule(struct dl_phdr_info *info, size_t, void *) {
    // Runs once for each loaded module; entries with an empty name, such as the main program's
    // own, are skipped. RTLD_NOLOAD only reopens a module that is already mapped, and
    // RTLD_NODELETE then keeps it mapped after later unloads.
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Returning zero tells dl_iterate_phdr to go on to the next module, so every module is
    // visited.
    return 0;
}

// Installed as the warning box handler so any warning raised while the context is created is
// answered Yes at once, with no dialog for an offscreen run to wait on.
QV::Platform::MessageBoxAnswer AnswerYes(const char *, const char *, QV::Platform::MessageBoxButtons) {
    return QV::Platform::MessageBoxAnswer::Yes;
}

class ResourceLint : public ::testing::Test {
protected:
    // Runs once before all tests, in this order: remember the working folder, move next to the
    // staged folder, open a window and GL context, pin modules, open sound, then read the resource
    // list.
    static void SetUpTestSuite() {
        char *cwd = getcwd(nullptr, 0);
        s_oldFolder = cwd ? cwd : ".";
        free(cwd);
        // The game reads "./res/", so the tests run from the folder that holds the staged one.
        std::string parent = QV_STAGED_RES;
        // Cuts the path at its last slash, so "/build/stage/res" becomes "/build/stage"; the
        // staged path must contain a slash.
        parent.erase(parent.find_last_of('/'));
        ASSERT_EQ(chdir(parent.c_str()), 0);

        s_window = QV::Platform::CreateGameWindow("resource lint", 64, 64);
        // Without a window no context is made and s_haveContext stays false, so the GL tests stop
        // at their own ASSERT. Modules are pinned only after the context exists, so the GL driver
        // is already loaded.
        if (s_window) {
            QV::RAL::SetWarningBoxFunction(AnswerYes);
            s_haveContext = QV::RAL::CreateContext(s_window) != nullptr;
            dl_iterate_phdr(PinModule, nullptr);
        }
        // The loopback device is an OpenAL Soft extension fetched by name; when it is absent,
        // openLoopback is null and s_haveSound stays false. The attributes ask for 16-bit stereo
        // at 44100 Hz, ending in a zero.
        auto openLoopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        static const ALCint attributes[] = {
            ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT, ALC_FREQUENCY, 44100, 0};
        // The manager is created even when no device opens, so TearDownTestSuite can delete it
        // without a check.
        s_sound = new QV::SoundManager();
        if (ALCdevice *device = openLoopback ? openLoopback(nullptr) : nullptr)
            s_haveSound = s_sound->InitWithDevice(device, attributes);

        // The registry is a shared instance; whether its list was read is kept in s_listRead and
        // checked before each test.
        s_registry = QV::Resources::Instance();
        s_listRead = s_registry->LoadList();
    }
    static void TearDownTestSuite() {
        // Assets go while their GL context and sound device still exist.
        s_registry->Clear();
        delete s_sound;
        s_sound = nullptr;
        // Called whether or not a context was created; the original working folder is restored
        // last.
        QV::RAL::DestroyContext();
        if (s_window)
            QV::Platform::DestroyGameWindow(s_window);
        s_window = nullptr;
        if (chdir(s_oldFolder.c_str()) != 0)
            perror("chdir");
    }
    // Every test stops here when the resource list could not be read, instead of failing entry by
    // entry.
    void SetUp() override { ASSERT_TRUE(s_listRead) << "res.xml missing or unreadable in " << QV_STAGED_RES; }

    // Suite-wide state, set once in SetUpTestSuite and read by every test.
    static std::string s_oldFolder;
    static QV::Platform::GameWindow *s_window;
    static bool s_haveContext;
    static QV::SoundManager *s_sound;
    static bool s_haveSound;
    static QV::Resources *s_registry;
    static bool s_listRead;
};
// Out-of-class definitions of the static members, each starting empty, null or false.
std::string ResourceLint::s_oldFolder;
QV::Platform::GameWindow *ResourceLint::s_window = nullptr;
bool ResourceLint::s_haveContext = false;
QV::SoundManager *ResourceLint::s_sound = nullptr;
bool ResourceLint::s_haveSound = false;
QV::Resources *ResourceLint::s_registry = nullptr;
bool ResourceLint::s_listRead = false;

// Walks every registry entry by index: the file must exist, then it is loaded through the getter
// matching its kind.
TEST_F(ResourceLint, EveryDeclaredFileExistsAndLoads) {
    ASSERT_TRUE(s_haveContext) << "textures and fonts need the offscreen GL context";
    ASSERT_TRUE(s_haveSound) << "songs stream through the loopback device";
    ASSERT_GT(s_registry->GetCount(), 0u);
    for (unsigned i = 0; i < s_registry->GetCount(); ++i) {
        QV::Resource *entry = s_registry->GetEntry(i);
        const uint32_t id = entry->GetId();
        // The registry's path is converted to std::string so it outlives the call and can label
        // failures.
        const std::string path = s_registry->GetFilePath(id).c_str();
        // Every failure inside this iteration is reported with the entry's path.
        SCOPED_TRACE(path);
        EXPECT_TRUE(QV::FileExists(path.c_str()));
        switch (entry->GetKind()) {
        case QV::ResourceKind_Texture:
            EXPECT_NE(s_registry->Get<QV::Texture2D>(id), nullptr);
            break;
        case QV::ResourceKind_Font:
            EXPECT_NE(s_registry->Get<QV::Font>(id), nullptr);
            break;
        case QV::ResourceKind_Sound:
            EXPECT_NE(s_registry->Get<QV::Sound>(id), nullptr);
            break;
        case QV::ResourceKind_Voxel:
            EXPECT_NE(s_registry->Get<QV::VoxelModel>(id), nullptr);
            break;
        case QV::ResourceKind_Model:
            EXPECT_NE(s_registry->Get<QV::Model>(id), nullptr);
            break;
        case QV::ResourceKind_Particles:
            EXPECT_NE(s_registry->Get<QV::ParticleEffect_Combi>(id), nullptr);
            break;
        // The song is built locally with the entry's parameters, loaded once, and destroyed when
        // the case ends.
        case QV::ResourceKind_Music: {
            // Songs stream from the entry's file; the registry itself never holds one.
            QV::Song_Ogg song(id);
            s_registry->ApplyParameters(&song, id);
            EXPECT_TRUE(song.LoadFromFile());
            break;
        }
        // A kind added to the registry fails here until a case for it is written.
        default:
            ADD_FAILURE() << "kind " << entry->GetKind() << " has no check here";
        }
    }
}

// Each name is looked up by its hash together with its kind, so a name declared under another kind
// fails as well.
TEST_F(ResourceLint, EveryNameTheGameAsksForIsDeclared) {
    struct Wanted {
        const char *name;
        uint32_t kind;
    };
    static const Wanted kWanted[] = {
        {"vxl_bird1", QV::ResourceKind_Voxel},
        {"vxl_bird2", QV::ResourceKind_Voxel},
        {"blume1", QV::ResourceKind_Voxel},
        {"blume2", QV::ResourceKind_Voxel},
        {"blume3", QV::ResourceKind_Voxel},
        {"vxl_coin", QV::ResourceKind_Voxel},
        {"flag", QV::ResourceKind_Voxel},
        {"flagpole", QV::ResourceKind_Voxel},
        {"pilz2", QV::ResourceKind_Voxel},
        {"bomb", QV::ResourceKind_Voxel},
        {"block1", QV::ResourceKind_Voxel},
        {"block2", QV::ResourceKind_Voxel},
        {"vxl_text1", QV::ResourceKind_Voxel},
        {"vxl_text2", QV::ResourceKind_Voxel},
        {"bump1", QV::ResourceKind_Sound},
        {"energyup", QV::ResourceKind_Sound},
        {"coin", QV::ResourceKind_Sound},
        {"flap", QV::ResourceKind_Sound},
        {"checkpoint", QV::ResourceKind_Sound},
        {"die", QV::ResourceKind_Sound},
        {"explode", QV::ResourceKind_Sound},
        {"ingame", QV::ResourceKind_Music},
        {"invincible", QV::ResourceKind_Music},
        {"font", QV::ResourceKind_Font},
        {"tut_font", QV::ResourceKind_Font},
        {"testbg", QV::ResourceKind_Texture},
        {"light", QV::ResourceKind_Texture},
        {"hud_panel", QV::ResourceKind_Texture},
        {"hud_bar_frame", QV::ResourceKind_Texture},
        {"hud_bar_fill", QV::ResourceKind_Texture},
        {"hud_pause", QV::ResourceKind_Texture},
        {"hud_share", QV::ResourceKind_Texture},
        {"hud_star", QV::ResourceKind_Texture},
        {"hud_rollo", QV::ResourceKind_Texture},
    };
    for (const Wanted &w : kWanted)
        EXPECT_NE(s_registry->Find(QV::StringHash(w.name), w.kind), nullptr) << w.name;
}

// The pool must hand out the very font object the registry holds, not a second load of the same
// file.
TEST_F(ResourceLint, FloatingTextsFindTheirFontInTheRegistry) {
    ASSERT_TRUE(s_haveContext);
    QV::FloatingTexts texts(*s_registry, "font", 16);
    ASSERT_NE(texts.GetFont(), nullptr);
    EXPECT_EQ(texts.GetFont(), s_registry->GetFont("font"));
    EXPECT_EQ(texts.GetFont()->GetRefCount(), 2) << "the registry's reference and the pool's";
}

// The lookup used by models and particles must give the registry's texture for a known hash and
// null for an unknown one.
TEST_F(ResourceLint, ModelsAndParticlesFindTheirTexturesInTheRegistry) {
    ASSERT_TRUE(s_haveContext);
    EXPECT_EQ(QV::LookupTexture(QV::StringHash("light")), s_registry->GetTexture("light"));
    EXPECT_EQ(QV::LookupTexture(QV::StringHash("no_such_texture")), nullptr);
}

// The background is drawn tiled, so it must repeat at its edges and carry no mipmaps.
TEST_F(ResourceLint, BackgroundTilesWithoutMipmaps) {
    ASSERT_TRUE(s_haveContext);
    QV::Texture2D *background = s_registry->GetTexture("testbg");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetWrap(), QV::RAL::TextureWrap::Repeat);
    EXPECT_FALSE(background->GetMipmaps());
}

// Invalidating drops the texture's uploaded data; RestoreAll must upload it again into the same
// object, so pointers held elsewhere stay usable. Later tests that use "light" rely on this
// restore succeeding.
TEST_F(ResourceLint, TextureIsUploadedAgainAfterItsDataWereLost) {
    ASSERT_TRUE(s_haveContext);
    QV::Texture2D *light = s_registry->GetTexture("light");
    ASSERT_NE(light, nullptr);
    s_registry->Find(QV::StringHash("light"), QV::ResourceKind_Texture)->Invalidate();
    EXPECT_FALSE(light->IsValid());
    EXPECT_TRUE(s_registry->RestoreAll());
    EXPECT_TRUE(light->IsValid());
    EXPECT_EQ(s_registry->GetTexture("light"), light);
}

// LoadColorStrip allocates the colour array with new[] and returns its count; the caller frees it
// with delete[].
TEST_F(ResourceLint, ColourStripsHold256OpaqueColours) {
    for (const char *name : {"hillcol1.png", "tunnelcol1.png"}) {
        SCOPED_TRACE(name);
        QV::Color4b *colours = nullptr;
        ASSERT_EQ(QV::LoadColorStrip(name, colours), 256u);
        for (unsigned i = 0; i < 256; ++i)
            EXPECT_EQ(colours[i].a, 255) << "pixel " << i;
        delete[] colours;
    }
}

// What the game logic needs of each model: the bird fits its 16 x 16 x 1 spaces, the coin is one voxel deep,
// flagpole pieces stack every 8 voxels, tunnel blocks fill the 8-deep terrain, the title texts fit their space.
TEST_F(ResourceLint, VoxelModelsKeepTheSizesTheGameUses) {
    // A maxVoxels of zero sets no upper count. For example, flagpole must be at most 4 x 8 x 4 and
    // exactly 8 high.
    struct Limits {
        const char *name;
        unsigned maxX, maxY, maxZ;
        unsigned exactY; // 0: any height
        unsigned maxVoxels;
    };
    static const Limits kLimits[] = {
        {"vxl_bird1", 16, 16, 1, 0, 256}, {"vxl_bird2", 16, 16, 1, 0, 256}, {"vxl_coin", 16, 16, 1, 0, 0},
        {"flagpole", 4, 8, 4, 8, 0},      {"block1", 16, 8, 8, 8, 0},       {"block2", 16, 8, 8, 8, 0},
        {"vxl_text1", 304, 16, 1, 0, 0},  {"vxl_text2", 304, 16, 1, 0, 0},
    };
    for (const Limits &l : kLimits) {
        SCOPED_TRACE(l.name);
        QV::VoxelModel *model = s_registry->GetVoxelModel(l.name);
        ASSERT_NE(model, nullptr);
        const QV::Vector3Dui size = model->GetSize();
        EXPECT_LE(size.x, l.maxX);
        EXPECT_LE(size.y, l.maxY);
        EXPECT_LE(size.z, l.maxZ);
        if (l.exactY) {
            EXPECT_EQ(size.y, l.exactY);
        }
        // Any nonzero voxel value counts as solid; each model needs at least one.
        unsigned solid = 0;
        for (uint32_t i = 0; i < model->GetCount(); ++i)
            solid += model->GetVoxelByIndex(i) != 0;
        EXPECT_GT(solid, 0u);
        if (l.maxVoxels) {
            EXPECT_LE(solid, l.maxVoxels);
        }
    }
}

// The in-game screen turns the bird about (7, 5) of its model; a body far from that point would swing around it.
TEST_F(ResourceLint, BirdFramesTurnAboutTheirBody) {
    // Takes the mean position of the solid voxels in the z = 0 slice; solid columns x = 5..9 give
    // a mean x of 7. Each mean must lie within 2 of (7, 5).
    for (const char *name : {"vxl_bird1", "vxl_bird2"}) {
        SCOPED_TRACE(name);
        QV::VoxelModel *model = s_registry->GetVoxelModel(name);
        ASSERT_NE(model, nullptr);
        const QV::Vector3Dui size = model->GetSize();
        double sumX = 0.0, sumY = 0.0;
        unsigned solid = 0;
        for (unsigned y = 0; y < size.y; ++y) {
            for (unsigned x = 0; x < size.x; ++x) {
                // Only the top byte of the 32-bit voxel value decides whether it counts.
                if (model->GetVoxel(QV::Vector3Dui(x, y, 0)) >> 24) {
                    sumX += x;
                    sumY += y;
                    ++solid;
                }
            }
        }
        ASSERT_GT(solid, 0u);
        EXPECT_NEAR(sumX / solid, 7.0, 2.0);
        EXPECT_NEAR(sumY / solid, 5.0, 2.0);
    }
}

// The centre uses integer halves, so a size of 16 gives 8 and a size of 1 gives 0.
TEST_F(ResourceLint, CoinAndFlowerCentresAreSolid) {
    // The game tags these centre voxels (size / 2 on each axis) as the coin and flower centres.
    for (const char *name : {"vxl_coin", "blume1"}) {
        SCOPED_TRACE(name);
        QV::VoxelModel *model = s_registry->GetVoxelModel(name);
        ASSERT_NE(model, nullptr);
        const QV::Vector3Dui size = model->GetSize();
        const QV::Vector3Dui centre(size.x / 2, size.y / 2, size.z / 2);
        EXPECT_NE(model->GetVoxel(centre) >> 24, 0u);
    }
}

// Only names directly in the staged folder are checked; "." and ".." contain no letters and pass.
TEST_F(ResourceLint, FileNamesAreLowerCase) {
    DIR *folder = opendir(QV_STAGED_RES);
    ASSERT_NE(folder, nullptr);
    while (dirent *e = readdir(folder)) {
        const std::string name = e->d_name;
        // The cast to unsigned char keeps bytes above 127 from reaching std::isupper as negative
        // values.
        for (char c : name)
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << name;
    }
    closedir(folder);
}

} // namespace
