// Shared by the font and floating-text tests: an offscreen OpenGL context on SDL's offscreen driver, the DejaVu
// font loaded with resource parameters, and a GL table over the system's that records uploads, binds and the 2-D
// vertices of every draw while still drawing for real.
#pragma once

#include "graphics/Font.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include <string>
#include <utility>
#include <vector>

namespace TextTesting {

// DejaVu Sans from fonts-dejavu-core.
const char *DejaVuPath();

// Creates the window and the context (once per suite); false when no context could be had.
bool OpenContext(int width, int height);
void CloseContext();
// Projection with y down over the window's pixels, identity model view, cleared to transparent black.
void PrepareFrame(int width, int height);

// Loads DejaVu into the font after applying the parameters (name, value) in order.
bool LoadDejaVu(QV::Font &font, const std::vector<std::pair<std::string, std::string>> &parameters = {});

struct Upload {
    int width = 0;
    int height = 0;
    GLenum format = 0;
    GLint minFilter = 0; // the bound texture's minification filter at the upload
};

struct Draw {
    GLuint texture = 0;          // bound when the draw was made
    std::vector<float> vertices; // x, y, u, v per vertex
    size_t VertexCount() const { return vertices.size() / 4; }
    float X(size_t vertex) const { return vertices[vertex * 4]; }
    float Y(size_t vertex) const { return vertices[vertex * 4 + 1]; }
};

// Installs the recording table for its lifetime. errorsAfterUploads > 0 makes GetError report GL_OUT_OF_MEMORY
// after each of that many texture uploads.
class GlCapture {
public:
    explicit GlCapture(int errorsAfterUploads = 0);
    ~GlCapture();
    GlCapture(const GlCapture &) = delete;
    GlCapture &operator=(const GlCapture &) = delete;

    void Clear();
    // All glyph quads drawn, in order: each six vertices.
    std::vector<float> AllVertices() const;

    std::vector<Upload> uploads;
    std::vector<Draw> draws;
    std::vector<GLuint> binds;

private:
    QV::GlTable m_table;
};

} // namespace TextTesting
