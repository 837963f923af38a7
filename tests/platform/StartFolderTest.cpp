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
class StartFolderTest : public ::testing::Test {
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

TEST(StartFolder, InstallationFoldersAreTheProgramsOwnThenTheSharedOne) {
    using List = std::vector<std::string>;
    EXPECT_EQ(QV::Platform::GetInstallationFolders("/opt/game/bin", "skimwing"),
              (List{"/opt/game/bin", "/opt/game/share/skimwing"}));
    EXPECT_EQ(QV::Platform::GetInstallationFolders("/bin", "skimwing"), (List{"/bin", "/share/skimwing"}));
    EXPECT_EQ(QV::Platform::GetInstallationFolders("/", "skimwing"), (List{"/", "/share/skimwing"}));
    EXPECT_EQ(QV::Platform::GetInstallationFolders("", "skimwing"), List{});
}

TEST(StartFolder, TheExecutableFolderHoldsThisTestProgram) {
    std::string folder;
    ASSERT_TRUE(QV::Platform::GetExecutableFolder(folder));
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_NE(folder.back(), '/');
}

// Which folder the program runs from, for each place the list is in. Anything at the list's name in the working
// folder keeps it, even when it is no readable file: the reader names that fault, and the program never runs on
// another installation's files instead.
TEST_F(StartFolderTest, TheFirstFolderWithTheListWins) {
    enum Marker { Nothing, ListFile, DanglingLink, FolderInItsPlace };
    struct Case {
        const char *what;
        Marker inWork, inFirst, inSecond;
        int chosen; // 0: the working folder, 1, 2: the folders in order, -1: none (working folder unchanged)
    } cases[] = {
        {"in the working folder", ListFile, ListFile, ListFile, 0},
        {"dangling link in the working folder", DanglingLink, ListFile, Nothing, 0},
        {"folder in the list's place", FolderInItsPlace, ListFile, Nothing, 0},
        {"beside the program", Nothing, ListFile, ListFile, 1},
        {"installed layout", Nothing, Nothing, ListFile, 2},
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
        if (c.chosen == 0) {
            EXPECT_EQ(result, QV::Platform::StartFolderResult::Kept);
            EXPECT_EQ(lookedIn, std::vector<std::string>{folders[0]});
        } else if (c.chosen > 0) {
            EXPECT_EQ(result, QV::Platform::StartFolderResult::Changed);
            EXPECT_EQ(lookedIn, std::vector<std::string>(folders, folders + c.chosen + 1));
        } else {
            EXPECT_EQ(result, QV::Platform::StartFolderResult::NotFound);
            EXPECT_EQ(lookedIn, std::vector<std::string>(folders, folders + 3));
        }
    }
}

// A program started from its own folder looks there once.
TEST_F(StartFolderTest, TheWorkingFolderIsNamedOnceWhenItIsAlsoTheProgramsFolder) {
    const std::string bin = Folder("bin");
    fs::current_path(bin);
    std::vector<std::string> lookedIn;
    EXPECT_EQ(QV::Platform::ChangeToStartFolder("res/res.xml", {bin, m_root + "/share/skimwing"}, lookedIn),
              QV::Platform::StartFolderResult::NotFound);
    EXPECT_EQ(lookedIn, (std::vector<std::string>{bin, m_root + "/share/skimwing"}));
}

} // namespace
