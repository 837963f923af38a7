// The floating-text pool: lifetime and fading, the drop of the oldest entry, the 32-character cut, and drawing
// with DejaVu on a real OpenGL context (centring, shadow pass, the font's settings restored).
#include "graphics/FloatingTexts.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TextTesting::GlCapture;

// The registry as the pool sees it: a font by name.
struct FakeRegistry {
    QV::Font *font = nullptr;
    std::string asked;
    QV::Font *GetFont(const char *name) {
        asked = name;
        return font;
    }
};

QV::Vector3D<float> At(float x, float y) {
    return QV::Vector3D<float>(x, y, 0.0f);
}

TEST(FloatingTexts, Construct_LooksUpTheFontAndDefaultsTheCapacity) {
    FakeRegistry registry;
    QV::FloatingTexts pool(registry, "font", 0);
    EXPECT_EQ(registry.asked, "font");
    EXPECT_EQ(pool.GetCapacity(), 32u);
    EXPECT_EQ(pool.GetCount(), 0u);
    QV::FloatingTexts sixteen(registry, "font", 16);
    EXPECT_EQ(sixteen.GetCapacity(), 16u);
}

TEST(FloatingTexts, Update_VisibleHalfASecondThenFadesAndIsRemoved) {
    FakeRegistry registry;
    QV::FloatingTexts pool(registry, "font", 16);
    QV::FloatingText *entry = pool.Add("+100", At(50.0f, 100.0f));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, -1.0f);
    EXPECT_FLOAT_EQ(entry->color.a, 2.0f);

    // life 1.5 falls by 2 per second: 1.0 after 0.25 s, still at full alpha.
    pool.Update(0.25f);
    EXPECT_FLOAT_EQ(pool.GetEntry(0)->life, 1.0f);
    EXPECT_FLOAT_EQ(pool.GetEntry(0)->color.a, 2.0f);
    // 0.5 at 0.5 s: alpha 0.5 x 2 = 1, fully visible.
    pool.Update(0.25f);
    EXPECT_FLOAT_EQ(pool.GetEntry(0)->color.a, 1.0f);
    EXPECT_FLOAT_EQ(pool.GetEntry(0)->position.y, 100.0f - 150.0f);
    EXPECT_FLOAT_EQ(pool.GetEntry(0)->position.x, 50.0f);
    // Linear fade over the next 0.25 s.
    pool.Update(0.125f);
    EXPECT_FLOAT_EQ(pool.GetEntry(0)->color.a, 0.5f);
    ASSERT_EQ(pool.GetCount(), 1u);
    // Removed at the update where life reaches 0.
    pool.Update(0.125f);
    EXPECT_EQ(pool.GetCount(), 0u);
}

TEST(FloatingTexts, Update_RemovesDeadEntriesAndStillUpdatesTheOnesAfterThem) {
    FakeRegistry registry;
    QV::FloatingTexts pool(registry, "font", 8);
    pool.shadowColor = QV::Color4f(0.0f, 0.0f, 0.0f, 0.5f);
    pool.Add("first", At(0.0f, 0.0f));
    pool.Add("second", At(0.0f, 0.0f))->fadeSpeed = 100.0f;
    pool.Add("third", At(0.0f, 0.0f));
    pool.Update(0.5f);
    ASSERT_EQ(pool.GetCount(), 2u);
    EXPECT_STREQ(pool.GetEntry(0)->text.c_str(), "first");
    EXPECT_STREQ(pool.GetEntry(1)->text.c_str(), "third");
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(pool.GetEntry(i)->life, 0.5f);
        EXPECT_FLOAT_EQ(pool.GetEntry(i)->position.y, -150.0f);
        EXPECT_FLOAT_EQ(pool.GetEntry(i)->shadowColor.a, 0.25f);
    }
    pool.Translate(At(10.0f, 5.0f));
    EXPECT_FLOAT_EQ(pool.GetEntry(1)->position.x, 10.0f);
    EXPECT_FLOAT_EQ(pool.GetEntry(1)->position.y, -145.0f);
}

TEST(FloatingTexts, Add_FullPoolDropsTheOldestAndKeepsTheOrder) {
    FakeRegistry registry;
    QV::FloatingTexts pool(registry, "font", 16);
    for (int i = 0; i < 17; ++i)
        pool.Add(("t" + std::to_string(i)).c_str(), At(float(i), 0.0f));
    ASSERT_EQ(pool.GetCount(), 16u);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(std::string(pool.GetEntry(i)->text.c_str()), "t" + std::to_string(i + 1));
        EXPECT_FLOAT_EQ(pool.GetEntry(i)->position.x, float(i + 1));
    }
}

TEST(FloatingTexts, Add_KeepsTheFirst32CharactersAndTheCurrentDefaults) {
    FakeRegistry registry;
    QV::FloatingTexts pool(registry, "font", 4);
    const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    pool.scale = 1.5f;
    pool.color = QV::Color4f(0.5f, 0.25f, 1.0f, 0.75f);
    pool.velocity = At(3.0f, 4.0f);
    QV::FloatingText *entry = pool.Add(forty.c_str(), At(0.0f, 0.0f));
    EXPECT_EQ(std::string(entry->text.c_str()), forty.substr(0, 32));
    EXPECT_FLOAT_EQ(entry->scale, 1.5f);
    EXPECT_FLOAT_EQ(entry->colorAlphaAtBirth, 0.75f);
    EXPECT_FLOAT_EQ(entry->velocity.x, 3.0f);
    EXPECT_STREQ(pool.Add("", At(0.0f, 0.0f))->text.c_str(), "");
}

class FloatingTextsDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_haveContext = TextTesting::OpenContext(128, 64); }
    static void TearDownTestSuite() { TextTesting::CloseContext(); }
    void SetUp() override {
        ASSERT_TRUE(s_haveContext) << "no offscreen OpenGL context";
        TextTesting::PrepareFrame(128, 64);
        m_font = new QV::Font();
        ASSERT_TRUE(TextTesting::LoadDejaVu(*m_font));
        m_registry.font = m_font;
    }
    void TearDown() override {
        // The pools took their own references; this drops the creator's.
        if (m_font)
            m_font->Release();
    }

    static bool s_haveContext;
    QV::Font *m_font = nullptr;
    FakeRegistry m_registry;
};
bool FloatingTextsDraw::s_haveContext = false;

TEST_F(FloatingTextsDraw, Draw_CentresOnceAndDrawsTheShadowFirstWhenVisible) {
    QV::FloatingTexts pool(m_registry, "font", 4);
    EXPECT_EQ(m_font->GetRefCount(), 2);
    pool.charWidth = 10.0f;
    pool.Add("abc", At(60.0f, 30.0f));
    pool.shadowColor = QV::Color4f(0.0f, 0.0f, 0.0f, 0.5f);
    pool.Add("de", At(20.0f, 10.0f));

    m_font->SetDrawScale(3.0f);
    GlCapture capture;
    pool.Draw();
    // One pass for the first text, shadow and text for the second.
    ASSERT_EQ(capture.draws.size(), 3u);
    // Measured as DrawText lays out: with char_width 10, "abc" is 50 wide (10 before each following glyph and 10
    // after each) and "de" 30; the first Draw moves each left by half.
    EXPECT_FLOAT_EQ(pool.GetEntry(0)->width, 50.0f);
    EXPECT_FLOAT_EQ(pool.GetEntry(0)->position.x, 35.0f);
    EXPECT_FLOAT_EQ(pool.GetEntry(1)->width, 30.0f);
    EXPECT_FLOAT_EQ(pool.GetEntry(1)->position.x, 5.0f);
    const QV::Glyph_TextGL *d = m_font->GetAtlasGlyph('d');
    EXPECT_FLOAT_EQ(capture.draws[0].X(0) - m_font->GetAtlasGlyph('a')->xOffset, 35.0f);
    // The shadow 2 right and 2 down, then the text itself.
    EXPECT_FLOAT_EQ(capture.draws[1].X(0) - d->xOffset, 7.0f);
    EXPECT_FLOAT_EQ(capture.draws[1].Y(0) - d->yOffset, 12.0f);
    EXPECT_FLOAT_EQ(capture.draws[2].X(0) - d->xOffset, 5.0f);
    EXPECT_FLOAT_EQ(capture.draws[2].Y(0) - d->yOffset, 10.0f);

    // The font's own settings are back.
    EXPECT_FLOAT_EQ(m_font->GetDrawScale(), 3.0f);
    EXPECT_FLOAT_EQ(m_font->GetCharWidth(), -1.0f);
    EXPECT_FALSE(m_font->GetFlipY());

    // Later draws do not move the entries again.
    pool.Draw();
    EXPECT_FLOAT_EQ(pool.GetEntry(0)->position.x, 35.0f);
    EXPECT_FLOAT_EQ(pool.GetEntry(1)->position.x, 5.0f);
}

TEST_F(FloatingTextsDraw, Draw_EmptyPoolDrawsNothing) {
    QV::FloatingTexts pool(m_registry, "font", 4);
    GlCapture capture;
    pool.Draw();
    EXPECT_TRUE(capture.draws.empty());
    FakeRegistry noFont;
    QV::FloatingTexts without(noFont, "missing", 4);
    without.Add("x", At(0.0f, 0.0f));
    without.Draw();
    EXPECT_TRUE(capture.draws.empty());
}

} // namespace
