// The recording GL table: every entry point appends its call and arguments to a list instead of drawing.
#include "RalRecordingGl.h"

#include <cstring>
#include <initializer_list>

namespace RalTesting {

namespace {

// The recorder currently installed. While it is null, every entry still runs but records nothing.
GlRecorder *g_recorder = nullptr;

// Numeric arguments are widened to double, so one vector holds enums, ints and floats. The pointer
// keeps only the address, while a matrix, when given, has its 16 floats copied.
void Record(const char *name, std::initializer_list<double> args, const void *pointer = nullptr,
            const GLfloat *matrix = nullptr) {
    if (!g_recorder)
        return;
    GlCall call;
    call.name = name;
    call.args = args;
    call.pointer = pointer;
    if (matrix)
        call.matrix.assign(matrix, matrix + 16);
    g_recorder->calls.push_back(std::move(call));
}

// Texture names start at 1 and only count up, and no new recorder resets them. Generated names are
// therefore nonzero and distinct within the process.
GLuint g_nextTexture = 1;
// The render layer resends the vertex array record only when it changes, so the last one is kept across clears.
const void *g_vertexPointer = nullptr;
GLint g_vertexSize = 0;
GLenum g_vertexType = 0;
GLsizei g_vertexStride = 0;

// Besides recording the call, copies the vertices it would read so tests can check positions. The
// copy is skipped for non-float arrays, when no pointer is set, for a count of zero or less, or
// when there is no recorder.
void RecordDrawArrays(GLenum mode, GLint first, GLsizei count) {
    Record("DrawArrays", {double(mode), double(first), double(count)});
    if (!g_recorder || !g_vertexPointer || g_vertexType != GL_FLOAT || count <= 0)
        return;
    // The DrawArrays entry appended just above.
    GlCall &call = g_recorder->calls.back();
    // Stride 0 means tightly packed, so size 3 gives 12 bytes. A stride of 20 gives 5 floats per
    // vertex, so interleaved attributes are copied along with the position.
    const size_t stride = g_vertexStride ? size_t(g_vertexStride) : size_t(g_vertexSize) * sizeof(float);
    call.floatsPerVertex = int(stride / sizeof(float));
    // first skips whole vertices: first = 2 with stride 12 starts 24 bytes in.
    const unsigned char *base = static_cast<const unsigned char *>(g_vertexPointer) + size_t(first) * stride;
    call.vertices.resize(size_t(count) * size_t(call.floatsPerVertex));
    for (GLsizei i = 0; i < count; ++i)
        std::memcpy(&call.vertices[size_t(i) * size_t(call.floatsPerVertex)], base + size_t(i) * stride,
                    size_t(call.floatsPerVertex) * sizeof(float));
}

// Aggregate initialisation is positional, so these entries must stay in the member order of
// QV::GlTable. Every lambda is captureless, so each converts to a plain function pointer.
const QV::GlTable kRecordingTable = {
    [](GLenum cap) { Record("Enable", {double(cap)}); },
    [](GLenum cap) { Record("Disable", {double(cap)}); },
    [](GLenum array) { Record("EnableClientState", {double(array)}); },
    [](GLenum array) { Record("DisableClientState", {double(array)}); },
    [](GLenum s, GLenum d) {
        Record("BlendFunc", {double(s), double(d)});
    },
    [](GLboolean on) { Record("DepthMask", {double(on)}); },
    [](GLenum mode) { Record("ShadeModel", {double(mode)}); },
    [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        Record("Color4f", {r, g, b, a});
    },
    [](GLenum target, GLenum mode) {
        Record("Hint", {double(target), double(mode)});
    },
    [](GLenum name, GLint value) {
        Record("PixelStorei", {double(name), double(value)});
    },

    [](GLint size, GLenum type, GLsizei stride, const void *p) {
        // Kept for RecordDrawArrays, which reads through this pointer at draw time, so the
        // caller's buffer must still be live when the draw happens.
        g_vertexPointer = p;
        g_vertexSize = size;
        g_vertexType = type;
        g_vertexStride = stride;
        Record("VertexPointer", {double(size), double(type), double(stride)}, p);
    },
    [](GLint size, GLenum type, GLsizei stride, const void *p) {
        Record("TexCoordPointer", {double(size), double(type), double(stride)}, p);
    },
    [](GLint size, GLenum type, GLsizei stride, const void *p) {
        Record("ColorPointer", {double(size), double(type), double(stride)}, p);
    },
    [](GLenum type, GLsizei stride, const void *p) {
        Record("NormalPointer", {double(type), double(stride)}, p);
    },
    RecordDrawArrays,
    [](GLenum mode, GLsizei count, GLenum type, const void *indices) {
        Record("DrawElements", {double(mode), double(count), double(type)}, indices);
    },

    [](GLbitfield mask) { Record("Clear", {double(mask)}); },
    [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        Record("ClearColor", {r, g, b, a});
    },
    [](GLint x, GLint y, GLsizei w, GLsizei h) {
        Record("Scissor", {double(x), double(y), double(w), double(h)});
    },
    [](GLint x, GLint y, GLsizei w, GLsizei h) {
        Record("Viewport", {double(x), double(y), double(w), double(h)});
    },
    [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLenum, void *) {
        // Only the rectangle is recorded; the output buffer is never written.
        Record("ReadPixels", {double(x), double(y), double(w), double(h)});
    },

    [](GLsizei n, GLuint *names) {
        // Names are handed out before the call is recorded, and only the count is kept as an
        // argument.
        for (GLsizei i = 0; i < n; ++i)
            names[i] = g_nextTexture++;
        Record("GenTextures", {double(n)});
    },
    [](GLsizei n, const GLuint *names) { Record("DeleteTextures", {double(n)}, names); },
    [](GLenum target, GLuint name) {
        Record("BindTexture", {double(target), double(name)});
    },
    [](GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type,
       const void *pixels) {
        Record("TexImage2D",
               {double(target), double(level), double(internalFormat), double(w), double(h), double(border),
                double(format), double(type)},
               pixels);
    },
    [](GLenum target, GLenum name, GLint value) {
        Record("TexParameteri", {double(target), double(name), double(value)});
    },
    [](GLenum target, GLenum name, GLint value) {
        Record("TexEnvi", {double(target), double(name), double(value)});
    },

    [](GLenum mode) { Record("MatrixMode", {double(mode)}); },
    []() { Record("LoadIdentity", {}); },
    [](const GLfloat *m) { Record("LoadMatrixf", {}, nullptr, m); },

    [](GLenum light, GLenum name, const GLfloat *v) {
        // Only the first component of the vector is recorded, such as x of a light position.
        Record("Lightfv", {double(light), double(name), v[0]});
    },
    [](GLenum face, GLenum name, const GLfloat *v) {
        Record("Materialfv", {double(face), double(name), v[0]});
    },
    [](GLenum face, GLenum name, GLfloat value) {
        Record("Materialf", {double(face), double(name), value});
    },
    [](GLenum name, GLint value) {
        Record("Fogi", {double(name), double(value)});
    },
    [](GLenum name, GLfloat value) {
        Record("Fogf", {double(name), value});
    },

    []() -> GLenum {
        // Always reports no error, so error checks in the render layer pass.
        Record("GetError", {});
        return GL_NO_ERROR;
    },
    [](GLenum name) -> const GLubyte * {
        Record("GetString", {double(name)});
        // A string literal, valid for the program's whole lifetime.
        return reinterpret_cast<const GLubyte *>("recording");
    },
    [](GLenum name, GLint *values) {
        Record("GetIntegerv", {double(name)});
        // Only the first element is written, so a query that returns several values leaves the
        // rest untouched.
        values[0] = 0;
    },
};

} // namespace

// Makes this object the target of every recorded call and installs the table. The vertex array
// record is cleared, so draws capture no vertices until a new VertexPointer arrives. A second
// recorder takes over recording, and destroying either one removes the table.
GlRecorder::GlRecorder() {
    g_recorder = this;
    g_vertexPointer = nullptr;
    QV::SetGlTable(&kRecordingTable);
}

GlRecorder::~GlRecorder() {
    // The table is removed before the recorder pointer is cleared.
    QV::SetGlTable(nullptr);
    g_recorder = nullptr;
    g_vertexPointer = nullptr;
}

// A linear scan over every recorded call, matching names exactly.
size_t GlRecorder::Count(const std::string &name) const {
    size_t n = 0;
    for (const GlCall &call : calls)
        n += call.name == name ? 1 : 0;
    return n;
}

// Returns copies of the matching calls, including their vertices and matrix, in recorded order.
std::vector<GlCall> GlRecorder::Named(const std::string &name) const {
    std::vector<GlCall> result;
    for (const GlCall &call : calls)
        if (call.name == name)
            result.push_back(call);
    return result;
}

// All names in call order, with duplicates kept, for checking call sequences.
std::vector<std::string> GlRecorder::Names() const {
    std::vector<std::string> result;
    for (const GlCall &call : calls)
        result.push_back(call.name);
    return result;
}

} // namespace RalTesting
