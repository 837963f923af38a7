// The in-game screen's fixed tables: the twelve voxel models it loads with the tags their voxels carry, and what
// each "quality" setting switches on. The screen loads by these tables; the course generator gets its models here.
#pragma once

#include "game/CourseGenerator.h"

#include <cstdint>

namespace QV {
class VoxelModel;
}

namespace Skimwing {

enum GameModel : uint32_t {
    Model_BirdA,
    Model_BirdB,
    Model_Decoration2, // "blume2"
    Model_Decoration3, // "blume3"
    Model_Flower,      // "blume1"
    Model_Coin,
    Model_Flag,
    Model_Flagpole,
    Model_Mushroom,
    Model_Bomb,
    Model_Block1,
    Model_Block2,
    Model_Count
};

struct GameModelInfo {
    const char *name;
    uint8_t tag; // written into every solid voxel's alpha; 255 keeps the model's own alpha
};

// In load order.
extern const GameModelInfo GameModels[Model_Count];

// Tag kinds (the alpha byte's high four bits) and the centre tags.
enum VoxelTag : uint32_t {
    Tag_CoinCentre = 0x10,
    Tag_Coin = 0x20,
    Tag_FlowerCentre = 0x30,
    Tag_Flower = 0x40,
    Tag_Flag = 0x50,
    Tag_Flagpole = 0x60,
    Tag_Mushroom = 0x70,
    Tag_Bomb = 0x80,
    Tag_Decoration = 0x90,
    Tag_Grass = 0xA0
};

// Writes the tags of the table into loaded models (null entries are skipped), then gives the centre voxel of the
// coin tag 0x10 and that of the flower tag 0x30.
void TagGameModels(QV::VoxelModel *const models[Model_Count]);
// The course generator's view of the same models.
CourseModels CourseModelsOf(QV::VoxelModel *const models[Model_Count]);

struct QualityLevel {
    uint32_t quality;        // 0..4
    uint32_t decorationMask; // tested against the course's decoration draws
    bool lightOverlay;
    bool grass;
};

// The "quality" setting's value as a level; values above 4 and negative ones count as 4.
QualityLevel QualityFromSetting(int value);

} // namespace Skimwing
