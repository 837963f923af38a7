// The font tests' offscreen GL context, their DejaVu font, and a GL table that records draws while drawing.
#include "TextTestSupport.h"

#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "foundation/ResourceParameter.h"
#include "foundation/StringHash.h"
#include "graphics/Context.h"
#include "graphics/Ral.h"

#include <cstring>

namespace TextTesting {

namespace {

// Created by the first OpenContext that succeeds and reused until CloseContext destroys it.
QV::Platform::GameWindow *g_window = nullptr;

// The capture to record into. While it is null, the hooks only track state and forward the call.
GlCapture *g_capture = nullptr;
// The number of coming GetError calls that report GL_OUT_OF_MEMORY instead of GL's own answer.
int g_pendingErrors = 0;
// The number of uploads that will still arm an error.
int g_errorUploadsLeft = 0;
// Tracked even with no capture installed, so a later draw records the texture that is really
// bound.
GLuint g_bound = 0;
// The render layer resends the vertex array record only when it changes, so the last one is kept across draws.
const void *g_vertexPointer = nullptr;
GLsizei g_vertexStride = 0;
// The last minification filter sent for any texture, recorded with each upload.
GLint g_minFilter = 0;

void CaptureBindTexture(GLenum target, GLuint name) {
    g_bound = name;
    if (g_capture)
        g_capture->binds.push_back(name);
    QV::GlSystemTable().BindTexture(target, name);
}

void CaptureTexParameteri(GLenum target, GLenum name, GLint value) {
    if (name == GL_TEXTURE_MIN_FILTER)
        g_minFilter = value;
    QV::GlSystemTable().TexParameteri(target, name, value);
}

// The real upload always runs. The error is armed only after it.
void CaptureTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                       GLenum format, GLenum type, const void *pixels) {
    if (g_capture)
        g_capture->uploads.push_back({width, height, format, g_minFilter});
    QV::GlSystemTable().TexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    if (g_errorUploadsLeft > 0) {
        --g_errorUploadsLeft;
        // The count is set to 1, not raised, so two armed uploads before one GetError yield a
        // single error.
        g_pendingErrors = 1;
    }
}

// A pending error is consumed first; GL's own error queue is read only when none is pending.
GLenum CaptureGetError() {
    if (g_pendingErrors > 0) {
        --g_pendingErrors;
        return GL_OUT_OF_MEMORY;
    }
    return QV::GlSystemTable().GetError();
}

void CaptureVertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) {
    g_vertexPointer = pointer;
    g_vertexStride = stride;
    QV::GlSystemTable().VertexPointer(size, type, stride, pointer);
}

// Each vertex is read as four floats at the stride, and stride 0 means 16 bytes. With first = 2
// and stride 16, reading starts 32 bytes in. Any floats past the fourth in a vertex are skipped.
// Nothing is recorded until a vertex pointer has been seen.
void CaptureDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (g_capture && g_vertexPointer) {
        // The font's layout: x, y, u, v as floats, one vertex after the other.
        Draw draw;
        draw.texture = g_bound;
        const unsigned char *base = static_cast<const unsigned char *>(g_vertexPointer);
        const size_t stride = g_vertexStride ? size_t(g_vertexStride) : 4 * sizeof(float);
        for (GLsizei i = 0; i < count; ++i) {
            float v[4];
            std::memcpy(v, base + (size_t(first) + size_t(i)) * stride, sizeof v);
            draw.vertices.insert(draw.vertices.end(), v, v + 4);
        }
        g_capture->draws.push_back(std::move(draw));
    }
    QV::GlSystemTable().DrawArrays(mode, first, count);
}

} // namespace

const char *DejaVuPath() {
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// The window is kept across calls; a context is created on every call.
bool OpenContext(int width, int height) {
    if (!g_window)
        g_window = QV::Platform::CreateGameWindow("text test", width, height);
    if (!g_window)
        return false;
    return QV::RAL::CreateContext(g_window) != nullptr;
}

// The context is destroyed before the window it was made for.
void CloseContext() {
    QV::RAL::DestroyContext();
    if (g_window) {
        QV::Platform::DestroyGameWindow(g_window);
        g_window = nullptr;
    }
}

void PrepareFrame(int width, int height) {
    using namespace QV::RAL;
    SetViewport(0, 0, width, height);
    SetMatrixMode(MatrixMode::Projection);
    LoadIdentity();
    // With bottom at height and top at 0, y grows downward like pixel rows.
    Ortho(0.0f, float(width), float(height), 0.0f, -1.0f, 1.0f);
    SetMatrixMode(MatrixMode::ModelView);
    LoadIdentity();
    SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    Clear(ClearFlags::All);
}

// Each slot holds the hash of the name, the hash of the value and the value text. The slots are
// applied before Load.
bool LoadDejaVu(QV::Font &font, const std::vector<std::pair<std::string, std::string>> &parameters) {
    std::vector<QV::ResourceParameter> slots(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
        slots[i].key = QV::StringHash(parameters[i].first.c_str());
        slots[i].valueHash = QV::StringHash(parameters[i].second.c_str());
        slots[i].value.Assign(parameters[i].second.c_str());
    }
    font.SetParameters(slots.data(), unsigned(slots.size()));
    QV::FileData *file = new QV::FileData(DejaVuPath(), QV::PathKind_AsIs);
    const bool ok = font.Load(*file);
    // The file is released whether or not the load succeeded.
    file->Release();
    return ok;
}

// A copy of the system table with six entries replaced. The error counters are reset before the
// table is installed.
GlCapture::GlCapture(int errorsAfterUploads) {
    m_table = QV::GlSystemTable();
    m_table.BindTexture = CaptureBindTexture;
    m_table.TexParameteri = CaptureTexParameteri;
    m_table.TexImage2D = CaptureTexImage2D;
    m_table.GetError = CaptureGetError;
    m_table.VertexPointer = CaptureVertexPointer;
    m_table.DrawArrays = CaptureDrawArrays;
    g_errorUploadsLeft = errorsAfterUploads;
    g_pendingErrors = 0;
    g_capture = this;
    QV::SetGlTable(&m_table);
    // Sends the whole render state again, so the vertex array record is seen through this table.
    QV::RAL::ResetState();
}

// Clears the capture and the error counters. The bound texture, vertex record and filter stay as
// they were.
GlCapture::~GlCapture() {
    QV::SetGlTable(nullptr);
    g_capture = nullptr;
    g_errorUploadsLeft = 0;
    g_pendingErrors = 0;
}

void GlCapture::Clear() {
    uploads.clear();
    draws.clear();
    binds.clear();
}

// Concatenates the vertices of all draws in draw order.
std::vector<float> GlCapture::AllVertices() const {
    std::vector<float> all;
    for (const Draw &draw : draws)
        all.insert(all.end(), draw.vertices.begin(), draw.vertices.end());
    return all;
}

} // namespace TextTesting
