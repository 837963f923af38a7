// One real run of the game: OpenAL's null driver, run from the folder that holds the staged res/. It must start, keep
// running, and on a close request (SIGTERM, which SDL turns into a quit event) save its settings and leaderboards and
// exit with 0. A run that is closed once its start is done shows on an Xvfb display of its own: the start loads the
// player's data before the first picture, so a lit screen is the state a close waits for; the other runs use SDL's
// offscreen driver. Every wait is for a state, with a deadline far above any start on a busy machine.
#include "HostTestSupport.h"
#include "tests/support/StartProgram.h"
#include "tests/support/TextFiles.h"
#include "tests/support/WindowManager.h"
#include "tests/support/XServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using TestFiles::ReadText;
using TestFiles::WriteText;

// How long a start, a close or an end may take: generous, so that only a program that never gets there fails.
constexpr int kDeadlineSeconds = 120;

// Waits up to `seconds` for the child to end; true with its status when it did.
bool WaitForExit(pid_t pid, int seconds, int *status) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        usleep(20000);
    }
    return false;
}

// Ends a child that did not end by itself.
void Kill(pid_t pid, int *status) {
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
}

std::vector<std::string> LinesWith(const std::string &text, const std::string &part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    return lines;
}

// A small Xvfb screen of a run's own and a connection to it that looks at what the screen shows. One screen serves one
// run: a picture of an ended run may still show while the server takes its leave.
class OwnScreen {
public:
    // `size` is the screen's "<width>x<height>x<depth>".
    explicit OwnScreen(const char *size = "320x240x24") : m_server(size) {
        if (!m_server.GetDisplay().empty())
            m_display = XOpenDisplay(m_server.GetDisplay().c_str());
        // The program started beside it never inherits the connection.
        if (m_display)
            fcntl(ConnectionNumber(m_display), F_SETFD, FD_CLOEXEC);
    }
    ~OwnScreen() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    OwnScreen(const OwnScreen &) = delete;
    OwnScreen &operator=(const OwnScreen &) = delete;

    bool IsUp() const { return m_display != nullptr; }
    const std::string &Name() const { return m_server.GetDisplay(); }
    // What the program is given to show on this screen.
    std::vector<std::pair<std::string, std::string>> Environment() const {
        return {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", m_server.GetDisplay()}};
    }
    // Whether any pixel of the screen is lit; it is black until a picture is drawn.
    bool ShowsAPicture() const {
        const Window root = DefaultRootWindow(m_display);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, root, &attributes))
            return false;
        XImage *image = XGetImage(m_display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long colour = image->red_mask | image->green_mask | image->blue_mask;
        bool lit = false;
        for (int y = 0; y < attributes.height && !lit; ++y)
            for (int x = 0; x < attributes.width && !lit; ++x)
                lit = (XGetPixel(image, x, y) & colour) != 0;
        XDestroyImage(image);
        return lit;
    }

    // Whether the screen's pixel at (x, y) has the colour, each channel within 8.
    bool Shows(int x, int y, unsigned red, unsigned green, unsigned blue) const {
        XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        const auto near = [pixel](unsigned long mask, unsigned want) {
            const int got = int((pixel & mask) >> __builtin_ctzl(mask));
            return std::abs(got - int(want)) <= 8;
        };
        const bool shown = near(image->red_mask, red) && near(image->green_mask, green) && near(image->blue_mask, blue);
        XDestroyImage(image);
        return shown;
    }

    // The bytes of the screen's area at (x, y), width by height.
    std::string Area(int x, int y, int width, int height) const {
        XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), x, y, unsigned(width), unsigned(height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return std::string();
        const std::string bytes(image->data, size_t(image->bytes_per_line) * size_t(height));
        XDestroyImage(image);
        return bytes;
    }

private:
    TestX::XServer m_server;
    Display *m_display = nullptr;
};

// Waits for the program's first picture on the screen: its start is done then. False when the program ended first
// (with its status) or no picture came by the deadline.
bool WaitForFirstPicture(pid_t pid, const OwnScreen &screen, int *status, bool *ended) {
    *ended = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, status, WNOHANG) == pid) {
            *ended = true;
            return false;
        }
        if (screen.ShowsAPicture())
            return true;
        usleep(20000);
    }
    return false;
}

// Asks the program to close as a quit event would and waits for it to end; its exit status, or -1.
int Close(pid_t pid) {
    int status = 0;
    kill(pid, SIGTERM);
    if (!WaitForExit(pid, kDeadlineSeconds, &status)) {
        Kill(pid, &status);
        ADD_FAILURE() << "the program did not close";
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Lets the program, started on the screen, finish its start (its first picture), then closes it; its exit status,
// or -1.
int CloseAfterStart(pid_t pid, const OwnScreen &screen) {
    int status = 0;
    bool ended = false;
    if (WaitForFirstPicture(pid, screen, &status, &ended))
        return Close(pid);
    if (ended) {
        ADD_FAILURE() << "the program ended before its first picture";
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Kill(pid, &status);
    ADD_FAILURE() << "the program drew no picture";
    return -1;
}

size_t Occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

bool IsFolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ProgramFolder() {
    std::string work = QV_PROGRAM;
    work.erase(work.find_last_of('/'));
    return work;
}

// A settings file with more keys than the reader takes.
std::string TooManySettings() {
    std::string text = "<settings>";
    for (int i = 0; i < 5000; ++i)
        text += "<k" + std::to_string(i) + " value=\"v\"/>";
    return text + "</settings>";
}

// Every entry under a folder and the folder itself, each with its kind, size, modification time (to the nanosecond)
// and, for a file, its bytes: two snapshots differ when anything there was created, removed, written or touched.
std::map<std::string, std::string> Snapshot(const std::string &folder) {
    std::map<std::string, std::string> entries;
    auto describe = [&](const std::string &path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return;
        std::string d = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode))
            d += " " + ReadText(path);
        entries[path] = d;
    };
    describe(folder);
    std::error_code error;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, error))
        describe(entry.path().string());
    return entries;
}

// Whether the process holds a lock on the file: the system's table of locks names each holder and the file's inode.
bool HoldsLock(pid_t pid, const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    const std::string inode = ":" + std::to_string(st.st_ino);
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream in(line);
        std::string number, kind, mode, access, holder, file;
        in >> number >> kind >> mode >> access >> holder >> file;
        if (kind == "FLOCK" && holder == std::to_string(pid) && file.size() > inode.size() &&
            file.compare(file.size() - inode.size(), inode.size(), inode) == 0)
            return true;
    }
    return false;
}

// The state letter of a process ('R', 'S', 'Z', ...); 0 when there is no such process.
char ProcessState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : 0;
}

// A process that runs: one that ended (a zombie not yet collected by its new parent included) does not.
bool ProcessRuns(pid_t pid) {
    const char state = ProcessState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

// A running child of the process, or 0.
pid_t ChildOf(pid_t parent) {
    DIR *proc = opendir("/proc");
    if (!proc)
        return 0;
    pid_t child = 0;
    while (dirent *entry = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string text;
        std::getline(stat, text);
        const size_t end = text.rfind(')');
        if (end == std::string::npos)
            continue;
        std::istringstream rest(text.substr(end + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && ProcessRuns(pid)) {
            child = pid;
            break;
        }
    }
    closedir(proc);
    return child;
}

} // namespace

// Two copies of the game on one data folder would overwrite each other's saves. The second one says so in one line and
// ends with status 1 before it touches the folder: it changes no file or folder there, does not remove what a killed
// save left behind, and creates no folder. The first copy runs on and saves as usual.
TEST(ProgramRun, ASecondCopyOnTheSameDataFolderStopsWithoutTouchingIt) {
    const std::string data = HostTesting::UseFreshDataHome();
    const std::string game = data.substr(0, data.size() - 4); // without "dat/"
    // A first run leaves saved files (and its lock file, which stays as an empty file) behind.
    {
        const OwnScreen screen;
        ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
        ASSERT_EQ(
            CloseAfterStart(TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), "", "", {}, screen.Environment()}),
                            screen),
            0);
    }
    ASSERT_TRUE(HostTesting::FileExists(data + "settings.dat"));
    ASSERT_TRUE(HostTesting::FileExists(data + "leaderboards.dat"));

    // The first copy starts again. Its start creates the docs folder, removed here, and clears the temporaries of
    // killed saves; once its first picture shows, its start has left the folder.
    std::filesystem::remove(game + "docs");
    const OwnScreen screen;
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    const pid_t first = TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), "", "", {}, screen.Environment()});
    ASSERT_GE(first, 0);
    int status = 0;
    bool ended = false;
    if (!WaitForFirstPicture(first, screen, &status, &ended)) {
        if (!ended)
            Kill(first, &status);
        FAIL() << "the first copy did not finish its start";
    }
    EXPECT_TRUE(HoldsLock(first, game + "instance.lock"));
    EXPECT_TRUE(IsFolder(game + "docs"));

    // What a start of the second copy would change: a temporary of a save killed in a process that is gone, and a
    // missing docs folder.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    WriteText(data + ".qvwrite." + std::to_string(gone) + ".0", "half a save");
    std::filesystem::remove(game + "docs");
    const auto before = Snapshot(game);

    const std::string log = game + "../second.txt";
    const pid_t second = TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), log, "", {}, {}});
    if (!WaitForExit(second, kDeadlineSeconds, &status)) {
        Kill(second, &status);
        ADD_FAILURE() << "the second copy kept running";
    } else {
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
    EXPECT_EQ(ReadText(log), "Skimwing: another copy of the game is running on " + game + "; close it first\n");
    EXPECT_EQ(Snapshot(game), before);

    // The first copy was not disturbed: it closes as usual and saves.
    EXPECT_EQ(Close(first), 0);
    EXPECT_EQ(ReadText(data + "settings.dat").compare(0, 10, "<settings>"), 0);
}

// A lock file that cannot be locked (here a folder in its place; a file system without flock is the other case)
// protects nothing: the program says so in one line and runs as usual until it is closed.
TEST(ProgramRun, ALockThatCannotBeTakenIsReportedAndTheGameRuns) {
    const std::string data = HostTesting::UseFreshDataHome();
    const std::string game = data.substr(0, data.size() - 4); // without "dat/"
    std::filesystem::create_directories(game + "instance.lock");
    const std::string log = game + "../errors.txt";
    const OwnScreen screen;
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    const pid_t pid = TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), log, "", {}, screen.Environment()});
    ASSERT_GE(pid, 0);
    // The line comes before the window; the game then goes on to its first picture and closes as usual.
    EXPECT_EQ(CloseAfterStart(pid, screen), 0);
    EXPECT_TRUE(IsFolder(game + "docs"));
    EXPECT_EQ(LinesWith(ReadText(log), "instance.lock"),
              std::vector<std::string>{"Skimwing: " + game +
                                       "instance.lock cannot be locked; the game runs, but a second copy on the same "
                                       "data would not be stopped"});
}

// A machine whose sound system has no usable output: OpenAL Soft on ALSA with a default device that does not exist
// (a configuration of our own), or on the sound server's client (PulseAudio's) with a home it cannot write to (and
// no runtime folder: no server to find). Each library prints errors of its own while the device is sought (the server's
// client "Failed to create secure directory" for its settings folder in the home); the player gets one line from the
// game instead, unless the audio library's log was asked for.
TEST(ProgramRun, WithoutASoundDeviceItSaysSoOnceAndKeepsTheLibrariesQuiet) {
    HostTesting::UseFreshDataHome();
    const std::string folder = getenv("XDG_DATA_HOME");
    const std::string alsaConfig = folder + "/alsa.conf";
    WriteText(alsaConfig, "pcm.!default \"qv_no_such_pcm\"\n");
    const std::string home = folder + "/unwritable home";
    ASSERT_EQ(mkdir(home.c_str(), 0555), 0);
    const std::vector<std::pair<std::string, std::string>> alsa = {{"ALSOFT_DRIVERS", "alsa"},
                                                                   {"ALSA_CONFIG_PATH", alsaConfig}};
    const std::vector<std::pair<std::string, std::string>> soundServer = {
        {"ALSOFT_DRIVERS", "pulse"}, {"HOME", home},    {"XDG_CONFIG_HOME", ""},  {"XDG_RUNTIME_DIR", ""},
        {"PULSE_SERVER", ""},        {"PULSE_LOG", ""}, {"PULSE_LOG_SYSLOG", ""}, {"PULSE_LOG_JOURNAL", ""}};
    struct Case {
        const char *name;
        const char *logLevel; // ALSOFT_LOGLEVEL, or none
        const std::vector<std::pair<std::string, std::string>> &environment;
        std::vector<std::string> libraryLines; // what each library's lines hold
        bool librariesHeard;
    };
    const Case cases[] = {
        {"ALSA", nullptr, alsa, {"ALSA lib", "AL lib"}, false},
        {"ALSA, log level 1", "1", alsa, {"ALSA lib", "AL lib"}, true},
        {"sound server", nullptr, soundServer, {"secure directory"}, false},
        {"sound server, log level 1", "1", soundServer, {"secure directory"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string errors = folder + "/stderr " + c.name + ".txt";
        TestProgram::Start start{QV_PROGRAM, ProgramFolder(), errors, "", {}, c.environment};
        start.environment.push_back({"ALSOFT_LOGLEVEL", c.logLevel ? c.logLevel : ""});
        // The home is unwritable for root too.
        start.asPermissionsSay = true;
        const pid_t pid = TestProgram::StartProgram(start);
        ASSERT_GE(pid, 0);
        // The line comes while the game starts; then the game keeps running silently until it is closed.
        int status = 0;
        bool ended = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
        while (!ended && std::chrono::steady_clock::now() < end &&
               ReadText(errors).find("sound is off") == std::string::npos) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            usleep(20000);
        }
        EXPECT_FALSE(ended) << "the program ended on its own";
        if (ended) {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            EXPECT_EQ(Close(pid), 0);
        }
        const std::string text = ReadText(errors);
        EXPECT_EQ(LinesWith(text, "sound is off"),
                  std::vector<std::string>{"Skimwing: sound is off: no audio output device could be opened"})
            << text;
        for (const std::string &line : c.libraryLines)
            EXPECT_EQ(!LinesWith(text, line).empty(), c.librariesHeard) << line << " in: " << text;
    }
}

TEST(ProgramRun, StartsRunsFramesAndClosesCleanlyOnAQuitEvent) {
    const OwnScreen screen;
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    const std::string dataFolder = HostTesting::UseFreshDataHome();
    const pid_t pid =
        TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), std::string(), "", {}, screen.Environment()});
    ASSERT_GE(pid, 0);
    // The game draws its frames (through its intro) until it is asked to close.
    EXPECT_EQ(CloseAfterStart(pid, screen), 0);
    EXPECT_TRUE(HostTesting::FileExists(dataFolder + "settings.dat"));
    EXPECT_TRUE(HostTesting::FileExists(dataFolder + "leaderboards.dat"));
}

TEST(ProgramRun, DataThatCannotBeReadIsKeptAndNeverSavedOver) {
    const OwnScreen screen;
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    // Folders in the files' places: unreadable for every user, root included.
    const std::string data = HostTesting::UseFreshDataHome();
    const std::string make = "mkdir -p '" + data + "leaderboards.dat' '" + data + "settings.dat'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    WriteText(data + "leaderboards.dat/scores", "the player's scores");
    const std::string log = data + "../errors.txt";
    EXPECT_EQ(CloseAfterStart(
                  TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), log, "", {}, screen.Environment()}), screen),
              0);
    const std::string said = ReadText(log);
    EXPECT_TRUE(IsFolder(data + "leaderboards.dat"));
    EXPECT_TRUE(IsFolder(data + "settings.dat"));
    EXPECT_EQ(ReadText(data + "leaderboards.dat/scores"), "the player's scores");
    EXPECT_FALSE(HostTesting::FileExists(data + "leaderboards.dat.bad"));
    // One line for each file.
    EXPECT_EQ(Occurrences(said, data + "leaderboards.dat: cannot be read; it is kept as it is"), 1u) << said;
    EXPECT_EQ(Occurrences(said, data + "settings.dat: cannot be read; it is kept as it is"), 1u) << said;
}

TEST(ProgramRun, ASecondDamagedFileNeverReplacesTheFirstCopy) {
    const OwnScreen screen;
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    const std::string data = HostTesting::UseFreshDataHome();
    const std::string make = "mkdir -p '" + data + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string tooMany = TooManySettings();
    WriteText(data + "leaderboards.dat", "second damaged scores");
    WriteText(data + "leaderboards.dat.bad", "first damaged scores");
    WriteText(data + "settings.dat", tooMany);
    WriteText(data + "settings.dat.bad", "first damaged settings");
    const std::string log = data + "../errors.txt";
    EXPECT_EQ(CloseAfterStart(
                  TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), log, "", {}, screen.Environment()}), screen),
              0);
    const std::string said = ReadText(log);
    EXPECT_EQ(ReadText(data + "leaderboards.dat.bad"), "first damaged scores");
    EXPECT_EQ(ReadText(data + "leaderboards.dat.bad.1"), "second damaged scores");
    EXPECT_EQ(ReadText(data + "settings.dat.bad"), "first damaged settings");
    EXPECT_EQ(ReadText(data + "settings.dat.bad.1"), tooMany);
    // The shutdown saves started sound files beside the copies.
    EXPECT_NE(ReadText(data + "leaderboards.dat"), "");
    EXPECT_EQ(ReadText(data + "settings.dat").compare(0, 10, "<settings>"), 0);
    EXPECT_NE(said.find(data + "leaderboards.dat: damaged; moved aside to " + data + "leaderboards.dat.bad.1"),
              std::string::npos)
        << said;
}

TEST(ProgramRun, AServiceAddressWithoutAHostRunsAndKeepsThePlayersData) {
    // That nothing is sent to such an address is shown by the score service's tests; here the whole program runs
    // with one and keeps what the player saved.
    for (const char *base : {"http://", "https://"}) {
        SCOPED_TRACE(base);
        const OwnScreen screen;
        ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
        const std::string data = HostTesting::UseFreshDataHome();
        const std::string make = "mkdir -p '" + data + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        const std::string settings = std::string("<settings><username value=\"Ann\"/>") +
                                     "<online_score_server value=\"" + base + "\"/></settings>";
        WriteText(data + "settings.dat", settings);
        EXPECT_EQ(
            CloseAfterStart(TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), "", "", {}, screen.Environment()}),
                            screen),
            0);
        const std::string saved = ReadText(data + "settings.dat");
        EXPECT_NE(saved.find(std::string("<online_score_server value=\"") + base + "\"/>"), std::string::npos) << saved;
        EXPECT_NE(saved.find("<username value=\"Ann\"/>"), std::string::npos) << saved;
        EXPECT_FALSE(HostTesting::FileExists(data + "settings.dat.bad"));
    }
}

// The program's own folder is its installation: a damaged list there stops the program with its name, and the program
// never runs on another list instead, not even on the sound one of the folder it was started from. (The installed
// data folder and the working folder come after; the install tests cover that search and its failure.)
TEST(ProgramRun, ADamagedResourceListStopsTheProgramWithItsNameAndIsNotReplaced) {
    const std::string installed = ReadText(ProgramFolder() + "/res/res.xml");
    ASSERT_GT(installed.size(), 100u);
    struct Case {
        const char *what;
        std::string bytes;
        const char *said;
    } cases[] = {
        {"truncated", installed.substr(0, installed.size() / 2), "./res/res.xml: resource list damaged\n"},
        {"random bytes", std::string("\x9c\x03<\xf1z\x7f\x80\xff\xfe>\x01\x1b[", 13) + std::string(200, '\xa7'),
         "./res/res.xml: resource list damaged\n"},
        {"plain text", "This folder holds the game's resources.\n", "./res/res.xml: resource list damaged\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char folder[] = "/tmp/qv_noinstall_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        // The program beside its resources with only the list damaged, so every line said is about the list.
        const std::string copy = "cp -r '" + ProgramFolder() + "/res' '" + QV_PROGRAM + "' '" + folder + "/'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        WriteText(std::string(folder) + "/res/res.xml", c.bytes);
        HostTesting::UseFreshDataHome();
        const std::string log = std::string(folder) + "/errors.txt";
        const pid_t pid =
            TestProgram::StartProgram({std::string(folder) + "/skimwing", ProgramFolder(), log, "", {}, {}});
        int status = 0;
        if (!WaitForExit(pid, kDeadlineSeconds, &status)) {
            Kill(pid, &status);
            ADD_FAILURE() << "the program kept running without its resources";
        } else {
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
        }
        EXPECT_EQ(ReadText(log), c.said);
        const std::string clean = std::string("rm -rf '") + folder + "'";
        EXPECT_EQ(std::system(clean.c_str()), 0);
    }
}

// A data folder that cannot be written (here a read-only one; another user's folder is the same to the program) would
// lose every score and setting of the session without a word. The program says so in one line, and not also that its
// lock cannot be taken there, and runs as usual until it is closed, when each save that fails names its file and the
// cause; the title shows the line as well (the playthrough tests look at it).
TEST(ProgramRun, ADataFolderThatCannotBeWrittenIsSaidInOneLineAndTheGameRuns) {
    const std::string data = HostTesting::UseFreshDataHome();
    const std::string home = data.substr(0, data.size() - std::string("Hollowmere/Skimwing/dat/").size());
    ASSERT_EQ(chmod(home.c_str(), 0555), 0);
    const std::string log = home.substr(0, home.size() - 1) + ".errors.txt"; // beside the folder
    const OwnScreen screen;
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    const pid_t pid = TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), log, "", {}, screen.Environment(), true});
    ASSERT_GE(pid, 0);
    EXPECT_EQ(CloseAfterStart(pid, screen), 0);
    const std::string said = ReadText(log);
    EXPECT_EQ(LinesWith(said, home),
              (std::vector<std::string>{"Skimwing: Scores and settings cannot be saved: " + data + " is not writable",
                                        data + "settings.dat: not saved: No such file or directory",
                                        data + "leaderboards.dat: not saved: No such file or directory"}))
        << said;
    EXPECT_FALSE(IsFolder(home + "Hollowmere"));
    chmod(home.c_str(), 0755);
    std::remove(log.c_str());
}

// The second copy's box ("another copy is running") is a process of its own that the window system's library starts
// beside the program. It goes with its program however the program ends: here the program is killed while the box
// waits for the player, and the box's process ends and its window leaves the screen.
TEST(ProgramRun, TheSecondCopysBoxGoesWhenItsProgramIsKilled) {
    const std::string data = HostTesting::UseFreshDataHome();
    const std::string game = data.substr(0, data.size() - 4); // without "dat/"
    std::filesystem::create_directories(game);
    // The first copy's hold on the folder.
    const int lock = open((game + "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const OwnScreen screen;
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    const std::string log = game + "../second.txt";
    const pid_t second = TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), log, "", {}, screen.Environment()});
    ASSERT_GE(second, 0);

    // The box is up: its process runs beside the program and its window lights the screen.
    pid_t box = 0;
    int status = 0;
    bool ended = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    while (std::chrono::steady_clock::now() < end && !ended) {
        ended = waitpid(second, &status, WNOHANG) == second;
        box = ChildOf(second);
        if (box != 0 && screen.ShowsAPicture())
            break;
        usleep(20000);
    }
    ASSERT_FALSE(ended) << "the second copy ended without waiting for its box: " << ReadText(log);
    ASSERT_NE(box, 0) << "no box came up";
    ASSERT_TRUE(screen.ShowsAPicture()) << "the box shows nothing";

    kill(second, SIGKILL);
    waitpid(second, &status, 0);
    end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    while (std::chrono::steady_clock::now() < end && (ProcessRuns(box) || screen.ShowsAPicture()))
        usleep(20000);
    EXPECT_FALSE(ProcessRuns(box)) << "the box outlived its program";
    EXPECT_FALSE(screen.ShowsAPicture()) << "the box's window stayed";
    if (ProcessRuns(box))
        kill(box, SIGKILL);
    close(lock);
}

// The README's start command, `./build/release/skimwing` from the checkout's root: the checkout holds the unbuilt
// resource list (res/res.xml of the sources), and the program must still run on its own staged folder, so its start
// reaches its first picture without a line about a missing file.
TEST(ProgramRun, TheBuildsProgramStartedFromTheCheckoutRunsOnItsOwnResources) {
    const char *checkout = getenv("QV_SOURCE_DIR");
    ASSERT_NE(checkout, nullptr);
    ASSERT_TRUE(HostTesting::FileExists(std::string(checkout) + "/res/res.xml"));
    const OwnScreen screen;
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    const std::string data = HostTesting::UseFreshDataHome();
    const std::string log = std::string(getenv("XDG_DATA_HOME")) + "/errors.txt";
    EXPECT_EQ(
        CloseAfterStart(TestProgram::StartProgram({QV_PROGRAM, checkout, log, "", {}, screen.Environment()}), screen),
        0);
    const std::string said = ReadText(log);
    EXPECT_EQ(LinesWith(said, "missing"), std::vector<std::string>{}) << said;
    EXPECT_TRUE(HostTesting::FileExists(data + "settings.dat"));
}

// The options are answered before anything else: without a display, and without making the data folder. Of --help
// and --version together the first is answered.
TEST(ProgramRun, OptionsAreAnsweredWithoutADisplayOrTheDataFolder) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output, errors;
    } cases[] = {
        {{"--version"}, 0, "Skimwing " QV_VERSION "\n", ""},
        {{"--help"}, 0, "", ""},
        {{"--fullscreen"}, 2, "", "skimwing: unknown option '--fullscreen'; see 'skimwing --help'\n"},
        {{"-h"}, 2, "", "skimwing: unknown option '-h'; see 'skimwing --help'\n"},
        {{"level2"}, 2, "", "skimwing: unknown argument 'level2'; see 'skimwing --help'\n"},
        {{"--version", "now"}, 2, "", "skimwing: unknown argument 'now'; see 'skimwing --help'\n"},
        // Both: the first is answered; anything else beside them is still refused.
        {{"--help", "--version"}, 0, "", ""},
        {{"--version", "--help"}, 0, "Skimwing " QV_VERSION "\n", ""},
        {{"--help", "--version", "-x"}, 2, "", "skimwing: unknown option '-x'; see 'skimwing --help'\n"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &argument : c.arguments)
            line += " " + argument;
        SCOPED_TRACE(line);
        const std::string data = HostTesting::UseFreshDataHome();
        const std::string home = data.substr(0, data.size() - std::string("Hollowmere/Skimwing/dat/").size());
        const std::string output = home + "output.txt", errors = home + "errors.txt";
        const pid_t pid = TestProgram::StartProgram(
            {QV_PROGRAM, "/", errors, output, c.arguments, {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}}});
        int status = 0;
        if (!WaitForExit(pid, kDeadlineSeconds, &status)) {
            Kill(pid, &status);
            ADD_FAILURE() << "the program kept running";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(ReadText(errors), c.errors);
        if (c.status == 0 && c.arguments[0] == "--help") {
            const std::string help = ReadText(output);
            EXPECT_EQ(help.compare(0, 36, "Usage: skimwing [--help | --version]"), 0) << help;
            EXPECT_NE(help.find("  --version  print the version and exit\n"), std::string::npos) << help;
        } else {
            EXPECT_EQ(ReadText(output), c.output);
        }
        EXPECT_FALSE(HostTesting::FileExists(home + "Hollowmere")) << "the data folder was made";
    }
}

// Started from a terminal with no display named (no DISPLAY, no WAYLAND_DISPLAY, no SDL_VIDEODRIVER), SDL would fall
// back to its offscreen driver and the game would run unseen. The program says in one line that there is no window
// system and ends with status 1 before it takes (or even makes) the data folder, so a start on the desktop after it
// is not told that another copy runs: that start takes the lock.
TEST(ProgramRun, WithoutAWindowSystemItSaysSoAndEndsBeforeTakingTheDataFolder) {
    const std::string data = HostTesting::UseFreshDataHome();
    const std::string game = data.substr(0, data.size() - 4); // without "dat/"
    const std::string home = getenv("XDG_DATA_HOME");
    const std::string log = home + "/errors.txt";
    // A terminal's session has its runtime folder (the Wayland library looks there for a display and, without one,
    // says so itself).
    const std::string runtime = home + "/runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    const pid_t pid =
        TestProgram::StartProgram({QV_PROGRAM,
                                   ProgramFolder(),
                                   log,
                                   "",
                                   {},
                                   {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"XDG_RUNTIME_DIR", runtime}}});
    ASSERT_GE(pid, 0);
    int status = 0;
    const bool ended = WaitForExit(pid, kDeadlineSeconds, &status);
    if (ended) {
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    } else {
        ADD_FAILURE() << "the program kept running without a window system";
    }
    EXPECT_EQ(ReadText(log), "Skimwing: no window system available\n");
    EXPECT_FALSE(HostTesting::FileExists(game)) << "the data folder was made";

    // The next start, on the desktop, takes the lock and runs.
    const OwnScreen screen;
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    const std::string secondLog = home + "/second.txt";
    const pid_t second =
        TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), secondLog, "", {}, screen.Environment()});
    ASSERT_GE(second, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    while (!HoldsLock(second, game + "instance.lock") && ProcessRuns(second) && std::chrono::steady_clock::now() < end)
        usleep(20000);
    EXPECT_TRUE(HoldsLock(second, game + "instance.lock"));
    EXPECT_EQ(CloseAfterStart(second, screen), 0);
    EXPECT_EQ(ReadText(secondLog).find("another copy"), std::string::npos) << ReadText(secondLog);
    if (!ended)
        Kill(pid, &status);
}

namespace {

// The window manager the playthrough tests use, on a screen of a test's own: it gives the program's window the
// keyboard focus on a click, as a player's desktop does. Ended when this goes.
class OwnWindowManager {
public:
    explicit OwnWindowManager(const std::string &display) {
        if (access("/usr/bin/evilwm", X_OK) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            // Xvfb has only its built-in core font.
            execl("/usr/bin/evilwm", "evilwm", "-display", display.c_str(), "-fn", "fixed", (char *)nullptr);
            _exit(121);
        }
        m_up = m_pid > 0 && TestX::WaitForWindowManager(display, kDeadlineSeconds);
    }
    ~OwnWindowManager() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    OwnWindowManager(const OwnWindowManager &) = delete;
    OwnWindowManager &operator=(const OwnWindowManager &) = delete;

    bool IsUp() const { return m_up; }

private:
    pid_t m_pid = -1;
    bool m_up = false;
};

// Runs a command of the X tools on the display; true when it succeeded.
bool OnDisplay(const std::string &display, const std::string &command) {
    return std::system(("DISPLAY=" + display + " " + command).c_str()) == 0;
}

// Waits until the screen shows `state` while the program runs; false when the program ended first or the deadline
// passed.
template <typename State> bool WaitForScreen(pid_t pid, const State &state) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false;
        if (state())
            return true;
        usleep(20000);
    }
    return false;
}

} // namespace

// A name typed on the keyboard reaches the settings file as typed: the screen's keyboard layout has "ë" and "ü" (an
// international variant of the US layout, as a player's would), the window system's own keys type the name into the
// login's field, Backspace takes whole letters, and the program saves the name in UTF-8 when it is closed.
TEST(ProgramRun, ANameTypedOnTheKeyboardIsSavedAsTyped) {
    if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/setxkbmap", X_OK) != 0)
        GTEST_SKIP() << "no xdotool or setxkbmap (scripts/setup-debian.sh installs them)";
    // The window (960 x 640) fills the screen: its menus (960 x 540, fitted) start 50 pixels down.
    const OwnScreen screen("960x640x24");
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start (scripts/setup-debian.sh installs it)";
    const OwnWindowManager manager(screen.Name());
    ASSERT_TRUE(manager.IsUp()) << "the window manager did not take the screen (scripts/setup-debian.sh installs it)";
    ASSERT_TRUE(OnDisplay(screen.Name(), "setxkbmap -layout us -variant altgr-intl"));
    const std::string data = HostTesting::UseFreshDataHome();
    const std::string log = std::string(getenv("XDG_DATA_HOME")) + "/errors.txt";
    const pid_t pid = TestProgram::StartProgram({QV_PROGRAM, ProgramFolder(), log, "", {}, screen.Environment()});
    ASSERT_GE(pid, 0);
    // The welcome's panel where the login's name box would be; the login's name box there.
    const auto welcome = [&] { return screen.Shows(480, 264, 16, 28, 64) && screen.Shows(700, 300, 16, 28, 64); };
    const auto login = [&] { return screen.Shows(480, 264, 32, 51, 98) && screen.Shows(300, 264, 32, 51, 98); };
    int status = 0;
    if (!WaitForScreen(pid, welcome)) {
        Kill(pid, &status);
        FAIL() << "the welcome did not show: " << ReadText(log);
    }
    // The welcome's "Online scores" box opens the login; a click on its name field starts the edit.
    ASSERT_TRUE(OnDisplay(screen.Name(), "xdotool mousemove 264 354 click 1"));
    if (!WaitForScreen(pid, login)) {
        Kill(pid, &status);
        FAIL() << "the login did not show: " << ReadText(log);
    }
    ASSERT_TRUE(OnDisplay(screen.Name(), "xdotool mousemove 480 266 click 1"));
    ASSERT_TRUE(OnDisplay(screen.Name(), "xdotool type --delay 20 'Zo\xC3\xAB J\xC3\xBCrgen'"));
    // Backspace twice takes "n", then "e"; Enter ends the field, and "Done" closes the login.
    ASSERT_TRUE(OnDisplay(screen.Name(), "xdotool key --delay 20 BackSpace BackSpace Return"));
    // The keys wait in the text entry's queue, one taken a frame, and the click on "Done" would close the login before
    // they are all taken. The edit has ended once the caret, which blinks three times a second while the field is
    // edited, stays away: the field's picture is the same in every look for a second.
    std::vector<std::string> looks;
    const auto edited = [&] {
        looks.push_back(screen.Area(244, 248, 472, 36));
        if (looks.size() > 50)
            looks.erase(looks.begin());
        if (looks.size() < 50)
            return false;
        for (const std::string &look : looks)
            if (look != looks.back())
                return false;
        return true;
    };
    if (!WaitForScreen(pid, edited)) {
        Kill(pid, &status);
        FAIL() << "the field stayed in its edit: " << ReadText(log);
    }
    ASSERT_TRUE(OnDisplay(screen.Name(), "xdotool mousemove 480 462 click 1"));
    if (!WaitForScreen(pid, welcome)) {
        Kill(pid, &status);
        FAIL() << "the login did not close: " << ReadText(log);
    }
    EXPECT_EQ(Close(pid), 0);
    const std::string saved = ReadText(data + "settings.dat");
    EXPECT_NE(saved.find("<username value=\"Zo\xC3\xAB J\xC3\xBCrg\"/>"), std::string::npos) << saved;
}
