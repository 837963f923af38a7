// Tests of the paths layer: the data root from XDG, HOME or the password database, regular files, folders.
#include "platform/Paths.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : m_name(name) {
        const char *old = getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had = false;
    std::string m_old;
};

} // namespace

TEST(PathsUserDataRoot, FollowsXdgThenHomeThenPasswordDatabase) {
    const passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    std::string pwHome = pw->pw_dir;
    if (pwHome.back() != '/')
        pwHome += '/';

    struct Case {
        const char *xdg;
        const char *home;
        std::string expected;
    } cases[] = {
        {"/data/xdg", "/home/u", "/data/xdg/"},
        {"/data/xdg/", "/home/u", "/data/xdg/"},
        {"relative/xdg", "/home/u", "/home/u/.local/share/"}, // relative values are ignored
        {"", "/home/u/", "/home/u/.local/share/"},
        {nullptr, nullptr, pwHome + ".local/share/"},
        {nullptr, "", pwHome + ".local/share/"},
    };
    for (const Case &c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        std::string root;
        EXPECT_TRUE(QV::Platform::GetUserDataRoot(root));
        EXPECT_EQ(root, c.expected) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(PathsRegularFiles, PipesAndFoldersAreRefusedWithoutBlocking) {
    std::string dir = (fs::temp_directory_path() / ("qvpaths" + std::to_string(getpid()))).string();
    fs::create_directories(dir);
    std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    uint64_t size = 7;
    EXPECT_EQ(QV::Platform::OpenRegularFile(fifo.c_str(), size), nullptr); // would hang with a plain fopen
    EXPECT_EQ(QV::Platform::OpenRegularFile(dir.c_str(), size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(QV::Platform::ReplaceFileContents(fifo.c_str(), "x", 1));
    fs::remove_all(dir);
}

TEST(PathsFolders, MakeFoldersIsLikeMkdirP) {
    std::string dir = (fs::temp_directory_path() / ("qvmk" + std::to_string(getpid()))).string();
    EXPECT_TRUE(QV::Platform::MakeFolders((dir + "//a/b/").c_str()));
    EXPECT_TRUE(fs::is_directory(dir + "/a/b"));
    EXPECT_TRUE(QV::Platform::MakeFolders((dir + "/a").c_str()));
    EXPECT_FALSE(QV::Platform::MakeFolders(""));
    EXPECT_FALSE(QV::Platform::MakeFolders(nullptr));
    fs::remove_all(dir);
}

// A save can make its files in a folder only where a file can be made: a folder of the user's, not one without write
// permission (a read-only home, another user's folder, as the permissions say even for root) and not a missing one.
// Finding out leaves nothing behind.
TEST(PathsFolders, CanCreateFilesInOnlyWhereASaveCould) {
    TestUnprivileged::Run([](const std::string &own) {
        EXPECT_TRUE(QV::Platform::CanCreateFilesIn(own.c_str()));
        EXPECT_TRUE(QV::Platform::CanCreateFilesIn(own.substr(0, own.size() - 1).c_str())); // without the '/'
        const std::string readOnly = own + "read-only/";
        ASSERT_EQ(mkdir(readOnly.c_str(), 0555), 0);
        EXPECT_FALSE(QV::Platform::CanCreateFilesIn(readOnly.c_str()));
        EXPECT_FALSE(QV::Platform::CanCreateFilesIn((readOnly + "missing/").c_str()));
        EXPECT_FALSE(QV::Platform::CanCreateFilesIn(""));
        std::vector<std::string> names;
        ASSERT_TRUE(QV::Platform::ListFolderEntries(own.c_str(), names));
        EXPECT_EQ(names.size(), 3u); // ".", ".." and the read-only folder
        chmod(readOnly.c_str(), 0755);
    });
}
