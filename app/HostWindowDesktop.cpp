#include "app/HostWindow.h"

#include "graphics/Context.h"

namespace QV {

namespace {

class DesktopHostWindow : public HostWindow {
public:
    ~DesktopHostWindow() override { Close(); }

    bool Open(const char *caption, int width, int height, bool fullscreen) override {
        if (!m_window)
            m_window = Platform::CreateGameWindow(caption, width, height, true, fullscreen);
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
    void GetMonitorBounds(int rect[4]) override { Platform::GetWindowDisplayBounds(m_window, rect); }
    bool IsOnAnyDisplay(const int rect[4]) override { return Platform::IsRectOnAnyDisplay(rect); }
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
    Platform::GameWindow *m_window = nullptr;
};

} // namespace

HostWindow *CreateDesktopHostWindow() {
    return new DesktopHostWindow();
}

} // namespace QV
