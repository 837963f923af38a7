// The in-game screen's model tags and centres, the models the course gets, and the quality levels.
#include "game/GameTables.h"

#include "voxel/VoxelModel.h"

namespace Skimwing {

// Indexed by GameModel, so the order must match that enum. The tags are VoxelTag kinds: 144 is
// Tag_Decoration, 64 Tag_Flower, 32 Tag_Coin, and 80 to 128 the flag through bomb tags.
const GameModelInfo GameModels[Model_Count] = {
    {"vxl_bird1", 255}, {"vxl_bird2", 255}, {"blume2", 144}, {"blume3", 144}, {"blume1", 64},  {"vxl_coin", 32},
    {"flag", 80},       {"flagpole", 96},   {"pilz2", 112},  {"bomb", 128},   {"block1", 255}, {"block2", 255},
};

namespace {

// The centre is half of each axis, so a 7x7x3 model gets its tag at (3, 3, 1). A model with any
// zero axis gets no centre tag.
void TagCentre(QV::VoxelModel *model, uint8_t tag) {
    if (!model)
        return;
    const QV::Vector3Dui size = model->GetSize();
    if (size.x != 0 && size.y != 0 && size.z != 0)
        model->SetVoxelAlpha(QV::Vector3Dui(size.x / 2, size.y / 2, size.z / 2), tag);
}

} // namespace

void TagGameModels(QV::VoxelModel *const models[Model_Count]) {
    for (uint32_t i = 0; i < Model_Count; ++i)
        if (models[i] && GameModels[i].tag != 255)
            models[i]->SetAlpha(GameModels[i].tag);
    // This runs after the whole-model tags so that SetAlpha does not overwrite the centre tags.
    TagCentre(models[Model_Coin], Tag_CoinCentre);
    TagCentre(models[Model_Flower], Tag_FlowerCentre);
}

CourseModels CourseModelsOf(QV::VoxelModel *const models[Model_Count]) {
    CourseModels course;
    course.decorationEven = models[Model_Decoration2];
    course.decorationOdd = models[Model_Decoration3];
    course.flower = models[Model_Flower];
    course.coin = models[Model_Coin];
    course.flag = models[Model_Flag];
    course.flagpole = models[Model_Flagpole];
    course.mushroom = models[Model_Mushroom];
    course.bomb = models[Model_Bomb];
    course.block1 = models[Model_Block1];
    course.block2 = models[Model_Block2];
    return course;
}

QualityLevel QualityFromSetting(int value) {
    static const QualityLevel levels[5] = {
        {0, 0, false, false}, {1, 1, false, false}, {2, 1, true, false}, {3, 5, true, false}, {4, 7, true, true},
    };
    // Out-of-range values fall back to level 4, so -1 gives the full-quality level.
    return levels[value >= 0 && value <= 4 ? value : 4];
}

} // namespace Skimwing
