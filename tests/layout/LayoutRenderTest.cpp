// Layouts rendered for real on an offscreen OpenGL context and checked by their pixels: a button with a text label
// and a particle effect, clicked by a press and a release injected over frames; a name field with a name longer
// than its box, edited and not.
#include "layout/Layout.h"

#include "../graphics/ImageFixtures.h"
#include "assets/Resource.h"
#include "assets/Resources.h"
#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/ScreenMetrics.h"
#include "foundation/TextEncoding.h"
#include "graphics/Context.h"
#include "graphics/Ral.h"
#include "graphics/Viewport.h"
#include "input/Input.h"
#include "input/TextInput.h"
#include "layout/LayoutAnimation.h"
#include "layout/LayoutFromXML.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <string>

namespace {

using namespace QV;

// SDL unloads the GL driver when its video subsystem quits, and the leak checker then cannot name the driver's
// long-lived blocks; the driver's modules stay loaded for the whole program instead.
int PinModule(struct dl_phdr_info *info, size_t, void *) {
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

constexpr int kWidth = 480;
constexpr int kHeight = 320;

std::string WriteTemp(const char *name, const void *data, size_t size) {
    const std::string path = PathBuilder::Instance().GetPath(name, PathKind_Tmp).c_str();
    EXPECT_TRUE(WriteWholeFile(path.c_str(), data, unsigned(size), PathKind_AsIs));
    return path;
}

struct Pixel {
    int r, g, b;
};

Pixel ReadPixel(int x, int y) {
    unsigned char rgba[4] = {};
    // Window rows count from the bottom.
    Gl().ReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

// A layout read from its XML text; null when the text does not read.
std::unique_ptr<Layout> LoadLayout(const char *xml) {
    std::unique_ptr<Layout> layout(new Layout(nullptr, nullptr, nullptr));
    LayoutFromXML reader;
    StringDyn text(xml);
    if (!reader.LoadFromText(layout.get(), text, true))
        layout.reset();
    return layout;
}

// A window of kWidth x kHeight with its OpenGL context and the layout's screen metrics set to it. After each test
// (its layout gone with it) the unused resources are unloaded, the metrics are as they were, and the context and the
// window are closed.
class LayoutRender : public ::testing::Test {
protected:
    void SetUp() override {
        window = Platform::CreateGameWindow("layout render", kWidth, kHeight);
        if (!window || !RAL::CreateContext(window)) {
            if (window)
                Platform::DestroyGameWindow(window);
            window = nullptr;
            GTEST_SKIP() << "no OpenGL context";
        }
        dl_iterate_phdr(PinModule, nullptr);
        saved = g_ScreenMetrics;
        g_ScreenMetrics.windowWidth = kWidth;
        g_ScreenMetrics.windowHeight = kHeight;
        g_ScreenMetrics.designWidth = float(kWidth);
        g_ScreenMetrics.designHeight = float(kHeight);
        g_ScreenMetrics.metricScale = 1.0f;
        UpdateViewport(-1.0, false);
    }

    void TearDown() override {
        if (!window)
            return;
        Resources::Instance()->UnloadUnused();
        g_ScreenMetrics = saved;
        RAL::DestroyContext();
        Platform::DestroyGameWindow(window);
    }

    Platform::GameWindow *window = nullptr;
    ScreenMetrics saved;
};

TEST_F(LayoutRender, ButtonTextAndParticlesOnScreenAndAClickOverFrames) {

    const ImageFixtures::Bytes white =
        ImageFixtures::MakePng(16, 16, ImageFixtures::SolidRgba(16, 16, 255, 255, 255, 255));
    Resources *registry = Resources::Instance();
    registry->Add("render_white", WriteTemp("render_white.png", white.data(), white.size()).c_str(),
                  ResourceKind_Texture);
    registry->Add("render_spark", WriteTemp("render_spark.png", white.data(), white.size()).c_str(),
                  ResourceKind_Texture);
    registry->Add("render_sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ResourceKind_Font);
    const std::string effect = "<particles><emitter><texture value='render_spark.png'/><life_time value='10'/>"
                               "<start_speed value='0'/><start_size value='40'/><end_size value='40'/>"
                               "<start_color value='#00ff00ff'/><end_color value='#00ff00ff'/>"
                               "<fade_in_duration value='0'/><emitter_particles_per_second value='30'/>"
                               "</emitter></particles>";
    registry->Add("render_fx", WriteTemp("render_fx.xml", effect.data(), effect.size()).c_str(),
                  ResourceKind_Particles);

    // A white button at (40, 40) 160 x 60 that turns red once clicked, a black label on it, and an effect at
    // (360, 160) switched on by its first key.
    const char *xml =
        "<l><item id='btn'><picture value='render_white'/><size value='160,60'/></item>"
        "<item id='label'><font value='render_sans'/><text value='OK OK OK'/><size value='160,60'/></item>"
        "<item id='fx'><particles value='render_fx'/></item>"
        "<animation><item value='btn'><on_click id='clicked' value='1'/>"
        "<key value='0'><alpha value='1'/><position value='40,40'/></key>"
        "<if id='clicked' value='1'><key value='0'><alpha value='1'/><position value='40,40'/>"
        "<color value='#ff0000'/></key></if></item>"
        "<item value='label'><no_hit_test/><key value='0'><alpha value='1'/><position value='50,50'/><color "
        "value='#000000'/>"
        "</key></item>"
        "<item value='fx'><key value='0'><alpha value='1'/><position value='360,160'/>"
        "<modvar id='!spawn' value='fx'/></key></item></animation></l>";
    std::unique_ptr<Layout> layout = LoadLayout(xml);
    ASSERT_TRUE(layout);

    Input input(nullptr);
    auto frame = [&](int eventType, float x, float y) {
        input.BeginFrame();
        if (eventType >= 0) {
            InputEvent e;
            e.type = uint32_t(eventType);
            e.position = Vector2D<float>(x, y);
            e.id = InputEvent::LeftButton;
            input.AddPointerEvent(e);
        }
        layout->Update(1.0f / 60.0f, &input);
        RAL::SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        RAL::Clear(RAL::ClearFlags::All);
        EXPECT_TRUE(layout->Draw());
        input.EndFrame();
    };

    // Idle frames: the layout starts taking input after the first; the particles fade in meanwhile.
    for (int i = 0; i < 30; ++i)
        frame(-1, 0, 0);
    const Pixel button = ReadPixel(190, 95);
    EXPECT_GT(button.r, 240);
    EXPECT_GT(button.g, 240);
    EXPECT_GT(button.b, 240);
    // The label darkens some pixels of the button's top-left part.
    int dark = 0;
    for (int y = 50; y < 80; ++y)
        for (int x = 50; x < 150; ++x) {
            const Pixel p = ReadPixel(x, y);
            dark += p.r < 100 && p.g < 100 && p.b < 100 ? 1 : 0;
        }
    EXPECT_GT(dark, 20);
    const Pixel particle = ReadPixel(360, 160);
    // The particles light the blue background up around the effect's position.
    EXPECT_GT(particle.g, 150);
    const Pixel background = ReadPixel(300, 300);
    EXPECT_GT(background.b, 240);
    EXPECT_LT(background.g, 20);

    frame(InputEvent::Down, 190, 95);
    frame(InputEvent::Drag, 191, 96);
    EXPECT_STREQ(layout->GetVariable("clicked")->c_str(), "");
    frame(InputEvent::Up, 191, 96);
    EXPECT_STREQ(layout->GetVariable("clicked")->c_str(), "1");
    frame(-1, 0, 0);
    const Pixel clicked = ReadPixel(190, 95);
    EXPECT_GT(clicked.r, 240);
    EXPECT_LT(clicked.g, 20);
    EXPECT_LT(clicked.b, 20);
}

// A name longer than its field: not edited, it shows its start and ends in "…"; edited, it shows its end, starting
// with a whole letter; in both the field's edges cut no letter. A letter the font lacks draws its missing-glyph box.
TEST_F(LayoutRender, LongNameFitsItsFieldWithWholeLetters) {
    Resources::Instance()->Add("render_sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ResourceKind_Font);

    // The field: 200 wide from x 100, clipped to its box; a second line holds a letter DejaVu Sans has no glyph for.
    const char *xml =
        "<l><setvar id='name' value=''/><setvar id='lacking' value='\xE4\xB8\xAD'/>"
        "<item id='f'><font value='render_sans'/><text value='$name'/><size value='200,36'/>"
        "<halign value='keep_end'/><scissor value='100,0,200,320'/><alpha value='1'/><position value='100,100'/>"
        "<color value='#ffffff'/></item>"
        "<item id='g'><font value='render_sans'/><text value='$lacking'/><size value='100,36'/><alpha value='1'/>"
        "<position value='100,200'/><color value='#ffffff'/></item>"
        "<animation><item value='f'><can_focus value='1'/><editable value='64'/><clickable/><key value='0'/></item>"
        "<item value='g'><no_hit_test/><key value='0'/></item></animation></l>";
    std::unique_ptr<Layout> layout = LoadLayout(xml);
    ASSERT_TRUE(layout);
    const std::string name = "Zo\xC3\xAB J\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC"
                             "denscheidt von Wolkenkuckucksheim";
    layout->SetVariableLiteral("name", name.c_str());

    Input input(nullptr);
    std::string shown;
    auto frame = [&] {
        input.BeginFrame();
        layout->Update(1.0f / 60.0f, &input);
        RAL::SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        RAL::Clear(RAL::ClearFlags::All);
        EXPECT_TRUE(layout->Draw());
        input.EndFrame();
    };
    // Ink in a column of the field's line.
    auto inkIn = [&](int x) {
        int ink = 0;
        for (int y = 100; y < 136; ++y)
            ink += ReadPixel(x, y).r > 60 ? 1 : 0;
        return ink;
    };
    auto inkFrom = [&](int x0, int x1) {
        int ink = 0;
        for (int x = x0; x < x1; ++x)
            ink += inkIn(x);
        return ink;
    };
    // The field's text as drawn: the layout's draw scratch text after a frame that draws the field alone.
    auto drawnLine = [&] {
        layout->SetVariableLiteral("lacking", "");
        frame();
        const std::string line(layout->GetDrawScratchText().c_str(), layout->GetDrawScratchText().GetLength());
        layout->SetVariableLiteral("lacking", "\xE4\xB8\xAD");
        return line;
    };

    // Edited (the focused field takes the edit at the first update): the end, from a whole letter on.
    frame();
    Layout_Animation *animation = layout->GetCurrentAnimation();
    ASSERT_NE(animation->GetEditFocus(), nullptr);
    shown = drawnLine();
    ASSERT_LT(shown.size(), name.size());
    EXPECT_EQ(name.substr(name.size() - shown.size()), shown) << "the end of the name";
    EXPECT_NE(static_cast<unsigned char>(shown[0]) & 0xC0u, 0x80u) << "starts with a whole character";
    frame();
    EXPECT_GT(inkFrom(100, 300), 100);
    EXPECT_EQ(inkIn(100), 0) << "no letter cut at the left edge";

    // Not edited: the start, then "…", and nothing cut at the right edge.
    TextInput_SetPendingChar('\r', 0);
    frame();
    ASSERT_EQ(animation->GetEditFocus(), nullptr);
    shown = drawnLine();
    const std::string ellipsis = "\xE2\x80\xA6";
    ASSERT_GT(shown.size(), ellipsis.size());
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
    const std::string start = shown.substr(0, shown.size() - ellipsis.size());
    EXPECT_EQ(name.substr(0, start.size()), start) << "the start of the name";
    EXPECT_NE(static_cast<unsigned char>(name[start.size()]) & 0xC0u, 0x80u) << "cut between characters";
    frame();
    EXPECT_GT(inkFrom(100, 300), 100);
    EXPECT_EQ(inkIn(299), 0) << "no letter cut at the right edge";

    // The missing-glyph box of the lacking letter.
    int box = 0;
    for (int y = 200; y < 236; ++y)
        for (int x = 100; x < 130; ++x)
            box += ReadPixel(x, y).r > 60 ? 1 : 0;
    EXPECT_GT(box, 20);
}

} // namespace
