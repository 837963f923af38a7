// Tests of the in-game tables: what each quality level switches on, and the models' tags and centres.
#include "game/GameTables.h"

#include "tests/game/GameTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Skimwing;

// Settings 0 to 4 select their own level, while 9 and -1 fall outside that range and get level 4,
// the same as setting 4.
TEST(GameTables, QualityLevels) {
    struct Case {
        int setting;
        uint32_t quality, mask;
        bool light, grass;
    } const cases[] = {
        {0, 0, 0, false, false}, {1, 1, 1, false, false}, {2, 2, 1, true, false}, {3, 3, 5, true, false},
        {4, 4, 7, true, true},   {9, 4, 7, true, true},   {-1, 4, 7, true, true},
    };
    // Each expectation streams the setting, so a failure names the case it came from.
    for (const Case &c : cases) {
        const QualityLevel level = QualityFromSetting(c.setting);
        EXPECT_EQ(level.quality, c.quality) << c.setting;
        EXPECT_EQ(level.decorationMask, c.mask) << c.setting;
        EXPECT_EQ(level.lightOverlay, c.light) << c.setting;
        EXPECT_EQ(level.grass, c.grass) << c.setting;
    }
}

TEST(GameTables, ModelTags_AndCentres) {
    // The owned array keeps every model alive, while the raw pointer array can drop one to null.
    std::unique_ptr<QV::VoxelModel> owned[Model_Count];
    QV::VoxelModel *models[Model_Count];
    for (uint32_t i = 0; i < Model_Count; ++i) {
        // Every box is 3×5×1 with alpha 0xFF, so its centre is (1, 2, 0).
        owned[i] = GameTesting::BoxModel(3, 5, 1, 0xFF, 0x102030);
        models[i] = owned[i].get();
    }
    models[Model_Block2] = nullptr; // a missing model is skipped
    // The bird's corner alpha is changed before tagging, so the check below shows that a table tag
    // of 255 leaves it untouched.
    owned[Model_BirdA]->SetVoxel(QV::Vector3Dui(0, 0, 0), 0x7F102030u);
    TagGameModels(models);
    const QV::Vector3Dui corner(0, 0, 0), centre(1, 2, 0);
    EXPECT_EQ(owned[Model_BirdA]->GetVoxel(corner) >> 24, 0x7Fu); // 255 keeps the model's alpha
    EXPECT_EQ(owned[Model_Decoration2]->GetVoxel(corner) >> 24, 144u);
    EXPECT_EQ(owned[Model_Coin]->GetVoxel(corner) >> 24, 32u);
    EXPECT_EQ(owned[Model_Coin]->GetVoxel(centre) >> 24, 0x10u);
    EXPECT_EQ(owned[Model_Flower]->GetVoxel(corner) >> 24, 64u);
    EXPECT_EQ(owned[Model_Flower]->GetVoxel(centre) >> 24, 0x30u);
    EXPECT_EQ(owned[Model_Bomb]->GetVoxel(centre) >> 24, 128u);
    // Block2 was nulled in the pointer array, so tagging skipped it and it keeps the 0xFF from
    // BoxModel.
    EXPECT_EQ(owned[Model_Block2]->GetVoxel(corner) >> 24, 0xFFu);
    EXPECT_STREQ(GameModels[Model_Mushroom].name, "pilz2");
    const CourseModels course = CourseModelsOf(models);
    EXPECT_EQ(course.coin, models[Model_Coin]);
    EXPECT_EQ(course.decorationOdd, models[Model_Decoration3]);
    // CourseModelsOf passes a null model through as null.
    EXPECT_EQ(course.block2, nullptr);
}
