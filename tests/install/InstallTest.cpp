// The game as a user installs it: `cmake --install` into a temporary prefix, its uninstall, the Debian package made by
// cpack and the one to ship made by scripts/package-deb.sh, with the desktop's own validators on the menu entry and
// the metadata and Debian's package checker on the package to ship. The built, the installed and the packaged program
// are each started from the root folder, as a menu would start them, under an Xvfb server of their own with a fresh
// data home: each must reach the title (its picture is kept in the artefacts), carry the game's window class and
// icon, and save its settings when closed. The start-folder search's failures are run too: a damaged resource list
// in the installed data folder is reported, never replaced by the working folder's, and no resource folder anywhere
// is one line naming every folder looked in.
#include "tests/support/StartProgram.h"
#include "tests/support/TextFiles.h"
#include "tests/support/XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef QV_BUILD_DIR
#error "QV_BUILD_DIR names the build folder, QV_PROGRAM the built program"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using TestFiles::ReadText;
using TestFiles::WriteText;

constexpr const char *kAppId = "org.hollowmere.Skimwing";
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// Far above the few seconds the start takes, for a machine under heavy load.
constexpr auto kDeadline = std::chrono::seconds(240);

// A temporary folder removed with everything in it when the test ends.
class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/qv_install_XXXXXX";
        if (mkdtemp(name))
            m_path = name;
    }
    ~TempFolder() {
        std::error_code error;
        if (!m_path.empty())
            fs::remove_all(m_path, error);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
};

std::string Quote(const std::string &text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a shell command; its exit status, with everything it wrote (both streams) in `output`.
int RunShell(const std::string &command, std::string *output = nullptr) {
    std::string text;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool IsFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The width and height of a PNG from its header; 0 x 0 when it is none.
std::pair<unsigned, unsigned> PngSize(const std::string &path) {
    const std::string bytes = ReadText(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto u32 = [&](size_t at) {
        return unsigned((unsigned char)bytes[at]) << 24 | unsigned((unsigned char)bytes[at + 1]) << 16 |
               unsigned((unsigned char)bytes[at + 2]) << 8 | unsigned((unsigned char)bytes[at + 3]);
    };
    return {u32(16), u32(20)};
}

// The keys of a desktop entry's main group.
std::map<std::string, std::string> DesktopKeys(const std::string &path) {
    std::map<std::string, std::string> keys;
    for (const std::string &line : Lines(ReadText(path))) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos && line[0] != '#' && line[0] != '[')
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// cpack's Debian package of the build folder, made in folder; cpack's output goes into said.
int MakeDebianPackage(const std::string &folder, std::string &said) {
    return RunShell("cd " + Quote(QV_BUILD_DIR) + " && " + Quote(QV_CPACK_COMMAND) + " -G DEB -B " + Quote(folder),
                    &said);
}

// Installs the build into the prefix as a user would.
void InstallInto(const std::string &prefix) {
    std::string said;
    ASSERT_EQ(
        RunShell(Quote(QV_CMAKE_COMMAND) + " --install " + Quote(QV_BUILD_DIR) + " --prefix " + Quote(prefix), &said),
        0)
        << said;
}

struct ChildEnd {
    bool exited = false;
    int code = -1;
};

// Waits up to `seconds` for the child to end.
ChildEnd WaitForEnd(pid_t pid, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return {WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return {};
}

// Starts the program from `work` with a data home of its own and its error stream in `errorLog`. `display` empty:
// SDL's offscreen driver; else the X11 driver on that display.
pid_t StartWithDataHome(const std::string &program, const std::string &work, const std::string &dataHome,
                        const std::string &errorLog, const std::string &display) {
    std::vector<std::pair<std::string, std::string>> environment = {{"XDG_DATA_HOME", dataHome},
                                                                    {"SDL_VIDEO_X11_WMCLASS", ""}};
    if (display.empty())
        environment.push_back({"DISPLAY", ""});
    else
        environment.insert(environment.end(), {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", display}});
    return TestProgram::StartProgram({program, work, errorLog, "", {}, environment});
}

// A picture of the whole screen, RGB rows top to bottom.
struct Screen {
    std::vector<unsigned char> rgb;
    const unsigned char *At(int x, int y) const { return &rgb[(size_t(y) * kScreenWidth + x) * 3]; }
    // Share of the menu panels' deep blue: the welcome screen that a first start opens over the title.
    double PanelShare() const {
        size_t panel = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (std::abs(rgb[i] - 16) <= 8 && std::abs(rgb[i + 1] - 28) <= 8 && std::abs(rgb[i + 2] - 64) <= 8)
                ++panel;
        return double(panel) / (double(kScreenWidth) * kScreenHeight);
    }
    // Share of the screen's left and right edges above the title's voxel text that show its daylight sky and clouds
    // as the welcome screen dims them (their full blue at 45 %: 115): the sky is there once the intro, the roller blind
    // that closes over it and opens again on the title (slats of varying blue with dark joints), and the welcome
    // screen's fade-in have all ended.
    double DimmedSkyEdgeShare() const {
        int sky = 0, all = 0;
        for (int x : {2, kScreenWidth - 3})
            for (int y = 0; y < kScreenHeight * 2 / 5; ++y, ++all) {
                const unsigned char *p = At(x, y);
                if (std::abs(p[2] - 115) <= 4 && p[1] >= 78 && p[0] >= 36)
                    ++sky;
            }
        return double(sky) / all;
    }
    // The title, settled, with the welcome screen of a first start over it.
    bool ShowsTheTitle() const { return DimmedSkyEdgeShare() == 1.0 && PanelShare() > 0.15; }
};

bool ReadScreen(Display *display, Screen &screen) {
    XImage *image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
    if (!image)
        return false;
    screen.rgb.resize(size_t(kScreenWidth) * kScreenHeight * 3);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char *p = &screen.rgb[(size_t(y) * kScreenWidth + x) * 3];
            p[0] = (unsigned char)((pixel & image->red_mask) >> 16);
            p[1] = (unsigned char)((pixel & image->green_mask) >> 8);
            p[2] = (unsigned char)(pixel & image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

void WriteScreenPng(const Screen &screen, const std::string &name) {
    fs::create_directories(QV_ARTEFACTS);
    const std::string path = std::string(QV_ARTEFACTS) + "/install_" + name + ".png";
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < kScreenHeight; ++y)
        png_write_row(png, &screen.rgb[size_t(y) * kScreenWidth * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Starts the program from the root folder under an Xvfb server of its own, as a menu entry would, and checks what
// the player and the desktop see: the title's picture (kept as install_<name>.png), the window's class and icon as
// xprop reads them, and the settings saved when it is closed.
void StartFromTheRootAndClose(const std::string &program, const std::string &name) {
    ASSERT_TRUE(TestX::XServer::IsInstalled());
    TestX::XServer server("1280x800x24");
    ASSERT_FALSE(server.GetDisplay().empty());
    Display *display = XOpenDisplay(server.GetDisplay().c_str());
    ASSERT_NE(display, nullptr);

    TempFolder home;
    const std::string log = home.Path() + "/errors.txt";
    const pid_t pid = StartWithDataHome(program, "/", home.Path(), log, server.GetDisplay());
    ASSERT_GT(pid, 0);

    // The intro ends by itself; the title follows.
    Screen screen;
    bool title = false;
    bool ended = false;
    int status = 0;
    const auto end = Clock::now() + kDeadline;
    while (!title && !ended && Clock::now() < end) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        title = ReadScreen(display, screen) && screen.ShowsTheTitle();
        if (!title)
            usleep(100000);
    }
    XCloseDisplay(display);
    EXPECT_FALSE(ended) << "the program ended on its own: " << ReadText(log);
    if (ended)
        return;
    WriteScreenPng(screen, name);
    EXPECT_TRUE(title) << "no title within the deadline (the last picture is kept): sky " << screen.DimmedSkyEdgeShare()
                       << ", panel " << screen.PanelShare() << "; " << ReadText(log);

    // The window as the desktop sees it.
    const std::string xprop = "xprop -display " + server.GetDisplay() + " -name Skimwing ";
    std::string said;
    EXPECT_EQ(RunShell(xprop + "WM_CLASS", &said), 0) << said;
    EXPECT_EQ(said, "WM_CLASS(STRING) = \"skimwing\", \"skimwing\"\n");
    // The icon property starts with the picture's width and height.
    EXPECT_EQ(RunShell(xprop + "-notype -f _NET_WM_ICON 32c '=$0,$1\\n' _NET_WM_ICON", &said), 0) << said;
    EXPECT_EQ(said, "_NET_WM_ICON=128,128\n");

    kill(pid, SIGTERM);
    const ChildEnd closed = WaitForEnd(pid, 60);
    EXPECT_TRUE(closed.exited) << "the program did not close";
    EXPECT_EQ(closed.code, 0) << ReadText(log);
    EXPECT_EQ(ReadText(home.Path() + "/Hollowmere/Skimwing/dat/settings.dat").compare(0, 10, "<settings>"), 0);
}

// The files (not folders) under a folder, by their paths relative to it.
std::vector<std::string> FilesUnder(const std::string &root) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto &entry : fs::recursive_directory_iterator(root, error))
        if (!entry.is_directory())
            files.push_back(entry.path().string().substr(root.size()));
    std::sort(files.begin(), files.end());
    return files;
}

// The build folder's record of the last install, which the `uninstall` target reads: kept aside while a test installs
// into its own prefixes, and put back as it was, so the tests never take the place of the user's install.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        m_had = IsFile(RecordPath());
        m_record = ReadText(RecordPath());
    }
    void TearDown() override {
        if (m_had)
            WriteText(RecordPath(), m_record);
        else
            std::remove(RecordPath().c_str());
    }
    static std::string RecordPath() { return std::string(QV_BUILD_DIR) + "/skimwing_installed.txt"; }

private:
    bool m_had = false;
    std::string m_record;
};

// The text of the manual page installed under the prefix.
std::string ManPage(const std::string &prefix) {
    std::string text;
    RunShell("gzip -dc " + Quote(prefix + "/share/man/man6/skimwing.6.gz"), &text);
    return text;
}

// Runs the build folder's `uninstall` target; its exit status, with what it said.
int Uninstall(std::string &said) {
    return RunShell(Quote(QV_CMAKE_COMMAND) + " --build " + Quote(QV_BUILD_DIR) + " --target uninstall", &said);
}

} // namespace

// Everything lands where the desktop looks for it, the desktop's validators accept the entry and the metadata, the
// entry's icon is installed at every size and its Exec is the installed program, and the manual page and the changelog
// are there; the uninstall removes every file and folder it made.
TEST_F(Install, APrefixHoldsTheProgramResourcesEntryIconsAndMetadata) {
    TempFolder prefix;
    // A file an older build left in the staged folder is not installed.
    const std::string stale = std::string(QV_BUILD_DIR) + "/res/stale_from_an_older_build.txt";
    WriteText(stale, "stale");
    InstallInto(prefix.Path());
    std::remove(stale.c_str());
    const std::string p = prefix.Path();
    EXPECT_EQ(access((p + "/bin/skimwing").c_str(), X_OK), 0);
    // The complete staged folder, file for file, and nothing else.
    EXPECT_EQ(FilesUnder(p + "/share/skimwing/res"), FilesUnder(std::string(QV_BUILD_DIR) + "/res"));

    const std::string entry = p + "/share/applications/" + kAppId + ".desktop";
    const std::string metadata = p + "/share/metainfo/" + kAppId + ".metainfo.xml";
    std::string said;
    EXPECT_EQ(RunShell("desktop-file-validate " + Quote(entry), &said), 0) << said;
    EXPECT_EQ(said, "");
    EXPECT_EQ(RunShell("appstreamcli validate --no-net " + Quote(metadata), &said), 0) << said;

    auto keys = DesktopKeys(entry);
    EXPECT_EQ(keys["Exec"], p + "/bin/skimwing");
    EXPECT_EQ(keys["StartupWMClass"], "skimwing");
    EXPECT_EQ(keys["Terminal"], "false");
    EXPECT_EQ(keys["Categories"], "Game;ArcadeGame;");
    for (const char *key : {"Name", "GenericName", "Comment", "Keywords"})
        EXPECT_FALSE(keys[key].empty()) << key;
    ASSERT_EQ(keys["Icon"], kAppId);
    for (unsigned size : {32u, 48u, 64u, 128u, 256u}) {
        const std::string side = std::to_string(size);
        const std::string icon = p + "/share/icons/hicolor/" + side + "x" + side + "/apps/" + keys["Icon"] + ".png";
        EXPECT_EQ(PngSize(icon), std::make_pair(size, size)) << icon;
    }
    // The window's picture is the icon at 128.
    EXPECT_EQ(ReadText(p + "/share/skimwing/res/icon.png"),
              ReadText(p + "/share/icons/hicolor/128x128/apps/" + std::string(kAppId) + ".png"));

    const std::string xml = ReadText(metadata);
    EXPECT_NE(xml.find(std::string("<id>") + kAppId + "</id>"), std::string::npos);
    EXPECT_NE(xml.find(std::string("<launchable type=\"desktop-id\">") + kAppId + ".desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(xml.find(std::string("<release version=\"") + QV_VERSION + "\""), std::string::npos);

    EXPECT_EQ(RunShell("gzip -dc " + Quote(p + "/share/man/man6/skimwing.6.gz") + " | groff -man -ww -z", &said), 0);
    EXPECT_EQ(said, "");
    // The manual page names the data folder of this install, not the one the build was configured for.
    const std::string page = ManPage(p);
    EXPECT_NE(page.find("\n.I \"" + p + "/share/skimwing/res/\"\n"), std::string::npos) << page;
    EXPECT_NE(page.find("\n.IR \"" + p + "/share/skimwing\" ,\n"), std::string::npos) << page;
    EXPECT_EQ(RunShell("gzip -dc " + Quote(p + "/share/doc/skimwing/changelog.gz") + " | head -n 1", &said), 0);
    EXPECT_EQ(said, std::string("skimwing (") + QV_VERSION + ") unstable; urgency=medium\n");

    // The uninstall removes every file and folder it made, and the prefix is as it was.
    ASSERT_EQ(Uninstall(said), 0) << said;
    EXPECT_NE(said.find("Removed " + p + "/bin/skimwing\n"), std::string::npos) << said;
    std::error_code error;
    EXPECT_EQ(std::vector<fs::path>(fs::recursive_directory_iterator(p, error), fs::recursive_directory_iterator()),
              std::vector<fs::path>{});

    // A prefix with characters the entry's Exec key reserves: the path goes in double quotes, '$' escaped there and
    // the escaping backslash doubled as the key's string value asks.
    const std::string odd = p + "/my games $1";
    InstallInto(odd);
    const std::string oddEntry = odd + "/share/applications/" + kAppId + ".desktop";
    EXPECT_EQ(RunShell("desktop-file-validate " + Quote(oddEntry), &said), 0) << said;
    EXPECT_EQ(said, "");
    EXPECT_EQ(DesktopKeys(oddEntry)["Exec"], "\"" + p + "/my games \\\\$1/bin/skimwing\"");
    // In the manual page the path is one argument of its font macro, spaces and all.
    EXPECT_NE(ManPage(odd).find("\n.IR \"" + odd + "/share/skimwing\" ,\n"), std::string::npos) << ManPage(odd);
}

TEST_F(Install, TheInstalledProgramStartedFromTheRootReachesTheTitleAndSavesOnClose) {
    TempFolder prefix;
    InstallInto(prefix.Path());
    StartFromTheRootAndClose(prefix.Path() + "/bin/skimwing", "installed_title");
}

TEST_F(Install, TheBuiltProgramStartedFromTheRootReachesTheTitleAndSavesOnClose) {
    StartFromTheRootAndClose(QV_PROGRAM, "built_title");
}

// cpack makes skimwing_<version>_<arch>.deb: a games package under /usr with its libraries' packages as Depends,
// holding the program, the resources, the entry, the icons, the metadata and a manual page naming /usr's data
// folder; its program, unpacked, starts.
TEST_F(Install, TheDebianPackageHoldsTheTreeAndItsProgramStartsFromTheRoot) {
    TempFolder output;
    std::string said;
    ASSERT_EQ(MakeDebianPackage(output.Path(), said), 0) << said;
    std::string arch;
    ASSERT_EQ(RunShell("dpkg --print-architecture", &arch), 0);
    arch.pop_back();
    const std::string deb = output.Path() + "/skimwing_" + QV_VERSION + "_" + arch + ".deb";
    ASSERT_TRUE(IsFile(deb)) << said;

    ASSERT_EQ(
        RunShell("dpkg-deb -f " + Quote(deb) + " Package Version Section Architecture Depends Description", &said), 0);
    EXPECT_NE(said.find("Package: skimwing\n"), std::string::npos) << said;
    EXPECT_NE(said.find(std::string("Version: ") + QV_VERSION + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Section: games\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Architecture: " + arch + "\n"), std::string::npos) << said;
    for (const char *library : {"libsdl2-2.0-0", "libopenal1", "libgl1", "libc6"})
        EXPECT_NE(said.find(library), std::string::npos) << library << " missing from: " << said;
    EXPECT_NE(said.find("Description: 3D voxel arcade game"), std::string::npos) << said;

    ASSERT_EQ(RunShell("dpkg-deb -c " + Quote(deb), &said), 0) << said;
    const std::string icons = "./usr/share/icons/hicolor/";
    for (const std::string &path :
         {std::string("./usr/bin/skimwing"), std::string("./usr/share/skimwing/res/res.xml"),
          std::string("./usr/share/skimwing/res/icon.png"), std::string("./usr/share/skimwing/res/dejavusans.ttf"),
          std::string("./usr/share/doc/skimwing/copyright"),
          "./usr/share/applications/" + std::string(kAppId) + ".desktop",
          "./usr/share/metainfo/" + std::string(kAppId) + ".metainfo.xml", icons + "32x32/apps/" + kAppId + ".png",
          icons + "48x48/apps/" + kAppId + ".png", icons + "64x64/apps/" + kAppId + ".png",
          icons + "128x128/apps/" + kAppId + ".png", icons + "256x256/apps/" + kAppId + ".png"})
        EXPECT_NE(said.find(" " + path + "\n"), std::string::npos) << path;

    TempFolder tree;
    ASSERT_EQ(RunShell("dpkg-deb -x " + Quote(deb) + " " + Quote(tree.Path()), &said), 0) << said;
    EXPECT_EQ(DesktopKeys(tree.Path() + "/usr/share/applications/" + kAppId + ".desktop")["Exec"], "/usr/bin/skimwing");
    // The package's prefix, not the build's, in the manual page too.
    const std::string page = ManPage(tree.Path() + "/usr");
    EXPECT_NE(page.find("\n.IR \"/usr/share/skimwing\" ,\n"), std::string::npos) << page;
    StartFromTheRootAndClose(tree.Path() + "/usr/bin/skimwing", "deb_title");
}

// The installed data folder is the installation the program runs on when its own folder has no resource list: a
// damaged list there stops the program with the file's name, and the sound list of the folder it was started from
// (the build's) is not used instead.
TEST_F(Install, ADamagedListInTheInstalledDataFolderIsReportedNotReplaced) {
    TempFolder prefix;
    InstallInto(prefix.Path());
    WriteText(prefix.Path() + "/share/skimwing/res/res.xml", "<res><textures>");
    const std::string log = prefix.Path() + "/errors.txt";
    const ChildEnd end =
        WaitForEnd(StartWithDataHome(prefix.Path() + "/bin/skimwing", QV_BUILD_DIR, prefix.Path(), log, ""), 30);
    EXPECT_TRUE(end.exited) << "the program kept running";
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(ReadText(log), "./res/res.xml: resource list damaged\n");
}

// Without a resource list beside the program, in the installed layout or in the working folder, one line names the
// three folders looked in, in that order.
TEST_F(Install, WithoutAResourceFolderAnywhereOneLineNamesTheFoldersLookedIn) {
    TempFolder root;
    const std::string bin = root.Path() + "/bin";
    const std::string work = root.Path() + "/work";
    ASSERT_TRUE(fs::create_directory(bin));
    ASSERT_TRUE(fs::create_directory(work));
    // An empty share/skimwing, and a res/ without its list beside the program: neither holds the list.
    ASSERT_TRUE(fs::create_directories(root.Path() + "/share/skimwing"));
    ASSERT_TRUE(fs::create_directory(bin + "/res"));
    fs::copy_file(QV_PROGRAM, bin + "/skimwing");
    fs::permissions(bin + "/skimwing", fs::perms::owner_all);
    const std::string log = root.Path() + "/errors.txt";
    const ChildEnd end = WaitForEnd(StartWithDataHome(bin + "/skimwing", work, root.Path(), log, ""), 30);
    EXPECT_TRUE(end.exited) << "the program kept running";
    EXPECT_EQ(end.code, 1);
    EXPECT_EQ(ReadText(log), "./res/res.xml: resource list missing; looked in " + bin + ", " + root.Path() +
                                 "/share/skimwing, " + work + "\n");
    // Nothing was created in the data home: the program ended before it touched it.
    EXPECT_EQ(FilesUnder(root.Path() + "/work"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(root.Path() + "/Hollowmere"));
}

// The uninstall removes what the last `cmake --install` put, whatever cpack did in the build folder since (its install
// into its own staging folder rewrites install_manifest.txt), with a space in every name, and says what it removed;
// a second uninstall has nothing left to do.
TEST_F(Install, TheUninstallRemovesTheLastInstallAfterCpackInTheSameBuildFolder) {
    TempFolder root;
    const std::string prefix = root.Path() + "/my games";
    InstallInto(prefix);
    ASSERT_TRUE(IsFile(prefix + "/share/skimwing/res/res.xml"));
    TempFolder output;
    std::string said;
    ASSERT_EQ(MakeDebianPackage(output.Path(), said), 0) << said;
    ASSERT_EQ(Uninstall(said), 0) << said;
    EXPECT_NE(said.find("Removed " + prefix + "/share/skimwing/res/res.xml\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Removed " + prefix + "/share/skimwing/\n"), std::string::npos) << said;
    std::error_code error;
    EXPECT_EQ(
        std::vector<fs::path>(fs::recursive_directory_iterator(root.Path(), error), fs::recursive_directory_iterator()),
        std::vector<fs::path>{});
    ASSERT_EQ(Uninstall(said), 0) << said;
    EXPECT_NE(said.find("Nothing to remove"), std::string::npos) << said;
}

// The last optimisation level (-O…) of each source file's compile command in a build folder's
// compile_commands.json, by the file's path.
std::map<std::string, std::string> OptimisationLevels(const std::string &buildFolder) {
    std::map<std::string, std::string> levels;
    std::string level;
    for (const std::string &line : Lines(ReadText(buildFolder + "/compile_commands.json"))) {
        const size_t command = line.find("\"command\": \"");
        if (command != std::string::npos) {
            level.clear();
            std::istringstream words(line.substr(command + 12));
            for (std::string word; words >> word;)
                if (word.compare(0, 2, "-O") == 0)
                    level = word;
        }
        const size_t file = line.find("\"file\": \"");
        if (file != std::string::npos) {
            const size_t start = file + 9;
            levels[line.substr(start, line.find('"', start) - start)] = level;
        }
    }
    return levels;
}

// The package's build takes its optimisation from dpkg-buildflags alone, as scripts/package-deb.sh configures it
// (build type None, CXXFLAGS from dpkg-buildflags): with DEB_BUILD_OPTIONS=noopt every file compiles at -O0, the
// reducer's loops included; without it they get -O3 over the -O2 everything else has.
TEST_F(Install, ThePackageBuildKeepsTheOptimisationLevelDpkgBuildflagsGives) {
    const struct {
        const char *options;
        const char *level, *reducerLevel;
    } cases[] = {{"noopt", "-O0", "-O0"}, {"", "-O2", "-O3"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("DEB_BUILD_OPTIONS=") + c.options);
        TempFolder build;
        std::string said;
        ASSERT_EQ(RunShell(std::string("CXXFLAGS=\"$(DEB_BUILD_OPTIONS=") + c.options +
                               " dpkg-buildflags --get CXXFLAGS)\" " + Quote(QV_CMAKE_COMMAND) + " -S " +
                               Quote(QV_SOURCE_DIR) + " -B " + Quote(build.Path()) +
                               " -G Ninja -DCMAKE_BUILD_TYPE=None -DQV_TESTS=OFF -DQV_BENCH=OFF -DQV_FUZZ=OFF",
                           &said),
                  0)
            << said;
        const std::map<std::string, std::string> levels = OptimisationLevels(build.Path());
        const std::string reducer = std::string(QV_SOURCE_DIR) + "/graphics/ImageReduce.cpp";
        ASSERT_EQ(levels.count(reducer), 1u);
        EXPECT_EQ(levels.at(reducer), c.reducerLevel);
        EXPECT_GT(levels.size(), 100u);
        for (const auto &[file, level] : levels)
            if (file != reducer) {
                EXPECT_EQ(level, c.level) << file;
            }
    }
}

// The package to ship, as `bash scripts/package-deb.sh` makes it (scripts/test.sh runs this test with the package's
// path in QV_PACKAGE_DEB; without it there is nothing to check): Debian's package checker, run as a games packager
// runs it, finds no error and no warning, and no hardening or spelling fault; the package holds the Debian games
// layout, the manual page and the changelog, links the font to the system's, and its program, unpacked into a root
// of its own and started from `/`, reaches the title and saves its settings when closed.
TEST_F(Install, TheShippedPackagePassesLintianAndItsProgramStartsFromTheRoot) {
    const char *deb = getenv("QV_PACKAGE_DEB");
    if (!deb)
        GTEST_SKIP() << "QV_PACKAGE_DEB names no package (scripts/test.sh gives the one scripts/package-deb.sh makes)";
    ASSERT_TRUE(IsFile(deb)) << deb;
    std::string said;
    // The checker must be there and finish: its status is 0 only when it ran and found no error or warning (2 for
    // one, 1 when it could not run), and a shell without it says "not found" on lines of no tag.
    ASSERT_EQ(RunShell("command -v lintian", &said), 0) << "lintian is missing (scripts/setup-debian.sh installs it)";
    EXPECT_EQ(RunShell("lintian --pedantic -I --no-tag-display-limit --fail-on error,warning " + Quote(deb), &said), 0)
        << said;
    for (const std::string &line : Lines(said)) {
        EXPECT_NE(line.compare(0, 3, "E: "), 0) << line;
        EXPECT_NE(line.compare(0, 3, "W: "), 0) << line;
        EXPECT_EQ(line.find(" hardening-"), std::string::npos) << line;
        EXPECT_EQ(line.find(" spelling-"), std::string::npos) << line;
    }

    ASSERT_EQ(RunShell("dpkg-deb -f " + Quote(deb) + " Maintainer Depends Description", &said), 0) << said;
    const std::vector<std::string> fields = Lines(said);
    ASSERT_GE(fields.size(), 3u) << said;
    EXPECT_NE(fields[0].find(" <"), std::string::npos) << fields[0];
    EXPECT_NE(fields[0].find("@"), std::string::npos) << fields[0];
    EXPECT_NE(fields[1].find("fonts-dejavu-core"), std::string::npos) << fields[1];
    // The description, from its summary on, fits 80 columns.
    for (size_t i = 2; i < fields.size(); ++i)
        EXPECT_LE(fields[i].size(), 80u) << fields[i];

    ASSERT_EQ(RunShell("dpkg-deb -c " + Quote(deb), &said), 0) << said;
    for (const char *path :
         {" ./usr/games/skimwing\n", " ./usr/share/games/skimwing/res/res.xml\n",
          " ./usr/share/games/skimwing/res/icon.png\n",
          " ./usr/share/games/skimwing/res/dejavusans.ttf -> ../../../fonts/truetype/dejavu/DejaVuSans.ttf\n",
          " ./usr/share/man/man6/skimwing.6.gz\n", " ./usr/share/doc/skimwing/changelog.gz\n",
          " ./usr/share/doc/skimwing/copyright\n", " ./usr/share/applications/org.hollowmere.Skimwing.desktop\n"})
        EXPECT_NE(said.find(path), std::string::npos) << path;
    EXPECT_EQ(said.find(" ./usr/bin/"), std::string::npos) << said;

    TempFolder tree;
    ASSERT_EQ(RunShell("dpkg-deb -x " + Quote(deb) + " " + Quote(tree.Path()), &said), 0) << said;
    EXPECT_EQ(DesktopKeys(tree.Path() + "/usr/share/applications/" + kAppId + ".desktop")["Exec"],
              "/usr/games/skimwing");
    // The root holds the font as fonts-dejavu-core, the package's dependency, installs it (here: a link to this
    // system's), and the package's relative link finds it there.
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    fs::create_directories(tree.Path() + "/usr/share/fonts/truetype/dejavu");
    fs::create_symlink(font, tree.Path() + font);
    EXPECT_TRUE(IsFile(tree.Path() + "/usr/share/games/skimwing/res/dejavusans.ttf"));
    StartFromTheRootAndClose(tree.Path() + "/usr/games/skimwing", "shipped_deb_title");
}
