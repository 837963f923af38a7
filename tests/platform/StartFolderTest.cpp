// Tests of the start folder: the program's own folder, then the installed one; the first holding the list wins.
#include "platform/StartFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A tree of folders under a temporary root, with the working folder restored and the tree removed at the end.
class StartFolderTree : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/qv_startfolder_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_root = name;
        m_oldWorking = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(m_oldWorking);
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    // Makes the folder (relative to the root) and returns its full path.
    std::string Folder(const std::string &relative) {
        const std::string path = m_root + "/" + relative;
        fs::create_directories(path);
        return path;
    }
    void PutList(const std::string &folder) {
        fs::create_directories(folder + "/res");
        std::FILE *file = std::fopen((folder + "/res/res.xml").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }

    std::string m_root;
    fs::path m_oldWorking;
};

// The program's own folder, then the installed data folder that the install directories put beside it: the default
// layout (bin, share), Debian's games layout (games, share/games), a data folder given as an absolute path, and names
// with dot parts.
TEST(StartFolder, InstallationFoldersAreTheProgramsOwnThenTheInstalledDataFolder) {
    using List = std::vector<std::string>;
    struct Case {
        const char *folder, *dataFromProgram;
        List expected;
    } cases[] = {
        {"/opt/game/bin", "../share/skimwing", {"/opt/game/bin", "/opt/game/share/skimwing"}},
        {"/usr/games", "../share/games/skimwing", {"/usr/games", "/usr/share/games/skimwing"}},
        {"/usr/local/games", "../share/games/skimwing", {"/usr/local/games", "/usr/local/share/games/skimwing"}},
        {"/home/ann/my games/bin",
         "../share/skimwing",
         {"/home/ann/my games/bin", "/home/ann/my games/share/skimwing"}},
        {"/opt/game/libexec/skimwing",
         "../../share/skimwing",
         {"/opt/game/libexec/skimwing", "/opt/game/share/skimwing"}},
        {"/bin", "../share/skimwing", {"/bin", "/share/skimwing"}},
        {"/", "../share/skimwing", {"/", "/share/skimwing"}},
        {"/opt/game", "data", {"/opt/game", "/opt/game/data"}},
        {"/opt/game/bin", "/srv/skimwing/", {"/opt/game/bin", "/srv/skimwing"}},
        {"/opt/game/bin", "./../share//skimwing/.", {"/opt/game/bin", "/opt/game/share/skimwing"}},
        {"/opt/game/bin", "", {"/opt/game/bin"}},
        {"", "../share/skimwing", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QV::Platform::GetInstallationFolders(c.folder, c.dataFromProgram), c.expected)
            << c.folder << " + " << c.dataFromProgram;
}

TEST(StartFolder, TheExecutableFolderHoldsThisTestProgram) {
    std::string folder;
    ASSERT_TRUE(QV::Platform::GetExecutableFolder(folder));
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_NE(folder.back(), '/');
}

// Which folder the program runs from, for each place the list is in: its own folder, then the installed data folder,
// and the working folder only when neither has the list. Anything at the list's name counts, even when it is no
// readable file: the reader names that fault, and the program never runs on another folder's files instead.
TEST_F(StartFolderTree, TheFirstFolderWithTheListWinsAndTheWorkingFolderComesLast) {
    enum Marker { Nothing, ListFile, DanglingLink, FolderInItsPlace };
    struct Case {
        const char *what;
        Marker inWork, inFirst, inSecond;
        int chosen; // 0: the working folder, 1, 2: the folders in order, -1: none (working folder unchanged)
    } cases[] = {
        {"everywhere", ListFile, ListFile, ListFile, 1},
        {"beside the program and in the working folder", ListFile, ListFile, Nothing, 1},
        {"installed and in the working folder", ListFile, Nothing, ListFile, 2},
        {"dangling link beside the program", ListFile, DanglingLink, ListFile, 1},
        {"folder in the list's place, installed", ListFile, Nothing, FolderInItsPlace, 2},
        {"only in the working folder", ListFile, Nothing, Nothing, 0},
        {"dangling link in the working folder", DanglingLink, Nothing, Nothing, 0},
        {"nowhere", Nothing, Nothing, Nothing, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::current_path(m_oldWorking);
        std::error_code error;
        fs::remove_all(m_root + "/t", error);
        const std::string folders[3] = {Folder("t/work"), Folder("t/bin"), Folder("t/share/skimwing")};
        const Marker markers[3] = {c.inWork, c.inFirst, c.inSecond};
        for (int i = 0; i < 3; ++i) {
            if (markers[i] == ListFile) {
                PutList(folders[i]);
            } else if (markers[i] == DanglingLink) {
                fs::create_directories(folders[i] + "/res");
                fs::create_symlink("gone.xml", folders[i] + "/res/res.xml");
            } else if (markers[i] == FolderInItsPlace) {
                fs::create_directories(folders[i] + "/res/res.xml");
            }
        }
        fs::current_path(folders[0]);
        std::vector<std::string> lookedIn;
        const auto result = QV::Platform::ChangeToStartFolder("res/res.xml", {folders[1], folders[2]}, lookedIn);
        const int chosen = c.chosen < 0 ? 0 : c.chosen;
        EXPECT_EQ(fs::current_path().string(), folders[chosen]);
        const std::vector<std::string> all = {folders[1], folders[2], folders[0]};
        if (c.chosen > 0) {
            EXPECT_EQ(result, QV::Platform::StartFolderResult::Changed);
            EXPECT_EQ(lookedIn, std::vector<std::string>(all.begin(), all.begin() + c.chosen));
        } else {
            EXPECT_EQ(result, c.chosen == 0 ? QV::Platform::StartFolderResult::Kept
                                            : QV::Platform::StartFolderResult::NotFound);
            EXPECT_EQ(lookedIn, all);
        }
    }
}

// A program started from its own folder looks there once, and names it where it looked in it first.
TEST_F(StartFolderTree, TheWorkingFolderIsNamedOnceWhenItIsAlsoTheProgramsFolder) {
    const std::string bin = Folder("bin");
    fs::current_path(bin);
    std::vector<std::string> lookedIn;
    EXPECT_EQ(QV::Platform::ChangeToStartFolder("res/res.xml", {bin, m_root + "/share/skimwing"}, lookedIn),
              QV::Platform::StartFolderResult::NotFound);
    EXPECT_EQ(lookedIn, (std::vector<std::string>{bin, m_root + "/share/skimwing"}));
}

} // namespace
