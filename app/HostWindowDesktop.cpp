// The desktop host's window on the platform's SDL window: opening it with the game's icon, its events and full screen.
#include "app/HostWindow.h"

#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "graphics/Context.h"
#include "graphics/ImageDecode.h"

namespace QV {

namespace {

class DesktopHostWindow : public HostWindow {
public:
    ~DesktopHostWindow() override { Close(); }

    bool Open(const char *caption, int width, int height, bool fullscreen) override {
        if (!m_window) {
            m_window = Platform::CreateGameWindow(caption, width, height, true, fullscreen);
            // Before the window is first shown, so that the window system never shows it with another picture.
            if (m_window)
                SetIcon();
        }
        return m_window != nullptr;
    }
    void Show() override { Platform::ShowGameWindow(m_window); }
    void Close() override {
        if (m_window)
            Platform::DestroyGameWindow(m_window);
        m_window = nullptr;
    }
    bool CreateContext() override { return m_window && RAL::CreateContext(m_window) != nullptr; }
    void DestroyContext() override { RAL::DestroyContext(); }
    void GetClientSize(int *width, int *height) override { Platform::GetWindowDrawableSize(m_window, width, height); }
    void SetClientSize(int width, int height) override { Platform::SetWindowDrawableSize(m_window, width, height); }
    void GetBounds(int rect[4]) override { Platform::GetWindowBounds(m_window, rect); }
    void SetBounds(const int rect[4]) override { Platform::SetWindowBounds(m_window, rect); }
    void SetFrameBounds(const int rect[4]) override { Platform::SetWindowFrameBounds(m_window, rect); }
    void GetMonitorBounds(int rect[4]) override { Platform::GetWindowDisplayBounds(m_window, rect); }
    bool IsOnAnyDisplay(const int rect[4]) override { return Platform::IsRectOnAnyDisplay(rect); }
    int GetDisplayAreas(int areas[][4], int most) override { return Platform::GetDisplayUsableAreas(areas, most); }
    int GetTitleBarHeight() override { return Platform::GetWindowTitleBarHeight(m_window); }
    void SetFullscreen(bool on) override { Platform::SetWindowFullscreen(m_window, on); }
    bool IsFullscreen() override { return Platform::IsWindowFullscreen(m_window); }
    bool IsActive() override { return Platform::IsWindowActive(m_window); }
    bool PollEvent(Platform::WindowEvent *event) override { return Platform::PollWindowEvent(event); }
    bool WaitEvent(Platform::WindowEvent *event, int timeoutMs) override {
        return Platform::WaitWindowEvent(event, timeoutMs);
    }
    void WarpMouse(int x, int y) override { Platform::WarpMouseInWindow(m_window, x, y); }
    void SetScreenSaverAllowed(bool allowed) override { Platform::SetScreenSaverAllowed(allowed); }

private:
    // The window's picture is the game's icon from the resource folder (the menu entry's icon drawn at one size).
    // Without it the window keeps the system's default picture and the game runs as usual: a missing or damaged
    // installation is named by the resource list's own check.
    void SetIcon() {
        FileData file(kIconFile, PathKind_Res);
        if (file.GetSize() == 0 || file.GetType() != FileType_Png)
            return;
        std_vector<unsigned char> pixels;
        unsigned iconWidth = 0, iconHeight = 0;
        if (decodePNG(pixels, iconWidth, iconHeight, file.GetData(), file.GetSize()) == 0)
            Platform::SetGameWindowIcon(m_window, pixels.Data(), int(iconWidth), int(iconHeight));
    }

    static constexpr const char *kIconFile = "icon.png";
    Platform::GameWindow *m_window = nullptr;
};

} // namespace

HostWindow *CreateDesktopHostWindow() {
    return new DesktopHostWindow();
}

} // namespace QV
