// Tests of the files layer: text round trips, UTF-16 narrowed on reading, capped reads, stale save temporaries.
#include "foundation/Files.h"
#include "foundation/AppIdentity.h"
#include "foundation/PathBuilder.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace fs = std::filesystem;
using QV::StringDyn;
using StringList = QV::Array<StringDyn *, QV::DeletePolicy_Delete>;

namespace {

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qvfilesXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    std::string PathOf(const std::string &name) const { return m_dir + "/" + name; }
    std::string Make(const std::string &name, const std::string &bytes) const {
        std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Slurp(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_dir;
};

std::string Bytes(const StringDyn &s) {
    return std::string(s.c_str(), s.GetLength());
}

} // namespace

TEST_F(Files, TextRoundTripKeepsEveryByte) {
    std::string bytes("line\r\n\0\xff\xfe end", 14);
    StringDyn text;
    text.AssignBuffer(bytes.data(), bytes.size());
    std::string path = PathOf("round.txt");
    ASSERT_TRUE(QV::WriteTextFile(text, path.c_str()));
    EXPECT_EQ(Slurp(path), bytes);

    StringDyn back("previous");
    ASSERT_TRUE(QV::ReadTextFile(path.c_str(), back));
    EXPECT_EQ(Bytes(back), bytes);
    EXPECT_EQ(back.c_str()[back.GetLength()], 0);
}

TEST_F(Files, ReadTextNarrowsUtf16AndDropsMarks) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"le",
         std::string("\xff\xfe"
                     "a\0b\0",
                     6),
         "ab"},
        {"be", std::string("\xfe\xff\0a\0b", 6), "ab"},
        {"high bytes dropped",
         std::string("\xff\xfe"
                     "A\x01"
                     "B\xff",
                     6),
         "AB"},
        {"odd tail dropped",
         std::string("\xff\xfe"
                     "a\0b",
                     5),
         "a"},
        {"one byte, no mark looked for", "\xff", "\xff"},
        {"two plain bytes", "hi", "hi"},
        {"utf-8 mark kept", "\xef\xbb\xbfx", "\xef\xbb\xbfx"},
        {"mark only", "\xff\xfe", ""},
        // A protected container may begin with the same bytes as a mark; it is read as it is.
        {"container",
         std::string("\xff\xfe\x01\x02"
                     "0000ABCDQVTXT1+-",
                     20),
         std::string("\xff\xfe\x01\x02"
                     "0000ABCDQVTXT1+-",
                     20)},
        {"plain container",
         std::string("\xfe\xff"
                     "0000ABCDQVTXT1++",
                     18),
         std::string("\xfe\xff"
                     "0000ABCDQVTXT1++",
                     18)},
    };
    for (const Case &c : cases) {
        std::string path = Make("t.txt", c.bytes);
        StringDyn text;
        EXPECT_TRUE(QV::ReadTextFile(path.c_str(), text)) << c.name;
        EXPECT_EQ(Bytes(text), c.text) << c.name;
    }
}

TEST_F(Files, ReadTextFailsWithEmptyString) {
    std::string empty = Make("empty.txt", "");
    std::string folder = PathOf("folder");
    fs::create_directory(folder);
    const char *paths[] = {nullptr, empty.c_str(), "/nonexistent/qv/file.txt", folder.c_str()};
    for (const char *path : paths) {
        StringDyn text("stale");
        EXPECT_FALSE(QV::ReadTextFile(path, text)) << (path ? path : "null");
        EXPECT_EQ(text.GetLength(), 0u);
    }
}

TEST_F(Files, CappedReadsRefuseLargerFilesUnread) {
    const std::string path = Make("data.xml", "0123456789");
    struct Case {
        uint64_t cap;
        bool read;
    } cases[] = {{10, true}, {11, true}, {9, false}, {0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cap);
        StringDyn text("stale");
        bool tooLarge = !c.read;
        EXPECT_EQ(QV::ReadTextFileCapped(path.c_str(), text, c.cap, &tooLarge), c.read);
        EXPECT_EQ(tooLarge, !c.read);
        EXPECT_EQ(Bytes(text), c.read ? "0123456789" : "");

        unsigned char *data = reinterpret_cast<unsigned char *>(1);
        unsigned size = 99;
        tooLarge = !c.read;
        EXPECT_EQ(QV::ReadWholeFileCapped(path.c_str(), data, size, QV::PathKind_AsIs, c.cap, &tooLarge), c.read);
        EXPECT_EQ(tooLarge, !c.read);
        EXPECT_EQ(size, c.read ? 10u : 0u);
        EXPECT_EQ(data == nullptr, !c.read);
        free(data);
    }
    // A missing file is not "too large".
    StringDyn text;
    bool tooLarge = true;
    EXPECT_FALSE(QV::ReadTextFileCapped(PathOf("missing.xml").c_str(), text, 100, &tooLarge));
    EXPECT_FALSE(tooLarge);
}

TEST_F(Files, StaleWriteTemporariesGoOnlyWhenTheirWriterIsGone) {
    // A writer killed in the middle of a save: its temporary stays behind.
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        std::string temp = PathOf(".qvwrite." + std::to_string(getpid()) + ".7");
        std::ofstream(temp, std::ios::binary) << "half a save";
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string dead = std::to_string(writer);
    ASSERT_TRUE(fs::exists(PathOf(".qvwrite." + dead + ".7")));

    const std::string live = std::to_string(getppid());
    const std::vector<std::string> kept = {
        ".qvwrite." + live + ".0", // a save of a running process
        ".qvwrite.1.3",            // a process that runs (and that we may not signal)
        ".qvwrite." + dead,        // not the pattern: no counter
        ".qvwrite." + dead + ".",  //
        ".qvwrite." + dead + ".7.bak",
        ".qvwrite.x" + dead + ".7",
        "qvwrite." + dead + ".7",
        ".qvwrite.-" + dead + ".7",
        ".qvwrite.0.7",                    // no process has the number 0
        ".qvwrite.99999999999999999999.1", // does not fit a process number
        "settings.dat",
    };
    for (const std::string &name : kept)
        Make(name, "x");
    fs::create_directory(PathOf(".qvwrite." + dead + ".8")); // a folder of that name is not a temporary
    Make(".qvwrite." + dead + ".9", "y");

    EXPECT_EQ(QV::RemoveStaleWriteTemporaries(m_dir.c_str()), 2u);
    std::vector<std::string> expected = kept;
    expected.push_back(".qvwrite." + dead + ".8");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(), expected);
    EXPECT_EQ(QV::RemoveStaleWriteTemporaries(PathOf("missing").c_str()), 0u);
    EXPECT_EQ(QV::RemoveStaleWriteTemporaries(nullptr), 0u);
}

// Run in a process of its own by the test below, as the program's start.
TEST(FilesPathBuilderStart, DISABLED_CreatesThePaths) {
    QV::PathBuilder::Instance();
}

TEST_F(Files, StartUp_RemovesTheTemporaryOfAKilledSave) {
    const std::string dat = m_dir + "/" + QV::AppIdentity.makerName + "/" + QV::AppIdentity.displayName + "/dat/";
    fs::create_directories(dat);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        std::ofstream(dat + ".qvwrite." + std::to_string(getpid()) + ".0", std::ios::binary) << "half a save";
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    const std::string stale = dat + ".qvwrite." + std::to_string(writer) + ".0";
    const std::string live = dat + ".qvwrite." + std::to_string(getpid()) + ".0";
    std::ofstream(live) << "a save in progress";
    ASSERT_TRUE(fs::exists(stale));
    // A damaged file that a killed move aside left under its private name is filed among the copies, never removed;
    // one of a running process is left to it.
    const std::string staleAside = dat + ".qvaside." + std::to_string(writer) + ".0.leaderboards.dat";
    const std::string liveAside = dat + ".qvaside." + std::to_string(getpid()) + ".0.settings.dat";
    std::ofstream(staleAside) << "damaged scores";
    std::ofstream(liveAside) << "damaged settings";

    // The next start: a new process with this folder as its data root. A killed run in a PID namespace had the number
    // the new start gets: what it left carries the start's own number (made here in the child, whose number the
    // start keeps across exec).
    const std::string dataRoot = m_dir;
    pid_t start = fork();
    ASSERT_GE(start, 0);
    if (start == 0) {
        const std::string self = std::to_string(getpid());
        std::ofstream(dat + ".qvwrite." + self + ".3") << "half a save of the same number";
        std::ofstream(dat + ".qvaside." + self + ".0.tutorials.dat") << "damaged tutorials";
        setenv("XDG_DATA_HOME", dataRoot.c_str(), 1);
        execl("/proc/self/exe", "tests_foundation", "--gtest_also_run_disabled_tests",
              "--gtest_filter=FilesPathBuilderStart.DISABLED_CreatesThePaths", static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_EQ(waitpid(start, &status, 0), start);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_FALSE(fs::exists(staleAside));
    EXPECT_EQ(Slurp(dat + "leaderboards.dat.bad"), "damaged scores");
    EXPECT_EQ(Slurp(liveAside), "damaged settings");
    EXPECT_FALSE(fs::exists(dat + "settings.dat.bad"));
    EXPECT_FALSE(fs::exists(dat + ".qvwrite." + std::to_string(start) + ".3"));
    EXPECT_FALSE(fs::exists(dat + ".qvaside." + std::to_string(start) + ".0.tutorials.dat"));
    EXPECT_EQ(Slurp(dat + "tutorials.dat.bad"), "damaged tutorials");
}

// Run in a process of its own by the test below: a save, a move aside, then the start-up cleanup.
TEST(FilesPathBuilderStart, DISABLED_KeepsItsOwnNamesOnceItMadeSome) {
    const char *folder = getenv("QV_TEST_FOLDER");
    ASSERT_NE(folder, nullptr);
    const std::string dir = folder;
    ASSERT_TRUE(QV::WriteTextFile(QV::StringDyn("saved"), (dir + "/saved.dat").c_str()));
    std::ofstream(dir + "/scores.dat") << "damaged";
    ASSERT_TRUE(QV::MoveDamagedAside((dir + "/scores.dat").c_str()));
    const std::string self = std::to_string(getpid());
    std::ofstream(dir + "/.qvwrite." + self + ".40") << "a save in progress";
    std::ofstream(dir + "/.qvaside." + self + ".5.other.dat") << "being moved aside";
    testing::internal::CaptureStderr();
    EXPECT_EQ(QV::RemoveStaleWriteTemporaries(dir.c_str()), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(std::ifstream(dir + "/.qvwrite." + self + ".40").good());
    EXPECT_TRUE(std::ifstream(dir + "/.qvaside." + self + ".5.other.dat").good());
}

// Once a process has saved and moved a file aside, names with its own number are its own work in progress and the
// cleanup leaves them.
TEST_F(Files, TheCleanupKeepsTheNamesOfItsOwnProcessOnceItMadeSome) {
    pid_t run = fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        setenv("QV_TEST_FOLDER", m_dir.c_str(), 1);
        execl("/proc/self/exe", "tests_foundation", "--gtest_also_run_disabled_tests",
              "--gtest_filter=FilesPathBuilderStart.DISABLED_KeepsItsOwnNamesOnceItMadeSome",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(run, &status, 0), run);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Slurp(PathOf("scores.dat.bad")), "damaged");
    EXPECT_TRUE(fs::exists(PathOf(".qvwrite." + std::to_string(run) + ".40")));
}

TEST_F(Files, WholeFileHasTwoNulsBehindTheData) {
    std::string path = Make("data.bin", std::string("\x01\x02\x03", 3));
    for (bool useNew : {false, true}) {
        unsigned char *data = nullptr;
        unsigned size = 0;
        ASSERT_TRUE(QV::ReadWholeFile(path.c_str(), data, size, QV::PathKind_AsIs, useNew));
        ASSERT_EQ(size, 3u);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(data), 5), std::string("\x01\x02\x03\0\0", 5));
        if (useNew)
            delete[] data;
        else
            free(data);
    }

    QV::FileData file(path.c_str(), QV::PathKind_AsIs);
    EXPECT_EQ(file.GetSize(), 3u);
    EXPECT_EQ(file.GetData()[3], 0);
    EXPECT_EQ(file.GetData()[4], 0);
    EXPECT_STREQ(file.GetPath().c_str(), path.c_str());
    EXPECT_STREQ(file.GetName().c_str(), path.c_str());
    EXPECT_EQ(file.GetType(), uint32_t(QV::FileType_Unknown));
}

TEST_F(Files, WholeFileFailsForEmptyMissingAndFolder) {
    std::string empty = Make("empty.png", "");
    std::string missing = PathOf("missing.png");
    std::string folder = PathOf("sub.png");
    fs::create_directory(folder);
    for (const std::string &path : {empty, missing, folder}) {
        unsigned char *data = reinterpret_cast<unsigned char *>(1);
        unsigned size = 99;
        EXPECT_FALSE(QV::ReadWholeFile(path.c_str(), data, size, QV::PathKind_AsIs)) << path;
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(size, 0u);

        QV::FileData file(path.c_str(), QV::PathKind_AsIs);
        EXPECT_EQ(file.GetSize(), 0u) << path;
        EXPECT_EQ(file.GetType(), uint32_t(QV::FileType_Png));
    }
}

TEST_F(Files, FailedWritesLeaveTheOldFileIntact) {
    std::string target = Make("keep.dat", "old contents");
    StringDyn text("new contents that are longer than the limit below");

    // A write that fails half-way: the file size limit stops it after a few bytes.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool wrote = QV::WriteTextFile(text, target.c_str());
    bool wroteWhole = QV::WriteWholeFile(target.c_str(), text.c_str(), text.GetLength(), QV::PathKind_AsIs);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(wroteWhole);
    EXPECT_EQ(Slurp(target), "old contents");
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.dat"}); // no temporary file left behind

    // A folder that does not exist, a target that is a folder, a null path.
    EXPECT_FALSE(QV::WriteTextFile(text, PathOf("nofolder/x.dat").c_str()));
    fs::create_directory(PathOf("dir.dat"));
    EXPECT_FALSE(QV::WriteTextFile(text, PathOf("dir.dat").c_str()));
    EXPECT_TRUE(fs::is_directory(PathOf("dir.dat")));
    EXPECT_FALSE(QV::WriteTextFile(text, nullptr));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dir.dat", "keep.dat"}));

    // And a successful write replaces the file whole, keeping its permissions.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(QV::WriteTextFile(text, target.c_str()));
    EXPECT_EQ(Slurp(target), text.c_str());
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(FilesType, FromTheFirstThreeLettersOfTheExtension) {
    struct Case {
        const char *name;
        uint32_t type;
    } cases[] = {
        {"photo.JPEG", 3},    {"a.PnG", 1}, {"noext", 0},  {"a.gz", 0},   {"x.dds", 2}, {"x.jpg", 3},
        {"x.jpe", 3},         {"x.pdf", 4}, {"x.MP3", 5},  {"x.ogg", 6},  {"x.mod", 7}, {"x.wav", 8},
        {"x.mp4", 9},         {"x.M4V", 9}, {"x.pfx", 10}, {"x.vox", 11}, {"x.pn", 0},  {"a.b/file", 0},
        {"dir/a.tar.png", 1}, {"x.", 0},    {"x.pngx", 1}, {"x.mp", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QV::GetFileType(c.name), c.type) << c.name;
    EXPECT_EQ(QV::GetFileType(nullptr), 0u);
}

TEST_F(Files, ListFolderReturnsEveryEntryWithOrWithoutPrefix) {
    Make("a.txt", "a");
    fs::create_directory(PathOf("sub"));

    StringList list;
    list.Add(new StringDyn("stale"));
    ASSERT_TRUE(QV::ListFolder(m_dir.c_str(), list, false));
    std::vector<std::string> names;
    for (unsigned i = 0; i < list.GetCount(); ++i)
        names.push_back(list.At(i)->c_str());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.txt", "sub"}));

    // The prefix adds a separator only when the folder lacks one, '/' or '\'.
    fs::create_directory(PathOf("back\\"));
    Make("back\\/f", "f");
    struct Case {
        std::string folder;
        std::string expected;
    } cases[] = {
        {PathOf("sub/.."), PathOf("sub/../a.txt")},
        {m_dir + "/", PathOf("a.txt")},
        {PathOf("back\\"), PathOf("back\\f")},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(QV::ListFolder(c.folder.c_str(), list, true)) << c.folder;
        bool found = false;
        for (unsigned i = 0; i < list.GetCount(); ++i)
            found = found || c.expected == list.At(i)->c_str();
        EXPECT_TRUE(found) << c.expected;
    }

    EXPECT_FALSE(QV::ListFolder(PathOf("missing").c_str(), list, true));
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(Files, CreateFolderMakesParentsAndAcceptsBackslashes) {
    // Everything behind the last separator is a file name and is not created.
    EXPECT_TRUE(QV::CreateFolder(PathOf("a/b/c/").c_str()));
    EXPECT_TRUE(fs::is_directory(PathOf("a/b/c")));
    EXPECT_TRUE(QV::CreateFolder(PathOf("a/b/c/").c_str())); // existing is fine

    EXPECT_TRUE(QV::CreateFolderForPath((m_dir + "\\x\\y\\file.dat").c_str()));
    EXPECT_TRUE(fs::is_directory(PathOf("x/y")));
    EXPECT_FALSE(fs::exists(PathOf("x/y/file.dat")));

    EXPECT_TRUE(QV::CreateFolder(PathOf("p/q/name").c_str()));
    EXPECT_TRUE(fs::is_directory(PathOf("p/q")));
    EXPECT_FALSE(fs::exists(PathOf("p/q/name")));

    // A file standing where a folder should go is a failure.
    Make("file", "x");
    EXPECT_FALSE(QV::CreateFolder(PathOf("file/sub/").c_str()));
    EXPECT_FALSE(QV::CreateFolder(nullptr));
}

TEST_F(Files, CreateFolderResolvesRelativePathsFromTheStartFolder) {
    QV::CreateFolder("/"); // the first call remembers the working folder
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    std::string rel = "qv_rel_" + std::to_string(getpid());
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    bool made = QV::CreateFolder(("./" + rel + "/inner/").c_str());
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_TRUE(made);
    EXPECT_FALSE(fs::exists(PathOf(rel)));
    EXPECT_TRUE(fs::is_directory(std::string(saved) + "/" + rel + "/inner"));
    fs::remove_all(std::string(saved) + "/" + rel);
}

TEST(FilesPaths, StripAndNamePart) {
    struct Case {
        const char *path;
        const char *folder;
        const char *name;
    } cases[] = {
        {"a/b/c.txt", "a/b/", "c.txt"}, {"a\\b\\c.txt", "a\\b\\", "c.txt"},
        {"a/b\\c", "a/b\\", "c"},       {"name", "", "name"},
        {"dir/", "dir/", ""},           {"", "", ""},
    };
    for (const Case &c : cases) {
        StringDyn s(c.path);
        QV::StripFileName(s);
        EXPECT_STREQ(s.c_str(), c.folder) << c.path;
        EXPECT_STREQ(QV::GetFileNamePart(c.path), c.name) << c.path;
    }
}

TEST_F(Files, FileFacts) {
    std::string path = Make("facts.bin", "12345");
    EXPECT_TRUE(QV::FileExists(path.c_str()));
    EXPECT_FALSE(QV::FileExists(PathOf("none").c_str()));
    EXPECT_FALSE(QV::FileExists(nullptr));

    struct utimbuf times = {1000000000, 1234567890};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    EXPECT_EQ(QV::GetFileModifiedTime(path.c_str()), 1234567890);
    EXPECT_EQ(QV::GetFileModifiedTime(PathOf("none").c_str()), 0);

    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(QV::GetOpenFileSize(f), 5u);
    fclose(f);
}

TEST(FilesUserFolders, NameAndDataFolderComeFromTheSystem) {
    StringDyn name;
    ASSERT_TRUE(QV::GetUserName(name));
    const passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_STREQ(name.c_str(), pw->pw_name);

    const char *xdg = getenv("XDG_DATA_HOME");
    StringDyn folder;
    ASSERT_TRUE(QV::GetUserDataFolder(folder));
    if (xdg != nullptr && xdg[0] == '/') {
        std::string expected = xdg;
        if (expected.back() != '/')
            expected += '/';
        EXPECT_EQ(std::string(folder.c_str()), expected);
    }
    EXPECT_EQ(folder.c_str()[folder.GetLength() - 1], '/');
}

TEST(FilesPathBuilder, SlotsComposeAndUserFoldersExist) {
    QV::PathBuilder &paths = QV::PathBuilder::Instance();
    StringDyn user;
    QV::GetUserDataFolder(user);
    user.AppendPrintf("%s/%s/", QV::AppIdentity.makerName, QV::AppIdentity.displayName);

    struct Case {
        int kind;
        std::string folder;
    } cases[] = {
        {QV::PathKind_Res, "./res/"},
        {QV::PathKind_Docs, std::string(user.c_str()) + "docs/"},
        {QV::PathKind_Tmp, std::string(user.c_str()) + "tmp/"},
        {QV::PathKind_Tmp2, "./tmp/"},
        {QV::PathKind_App, "./"},
        {QV::PathKind_Res2, "./res/"},
        {QV::PathKind_Tmp3, "./tmp/"},
        {QV::PathKind_Dat, std::string(user.c_str()) + "dat/"},
        {QV::PathKind_AsIs, ""},
        {42, ""}, // unknown kinds use the name as it is
        {-1, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::string(paths.GetPath("f.xml", c.kind).c_str()), c.folder + "f.xml") << c.kind;
    for (int kind : {QV::PathKind_Docs, QV::PathKind_Tmp, QV::PathKind_Dat})
        EXPECT_TRUE(fs::is_directory(paths.GetFolder(kind).c_str())) << kind;
    EXPECT_NE(std::string(paths.GetFolder(QV::PathKind_Dat).c_str()).find("/Hollowmere/Skimwing/dat/"),
              std::string::npos);
}

TEST(FilesPathBuilder, ScratchIsOverwrittenAndMayBeFedBack) {
    QV::PathBuilder &paths = QV::PathBuilder::Instance();
    const StringDyn &first = paths.GetPath("one.xml", QV::PathKind_Res);
    const StringDyn &second = paths.GetPath("two.xml", QV::PathKind_Res);
    EXPECT_EQ(&first, &second);
    EXPECT_STREQ(first.c_str(), "./res/two.xml");

    EXPECT_STREQ(paths.GetSubPath("layouts/", "menu.xml", QV::PathKind_Res).c_str(), "./res/layouts/menu.xml");
    EXPECT_STREQ(paths.GetSubPath(nullptr, "menu.xml", QV::PathKind_App).c_str(), "./menu.xml");

    // A composed path handed back in, as FileData does with PathKind_AsIs.
    const StringDyn &composed = paths.GetPath("three.xml", QV::PathKind_Res);
    EXPECT_STREQ(paths.GetPath(composed.c_str(), QV::PathKind_AsIs).c_str(), "./res/three.xml");
    EXPECT_STREQ(paths.GetPath(composed.c_str() + 2, QV::PathKind_App).c_str(), "./res/three.xml");
}

TEST(FilesPathBuilder, WholeFilesGoThroughTheSlots) {
    const char *name = "files_test_slot.dat";
    const char bytes[] = "saved state";
    ASSERT_TRUE(QV::WriteWholeFile(name, bytes, sizeof(bytes) - 1, QV::PathKind_Dat));
    std::string path = QV::PathBuilder::Instance().GetPath(name, QV::PathKind_Dat).c_str();
    QV::FileData file(name, QV::PathKind_Dat);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.GetData()), file.GetSize()), "saved state");
    EXPECT_STREQ(file.GetPath().c_str(), path.c_str());
    EXPECT_STREQ(file.GetName().c_str(), name);
    fs::remove(path);
}

TEST_F(Files, FileStateTellsMissingFromThereButUnreadable) {
    Make("data", "x");
    Make("empty", "");
    fs::create_directory(PathOf("folder"));
    struct Case {
        std::string path;
        QV::FileState state;
    } cases[] = {
        {PathOf("missing"), QV::FileState_Missing},   {PathOf("missing/below"), QV::FileState_Missing},
        {PathOf("data"), QV::FileState_Readable},     {PathOf("empty"), QV::FileState_Empty},
        {PathOf("folder"), QV::FileState_Unreadable}, {"/dev/null", QV::FileState_Unreadable},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QV::GetFileState(c.path.c_str()), c.state) << c.path;

    // Without read permission: root reads such a file anyway, so this part runs as an unprivileged user.
    TestUnprivileged::Run([](const std::string &own) {
        const std::string locked = own + "locked";
        std::ofstream(locked) << "secret";
        ASSERT_EQ(chmod(locked.c_str(), 0), 0);
        EXPECT_EQ(QV::GetFileState(locked.c_str()), QV::FileState_Unreadable);
    });
}

TEST_F(Files, UnusableFilesAreNamedByWhatIsAtTheirPath) {
    Make("data", "x");
    Make("empty", "");
    fs::create_directory(PathOf("folder"));
    struct Case {
        const char *name;
        bool emptyNamed;
        QV::FileState state;
        const char *said;
    } cases[] = {
        {"missing", false, QV::FileState_Missing, "colour strip missing: so it goes"},
        {"folder", false, QV::FileState_Unreadable, "colour strip cannot be read: so it goes"},
        {"data", false, QV::FileState_Readable, "colour strip damaged: not a PNG: so it goes"},
        {"empty", false, QV::FileState_Empty, "colour strip damaged: not a PNG: so it goes"},
        {"empty", true, QV::FileState_Empty, "colour strip empty: so it goes"},
    };
    for (const Case &c : cases) {
        const std::string path = PathOf(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(QV::ReportUnusableFile(path.c_str(), "colour strip", ": not a PNG", ": so it goes", c.emptyNamed),
                  c.state);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), path + ": " + c.said + "\n");
    }
    testing::internal::CaptureStderr();
    QV::ReportUnusableFile(PathOf("data").c_str(), "resource list");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), PathOf("data") + ": resource list damaged\n");
}

TEST_F(Files, DamagedFilesGoAfterTheNewestCopyAndNeverReplaceOne) {
    const std::string path = PathOf("scores.dat");
    Make("scores.dat.bad", "first damage");
    Make("scores.dat.bad.2", "second damage"); // a gap below the newest copy stays until the names run out
    Make("scores.dat", "third damage");
    StringDyn movedTo;
    ASSERT_TRUE(QV::MoveDamagedAside(path.c_str(), &movedTo));
    EXPECT_EQ(std::string(movedTo.c_str()), path + ".bad.3");
    EXPECT_EQ(Slurp(path + ".bad"), "first damage");
    EXPECT_FALSE(fs::exists(path + ".bad.1"));
    EXPECT_EQ(Slurp(path + ".bad.2"), "second damage");
    EXPECT_EQ(Slurp(path + ".bad.3"), "third damage");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"scores.dat.bad", "scores.dat.bad.2", "scores.dat.bad.3"}));

    // Anything at a name makes it taken: a folder, and a symbolic link whose target is missing.
    Make("other.dat", "damage");
    fs::create_directory(PathOf("other.dat.bad"));
    fs::create_symlink(PathOf("nowhere"), PathOf("other.dat.bad.1"));
    ASSERT_TRUE(QV::MoveDamagedAside(PathOf("other.dat").c_str(), &movedTo));
    EXPECT_EQ(std::string(movedTo.c_str()), PathOf("other.dat.bad.2"));
    EXPECT_EQ(Slurp(PathOf("other.dat.bad.2")), "damage");
    EXPECT_TRUE(fs::is_directory(PathOf("other.dat.bad")));
    EXPECT_TRUE(fs::is_symlink(PathOf("other.dat.bad.1")));
    EXPECT_FALSE(fs::exists(PathOf("nowhere")));
}

// An older-format file is kept under the first free copy name: a name holding other contents (the copy of an earlier
// file, a folder, a dangling link) is never replaced, and one holding the same bytes means the file is kept already.
// With the ten names ".v1" to ".v1.9" taken the file still goes to the next one; only with every name up to the cap
// taken is no copy made, and the file stays as it is.
TEST_F(Files, OlderFilesAreKeptUnderTheFirstFreeCopyName) {
    const std::string path = PathOf("scores.dat");
    const auto copyName = [](unsigned i) { return std::string(i == 0 ? ".v1" : ".v1." + std::to_string(i)); };
    const struct {
        const char *step;
        unsigned fillFrom, fillTo; // names ".v1.<fillFrom>" up to before ".v1.<fillTo>" get other contents first
        std::string bytes;
        QV::KeepCopyResult result;
        std::string keptAs;
    } steps[] = {
        {"the first older file", 0, 0, "older", QV::KeepCopy_Kept, ".v1"},
        {"the same again", 0, 0, "older", QV::KeepCopy_AlreadyKept, ".v1"},
        {"another older file", 0, 0, "another", QV::KeepCopy_Kept, ".v1.1"},
        {"a third, past a folder and a dangling link", 0, 0, "third", QV::KeepCopy_Kept, ".v1.4"},
        {"the second again", 0, 0, "another", QV::KeepCopy_AlreadyKept, ".v1.1"},
        {"a fourth, with the ten names to .v1.9 taken", 5, 10, "fourth", QV::KeepCopy_Kept, ".v1.10"},
        {"the fourth again, found past the ten", 0, 0, "fourth", QV::KeepCopy_AlreadyKept, ".v1.10"},
        {"a fifth, with every name taken", 11, QV::kMaxOriginalCopies, "fifth", QV::KeepCopy_NamesTaken,
         copyName(QV::kMaxOriginalCopies - 1)},
    };
    fs::create_directory(path + ".v1.2");
    fs::create_symlink(PathOf("nowhere"), path + ".v1.3");
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        for (unsigned i = step.fillFrom; i < step.fillTo; ++i)
            Make("scores.dat" + copyName(i), "other contents");
        Make("scores.dat", step.bytes);
        StringDyn keptAs;
        EXPECT_EQ(QV::KeepOriginalCopy(path.c_str(), 1024, &keptAs), step.result);
        EXPECT_EQ(std::string(keptAs.c_str()), path + step.keptAs);
        EXPECT_EQ(Slurp(path), step.bytes);
        if (step.result != QV::KeepCopy_Failed && step.result != QV::KeepCopy_NamesTaken) {
            EXPECT_EQ(Slurp(path + step.keptAs), step.bytes);
        }
    }
    EXPECT_EQ(Slurp(path + ".v1"), "older");
    EXPECT_EQ(Slurp(path + ".v1.1"), "another");
    EXPECT_TRUE(fs::is_directory(path + ".v1.2"));
    EXPECT_TRUE(fs::is_symlink(path + ".v1.3"));
    EXPECT_FALSE(fs::exists(PathOf("nowhere")));
    EXPECT_EQ(Slurp(path + ".v1.9"), "other contents");
    EXPECT_EQ(Slurp(path + ".v1.10"), "fourth");
    EXPECT_EQ(Slurp(path + copyName(QV::kMaxOriginalCopies - 1)), "other contents");
    EXPECT_FALSE(fs::exists(path + copyName(QV::kMaxOriginalCopies)));
    EXPECT_EQ(Entries().size(), 1u + QV::kMaxOriginalCopies);
}

TEST_F(Files, DamagedFilesWithEveryNameTakenDropTheOldestCopy) {
    const std::string path = PathOf("scores.dat");
    const unsigned names = QV::kMaxDamagedCopies;
    auto copyName = [&](unsigned i) { return path + ".bad" + (i == 0 ? "" : "." + std::to_string(i)); };
    // Twelve damages in a row: the first ten fill the names, each later one drops the oldest copy.
    StringDyn movedTo;
    for (unsigned damage = 1; damage <= names + 2; ++damage) {
        Make("scores.dat", "damage " + std::to_string(damage));
        ASSERT_TRUE(QV::MoveDamagedAside(path.c_str(), &movedTo)) << damage;
        EXPECT_EQ(std::string(movedTo.c_str()), copyName(std::min(damage, names) - 1)) << damage;
        EXPECT_FALSE(fs::exists(path)) << damage;
    }
    for (unsigned i = 0; i < names; ++i)
        EXPECT_EQ(Slurp(copyName(i)), "damage " + std::to_string(i + 3)) << i;
    EXPECT_FALSE(fs::exists(copyName(names)));

    // Whatever is at a later name moves down like a copy: here a folder.
    fs::remove(copyName(4));
    fs::create_directory(copyName(4));
    Make("scores.dat", "damage 13");
    ASSERT_TRUE(QV::MoveDamagedAside(path.c_str(), &movedTo));
    EXPECT_EQ(std::string(movedTo.c_str()), copyName(names - 1));
    EXPECT_EQ(Slurp(copyName(0)), "damage 4");
    EXPECT_TRUE(fs::is_directory(copyName(3)));
    EXPECT_EQ(Slurp(copyName(names - 2)), "damage 12");
    EXPECT_EQ(Slurp(copyName(names - 1)), "damage 13");

    // The one thing that cannot give way, a folder with files in it at the oldest name: the file stays.
    fs::remove(copyName(0));
    fs::create_directory(copyName(0));
    Make("scores.dat.bad/keep", "kept");
    Make("scores.dat", "damage 14");
    EXPECT_FALSE(QV::MoveDamagedAside(path.c_str(), &movedTo));
    EXPECT_EQ(movedTo.GetLength(), 0u);
    EXPECT_EQ(Slurp(path), "damage 14");
    EXPECT_EQ(Slurp(copyName(names - 1)), "damage 13");
    for (const std::string &name : Entries())
        EXPECT_EQ(name.find(".qvaside."), std::string::npos) << name; // back under its own name

    // Dangling links at every name give way the same way.
    const std::string links = PathOf("links.dat");
    for (unsigned i = 0; i < names; ++i)
        fs::create_symlink(PathOf("nowhere"), links + ".bad" + (i == 0 ? "" : "." + std::to_string(i)));
    Make("links.dat", "damage");
    ASSERT_TRUE(QV::MoveDamagedAside(links.c_str(), &movedTo));
    EXPECT_EQ(Slurp(links + ".bad." + std::to_string(names - 1)), "damage");
    EXPECT_FALSE(fs::exists(links));
}

namespace {

// The copy names of a damaged file, oldest first.
std::string CopyName(const std::string &path, unsigned index) {
    return path + ".bad" + (index == 0 ? "" : "." + std::to_string(index));
}

// "damage <first>", "damage <first + 1>", … at the copy names from the first on.
void FillCopies(const std::string &path, unsigned first, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        std::ofstream(CopyName(path, i), std::ios::binary) << "damage " + std::to_string(first + i);
}

// The contents of every copy name, "" where there is none.
std::vector<std::string> CopyContents(const std::string &path) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < QV::kMaxDamagedCopies; ++i) {
        std::ifstream in(CopyName(path, i), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

std::vector<std::string> Damages(unsigned first, unsigned count) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < count; ++i)
        out.push_back("damage " + std::to_string(first + i));
    return out;
}

// Makes this process's no-replace renames fail as on a file system without them (renameat2 with flags answers
// EINVAL), so that the two-step fallback runs.
bool WithoutNoReplaceRenames() {
#if defined(__x86_64__)
    constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])), // the flags' low word
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool ChangesAName(uint64_t call) {
    switch (call) {
#ifdef SYS_rename
    case SYS_rename:
#endif
#ifdef SYS_unlink
    case SYS_unlink:
#endif
#ifdef SYS_rmdir
    case SYS_rmdir:
#endif
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlinkat:
        return true;
    default:
        return false;
    }
}

// What became of MoveDamagedAside run in a child process.
struct ChildMove {
    bool ran = false;     // the child could be started (and traced)
    bool stopped = false; // it reached the step asked for
    bool moved = false;   // it finished and reported the file moved
};

// Runs MoveDamagedAside(path) in a child process. With a step (0 = the first), the child is held at the entry of
// its step-th call that renames or removes a name, before the call runs; there `atStep` runs in this process, and
// then the child is killed (kill) or goes on. This is how a kill or another process lands between two steps.
ChildMove MoveInChild(const std::string &path, int step, bool kill, const std::function<void()> &atStep,
                      bool withoutNoReplace = false) {
    ChildMove run;
    const pid_t child = fork();
    if (child < 0)
        return run;
    if (child == 0) {
        if (step >= 0 && (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0))
            _exit(3);
        if (withoutNoReplace && !WithoutNoReplaceRenames())
            _exit(3);
        _exit(QV::MoveDamagedAside(path.c_str()) ? 0 : 1);
    }
    int status = 0;
    if (step >= 0) {
        if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
            ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
            ::kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return run;
        }
        int steps = 0, signal = 0;
        for (;;) {
            if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void *>(intptr_t(signal))) != 0 ||
                waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
                break;
            signal = 0;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                signal = WSTOPSIG(status); // a signal of the child's own: delivered
                continue;
            }
            __ptrace_syscall_info info = {};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void *>(sizeof info), &info) <= 0 ||
                info.op != PTRACE_SYSCALL_INFO_ENTRY || !ChangesAName(info.entry.nr) || steps++ != step)
                continue;
            run.stopped = true;
            atStep();
            if (kill) {
                ::kill(child, SIGKILL);
            } else if (ptrace(PTRACE_DETACH, child, nullptr, nullptr) != 0) {
                ::kill(child, SIGKILL);
            }
            waitpid(child, &status, 0);
            break;
        }
    } else {
        waitpid(child, &status, 0);
    }
    run.ran = !(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    run.moved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace

TEST_F(Files, AGapInTheCopyNamesNeverCostsANewerCopy) {
    // A player deletes one copy of ten; five more damages follow. The copy names always hold the ten newest that
    // are left, oldest first.
    const std::string path = PathOf("scores.dat");
    const unsigned names = QV::kMaxDamagedCopies;
    FillCopies(path, 1, names);
    fs::remove(CopyName(path, 3));
    for (unsigned damage = names + 1; damage <= names + 5; ++damage) {
        Make("scores.dat", "damage " + std::to_string(damage));
        StringDyn movedTo;
        ASSERT_TRUE(QV::MoveDamagedAside(path.c_str(), &movedTo)) << damage;
        EXPECT_EQ(std::string(movedTo.c_str()), CopyName(path, names - 1)) << damage;
    }
    EXPECT_EQ(CopyContents(path), Damages(6, names));
    EXPECT_EQ(Entries().size(), names);
}

TEST_F(Files, WithEveryNameTakenAFileThatIsGoneCostsNoCopy) {
    const std::string path = PathOf("scores.dat");
    const unsigned names = QV::kMaxDamagedCopies;
    // Another process takes the file at each step of the move in turn: either the move fails and every copy stays,
    // or the file was aside already and the oldest copy made room for it.
    for (int step = 0;; ++step) {
        SCOPED_TRACE(step);
        FillCopies(path, 1, names);
        Make("scores.dat", "damage 11");
        fs::remove(PathOf("taken"));
        const ChildMove run =
            MoveInChild(path, step, false, [&] { std::rename(path.c_str(), PathOf("taken").c_str()); });
        ASSERT_TRUE(run.ran) << "no ptrace here";
        if (!run.stopped) {
            EXPECT_GE(step, 2); // the move aside, the oldest copy's removal and the moves down were all steps
            EXPECT_TRUE(run.moved);
            break;
        }
        if (run.moved) {
            EXPECT_EQ(CopyContents(path), Damages(2, names));
        } else {
            EXPECT_EQ(CopyContents(path), Damages(1, names));
            EXPECT_EQ(Slurp(PathOf("taken")), "damage 11");
        }
        EXPECT_EQ(Entries().size(), names + (fs::exists(PathOf("taken")) ? 1 : 0));
    }

    // The file is gone before the call, on file systems with and without no-replace renames.
    fs::remove(PathOf("taken"));
    for (bool withoutNoReplace : {false, true}) {
        SCOPED_TRACE(withoutNoReplace ? "without no-replace renames" : "with no-replace renames");
        FillCopies(path, 1, names);
        const ChildMove run = MoveInChild(
            path, -1, false, [] {}, withoutNoReplace);
        if (!run.ran)
            GTEST_SKIP() << "no seccomp filter here";
        EXPECT_FALSE(run.moved);
        EXPECT_EQ(CopyContents(path), Damages(1, names));
        EXPECT_EQ(Entries().size(), names);
    }
}

TEST_F(Files, AKillAtAnyStepOfARotationNeverCostsANewerCopy) {
    const std::string path = PathOf("scores.dat");
    const unsigned names = QV::kMaxDamagedCopies;
    for (int step = 0;; ++step) {
        SCOPED_TRACE(step);
        fs::remove_all(m_dir);
        fs::create_directory(m_dir);
        FillCopies(path, 1, names);
        Make("scores.dat", "damage 11");
        const ChildMove run = MoveInChild(path, step, true, [] {});
        ASSERT_TRUE(run.ran) << "no ptrace here";
        if (!run.stopped)
            break;
        // Killed before that step: every damage but the oldest is still there under some name.
        std::vector<std::string> held;
        for (const std::string &name : Entries())
            held.push_back(Slurp(PathOf(name)));
        for (const std::string &damage : Damages(2, names))
            EXPECT_NE(std::find(held.begin(), held.end(), damage), held.end()) << damage;

        // The next start files a copy left under its private name; that start's load moves a file left in place
        // aside; five more damages follow. The ten newest are kept, oldest first, and nothing else is left.
        testing::internal::CaptureStderr();
        QV::RemoveStaleWriteTemporaries(m_dir.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        if (fs::exists(path)) {
            EXPECT_EQ(said, "");
            ASSERT_TRUE(QV::MoveDamagedAside(path.c_str()));
        } else {
            EXPECT_EQ(said.rfind(path + ": damaged; a run that ended while moving it aside left it at .qvaside.", 0),
                      0u)
                << said;
        }
        for (unsigned damage = 12; damage <= 16; ++damage) {
            Make("scores.dat", "damage " + std::to_string(damage));
            ASSERT_TRUE(QV::MoveDamagedAside(path.c_str()));
        }
        EXPECT_EQ(CopyContents(path), Damages(7, names));
        EXPECT_EQ(Entries().size(), names);
    }
}
