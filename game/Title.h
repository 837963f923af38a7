// `Skimwing::Title`, the main menu: the parallax background and a band of voxel text that scrolls from right to
// left in its own voxel space; the pointer shoots letters out of it and the pieces fly off as debris.
#pragma once

#include "app/GameState.h"
#include "foundation/MathUtil.h"
#include "game/Debris.h"
#include "voxel/DynamicVoxel.h"
#include "voxel/VoxelSpace.h"

#include <cstdint>

namespace QV {
class VoxelModel;
}

namespace Skimwing {

class ParallaxBackground;

// A piece of the title text: spins, rises and drifts towards the viewer. Pieces come from a pool with a free list.
class TextDynamicVoxel final : public QV::DynamicVoxel {
public:
    static constexpr uint32_t Slots = 4096;
    static DebrisPool &Pool();
    static void *operator new(size_t size) noexcept;
    static void operator delete(void *p) noexcept;

    void Update() override;

    float spinSpeed = 0.0f;
    float verticalSpeed = 0.0f;
};

class Title : public QV::GameState {
public:
    static constexpr unsigned ModelCount = 6;
    static const char *const ModelNames[ModelCount];
    // The scroll position where the text starts again, and where it is rebuilt.
    static constexpr float ScrollStart = -64.0f;
    static constexpr float ScrollEnd = 308.0f;
    static constexpr float ScrollSpeed = 20.0f;

    Title();
    ~Title() override;
    bool Enter() override;
    void Leave() override;
    void Update() override;
    void Draw() override;

    bool OnTextVoxelRemoved(QV::VoxelChunk *chunk, const QV::Voxel2 &voxel, const QV::Vector3D<unsigned int> &position);

    // The text-space column a pointer at normalised x hits with the view aspect a; through int32, so positions
    // left of the space stay negative instead of wrapping.
    static int32_t CarveColumn(float scrollX, float pointerX, float aspect);
    static int32_t CarveRow(float pointerY);

    // Once per program run: the first title update opens the welcome screen.
    static void SetWelcomePending(bool pending);
    static bool IsWelcomePending();

    QV::VoxelSpace2 *GetTextSpace() const { return m_text; }
    float GetScrollX() const { return m_scroll.x; }
    void SetScrollX(float x) { m_scroll.x = x; }
    uint32_t GetPictureIndex() const { return m_picture; }

private:
    void Rebuild();
    // Whether the line about saving stands on the title: the data folder was unwritable at the start, the last save
    // during play failed, this run keeps a settings file it could not load, or it moved aside one that did not read
    // whole.
    bool HasSaveNote() const;
    // Puts that line (or nothing) into the layout.
    void ShowSaveNote();

    QV::VoxelSpace2 *m_text = nullptr;
    QV::VoxelModel *m_models[ModelCount] = {};
    ParallaxBackground *m_background = nullptr;
    QV::Vector3D<float> m_scroll{0.0f, 0.0f, 0.0f};
    uint32_t m_picture = 0;
};

} // namespace Skimwing
