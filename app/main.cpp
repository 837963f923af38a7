// The program: one host window running the frame loop until it is closed.
#include "app/DataFolderLock.h"
#include "app/HostWindow.h"
#include "app/Kpw_mainform.h"
#include "foundation/Files.h"
#include "foundation/PathBuilder.h"
#include "platform/LibraryOutput.h"
#include "platform/StartFolder.h"
#include "platform/Window.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A second copy on the same data folder says so and ends before anything reads or writes the folder: building the
// window's form builds the data paths, which creates the folders and removes what killed saves left there. A lock
// that cannot be had at all (a folder in the lock file's place, a file system without locks) stops nobody: the
// player learns that in one line, and the game runs as it would without the lock.
bool AnotherCopyRuns() {
    const QV::DataFolderLockResult lock = QV::LockDataFolder();
    if (lock == QV::DataFolderLock_Unavailable) {
        // Where nothing can be written no copy can overwrite another's saves: the line that says nothing can be saved
        // (once the game runs) is the one the player needs.
        QV::StringDyn folder;
        QV::PathBuilder::GetUserGameFolder(folder);
        if (!QV::IsFolderWritable(folder.c_str()))
            return false;
        QV::StringDyn path;
        QV::GetDataFolderLockPath(path);
        std::fprintf(stderr,
                     "Skimwing: %s cannot be locked; the game runs, but a second copy on the same data would not be "
                     "stopped\n",
                     path.c_str());
        return false;
    }
    if (lock != QV::DataFolderLock_HeldByAnother)
        return false;
    QV::StringDyn folder;
    QV::PathBuilder::GetUserGameFolder(folder);
    std::fprintf(stderr, "Skimwing: another copy of the game is running on %s; close it first\n", folder.c_str());
    if (QV::Platform::HasInteractiveDisplay()) {
        QV::StringDyn text("Another copy of Skimwing is running on the saved data in ");
        text.AppendString(folder);
        text.Append(".\n\nClose it before starting the game again.");
        QV::Platform::ShowWarningBox("Skimwing", text.c_str(), QV::Platform::MessageBoxButtons::Ok);
    }
    return true;
}

// The game reads its files relative to the working folder. Started from anywhere else than its installation (a
// shell in another folder, a menu entry), it moves to the installation itself: its own folder, or the installed
// layout's <prefix>/share/skimwing beside <prefix>/bin. False, after one line naming every folder looked in, when no
// folder holds the resource list.
bool ChangeToInstallation() {
    std::string executableFolder;
    QV::Platform::GetExecutableFolder(executableFolder);
    std::vector<std::string> lookedIn;
    const QV::Platform::StartFolderResult result = QV::Platform::ChangeToStartFolder(
        "res/res.xml", QV::Platform::GetInstallationFolders(executableFolder, "skimwing"), lookedIn);
    if (result != QV::Platform::StartFolderResult::NotFound)
        return true;
    std::string folders;
    for (const std::string &folder : lookedIn)
        folders += (folders.empty() ? "" : ", ") + folder;
    std::fprintf(stderr, "./res/res.xml: resource list missing; looked in %s\n", folders.c_str());
    return false;
}

} // namespace

int main() {
    // The environment is changed here, before any thread runs (the window system's, the GL driver's, the audio
    // library's): a change while another thread reads it is not safe. Only the window class goes again, once the
    // window system has read it (SetWindowClass).
    QV::Platform::QuietAudioLibraryLog();
    // The class the desktop entry's StartupWMClass names, and the entry's own name as the Wayland application id.
    QV::Platform::SetWindowClass("skimwing", "org.hollowmere.Skimwing", "Skimwing");
    if (!ChangeToInstallation())
        return 1;
    if (AnotherCopyRuns())
        return 1;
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
