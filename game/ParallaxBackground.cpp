// The parallax background: four bands of one texture scrolled at their speeds, and the additive light.
#include "game/ParallaxBackground.h"

#include "assets/Resources.h"
#include "graphics/Ral.h"
#include "graphics/RalMatrix.h"
#include "graphics/Texture.h"

#include <cstdlib>
#include <cstring>

namespace Skimwing {

const float ParallaxBackground::BandSpeed[BandCount] = {1.0f, 0.75f, 0.5f, 1.0f};
const float ParallaxBackground::BandV[BandCount + 1] = {0.0f, 0.3569079f, 0.6332237f, 0.9210526f, 1.0f};

namespace {

const float Width = 48.0f;
const float Height = 32.0f;
const float Shrink = 0.8f;
const float Depth = -43.5f;

float TexCoordU(const ParallaxBackground::Quads &list, uint32_t i) {
    return list.GetTexCoord(i).x;
}

} // namespace

ParallaxBackground::ParallaxBackground(QV::Resources &resources, bool withLight) {
    m_background.Set(resources.GetTexture("testbg"));
    if (withLight)
        m_light.Set(resources.GetTexture("light"));
    Build(withLight);
}

ParallaxBackground::ParallaxBackground(QV::Texture2D *background, QV::Texture2D *light, bool withLight) {
    m_background.Set(background);
    if (withLight)
        m_light.Set(light);
    Build(withLight);
}

ParallaxBackground::~ParallaxBackground() {
    delete m_lightQuad;
}

void ParallaxBackground::Build(bool withLight) {
    const QV::Color4f white(1.0f, 1.0f, 1.0f, 1.0f);
    const float x = Width * Shrink; // 38.4
    if (withLight) {
        m_lightQuad = new Quads();
        if (m_lightQuad->Allocate(6))
            QV::AddRectVertices(*m_lightQuad, -x, Height * Shrink, x, -Height * Shrink, 0.0f, 0.0f, 1.0f, 1.0f,
                                QV::Color4f(1.0f, 1.0f, 1.0f, 0.45f));
    }
    // The texture repeats vertically too (one wrap setting serves both directions), so at the sky's top edge (v = 0)
    // the bilinear filter would blend in the ground's last row and draw a seam across the sky, and the ground's
    // bottom edge would take in the sky. The two outer edges keep half a texel inside the image.
    float edgeInset = 0.0f;
    if (m_background.Get() && m_background->GetSize().y > 0)
        edgeInset = 0.5f / float(m_background->GetSize().y);
    // The four bands share the full height +-k in proportion to their heights in the texture.
    const float k = Width / 2.1f;
    if (m_bands.Allocate(BandVertices))
        for (uint32_t b = 0; b < BandCount; ++b) {
            const float vTop = b == 0 ? BandV[0] + edgeInset : BandV[b];
            const float vBottom = b + 1 == BandCount ? BandV[BandCount] - edgeInset : BandV[b + 1];
            QV::AddRectVertices(m_bands, -x, k - BandV[b] * 2.0f * k, x, k - BandV[b + 1] * 2.0f * k, 0.1f, vTop, 0.9f,
                                vBottom, white);
        }
    for (uint32_t i = 0; i < BandVertices; ++i)
        m_baseU[i] = i < m_bands.GetVertexCount() ? TexCoordU(m_bands, i) : 0.0f;
    // While the camera is high the bands are lowered and leave a strip of the window above them. The light overlay,
    // drawn before the opaque bands, would brighten only that strip and draw a hard line at the bands' top edge.
    // A cap as tall as all the bands continues the sky's top row upwards and scrolls with band 0, so the strip shows
    // the sky as the bands do.
    if (m_cap.Allocate(CapVertices))
        QV::AddRectVertices(m_cap, -x, 3.0f * k, x, k, 0.1f, BandV[0] + edgeInset, 0.9f, BandV[0] + edgeInset, white);
    for (uint32_t i = 0; i < CapVertices; ++i)
        m_capBaseU[i] = i < m_cap.GetVertexCount() ? TexCoordU(m_cap, i) : 0.0f;
    Subdivide(m_bands, 0);
    Reset();
}

void ParallaxBackground::Reset() {
    for (float &offset : m_offsets)
        offset = 0.0f;
}

void ParallaxBackground::Update(float amount) {
    for (uint32_t b = 0; b < BandCount; ++b) {
        m_offsets[b] += amount * BandSpeed[b];
        // Only values above 1 wrap: an offset of exactly 1 stays.
        while (m_offsets[b] > 1.0f)
            m_offsets[b] -= 1.0f;
    }
}

void ParallaxBackground::Draw(float verticalOffset, bool light) {
    using namespace QV::RAL;
    SetMatrixMode(MatrixMode::ModelView);
    LoadIdentity();
    Translate(0.0f, 0.0f, Depth);
    if (light && m_light.Get() && m_lightQuad && m_lightQuad->GetVertexCount() != 0) {
        Enable(Capability::Blend);
        SetBlendFunc(BlendFactor::SrcAlpha, BlendFactor::One);
        m_light->Bind();
        m_lightQuad->Bind();
        m_lightQuad->Draw();
    }
    Enable(Capability::DepthTest);
    Disable(Capability::Blend);
    Translate(0.0f, verticalOffset > 0.0f ? -verticalOffset : 0.0f, 0.0f);
    // The texture repeats horizontally: the first coordinate is the base plus the band's offset.
    unsigned char *data = m_bands.GetData();
    const uint32_t count = m_bands.GetVertexCount() < BandVertices ? m_bands.GetVertexCount() : BandVertices;
    for (uint32_t i = 0; i < count; ++i) {
        const float u = m_baseU[i] + m_offsets[i / 6];
        std::memcpy(data + size_t(i) * Quads::Stride + Quads::TexCoordOffset, &u, sizeof(u));
    }
    if (count == 0)
        return;
    if (m_background.Get())
        m_background->Bind();
    m_bands.Bind();
    m_bands.Draw();
    const uint32_t capCount = m_cap.GetVertexCount() < CapVertices ? m_cap.GetVertexCount() : CapVertices;
    if (capCount == 0)
        return;
    data = m_cap.GetData();
    for (uint32_t i = 0; i < capCount; ++i) {
        const float u = m_capBaseU[i] + m_offsets[0];
        std::memcpy(data + size_t(i) * Quads::Stride + Quads::TexCoordOffset, &u, sizeof(u));
    }
    m_cap.Bind();
    m_cap.Draw();
}

bool ParallaxBackground::Subdivide(Quads &list, uint32_t levels) {
    // One vertex as floats: position x, y; texture u, v; colour r, g, b, a.
    constexpr uint32_t Floats = Quads::Stride / sizeof(float);
    static_assert(Floats == 8, "position 2, texture 2, colour 4");
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t triangles = list.GetVertexCount() / 3;
        const size_t bytes = size_t(triangles) * 3 * Quads::Stride;
        if (bytes == 0)
            return true;
        float *old = static_cast<float *>(malloc(bytes));
        if (!old)
            return false;
        std::memcpy(old, list.GetData(), bytes);
        list.Reset();
        if (!list.Allocate(triangles * 12)) {
            free(old);
            return false;
        }
        auto add = [&list](const float *v) {
            list.AddVertex(QV::Vector3D<float>(v[0], v[1], 0.0f), QV::Vector2D<float>(v[2], v[3]),
                           QV::Color4f(v[4], v[5], v[6], v[7]));
        };
        for (uint32_t t = 0; t < triangles; ++t) {
            const float *a = old + size_t(t) * 3 * Floats;
            const float *b = a + Floats;
            const float *c = b + Floats;
            float ab[Floats], bc[Floats], ca[Floats];
            for (uint32_t f = 0; f < Floats; ++f) {
                ab[f] = 0.5f * (a[f] + b[f]);
                bc[f] = 0.5f * (b[f] + c[f]);
                ca[f] = 0.5f * (c[f] + a[f]);
            }
            const float *corners[4][3] = {{a, ab, ca}, {ab, b, bc}, {ca, bc, c}, {ab, bc, ca}};
            for (const auto &triangle : corners)
                for (const float *v : triangle)
                    add(v);
        }
        free(old);
    }
    return true;
}

} // namespace Skimwing
