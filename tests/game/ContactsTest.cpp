// Tests of the contact rules: what each object tag does, coin streaks, checkpoints, bumps, explosions and bombs.
#include "game/Contacts.h"

#include "foundation/Settings.h"
#include "game/Debris.h"
#include "game/Statistics.h"
#include "tests/game/GameTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace Skimwing;
using QV::Vector3Dui;

namespace {

struct Effects : ContactEffects {
    std::vector<uint32_t> sounds;
    struct Shown {
        std::string text;
        QV::Vector3D<float> at;
        float size;
        bool coloured;
    };
    std::vector<Shown> texts;
    const char *checkpoint = "Checkpoint %d";

    void PlaySound(uint32_t index) override { sounds.push_back(index); }
    void ShowText(const char *text, const QV::Vector3D<float> &at, float size, const QV::Color4f *colour) override {
        texts.push_back({text, at, size, colour != nullptr});
    }
    const char *GetCheckpointText() override { return checkpoint; }
};

// The screen's wiring of the rules, around the test world.
struct Rig {
    GameTesting::World world{0, false};
    QV::VoxelSpace2 bird;
    QV::Settings settings;
    Statistics stats{&settings};
    Effects effects;
    Contacts contacts;

    Rig() {
        EXPECT_TRUE(bird.Init(Vector3Dui(16, 16, 1), Vector3Dui(16, 16, 1), 512));
        contacts.SetSpaces(&world.terrain, &world.objects, &bird, nullptr);
        contacts.SetStatistics(&stats);
        contacts.SetEffects(&effects);
        contacts.InstallCallbacks();
        stats.Reset();
        world.terrain.SetCallbacksEnabled(true);
        world.objects.SetCallbacksEnabled(true);
        bird.SetCallbacksEnabled(true);
    }
    ~Rig() {
        // The spaces go before the rules that their callbacks point to.
        world.terrain.Release();
        world.objects.Release();
        bird.Release();
    }
    // Removes one object voxel as the bird's carve would.
    void Touch(uint32_t tag, const Vector3Dui &at = Vector3Dui(40, 50, 15)) {
        world.objects.SetCallbacksEnabled(false);
        world.objects.SetVoxel((tag << 24) | 0x123456u, at);
        world.objects.SetCallbacksEnabled(true);
        world.objects.Carve(at, 0, true);
    }
};

// No piece may sit in a list twice, and every live slot of the pools belongs to a list.
void ExpectListsSound(const std::vector<QV::VoxelSpace2 *> &spaces) {
    std::set<const QV::DynamicVoxel *> seen;
    uint32_t total = 0;
    for (QV::VoxelSpace2 *space : spaces)
        for (uint32_t i = 0; i < space->GetDynamicVoxelCount(); ++i, ++total)
            ASSERT_TRUE(seen.insert(space->GetDynamicVoxel(i)).second) << "a piece listed twice";
    EXPECT_EQ(total, MyDynamicVoxel::Pool().GetLive() + BirdDieVoxel::Pool().GetLive() + BombVoxel::Pool().GetLive());
}

} // namespace

TEST(Contacts, ObjectRules_ByTag) {
    struct Case {
        const char *name;
        uint32_t tag;
        uint32_t score, coins, flowers, checkpoints, grows;
        std::vector<uint32_t> sounds;
        std::vector<std::string> texts;
        uint32_t bombs;
        bool stays; // the voxel is refused
    } const cases[] = {
        {"coin centre", 0x13, 2, 1, 0, 0, 0, {Sound_Coin}, {"1"}, 0, false},
        {"coin", 0x20, 1, 0, 0, 0, 0, {}, {}, 0, false},
        {"flower centre", 0x30, 0, 0, 1, 0, 0, {Sound_EnergyUp}, {"1"}, 0, false},
        {"flower", 0x40, 0, 0, 1, 0, 0, {Sound_EnergyUp}, {"1"}, 0, false},
        {"flag", 0x50, 1, 0, 0, 1, 0, {Sound_Checkpoint}, {"Checkpoint 1"}, 0, false},
        {"flag pole", 0x60, 0, 0, 0, 1, 0, {Sound_Checkpoint}, {"Checkpoint 1"}, 0, false},
        {"mushroom", 0x70, 0, 0, 0, 0, 1, {Sound_EnergyUp}, {"1"}, 0, false},
        {"bomb", 0x80, 0, 0, 0, 0, 0, {Sound_Explode}, {}, 1, false},
        {"decoration", 0x90, 0, 0, 0, 0, 0, {}, {}, 0, false},
        {"grass", 0xA0, 0, 0, 0, 0, 0, {}, {}, 0, false},
        {"unknown kind", 0xF0, 0, 0, 0, 0, 0, {}, {}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.Touch(c.tag);
        EXPECT_EQ(rig.world.objects.GetVoxel(Vector3Dui(40, 50, 15)) != 0, c.stays);
        EXPECT_EQ(rig.stats.GetScore(), c.score);
        EXPECT_EQ(rig.stats.GetCoins(), c.coins);
        EXPECT_EQ(rig.stats.GetFlowers(), c.flowers);
        EXPECT_EQ(rig.stats.GetCheckpoints(), c.checkpoints);
        EXPECT_EQ(rig.stats.GetGrowCount(), c.grows);
        EXPECT_EQ(rig.effects.sounds, c.sounds);
        std::vector<std::string> texts;
        for (const auto &t : rig.effects.texts)
            texts.push_back(t.text);
        EXPECT_EQ(texts, c.texts);
        uint32_t bombs = 0;
        for (uint32_t i = 0; i < rig.world.objects.GetDynamicVoxelCount(); ++i)
            bombs += dynamic_cast<BombVoxel *>(rig.world.objects.GetDynamicVoxel(i)) != nullptr;
        EXPECT_EQ(bombs, c.bombs);
        EXPECT_EQ(rig.world.objects.GetDynamicVoxelCount(), c.bombs); // first removal: odd counter, no debris
    }
}

TEST(Contacts, CoinCentre_TextsAndStreak) {
    Rig rig;
    rig.Touch(0x11, Vector3Dui(40, 50, 15));
    rig.Touch(0x12, Vector3Dui(60, 50, 15));
    ASSERT_EQ(rig.effects.texts.size(), 3u);
    EXPECT_EQ(rig.effects.texts[0].text, "1");
    EXPECT_EQ(rig.effects.texts[0].at.y, 54.0f); // above the coin
    EXPECT_EQ(rig.effects.texts[2].text, "+ 2");
    EXPECT_EQ(rig.effects.texts[2].size, 0.5f);
    EXPECT_EQ(rig.stats.GetScore(), 2u + 3u);
    EXPECT_EQ(rig.effects.sounds.size(), 1u); // the coin sound cools down for 0.1 s
    // The second removal throws debris: the counter's parity decides.
    EXPECT_EQ(rig.world.objects.GetDynamicVoxelCount(), 1u);
}

TEST(Contacts, Checkpoint_CooldownAndLocaleFormat) {
    Rig rig;
    rig.effects.checkpoint = "Checkpoint %s"; // a broken translation is shown as it is
    rig.Touch(0x50);
    rig.Touch(0x60, Vector3Dui(41, 50, 15)); // the pole within 2 s counts nothing more
    EXPECT_EQ(rig.stats.GetCheckpoints(), 1u);
    ASSERT_EQ(rig.effects.texts.size(), 1u);
    EXPECT_EQ(rig.effects.texts[0].text, "Checkpoint %s");
    rig.contacts.UpdateCooldowns(2.0f);
    rig.Touch(0x60, Vector3Dui(42, 50, 15));
    EXPECT_EQ(rig.stats.GetCheckpoints(), 2u);
}

TEST(Contacts, Terrain_BumpsOncePerCooldownAndKeepsTheFloorRow) {
    Rig rig;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 10; x < 14; ++x)
            rig.world.terrain.SetVoxel(0xFF00FF00u, Vector3Dui(x, y, 4));
    rig.world.terrain.SetCallbacksEnabled(true);
    rig.world.terrain.Carve(Vector3Dui(11, 1, 4), 3, false);
    EXPECT_FLOAT_EQ(rig.stats.GetEnergy(), 0.94f);
    EXPECT_EQ(rig.effects.sounds, std::vector<uint32_t>{Sound_Bump});
    for (uint32_t x = 10; x < 14; ++x) {
        EXPECT_NE(rig.world.terrain.GetVoxel(Vector3Dui(x, 0, 4)), 0u);
        EXPECT_EQ(rig.world.terrain.GetVoxel(Vector3Dui(x, 1, 4)), 0u);
    }
    EXPECT_EQ(rig.world.terrain.GetDynamicVoxelCount(), 12u); // one piece per removed voxel
    EXPECT_EQ(rig.contacts.GetTerrainRemovals(), 16u);
    // Growing, a bump costs nothing.
    rig.stats.Grow();
    rig.contacts.UpdateCooldowns(1.0f);
    rig.world.terrain.SetVoxel(0xFF00FF00u, Vector3Dui(20, 5, 4));
    rig.world.terrain.Carve(Vector3Dui(20, 5, 4), 0, true);
    EXPECT_FLOAT_EQ(rig.stats.GetEnergy(), 0.94f);
}

TEST(Contacts, SoundCooldowns) {
    Contacts contacts;
    EXPECT_TRUE(contacts.PlaySoundCooled(Sound_Coin, 0.1f));
    EXPECT_FALSE(contacts.PlaySoundCooled(Sound_Coin, 0.1f));
    contacts.UpdateCooldowns(0.1f);
    EXPECT_TRUE(contacts.PlaySoundCooled(Sound_Coin, 0.1f));
    EXPECT_TRUE(contacts.PlaySoundCooled(Sound_Flap, 0.0f));
    EXPECT_TRUE(contacts.PlaySoundCooled(Sound_Flap, 0.0f)); // a cooldown of 0 never blocks
    EXPECT_FALSE(contacts.PlaySoundCooled(Sound_Count, 0.0f));
    contacts.UpdateCooldowns(5.0f);
    EXPECT_LT(contacts.GetCooldown(Sound_Die), -5.0f); // they go on falling below 0
}

// The bird explodes into one piece per voxel; the piece at its centre flies without NaN.
TEST(Contacts, BirdExplosion_PiecesFlyFinite) {
    Rig rig;
    rig.bird.SetCallbacksEnabled(false);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            rig.bird.SetVoxel(0xFF0000FFu, Vector3Dui(x, y, 0));
    rig.bird.SetCallbacksEnabled(true);
    rig.bird.RemoveAll();
    ASSERT_EQ(rig.bird.GetDynamicVoxelCount(), 256u);
    for (int frame = 0; frame < 30; ++frame)
        rig.contacts.UpdateDebris(1.0f / 60.0f);
    for (uint32_t i = 0; i < rig.bird.GetDynamicVoxelCount(); ++i) {
        const auto *piece = static_cast<BirdDieVoxel *>(rig.bird.GetDynamicVoxel(i));
        ASSERT_TRUE(std::isfinite(piece->position.x) && std::isfinite(piece->position.y) &&
                    std::isfinite(piece->position.z));
        ASSERT_TRUE(std::isfinite(piece->axis.x) && std::isfinite(piece->angle));
    }
    EXPECT_EQ(Normalise(QV::Vector3D<float>(0, 0, 0)).x, 0.0f);
}

// A bomb set off in a solid hill: its shards blast for a second of frames; no piece may be listed twice.
TEST(Contacts, BombBlastInSolidTerrain_KeepsListsSound) {
    Rig rig;
    rig.world.terrain.SetCallbacksEnabled(false);
    for (uint32_t z = 0; z < 8; ++z)
        for (uint32_t y = 0; y < 48; ++y)
            for (uint32_t x = 0; x < 80; ++x)
                rig.world.terrain.SetVoxel(0xFF336699u, Vector3Dui(x, y, z));
    rig.world.terrain.SetCallbacksEnabled(true);
    // A bomb of 8 x 8 x 8 voxels; the bird carves it all at once and 512 shards fly out through the hill.
    for (uint32_t z = 8; z < 16; ++z)
        for (uint32_t y = 58; y < 66; ++y)
            for (uint32_t x = 99; x < 107; ++x) {
                rig.world.objects.SetCallbacksEnabled(false);
                rig.world.objects.SetVoxel(0x80202020u, Vector3Dui(x, y, z));
            }
    rig.world.objects.SetCallbacksEnabled(true);
    rig.world.objects.Carve(Vector3Dui(102, 62, 12), 4, false);
    EXPECT_EQ(rig.world.objects.GetDynamicVoxelCount(), 512u);
    EXPECT_EQ(rig.effects.sounds, std::vector<uint32_t>{Sound_Explode});
    const float energy = rig.stats.GetEnergy();
    uint32_t holes = 0;
    // Frames at the longest step the frame loop passes (0.05 s): the shards cut the most terrain per frame.
    for (int frame = 0; frame < 60; ++frame) {
        rig.contacts.UpdateDebris(0.05f);
        ExpectListsSound({&rig.world.terrain, &rig.world.objects, &rig.bird});
        if (testing::Test::HasFatalFailure())
            return;
    }
    for (uint32_t z = 0; z < 8; ++z)
        for (uint32_t y = 1; y < 48; ++y)
            for (uint32_t x = 0; x < 80; ++x)
                holes += rig.world.terrain.GetVoxel(Vector3Dui(x, y, z)) == 0;
    EXPECT_GT(holes, 100u);
    EXPECT_EQ(rig.stats.GetEnergy(), energy); // a blast costs no energy
    // Far more debris than one ring holds was thrown meanwhile.
    EXPECT_GT(rig.contacts.GetTerrainRemovals(), 2u * MyDynamicVoxel::Slots);
    EXPECT_FALSE(rig.stats.IsBlasting());
}

// A blast clears decorations and grass but leaves pickups for the bird, and throws debris for every second
// terrain voxel only.
TEST(Contacts, Blast_ClearsDecorationsOnly) {
    Rig rig;
    rig.world.objects.SetCallbacksEnabled(false);
    for (uint32_t z = 0; z < 16; ++z) {
        rig.world.objects.SetVoxel(0x20FFFF00u, Vector3Dui(40, 41, z)); // coin
        rig.world.objects.SetVoxel(0x9000FF00u, Vector3Dui(41, 41, z)); // decoration
        rig.world.objects.SetVoxel(0xA000FF00u, Vector3Dui(42, 41, z)); // grass
    }
    rig.world.objects.SetCallbacksEnabled(true);
    rig.world.terrain.SetCallbacksEnabled(false);
    for (uint32_t z = 0; z < 8; ++z)
        for (uint32_t y = 8; y < 12; ++y)
            for (uint32_t x = 8; x < 12; ++x)
                rig.world.terrain.SetVoxel(0xFF336699u, Vector3Dui(x, y, z));
    rig.world.terrain.SetCallbacksEnabled(true);
    QV::GlobalRandom.Seed(12345);
    for (int i = 0; i < 40; ++i)
        rig.contacts.Blast(QV::Vector3D<float>(40.5f, 40.5f, 8.0f)); // terrain (10, 10), objects (40, 41)
    uint32_t coins = 0, decorations = 0, grass = 0;
    for (uint32_t z = 0; z < 16; ++z) {
        coins += rig.world.objects.GetVoxel(Vector3Dui(40, 41, z)) != 0;
        decorations += rig.world.objects.GetVoxel(Vector3Dui(41, 41, z)) != 0;
        grass += rig.world.objects.GetVoxel(Vector3Dui(42, 41, z)) != 0;
    }
    EXPECT_EQ(coins, 16u);
    EXPECT_LT(decorations, 16u);
    EXPECT_LT(grass, 16u);
    EXPECT_EQ(rig.stats.GetScore(), 0u);
    const uint32_t removed = rig.contacts.GetTerrainRemovals();
    EXPECT_GT(removed, 0u);
    EXPECT_EQ(rig.world.terrain.GetDynamicVoxelCount(), removed / 2);
    EXPECT_EQ(rig.stats.GetEnergy(), 1.0f);
    EXPECT_TRUE(rig.effects.sounds.empty());
}

TEST(Contacts, DebrisPool_FreeListAndFullRing) {
    DebrisPool pool(24, 3);
    void *a = pool.Take();
    void *b = pool.Take();
    void *c = pool.Take();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(pool.Take(), nullptr); // every slot live: the new piece is dropped
    pool.Give(b);
    pool.Give(b); // a second delete of the same slot changes nothing
    pool.Give(static_cast<char *>(a) + 1);
    int foreign;
    pool.Give(&foreign);
    EXPECT_EQ(pool.GetLive(), 2u);
    EXPECT_EQ(pool.Take(), b);
    EXPECT_EQ(pool.Take(), nullptr);

    // The game's classes drop pieces when their ring is full.
    std::vector<MyDynamicVoxel *> pieces;
    const uint32_t before = MyDynamicVoxel::Pool().GetLive();
    for (uint32_t i = before; i < MyDynamicVoxel::Slots; ++i)
        pieces.push_back(new MyDynamicVoxel);
    EXPECT_EQ(new MyDynamicVoxel, nullptr);
    delete pieces.back();
    pieces.pop_back();
    MyDynamicVoxel *again = new MyDynamicVoxel;
    EXPECT_NE(again, nullptr);
    pieces.push_back(again);
    for (MyDynamicVoxel *p : pieces)
        delete p;
    EXPECT_EQ(MyDynamicVoxel::Pool().GetLive(), before);
}
