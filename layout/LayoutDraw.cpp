// Drawing layouts: the 2-D projection of a layout, an animation's items in draw order with the focus highlight and
// the text-entry poll, and one layout item turned into render-layer calls (blending, scissor, quads, custom
// vertices, partial rectangles, sectors, text with alignment and caret, models and particle effects).
#include "foundation/StringHash.h"
#include "foundation/TextEncoding.h"
#include "graphics/Font.h"
#include "graphics/Model.h"
#include "graphics/ParticleEffectCombi.h"
#include "graphics/Ral.h"
#include "graphics/Texture.h"
#include "graphics/VertexList.h"
#include "graphics/Viewport.h"
#include "input/TextInput.h"
#include "layout/Layout.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutItem.h"
#include "layout/LayoutNames.h"

#include <cmath>

namespace QV {

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
// Vertices of the scratch list every item is built in. Custom vertex lists longer than this are drawn in chunks of
// whole triangles.
constexpr unsigned kScratchVertices = 256;
constexpr unsigned kScratchChunk = (kScratchVertices / 3) * 3;

// The scratch list over a caller's buffer: lives only during one DrawShape.
struct ScratchList {
    alignas(16) unsigned char storage[kScratchVertices * VertexListLayout::Stride];
    VertexListLayout list{storage};

    ScratchList() { list.primitive = uint32_t(RAL::Primitive::Triangles); }
    void Add(float x, float y, float u, float v, const Color4f &c) {
        list.AddVertex(Vector3D<float>(x, y, 0.0f), Vector2D<float>(u, v), c);
    }
    // (x0, y1), (x1, y1), (x0, y0), (x0, y0), (x1, y1), (x1, y0) with the matching corners of the uv rectangle.
    void AddRect(float x0, float y0, float x1, float y1, const float uv[4], const Color4f &c) {
        Add(x0, y1, uv[0], uv[3], c);
        Add(x1, y1, uv[2], uv[3], c);
        Add(x0, y0, uv[0], uv[1], c);
        Add(x0, y0, uv[0], uv[1], c);
        Add(x1, y1, uv[2], uv[3], c);
        Add(x1, y0, uv[2], uv[1], c);
    }
    bool Full() const { return list.GetVertexCount() >= kScratchChunk; }
    void Flush() {
        if (list.GetVertexCount() != 0) {
            list.Bind();
            list.Draw();
        }
        list.Reset();
    }
};

void Turn(float &x, float &y, float cosR, float sinR) {
    const float tx = x * cosR - y * sinR;
    const float ty = x * sinR + y * cosR;
    x = tx;
    y = ty;
}

// The sector's border point for the angle (degrees from up, clockwise) on a rectangle of half extents hx, hy.
void SectorBorderPoint(float alpha, float hx, float hy, float &dx, float &dy) {
    int side = 0;
    if (alpha >= 45.0f && alpha < 135.0f)
        side = 1;
    else if (alpha >= 135.0f && alpha < 225.0f)
        side = 2;
    else if (alpha >= 225.0f && alpha < 315.0f)
        side = 3;
    const double rho = double(alpha - 90.0f) * kDegreesToRadians;
    dx = float(std::cos(rho)) * hx;
    dy = float(std::sin(rho)) * hy;
    switch (side) {
    case 0:
        if (std::fabs(dy) > 0.0001f) {
            dx = dx * (-hy / dy);
            dy = -hy;
        } else {
            dy = 0.0f;
        }
        break;
    case 1:
        if (std::fabs(dx) > 0.0001f) {
            dy = dy * (hx / dx);
            dx = hx;
        } else {
            dx = 0.0f;
        }
        break;
    case 2:
        if (std::fabs(dy) > 0.0001f) {
            dx = dx * (hy / dy);
            dy = hy;
        } else {
            dy = 0.0f;
        }
        break;
    default:
        if (std::fabs(dx) > 0.0001f) {
            dy = dy * (-hx / dx);
            dx = -hx;
        } else {
            dx = 0.0f;
        }
        break;
    }
}

// Into [0, 360). fmod keeps huge angles from looping; false for angles that are no number or infinite.
bool NormaliseAngle(float &alpha) {
    if (!std::isfinite(alpha))
        return false;
    alpha = std::fmod(alpha, 360.0f);
    if (alpha < 0.0f)
        alpha += 360.0f;
    if (alpha >= 360.0f)
        alpha -= 360.0f;
    return true;
}

// The fan from the start to the end angle around the centre (step 8 of drawing an item).
void BuildSector(ScratchList &s, const Layout_Values &v, float px, float py, float sx, float sy, const Color4f &c) {
    const float hx = sx * 0.5f;
    const float hy = sy * 0.5f;
    if (v.start_angle.value > v.end_angle.value)
        return;
    float alpha[2] = {v.start_angle.value, v.start_angle.value + v.end_angle.value};
    if (!NormaliseAngle(alpha[0]) || !NormaliseAngle(alpha[1]))
        return;
    float bx[2], by[2], bu[2], bv[2];
    for (int i = 0; i < 2; ++i) {
        float dx, dy;
        SectorBorderPoint(alpha[i], hx, hy, dx, dy);
        bx[i] = px + dx;
        by[i] = py + dy;
        bu[i] = (dx + hx) / sx;
        bv[i] = (dy + hy) / sy;
    }
    static constexpr float kThresholds[5] = {-45.0f, 45.0f, 135.0f, 225.0f, 315.0f};
    static constexpr float kCorners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    static constexpr float kCornerUV[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    int j0 = 5;
    for (int j = 0; j < 5; ++j)
        if (alpha[0] < kThresholds[j]) {
            j0 = j;
            break;
        }
    int j1 = 5;
    for (int j = j0; j < 5; ++j)
        if (alpha[1] < kThresholds[j]) {
            j1 = j;
            break;
        }
    s.Add(bx[0], by[0], bu[0], bv[0], c);
    for (int k = j0; k < j1; ++k) {
        const float kx = px + kCorners[k][0] * hx;
        const float ky = py + kCorners[k][1] * hy;
        s.Add(px, py, 0.5f, 0.5f, c);
        s.Add(kx, ky, kCornerUV[k][0], kCornerUV[k][1], c);
        s.Add(kx, ky, kCornerUV[k][0], kCornerUV[k][1], c);
    }
    s.Add(px, py, 0.5f, 0.5f, c);
    s.Add(bx[1], by[1], bu[1], bv[1], c);
}

// Fits one line of a field that keeps its end in view into boxWidth, so that no letter is cut at the field's edge.
// While editing, the line loses whole characters at its start until the rest fits (the caret's end stays in view);
// otherwise it keeps as many characters from its start as fit with "…" after them. lineWidth is the line's width
// on entry and the fitted line's on return. Glyphs the line holds were made by measuring it, so the cheaper
// TextWidth knows them.
void FitKeptEnd(Font *font, StringDyn &line, float boxWidth, bool editing, float &lineWidth) {
    if (lineWidth <= boxWidth)
        return;
    const char *text = line.c_str();
    const unsigned length = line.GetLength();
    if (editing) {
        // The fewest characters to drop, by halving (dropping more never widens the rest), so a long run of boxes
        // costs a few measurements, not one per character.
        unsigned low = 1;
        unsigned high = CountUtf8Chars(text, length);
        while (low < high) {
            const unsigned middle = low + (high - low) / 2;
            if (font->TextWidth(text + Utf8PrefixBytes(text, length, middle), 0, false) <= boxWidth)
                high = middle;
            else
                low = middle + 1;
        }
        const unsigned start = Utf8PrefixBytes(text, length, low);
        lineWidth = font->TextWidth(text + start, 0, false);
        line.EraseRange(0, start);
        return;
    }
    lineWidth = font->FitWithEllipsis(line, boxWidth);
}

// Text with alignment, paragraph by paragraph, and the caret of the edit focus (step 10 of drawing an item).
void DrawItemText(Layout_Item &item, const Layout_Values &v, Font *font, const Color4f &c, float ax, float ay,
                  float sizeX, float sizeY, const float uv[4], ScratchList &scratch) {
    Layout *layout = item.GetLayout();
    Layout_Animation *animation = layout->GetCurrentAnimation();
    const Layout_AnimationItem *edit = animation ? animation->GetEditFocus() : nullptr;
    const bool caret = edit && edit->target == &item;
    const char *t = layout->ResolveValue(item.text.c_str());
    if (!t)
        t = "";
    const Vector3D<float> &p = v.placed;
    Vector3D<float> pen = p;
    float w = 0.0f, h = 0.0f;
    if (!*t && !caret)
        return;
    const float s = v.scale.value;
    const float r = v.rotation.value;
    font->SetDrawScale(s);
    font->SetCharWidth(item.charWidth);
    const bool keepEnd = item.hAlign == StringHash(LayoutNames::AlignKeepEnd);
    // The caret needs room behind the text.
    const float boxWidth = s * (caret ? sizeX - 4.0f : sizeX);
    const float wrapWidth = (sizeX <= 0.0f || keepEnd) ? -1.0f : sizeX;
    if (item.flags & Layout_ItemFixedTextBox) {
        w = sizeX;
        h = sizeY;
    } else {
        h = font->DrawText(t, wrapWidth, true, &w, 0.0f);
    }
    item.measuredTextSize = Vector2D<float>(w, h);

    switch (item.vAlign) {
    case StringHash("bottom"):
        pen.y -= h;
        break;
    case StringHash("center"):
        pen.y -= h * 0.5f;
        break;
    case StringHash(LayoutNames::AlignBoxCenter):
        pen.y += (s * sizeY - h) * 0.5f;
        break;
    default:
        break;
    }
    RAL::SetColor(c);
    // The pen moves by the anchor unscaled, unlike the quads.
    pen.x = pen.x - ax + item.textOffset.x;
    pen.y = pen.y - ay + item.textOffset.y;
    pen.z = pen.z - v.anchor[2].value + item.textOffset.z;

    Vector3D<float> line = pen;
    float lineWidth = w;
    StringDyn &paragraph = layout->GetDrawScratchText();
    const char *at = t;
    while (*t) {
        const char *end = at;
        while (*end && *end != '\n')
            ++end;
        paragraph.AssignBuffer(at, size_t(end - at));
        line = pen;
        lineWidth = 0.0f;
        font->DrawText(paragraph.c_str(), wrapWidth, true, &lineWidth, 0.0f);
        switch (item.hAlign) {
        case StringHash(LayoutNames::AlignKeepEnd):
            // While editing, the end with the caret stays in view; otherwise the text shows from its start.
            if (sizeX > 0.0f)
                FitKeptEnd(font, paragraph, boxWidth, caret, lineWidth);
            break;
        case StringHash("right"):
            line.x -= lineWidth;
            break;
        case StringHash("center"):
            line.x -= lineWidth * 0.5f;
            break;
        case StringHash(LayoutNames::AlignBoxCenter):
            line.x += (s * sizeX - lineWidth) * 0.5f;
            break;
        default:
            break;
        }
        font->SetPenPosition(line);
        float height;
        if (r != 0.0f) {
            RAL::PushMatrix();
            RAL::Translate(p.x, p.y, 0.0f);
            RAL::Rotate(r, 0.0f, 0.0f, 1.0f, false);
            RAL::Translate(-p.x, -p.y, 0.0f);
            height = font->DrawText(paragraph.c_str(), wrapWidth, false, nullptr, 0.0f);
            RAL::PopMatrix();
        } else {
            height = font->DrawText(paragraph.c_str(), wrapWidth, false, nullptr, 0.0f);
        }
        pen.y += height;
        if (*end == 0)
            break;
        at = end + 1;
    }

    // The caret blinks three times a second, after the last paragraph.
    if (caret && (int(layout->GetTime() * 3.0f) & 1)) {
        Color4f caretColor = c;
        const Color4b fc = font->GetColor();
        if (fc.a != 0)
            caretColor = Color4f(fc.r / 255.0f, fc.g / 255.0f, fc.b / 255.0f, fc.a / 255.0f);
        const float x0 = line.x + lineWidth;
        const float y0 = line.y - 6.0f;
        scratch.list.Reset();
        scratch.AddRect(x0, y0, x0 + 4.0f, y0 + h, uv, caretColor);
        RAL::Disable(RAL::Capability::Texture2D);
        scratch.Flush();
        RAL::Enable(RAL::Capability::Texture2D);
    }
}

} // namespace

// ---- Layout ----

void Layout::ApplyProjection() {
    UpdateViewArea();
    RAL::SetMatrixMode(RAL::MatrixMode::Projection);
    RAL::LoadIdentity();
    RAL::Ortho(m_view[0], m_view[2], m_view[3], m_view[1], -256.0f, 256.0f);
    RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
    RAL::LoadIdentity();
    if (m_rotation != 0.0f) {
        RAL::Translate(m_rotationCenter.x, m_rotationCenter.y, 0.0f);
        RAL::Rotate(m_rotation, 0.0f, 0.0f, 1.0f, false);
        RAL::Translate(-m_rotationCenter.x, -m_rotationCenter.y, 0.0f);
    }
}

bool Layout::Draw() {
    if (!m_current)
        return false;
    ApplyProjection();
    RAL::ClearModeFlag(0);
    RAL::Enable(RAL::Capability::Texture2D);
    RAL::Disable(RAL::Capability::CullFace);
    RAL::Disable(RAL::Capability::DepthTest);
    RAL::Disable(RAL::Capability::Lighting);
    RAL::SetDepthMask(false);
    m_current->Draw();
    return true;
}

// ---- Animations ----

void Layout_AnimationItem::Draw() {
    if (callbackText.GetLength() != 0)
        m_layout->InvokeCallback(this, callbackText);
    if (!target)
        return;
    target->values = animated;
    target->Draw(this, nullptr);
}

void Layout_Animation::Draw() {
    if (time < startDelay) {
        // Nothing can take typing before the animation starts: what was typed (on an earlier screen, too) goes now,
        // or its first character would start an edit of the focused field once the delay is over.
        TextInput_DropUnclaimed();
        return;
    }
    CompactDrawOrder();
    for (unsigned i = 0; i < m_drawOrder.GetCount(); ++i) {
        Layout_AnimationItem *item = GetDrawItem(i);
        // An item that names itself as its focus item is a focus highlight: drawn only where the focus is.
        if (item->focusItem != item->GetNameHash())
            item->Draw();
    }
    if (m_focus && m_focus->focusItem != 0) {
        if (Layout_AnimationItem *highlight = FindItem(m_focus->focusItem)) {
            highlight->animated.placed = m_focus->animated.placed;
            DrawFocusHighlight(highlight);
        }
    }
    PollEditFocus();
}

void Layout_Animation::DrawFocusHighlight(Layout_AnimationItem *highlight) {
    // Half a second of a warm red, blinking five times a second, from the refused character on.
    const float sinceLimit = m_layout->GetTime() - m_editLimitTime;
    const bool flash = m_editFocus && m_editFocus == m_focus && m_editLimitTime >= 0.0f && sinceLimit >= 0.0f &&
                       sinceLimit < 0.5f && (int(sinceLimit * 10.0f) & 1) == 0;
    if (!flash) {
        highlight->Draw();
        return;
    }
    Layout_Value *color = highlight->animated.color;
    const float kept[3] = {color[0].value, color[1].value, color[2].value};
    color[0].value = 1.0f;
    color[1].value = 0.3f;
    color[2].value = 0.2f;
    highlight->Draw();
    for (int i = 0; i < 3; ++i)
        color[i].value = kept[i];
}

void Layout_Animation::PollEditFocus() {
    Layout_AnimationItem *edit = m_editFocus;
    if (!edit) {
        // This frame's updates have had their chance to start an edit with what was typed.
        TextInput_DropUnclaimed();
        return;
    }
    if (!edit->target)
        return;
    StringDyn *text = m_layout->ResolveValueString(edit->target->text);
    const int key = TextInput_Poll(*text);
    if (key == 13) {
        // What was typed after the Enter is dropped, not taken as the start of a new edit.
        SetEditFocus(nullptr);
        TextInput_DropUnclaimed();
    } else if (key == '\t' || key == int(TextInput_ShiftTab)) {
        // Tab ends the edit, the text kept, and steps the focus as the wheel does; what was typed after it starts
        // editing the field it reaches, and is dropped on any other control.
        SetEditFocus(nullptr);
        StepFocus(key == '\t');
        HandleTyping();
        TextInput_DropUnclaimed();
    } else if (key != 0) {
        // The limit counts characters, not bytes: a name of accented letters is as long as one without.
        const unsigned keep = Utf8PrefixBytes(text->c_str(), text->GetLength(), edit->editable);
        if (keep < text->GetLength()) {
            text->RemoveLast(text->GetLength() - keep);
            TextInput_SetText(text->c_str());
            m_editLimitTime = m_layout->GetTime();
        }
    }
}

// ---- Items ----

void Layout_Item::ApplyBlendMode(uint32_t blendMode, bool premultiplied) {
    using RAL::BlendFactor;
    switch (blendMode) {
    case 0:
    case StringHash("normal"):
        if (premultiplied)
            RAL::SetBlendFunc(BlendFactor::One, BlendFactor::OneMinusSrcAlpha);
        else
            RAL::SetBlendFunc(BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha);
        break;
    case StringHash("additive"):
        RAL::SetBlendFunc(BlendFactor::SrcAlpha, BlendFactor::One);
        break;
    case StringHash("multiply"):
        RAL::SetBlendFunc(BlendFactor::DstColor, BlendFactor::Zero);
        break;
    case StringHash(LayoutNames::BlendPremultiplied):
        RAL::SetBlendFunc(BlendFactor::One, BlendFactor::OneMinusSrcAlpha);
        break;
    default:
        RAL::SetBlendFunc(BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha);
        break;
    }
}

void Layout_Item::Draw(Layout_AnimationItem *animationItem, Layout_Item *group) {
    Layout_Values &v = values;
    // Layout-wide values act even when the item itself is hidden.
    if (v.Has(Layout_MasterVolume))
        m_layout->SetMasterVolume(v.master_volume.value);
    if (v.Has(Layout_MusicVolume))
        m_layout->SetMusicVolume(v.music_volume.value);
    if (v.Has(Layout_MasterAlpha))
        m_layout->SetAlpha(v.master_alpha.value);
    if (v.Has(Layout_MasterRotation))
        m_layout->SetRotation(v.master_rotation.value);
    if (v.alpha.value <= 0.0f)
        return;
    if (m_children) {
        for (unsigned i = 0; i < m_children->GetCount(); ++i)
            m_children->Get(i)->Draw(nullptr, this);
        return;
    }

    const float savedAlpha = v.alpha.value;
    const float savedScale = v.scale.value;
    v.alpha.value = v.alpha.value * m_layout->GetAlpha();
    if (group) {
        v.alpha.value = v.alpha.value * group->values.alpha.value;
        v.scale.value = v.scale.value * group->values.scale.value;
    } else if (animationItem && animationItem->parent) {
        v.alpha.value = v.alpha.value * animationItem->parent->animated.alpha.value;
    }

    if (v.alpha.value > 0.0f) {
        if ((flags & Layout_ItemOpaque) && v.alpha.value >= 1.0f)
            RAL::Disable(RAL::Capability::Blend);
        else
            RAL::Enable(RAL::Capability::Blend);

        if (m_texture || v.picture.GetLength() != 0) {
            if (v.picture.GetLength() != 0) {
                const char *name = m_layout->ResolveValue(v.picture.c_str());
                if (name && *name) {
                    const uint32_t hash = StringHash(name);
                    if (hash != pictureHash) {
                        pictureHash = hash;
                        Prepare();
                    } else if (!v.HasSize() && m_texture) {
                        const Vector3D<unsigned int> &size = m_texture->GetSize();
                        v.size[0].value = float(size.x);
                        v.size[1].value = float(size.y);
                        v.size[2].value = float(size.z);
                    }
                }
            }
            if (Texture2D *texture = m_texture.Get()) {
                texture->Bind();
                ApplyBlendMode(blendModeHash, texture->GetPremultiply());
                DrawShape(v, this, texture, nullptr, nullptr, nullptr);
            }
        } else if (Font *font = m_font.Get()) {
            ApplyBlendMode(StringHash("normal"), font->IsPremultiplied());
            font->Bind();
            DrawShape(v, this, nullptr, font, nullptr, nullptr);
        } else if (Model *model = m_model.Get()) {
            ApplyBlendMode(blendModeHash, false);
            DrawShape(v, this, nullptr, nullptr, model, nullptr);
        } else if (ParticleEffect_Combi *effect = m_particles.Get()) {
            DrawShape(v, this, nullptr, nullptr, nullptr, effect);
        } else {
            // The resource was not available: ask the registry again (nothing is drawn this frame).
            Prepare();
        }
    }
    v.alpha.value = savedAlpha;
    v.scale.value = savedScale;
}

void Layout_Item::DrawShape(const Layout_Values &v, Layout_Item *item, Texture2D *texture, Font *font, Model *model,
                            ParticleEffect_Combi *effect, Layout *owner) {
    if (v.alpha.value <= 0.0f)
        return;
    Layout *layout = item ? item->GetLayout() : owner;
    const float a = v.alpha.value * v.color[3].value;
    const Vector3D<float> anchorFull(v.anchor[0].value, v.anchor[1].value, v.anchor[2].value);
    float ax = anchorFull.x, ay = anchorFull.y;
    const Vector3D<float> &p = v.placed;
    const bool wantScissor = v.scissor[2].value > 0.0f || v.scissor[3].value > 0.0f;
    bool scissorOn = false;

    auto setScissor = [&]() {
        RAL::Enable(RAL::Capability::ScissorTest);
        scissorOn = true;
        float x = v.scissor[0].value, y = v.scissor[1].value, w = v.scissor[2].value, h = v.scissor[3].value;
        const uint32_t itemFlags = item ? item->flags : 0;
        if (itemFlags & Layout_ItemAnchorScissor) {
            x -= anchorFull.x;
            y -= anchorFull.y;
        }
        if (itemFlags & Layout_ItemLocalScissor) {
            x += p.x;
            y += p.y;
        }
        if (layout) {
            const float *view = layout->GetViewArea();
            const float vw = view[2] - view[0];
            const float vh = view[3] - view[1];
            x = (x - view[0]) / vw;
            y = (y - view[1]) / vh;
            w = w / vw;
            h = h / vh;
        }
        if (w < 0.0f)
            w = 0.0f;
        if (h < 0.0f)
            h = 0.0f;
        SetScissorRect(x, y, w, h);
    };

    if (a <= 0.0f) {
        if (wantScissor)
            setScissor();
    } else {
        Color4f c(v.color[0].value, v.color[1].value, v.color[2].value, a);
        const bool premultiplied = texture ? texture->GetPremultiply() : (font ? font->IsPremultiplied() : false);
        if (premultiplied) {
            c.r *= a;
            c.g *= a;
            c.b *= a;
        }
        RAL::SetShadeModel(RAL::ShadeModel::Flat);
        if (wantScissor)
            setScissor();

        float sizeX = v.size[0].value, sizeY = v.size[1].value;
        float uv[4] = {v.uv[0].value, v.uv[1].value, v.uv[2].value, v.uv[3].value};
        const float s = v.scale.value;
        const float r = v.rotation.value;
        if (v.partial[0].value >= 0.0f) {
            const float x0 = v.partial[0].value, y0 = v.partial[1].value;
            const float x1 = v.partial[2].value, y1 = v.partial[3].value;
            uv[0] = x0 / sizeX;
            uv[1] = y0 / sizeY;
            uv[2] = x1 / sizeX;
            uv[3] = y1 / sizeY;
            ax -= x0;
            ay -= y0;
            sizeX = x1 - x0;
            sizeY = y1 - y0;
        }

        ScratchList scratch;
        const bool sector = v.end_angle.value > -360.0f && v.end_angle.value < 360.0f;
        if (sector) {
            // The sector replaces the item's own geometry, whatever the resource.
            BuildSector(scratch, v, p.x, p.y, sizeX * s, sizeY * s, c);
            scratch.Flush();
        } else if (texture) {
            const unsigned n = item ? item->GetVertexCount() : 0;
            const double radians = double(r) * kDegreesToRadians;
            const float cosR = float(std::cos(radians));
            const float sinR = float(std::sin(radians));
            if (n > 0) {
                RAL::SetShadeModel(RAL::ShadeModel::Smooth);
                for (unsigned i = 0; i < n; ++i) {
                    const Layout_Vertex &vertex = item->GetVertex(i);
                    float qx = (vertex.position[0].value - ax) * s;
                    float qy = (vertex.position[1].value - ay) * s;
                    if (r != 0.0f)
                        Turn(qx, qy, cosR, sinR);
                    const Color4f vc(vertex.color[0].value * c.r, vertex.color[1].value * c.g,
                                     vertex.color[2].value * c.b, vertex.color[3].value * c.a);
                    scratch.Add(qx + p.x, qy + p.y, vertex.uv[0].value, vertex.uv[1].value, vc);
                    // More custom vertices than the scratch list holds go out in chunks of whole triangles.
                    if (scratch.Full())
                        scratch.Flush();
                }
            } else if (r != 0.0f) {
                const float x0 = -ax * s, y0 = -ay * s;
                const float x1 = x0 + s * sizeX, y1 = y0 + s * sizeY;
                float cx[4] = {x0, x1, x1, x0};
                float cy[4] = {y0, y0, y1, y1};
                for (int i = 0; i < 4; ++i) {
                    Turn(cx[i], cy[i], cosR, sinR);
                    cx[i] += p.x;
                    cy[i] += p.y;
                }
                // Corners: 0 (x0,y0), 1 (x1,y0), 2 (x1,y1), 3 (x0,y1).
                scratch.Add(cx[3], cy[3], uv[0], uv[3], c);
                scratch.Add(cx[2], cy[2], uv[2], uv[3], c);
                scratch.Add(cx[0], cy[0], uv[0], uv[1], c);
                scratch.Add(cx[0], cy[0], uv[0], uv[1], c);
                scratch.Add(cx[2], cy[2], uv[2], uv[3], c);
                scratch.Add(cx[1], cy[1], uv[2], uv[1], c);
            } else {
                const float x0 = p.x - s * ax, y0 = p.y - s * ay;
                scratch.AddRect(x0, y0, x0 + s * sizeX, y0 + s * sizeY, uv, c);
            }
            scratch.Flush();
        } else if (font) {
            if (item)
                DrawItemText(*item, v, font, c, ax, ay, sizeX, sizeY, uv, scratch);
        } else if (model) {
            const float *view = layout ? layout->GetViewArea() : nullptr;
            RAL::SetMatrixMode(RAL::MatrixMode::Projection);
            RAL::PushMatrix();
            RAL::LoadIdentity();
            RAL::Perspective(view ? view[2] - view[0] : 480.0f, view ? view[3] - view[1] : 320.0f, 60.0f, 1.0f, 1000.0f,
                             -1.0f);
            RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
            RAL::Enable(RAL::Capability::Lighting);
            RAL::Enable(RAL::Capability::Light0);
            RAL::Enable(RAL::Capability::DepthTest);
            RAL::SetDepthMask(true);
            RAL::Enable(RAL::Capability::CullFace);
            RAL::SetShadeModel(RAL::ShadeModel::Smooth);
            RAL::PushMatrix();
            RAL::LoadIdentity();
            RAL::Translate(p.x, p.y, p.z);
            model->Draw();
            RAL::PopMatrix();
            RAL::Disable(RAL::Capability::DepthTest);
            RAL::SetDepthMask(false);
            RAL::Disable(RAL::Capability::Lighting);
            RAL::Disable(RAL::Capability::Light0);
            RAL::Disable(RAL::Capability::CullFace);
            RAL::SetMatrixMode(RAL::MatrixMode::Projection);
            RAL::PopMatrix();
            RAL::SetMatrixMode(RAL::MatrixMode::ModelView);
        } else if (effect) {
            effect->SetAlphaMultiplier(a);
            effect->SetPosition(p);
            effect->Draw();
            RAL::Disable(RAL::Capability::CullFace);
            RAL::Disable(RAL::Capability::DepthTest);
            RAL::SetDepthMask(false);
        }
    }

    if (item && item->callbackText.GetLength() != 0 && layout)
        layout->InvokeCallback(item, item->callbackText);
    if (scissorOn)
        RAL::Disable(RAL::Capability::ScissorTest);
    RAL::SetShadeModel(RAL::ShadeModel::Flat);
}

} // namespace QV
