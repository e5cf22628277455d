/*
 * Checks the errno-to-status mappings, TvFile and TvFileSystem against real files in temporary
 * folders. The fixture gives each TvFile test its own hundred-byte file of repeating digits, so
 * the bytes read or left on disk show which offsets were touched. A TvFile is built from a path
 * and an optional window, opened, moved, read or written, and then judged by its status, its
 * position or the file's contents. The file system tests share the single TvFileSystem::Get()
 * instance and the process environment, so what they change there has to be put back.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/FileText.h"
#include "common/TempFolder.h"
#include "support/TvFile.h"
#include "support/TvFileStatus.h"
#include "support/TvFileSystem.h"

namespace {

namespace fs = std::filesystem;

// Byte i is the digit i % 10, so the expected content of a range follows from its offset: the
// window of 30 bytes at 20 must equal Digits(50).substr(20). A shift by anything but a multiple of
// ten changes the text.
std::string Digits(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += static_cast<char>('0' + i % 10);
    return text;
}

// Copies the viewed bytes into a string of its own, so it can be called on a temporary such as the
// result of JoinPath and the comparison still has valid text.
std::string Str(const TvStringEx& text) {
    return std::string(text.View());
}

// Runs each errno through both mappings, because the two differ: EMFILE has its own file status
// but becomes access denied for a folder, while EXDEV and ENOTEMPTY are general errors for a file
// and have their own folder status.
TEST(TvFileStatus, ErrnoMapping) {
    struct Case {
        int error;
        TvStatus file;
        TvStatus folder;
    };
    // EPROTO has no status of its own in either mapping and must come out as kTvErrGeneral. Zero
    // maps to kTvOK in both.
    const Case cases[] = {
        {0, kTvOK, kTvOK},
        {ENOENT, kTvFileErrNotFound, kTvFolderErrNotFound},
        {ENOTDIR, kTvFileErrNotFound, kTvFolderErrNotFound},
        {EMFILE, kTvFileErrTooManyOpen, kTvFolderErrAccessDenied},
        {EACCES, kTvFileErrAccessDenied, kTvFolderErrAccessDenied},
        {EPERM, kTvFileErrAccessDenied, kTvFolderErrAccessDenied},
        {EBUSY, kTvFileErrAccessDenied, kTvFolderErrAccessDenied},
        {EROFS, kTvFileErrWriteProtected, kTvFolderErrAccessDenied},
        {EBADF, kTvFileErrInvalidHandle, kTvErrGeneral},
        {ENOMEM, kTvFileErrOutOfMemory, kTvErrGeneral},
        {ENAMETOOLONG, kTvFileErrBadName, kTvFolderErrBadName},
        {EISDIR, kTvFileErrBadName, kTvFolderErrBadName},
        {EXDEV, kTvErrGeneral, kTvFolderErrNotSameDevice},
        {ESPIPE, kTvFileErrSeek, kTvFolderErrSeekOnDevice},
        {EIO, kTvFileErrReadFault, kTvFolderErrReadFault},
        {ENOSPC, kTvFileErrDiskFull, kTvFolderErrDiskFull},
        {EDQUOT, kTvFileErrDiskFull, kTvFolderErrDiskFull},
        {EEXIST, kTvFileErrExists, kTvFolderErrExists},
        {ENOTEMPTY, kTvErrGeneral, kTvFolderErrNotEmpty},
        {EPROTO, kTvErrGeneral, kTvErrGeneral},
    };
    for (const auto& c : cases) {
        // The expectations do not stop the loop, so the trace puts the errno into the message and
        // tells which row failed.
        SCOPED_TRACE(c.error);
        EXPECT_EQ(TvFileStatusFromErrno(c.error), c.file);
        EXPECT_EQ(TvFolderStatusFromErrno(c.error), c.folder);
    }
    // Pins the numeric values, which must stay the same even if the enumerators are reordered. The
    // cast allows a comparison with unsigned literals that have the top bit set.
    EXPECT_EQ(static_cast<std::uint32_t>(kTvFileErrSeek), 0x80001010u);
    EXPECT_EQ(static_cast<std::uint32_t>(kTvFolderErrNotSameDevice), 0x8000600Bu);
}

class TvFileTest : public ::testing::Test {
protected:
    void SetUp() override { WriteText(m_hundred, Digits(100)); }
    // Must stay above m_hundred: members are initialised in the order of declaration, and the path
    // is built from this folder.
    TempFolder m_folder{"tvfile"};
    std::string m_hundred = m_folder / "hundred.bin";
};

// The start offset given to Open becomes position 0. Opening the 100 bytes at 10 leaves a size of
// 100 - 10 = 90, and Tell reports 0 before the first read.
TEST_F(TvFileTest, StartOffsetAndWindowSizes) {
    TvFile whole(m_hundred.c_str());
    ASSERT_EQ(whole.Open(true, 10, false, false), kTvOK);
    // The position starts at 99 so that a Tell which returned kTvOK without storing anything would
    // fail the check for 0.
    std::uint64_t size = 0, position = 99;
    ASSERT_EQ(whole.GetSize(size), kTvOK);
    EXPECT_EQ(size, 90u);
    ASSERT_EQ(whole.Tell(position), kTvOK);
    EXPECT_EQ(position, 0u);
    char byte = 0;
    EXPECT_EQ(whole.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, '0'); // byte 10

    // With a window the size is the window's length, 30, and not the 80 bytes that follow offset
    // 20 in the file.
    TvFile window(m_hundred.c_str(), 20, 30);
    ASSERT_EQ(window.Open(true, 0, false, false), kTvOK);
    ASSERT_EQ(window.GetSize(size), kTvOK);
    EXPECT_EQ(size, 30u);
}

TEST_F(TvFileTest, WindowCutsReadsAndRefusesSeeksOutside) {
    TvFile window(m_hundred.c_str(), 20, 30);
    ASSERT_EQ(window.Open(true, 0, false, false), kTvOK);
    char buffer[64] = {};
    // The request for 50 bytes is cut to the 30 that the window holds, which are file bytes 20 to
    // 49.
    EXPECT_EQ(window.Read(buffer, 50), 30u);
    EXPECT_EQ(std::string(buffer, 30), Digits(50).substr(20));
    // At the end of the window a read returns 0 and the status stays kTvOK, so a caller tells the
    // end from a failure by GetLastStatus, not by the count.
    EXPECT_EQ(window.Read(buffer, 50), 0u);
    EXPECT_EQ(window.GetLastStatus(), kTvOK);

    // From position 5 the next three seeks each miss the range 0 to 30 by one: 31 directly, 5 - 6
    // = -1 and 5 + 26 = 31.
    ASSERT_EQ(window.Seek(5, kTvSeekBegin), kTvOK);
    EXPECT_EQ(window.Seek(31, kTvSeekBegin), kTvFileErrSeek);
    EXPECT_EQ(window.Seek(-6, kTvSeekCurrent), kTvFileErrSeek);
    EXPECT_EQ(window.Seek(26, kTvSeekCurrent), kTvFileErrSeek);
    std::uint64_t position = 0;
    ASSERT_EQ(window.Tell(position), kTvOK);
    EXPECT_EQ(position, 5u); // refused seeks keep the position
    // The end itself, 30, is a valid position although no byte can be read there. Seeking from the
    // end counts from the window's end, so -2 gives 28 and not 98.
    ASSERT_EQ(window.Seek(30, kTvSeekBegin), kTvOK);
    ASSERT_EQ(window.Seek(-2, kTvSeekEnd), kTvOK);
    ASSERT_EQ(window.Tell(position), kTvOK);
    EXPECT_EQ(position, 28u);
}

TEST_F(TvFileTest, WindowWritesStayInside) {
    TvFile window(m_hundred.c_str(), 20, 30);
    // Offset 25 inside the window is file offset 20 + 25 = 45. The window ends at 50, so 5 of the
    // 40 bytes fit and Write reports that short count.
    ASSERT_EQ(window.Open(false, 25, false, false), kTvOK);
    std::string x(40, 'x');
    EXPECT_EQ(window.Write(x.data(), x.size()), 5u);
    std::string expected = Digits(100);
    // Replaces five bytes by five, so the comparison also shows that the bytes from 50 on are
    // untouched and the file has not grown.
    expected.replace(45, 5, "xxxxx");
    window.Close();
    EXPECT_EQ(ReadText(m_hundred), expected);
}

// OpenWindow takes an offset relative to the window it is called on and yields one with an
// absolute file offset, its length cut to what the outer window has left.
TEST_F(TvFileTest, OpenWindowRules) {
    TvFile window(m_hundred.c_str(), 20, 30);
    struct Case {
        const char* name;
        std::uint64_t offset, length, wantOffset, wantLength;
    };
    // The outer window is 30 bytes at 20. Offset 10 gives 20 + 10 = 30 with 30 - 10 = 20 bytes
    // left, so 25 is cut to 20 while 5 stands. Offset 40 lies past the end: the result starts at
    // 60 and has length 0.
    const Case cases[] = {
        {"rest of the window", 10, TvFile::kWholeLength, 30, 20},
        {"fits", 10, 5, 30, 5},
        {"too long", 10, 25, 30, 20},
        {"offset past the window", 40, 5, 60, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sub = window.OpenWindow(c.offset, c.length);
        // The pointer is borrowed from sub and is good for this pass of the loop. A static_cast is
        // not checked at run time, so it relies on OpenWindow handing out a TvFile.
        auto* file = static_cast<TvFile*>(sub.get());
        EXPECT_EQ(file->GetWindowOffset(), c.wantOffset);
        EXPECT_EQ(file->GetWindowLength(), c.wantLength);
    }
    // Without a window length the request stands; all bits set reaches the end of the file.
    TvFile whole(m_hundred.c_str());
    // The outer file has not been opened; the result is opened on its own below. From offset 90 of
    // 100 bytes, 10 remain.
    auto rest = whole.OpenWindow(90, TvFile::kWholeLength);
    ASSERT_EQ(rest->Open(true, 0, false, false), kTvOK);
    std::uint64_t size = 0;
    ASSERT_EQ(rest->GetSize(size), kTvOK);
    EXPECT_EQ(size, 10u);
    TvStringEx path;
    // A window reports the path of the file it lies in, the same as the outer object.
    EXPECT_TRUE(rest->GetPath(path));
    EXPECT_EQ(Str(path), m_hundred);
}

// The arguments of Open after the path's object are read only, start offset, create and truncate.
// Neither reading nor writing makes a missing file unless create is set.
TEST_F(TvFileTest, OpenModes) {
    TvFile missing((m_folder / "missing").c_str());
    EXPECT_EQ(missing.Open(true, 0, false, false), kTvFileErrNotFound);
    EXPECT_EQ(missing.Open(false, 0, false, false), kTvFileErrNotFound);
    ASSERT_EQ(missing.Open(false, 0, true, false), kTvOK);
    EXPECT_EQ(missing.Write("abc", 3), 3u);
    missing.Close();
    EXPECT_EQ(ReadText(m_folder / "missing"), "abc");

    TvFile cut(m_hundred.c_str());
    // Truncation cuts at the start offset, not at 0: opening at 40 keeps the first 40 bytes.
    ASSERT_EQ(cut.Open(false, 40, false, true), kTvOK);
    cut.Close();
    EXPECT_EQ(ReadText(m_hundred), Digits(40));

    // Works on the 40 bytes left by the step above, so finding Digits(40) at the end shows that
    // neither the truncate flag nor the write had an effect.
    TvFile readOnly(m_hundred.c_str());
    ASSERT_EQ(readOnly.Open(true, 0, false, true), kTvOK); // truncate ignored when read only
    // Read and Write return a byte count, so the reason for a 0 has to be fetched with
    // GetLastStatus before another call.
    EXPECT_EQ(readOnly.Write("z", 1), 0u);
    EXPECT_EQ(readOnly.GetLastStatus(), kTvFileErrInvalidHandle); // EBADF: not open for writing
    readOnly.Close();
    EXPECT_EQ(ReadText(m_hundred), Digits(40));
}

// Without a successful Open, each operation reports an invalid handle instead of touching the
// file.
TEST_F(TvFileTest, NeverOpenedAndClosedFiles) {
    TvFile file(m_hundred.c_str());
    char byte = 0;
    std::uint64_t value = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    EXPECT_EQ(file.GetLastStatus(), kTvFileErrInvalidHandle);
    EXPECT_EQ(file.Write(&byte, 1), 0u);
    EXPECT_EQ(file.GetLastStatus(), kTvFileErrInvalidHandle);
    EXPECT_EQ(file.Seek(0, kTvSeekBegin), kTvFileErrInvalidHandle);
    EXPECT_EQ(file.Tell(value), kTvFileErrInvalidHandle);
    EXPECT_EQ(file.GetSize(value), kTvFileErrInvalidHandle);
    EXPECT_EQ(file.Truncate(), kTvFileErrInvalidHandle);
    // Closing a file that was never opened counts as success, so cleanup code need not track
    // whether Open was reached.
    EXPECT_EQ(file.Close(), kTvOK);
    TvFile unnamed("");
    TvStringEx path;
    EXPECT_FALSE(unnamed.GetPath(path));
    EXPECT_EQ(unnamed.Open(true, 0, false, false), kTvFileErrNotFound);
}

TEST_F(TvFileTest, TruncateAtPosition) {
    TvFile file(m_hundred.c_str());
    ASSERT_EQ(file.Open(false, 0, false, false), kTvOK);
    ASSERT_EQ(file.Seek(60, kTvSeekBegin), kTvOK);
    // Truncate takes no length; it cuts at the current position, so the seek to 60 decides the new
    // size.
    ASSERT_EQ(file.Truncate(), kTvOK);
    std::uint64_t size = 0;
    ASSERT_EQ(file.GetSize(size), kTvOK);
    EXPECT_EQ(size, 60u);
}

TEST_F(TvFileTest, PositionsPastFourGiB) {
    // Both numbers need more than 32 bits. A position narrowed to 32 bits anywhere on the way
    // would turn 4 GiB + 123 into 123.
    const std::uint64_t kFiveGiB = 5ull << 30, kAt = (4ull << 30) + 123;
    std::string path = m_folder / "sparse.bin";
    WriteText(path, "");
    // Extends the empty file without writing data, so it takes hardly any disk space where sparse
    // files are supported. The file must exist first, since truncate does not create one, and a
    // refusal skips the test.
    if (truncate(path.c_str(), static_cast<off_t>(kFiveGiB)) != 0)
        GTEST_SKIP() << "the file system here has no sparse 5 GiB files";
    TvFile file(path.c_str());
    ASSERT_EQ(file.Open(false, 0, false, false), kTvOK);
    std::uint64_t size = 0;
    ASSERT_EQ(file.GetSize(size), kTvOK);
    EXPECT_EQ(size, kFiveGiB);
    ASSERT_EQ(file.Seek(static_cast<std::int64_t>(kAt), kTvSeekBegin), kTvOK);
    EXPECT_EQ(file.Write("far", 3), 3u);
    std::uint64_t position = 0;
    ASSERT_EQ(file.Tell(position), kTvOK);
    EXPECT_EQ(position, kAt + 3);

    // Reads the place back through a second object whose window starts past 4 GiB, which checks
    // the large window offset as well as the large seek. The window ends after 3 bytes although
    // the buffer has room for 8.
    TvFile window(path.c_str(), kAt, 3);
    ASSERT_EQ(window.Open(true, 0, false, false), kTvOK);
    char buffer[8] = {};
    EXPECT_EQ(window.Read(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "far");
}

TEST_F(TvFileTest, RefusesWhatIsNotARegularFile) {
    std::string fifo = m_folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without the check a read-write open would succeed and the first read would block.
    TvFile pipe(fifo.c_str());
    EXPECT_EQ(pipe.Open(true, 0, false, false), kTvFileErrBadName);
    // The create flag makes no difference, because something already exists at the path and it is
    // not a regular file.
    EXPECT_EQ(pipe.Open(false, 0, true, false), kTvFileErrBadName);
    TvFile folder(m_folder.Path().c_str());
    EXPECT_EQ(folder.Open(true, 0, false, false), kTvFileErrBadName);
    TvFile device("/dev/null");
    EXPECT_EQ(device.Open(true, 0, false, false), kTvFileErrBadName);
    // The fifth argument turns the check for a regular file off. It defaults to on, as the refusal
    // of the same device in the call before shows.
    EXPECT_EQ(device.Open(true, 0, false, false, false), kTvOK);
}

TEST(TvFileSystemPaths, JoinSplitAndRoots) {
    TvFileSystem& fs = TvFileSystem::Get();
    EXPECT_EQ(Str(fs.JoinPath("", "a")), "/a");
    // A folder that already ends in a separator gets no second one, so both spellings of /x join
    // to the same path.
    EXPECT_EQ(Str(fs.JoinPath("/x/", "a")), "/x/a");
    EXPECT_EQ(Str(fs.JoinPath("/x", "a")), "/x/a");
    EXPECT_EQ(Str(fs.GetFileName("/x/name.qst")), "name.qst");
    EXPECT_EQ(Str(fs.GetFileName("name.qst")), "name.qst");
    // Nothing follows the last separator here, and the path comes back whole rather than as an
    // empty name.
    EXPECT_EQ(Str(fs.GetFileName("/x/")), "/x/");
    EXPECT_EQ(fs.GetRootLength("/x"), 1u);
    EXPECT_EQ(fs.GetRootLength("x/y"), 0u);
    EXPECT_EQ(fs.GetRootLength(""), 0u);

    struct SplitCase {
        const char* path;
        std::uint32_t max;
        bool ok;
        const char* base;
        const char* extension;
    };
    // The limit counts the extension without its dot: "qst" passes with 3 and fails with 2. On
    // failure the base is the whole path and the extension is empty. The last dot of the name
    // decides, so /a/b.c.lang gives /a/b.c and lang. The last row has 5 bytes but 3 characters,
    // and so passes with 3.
    const SplitCase splits[] = {
        {"name.qst", 3, true, "name", "qst"},
        {"name.qst", 2, false, "name.qst", ""},
        {"/a/b.c.lang", 4, true, "/a/b.c", "lang"},
        {"/dir.v2/file", 8, false, "/dir.v2/file", ""}, // the dot is in a folder name
        {"name.", 0, true, "name", ""},
        {"noext", 5, false, "noext", ""},
        {"x.\xC3\xA9t\xC3\xA9", 3, true, "x", "\xC3\xA9t\xC3\xA9"}, // counted in characters
    };
    for (const auto& c : splits) {
        SCOPED_TRACE(c.path);
        TvStringEx base, extension;
        EXPECT_EQ(fs.SplitExtension(c.path, base, extension, c.max), c.ok);
        EXPECT_EQ(Str(base), c.base);
        EXPECT_EQ(Str(extension), c.extension);
    }

    struct SeparatorCase {
        const char* path;
        bool present;
        const char* result;
    };
    // Adding is idempotent, and removing never strips the lone root separator. A trailing 0x7F
    // byte is removed just as a slash is.
    const SeparatorCase separators[] = {
        {"", true, "/"},     {"/x", true, "/x/"}, {"/x/", true, "/x/"},    {"/x/", false, "/x"},
        {"/x", false, "/x"}, {"/", false, "/"},   {"/x\x7F", false, "/x"},
    };
    for (const auto& c : separators) {
        SCOPED_TRACE(c.path);
        TvStringEx path(c.path);
        fs.SetTrailingSeparator(path, c.present);
        EXPECT_EQ(Str(path), c.result);
    }
}

TEST(TvFileSystemFolders, CreateFolderPath) {
    TempFolder root{"tvfile"};
    // This variable does not get in the way of the namespace alias fs: a name in front of :: is
    // looked up among namespaces and types, so fs::create_directory still means std::filesystem.
    TvFileSystem& fs = TvFileSystem::Get();
    // Makes the first level beforehand, so the call has to pass through an existing folder and
    // then create both b and c.
    fs::create_directory(root / "a");
    ASSERT_EQ(fs.CreateFolderPath((root / "a/b/c").c_str()), kTvOK);
    EXPECT_TRUE(fs.IsDirectory((root / "a/b/c").c_str()));
    // Folders that already exist are no error for CreateFolderPath, and a trailing separator is
    // accepted.
    EXPECT_EQ(fs.CreateFolderPath((root / "a/b/c/").c_str()), kTvOK);
    EXPECT_EQ(fs.CreateFolderPath("relative/path"), kTvFolderErrBadName);
    WriteText(root / "file", "x");
    EXPECT_TRUE(fs.IsFile((root / "file").c_str()));
    EXPECT_FALSE(fs.IsDirectory((root / "file").c_str()));
    // A regular file in the middle of the path cannot serve as a folder and is reported as
    // existing, not as missing.
    EXPECT_EQ(fs.CreateFolderPath((root / "file/sub").c_str()), kTvFolderErrExists);
    // CreateFolder makes one level: a second call for the same name fails, and a missing parent is
    // reported instead of being created.
    EXPECT_EQ(fs.CreateFolder(root.Path().c_str(), "new"), kTvOK);
    EXPECT_EQ(fs.CreateFolder(root.Path().c_str(), "new"), kTvFolderErrExists);
    EXPECT_EQ(fs.CreateFolder((root / "none").c_str(), "x"), kTvFolderErrNotFound);
}

// Collects what a walk reports. The default limit of 1000 is far above the entries in this test's
// tree, so a walk is cancelled when a test lowers it.
struct WalkLog {
    std::vector<std::string> entries;
    std::size_t stopAfter = 1000;
};

// Callback for WalkFolder; context must point to a WalkLog. Logs "folder|name", with a slash after
// directories, and returns false to cancel. The entry is stored before the count is compared, so
// stopAfter = 1 logs one entry and then stops, as 1 < 1 is false.
bool Record(const TvStringEx& folder, const TvStringEx& name, bool isDirectory, void* context) {
    auto* log = static_cast<WalkLog*>(context);
    log->entries.push_back(Str(folder) + "|" + Str(name) + (isDirectory ? "/" : ""));
    return log->entries.size() < log->stopAfter;
}

TEST(TvFileSystemFolders, WalkFolderOrderHiddenAndCancel) {
    TempFolder root{"tvfile"};
    fs::create_directories(root / "b/inner");
    fs::create_directories(root / ".hidden");
    WriteText(root / "c.lang", "");
    WriteText(root / "a.lang", "");
    WriteText(root / ".dot", "");
    WriteText(root / "b/inner/z", "");
    WriteText(root / "b/.secret", "");
    // The link is reported as a directory but not entered. Following it would lead back to the top
    // and the walk would go round in circles.
    fs::create_directory_symlink(root.Path(), root / "b/loop"); // back to the top

    TvFileSystem& tvfs = TvFileSystem::Get();
    TvStringEx top(root.Path().c_str());
    WalkLog flat;
    EXPECT_EQ(tvfs.WalkFolder(top, false, Record, &flat), kTvOK);
    const std::string r = root.Path();
    // Names come out sorted, although c.lang was created before a.lang, and those starting with a
    // dot are left out.
    EXPECT_EQ(flat.entries, (std::vector<std::string>{r + "|a.lang", r + "|b/", r + "|c.lang"}));

    WalkLog deep;
    EXPECT_EQ(tvfs.WalkFolder(top, true, Record, &deep), kTvOK);
    // A folder is reported before its contents, and these come before its next sibling: everything
    // under b stands between b/ and c.lang. Hidden names are skipped at the lower levels too.
    EXPECT_EQ(deep.entries,
              (std::vector<std::string>{r + "|a.lang", r + "|b/", r + "/b|inner/", r + "/b/inner|z",
                                        r + "/b|loop/", r + "|c.lang"}));

    WalkLog cancelFirst;
    cancelFirst.stopAfter = 1;
    EXPECT_EQ(tvfs.WalkFolder(top, true, Record, &cancelFirst), kTvErrCancelled);
    EXPECT_EQ(cancelFirst.entries.size(), 1u);
    // The third entry is inner/, found inside b, so the cancellation starts in a nested folder and
    // has to end the whole walk, not just that level.
    WalkLog cancelNested;
    cancelNested.stopAfter = 3;
    EXPECT_EQ(tvfs.WalkFolder(top, true, Record, &cancelNested), kTvErrCancelled);
    EXPECT_EQ(cancelNested.entries.size(), 3u);

    WalkLog none;
    EXPECT_EQ(tvfs.WalkFolder((root / "missing").c_str(), true, Record, &none),
              kTvFolderErrNotFound);
    EXPECT_TRUE(none.entries.empty());
}

TEST(TvFileSystemFiles, WriteFileAtomically) {
    TempFolder root{"tvfile"};
    TvFileSystem& fs = TvFileSystem::Get();
    std::string target = root / "settings.ini";
    WriteText(target, "old");
    // chmod is not subject to the umask, so the mode is exactly 0640, and the write has to carry
    // it over to the new contents.
    chmod(target.c_str(), 0640);
    ASSERT_EQ(fs.WriteFileAtomically(target.c_str(), "new contents", 12), kTvOK);
    EXPECT_EQ(ReadText(target), "new contents");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // A link is followed, not replaced.
    std::string real = root / "real.ini", link = root / "link.ini";
    WriteText(real, "x");
    fs::create_symlink(real, link);
    // Replacing the link itself would leave a regular file at link.ini and the old "x" in
    // real.ini; the next two checks rule out both.
    ASSERT_EQ(fs.WriteFileAtomically(link.c_str(), "via link", 8), kTvOK);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadText(real), "via link");

    std::string fifo = root / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(fs.WriteFileAtomically(fifo.c_str(), "x", 1), kTvFileErrBadName);
    // The missing parent folder is reported and not created.
    EXPECT_EQ(fs.WriteFileAtomically((root / "none/f").c_str(), "x", 1), kTvFileErrNotFound);

    std::size_t count = 0;
    // rfind(".", 0) can match at index 0 alone, so the comparison adds 1 for a name that begins
    // with a dot. This runs after the failed writes as well, which must not leave anything behind
    // either.
    for (const auto& entry : fs::directory_iterator(root.Path()))
        count += entry.path().filename().string().rfind(".", 0) == 0; // no temporary left over
    EXPECT_EQ(count, 0u);

    std::string bytes;
    EXPECT_EQ(fs.ReadWholeFile(target.c_str(), bytes, 100), kTvOK);
    EXPECT_EQ(bytes, "new contents");
    // The last argument is the largest size accepted. The file has 12 bytes, so a limit of 5 fails
    // instead of returning the first 5.
    EXPECT_EQ(fs.ReadWholeFile(target.c_str(), bytes, 5), kTvFileErrOutOfMemory);
    EXPECT_EQ(fs.ReadWholeFile(fifo.c_str(), bytes, 5), kTvFileErrBadName);
}

// Overrides an environment variable for one scope and restores it at the end. Guards may be nested
// on the same name: they are destroyed in reverse order, so each puts back what it found. The name
// is kept as a pointer and must outlive the guard.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = std::getenv(name);
        // The old value has to be copied before setenv or unsetenv runs, because either may
        // invalidate the pointer from getenv.
        if (old)
            m_old = old;
        // Tells a variable that was unset from one that was set but empty, so the destructor
        // restores the right one of the two.
        m_had = old != nullptr;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_had ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(TvFileSystemFolders, SystemFolders) {
    // Declared before the guards so that it is destroyed after them: HOME is restored before the
    // folder it points to is removed.
    TempFolder home{"tvfile"};
    ScopedEnv homeEnv("HOME", home.Path().c_str());
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv tmp("TMPDIR", "/var/tmp");
    TvFileSystem& fs = TvFileSystem::Get();
    TvStringEx path;

    // The first argument picks the kind of folder: 0 temporary, 1 settings, 2 documents, 3 data.
    // For kind 0 the second picks between TMPDIR and the fixed /tmp; for the others, 1 asks for
    // the folder of all users.
    ASSERT_EQ(fs.GetSystemFolder(0, 0, path), kTvOK);
    EXPECT_EQ(Str(path), "/var/tmp");
    ASSERT_EQ(fs.GetSystemFolder(0, 1, path), kTvOK);
    EXPECT_EQ(Str(path), "/tmp");
    EXPECT_EQ(fs.GetSystemFolder(0, 2, path), kTvErrGeneral);
    EXPECT_EQ(fs.GetSystemFolder(4, 0, path), -1);

    ASSERT_EQ(fs.GetSystemFolder(3, 0, path), kTvOK);
    EXPECT_EQ(Str(path), home / ".local/share");
    EXPECT_TRUE(fs::is_directory(home / ".local/share"));
    {
        // Lasts to the end of the block, so the call after it runs with the variable unset again.
        // setenv copies the value, so the temporary path may go.
        ScopedEnv xdg("XDG_DATA_HOME", (home / "data").c_str());
        ASSERT_EQ(fs.GetSystemFolder(3, 0, path), kTvOK);
        EXPECT_EQ(Str(path), home / "data");
    }
    EXPECT_NE(fs.GetSystemFolder(3, 1, path), kTvOK); // there is no all-users backup folder

    ASSERT_EQ(fs.GetSystemFolder(1, 0, path), kTvOK);
    EXPECT_EQ(Str(path), home / ".config");
    EXPECT_TRUE(fs::is_directory(home / ".config")); // created
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (home / "cfg").c_str());
        ASSERT_EQ(fs.GetSystemFolder(1, 0, path), kTvOK);
        EXPECT_EQ(Str(path), home / "cfg");
        // A second guard on the same variable: it is destroyed first and puts back cfg, then the
        // outer one removes the variable.
        ScopedEnv relative("XDG_CONFIG_HOME", "not/absolute"); // ignored, as the XDG rules say
        ASSERT_EQ(fs.GetSystemFolder(1, 0, path), kTvOK);
        EXPECT_EQ(Str(path), home / ".config");
    }

    ASSERT_EQ(fs.GetSystemFolder(2, 0, path), kTvOK);
    EXPECT_EQ(Str(path), home / "Documents");
    // The .config folder exists because an earlier GetSystemFolder call created it. The next call
    // must see the new file, expand $HOME, keep the space in the name and pass over the comment
    // and the desktop line.
    WriteText(home / ".config/user-dirs.dirs", "# written by hand\n"
                                               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                               "XDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n");
    ASSERT_EQ(fs.GetSystemFolder(2, 0, path), kTvOK);
    EXPECT_EQ(Str(path), home / "My Papers");
    EXPECT_TRUE(fs::is_directory(home / "My Papers"));

    fs.SetAllUsersDataFolder((home / "share").c_str());
    ASSERT_EQ(fs.GetSystemFolder(1, 1, path), kTvOK);
    EXPECT_EQ(Str(path), home / "share");
    // Drops the folder set above, so the shared instance does not keep a path into a temporary
    // folder that is about to vanish.
    fs.SetAllUsersDataFolder("");
    ASSERT_EQ(fs.GetSystemFolder(1, 1, path), kTvOK);
    EXPECT_EQ(Str(path).substr(Str(path).rfind('/')), "/share");
    // The exact path is checked when the running program lies in the build tree: /proc/self/exe
    // links to it, and rfind with position 0 tests for the prefix.
    if (fs::exists(std::string(QST_BINARY_DIR) + "/CMakeCache.txt") &&
        fs::read_symlink("/proc/self/exe").string().rfind(QST_BINARY_DIR, 0) == 0) {
        EXPECT_EQ(Str(path), std::string(QST_BINARY_DIR) + "/share"); // a build tree runs in place
    }
}

} // namespace
