// `QV::FloatingTexts`: adding, drifting, fading and drawing the pool of short texts.
#include "graphics/FloatingTexts.h"

#include "graphics/Ral.h"

#include <cstring>
#include <new>

namespace QV {

namespace {
constexpr uint32_t kDefaultCapacity = 32;
}

void FloatingTexts::Init(Font *font, uint32_t capacity) {
    // A capacity of 0 falls back to 32 slots.
    m_capacity = capacity != 0 ? capacity : kDefaultCapacity;
    m_entries = new (std::nothrow) FloatingText[m_capacity];
    // A failed allocation leaves capacity 0, so every Add returns none and the pool stays empty.
    if (!m_entries)
        m_capacity = 0;
    m_font.Set(font);
}

FloatingTexts::~FloatingTexts() {
    delete[] m_entries;
}

FloatingText *FloatingTexts::Add(const char *text, const Vector3D<float> &position) {
    if (m_capacity == 0)
        return nullptr;
    if (m_count >= m_capacity) {
        // Drop the oldest; the others keep their order.
        for (uint32_t i = 1; i < m_capacity; ++i)
            m_entries[i - 1] = m_entries[i];
        // The count falls to capacity - 1, so the new entry takes the last slot, after every older
        // entry.
        --m_count;
    }
    FloatingText &entry = m_entries[m_count];
    const size_t length = text ? std::strlen(text) : 0;
    // A null text becomes an empty entry; longer texts keep only their first MaxLength bytes.
    entry.text.AssignBuffer(text ? text : "", length < FloatingText::MaxLength ? length : FloatingText::MaxLength);
    entry.color = color;
    entry.shadowColor = shadowColor;
    entry.position = position;
    entry.velocity = velocity;
    // A negative width marks the entry as unmeasured, so the next Draw measures and centres it.
    entry.width = -1.0f;
    entry.fadeSpeed = fadeSpeed;
    entry.life = life;
    // Birth alphas are kept so fading scales from them, not from an alpha already faded.
    entry.colorAlphaAtBirth = color.a;
    entry.shadowAlphaAtBirth = shadowColor.a;
    entry.scale = scale;
    ++m_count;
    return &entry;
}

void FloatingTexts::Update(float dt) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        FloatingText &entry = m_entries[i];
        entry.life -= entry.fadeSpeed * dt;
        bool alive = true;
        // Fading starts once life drops below 1. With the defaults (life 1.5, speed 2, alpha 2),
        // after 0.5 s life is 0.5 and alpha is 0.5 x 2 = 1.
        if (entry.life < 1.0f) {
            entry.color.a = entry.life * entry.colorAlphaAtBirth;
            entry.shadowColor.a = entry.life * entry.shadowAlphaAtBirth;
            alive = entry.life > 0.0f;
        }
        entry.position.AddAssign(entry.velocity.Mul(dt));
        if (!alive)
            continue;
        // Live entries are compacted forward in place, so their order is kept and dead ones are
        // overwritten.
        if (kept != i)
            m_entries[kept] = entry;
        ++kept;
    }
    m_count = kept;
}

void FloatingTexts::Translate(const Vector3D<float> &offset) {
    for (uint32_t i = 0; i < m_count; ++i)
        m_entries[i].position.AddAssign(offset);
}

void FloatingTexts::Draw() {
    Font *font = m_font.Get();
    if (m_count == 0 || !font)
        return;
    RAL::PushMatrix();
    RAL::Translate(translation.x, translation.y, translation.z);

    // The font's settings are saved here and restored after the loop, so other users of the same
    // font see them unchanged.
    const float savedScale = font->GetDrawScale();
    const bool savedFlipY = font->GetFlipY();
    const float savedCharWidth = font->GetCharWidth();
    font->SetFlipY(flipY);
    font->SetCharWidth(charWidth);

    for (uint32_t i = 0; i < m_count; ++i) {
        FloatingText &entry = m_entries[i];
        // The scale is set before measuring, so the stored width matches this entry's scale.
        font->SetDrawScale(entry.scale);
        if (entry.width < 0.0f) {
            // Measured once; from then on the stored position is the text's left edge, centring it.
            float widest = 0.0f;
            font->DrawText(entry.text.c_str(), 0.0f, true, &widest, 0.0f);
            entry.width = widest;
            entry.position.x -= widest * 0.5f;
        }
        // The shadow is drawn first, so the text lands on top of it.
        if (entry.shadowColor.a > 0.0f) {
            Vector3D<float> shadowPen = entry.position;
            shadowPen.AddAssign(shadowOffset);
            font->SetPenPosition(shadowPen);
            RAL::SetColor(entry.shadowColor);
            font->DrawText(entry.text.c_str(), 0.0f, false, nullptr, 0.0f);
        }
        font->SetPenPosition(entry.position);
        RAL::SetColor(entry.color);
        font->DrawText(entry.text.c_str(), 0.0f, false, nullptr, 0.0f);
    }

    font->SetDrawScale(savedScale);
    font->SetFlipY(savedFlipY);
    font->SetCharWidth(savedCharWidth);
    RAL::PopMatrix();
}

} // namespace QV
