// The in-game world without a window, for the game's tests: the terrain and object spaces at the screen's sizes,
// small hand-made models carrying the game's tags, two opaque colour strips and a course generator wired to them.
#pragma once

#include "foundation/Color4b.h"
#include "game/CourseGenerator.h"
#include "voxel/VoxelModel.h"
#include "voxel/VoxelSpace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace GameTesting {

// A box model whose solid voxels all carry one colour; the tag goes into the alpha byte.
inline std::unique_ptr<QV::VoxelModel> BoxModel(uint32_t w, uint32_t h, uint32_t d, uint8_t tag, uint32_t rgb) {
    auto model = std::make_unique<QV::VoxelModel>(0);
    EXPECT_TRUE(model->Resize(QV::Vector3Dui(w, h, d)));
    for (uint32_t z = 0; z < d; ++z)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                model->SetVoxel(QV::Vector3Dui(x, y, z), (uint32_t(tag) << 24) | (rgb & 0xFFFFFFu));
    return model;
}

struct World {
    QV::VoxelSpace2 terrain;
    QV::VoxelSpace2 objects;
    std::vector<QV::Color4b> hill, tunnel;
    std::unique_ptr<QV::VoxelModel> decorationEven, decorationOdd, flower, coin, flag, flagpole, mushroom, bomb, block1,
        block2;
    Skimwing::CourseGenerator course;

    explicit World(uint32_t decorationMask = 7, bool grass = true) {
        EXPECT_TRUE(terrain.Init(QV::Vector3Dui(80, 48, 8), QV::Vector3Dui(16, 16, 8), 512));
        terrain.SetFlags(16);
        EXPECT_TRUE(objects.Init(QV::Vector3Dui(320, 112, 16), QV::Vector3Dui(16, 16, 16), 512));
        for (uint32_t i = 0; i < 256; ++i) {
            hill.push_back(QV::Color4b{uint8_t(i), 200, 40, 255});
            tunnel.push_back(QV::Color4b{90, uint8_t(i), 60, 255});
        }
        decorationEven = BoxModel(1, 2, 1, 0x90, 0x00FF00);
        decorationOdd = BoxModel(1, 3, 1, 0x90, 0x00EE00);
        flower = BoxModel(1, 1, 1, 0x40, 0x0000FF);
        coin = BoxModel(3, 3, 1, 0x20, 0x00FFFF); // a flat coin: its centre (1, 1, 0) lies in the carved row z = 15
        flag = BoxModel(2, 2, 1, 0x50, 0xFF0000);
        flagpole = BoxModel(1, 4, 1, 0x60, 0x808080);
        mushroom = BoxModel(1, 1, 1, 0x70, 0xFF00FF);
        bomb = BoxModel(2, 2, 2, 0x80, 0x202020);
        block1 = BoxModel(1, 1, 1, 0xFF, 0x404040); // one voxel at z = 0: the tunnel blocks stay out of z >= 1
        block2 = BoxModel(1, 1, 1, 0xFF, 0x505050);
        Skimwing::CourseModels models;
        models.decorationEven = decorationEven.get();
        models.decorationOdd = decorationOdd.get();
        models.flower = flower.get();
        models.coin = coin.get();
        models.flag = flag.get();
        models.flagpole = flagpole.get();
        models.mushroom = mushroom.get();
        models.bomb = bomb.get();
        models.block1 = block1.get();
        models.block2 = block2.get();
        course.SetModels(models);
        course.SetSpaces(&terrain, &objects);
        course.SetColourStrips(hill.data(), tunnel.data());
        course.SetQuality(decorationMask, grass);
    }

    void NewRun(uint32_t difficulty) {
        terrain.Clear();
        objects.Clear();
        course.NewRun(difficulty);
        EXPECT_TRUE(course.NextSegments());
    }

    // What the screen does when the camera has passed one segment.
    void Scroll() {
        terrain.ShiftChunksLeft(true);
        for (int i = 0; i < 4; ++i)
            objects.ShiftChunksLeft(true);
        EXPECT_TRUE(course.NextSegments());
    }
};

} // namespace GameTesting
