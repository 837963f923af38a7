// The benchmarks' heap allocation counter (malloc, calloc and realloc wrapped) and their do-nothing GL table.
#include "bench/BenchSupport.h"

#include <atomic>
#include <cstdlib>

// glibc's internal allocators; the wrappers below forward to them so that counting does not call
// back into the wrappers themselves.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {
// Relaxed ordering is enough: only the count matters, not its order against other memory.
std::atomic<long> g_allocations{0};
} // namespace

// Defining malloc in the program replaces the library's, so every allocation in the process passes
// through here. free is not wrapped, so the count only grows.
extern "C" void *malloc(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t s) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, s);
}
// Counted on every call, whether it grows, shrinks or starts from a null pointer.
extern "C" void *realloc(void *p, size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace QV {
namespace Bench {

// The total since start; callers take the difference between two readings.
long AllocationCount() {
    return g_allocations.load(std::memory_order_relaxed);
}

namespace {
// Every entry does nothing, and those with a result return GL_NO_ERROR or null.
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
    // Texture names from a counter, so textures count as made and are not asked for again every frame.
    [](GLsizei n, GLuint *names) {
        // A static counter shared by every call, starting at 1 so that no texture gets name 0.
        static GLuint next = 1;
        for (GLsizei i = 0; i < n; ++i)
            names[i] = next++;
    },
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
} // namespace

// A reference to a static table, valid for the whole run.
const GlTable &NullGlTable() {
    return kNullTable;
}

} // namespace Bench
} // namespace QV
