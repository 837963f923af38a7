// The render layer's window side: creating and destroying the OpenGL context on the host's window, presenting
// frames, the once-per-context answer to whether textures with sides that are not powers of two work, and the small
// window services (full screen, mouse mode, texture limits) that the textures, the settings and the host ask for.
#pragma once

#include "graphics/Ral.h"
#include "platform/Window.h"

#include <cstdint>

namespace QV {
namespace RAL {

// Context attribute names of the versioned creation path; an attribute list is (name, value) pairs ended by 0.
inline constexpr int ContextMajorVersionAttrib = 0x2091;
inline constexpr int ContextMinorVersionAttrib = 0x2092;

// Posted to the program's own queue by SetFullscreen; wParam 1 = full screen on, 0 = off; lParam 0.
inline constexpr unsigned FullscreenMessage = 1456;

// Mouse modes: 0 normal (cursor shown), 2 captured (the host recentres the cursor and reports relative moves);
// 3 is a request to apply the stored mode's cursor visibility again; every other value hides the cursor.
using MouseMode = uint32_t;
inline constexpr MouseMode MouseMode_Normal = 0;
inline constexpr MouseMode MouseMode_Captured = 2;
inline constexpr MouseMode MouseMode_Reapply = 3;

// The texts of the warning shown when no usable hardware-accelerated OpenGL is available.
extern const char *const DriverMessageText;
extern const char *const RendererDetailsFormat;
extern const char *const ContinueQuestionText;
extern const char *const WarningCaption;
extern const char *const SoftwareRendererName;

// Creates the context on the window, sends the default render state and returns the GL_VERSION string of the new
// context; none when there is no usable context (the user was warned and chose not to continue).
const char *CreateContext(Platform::GameWindow *window);
// Creates a context from an attribute list (major and minor version); none when the driver refuses it.
Platform::GlContext *CreateContextAttribs(Platform::GameWindow *window, Platform::GlContext *share,
                                          const int *attributes);
// Releases the context and forgets the window. Forgets the non-power-of-two answer.
void DestroyContext();
// Presents the frame when a context's window exists. No swap interval is set.
void SwapBuffers();
uint32_t GetError();

int GetMaxTextureWidth();
int GetMaxTextureHeight();
// Probes once per context (and again while the extension string cannot be read).
bool IsNPOTSupported();
bool IsNonSquareMipmapSupported();
bool IsNPOTRepeatSupported();
bool IsNPOTMipmapSupported();
bool UsePaddingForNPOT();
// Called right before every texture upload; nothing to prepare in this back end.
void PrepareTexImage(int width, int height, TextureFormat format, PixelType pixelType, const void *pixels);

// Requests full screen on or off through the posted message; the host switches when it handles it. Returns the
// state when it already equals the request, otherwise whether the message was posted.
bool SetFullscreen(bool on);
bool IsFullscreen();
// The host's word on what the window is, after each switch and when it opens: a window the window system could not
// make full screen stays windowed whatever was asked. From then on a request for the other state is posted again,
// even when the same request was made before and could not be carried out.
void NoteWindowFullscreen(bool on);
// Whether the window is full screen as the host last reported it (the last request before any report).
bool IsWindowFullscreen();
void SetMouseMode(MouseMode mode);
MouseMode GetMouseMode();

// glViewport at once (window pixels, origin bottom-left).
void SetViewport(int x, int y, int width, int height);
// The size of the viewport last applied with SetViewport (the one the GL draws into now, which need not be the
// letterboxed viewport of `QV::GetViewportSize`); 0 x 0 before the first.
void GetAppliedViewportSize(int &width, int &height);

// The warning box used by CreateContext; tests install one that records the text and answers as told.
using WarningBoxFunction = Platform::MessageBoxAnswer (*)(const char *caption, const char *text,
                                                          Platform::MessageBoxButtons buttons);
// nullptr returns to the platform's box.
void SetWarningBoxFunction(WarningBoxFunction function);

} // namespace RAL
} // namespace QV
