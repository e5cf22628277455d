// The 218-byte patch layout, and reading and writing it as a file: the bytes on disk, what a
// damaged file is, and that a save keeps a longer file's tail and never tears the old file.
#include "device/QSTPatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "common/TempFolder.h"
#include "device/ControllerModel.h"
#include "device/QSTDeviceStatus.h"
#include "support/TvFileStatus.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Gives each slot its own control number and field values that vary with the slot, so that a
// swapped field or a misplaced record changes the bytes. For slot 2 the seed is 0x16 (22): type 2,
// step 2, switch mode 3, selector 2, channel 6 and data 16 17 18 69 in hex.
ControllerSettings VariedSettings() {
    ControllerSettings s;
    for (std::uint8_t i = 0; i < kControllerSettingsCount; ++i) {
        const auto seed = static_cast<std::uint8_t>(0x10 + 3 * i);
        s[i] = ControlRecord{i,
                             static_cast<std::uint8_t>(i % 6),
                             static_cast<std::uint8_t>(seed % 4),
                             static_cast<std::uint8_t>(1 + seed % 4),
                             static_cast<std::uint8_t>(seed % 5),
                             static_cast<std::uint8_t>(seed % 16),
                             {seed, static_cast<std::uint8_t>(seed + 1),
                              static_cast<std::uint8_t>(seed + 2),
                              static_cast<std::uint8_t>(seed ^ 0x7F)}};
    }
    return s;
}

// Copies the fixed-size image into a vector, which the tests can then cut short or lengthen.
Bytes ImageBytes(const ControllerSettings& s, std::uint32_t identity = kNoDeviceIdentity) {
    const QSTPatch::Image image = QSTPatch::Build(s, identity, 0, 0x01030000);
    return Bytes(image.begin(), image.end());
}

TEST(QSTPatch, BuildLaysOutHeaderAndRecords) {
    const QSTPatch::Image image =
        QSTPatch::Build(VariedSettings(), 0x00110001, 0x01020300, 0x01030061);
    // The identity and device version are stored high byte first, but the program version low byte
    // first: 0x01030061 becomes 61 00 03 01.
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 16),
              (Bytes{'Q', 'S', 'T', 'P', 0x00, 0x11, 0x00, 0x01, 0x01, 0x02, 0x03, 0x00, 0x61, 0x00,
                     0x03, 0x01}));
    // Zero bytes fill the header up to offset 48. Seventeen records of ten bytes follow, which
    // ends the image at 48 + 170 = 218.
    EXPECT_EQ(Bytes(image.begin() + 16, image.begin() + 48), Bytes(32, 0));
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i) {
        SCOPED_TRACE(i);
        const auto expected = RecordToBytes(VariedSettings()[i]);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin() + 48 + 10 * i));
    }
}

TEST(QSTPatch, ParseReadsBackWhatBuildWrote) {
    Bytes bytes = ImageBytes(VariedSettings(), 0x00110002);
    bytes.resize(300, 0xEE); // a longer file's tail is never looked at
    QSTPatch::Contents contents;
    ASSERT_EQ(QSTPatch::Parse(bytes.data(), bytes.size(), contents), kTvOK);
    EXPECT_EQ(contents.identity, 0x00110002u);
    EXPECT_EQ(contents.deviceVersion, 0u);
    EXPECT_EQ(contents.programVersion, 0x01030000u);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        EXPECT_TRUE(RecordsEqual(contents.records[i], VariedSettings()[i])) << i;
}

// A short file used to load as far as it went, storing zero records as control 0.
TEST(QSTPatch, ParseRefusesForeignAndDamagedFiles) {
    const Bytes good = ImageBytes(VariedSettings());
    Bytes wrongMagic = good;
    // Only the case of one letter changes, so the magic has to match exactly.
    wrongMagic[3] = 'p';
    struct Case {
        const char* name;
        Bytes bytes;
        TvStatus status;
    };
    // The magic is judged before the length: fewer than four bytes or a wrong magic is no patch at
    // all, while a right magic with less than 218 bytes is truncated. The cut at 48 + 14 leaves
    // one whole record and four bytes of the next, and is refused all the same.
    const Case cases[] = {
        {"empty", {}, kQSTErrNotAPatch},
        {"shorter than the magic", {'Q', 'S', 'T'}, kQSTErrNotAPatch},
        {"wrong magic", wrongMagic, kQSTErrNotAPatch},
        {"magic only", Bytes(good.begin(), good.begin() + 4), kQSTErrPatchTruncated},
        {"ends in the header", Bytes(good.begin(), good.begin() + 30), kQSTErrPatchTruncated},
        {"ends in a record", Bytes(good.begin(), good.begin() + 48 + 14), kQSTErrPatchTruncated},
        {"one byte short", Bytes(good.begin(), good.end() - 1), kQSTErrPatchTruncated},
        {"whole", good, kTvOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSTPatch::Contents contents;
        EXPECT_EQ(QSTPatch::Parse(c.bytes.data(), c.bytes.size(), contents), c.status);
    }
}

// Gives each test its own fixture object, with a temporary folder and helpers that read and write
// raw bytes without going through QSTPatch, so the files on disk are checked independently.
class QSTPatchFiles : public testing::Test {
protected:
    fs::path PathOf(const char* name) const { return m_dir / name; }
    static TvStringEx Str(const fs::path& p) { return TvStringEx(p.string().c_str()); }
    static Bytes ReadAll(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteAll(const fs::path& path, const Bytes& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    const TempFolder m_temp{"qst-patchfile"};
    // Members are initialised in declaration order, so this must stay below m_temp, whose path it
    // takes.
    const fs::path m_dir = m_temp.Path();
};

TEST_F(QSTPatchFiles, ReadTellsMissingUnopenableAndDamagedApart) {
    // Nothing has the other end of this pipe open, so a plain blocking open for reading would hang
    // the test.
    ASSERT_EQ(mkfifo(PathOf("pipe.qst").c_str(), 0600), 0);
    fs::create_directory(PathOf("folder.qst"));
    const Bytes good = ImageBytes(VariedSettings());
    WriteAll(PathOf("short.qst"), Bytes(good.begin(), good.begin() + 100));
    WriteAll(PathOf("good.qst"), good);
    struct Case {
        const char* name;
        fs::path path;
        TvStatus status;
    };
    const Case cases[] = {
        {"missing", PathOf("none.qst"), kTvFileErrNotFound},
        {"a folder", PathOf("folder.qst"), kTvFileErrIsFolder}, // was "not found"
        {"a fifo", PathOf("pipe.qst"), kTvFileErrBadName},
        {"short", PathOf("short.qst"), kQSTErrPatchTruncated},
        {"good", PathOf("good.qst"), kTvOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSTPatch::Contents contents;
        const TvStatus status = QSTPatch::Read(Str(c.path), contents);
        // For the pipe any negative status will do; kTvFileErrBadName in its row only selects this
        // branch.
        if (c.status == kTvFileErrBadName)
            EXPECT_LT(status, 0); // never blocks on the pipe
        else
            EXPECT_EQ(status, c.status);
    }
}

TEST_F(QSTPatchFiles, WriteKeepsALongerFilesTailAndItsMode) {
    const fs::path path = PathOf("long.qst");
    // The pattern makes the old tail recognisable: byte 218 holds 218 * 7 = 1526, which wraps to
    // 246.
    Bytes old(300);
    for (std::size_t i = 0; i < old.size(); ++i)
        old[i] = static_cast<std::uint8_t>(i * 7);
    WriteAll(path, old);
    // Must follow WriteAll, since the file has to exist before its mode can be set.
    chmod(path.c_str(), 0640);
    const QSTPatch::Image image = QSTPatch::Build(VariedSettings(), kNoDeviceIdentity, 0, 0);
    ASSERT_EQ(QSTPatch::Write(Str(path), image, {}), kTvOK);
    const Bytes now = ReadAll(path);
    ASSERT_EQ(now.size(), 300u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), now.begin()));
    // The image ends at 218, so the remaining 82 bytes must still be the old ones.
    EXPECT_TRUE(std::equal(old.begin() + 218, old.end(), now.begin() + 218));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(QSTPatchFiles, WriteRefusesTargetsThatAreNoPatchFileAndKeepsTheOldOne) {
    const fs::path existing = PathOf("kept.qst");
    const Bytes old = ImageBytes(ControllerSettings{});
    WriteAll(existing, old);
    ASSERT_EQ(mkfifo(PathOf("pipe.qst").c_str(), 0600), 0);
    fs::create_directory(PathOf("folder.qst"));
    const fs::path huge = PathOf("huge.qst");
    WriteAll(huge, {});
    fs::resize_file(huge, QSTPatch::kMaxExistingFileSize + 1); // sparse: costs no disk
    // Reports a full disk without touching the target, so the write error path can be tested on an
    // ordinary patch file.
    const auto failing = [](const TvStringEx&, const void*, std::size_t) {
        return kTvFileErrDiskFull;
    };
    struct Case {
        const char* name;
        fs::path path;
        bool failWrite;
    };
    const Case cases[] = {
        {"no path", fs::path(), false},
        {"folder missing", PathOf("gone") / "x.qst", false},
        {"a folder", PathOf("folder.qst"), false},
        {"a fifo", PathOf("pipe.qst"), false},
        {"far larger than a patch", huge, false},
        {"write fails", existing, true},
    };
    const QSTPatch::Image image = QSTPatch::Build(VariedSettings(), kNoDeviceIdentity, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both arms are wrapped because the conditional operator needs one common type; an empty
        // function leaves the writing to QSTPatch itself.
        EXPECT_LT(QSTPatch::Write(Str(c.path), image,
                                  c.failWrite ? QSTPatch::WriteFunction(failing)
                                              : QSTPatch::WriteFunction()),
                  0);
        // Checked after each case, not just the last, so damage is traced to the case that caused
        // it; the missing folder must not be created either.
        EXPECT_EQ(ReadAll(existing), old);
        EXPECT_EQ(fs::file_size(huge), QSTPatch::kMaxExistingFileSize + 1);
        EXPECT_FALSE(fs::exists(PathOf("gone")));
    }
}

} // namespace
