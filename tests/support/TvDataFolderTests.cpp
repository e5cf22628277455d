// Which data folder a program uses: its installation's, or the build tree's it was built in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "support/TvDataFolder.h"

namespace {

namespace fs = std::filesystem;

class DataFolderTest : public testing::Test {
protected:
    const TempFolder m_temp{"qst-datafolder"};
    // Read from m_temp, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    const fs::path m_root = m_temp.Path();

    // Folders (ending in '/') and files, relative to the root.
    void Lay(const std::vector<std::string>& entries) {
        // An entry must not be empty, since back() reads its last character. Files get their
        // parent folders made first, because ofstream creates none.
        for (const std::string& entry : entries) {
            const fs::path path = m_root / entry;
            if (entry.back() == '/') {
                fs::create_directories(path);
            } else {
                fs::create_directories(path.parent_path());
                std::ofstream(path) << "x";
            }
        }
    }
    std::string At(const std::string& relative) const { return (m_root / relative).string(); }
};

struct LayoutCase {
    const char* name;
    std::vector<std::string> entries;
    // The folder that holds the program, not the program file itself. Like the expected folder, it
    // is relative to the root.
    const char* program;
    const char* expected;
};

TEST_F(DataFolderTest, FollowsTheLayoutAroundTheProgram) {
    // clang-format off
    const LayoutCase cases[] = {
        {"installed prefix",
         {"opt/x/bin/", "opt/x/share/Tavrin/QST/res/"}, "opt/x/bin", "opt/x/share"},
        {"build tree, program two levels down",
         {"build/CMakeCache.txt", "build/app/main/", "build/share/Tavrin/QST/res/"},
         "build/app/main", "build/share"},
        {"build tree, program one level down",
         {"build/CMakeCache.txt", "build/tools/", "build/share/Tavrin/QST/res/"}, "build/tools",
         "build/share"},
        // A DESTDIR or prefix inside the build folder: the installed copy reads its own data.
        {"installed below a build tree",
         {"build/CMakeCache.txt", "build/share/Tavrin/QST/", "build/stage/usr/bin/",
          "build/stage/usr/share/Tavrin/QST/"},
         "build/stage/usr/bin", "build/stage/usr/share"},
        {"a share folder without our data is not an installation",
         {"build/CMakeCache.txt", "build/app/share/", "build/app/main/"}, "build/app/main",
         "build/share"},
        {"nothing found: the prefix's share", {"opt/y/bin/"}, "opt/y/bin", "opt/y/share"},
    };
    // clang-format on
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        Lay(c.entries);
        // The answer is only a path and need not exist: the last two rows expect a share folder
        // that they never lay.
        EXPECT_EQ(TvDataFolderOfProgram(At(c.program)), At(c.expected));
        // The rows reuse names such as build/, so a leftover CMakeCache.txt or share folder could
        // change the next row's answer. remove_all takes the root as well, hence it is made again.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
}

// An empty folder gives an empty answer, not a path relative to the current folder. For /bin the
// parent is the root, and the result has one slash, not two.
TEST(DataFolder, ProgramsInTheRootFolderOrNowhere) {
    EXPECT_EQ(TvDataFolderOfProgram(""), "");
    EXPECT_EQ(TvDataFolderOfProgram("/bin"), "/share");
}

} // namespace
