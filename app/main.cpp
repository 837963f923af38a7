// The program: one host window running the frame loop until it is closed.
#include "app/HostWindow.h"
#include "app/Kpw_mainform.h"

#include <cstdio>

int main() {
    QV::HostWindow *window = QV::CreateDesktopHostWindow();
    int status = 0;
    {
        QV::TKPW_MainForm1 form(window);
        if (form.IsClosed()) {
            std::fprintf(stderr, "Skimwing: no window system available\n");
            status = 1;
        } else {
            form.FormShow();
            while (form.RunTurn()) {
            }
            status = form.GetExitStatus();
        }
    }
    delete window;
    return status;
}
