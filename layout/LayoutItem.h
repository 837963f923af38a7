// Layout items: the drawable elements of a layout (a picture, a text, a 3-D model, a particle effect or a group of
// other items), their custom vertices, their placement in the layout's view area and their hit tests.
#pragma once

#include "foundation/Array.h"
#include "foundation/Refcounting.h"
#include "foundation/String.h"
#include "layout/LayoutValues.h"

#include <cstdint>

namespace QV {

class Font;
class Layout;
class Layout_AnimationItem;
class Model;
class ParticleEffect_Combi;
class Texture2D;

// Base of the layout's named objects: items, animations and animation items.
class Layout_Object {
public:
    Layout_Object(const char *name, Layout *layout);
    virtual ~Layout_Object() = default;
    Layout_Object(const Layout_Object &) = delete;
    Layout_Object &operator=(const Layout_Object &) = delete;

    uint32_t GetNameHash() const { return m_nameHash; }
    Layout *GetLayout() const { return m_layout; }

protected:
    uint32_t m_nameHash;
    Layout *m_layout;
};

// One custom vertex: position (x, y, z), texture coordinate (u, v) and colour (r, g, b, a).
struct Layout_Vertex {
    Layout_Value position[3];
    Layout_Value uv[2];
    Layout_Value color[4];

    void CopyFull(const Layout_Vertex &other);
};

enum Layout_ItemFlags : uint32_t {
    Layout_ItemOpaque = 1u << 0,
    Layout_ItemCenterAnchor = 1u << 1,
    Layout_ItemFixedTextBox = 1u << 2,
    Layout_ItemAnchorScissor = 1u << 3,
    Layout_ItemLocalScissor = 1u << 4,
    Layout_ItemSpareFlag = 1u << 5,
};

// x0 <= x <= x1 and y0 <= y <= y1, both edges included.
bool PointInRect(float x, float y, const float rect[4]);

class Layout_Item : public Layout_Object {
public:
    Layout_Item(const char *name, Layout *layout);
    ~Layout_Item() override;

    void AddVertex(const Layout_Value position[3], const Layout_Value uv[2], const Layout_Value color[4]);
    // The nine-cell frame: borders l, t, r, b in texture pixels scaled by s, around the item's current size.
    void BuildGrid(float l, float t, float r, float b, float s, float uScale, float vScale);
    void AddChild(Layout_Item *child);

    void Prepare();
    void LoadResources();
    void ReleaseResources();
    void SendCommand(uint32_t command);

    // The placed position of `values`: position plus offset, aligned to the view area by the item's alignment.
    static void Place(Layout_Values &values, const Layout_Item *item, const Layout *layout);
    // The item rectangle of `values` (x0, y0, x1, y1); rotation is ignored.
    static void GetRect(const Layout_Values &values, float rect[4]);
    static bool HitTest(const Layout_Values &values, float x, float y, float *outRect, const float *adjustment);
    static bool PositionDiffers(const Layout_Values &a, const Layout_Values &b);

    // Draws the item with its current values; an animation item drives it, or it is a child of `group`.
    void Draw(Layout_AnimationItem *animationItem, Layout_Item *group);
    // Draws `values` with the one resource given. Without an item, `layout` supplies the view area.
    static void DrawShape(const Layout_Values &values, Layout_Item *item, Texture2D *texture, Font *font = nullptr,
                          Model *model = nullptr, ParticleEffect_Combi *effect = nullptr, Layout *layout = nullptr);
    static void ApplyBlendMode(uint32_t blendMode, bool premultiplied);

    bool IsGroup() const { return m_children != nullptr; }
    unsigned GetChildCount() const { return m_children ? m_children->GetCount() : 0; }
    Layout_Item *GetChild(unsigned i) const { return m_children ? m_children->Get(i) : nullptr; }
    unsigned GetVertexCount() const { return m_vertexCount; }
    unsigned GetVertexCapacity() const { return m_vertexCapacity; }
    const Layout_Vertex &GetVertex(unsigned i) const { return m_vertices[i]; }
    Texture2D *GetTexture() const { return m_texture.Get(); }
    Font *GetFont() const { return m_font.Get(); }
    Model *GetModel() const { return m_model.Get(); }
    ParticleEffect_Combi *GetParticleEffect() const { return m_particles.Get(); }

    uint32_t pictureHash = 0;
    uint32_t fontHash = 0;
    uint32_t modelHash = 0;
    uint32_t particlesHash = 0;
    uint32_t blendModeHash;
    float charWidth = -1.0f;
    uint32_t flags = 0;
    StringDyn text;
    Vector3D<float> textOffset = Vector3D<float>(0.0f, 0.0f, 0.0f);
    StringDyn url;
    Layout_Values values;
    Layout_Values restValues;
    Vector2D<float> measuredTextSize = Vector2D<float>(0.0f, 0.0f);
    StringDyn callbackText;
    uint32_t posHAlign = 0;
    uint32_t posVAlign = 0;
    uint32_t hAlign = 0;
    uint32_t vAlign = 0;
    float hitAreaOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    SmartPointer<Texture2D> m_texture;
    SmartPointer<Font> m_font;
    SmartPointer<Model> m_model;
    SmartPointer<ParticleEffect_Combi> m_particles;
    Layout_Vertex *m_vertices = nullptr;
    unsigned m_vertexCount = 0;
    unsigned m_vertexCapacity = 0;
    Array<Layout_Item *> *m_children = nullptr;
};

} // namespace QV
