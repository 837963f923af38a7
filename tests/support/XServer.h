// An Xvfb server for the tests that need a real X11 display: started on a display it picks itself (-displayfd), so
// that tests running side by side never meet on one, and stopped when this goes.
#pragma once

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace TestX {

class XServer {
public:
    // `screen` is the size of the server's one screen, "<width>x<height>x<depth>".
    explicit XServer(const char *screen) {
        int fds[2];
        if (!IsInstalled() || pipe(fds) != 0)
            return;
        // Everything the child needs is made before the fork: between fork and exec a child of a threaded process
        // may only make async-signal-safe calls, and building a string allocates.
        const std::string fd = std::to_string(fds[1]);
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                  "-noreset", (char *)nullptr);
            _exit(121);
        }
        close(fds[1]);
        char c = 0;
        while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            m_display += c;
        close(fds[0]);
        if (!m_display.empty())
            m_display = ":" + m_display;
    }
    // Xvfb can miss a SIGTERM that comes just before it goes to sleep, and then sleeps until its next timer, minutes
    // later: the signal is sent again every 50 ms until the server has gone (and after 30 s it is killed).
    ~XServer() {
        if (m_pid <= 0)
            return;
        int status = 0;
        for (int tries = 0; tries < 600; ++tries) {
            kill(m_pid, SIGTERM);
            for (int i = 0; i < 50; ++i) {
                if (waitpid(m_pid, &status, WNOHANG) != 0)
                    return;
                usleep(1000);
            }
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    static bool IsInstalled() { return access("/usr/bin/Xvfb", X_OK) == 0; }
    // The display's name (":<n>"); empty when the server did not start or did not report it.
    const std::string &GetDisplay() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace TestX
