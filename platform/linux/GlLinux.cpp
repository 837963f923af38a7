// The GL entry point table filled from libGL. Every entry point is OpenGL 1.x, exported by the library
// itself, so no extension loader is needed.
#include "platform/Gl.h"

namespace QV {

namespace {

const GlTable kSystemTable = {
    glEnable,        glDisable,         glEnableClientState, glDisableClientState,
    glBlendFunc,     glDepthMask,       glShadeModel,        glColor4f,
    glHint,          glPixelStorei,

    glVertexPointer, glTexCoordPointer, glColorPointer,      glNormalPointer,
    glDrawArrays,    glDrawElements,

    glClear,         glClearColor,      glScissor,           glViewport,
    glReadPixels,

    glGenTextures,   glDeleteTextures,  glBindTexture,       glTexImage2D,
    glTexParameteri, glTexEnvi,

    glMatrixMode,    glLoadIdentity,    glLoadMatrixf,

    glLightfv,       glMaterialfv,      glMaterialf,         glFogi,
    glFogf,

    glGetError,      glGetString,       glGetIntegerv,
};

} // namespace

namespace GlDetail {
const GlTable *g_current = &kSystemTable;
}

const GlTable &GlSystemTable() {
    return kSystemTable;
}

void SetGlTable(const GlTable *table) {
    GlDetail::g_current = table ? table : &kSystemTable;
}

} // namespace QV
