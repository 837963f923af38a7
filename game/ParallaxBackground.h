// `Skimwing::ParallaxBackground`: the sky and distant scenery behind the title and the game, one texture cut into
// four horizontal bands that scroll sideways at different speeds, optionally with an additive light texture in
// front. Scrolling only shifts the bands' texture coordinates; nothing is uploaded again.
#pragma once

#include "foundation/Refcounting.h"
#include "graphics/VertexList.h"

#include <cstdint>

namespace QV {
class Resources;
class Texture2D;
} // namespace QV

namespace Skimwing {

class ParallaxBackground {
public:
    using Quads = QV::VertexList<float, 2, float, 2, float, 4, float, 0>;

    static constexpr uint32_t BandCount = 4;
    static constexpr uint32_t BandVertices = 6 * BandCount;
    static constexpr uint32_t CapVertices = 6;
    static const float BandSpeed[BandCount];
    static const float BandV[BandCount + 1]; // the bands' edges down the texture

    // With the textures "testbg" and (with light) "light" from the registry. The game uses the light, the title not.
    ParallaxBackground(QV::Resources &resources, bool withLight);
    // With textures given (either may be null: that drawing step is skipped); references are taken.
    ParallaxBackground(QV::Texture2D *background, QV::Texture2D *light, bool withLight);
    ~ParallaxBackground();
    ParallaxBackground(const ParallaxBackground &) = delete;
    ParallaxBackground &operator=(const ParallaxBackground &) = delete;

    // Every band back to its start (each new game).
    void Reset();
    // Scrolls each band by amount times its speed; offsets above 1 wrap back.
    void Update(float amount);
    // Draws at z = -43.5 in front of an identity model-view, the bands and the sky's cap above them lowered by the
    // vertical offset (at least 0), with the light overlay when asked for and present.
    void Draw(float verticalOffset, bool light);

    // Splits every triangle of the list into four at its edge midpoints, levels times.
    static bool Subdivide(Quads &list, uint32_t levels);

    float GetOffset(uint32_t band) const { return band < BandCount ? m_offsets[band] : 0.0f; }
    const Quads &GetBands() const { return m_bands; }
    // The sky above band 0: its top row stretched upwards, scrolling with band 0.
    const Quads &GetCap() const { return m_cap; }
    const Quads *GetLightQuad() const { return m_lightQuad; }

private:
    void Build(bool withLight);

    QV::SmartPointer<QV::Texture2D> m_background;
    QV::SmartPointer<QV::Texture2D> m_light;
    Quads *m_lightQuad = nullptr;
    Quads m_bands;
    float m_baseU[BandVertices];
    Quads m_cap;
    float m_capBaseU[CapVertices];
    float m_offsets[BandCount] = {0.0f, 0.0f, 0.0f, 0.0f};
};

} // namespace Skimwing
