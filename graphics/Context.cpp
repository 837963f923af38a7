// Creating the OpenGL context on the host's window, presenting frames, the texture probe and full screen.
#include "graphics/Context.h"

#include "foundation/Settings.h"
#include "platform/Gl.h"

#include <cstdio>
#include <cstring>

namespace QV {
namespace RAL {

const char *const DriverMessageText =
    "Your graphic-card's driver (or the hardware itself)\nis not properly installed or too old.\nOpenGL hardware "
    "acceleration is not available.\nMinimum game requirements not met.\nPlease (re)install the corresponding "
    "drivers, then try again.";
const char *const RendererDetailsFormat = "\n\nOpenGL Info:\nRenderer: %s\nVendor: %s\nVersion: %s";
const char *const ContinueQuestionText =
    "\n\nTry running the game anyway although it will most likely run very slowly and probably also with corrupt "
    "graphics output?\n(Hint: use Alt+F4 at any time to exit)";
const char *const WarningCaption = "Sorry, fatal error";
const char *const SoftwareRendererName = "GDI Generic";

namespace {

Platform::GameWindow *g_window = nullptr;
Platform::GlContext *g_context = nullptr;

// Probe answers: -1 unknown, 0 no, 1 yes.
int g_npot = -1;
int g_nonSquareMipmap = -1;
int g_npotRepeat = 0;

int g_fullscreen = -1;
// What the host last reported of the window; -1 before its first report.
int g_windowFullscreen = -1;
MouseMode g_mouseMode = MouseMode_Normal;
int g_viewportWidth = 0;
int g_viewportHeight = 0;

WarningBoxFunction g_warningBox = nullptr;

const char *GlString(GLenum name) {
    return reinterpret_cast<const char *>(Gl().GetString(name));
}

// Reads every pending error flag, so the next read reports only what the following call caused. Bounded, because
// without a current context some libraries answer every read with an error.
void ClearGlErrors() {
    for (int i = 0; i < 32 && Gl().GetError() != GL_NO_ERROR; ++i) {
    }
}

// One trial upload without pixels: true when OpenGL accepts a texture of that size with those parameters.
bool TrialUpload(GLint minFilter, GLint magFilter, GLint generateMipmap, GLint wrap, int width, int height) {
    const GlTable &gl = Gl();
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, generateMipmap);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // A parameter above may itself be refused (the mipmap trial passes a minification-only filter as magnification
    // filter); that error must not count against the upload.
    ClearGlErrors();
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    bool ok = gl.GetError() == GL_NO_ERROR;
    gl.DeleteTextures(1, &texture);
    return ok;
}

void RunNpotProbe() {
    const char *extensions = GlString(GL_EXTENSIONS);
    if (extensions) {
        if (std::strstr(extensions, "GL_APPLE_texture_2D_limited_npot ") ||
            std::strstr(extensions, " GL_APPLE_texture_2D_limited_npot") ||
            std::strstr(extensions, "GL_ARB_texture_non_power_of_two ") ||
            std::strstr(extensions, " GL_ARB_texture_non_power_of_two")) {
            g_npot = 1;
        } else {
            g_npot = TrialUpload(GL_LINEAR, GL_LINEAR, GL_FALSE, GL_CLAMP_TO_EDGE, 258, 258) ? 1 : 0;
        }
        g_nonSquareMipmap =
            TrialUpload(GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_TRUE, GL_CLAMP_TO_EDGE, 256, 128) ? 1
                                                                                                                 : 0;
    }
    g_npotRepeat = TrialUpload(GL_LINEAR, GL_LINEAR, GL_FALSE, GL_REPEAT, 258, 258) ? 1 : 0;
}

Platform::MessageBoxAnswer ShowWarning(const char *text, Platform::MessageBoxButtons buttons) {
    if (g_warningBox)
        return g_warningBox(WarningCaption, text, buttons);
    return Platform::ShowWarningBox(WarningCaption, text, buttons);
}

// Stands in for the extension loader's initialisation: all entry points come from libGL, so a current context
// whose version string can be read is a successful start.
bool ExtensionLoaderReady() {
    return Platform::IsGlContextCurrent() && GlString(GL_VERSION) != nullptr;
}

// The "fullscreen" option acts through the full-screen switch below, which posts the switch only on a change.
void OnFullscreenSettingApplied(Settings &, const Settings_Value &value) {
    SetFullscreen(value.value.ToBool());
}

// Installed while the program starts, so the option acts however early the settings are loaded and applied.
struct FullscreenHookInstaller {
    FullscreenHookInstaller() { Settings::SetApplyHook(Settings_HookFullscreen, OnFullscreenSettingApplied); }
};
const FullscreenHookInstaller g_fullscreenHookInstaller;

} // namespace

Platform::GlContext *CreateContextAttribs(Platform::GameWindow *window, Platform::GlContext *share,
                                          const int *attributes) {
    int major = 0;
    int minor = 0;
    for (const int *a = attributes; a && a[0] != 0; a += 2) {
        if (a[0] == ContextMajorVersionAttrib)
            major = a[1];
        else if (a[0] == ContextMinorVersionAttrib)
            minor = a[1];
    }
    // Without a version there is nothing for the versioned path to ask; the legacy path is the caller's fallback.
    if (major <= 0)
        return nullptr;
    return Platform::CreateGlContext(window, share, major, minor);
}

const char *CreateContext(Platform::GameWindow *window) {
    // A second creation without DestroyContext would leak the first context.
    if (g_window || g_context)
        DestroyContext();

    Platform::MaskFloatingPointTraps();
    g_window = window;

    bool accelerated = false;
    bool described = Platform::DescribeGlPixelFormat(window, &accelerated);
    const char *renderer = nullptr;
    const char *vendor = nullptr;
    const char *version = nullptr;
    char details[1024] = "";

    if (described) {
        const int attribs22[] = {ContextMajorVersionAttrib, 2, ContextMinorVersionAttrib, 2, 0};
        const int attribs20[] = {ContextMajorVersionAttrib, 2, ContextMinorVersionAttrib, 0, 0};
        g_context = CreateContextAttribs(window, nullptr, attribs22);
        if (!g_context)
            g_context = CreateContextAttribs(window, nullptr, attribs20);
        if (!g_context)
            g_context = Platform::CreateGlContext(window, nullptr, 0, 0);

        if (g_context) {
            Platform::MakeGlContextCurrent(window, g_context);
            renderer = GlString(GL_RENDERER);
            vendor = GlString(GL_VENDOR);
            version = GlString(GL_VERSION);
            if (renderer && vendor && version)
                std::snprintf(details, sizeof(details), RendererDetailsFormat, renderer, vendor, version);
        }
        if (renderer && vendor && version && accelerated && ExtensionLoaderReady() &&
            !std::strstr(renderer, SoftwareRendererName)) {
            SetDefaultState();
            return version;
        }
    }

    char message[2048];
    std::snprintf(message, sizeof(message), "%s%s%s", DriverMessageText, details,
                  g_context ? ContinueQuestionText : "");
    Platform::MessageBoxAnswer answer =
        ShowWarning(message, g_context ? Platform::MessageBoxButtons::YesNo : Platform::MessageBoxButtons::Ok);
    if (answer != Platform::MessageBoxAnswer::Yes) {
        DestroyContext();
        return nullptr;
    }
    ExtensionLoaderReady();
    SetDefaultState();
    return GlString(GL_VERSION);
}

void DestroyContext() {
    if (g_window) {
        if (g_context) {
            Platform::MakeGlContextCurrent(g_window, nullptr);
            Platform::DeleteGlContext(g_context);
            g_context = nullptr;
        }
        g_window = nullptr;
    }
    g_npot = -1;
}

void SwapBuffers() {
    if (g_window)
        Platform::SwapGlWindow(g_window);
}

uint32_t GetError() {
    return Gl().GetError();
}

int GetMaxTextureWidth() {
    return 2048;
}

int GetMaxTextureHeight() {
    return 2048;
}

bool IsNPOTSupported() {
    if (g_npot == -1)
        RunNpotProbe();
    return g_npot == 1;
}

bool IsNonSquareMipmapSupported() {
    return g_nonSquareMipmap == 1;
}

bool IsNPOTRepeatSupported() {
    return g_npotRepeat == 1;
}

bool IsNPOTMipmapSupported() {
    return true;
}

bool UsePaddingForNPOT() {
    return true;
}

void PrepareTexImage(int width, int height, TextureFormat format, PixelType pixelType, const void *pixels) {}

bool SetFullscreen(bool on) {
    int wanted = on ? 1 : 0;
    if (g_fullscreen != -1 && g_fullscreen == wanted)
        return g_fullscreen == 1;
    int previous = g_fullscreen;
    g_fullscreen = wanted;
    if (Platform::PostAppMessage(FullscreenMessage, wanted, 0))
        return true;
    // Nobody will switch: keep the old state so that the next request posts again.
    g_fullscreen = previous;
    return false;
}

bool IsFullscreen() {
    return g_fullscreen == 1;
}

void NoteWindowFullscreen(bool on) {
    g_windowFullscreen = on ? 1 : 0;
    g_fullscreen = g_windowFullscreen;
}

bool IsWindowFullscreen() {
    return g_windowFullscreen == -1 ? IsFullscreen() : g_windowFullscreen == 1;
}

void SetMouseMode(MouseMode mode) {
    if (mode == g_mouseMode)
        return;
    if (mode != MouseMode_Reapply)
        g_mouseMode = mode;
    Platform::SetCursorVisible(g_mouseMode == MouseMode_Normal);
}

MouseMode GetMouseMode() {
    return g_mouseMode;
}

void SetViewport(int x, int y, int width, int height) {
    Gl().Viewport(x, y, width, height);
    g_viewportWidth = width;
    g_viewportHeight = height;
}

void GetAppliedViewportSize(int &width, int &height) {
    width = g_viewportWidth;
    height = g_viewportHeight;
}

void SetWarningBoxFunction(WarningBoxFunction function) {
    g_warningBox = function;
}

} // namespace RAL
} // namespace QV
