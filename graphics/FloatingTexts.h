// `QV::FloatingTexts`: a fixed pool of short texts that appear at a position, drift, fade out and vanish, drawn
// centred with one font and an optional drop shadow. The in-game screen shows its points and pickup notices so.
#pragma once

#include "foundation/MathUtil.h"
#include "foundation/Refcounting.h"
#include "foundation/String.h"
#include "graphics/Font.h"

#include <cstdint>

namespace QV {

struct FloatingText {
    // Longest text an entry keeps.
    static constexpr unsigned MaxLength = 32;

    String32 text;
    Color4f color{0.0f, 0.0f, 0.0f, 0.0f};
    Color4f shadowColor{0.0f, 0.0f, 0.0f, 0.0f};
    Vector3D<float> position{0.0f, 0.0f, 0.0f};
    Vector3D<float> velocity{0.0f, 0.0f, 0.0f}; // units per second
    float width = -1.0f;                        // measured by the first Draw; below 0 until then
    float fadeSpeed = 0.0f;                     // life units per second
    float life = 0.0f;
    float colorAlphaAtBirth = 0.0f;
    float shadowAlphaAtBirth = 0.0f;
    float scale = 1.0f; // the font's draw scale for this entry
};

class FloatingTexts {
public:
    // Looks the font up by name in the asset registry (which loads it on first use) and keeps a reference.
    // capacity 0 means 32. The registry is any type with GetFont(name) returning a Font* or none.
    template <class Registry> FloatingTexts(Registry &resources, const char *fontName, uint32_t capacity) {
        Init(resources.GetFont(fontName), capacity);
    }
    ~FloatingTexts();
    FloatingTexts(const FloatingTexts &) = delete;
    FloatingTexts &operator=(const FloatingTexts &) = delete;

    // Starts a text (cut to 32 characters) at a position with the current defaults; a full pool drops its oldest
    // entry first. The caller may change the returned entry. None only when the pool has no storage.
    FloatingText *Add(const char *text, const Vector3D<float> &position);
    // Ages, fades and moves every entry; entries whose life ran out are removed, the rest keep their order.
    void Update(float dt);
    // Moves every live entry (the game shifts its texts with the scrolling world).
    void Translate(const Vector3D<float> &offset);
    // Draws every entry, oldest first, centred on its position. The caller sets blend factors and projection.
    void Draw();

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    FloatingText *GetEntry(uint32_t index) { return index < m_count ? &m_entries[index] : nullptr; }
    Font *GetFont() const { return m_font.Get(); }

    // Defaults for new entries; the owner may change them between Add calls.
    float scale = 1.0f;
    Vector3D<float> velocity{0.0f, -300.0f, 0.0f};
    float fadeSpeed = 2.0f;
    float life = 1.5f;
    // An alpha of 2 keeps a text fully opaque until its life falls below 0.5 (OpenGL clamps the colour to 1).
    Color4f color{1.0f, 1.0f, 0.2f, 2.0f};
    Color4f shadowColor{0.0f, 0.0f, 0.0f, 0.0f};
    // Added to the pen position for the shadow pass.
    Vector3D<float> shadowOffset{2.0f, 2.0f, 0.0f};
    // Applied to the whole pool when drawing.
    Vector3D<float> translation{0.0f, 0.0f, 0.0f};
    // Handed to the font while drawing.
    bool flipY = false;
    float charWidth = -1.0f;

private:
    void Init(Font *font, uint32_t capacity);

    FloatingText *m_entries = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    SmartPointer<Font> m_font;
};

} // namespace QV
