// The table of OpenGL 1.x entry points through which the render layer reaches OpenGL. The render layer
// and the context services call GL only through QV::Gl(); tests install a recording table with SetGlTable.
#pragma once

#include <GL/gl.h>

namespace QV {

struct GlTable {
    // Capabilities and fixed-function state.
    void (*Enable)(GLenum cap);
    void (*Disable)(GLenum cap);
    void (*EnableClientState)(GLenum array);
    void (*DisableClientState)(GLenum array);
    void (*BlendFunc)(GLenum source, GLenum destination);
    void (*DepthMask)(GLboolean on);
    void (*ShadeModel)(GLenum mode);
    void (*Color4f)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void (*Hint)(GLenum target, GLenum mode);
    void (*PixelStorei)(GLenum name, GLint value);

    // Client arrays and drawing.
    void (*VertexPointer)(GLint size, GLenum type, GLsizei stride, const void *pointer);
    void (*TexCoordPointer)(GLint size, GLenum type, GLsizei stride, const void *pointer);
    void (*ColorPointer)(GLint size, GLenum type, GLsizei stride, const void *pointer);
    void (*NormalPointer)(GLenum type, GLsizei stride, const void *pointer);
    void (*DrawArrays)(GLenum mode, GLint first, GLsizei count);
    void (*DrawElements)(GLenum mode, GLsizei count, GLenum type, const void *indices);

    // Framebuffer.
    void (*Clear)(GLbitfield mask);
    void (*ClearColor)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void (*Scissor)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*Viewport)(GLint x, GLint y, GLsizei width, GLsizei height);
    void (*ReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void *pixels);

    // Textures.
    void (*GenTextures)(GLsizei n, GLuint *names);
    void (*DeleteTextures)(GLsizei n, const GLuint *names);
    void (*BindTexture)(GLenum target, GLuint name);
    void (*TexImage2D)(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                       GLenum format, GLenum type, const void *pixels);
    void (*TexParameteri)(GLenum target, GLenum name, GLint value);
    void (*TexEnvi)(GLenum target, GLenum name, GLint value);

    // Matrices.
    void (*MatrixMode)(GLenum mode);
    void (*LoadIdentity)();
    void (*LoadMatrixf)(const GLfloat *m);

    // Lights, materials and fog.
    void (*Lightfv)(GLenum light, GLenum name, const GLfloat *values);
    void (*Materialfv)(GLenum face, GLenum name, const GLfloat *values);
    void (*Materialf)(GLenum face, GLenum name, GLfloat value);
    void (*Fogi)(GLenum name, GLint value);
    void (*Fogf)(GLenum name, GLfloat value);

    // Queries.
    GLenum (*GetError)();
    const GLubyte *(*GetString)(GLenum name);
    void (*GetIntegerv)(GLenum name, GLint *values);
};

namespace GlDetail {
extern const GlTable *g_current;
}

// The table in use: the system's libGL unless a test installed another.
inline const GlTable &Gl() {
    return *GlDetail::g_current;
}

// The table that calls the system's OpenGL library.
const GlTable &GlSystemTable();

// Installs a table for all later calls; nullptr returns to the system table. The caller keeps the table alive.
void SetGlTable(const GlTable *table);

} // namespace QV
