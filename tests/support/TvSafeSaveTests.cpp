// The save path of patch and settings files against what users and machines do to files:
// links, hard links, files of other users, a full disk, a file size limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/FileText.h"
#include "common/TempFolder.h"
#include "common/UnprivilegedChild.h"
#include "support/TvFileStatus.h"
#include "support/TvFileSystem.h"

namespace {

namespace fs = std::filesystem;

struct stat StatOf(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

TvStatus Save(const std::string& path, const std::string& text) {
    return TvFileSystem::Get().WriteFileAtomically(TvStringEx(path.c_str()), text.data(),
                                                   text.size());
}

// A folder that the unprivileged child may use too.
class SafeSaveTest : public testing::Test {
protected:
    // Open to all, as /tmp is: the tests save files of other users in it.
    SafeSaveTest() { chmod(m_root.c_str(), 0777); }
    std::string Path(const std::string& name) const { return m_root + "/" + name; }
    // No temporary file is ever left behind.
    std::size_t HiddenEntries() const {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(m_root))
            count += entry.path().filename().string().rfind('.', 0) == 0;
        return count;
    }

    const TempFolder m_temp{"qst-save-test"};
    const std::string m_root = m_temp.Path();
};

TEST_F(SafeSaveTest, ReplacesTheContentsAndKeepsTheMode) {
    const std::string file = Path("patch.qst");
    WriteText(file, "old contents");
    chmod(file.c_str(), 0640);
    ASSERT_EQ(Save(file, "new"), kTvOK);
    EXPECT_EQ(ReadText(file), "new");
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0640u);
    EXPECT_EQ(HiddenEntries(), 0u);

    // A name as long as a name may be still leaves room for the temporary file's name.
    const std::string longName = Path(std::string(250, 'n') + ".qst");
    WriteText(longName, "x");
    EXPECT_EQ(Save(longName, "long"), kTvOK);
    EXPECT_EQ(ReadText(longName), "long");
}

TEST_F(SafeSaveTest, ThroughLinksTheTargetIsWrittenAndTheLinksStay) {
    WriteText(Path("real.qst"), "old");
    fs::create_symlink("real.qst", Path("link.qst"));
    fs::create_symlink(Path("link.qst"), Path("link-to-link.qst"));
    ASSERT_EQ(Save(Path("link-to-link.qst"), "via two links"), kTvOK);
    EXPECT_TRUE(fs::is_symlink(Path("link.qst")));
    EXPECT_TRUE(fs::is_symlink(Path("link-to-link.qst")));
    EXPECT_EQ(ReadText(Path("real.qst")), "via two links");

    // A dangling link: its file is made where it points, in another folder too.
    fs::create_directory(Path("sub"));
    fs::create_symlink("sub/made.qst", Path("dangling.qst"));
    ASSERT_EQ(Save(Path("dangling.qst"), "made"), kTvOK);
    EXPECT_TRUE(fs::is_symlink(Path("dangling.qst")));
    EXPECT_EQ(ReadText(Path("sub/made.qst")), "made");

    fs::create_symlink("loop-b.qst", Path("loop-a.qst"));
    fs::create_symlink("loop-a.qst", Path("loop-b.qst"));
    EXPECT_EQ(Save(Path("loop-a.qst"), "x"), kTvFileErrBadName);
    EXPECT_TRUE(fs::is_symlink(Path("loop-a.qst")));
    EXPECT_EQ(HiddenEntries(), 0u);
}

TEST_F(SafeSaveTest, AFileWithOtherNamesIsWrittenInPlace) {
    const std::string file = Path("a.qst"), other = Path("b.qst");
    WriteText(file, "old contents, longer than the new");
    fs::create_hard_link(file, other);
    const ino_t inode = StatOf(file).st_ino;
    ASSERT_EQ(Save(file, "new"), kTvOK);
    EXPECT_EQ(ReadText(other), "new");
    EXPECT_EQ(StatOf(file).st_ino, inode);
    EXPECT_EQ(StatOf(file).st_nlink, 2u);
    ASSERT_EQ(Save(other, std::string(5000, 'g')), kTvOK) << "growing in place";
    EXPECT_EQ(ReadText(file), std::string(5000, 'g'));
    EXPECT_EQ(HiddenEntries(), 0u);
}

TEST_F(SafeSaveTest, RootGivesAnotherUsersFileBackToItsOwner) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root saves files of other users";
    const UnprivilegedUser user = UnprivilegedChildUser();
    const std::string file = Path("theirs.qst");
    WriteText(file, "old");
    ASSERT_EQ(chown(file.c_str(), user.uid, user.gid), 0);
    chmod(file.c_str(), 0604);
    ASSERT_EQ(Save(file, "new"), kTvOK);
    const struct stat after = StatOf(file);
    EXPECT_EQ(after.st_uid, user.uid);
    EXPECT_EQ(after.st_gid, user.gid);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadText(file), "new");
}

// An ordinary user may write to a file it cannot give back to its owner or group: the file is
// written in place and stays theirs.
TEST_F(SafeSaveTest, AnOwnerOrGroupThatCannotBeGivenBackKeepsTheFile) {
    const UnprivilegedUser user = UnprivilegedChildUser();
    if (user.uid == geteuid())
        GTEST_SKIP() << "needs root to make files of another user";
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
    };
    const Case cases[] = {
        {"owned by root, open to all", 0, 0},
        {"the user's, in root's group", user.uid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Path(std::string(c.name) + ".qst");
        WriteText(file, "old contents");
        ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
        chmod(file.c_str(), 0666);
        const ino_t inode = StatOf(file).st_ino;
        EXPECT_EQ(RunUnprivileged([&] { return Save(file, "new") == kTvOK ? 0 : 1; }), 0);
        const struct stat after = StatOf(file);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_ino, inode);
        EXPECT_EQ(ReadText(file), "new");
    }
    EXPECT_EQ(HiddenEntries(), 0u);
}

TEST_F(SafeSaveTest, WhatCannotBeWrittenIsRefusedAndLeftAlone) {
    const std::string readOnly = Path("read-only.qst");
    WriteText(readOnly, "keep");
    chmod(readOnly.c_str(), 0444);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(readOnly.c_str(), UnprivilegedChildUser().uid, 0), 0);
    }
    EXPECT_EQ(
        RunUnprivileged([&] { return Save(readOnly, "new") == kTvFileErrAccessDenied ? 0 : 1; }),
        0);
    EXPECT_EQ(ReadText(readOnly), "keep");

    fs::create_directory(Path("folder.qst"));
    EXPECT_EQ(Save(Path("folder.qst"), "x"), kTvFileErrIsFolder);
    ASSERT_EQ(mkfifo(Path("fifo.qst").c_str(), 0600), 0);
    EXPECT_EQ(Save(Path("fifo.qst"), "x"), kTvFileErrBadName);
    EXPECT_EQ(Save(Path("missing/x.qst"), "x"), kTvFileErrNotFound);
    EXPECT_EQ(HiddenEntries(), 0u);
}

// In a child with a mount namespace of its own, so the small file system is nobody else's.
int InSmallFileSystem(const std::string& folder, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The old contents survive a full disk, whether the file is replaced or written in place.
TEST_F(SafeSaveTest, AFullDiskLeavesTheOldContents) {
    const std::string folder = Path("small");
    fs::create_directory(folder);
    const int code = InSmallFileSystem(folder, [&] {
        const std::string file = folder + "/a.qst", linked = folder + "/b.qst";
        WriteText(file, "old");
        if (link(file.c_str(), linked.c_str()) != 0)
            return 10;
        const std::string huge(128 * 1024, 'h');
        if (Save(file, huge) != kTvFileErrDiskFull || ReadText(linked) != "old")
            return 1;
        // The copy fits, the copy and the grown file together do not: the copy makes way.
        const std::string large(40 * 1024, 'l');
        if (Save(file, large) != kTvOK || ReadText(linked) != large)
            return 2;
        if (unlink(linked.c_str()) != 0 || Save(file, huge) != kTvFileErrDiskFull ||
            ReadText(file) != large)
            return 3;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().rfind('.', 0) == 0)
                return 4;
        return 0;
    });
    if (code == 77)
        GTEST_SKIP() << "no private mounts on this machine";
    EXPECT_EQ(code, 0);
}

TEST_F(SafeSaveTest, AFileSizeLimitIsReportedAsTooLarge) {
    const std::string file = Path("a.qst");
    WriteText(file, "old");
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(Save(file, std::string(4096, 'x')) == kTvFileErrTooLarge ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadText(file), "old");
    EXPECT_EQ(HiddenEntries(), 0u);
}

// A save killed during its write (here by its file size limit) leaves its temporary file; the
// next save to the folder removes it, and nothing that only looks like one.
TEST_F(SafeSaveTest, TheNextSaveRemovesTheTemporaryFileOfASaveKilledHalfWay) {
    const pid_t killed = fork();
    if (killed == 0) {
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        (void)Save(Path("a.qst"), std::string(4096, 'x'));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    std::string left;
    for (const auto& entry : fs::directory_iterator(m_root))
        if (entry.path().filename().string().rfind(".a.qst.tmp" + std::to_string(killed) + "_",
                                                   0) == 0)
            left = entry.path().string();
    ASSERT_FALSE(left.empty()) << "the killed save left its temporary file";

    const std::string dead = std::to_string(killed);
    const std::string alive = std::to_string(getppid());
    const std::vector<std::string> decoys = {
        ".a.qst.tmp" + alive + "_0", // its process runs
        ".a.qst.tmp" + dead + "_",   // no counter
        ".a.qst.tmp" + dead + "_01", // a counter we never write
        ".a.qst.tmp" + dead + "_0~", // an editor's backup of one
        ".a.qst.tmp0" + dead + "_0", // a number we never write
        ".tmp" + dead + "_0",        // no name
        "a.qst.tmp" + dead + "_0",   // not hidden
        ".a.qst.tmp-" + dead + "_0", // a sign
        ".a.qst.tmp99999999999_0",   // no process number
    };
    for (const std::string& name : decoys)
        WriteText(Path(name), "keep");
    fs::create_directory(Path(".d.tmp" + dead + "_0"));
    WriteText(Path("target"), "keep");
    fs::create_symlink(Path("target"), Path(".l.tmp" + dead + "_0"));
    const std::string others = Path(".o.tmp" + dead + "_0");
    WriteText(others, "keep");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
    }

    ASSERT_EQ(Save(Path("b.qst"), "new"), kTvOK);
    EXPECT_FALSE(fs::exists(left));
    for (const std::string& name : decoys)
        EXPECT_EQ(ReadText(Path(name)), "keep") << name;
    EXPECT_TRUE(fs::is_directory(Path(".d.tmp" + dead + "_0")));
    EXPECT_TRUE(fs::is_symlink(Path(".l.tmp" + dead + "_0")));
    EXPECT_EQ(ReadText(Path("target")), "keep");
    if (root) {
        EXPECT_TRUE(fs::exists(others)) << "another user's file";
    }
}

} // namespace
