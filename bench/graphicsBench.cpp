// The render layer's cost per draw call through a GL table that does nothing, so only the state cache is measured,
// and the per-frame refill of a vertex list, with the allocations made while it runs (the rule is none).
#include "graphics/Ral.h"
#include "graphics/VertexList.h"
#include "platform/Gl.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

extern "C" void *__libc_malloc(size_t size);

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

} // namespace

// Counts heap allocations while a measured loop runs; operator new reaches it too, through the C library's malloc.
extern "C" void *malloc(size_t size) {
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace {

using namespace QV;

const GlTable kNullTable = {
    [](GLenum) {},
    [](GLenum) {},
    [](GLenum) {},
    [](GLenum) {},
    [](GLenum, GLenum) {},
    [](GLboolean) {},
    [](GLenum) {},
    [](GLfloat, GLfloat, GLfloat, GLfloat) {},
    [](GLenum, GLenum) {},
    [](GLenum, GLint) {},
    [](GLint, GLenum, GLsizei, const void *) {},
    [](GLint, GLenum, GLsizei, const void *) {},
    [](GLint, GLenum, GLsizei, const void *) {},
    [](GLenum, GLsizei, const void *) {},
    [](GLenum, GLint, GLsizei) {},
    [](GLenum, GLsizei, GLenum, const void *) {},
    [](GLbitfield) {},
    [](GLfloat, GLfloat, GLfloat, GLfloat) {},
    [](GLint, GLint, GLsizei, GLsizei) {},
    [](GLint, GLint, GLsizei, GLsizei) {},
    [](GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *) {},
    [](GLsizei, GLuint *) {},
    [](GLsizei, const GLuint *) {},
    [](GLenum, GLuint) {},
    [](GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *) {},
    [](GLenum, GLenum, GLint) {},
    [](GLenum, GLenum, GLint) {},
    [](GLenum) {},
    []() {},
    [](const GLfloat *) {},
    [](GLenum, GLenum, const GLfloat *) {},
    [](GLenum, GLenum, const GLfloat *) {},
    [](GLenum, GLenum, GLfloat) {},
    [](GLenum, GLint) {},
    [](GLenum, GLfloat) {},
    []() -> GLenum { return GL_NO_ERROR; },
    [](GLenum) -> const GLubyte * { return nullptr; },
    [](GLenum, GLint *) {},
};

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
    g_allocations = 0;
    g_counting = true;
    for (auto _ : state) {
        list.Reset();
        for (int i = 0; i < 256; ++i)
            list.AddVertex(Vector3D<float>(float(i), 1.0f, 0.0f), Vector2D<float>(0.5f, 0.5f), color);
        list.Bind();
        list.Draw();
        benchmark::DoNotOptimize(list.GetData());
    }
    g_counting = false;
    state.counters["allocs/frame"] = benchmark::Counter(double(g_allocations.load()) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_VertexListRefill);

} // namespace
