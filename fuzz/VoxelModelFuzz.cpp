// Reads arbitrary bytes as a voxel model, both as a raw voxel file and as a PNG image, then walks every voxel and
// sets tags as the game does.
#include "foundation/Files.h"
#include "voxel/VoxelModel.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0xFFFFFFFFu)
        return 0;
    for (uint32_t type : {uint32_t(QV::FileType_Vox), uint32_t(QV::FileType_Png)}) {
        QV::VoxelModel model(1);
        if (!model.Load(data, unsigned(size), type))
            continue;
        const QV::Vector3Dui s = model.GetSize();
        if (uint64_t(s.x) * s.y * s.z != model.GetCount())
            __builtin_trap();
        uint32_t solid = 0;
        for (uint32_t i = 0; i < model.GetCount(); ++i)
            solid += (model.GetVoxelByIndex(i) >> 24) != 0;
        model.SetAlpha(0x20);
        uint32_t after = 0;
        for (uint32_t i = 0; i < model.GetCount(); ++i) {
            const uint32_t v = model.GetVoxelByIndex(i);
            after += (v >> 24) != 0;
            if ((v >> 24) != 0 && (v >> 24) != 0x20)
                __builtin_trap();
        }
        if (after != solid)
            __builtin_trap();
        if (model.GetCount() != 0)
            model.SetVoxelAlpha(QV::Vector3Dui(s.x - 1, s.y - 1, s.z - 1), 0x30);
    }
    return 0;
}
