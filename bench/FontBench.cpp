// Text measuring and layout cost per glyph with DejaVu Sans, on SDL's offscreen OpenGL context with the draw call
// itself stubbed out (so the figures are the font's own work, not the software rasteriser's), and the heap
// allocations made while DrawText runs (the rule is none once every glyph was met).
#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "graphics/Ral.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

const char *const kText =
    "The quick brown fox jumps over the lazy dog.\tKerning: AV To Wa 1234567890 caf\xC3\xA9 \xC3\xBC"
    "ber na\xC3\xAFve\nSecond line with some more words to wrap around the box.";

// Characters drawn or measured per pass (a UTF-8 sequence counts once; control characters do not count).
int CountGlyphs(const char *text) {
    int n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        if (*p >= 0x20 && (*p < 0x80 || *p >= 0xC0))
            ++n;
    return n;
}

struct BenchFont {
    QV::Platform::GameWindow *window = nullptr;
    QV::Font *font = nullptr;
    QV::GlTable table{};

    BenchFont() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window = QV::Platform::CreateGameWindow("font bench", 64, 64);
        if (!window || !QV::RAL::CreateContext(window))
            return;
        table = QV::GlSystemTable();
        table.DrawArrays = [](GLenum, GLint, GLsizei) {};
        QV::SetGlTable(&table);
        QV::FileData *file = new QV::FileData("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", QV::PathKind_AsIs);
        font = new QV::Font();
        if (!font->Load(*file)) {
            font->Release();
            font = nullptr;
        }
        file->Release();
        if (font) // meets the characters above 0x7F once, as a running game would have
            font->DrawText(kText, 0.0f, true, nullptr, 0.0f);
    }
};

BenchFont &Fixture() {
    static BenchFont fixture;
    return fixture;
}

void BM_TextWidth(benchmark::State &state) {
    QV::Font *font = Fixture().font;
    if (!font) {
        state.SkipWithError("no OpenGL context or font");
        return;
    }
    // The first line up to the tab.
    const int glyphs = 44;
    for (auto _ : state)
        benchmark::DoNotOptimize(font->TextWidth(kText, 0, false));
    state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(BM_TextWidth);

void DrawTextBench(benchmark::State &state, bool widthOnly) {
    QV::Font *font = Fixture().font;
    if (!font) {
        state.SkipWithError("no OpenGL context or font");
        return;
    }
    long allocations = 0; // counted inside each iteration only, not the harness around it
    float widest = 0.0f;
    for (auto _ : state) {
        const long before = QV::Bench::AllocationCount();
        benchmark::DoNotOptimize(font->DrawText(kText, 300.0f, widthOnly, &widest, 0.0f));
        allocations += QV::Bench::AllocationCount() - before;
    }
    state.SetItemsProcessed(state.iterations() * CountGlyphs(kText));
    state.counters["allocs_per_call"] =
        benchmark::Counter(double(allocations) / double(state.iterations() ? state.iterations() : 1));
}

void BM_DrawText(benchmark::State &state) {
    DrawTextBench(state, false);
}
BENCHMARK(BM_DrawText);

void BM_DrawText_WidthOnly(benchmark::State &state) {
    DrawTextBench(state, true);
}
BENCHMARK(BM_DrawText_WidthOnly);

} // namespace
