// Runs on a real OpenGL context (SDL's offscreen driver on Mesa under ctest).
#include "graphics/Context.h"

#include "foundation/Settings.h"
#include "platform/Gl.h"
#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

namespace {

// SDL unloads the GL driver modules when its video subsystem quits, and the leak checker then sees the driver's
// own long-lived blocks as leaks with no module to name. Opening one context at start-up and pinning every module
// loaded by then keeps the driver mapped until the process ends, for every test of this program.
int PinModule(struct dl_phdr_info *info, size_t, void *) {
    // Skips modules with a null or empty name, such as the main program's own entry. RTLD_NOLOAD
    // takes a reference only to a module that is already loaded, and RTLD_NODELETE keeps it mapped
    // after later dlclose calls.
    if (info->dlpi_name && info->dlpi_name[0])
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Returning zero lets dl_iterate_phdr go on to the next module.
    return 0;
}

// gtest runs SetUp of a global environment once, before the first test. The pinning therefore
// happens before any fixture creates its own window and context.
class PinGlDriverEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        QV::Platform::GameWindow *window = QV::Platform::CreateGameWindow("pin", 8, 8);
        if (!window)
            return;
        // The context is created before the module walk so that the driver modules it loads are
        // among those pinned.
        QV::Platform::GlContext *context = QV::Platform::CreateGlContext(window, nullptr, 0, 0);
        dl_iterate_phdr(PinModule, nullptr);
        QV::Platform::MakeGlContextCurrent(window, nullptr);
        QV::Platform::DeleteGlContext(context);
        QV::Platform::DestroyGameWindow(window);
    }
};
::testing::Environment *const g_pinGlDriver = ::testing::AddGlobalTestEnvironment(new PinGlDriverEnvironment);

// A table that forwards to libGL but can replace some strings and records the texture uploads.
struct Overrides {
    // Null means the driver's own string is returned.
    const char *extensions = nullptr;
    const char *renderer = nullptr;
    // Counts every GL_EXTENSIONS query, overridden or not, so tests can tell how often the
    // capability probe reads the list.
    int extensionReads = 0;
    // Width and height of each TexImage2D call, in call order. The NPOT tests compare this list
    // with the trial textures they expect.
    std::vector<std::pair<int, int>> uploads;
};
// Reset at each fixture SetUp. The plain functions placed in the table can reach test state only
// through globals like this one.
Overrides g_over;

// A GL_EXTENSIONS read is counted even when no override is set and the real list is returned.
const GLubyte *OverrideGetString(GLenum name) {
    if (name == GL_EXTENSIONS) {
        ++g_over.extensionReads;
        if (g_over.extensions)
            return reinterpret_cast<const GLubyte *>(g_over.extensions);
    }
    if (name == GL_RENDERER && g_over.renderer)
        return reinterpret_cast<const GLubyte *>(g_over.renderer);
    // Forwards to GlSystemTable rather than the installed table, so the override never calls
    // itself.
    return QV::GlSystemTable().GetString(name);
}

void RecordTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                      GLenum format, GLenum type, const void *pixels) {
    g_over.uploads.push_back({width, height});
    // The upload still reaches the driver, so the probe sees the real renderer's errors and
    // results.
    QV::GlSystemTable().TexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

// One warning box as the code under test showed it.
struct BoxCall {
    std::string caption;
    std::string text;
    QV::Platform::MessageBoxButtons buttons;
    std::string vendor; // of the context current while the box is shown
    std::string version;
};
// Cleared at fixture SetUp; each RecordingBox call appends one entry.
std::vector<BoxCall> g_boxCalls;
// SetUp does not reset this, so each test that depends on the answer sets it itself.
QV::Platform::MessageBoxAnswer g_boxAnswer = QV::Platform::MessageBoxAnswer::No;

QV::Platform::MessageBoxAnswer RecordingBox(const char *caption, const char *text,
                                            QV::Platform::MessageBoxButtons buttons) {
    // Reads vendor and version from whatever context is current while the box is up. A null result
    // becomes an empty string, because std::string cannot be built from null.
    const char *vendor = reinterpret_cast<const char *>(glGetString(GL_VENDOR));
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    g_boxCalls.push_back({caption, text, buttons, vendor ? vendor : "", version ? version : ""});
    return g_boxAnswer;
}

class Context : public ::testing::Test {
protected:
    // The table is installed before the window and context exist, so context creation already sees
    // the overridden strings and recorded uploads.
    void SetUp() override {
        g_over = Overrides();
        g_boxCalls.clear();
        // Starts from a copy of the system table, so every entry not replaced below still forwards
        // to libGL.
        m_table = QV::GlSystemTable();
        m_table.GetString = OverrideGetString;
        m_table.TexImage2D = RecordTexImage2D;
        // m_table is a member and lives until TearDown. The missing-extension test relies on an
        // entry changed after this call being used.
        QV::SetGlTable(&m_table);
        m_window = QV::Platform::CreateGameWindow("context test", 64, 48);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // The context is released while the window it was made on still exists, before the table
        // is reset.
        QV::RAL::DestroyContext();
        // Clears any recording box, so later tests such as the headless one use the default
        // warning path.
        QV::RAL::SetWarningBoxFunction(nullptr);
        QV::SetGlTable(nullptr);
        QV::Platform::DestroyGameWindow(m_window);
    }
    QV::GlTable m_table;
    QV::Platform::GameWindow *m_window = nullptr;
};

// The real renderer does not trigger the warning, so no box appears, and the returned string is
// the driver's GL_VERSION.
TEST_F(Context, CreateContext_SucceedsOnSoftwareRendererWithoutWarning) {
    QV::RAL::SetWarningBoxFunction(RecordingBox);
    const char *version = QV::RAL::CreateContext(m_window);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, reinterpret_cast<const char *>(QV::GlSystemTable().GetString(GL_VERSION)));
    EXPECT_TRUE(QV::Platform::IsGlContextCurrent());
    EXPECT_TRUE(g_boxCalls.empty());
    // The default render state is in place: dithering off, texturing on, unpack alignment 1.
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint alignment = 0;
    // Starts at 0 so a query that writes nothing fails the check.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
}

TEST_F(Context, ClearedFrame_ReadsBackTheClearColour) {
    ASSERT_NE(QV::RAL::CreateContext(m_window), nullptr);
    QV::RAL::SetViewport(0, 0, 64, 48);
    QV::RAL::SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    QV::RAL::Clear(QV::RAL::ClearFlags::All);
    // Seeded with values that differ from the expected ones, so a read that writes nothing is
    // caught.
    unsigned char pixel[4] = {1, 2, 3, 4};
    // Read before SwapBuffers, because the back buffer's contents are undefined after a swap.
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(QV::RAL::GetError(), (uint32_t)GL_NO_ERROR);
    QV::RAL::SwapBuffers();
}

TEST_F(Context, NpotProbe_ExtensionListedAmongOthersAnswersWithoutTrialUpload) {
    ASSERT_NE(QV::RAL::CreateContext(m_window), nullptr);
    // Set after CreateContext; the list is read on the first IsNPOTSupported call, as the
    // once-per-context test shows.
    g_over.extensions = "GL_EXT_one GL_ARB_texture_non_power_of_two GL_EXT_two";
    g_over.uploads.clear();
    EXPECT_TRUE(QV::RAL::IsNPOTSupported());
    // Only the non-square mipmap trial and the repeat trial upload.
    ASSERT_EQ(g_over.uploads.size(), 2u);
    // With the extension found, the NPOT trial upload of 258×258 seen in the next test is skipped.
    // Only the non-square trial and then the repeat trial remain.
    EXPECT_EQ(g_over.uploads[0], std::make_pair(256, 128));
    EXPECT_EQ(g_over.uploads[1], std::make_pair(258, 258));
}

TEST_F(Context, NpotProbe_WithoutExtensionDecidesByTrialUploads) {
    ASSERT_NE(QV::RAL::CreateContext(m_window), nullptr);
    // The list holds no NPOT extension, and its trailing space leaves an empty last token, so the
    // answer must come from uploads.
    g_over.extensions = "GL_EXT_one GL_EXT_two ";
    g_over.uploads.clear();
    // The driver accepts all three trial textures. The mipmap trial passes an invalid magnification filter first;
    // its error is cleared before the upload and must not count against it.
    EXPECT_TRUE(QV::RAL::IsNPOTSupported());
    EXPECT_TRUE(QV::RAL::IsNonSquareMipmapSupported());
    EXPECT_TRUE(QV::RAL::IsNPOTRepeatSupported());
    ASSERT_EQ(g_over.uploads.size(), 3u);
    // The first 258×258 upload stands in for the missing extension; the last one is the repeat
    // trial.
    EXPECT_EQ(g_over.uploads[0], std::make_pair(258, 258));
    EXPECT_EQ(g_over.uploads[1], std::make_pair(256, 128));
    EXPECT_EQ(g_over.uploads[2], std::make_pair(258, 258));
    // Confirms the probe leaves no GL error behind, including the one raised by the invalid
    // filter.
    EXPECT_EQ(QV::RAL::GetError(), (uint32_t)GL_NO_ERROR);
}

TEST_F(Context, NpotProbe_RunsOncePerContextAndAgainAfterRecreation) {
    ASSERT_NE(QV::RAL::CreateContext(m_window), nullptr);
    // Reset after CreateContext so that only reads made by IsNPOTSupported are counted.
    g_over.extensionReads = 0;
    EXPECT_TRUE(QV::RAL::IsNPOTSupported());
    EXPECT_TRUE(QV::RAL::IsNPOTSupported());
    // The second call answered from the cached result without reading the list.
    EXPECT_EQ(g_over.extensionReads, 1);
    QV::RAL::DestroyContext();
    // Recreation drops the cached answer, so the new context is probed again.
    ASSERT_NE(QV::RAL::CreateContext(m_window), nullptr);
    EXPECT_TRUE(QV::RAL::IsNPOTSupported());
    EXPECT_EQ(g_over.extensionReads, 2);
}

TEST_F(Context, NpotProbe_MissingExtensionStringAnswersNoAndProbesAgain) {
    ASSERT_NE(QV::RAL::CreateContext(m_window), nullptr);
    g_over.extensions = nullptr;
    // A lambda without captures converts to a function pointer. It replaces the entry in the table
    // that is already installed.
    m_table.GetString = [](GLenum name) -> const GLubyte * {
        if (name == GL_EXTENSIONS) {
            ++g_over.extensionReads;
            return nullptr;
        }
        return QV::GlSystemTable().GetString(name);
    };
    g_over.extensionReads = 0;
    g_over.uploads.clear();
    EXPECT_FALSE(QV::RAL::IsNPOTSupported());
    EXPECT_FALSE(QV::RAL::IsNPOTSupported());
    // A failure caused by a missing string is not cached, so each call reads again.
    EXPECT_EQ(g_over.extensionReads, 2);
    // Only the repeat trial runs without an extension string.
    ASSERT_EQ(g_over.uploads.size(), 2u);
    // The two uploads are one repeat trial per IsNPOTSupported call, and the repeat answer is
    // still true on this driver.
    EXPECT_TRUE(QV::RAL::IsNPOTRepeatSupported());
}

TEST_F(Context, SoftwareRendererWarning_TextVerbatimAndAnswerDecides) {
    // Set before CreateContext so that the renderer check during creation sees this name.
    g_over.renderer = "GDI Generic";
    QV::RAL::SetWarningBoxFunction(RecordingBox);

    // No comes first: it releases everything, so the Yes pass starts fresh on the same window.
    for (QV::Platform::MessageBoxAnswer answer :
         {QV::Platform::MessageBoxAnswer::No, QV::Platform::MessageBoxAnswer::Yes}) {
        g_boxCalls.clear();
        g_boxAnswer = answer;
        const char *version = QV::RAL::CreateContext(m_window);
        ASSERT_EQ(g_boxCalls.size(), 1u);
        const BoxCall &box = g_boxCalls[0];
        EXPECT_EQ(box.caption, "Sorry, fatal error");
        EXPECT_EQ(box.buttons, QV::Platform::MessageBoxButtons::YesNo);
        std::string expected =
            "Your graphic-card's driver (or the hardware itself)\nis not properly installed or too old.\n"
            "OpenGL hardware acceleration is not available.\nMinimum game requirements not met.\n"
            "Please (re)install the corresponding drivers, then try again.";
        // The renderer line shows the overridden name. Vendor and version come from what the box
        // read, so the expected text matches any driver that runs the test.
        expected += "\n\nOpenGL Info:\nRenderer: GDI Generic\nVendor: ";
        expected += box.vendor;
        expected += "\nVersion: ";
        expected += box.version;
        expected += "\n\nTry running the game anyway although it will most likely run very slowly and probably "
                    "also with corrupt graphics output?\n(Hint: use Alt+F4 at any time to exit)";
        EXPECT_EQ(box.text, expected);

        if (answer == QV::Platform::MessageBoxAnswer::No) {
            // Everything released: no context, no window kept.
            EXPECT_EQ(version, nullptr);
            EXPECT_FALSE(QV::Platform::IsGlContextCurrent());
        } else {
            // With Yes, creation goes on and applies the default state, checked here through
            // dithering.
            EXPECT_NE(version, nullptr);
            EXPECT_TRUE(QV::Platform::IsGlContextCurrent());
            EXPECT_FALSE(glIsEnabled(GL_DITHER));
            // Leaves no context behind for TearDown.
            QV::RAL::DestroyContext();
        }
    }
}

TEST_F(Context, SoftwareRendererWarning_HeadlessGoesToStderrAndKeepsRunning) {
    // Fails at once when a display is present, because the warning would then go to a box instead
    // of stderr.
    ASSERT_FALSE(QV::Platform::HasInteractiveDisplay());
    g_over.renderer = "GDI Generic";
    ::testing::internal::CaptureStderr();
    // No box function is set here, so without a display the warning is printed and creation is not
    // aborted.
    const char *version = QV::RAL::CreateContext(m_window);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(version, nullptr);
    // Only key phrases are checked, not the full text.
    EXPECT_NE(err.find("Sorry, fatal error"), std::string::npos);
    EXPECT_NE(err.find("Minimum game requirements not met."), std::string::npos);
}

TEST_F(Context, CreateContext_WithoutWindowShowsOkBoxAndReturnsNone) {
    QV::RAL::SetWarningBoxFunction(RecordingBox);
    g_boxAnswer = QV::Platform::MessageBoxAnswer::Yes; // ignored for an OK box
    // A null window fails without making a context.
    EXPECT_EQ(QV::RAL::CreateContext(nullptr), nullptr);
    ASSERT_EQ(g_boxCalls.size(), 1u);
    EXPECT_EQ(g_boxCalls[0].buttons, QV::Platform::MessageBoxButtons::Ok);
    // The box shows the exported DriverMessageText unchanged.
    EXPECT_EQ(g_boxCalls[0].text, std::string(QV::RAL::DriverMessageText));
}

TEST_F(Context, Fixed_TextureLimitsAndNpotPolicy) {
    // Fixed values, checked without creating a context.
    EXPECT_EQ(QV::RAL::GetMaxTextureWidth(), 2048);
    EXPECT_EQ(QV::RAL::GetMaxTextureHeight(), 2048);
    EXPECT_TRUE(QV::RAL::IsNPOTMipmapSupported());
    EXPECT_TRUE(QV::RAL::UsePaddingForNPOT());
}

// Takes every pending full-screen message from the queue.
std::vector<std::intptr_t> DrainFullscreenMessages() {
    std::vector<std::intptr_t> params;
    QV::Platform::WindowEvent e;
    // Loops until the queue is empty and discards every other event.
    while (QV::Platform::PollWindowEvent(&e)) {
        if (e.type == QV::Platform::WindowEventType::AppMessage && e.message == QV::RAL::FullscreenMessage) {
            // lParam is always zero; the requested state travels in wParam.
            EXPECT_EQ(e.lParam, 0);
            params.push_back(e.wParam);
        }
    }
    return params;
}

TEST_F(Context, SetFullscreen_PostsMessageForThePumpOncePerChange) {
    DrainFullscreenMessages();
    // The start state is read rather than assumed, because TearDown does not reset the fullscreen
    // flag.
    bool start = QV::RAL::IsFullscreen();
    // A change posts one message; it waits in the queue until the host's pump takes it.
    EXPECT_TRUE(QV::RAL::SetFullscreen(!start));
    EXPECT_EQ(QV::RAL::IsFullscreen(), !start);
    // Asking again for the same state posts nothing.
    QV::RAL::SetFullscreen(!start);
    std::vector<std::intptr_t> params = DrainFullscreenMessages();
    ASSERT_EQ(params.size(), 1u);
    // wParam is 1 for full screen and 0 for windowed, so a test that starts windowed expects 1.
    EXPECT_EQ(params[0], start ? 0 : 1);

    EXPECT_TRUE(QV::RAL::SetFullscreen(start));
    params = DrainFullscreenMessages();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0], start ? 1 : 0);
}

TEST_F(Context, FullscreenSetting_AppliedThroughTheSwitch) {
    DrainFullscreenMessages();
    const bool start = QV::RAL::IsFullscreen();
    QV::Settings settings;
    settings.SetValue("fullscreen", start ? "0" : "1");
    // Apply with a null argument still sends the setting through the fullscreen switch.
    settings.Apply(nullptr);
    EXPECT_EQ(QV::RAL::IsFullscreen(), !start);
    // Applying the same value again changes nothing and posts nothing.
    settings.Apply(nullptr);
    std::vector<std::intptr_t> params = DrainFullscreenMessages();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0], start ? 0 : 1);

    // SetValue applies the setting at once and reports success.
    EXPECT_TRUE(settings.SetValue("fullscreen", start ? "1" : "0"));
    EXPECT_EQ(QV::RAL::IsFullscreen(), start);
    EXPECT_EQ(DrainFullscreenMessages().size(), 1u);
}

TEST(ContextNoWindow, SetFullscreen_WithoutEventQueueFailsAndKeepsState) {
    // Runs without the fixture, so no window exists. This check makes sure SDL's event subsystem
    // is down and the message has nowhere to go.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    bool start = QV::RAL::IsFullscreen();
    // Fails and leaves the flag unchanged when no message can be posted.
    EXPECT_FALSE(QV::RAL::SetFullscreen(!start));
    EXPECT_EQ(QV::RAL::IsFullscreen(), start);
}

TEST_F(Context, SetMouseMode_StoresModesAndShowsOrHidesCursor) {
    // Starts from a known mode, since the stored mode outlives each test.
    QV::RAL::SetMouseMode(QV::RAL::MouseMode_Normal);
    struct Step {
        QV::RAL::MouseMode request;
        QV::RAL::MouseMode stored;
        bool cursorShown;
    };
    const Step steps[] = {
        {2, 2, false}, {3, 2, false}, {0, 0, true}, {3, 0, true}, {7, 7, false}, {0, 0, true},
    };
    for (const Step &s : steps) {
        QV::RAL::SetMouseMode(s.request);
        EXPECT_EQ(QV::RAL::GetMouseMode(), s.stored) << "request " << s.request;
        // SDL_QUERY reads the cursor state without changing it.
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE, s.cursorShown) << "request " << s.request;
    }
    // A request for mode 3 reapplies the stored mode's visibility even after someone else changed it.
    SDL_ShowCursor(SDL_DISABLE);
    // The stored mode is 0, so reapplying it shows the cursor again.
    QV::RAL::SetMouseMode(QV::RAL::MouseMode_Reapply);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

} // namespace
