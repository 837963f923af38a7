// The render layer's cost per draw call through a GL table that does nothing, so only the state cache is measured,
// and the per-frame refill of a vertex list, with the allocations made while it runs (the rule is none).
#include "graphics/Ral.h"
#include "graphics/VertexList.h"
#include "platform/Gl.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

namespace {

using namespace QV;

const GlTable &kNullTable = Bench::NullGlTable();

struct NullGl {
    NullGl() {
        SetGlTable(&kNullTable);
        RAL::SetDefaultState();
    }
    ~NullGl() { SetGlTable(nullptr); }
};

float g_vertices[3 * 64];
float g_otherVertices[3 * 64];

// The common case: the same state is asked for again before every draw.
void BM_DrawUnchangedState(benchmark::State &state) {
    NullGl gl;
    const Color4f white(1.0f, 1.0f, 1.0f, 1.0f);
    for (auto _ : state) {
        RAL::Enable(RAL::Capability::Texture2D);
        RAL::SetColor(white);
        RAL::VertexPointerFloat(3, 0, g_vertices);
        RAL::DrawArrays(RAL::Primitive::Triangles, 0, 6);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawUnchangedState);

// Every draw changes colour, a capability, the blend pair, a pointer and the model-view matrix.
void BM_DrawChangingState(benchmark::State &state) {
    NullGl gl;
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        if (odd)
            RAL::Enable(RAL::Capability::Blend);
        else
            RAL::Disable(RAL::Capability::Blend);
        RAL::SetBlendFunc(RAL::BlendFactor::SrcAlpha, odd ? RAL::BlendFactor::One : RAL::BlendFactor::OneMinusSrcAlpha);
        RAL::SetColor(Color4f(odd ? 1.0f : 0.5f, 1.0f, 1.0f, 1.0f));
        RAL::VertexPointerFloat(3, 0, odd ? g_vertices : g_otherVertices);
        RAL::PushMatrix();
        RAL::Translate(1.0f, 2.0f, 3.0f);
        RAL::DrawArrays(RAL::Primitive::Triangles, 0, 6);
        RAL::PopMatrix();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawChangingState);

// One frame of layout text: reset, refill 256 coloured vertices, bind and draw. Reports allocations per frame.
void BM_VertexListRefill(benchmark::State &state) {
    NullGl gl;
    VertexListLayout list;
    list.Allocate(256);
    const Color4f color(1.0f, 0.5f, 0.25f, 1.0f);
    long allocations = 0; // counted inside each iteration only, not the harness around it
    for (auto _ : state) {
        const long before = Bench::AllocationCount();
        list.Reset();
        for (int i = 0; i < 256; ++i)
            list.AddVertex(Vector3D<float>(float(i), 1.0f, 0.0f), Vector2D<float>(0.5f, 0.5f), color);
        list.Bind();
        list.Draw();
        benchmark::DoNotOptimize(list.GetData());
        allocations += Bench::AllocationCount() - before;
    }
    state.counters["allocs/frame"] = benchmark::Counter(double(allocations) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_VertexListRefill);

} // namespace
