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
#include <cstring>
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

#ifndef QV_DATA_FROM_PROGRAM
#error "QV_DATA_FROM_PROGRAM is the installed data folder relative to the installed program's folder"
#endif
#ifndef QV_VERSION
#error "QV_VERSION is the game's version"
#endif

// The game reads its files relative to the working folder. It moves there itself, so that it runs on its own
// installation wherever it was started from: its own folder (a build tree holds the staged resources beside the
// program), then the installed data folder that the install rules put beside the installed program, and the working
// folder only when neither holds the resource list. False, after one line naming every folder looked in, when no
// folder holds it.
bool ChangeToInstallation() {
    std::string executableFolder;
    QV::Platform::GetExecutableFolder(executableFolder);
    std::vector<std::string> lookedIn;
    const QV::Platform::StartFolderResult result = QV::Platform::ChangeToStartFolder(
        "res/res.xml", QV::Platform::GetInstallationFolders(executableFolder, QV_DATA_FROM_PROGRAM), lookedIn);
    if (result != QV::Platform::StartFolderResult::NotFound)
        return true;
    std::string folders;
    for (const std::string &folder : lookedIn)
        folders += (folders.empty() ? "" : ", ") + folder;
    std::fprintf(stderr, "./res/res.xml: resource list missing; looked in %s\n", folders.c_str());
    return false;
}

enum class Options { Play, Done, Wrong };

bool IsAnswerOption(const char *argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0;
}

// The command line, read before anything else is touched (no window, sound or data folder is needed to answer).
// With no argument the game plays. Every argument must be --help or --version; of those, the first is answered.
Options ReadOptions(int argc, char **argv) {
    if (argc < 2)
        return Options::Play;
    for (int i = 1; i < argc; ++i) {
        if (IsAnswerOption(argv[i]))
            continue;
        // The first argument that is not understood, as the player typed it.
        std::fprintf(stderr, "skimwing: unknown %s '%s'; see 'skimwing --help'\n",
                     argv[i][0] == '-' ? "option" : "argument", argv[i]);
        return Options::Wrong;
    }
    if (std::strcmp(argv[1], "--help") == 0) {
        std::printf("Usage: skimwing [--help | --version]\n"
                    "A 3D voxel arcade game: keep a bird aloft over an endless landscape.\n"
                    "With no option the game starts; its manual page (man 6 skimwing) tells more.\n"
                    "\n"
                    "  --help     print this help and exit\n"
                    "  --version  print the version and exit\n");
    } else {
        std::printf("Skimwing %s\n", QV_VERSION);
    }
    return Options::Done;
}

} // namespace

int main(int argc, char **argv) {
    const Options options = ReadOptions(argc, argv);
    if (options != Options::Play)
        return options == Options::Done ? 0 : 2;
    // The environment is changed here, before any thread runs (the window system's, the GL driver's, the audio
    // library's): a change while another thread reads it is not safe. Only the window class goes again, once the
    // window system has read it (SetWindowClass).
    QV::Platform::QuietAudioLibraryLog();
    // The class the desktop entry's StartupWMClass names, and the entry's own name as the Wayland application id.
    QV::Platform::SetWindowClass("skimwing", "org.hollowmere.Skimwing", "Skimwing");
    if (!ChangeToInstallation())
        return 1;
    // Started where nothing can show a window (a terminal without a display), the program ends at once, before it
    // takes the data folder: a game running unseen would hold it, and the next start on the desktop would be told
    // that another copy runs. Nobody could see a box either: the line is all.
    if (!QV::Platform::StartWindowSystem()) {
        std::fprintf(stderr, "Skimwing: no window system available\n");
        return 1;
    }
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
