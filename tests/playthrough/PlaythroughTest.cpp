// The whole game as a player gets it, through the program's own host (`TKPW_MainForm1` on the desktop window) with
// the program's own hooks and the staged resources, once on SDL's offscreen driver and once on the X11 driver under
// an Xvfb server the test starts itself. Every start of the program runs in its own process, as a real start would:
//  1. intro (a press skips it) → title → a run on each difficulty, flown into the ground → game over (the score
//     goes into the table of that difficulty) → high scores → back to the title → quit with the title's button;
//  2. a second start shows the three runs in the high scores it read back;
//  3. a start with an audio driver that does not exist plays a run silently and closes like a closed window.
// Pictures of the title, a run and the game over are checked and written into <build>/artefacts/.
#include "app/GameManager.h"
#include "app/GameState.h"
#include "app/HostWindow.h"
#include "app/Kpw_mainform.h"
#include "foundation/Settings.h"
#include "game/ScreenIds.h"
#include "game/Statistics.h"
#include "game/Test2.h"
#include "layout/Layout.h"
#include "online/Leaderboard.h"
#include "online/Leaderboards.h"
#include "platform/Clock.h"
#include "platform/Gl.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef QV_STAGED_RES
#error "QV_STAGED_RES names the staged resource folder"
#endif
#ifndef QV_ARTEFACTS
#error "QV_ARTEFACTS names the folder the pictures go to"
#endif

namespace {

using namespace Skimwing;

// ---- Inside one start (a child process): failures print a line and end the process with 1.

#define START_CHECK(condition)                                                                                         \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                         \
            std::fflush(stderr);                                                                                       \
            _exit(1);                                                                                                  \
        }                                                                                                              \
    } while (0)

int64_t g_now = 1000000000;
int64_t FakeNow() {
    return g_now;
}
void NoSleep(unsigned) {}

// Counts of the picture's colours, each channel cut to its top three bits.
struct PictureLook {
    uint32_t dominant = 0; // packed r, g, b of the most common colour (top three bits each)
    double dominantShare = 0.0;
    int busyCells = 0;       // of the 8 × 8 grid, cells holding more than one colour
    double brightness = 0.0; // mean of r + g + b over 3 × 255
    double skyShare = 0.0;   // pixels of the title's daylight sky blue
    int blackCells = 0;      // of the 8 × 8 grid, cells that are pure black: parts of the window left undrawn
};

class Start {
public:
    Start(const char *name, const char *driver) : m_name(name), m_driver(driver) {
        QV::Platform::SetClockFunction(FakeNow);
        QV::Platform::SetSleepFunction(NoSleep);
        m_window = QV::CreateDesktopHostWindow();
        m_form = new QV::TKPW_MainForm1(m_window);
        START_CHECK(!m_form->IsClosed());
        m_form->FormShow();
        START_CHECK(!m_form->IsClosed());
        m_manager = QV::GameManager::Instance();
    }
    // Closes what is still open; the process ends right after.
    void Finish() {
        delete m_form;
        delete m_window;
    }

    QV::GameManager *Manager() { return m_manager; }
    QV::TKPW_MainForm1 *Form() { return m_form; }
    void ClientSize(int *width, int *height) { m_window->GetClientSize(width, height); }

    // One turn of the program's loop, 1/60 s later.
    bool Turn() {
        g_now += 16666667;
        return m_form->RunTurn();
    }
    void Press() {
        m_form->OpenGLPanel1MouseDown(480, 320, 1);
        Turn();
        m_form->OpenGLPanel1MouseUp(480, 320, 1);
        Turn();
    }
    bool RunUntil(const std::function<bool()> &done, float seconds) {
        for (int i = 0; i < int(seconds * 60.0f); ++i) {
            if (done())
                return true;
            START_CHECK(Turn());
        }
        return done();
    }

    QV::GameState *Top() { return m_manager->GetStates().GetCurrent(); }
    QV::GameState *Screen(int id) { return m_manager->GetStates().Find(id); }
    bool Settled(QV::GameState *screen) {
        return Top() == screen && !m_manager->GetStates().IsSwitchPending() &&
               screen->IsLayoutFinished(QV::GameStateLayout_Enter, true);
    }
    bool ChildSettled(QV::GameState *parent, int id) {
        QV::GameState *child = parent->GetChildren().GetCurrent();
        return child && child->GetId() == id && !parent->GetChildren().IsSwitchPending() &&
               child->IsLayoutFinished(QV::GameStateLayout_Enter, true);
    }
    static bool NoChild(QV::GameState *parent) { return parent->GetChildren().GetCurrentOrNext() == nullptr; }
    static void Click(QV::GameState *screen, const char *variable) {
        screen->GetLayout(QV::GameStateLayout_Main)->SetVariableInt(variable, 1);
    }
    static std::string Var(QV::GameState *screen, const char *variable) {
        return screen->GetLayout(QV::GameStateLayout_Main)->GetVariable(variable)->c_str();
    }

    // Quits with the title's button: the program's loop ends on its own; then closes what is left.
    void QuitFromTitle(QV::GameState *title) {
        Click(title, "exit_click");
        bool ended = false;
        for (int i = 0; i < 600 && !ended; ++i)
            ended = !Turn();
        START_CHECK(ended);
        Finish();
    }

    // From the start to the settled title, the intro skipped by a press and the welcome closed.
    QV::GameState *ToTitle() {
        QV::GameState *intro = Screen(ScreenId_Intro);
        QV::GameState *title = Screen(ScreenId_Title);
        START_CHECK(intro && title);
        START_CHECK(RunUntil([&] { return Settled(intro); }, 5.0f));
        Press();
        START_CHECK(RunUntil([&] { return Settled(title); }, 5.0f));
        if (ChildSettled(title, ScreenId_Welcome) ||
            RunUntil([&] { return ChildSettled(title, ScreenId_Welcome); }, 2.0f)) {
            Click(title->GetChildren().GetCurrent(), "back_click");
            START_CHECK(RunUntil([&] { return NoChild(title); }, 5.0f));
        }
        return title;
    }

    // Reads the last drawn frame, writes it as <artefacts>/playthrough_<driver>_<name>.png and describes it.
    PictureLook Shot(const char *name) {
        int width = 0, height = 0;
        m_window->GetClientSize(&width, &height);
        START_CHECK(width > 0 && height > 0);
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        QV::Gl().ReadPixels(0, 0, width, height, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, pixels.data());
        PictureLook look;
        std::map<uint32_t, size_t> counts;
        uint32_t cellFirst[64];
        bool cellBusy[64] = {};
        bool cellSeen[64] = {};
        bool cellLit[64] = {};
        double sum = 0.0;
        size_t sky = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint8_t *p = &pixels[(size_t(y) * width + x) * 4];
                const uint32_t colour = uint32_t(p[0] >> 5) << 6 | uint32_t(p[1] >> 5) << 3 | uint32_t(p[2] >> 5);
                ++counts[colour];
                sum += p[0] + p[1] + p[2];
                if (p[2] > 200 && p[1] > 150 && p[0] < 160)
                    ++sky;
                const int cell = (y * 8 / height) * 8 + x * 8 / width;
                if (p[0] | p[1] | p[2])
                    cellLit[cell] = true;
                if (!cellSeen[cell]) {
                    cellSeen[cell] = true;
                    cellFirst[cell] = colour;
                } else if (cellFirst[cell] != colour) {
                    cellBusy[cell] = true;
                }
            }
        }
        size_t best = 0;
        for (const auto &entry : counts)
            if (entry.second > best) {
                best = entry.second;
                look.dominant = entry.first;
            }
        const double total = double(width) * height;
        look.dominantShare = double(best) / total;
        for (bool busy : cellBusy)
            look.busyCells += busy ? 1 : 0;
        for (bool lit : cellLit)
            look.blackCells += lit ? 0 : 1;
        look.brightness = sum / (total * 3.0 * 255.0);
        look.skyShare = double(sky) / total;
        WritePng(name, pixels, width, height);
        std::fprintf(stderr, "%s %s: dominant %03o share %.2f busy cells %d black cells %d brightness %.2f sky %.2f\n",
                     m_driver, name, look.dominant, look.dominantShare, look.busyCells, look.blackCells,
                     look.brightness, look.skyShare);
        return look;
    }

private:
    void WritePng(const char *name, const std::vector<uint8_t> &pixels, int width, int height) {
        mkdir(QV_ARTEFACTS, 0755);
        const std::string path = std::string(QV_ARTEFACTS) + "/playthrough_" + m_driver + "_" + name + ".png";
        FILE *file = std::fopen(path.c_str(), "wb");
        START_CHECK(file);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(size_t(width) * 3);
        for (int y = height - 1; y >= 0; --y) { // GL rows run bottom-up
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    row[size_t(x) * 3 + c] = pixels[(size_t(y) * width + x) * 4 + c];
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }

    const char *m_name;
    const char *m_driver;
    QV::HostWindow *m_window = nullptr;
    QV::TKPW_MainForm1 *m_form = nullptr;
    QV::GameManager *m_manager = nullptr;
};

// A picture with something drawn in most of it: no colour covers nearly all of it, most grid cells hold detail, and
// the picture fills the whole window (a picture drawn for a size the window does not have leaves black bands).
void CheckDrawn(const PictureLook &look) {
    START_CHECK(look.dominantShare < 0.9);
    START_CHECK(look.blackCells == 0);
    START_CHECK(look.busyCells >= 32);
}

bool TableHasRun(QV::Leaderboards *boards, unsigned table, uint32_t atLeast) {
    QV::Leaderboard_Table *scores = boards->GetTable(table);
    if (!scores)
        return false;
    for (unsigned rank = 1; QV::Leaderboard_TableEntry *entry = scores->GetEntry(rank, true); ++rank)
        if (std::string(entry->GetName()) == "You" && entry->GetScore().GetUInt32() >= atLeast)
            return true;
    return false;
}

// Points a run gets as coins would bring them, different per difficulty so each run ranks in the top ten.
uint32_t PointsFor(int difficulty) {
    return 5000u + 1000u * uint32_t(difficulty);
}

void FirstStart(const char *driver) {
    Start start("first", driver);
    QV::GameManager *manager = start.Manager();
    for (unsigned table = 0; table < 3; ++table)
        START_CHECK(!TableHasRun(manager->GetLeaderboards(), table, 0));
    QV::GameState *title = start.ToTitle();
    for (int i = 0; i < 240; ++i) // the voxel text scrolls in
        START_CHECK(start.Turn());
    const PictureLook titleLook = start.Shot("title");
    CheckDrawn(titleLook);
    START_CHECK(titleLook.skyShare > 0.1); // the title stands in front of a daylight sky

    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    START_CHECK(game);
    double runBrightness = 0.0;
    for (int difficulty = 0; difficulty < 3; ++difficulty) {
        std::fprintf(stderr, "%s: a run on difficulty %d\n", driver, difficulty);
        manager->GetSettings()->SetInt("difficulty", difficulty);
        Start::Click(title, "play_click");
        START_CHECK(start.RunUntil([&] { return start.Settled(game); }, 10.0f));
        START_CHECK(Statistics::Instance().GetDifficulty() == difficulty);
        start.Press();
        Statistics::Instance().AddPoints(PointsFor(difficulty), true);
        if (difficulty == 0) {
            for (int i = 0; i < 60; ++i)
                START_CHECK(start.Turn());
            const PictureLook run = start.Shot("run");
            CheckDrawn(run);
            runBrightness = run.brightness;
            START_CHECK(run.dominant != titleLook.dominant || run.busyCells != titleLook.busyCells);
        }
        START_CHECK(start.RunUntil([&] { return start.ChildSettled(game, ScreenId_GameOver); }, 180.0f));
        QV::GameState *gameOver = game->GetChildren().GetCurrent();
        const uint32_t score = Statistics::Instance().GetScore();
        START_CHECK(score >= PointsFor(difficulty));
        START_CHECK(Start::Var(gameOver, "score") == std::to_string(score));
        START_CHECK(TableHasRun(manager->GetLeaderboards(), unsigned(difficulty), PointsFor(difficulty)));
        if (difficulty == 0) {
            const PictureLook over = start.Shot("gameover");
            CheckDrawn(over);
            // The game over's panel and dimmed backdrop stand over the run's last frame.
            START_CHECK(over.brightness < runBrightness * 0.8);
        }
        // The high scores from the game over show the run's table.
        Start::Click(gameOver, "hiscores_click");
        START_CHECK(start.RunUntil([&] { return start.ChildSettled(gameOver, ScreenId_Highscores); }, 10.0f));
        QV::GameState *scores = gameOver->GetChildren().GetCurrent();
        START_CHECK(Start::Var(scores, "dif_state") == std::to_string(difficulty));
        Start::Click(scores, "back_click");
        START_CHECK(start.RunUntil([&] { return Start::NoChild(gameOver); }, 10.0f));
        // Back to the title.
        Start::Click(gameOver, "back_click");
        START_CHECK(start.RunUntil([&] { return start.Settled(title) && Start::NoChild(title); }, 10.0f));
    }
    start.QuitFromTitle(title);
}

void SecondStart(const char *driver) {
    Start start("second", driver);
    QV::GameState *title = start.ToTitle();
    // The scores of the first start were read back, each in its own table, and the high scores show them.
    for (unsigned table = 0; table < 3; ++table)
        START_CHECK(TableHasRun(start.Manager()->GetLeaderboards(), table, PointsFor(int(table))));
    Start::Click(title, "hiscore_click");
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Highscores); }, 10.0f));
    QV::GameState *scores = title->GetChildren().GetCurrent();
    for (int table = 0; table < 3; ++table) {
        scores->GetLayout(QV::GameStateLayout_Main)->SetVariableInt("dif_state", table);
        START_CHECK(start.Turn());
        bool shown = false;
        for (int row = 0; row < 10; ++row)
            shown |= Start::Var(scores, ("name" + std::to_string(row)).c_str()).find("You") != std::string::npos;
        START_CHECK(shown);
    }
    Start::Click(scores, "back_click");
    START_CHECK(start.RunUntil([&] { return Start::NoChild(title); }, 10.0f));

    // Full screen off in the options: a window of its own size (no position was saved while in full screen, so the
    // 1024 x 768 one; the offscreen driver's windows keep theirs), and the picture fills it.
    Start::Click(title, "options_click");
    START_CHECK(start.RunUntil([&] { return start.ChildSettled(title, ScreenId_Options); }, 10.0f));
    QV::GameState *options = title->GetChildren().GetCurrent();
    QV::Layout *optionsLayout = options->GetLayout(QV::GameStateLayout_Main);
    optionsLayout->SetVariableInt("fullscreen_state", 0);
    optionsLayout->SetVariableInt("fullscreen_click", 1);
    for (int i = 0; i < 30; ++i)
        START_CHECK(start.Turn());
    START_CHECK(std::string(start.Manager()->GetSettings()->GetValue("fullscreen").c_str()) == "0");
    int width = 0, height = 0;
    start.ClientSize(&width, &height);
    const bool offscreen = std::string(driver) == "offscreen";
    START_CHECK(width == (offscreen ? 960 : 1024) && height == (offscreen ? 640 : 768));
    CheckDrawn(start.Shot("windowed"));
    Start::Click(options, "back_click");
    START_CHECK(start.RunUntil([&] { return Start::NoChild(title); }, 10.0f));
    start.QuitFromTitle(title);
}

void SilentStart(const char *driver) {
    Start start("silent", driver);
    QV::GameState *title = start.ToTitle();
    Test2 *game = static_cast<Test2 *>(start.Screen(ScreenId_Game));
    START_CHECK(game);
    Start::Click(title, "play_click");
    START_CHECK(start.RunUntil([&] { return start.Settled(game); }, 10.0f));
    start.Press();
    for (int i = 0; i < 120; ++i)
        START_CHECK(start.Turn());
    // Closing the window mid-run saves and ends the loop.
    start.Form()->FormClose();
    START_CHECK(!start.Turn());
    start.Finish();
}

// ---- Starts on a damaged copy of the resources: each ends the child with the form's exit status.

// A start whose program must stop by itself before its first screen shows: it ends within a few turns.
void StopsAtStart(const char *driver) {
    QV::Platform::SetClockFunction(FakeNow);
    QV::Platform::SetSleepFunction(NoSleep);
    QV::HostWindow *window = QV::CreateDesktopHostWindow();
    QV::TKPW_MainForm1 *form = new QV::TKPW_MainForm1(window);
    START_CHECK(!form->IsClosed());
    form->FormShow();
    bool ended = false;
    for (int i = 0; i < 60 && !ended; ++i) {
        g_now += 16666667;
        ended = !form->RunTurn();
    }
    START_CHECK(ended);
    const int status = form->GetExitStatus();
    delete form;
    delete window;
    std::fflush(nullptr);
    _exit(status);
}

// The intro shows; the title that a press opens cannot be entered, and the program stops.
void StopsAtTheTitle(const char *driver) {
    Start start("damaged", driver);
    QV::GameState *intro = start.Screen(ScreenId_Intro);
    START_CHECK(intro && start.RunUntil([&] { return start.Settled(intro); }, 5.0f));
    start.Press();
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i)
        ended = !start.Turn();
    START_CHECK(ended);
    const int status = start.Form()->GetExitStatus();
    start.Finish();
    std::fflush(nullptr);
    _exit(status);
}

// The title works; the in-game screen cannot be entered and the title comes back, working: its options open, and
// its quit button still ends the program normally.
void PlayReturnsToTheTitle(const char *driver) {
    Start start("damaged", driver);
    QV::GameState *title = start.ToTitle();
    QV::GameState *game = start.Screen(ScreenId_Game);
    START_CHECK(game);
    start.Manager()->ChangeState(ScreenId_Game); // what the title's play button asks for
    START_CHECK(
        start.RunUntil([&] { return start.Top() == game || start.Manager()->GetStates().IsSwitchPending(); }, 5.0f));
    START_CHECK(start.RunUntil([&] { return start.Settled(title) && Start::NoChild(title); }, 10.0f));
    START_CHECK(!title->IsInert());
    for (int i = 0; i < 30; ++i)
        START_CHECK(start.Turn());
    CheckDrawn(start.Shot("back_at_the_title"));
    start.QuitFromTitle(title); // closes the form, too: the manager tells how the program ended
    std::fflush(nullptr);
    _exit(start.Manager()->HasFailed() ? 1 : 0);
}

// The game runs with the damage (texts without a locale or a font): it shows the title and quits normally.
void RunsToTheTitle(const char *driver) {
    Start start("damaged", driver);
    QV::GameState *title = start.ToTitle();
    start.QuitFromTitle(title);
    std::fflush(nullptr);
    _exit(start.Manager()->HasFailed() ? 1 : 0);
}

// ---- The test process: each start in a child of its own.

struct ChildResult {
    bool exited = false;
    int code = -1;
};

// Runs one start in a child process, from the folder that holds the staged res/ (or from `folder`, with its
// error stream going to `errorLog`, when given).
ChildResult RunStart(void (*body)(const char *), const char *driver, const std::map<std::string, std::string> &env,
                     const std::string &folder = std::string(), const std::string &errorLog = std::string()) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        for (const auto &entry : env)
            setenv(entry.first.c_str(), entry.second.c_str(), 1);
        std::string parent = QV_STAGED_RES;
        parent.erase(parent.find_last_of('/'));
        if (!folder.empty())
            parent = folder;
        if (chdir(parent.c_str()) != 0)
            _exit(120);
        if (!errorLog.empty() && !std::freopen(errorLog.c_str(), "w", stderr))
            _exit(122);
        body(driver);
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ChildResult result;
    result.exited = WIFEXITED(status);
    result.code = result.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

class Playthrough : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        char home[] = "/tmp/qv_play_XXXXXX";
        ASSERT_NE(mkdtemp(home), nullptr);
        m_home = home;
        m_env["XDG_DATA_HOME"] = m_home;
        m_env["SDL_VIDEODRIVER"] = GetParam();
        m_env["ALSOFT_DRIVERS"] = "null";
        if (std::string(GetParam()) == "x11")
            StartXvfb();
    }
    void TearDown() override {
        if (m_xvfb > 0) {
            kill(m_xvfb, SIGTERM);
            int status = 0;
            waitpid(m_xvfb, &status, 0);
        }
        const std::string command = "rm -rf '" + m_home + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_home.c_str());
    }

    // Starts Xvfb on a display it picks itself (-displayfd) and points the starts at it.
    void StartXvfb() {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            GTEST_SKIP() << "no Xvfb (scripts/setup-debian.sh installs it)";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        m_xvfb = fork();
        ASSERT_GE(m_xvfb, 0);
        if (m_xvfb == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                  "-noreset", (char *)nullptr);
            _exit(121);
        }
        close(fds[1]);
        std::string display;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            display += c;
        close(fds[0]);
        ASSERT_FALSE(display.empty()) << "Xvfb did not report its display";
        m_env["DISPLAY"] = ":" + display;
    }

    std::string m_home;
    std::map<std::string, std::string> m_env;
    pid_t m_xvfb = -1;
};

TEST_P(Playthrough, RunsOnEachDifficultyKeepsTheScoresAndPlaysWithoutSound) {
    const char *driver = GetParam();
    ChildResult first = RunStart(FirstStart, driver, m_env);
    ASSERT_TRUE(first.exited && first.code == 0) << "first start: " << first.code;
    const std::string data = m_home + "/Hollowmere/Skimwing/dat/";
    struct stat info;
    EXPECT_EQ(stat((data + "leaderboards.dat").c_str(), &info), 0);
    EXPECT_EQ(stat((data + "settings.dat").c_str(), &info), 0);

    ChildResult second = RunStart(SecondStart, driver, m_env);
    EXPECT_TRUE(second.exited && second.code == 0) << "second start: " << second.code;

    std::map<std::string, std::string> silent = m_env;
    silent["ALSOFT_DRIVERS"] = "no_such_driver";
    ChildResult quiet = RunStart(SilentStart, driver, silent);
    EXPECT_TRUE(quiet.exited && quiet.code == 0) << "silent start: " << quiet.code;
}

std::string ReadText(const std::string &path) {
    std::string text;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

void WriteText(const std::string &path, const std::string &text) {
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// The lines of the error stream that name a file of the installation (the harness's own lines are left out).
std::vector<std::string> FileLines(const std::string &log) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.compare(0, 6, "./res/") == 0 || line.compare(0, 4, "res/") == 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

TEST_P(Playthrough, ADamagedInstallationNamesTheFileAndNeverLeavesABlackWindow) {
    const char *driver = GetParam();
    const std::string staged = QV_STAGED_RES;
    struct Case {
        const char *what;
        const char *file;           // the damaged file, under res/
        long keep;                  // -1: removed; else the bytes kept from its start
        void (*body)(const char *); // what the start does
        int status;                 // the start's exit status
        const char *problem;        // the one line's text after "./res/<file>: "
    } cases[] = {
        {"no resource list", "res.xml", -1, StopsAtStart, 1, "resource list missing"},
        {"no resource folder", "", -1, StopsAtStart, 1, "resource list missing"},
        {"intro layout truncated", "layout_intro.xml", 300, StopsAtStart, 1,
         "layout damaged: the file ends inside the document (truncated?)"},
        {"title layout truncated", "layout_title.xml", 2000, StopsAtTheTitle, 1,
         "layout damaged: the file ends inside the document (truncated?)"},
        {"no bird model", "vxl_bird1.vox", -1, PlayReturnsToTheTitle, 0, "voxel model missing"},
        {"no bomb model", "bomb.vox", -1, PlayReturnsToTheTitle, 0, "voxel model missing"},
        {"hill colours truncated", "hillcol1.png", 60, PlayReturnsToTheTitle, 0,
         "colour strip damaged: not a PNG of one row of colours"},
        {"no locale", "locale_en.xml", -1, RunsToTheTitle, 0, "locale missing: every text stays empty"},
        {"no font", "dejavusans.ttf", -1, RunsToTheTitle, 0, "font missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = m_home + "/install";
        const std::string copy =
            "rm -rf '" + folder + "' && mkdir -p '" + folder + "' && cp -r '" + staged + "' '" + folder + "/res'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        const std::string target = folder + "/res/" + c.file;
        if (c.keep < 0) {
            const std::string remove = "rm -rf '" + target + "'";
            ASSERT_EQ(std::system(remove.c_str()), 0);
        } else {
            const std::string whole = ReadText(target);
            ASSERT_GT(whole.size(), size_t(c.keep));
            WriteText(target, whole.substr(0, size_t(c.keep)));
        }
        const std::string log = m_home + "/errors.txt";
        const ChildResult result = RunStart(c.body, driver, m_env, folder, log);
        const std::string said = ReadText(log);
        EXPECT_TRUE(result.exited) << said;
        EXPECT_EQ(result.code, c.status) << said;
        const std::string named = std::string(c.file).empty() ? "res.xml" : c.file;
        EXPECT_EQ(FileLines(said), std::vector<std::string>{"./res/" + named + ": " + c.problem}) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, Playthrough, ::testing::Values("offscreen", "x11"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace
