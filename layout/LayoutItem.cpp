// Layout items: their vertices and grids, placement in the view area, hit areas and their assets.
#include "layout/LayoutItem.h"

#include "assets/Resources.h"
#include "graphics/Font.h"
#include "graphics/Model.h"
#include "graphics/ParticleEffectCombi.h"
#include "graphics/Texture.h"
#include "layout/Layout.h"

#include <cmath>

namespace QV {

namespace {

// Vertex storage grows in steps of 12 vertices. Growth is checked only once per step, one vertex
// before the array is full, so a write never runs past the end.
constexpr unsigned kVertexStep = 12;

// Carries a placed position into the frame of a parent: from the parent's top-left corner, scaled and turned the
// opposite way to the parent's own quad.
void CarryIntoParent(Vector3D<float> &placed, const Layout_Values &parent) {
    // Rotation is in degrees and is turned into radians here. Example at 90 degrees with scale 1,
    // parent placed at (100, 100) and anchor 0: a child at (10, 0) lands at (100, 90).
    const float s = parent.scale.value;
    const double r = double(parent.rotation.value) * 3.14159265358979323846 / 180.0;
    const float c = float(std::cos(r));
    const float sn = float(std::sin(r));
    // The origin is the parent's placed point minus its scaled anchor; z is only scaled and
    // offset, never rotated.
    const float ox = parent.placed.x - parent.anchor[0].value * s;
    const float oy = parent.placed.y - parent.anchor[1].value * s;
    const float oz = parent.placed.z - parent.anchor[2].value * s;
    const float x = placed.x, y = placed.y, z = placed.z;
    placed.x = ox + s * (x * c + y * sn);
    placed.y = oy + s * (-x * sn + y * c);
    placed.z = oz + s * z;
}

} // namespace

// Only the hash of the name is kept, so the name text cannot be read back from the object.
Layout_Object::Layout_Object(const char *name, Layout *layout) : m_nameHash(StringHash(name)), m_layout(layout) {}

void Layout_Vertex::CopyFull(const Layout_Vertex &other) {
    for (int i = 0; i < 3; ++i)
        position[i].CopyFull(other.position[i]);
    for (int i = 0; i < 2; ++i)
        uv[i].CopyFull(other.uv[i]);
    for (int i = 0; i < 4; ++i)
        color[i].CopyFull(other.color[i]);
}

// A rectangle whose x0 > x1 or y0 > y1 contains no point.
bool PointInRect(float x, float y, const float rect[4]) {
    return rect[0] <= x && x <= rect[2] && rect[1] <= y && y <= rect[3];
}

// Until a blend mode is set, it is the hash of "normal".
Layout_Item::Layout_Item(const char *name, Layout *layout)
    : Layout_Object(name, layout), blendModeHash(StringHash("normal")) {}

// The destructor frees the vertex storage and the child list container.
Layout_Item::~Layout_Item() {
    delete[] m_vertices;
    delete m_children;
}

void Layout_Item::AddVertex(const Layout_Value position[3], const Layout_Value uv[2], const Layout_Value color[4]) {
    // Example of the steps: at count 0 the capacity becomes 12. At count 11 it becomes (12/12 + 1)
    // * 12 = 24. At count 23 it becomes 36, which is then raised to 48 by the doubling. At count
    // 47 it becomes 60, raised to 96. At count 35 the step size is 48, which does not exceed the
    // capacity, so nothing changes.
    if (m_vertexCount == 0 || (m_vertexCount + 1) % kVertexStep == 0) {
        unsigned capacity = ((m_vertexCount + 1) / kVertexStep + 1) * kVertexStep;
        if (capacity > m_vertexCapacity) {
            // Past the first steps the storage at least doubles, so that many vertices are not copied over and
            // over. The two first capacities (12, then 24) stay as they are.
            if (m_vertexCapacity >= 2 * kVertexStep && capacity < m_vertexCapacity * 2)
                capacity = m_vertexCapacity * 2;
            // The new array is default-constructed, and only the vertices already in use are
            // copied into it with CopyFull.
            Layout_Vertex *grown = new Layout_Vertex[capacity];
            for (unsigned i = 0; i < m_vertexCount; ++i)
                grown[i].CopyFull(m_vertices[i]);
            delete[] m_vertices;
            m_vertices = grown;
            m_vertexCapacity = capacity;
        }
    }
    Layout_Vertex &v = m_vertices[m_vertexCount++];
    for (int i = 0; i < 3; ++i)
        v.position[i].CopyFull(position[i]);
    for (int i = 0; i < 2; ++i)
        v.uv[i].CopyFull(uv[i]);
    for (int i = 0; i < 4; ++i)
        v.color[i].CopyFull(color[i]);
}

// The frame appends 9 cells of 6 vertices each, 54 in all, after any vertices already present. All
// of them are opaque white with z = 0. The u and v edges come from the borders times uScale and
// vScale; for example, l = 16 with uScale = 1/64 puts the inner left u at 0.25.
void Layout_Item::BuildGrid(float l, float t, float r, float b, float s, float uScale, float vScale) {
    const float W = values.size[0].value + l + r;
    const float H = values.size[1].value + t + b;
    const float L = l * s;
    const float T = t * s;
    const float xs[4] = {0.0f, L, W - 2.0f * L, W - L};
    const float ys[4] = {0.0f, T, H - 2.0f * T, H - T};
    const float us[4] = {0.0f, l * uScale, 1.0f - r * uScale, 1.0f};
    const float vs[4] = {0.0f, t * vScale, 1.0f - b * vScale, 1.0f};
    const Layout_Value white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Two triangles: (top-left, bottom-left, top-right) and (top-right, bottom-left, bottom-right).
            static constexpr int kCorners[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}};
            for (const auto &corner : kCorners) {
                const int cx = col + corner[0];
                const int cy = row + corner[1];
                const Layout_Value position[3] = {xs[cx], ys[cy], 0.0f};
                const Layout_Value uv[2] = {us[cx], vs[cy]};
                AddVertex(position, uv, white);
            }
        }
    }
}

// The child list is created on the first child. From then on, IsGroup reports true.
void Layout_Item::AddChild(Layout_Item *child) {
    if (!m_children)
        m_children = new Array<Layout_Item *>;
    m_children->Add(child);
}

// Only one kind of resource is loaded, in this priority: picture, then font, then model, then
// particles. A later hash is ignored when an earlier one is set.
void Layout_Item::Prepare() {
    Resources *resources = Resources::Instance();
    if (pictureHash != 0) {
        m_texture.Set(resources->Get<Texture2D>(pictureHash));
        if (Texture2D *texture = m_texture.Get()) {
            const Vector3D<unsigned int> &size = texture->GetSize();
            // A size given in the layout wins. Only an item without one takes the texture's size.
            if (!values.HasSize()) {
                values.size[0].value = float(size.x);
                values.size[1].value = float(size.y);
                values.size[2].value = float(size.z);
                values.Set(Layout_Size);
            }
            // The centre anchor uses the size after it may have been filled from the texture.
            // Without a loaded texture, the anchor stays as it was.
            if (flags & Layout_ItemCenterAnchor)
                for (int i = 0; i < 3; ++i)
                    values.anchor[i].value = values.size[i].value * 0.5f;
        }
    } else if (fontHash != 0) {
        m_font.Set(resources->Get<Font>(fontHash));
        if (m_font)
            m_font->SetDrawScale(1.0f);
    } else if (modelHash != 0) {
        m_model.Set(resources->Get<Model>(modelHash));
    } else if (particlesHash != 0) {
        m_particles.Set(resources->Get<ParticleEffect_Combi>(particlesHash));
    }
    // The rest snapshot is taken last, so it includes the size and anchor filled in above.
    restValues = values;
}

// This uses the same priority as Prepare, but it leaves values, restValues and the font's draw
// scale untouched.
void Layout_Item::LoadResources() {
    Resources *resources = Resources::Instance();
    if (pictureHash != 0)
        m_texture.Set(resources->Get<Texture2D>(pictureHash));
    else if (fontHash != 0)
        m_font.Set(resources->Get<Font>(fontHash));
    else if (modelHash != 0)
        m_model.Set(resources->Get<Model>(modelHash));
    else if (particlesHash != 0)
        m_particles.Set(resources->Get<ParticleEffect_Combi>(particlesHash));
}

void Layout_Item::ReleaseResources() {
    m_texture.Set(nullptr);
    m_font.Set(nullptr);
    m_model.Set(nullptr);
    m_particles.Set(nullptr);
}

// Only items with a loaded particle effect react. Any other item, and any unknown command, is
// ignored.
void Layout_Item::SendCommand(uint32_t command) {
    ParticleEffect_Combi *effect = m_particles.Get();
    if (!effect)
        return;
    switch (command) {
    case StringHash("!spawn"):
        effect->Trigger();
        break;
    case StringHash("!reset"):
        effect->Restart();
        break;
    case StringHash("!enable"):
        effect->SetEmitting(true);
        break;
    case StringHash("!disable"):
        effect->SetEmitting(false);
        break;
    default:
        break;
    }
}

// The view area is read as (x0, y0, x1, y1). Example: with a view of {0, 0, 800, 600}, a "center"
// horizontal alignment and a position of 10 with offset 0, the item is placed at x = 410. Any
// non-zero alignment other than right or center uses the left or top edge. Without an item or a
// layout, the result is position plus offset only.
void Layout_Item::Place(Layout_Values &v, const Layout_Item *item, const Layout *layout) {
    v.placed.x = v.position[0].value + v.offset[0].value;
    v.placed.y = v.position[1].value + v.offset[1].value;
    v.placed.z = v.position[2].value + v.offset[2].value;
    if (!item || !layout)
        return;
    const float *view = layout->GetViewArea();
    if (item->posHAlign != 0) {
        if (item->posHAlign == StringHash("right"))
            v.placed.x += view[2];
        else if (item->posHAlign == StringHash("center"))
            v.placed.x += view[0] + (view[2] - view[0]) * 0.5f;
        else
            v.placed.x += view[0];
    }
    if (item->posVAlign != 0) {
        if (item->posVAlign == StringHash("bottom"))
            v.placed.y += view[3];
        else if (item->posVAlign == StringHash("center"))
            v.placed.y += view[1] + (view[3] - view[1]) * 0.5f;
        else
            v.placed.y += view[1];
    }
}

// A negative partial[0] means the whole item. Example: placed at (100, 50) with anchor (20, 10),
// scale 2 and size (40, 30), the rectangle is {60, 30, 140, 90}.
void Layout_Item::GetRect(const Layout_Values &v, float rect[4]) {
    const float s = v.scale.value;
    const float x0 = v.placed.x - v.anchor[0].value * s;
    const float y0 = v.placed.y - v.anchor[1].value * s;
    if (v.partial[0].value < 0.0f) {
        rect[0] = x0;
        rect[1] = y0;
        rect[2] = x0 + v.size[0].value * s;
        rect[3] = y0 + v.size[1].value * s;
        return;
    }
    // The partial offset is not scaled here, unlike in drawing; both agree at scale 1.
    rect[0] = x0 + v.partial[0].value;
    rect[1] = y0 + v.partial[1].value;
    rect[2] = rect[0] + (v.partial[2].value - v.partial[0].value) * s;
    rect[3] = rect[1] + (v.partial[3].value - v.partial[1].value) * s;
}

// An item at alpha 0 or below is never hit. The adjustment is added edge by edge to (x0, y0, x1,
// y1), and outRect is written only on a hit.
bool Layout_Item::HitTest(const Layout_Values &v, float x, float y, float *outRect, const float *adjustment) {
    if (v.alpha.value <= 0.0f)
        return false;
    float rect[4];
    GetRect(v, rect);
    if (adjustment)
        for (int i = 0; i < 4; ++i)
            rect[i] += adjustment[i];
    if (!PointInRect(x, y, rect))
        return false;
    if (outRect)
        for (int i = 0; i < 4; ++i)
            outRect[i] = rect[i];
    return true;
}

// Only position is compared; offset and the placed point play no part.
bool Layout_Item::PositionDiffers(const Layout_Values &a, const Layout_Values &b) {
    return a.position[0].value != b.position[0].value || a.position[1].value != b.position[1].value ||
           a.position[2].value != b.position[2].value;
}

} // namespace QV

// Kept beside the item: the parent transform belongs to the same geometry as Place.
#include "layout/LayoutAnimation.h"

namespace QV {

// The item's own animated point is carried into the parent's animated frame. Each child of a group
// target is then re-placed from its own values and carried into the target's values, not into its
// animated values.
void Layout_AnimationItem::ApplyParentTransform() {
    if (parent)
        CarryIntoParent(animated.placed, parent->animated);
    if (target && target->IsGroup()) {
        for (unsigned i = 0; i < target->GetChildCount(); ++i) {
            Layout_Item *child = target->GetChild(i);
            Layout_Item::Place(child->values, child, m_layout);
            CarryIntoParent(child->values.placed, target->values);
        }
    }
}

// The result is 0 for no hit, 1 for a hit on a clickable item and -1 for a hit on one that is not
// clickable. The target's hitAreaOffset widens or shrinks the rectangle.
int Layout_AnimationItem::HitTest(float x, float y, float *outRect) const {
    if (!hitTestable)
        return 0;
    if (!Layout_Item::HitTest(animated, x, y, outRect, target ? target->hitAreaOffset : nullptr))
        return 0;
    return clickable ? 1 : -1;
}

} // namespace QV
