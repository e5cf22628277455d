// Saving and loading ".qst" patches: the bytes on disk, what a load changes and shows and
// sends, and that every failure leaves the document, the old file and the lists as they were.
#include "app/QSTUtilityPatchFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "app/IQSTUtilityPatchDevice.h"
#include "app/IQSTUtilityPatchView.h"
#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityPatchDeviceLink.h"
#include "device/ControllerModel.h"
#include "device/QSTSysEx.h"
#include "device/QSTUtilityMIDIController.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySimulatorLoopback.h"
#include "midi/TvMIDISys.h"
#include "midi/loopback/TvMIDISys_Loopback.h"
#include "support/TvFileStatus.h"
#include "support/TvFileSystem.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Patch = QSTUtilityPatchFile;

// One captured call to ShowPatchError. The text is copied into a std::string, so it can still be
// compared after the caller's pointer is gone.
struct ShownError {
    std::uint32_t group;
    std::uint32_t entry;
    std::string text;
};

// Rows exist only for the controls of one model, as in the editor.
class RecordingView : public IQSTUtilityPatchView {
public:
    void ShowPatchError(std::uint32_t group, std::uint32_t entry, const char* text) override {
        errors.push_back({group, entry, text});
    }
    // A record whose control has no row in the current model is dropped, so refreshed counts
    // visible rows rather than calls. A load that walks 17 records can therefore leave fewer than
    // 17 entries here.
    void RefreshRow(const ControlRecord& record) override {
        for (const ControlDescriptor& row : ControlsOfModel(model))
            if (row.control == record.control)
                refreshed.push_back(record);
    }
    void UpdateTitle(bool modifiedMark) override { titles.push_back(modifiedMark); }
    void AddRecentPatch(const TvStringEx& path) override { recent.push_back(path.CStr()); }

    // Resetting the view with RecordingView() also brings back this default, so a test that needs
    // another model must set it after the reset.
    ControllerModel model = kModelDravik;
    std::vector<ShownError> errors;
    std::vector<ControlRecord> refreshed;
    std::vector<bool> titles;
    std::vector<std::string> recent;
};

// Stands in for the connected controller. With selected empty it reports that no device is there
// and leaves the caller's record untouched; sent keeps a full copy of the settings from each bulk
// send, in order.
class FakeDevice : public IQSTUtilityPatchDevice {
public:
    bool GetSelectedDevice(_TvMIDI_DEVICE& record) override {
        if (selected)
            record = *selected;
        return selected.has_value();
    }
    void SendAllControls(const ControllerSettings& settings) override { sent.push_back(settings); }

    std::optional<_TvMIDI_DEVICE> selected;
    std::vector<ControllerSettings> sent;
};

// A file that cannot be opened reads as an empty vector, not as an error, so tests check the size
// before they index into the result.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Truncation matters where a test reuses one name: without it a shorter image would keep the end
// of the longer one before it. The stream closes on return, so the bytes are in the file before
// the next load opens it.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Derives every field but control and type from the seed, keeping step in 0-3, switchMode in 1-4,
// selector in 0-4 and channel in 0-15. Seed 0x21 (33) gives step 1, switchMode 2, selector 3,
// channel 1 and data 21 22 23 5E in hex. The control is not checked, which lets tests build
// records for controls that do not exist.
ControlRecord Record(std::uint8_t control, std::uint8_t type, std::uint8_t seed) {
    ControlRecord r;
    r.control = control;
    r.type = type;
    r.step = seed % 4;
    r.switchMode = 1 + seed % 4;
    r.selector = seed % 5;
    r.channel = seed % 16;
    r.data = {seed, static_cast<std::uint8_t>(seed + 1), static_cast<std::uint8_t>(seed + 2),
              static_cast<std::uint8_t>(seed ^ 0x7F)};
    return r;
}

// Slot i holds control i with seed 0x10 + 3 * i, so seeds run from 0x10 to 0x40 and no two slots
// match; a swapped or shifted record shows up in a comparison. The data bytes all stay below 0x80,
// the range a MIDI data byte can carry.
ControllerSettings VariedSettings() {
    ControllerSettings s;
    for (std::uint8_t i = 0; i < kControllerSettingsCount; ++i)
        s[i] = Record(i, i % 6, static_cast<std::uint8_t>(0x10 + 3 * i));
    return s;
}

std::vector<ControlRecord> VariedRecords() {
    const ControllerSettings s = VariedSettings();
    return {s.records.begin(), s.records.end()};
}

bool SameSettings(const ControllerSettings& a, const ControllerSettings& b) {
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        if (!RecordsEqual(a[i], b[i]))
            return false;
    return true;
}

// A patch image with the given records at offset 48 (records may be fewer or more than 17).
Bytes PatchBytes(const std::vector<ControlRecord>& records, std::uint32_t identity = 0x00110002) {
    // The settings stay at their defaults because only the header of the built image is kept. The
    // given records then follow it, making 48 + 10 * n bytes; an empty list yields the bare
    // header.
    ControllerSettings s;
    Patch::Image image = Patch::BuildImage(s, identity, 0x01030000, Patch::ProgramVersion());
    Bytes bytes(image.begin(), image.begin() + Patch::kRecordsOffset);
    for (const ControlRecord& r : records) {
        const auto b = RecordToBytes(r);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

// Gives each test its own directory and a patch object wired to a real shell, a recording view and
// a fake device. The directory name joins process id and test name, so tests running in parallel
// processes do not share files.
class PatchFileTest : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("qst-patch-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left, since tests here
        // count directory entries and expect some paths to be missing.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path PathOf(const char* name) const { return m_dir / name; }
    TvStringEx Str(const fs::path& p) const { return TvStringEx(p.string().c_str()); }

    // SavePatch takes no path and writes to the shell's current one, so the path has to be set
    // first. That changes the document, which is why the failure tests set the path themselves
    // before taking their snapshot.
    TvStatus Save(const fs::path& path) {
        m_shell.SetCurrentPatchPath(Str(path));
        return m_patch.SavePatch();
    }
    TvStatus Load(const fs::path& path) { return m_patch.LoadPatch(Str(path)); }

    // Everything a failed operation must leave alone.
    struct Document {
        ControllerSettings settings;
        std::string path;
        bool modified;
    };
    // Copies the path into a std::string, so later changes in the shell cannot alter the values
    // being compared.
    Document Snapshot() {
        return {m_shell.Settings().Snapshot(), m_shell.GetCurrentPatchPath().CStr(),
                m_shell.IsModified()};
    }
    // Expects a view that was reset just before the operation and a device that has been sent
    // nothing during the whole test. The ASSERT leaves only this helper, not the calling test, so
    // callers check that errors is not empty before they read its first element.
    void ExpectUnchanged(const Document& before, std::uint32_t entry) {
        ASSERT_EQ(m_view.errors.size(), 1u);
        EXPECT_EQ(m_view.errors[0].group, TvFourCC("DIAL"));
        EXPECT_EQ(m_view.errors[0].entry, entry);
        EXPECT_TRUE(SameSettings(m_shell.Settings().Snapshot(), before.settings));
        EXPECT_EQ(m_shell.GetCurrentPatchPath().CStr(), before.path);
        EXPECT_EQ(m_shell.IsModified(), before.modified);
        EXPECT_TRUE(m_view.recent.empty());
        EXPECT_TRUE(m_view.titles.empty());
        EXPECT_TRUE(m_view.refreshed.empty());
        EXPECT_TRUE(m_device.sent.empty());
    }

    fs::path m_dir;
    QSTUtilityAppShell m_shell;
    RecordingView m_view;
    FakeDevice m_device;
    // Declared last because it is built from the three members above, and members are constructed
    // in declaration order. It stays bound to m_view itself, so tests reset the view by assigning
    // to it.
    Patch m_patch{m_shell, m_view, &m_device};
};

// With no device selected the identity is stored as FF FF FF FF and the controller version as
// zero. The program version is stored low byte first: 0x01030061 becomes 61 00 03 01.
TEST_F(PatchFileTest, SaveWithoutControllerWritesTheLayoutAndCleansTheDocument) {
    m_shell.Settings().Assign(VariedSettings());
    m_shell.SetModified(true);
    m_patch.SetProgramVersion(0x01030061);
    const fs::path path = PathOf("set.qst");
    ASSERT_EQ(Save(path), kTvOK);

    const Bytes bytes = ReadFile(path);
    // 48 header bytes plus 17 records of 10 bytes each make 218.
    ASSERT_EQ(bytes.size(), 218u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16),
              (Bytes{'Q', 'S', 'T', 'P', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0x61, 0, 0x03, 0x01}));
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.begin() + 48), Bytes(32, 0));
    for (std::size_t i = 0; i < 17; ++i) {
        const auto expected = RecordToBytes(VariedSettings()[i]);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 48 + 10 * i))
            << "record " << i;
    }
    EXPECT_FALSE(m_shell.IsModified());
    EXPECT_EQ(m_view.titles, std::vector<bool>{false});
    EXPECT_EQ(m_view.recent, std::vector<std::string>{path.string()});
    EXPECT_TRUE(m_view.errors.empty());
    EXPECT_TRUE(m_device.sent.empty()); // saving sends nothing
}

// Unlike the program version, the identity and controller version are stored high byte first:
// 0x01020300 becomes 01 02 03 00 at offsets 8 to 11.
TEST_F(PatchFileTest, SaveRecordsTheConnectedControllersIdentityAndVersion) {
    _TvMIDI_DEVICE pellor;
    pellor.identity = kIdentityPellor;
    pellor.version = 0x01020300;
    m_device.selected = pellor;
    const fs::path path = PathOf("pellor.qst");
    ASSERT_EQ(Save(path), kTvOK);
    const Bytes bytes = ReadFile(path);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 12),
              (Bytes{0x00, 0x11, 0x00, 0x01, 0x01, 0x02, 0x03, 0x00}));
}

TEST_F(PatchFileTest, SaveThenLoadRoundTripsAndSendsTheBulkWrite) {
    const ControllerSettings saved = VariedSettings();
    m_shell.Settings().Assign(saved);
    const fs::path path = PathOf("round.qst");
    ASSERT_EQ(Save(path), kTvOK);

    // Settings, path and modified mark are all moved away from the saved state, so each later
    // check can pass only if the load put the value back. The fresh view drops the title and
    // recent entry the save produced.
    m_shell.Settings().Clear();
    m_shell.SetCurrentPatchPath("elsewhere.qst");
    m_shell.SetModified(true);
    m_view = RecordingView();
    ASSERT_EQ(Load(path), kTvOK);

    EXPECT_TRUE(SameSettings(m_shell.Settings().Snapshot(), saved));
    ASSERT_EQ(m_device.sent.size(), 1u);
    EXPECT_TRUE(SameSettings(m_device.sent[0], saved));
    EXPECT_EQ(m_view.refreshed.size(), 17u);
    EXPECT_STREQ(m_shell.GetCurrentPatchPath().CStr(), path.string().c_str());
    EXPECT_FALSE(m_shell.IsModified());
    EXPECT_EQ(m_view.titles, std::vector<bool>{false});
    EXPECT_EQ(m_view.recent, std::vector<std::string>{path.string()});
}

// A load must not be skipped when the file equals the settings already in memory, because the
// controller may hold something else. The save sends nothing, so the single send comes from the
// load.
TEST_F(PatchFileTest, LoadingTheCurrentSettingsStillSendsAndCleans) {
    m_shell.Settings().Assign(VariedSettings());
    const fs::path path = PathOf("same.qst");
    ASSERT_EQ(Save(path), kTvOK);
    m_shell.SetModified(true);
    ASSERT_EQ(Load(path), kTvOK);
    EXPECT_EQ(m_device.sent.size(), 1u);
    EXPECT_FALSE(m_shell.IsModified());
}

// The reader looks only at the magic and the records.
TEST_F(PatchFileTest, HeaderFieldsAfterTheMagicAreNotRead) {
    // The identity fills bytes 4 to 7 and the loop overwrites bytes 8 to 47, for example byte 8
    // with 0xAD. Only the magic and the records keep meaningful values.
    Bytes bytes = PatchBytes(VariedRecords(), 0xDEADBEEF);
    for (std::size_t i = 8; i < 48; ++i)
        bytes[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    const fs::path path = PathOf("garbage.qst");
    WriteFile(path, bytes);
    ASSERT_EQ(Load(path), kTvOK);
    EXPECT_TRUE(SameSettings(m_shell.Settings().Snapshot(), VariedSettings()));
}

TEST_F(PatchFileTest, RecordsOfUnknownControlsAreSkippedAndTheRestLoad) {
    std::vector<ControlRecord> records = VariedRecords();
    // 17 is the first number past the last valid control, 16, and 200 is far beyond it, so both
    // the edge and a distant value are covered.
    records[3] = Record(17, kMsgMidiCC, 0x55); // slots 3 and 4 keep their old values
    records[4] = Record(200, 1, 0x66);
    const fs::path path = PathOf("stray.qst");
    WriteFile(path, PatchBytes(records));
    const ControllerSettings before = m_shell.Settings().Snapshot();
    ASSERT_EQ(Load(path), kTvOK);
    for (std::size_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(RecordsEqual(m_shell.Settings().Record(i),
                                 i == 3 || i == 4 ? before[i] : VariedSettings()[i]));
    }
    for (const ControlRecord& r : m_view.refreshed)
        EXPECT_LT(r.control, 17); // no row shows the strays
    // 17 records less the two strays.
    EXPECT_EQ(m_view.refreshed.size(), 15u);
}

// A short file loads as far as it goes; bytes a cut-off record lacks keep the buffer's earlier
// contents, which start as zero rather than whatever memory held.
TEST_F(PatchFileTest, ShortFilesLoadWhatTheyHold) {
    const ControlRecord r5 = Record(5, kMsgMidiCC, 0x21);
    const ControlRecord r9 = Record(9, kMsgMackie, 0x42);
    const Bytes full = PatchBytes({r5, r9});

    // The second read finds 4 bytes of r9; the rest of the buffer stays from r5.
    auto buffer = RecordToBytes(r5);
    // Builds the expected mix by hand: bytes 0 to 3 come from r9 and bytes 4 to 9 remain from r5.
    // The temporary array lives until the end of the statement, so its iterator is still valid
    // during the copy.
    std::copy_n(RecordToBytes(r9).begin(), 4, buffer.begin());
    const ControlRecord r9Half = RecordFromBytes(buffer.data());
    // The first read finds 3 bytes; the rest of the buffer is still zero.
    buffer = {};
    std::copy_n(RecordToBytes(r5).begin(), 3, buffer.begin());
    const ControlRecord zeroTail = RecordFromBytes(buffer.data());

    struct Case {
        const char* name;
        std::size_t length;
        std::vector<ControlRecord> stored; // what the slots they name must hold afterwards
    };
    // Lengths count from the start of the file. 48 + 14 covers all 10 bytes of r5 and 4 of r9,
    // while 4 and 30 end before any record, so the untouched zero buffer is decoded and lands in
    // slot 0.
    const Case cases[] = {
        {"magic only", 4, {ControlRecord{}}},
        {"ends inside the header", 30, {ControlRecord{}}},
        {"ends inside the first record", 48 + 3, {zeroTail}},
        {"ends inside the second record", 48 + 14, {r5, r9Half}},
        {"two whole records", 48 + 20, {r5, r9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refills every slot, since the previous case overwrote some of them and the final loop
        // compares the rest with these values.
        m_shell.Settings().Assign(VariedSettings());
        m_view = RecordingView();
        const fs::path path = PathOf("short.qst");
        WriteFile(path, Bytes(full.begin(), full.begin() + c.length));
        ASSERT_EQ(Load(path), kTvOK);
        for (const ControlRecord& r : c.stored)
            EXPECT_TRUE(RecordsEqual(m_shell.Settings().Record(r.control), r)) << int(r.control);
        // The loop ran 17 times, repeating the last buffer contents.
        EXPECT_EQ(m_view.refreshed.size(), 17u);
        // Slots 0, 5 and 9 are the ones the cases write to. With two whole records, for instance,
        // the first pass stores control 5 and the other 16 passes store control 9, leaving the
        // remaining slots alone.
        for (std::size_t i = 0; i < 17; ++i)
            if (i != 0 && i != 5 && i != 9) {
                EXPECT_TRUE(RecordsEqual(m_shell.Settings().Record(i), VariedSettings()[i])) << i;
            }
    }
}

TEST_F(PatchFileTest, SavingOverALongerFileKeepsItsTail) {
    const fs::path path = PathOf("long.qst");
    Bytes old(300);
    // Neighbouring bytes differ, so a tail that moved would not compare equal. Byte 218, the first
    // one past the image, is 1526 modulo 256, or 0xF6.
    for (std::size_t i = 0; i < old.size(); ++i)
        old[i] = static_cast<std::uint8_t>(i * 7);
    WriteFile(path, old);
    // Set explicitly because the mode of a newly created file depends on the umask. A save that
    // swaps in a new file has to carry this mode over to pass the permission check below.
    chmod(path.c_str(), 0640);
    m_shell.Settings().Assign(VariedSettings());
    ASSERT_EQ(Save(path), kTvOK);

    const Bytes now = ReadFile(path);
    ASSERT_EQ(now.size(), 300u);
    const Patch::Image image =
        Patch::BuildImage(VariedSettings(), kNoDeviceIdentity, 0, Patch::ProgramVersion());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), now.begin()));
    EXPECT_TRUE(std::equal(old.begin() + 218, old.end(), now.begin() + 218));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // And the tail is never read back.
    m_shell.Settings().Clear();
    ASSERT_EQ(Load(path), kTvOK);
    EXPECT_TRUE(SameSettings(m_shell.Settings().Snapshot(), VariedSettings()));
}

// Each failure shows its message and changes neither the document nor the lists.
TEST_F(PatchFileTest, LoadFailuresShowTheirMessageAndChangeNothing) {
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would hang
    // the test instead of returning an error.
    const fs::path fifo = PathOf("pipe.qst");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(PathOf("folder.qst"));
    WriteFile(PathOf("empty.qst"), {});
    WriteFile(PathOf("three.qst"), {'Q', 'S', 'T'});
    Bytes wrongMagic = PatchBytes({Record(1, 1, 1)});
    // One letter in the wrong case is the only difference from a loadable image, so the rejection
    // can come only from the magic.
    wrongMagic[3] = 'p';
    WriteFile(PathOf("wrong.qst"), wrongMagic);

    struct Case {
        const char* name;
        fs::path path;
        std::uint32_t entry;
        const char* text;
    };
    const Case cases[] = {
        {"missing", PathOf("none.qst"), TvFourCC("NOFL"),
         "The path file you are attempting to open does not exist."},
        {"folder", PathOf("folder.qst"), TvFourCC("NOFL"),
         "The path file you are attempting to open does not exist."},
        {"fifo", fifo, TvFourCC("OPNe"), "There was an error opening the patch file."},
        {"empty", PathOf("empty.qst"), TvFourCC("BADP"),
         "The file you are attempting to open does not appear to be a valid patch."},
        {"shorter than the magic", PathOf("three.qst"), TvFourCC("BADP"),
         "The file you are attempting to open does not appear to be a valid patch."},
        {"wrong magic", PathOf("wrong.qst"), TvFourCC("BADP"),
         "The file you are attempting to open does not appear to be a valid patch."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document starts with varied settings, a path and the modified mark set, so a failed
        // load that cleared or replaced one of them would be noticed. The snapshot must come after
        // this setup.
        m_shell.Settings().Assign(VariedSettings());
        m_shell.SetCurrentPatchPath("current.qst");
        m_shell.SetModified(true);
        m_view = RecordingView();
        const Document before = Snapshot();
        EXPECT_LT(Load(c.path), 0);
        ExpectUnchanged(before, c.entry);
        if (!m_view.errors.empty()) {
            EXPECT_EQ(m_view.errors[0].text, c.text);
        }
    }
}

TEST_F(PatchFileTest, SaveFailuresKeepTheOldFileAndTheDocument) {
    const fs::path existing = PathOf("kept.qst");
    const Bytes old = PatchBytes({Record(2, 3, 9)});
    WriteFile(existing, old);
    const fs::path fifo = PathOf("pipe.qst");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(PathOf("folder.qst"));
    const fs::path huge = PathOf("huge.qst");
    // resize_file needs an existing file, so an empty one is created first. The new size is one
    // byte over the limit, the smallest that must be refused.
    WriteFile(huge, {});
    fs::resize_file(huge, Patch::kMaxExistingFileSize + 1); // sparse: costs no disk

    struct Case {
        const char* name;
        fs::path path;
        bool failWrite;
    };
    const Case cases[] = {
        {"no path", fs::path(), false},
        {"folder missing", PathOf("gone") / "x.qst", false},
        {"a folder", PathOf("folder.qst"), false},
        {"a fifo", fifo, false},
        {"far larger than a patch", huge, false},
        {"write fails", existing, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_shell.Settings().Assign(VariedSettings());
        m_shell.SetModified(true);
        m_shell.SetCurrentPatchPath(Str(c.path));
        m_view = RecordingView();
        // The replacement stays installed in m_patch, so the case that uses it must remain last in
        // the table; the cases before it go through the normal write.
        if (c.failWrite)
            m_patch.SetWriteFunction(
                [](const TvStringEx&, const void*, std::size_t) { return kTvFileErrDiskFull; });
        const Document before = Snapshot();
        EXPECT_LT(m_patch.SavePatch(), 0);
        ExpectUnchanged(before, TvFourCC("SAVe"));
        if (!m_view.errors.empty()) {
            EXPECT_EQ(m_view.errors[0].text, "There was an error saving the patch file.");
        }
        // Checked after every case, not just the one that targets this file, so a save that strays
        // to another path is caught too. The missing folder must not be created either.
        EXPECT_EQ(ReadFile(existing), old);
        EXPECT_EQ(fs::file_size(huge), Patch::kMaxExistingFileSize + 1);
        EXPECT_FALSE(fs::exists(PathOf("gone")));
    }
}

// A real failed write: a file-size limit makes the kernel refuse bytes past 100, as a full
// disk would, for root too. The old file survives whole and no temporary file is left.
TEST_F(PatchFileTest, AWriteTheSystemRefusesLeavesTheOldFile) {
    const fs::path path = PathOf("full.qst");
    const Bytes old = PatchBytes({Record(7, 1, 3)});
    WriteFile(path, old);
    m_shell.Settings().Assign(VariedSettings());
    m_shell.SetCurrentPatchPath(Str(path));
    m_shell.SetModified(true);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns an
    // error that SavePatch can report.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so even an unprivileged
    // process can raise the soft one again. The 218-byte image crosses 100, while the old 58-byte
    // file lies below it.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The status is kept and checked only after the limit and handler are restored, so that no
    // check returns early or writes output while the limit is in force.
    const TvStatus status = m_patch.SavePatch();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_LT(status, 0);
    ASSERT_EQ(m_view.errors.size(), 1u);
    EXPECT_EQ(m_view.errors[0].entry, TvFourCC("SAVe"));
    EXPECT_TRUE(m_shell.IsModified());
    EXPECT_TRUE(m_view.recent.empty());
    EXPECT_EQ(ReadFile(path), old);
    // The old file is the only entry expected; a leftover temporary file would make the count two.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

// The real connection, on loopback ports with a simulated controller behind them.
class ControllerRig {
public:
    // The order matters: the loopback system must exist before the simulator is attached to it,
    // and the simulator must be attached before ScanPorts can find it. Failures are only recorded,
    // because a constructor cannot use ASSERT, so the test confirms that a device is present.
    explicit ControllerRig(ControllerModel model) : simulator(model) {
        TvMIDISysStartup();
        TvMIDISysSetPreferredKind(kTvMIDISysLoopback);
        m_system = TvMIDISysAcquire(kTvMIDISysLoopback);
        m_plumbing = std::make_unique<QSTUtilitySimulatorLoopback>(
            *TvMIDISys_Loopback::FromSystem(m_system), simulator);
        EXPECT_EQ(m_plumbing->Attach(), kTvOK);
        QSTUtilityMIDIController::Timing timing;
        timing.discoverMs = 150;
        timing.replyWaitMs = 100;
        timing.sendTimeoutMs = 300;
        connection.SetTiming(timing);
        EXPECT_EQ(connection.Init(&shell), kTvOK);
        EXPECT_EQ(connection.ScanPorts(), kTvOK);
    }
    // Takes things down in reverse: the connection lets go of its ports first, then the plumbing
    // that uses the loopback system is destroyed, and only then is the system released and shut
    // down.
    ~ControllerRig() {
        connection.Disconnect();
        m_plumbing.reset();
        TvMIDISysRelease(m_system);
        TvMIDISysShutdown();
    }

    // The bulk writes the controller received.
    std::vector<Bytes> BulkWrites() const {
        std::vector<Bytes> writes;
        // The length is compared first, so a message too short to have a function byte is never
        // indexed.
        for (const auto& m : simulator.ReceivedLog())
            if (m.size() == kWriteAllLength && m[kOffsetFunction] == kFnWrite)
                writes.push_back(m);
        return writes;
    }

    QSTUtilityDeviceSimulator simulator;
    QSTUtilityAppShell shell;
    // Works on the settings inside shell, so shell must stay declared before it, just as link must
    // follow the connection it wraps.
    QSTUtilityMIDIController connection{shell.Settings()};
    QSTUtilityPatchDeviceLink link{connection};

private:
    ITvMIDISys* m_system = nullptr;
    std::unique_ptr<QSTUtilitySimulatorLoopback> m_plumbing;
};

TEST_F(PatchFileTest, ADravikPatchLoadsOnAPellorAndIsSentWhole) {
    const fs::path path = PathOf("dravik.qst");
    const Patch::Image image =
        Patch::BuildImage(VariedSettings(), kIdentityDravik, 0x01030000, Patch::ProgramVersion());
    WriteFile(path, Bytes(image.begin(), image.end()));

    ControllerRig rig(kModelPellor);
    ASSERT_TRUE(rig.connection.IsDevicePresent());
    ASSERT_EQ(rig.connection.GetModel(), kModelPellor);
    // Drops the traffic of the port scan, so the writes counted later come from the load alone.
    rig.simulator.ClearLog();
    RecordingView view;
    // Limits the recorded rows to those a Pellor shows: 7 of the 17 records, in the order the file
    // stores them.
    view.model = kModelPellor;
    Patch patch(rig.shell, view, &rig.link);
    ASSERT_EQ(patch.LoadPatch(Str(path)), kTvOK);

    EXPECT_TRUE(SameSettings(rig.shell.Settings().Snapshot(), VariedSettings()));
    std::vector<int> rows;
    for (const ControlRecord& r : view.refreshed)
        rows.push_back(r.control);
    EXPECT_EQ(rows, (std::vector<int>{2, 3, 4, 5, 13, 14, 16}));
    const std::vector<Bytes> writes = rig.BulkWrites();
    ASSERT_EQ(writes.size(), 1u);
    // The message carries the model of the connected controller, although the file was saved with
    // the Dravik identity.
    EXPECT_EQ(writes[0][kOffsetModel], kModelPellor);
    const auto parsed = ParseWriteMessage(writes[0].data(), writes[0].size());
    // The chain stops at an empty result before its fields are read, and the ASSERT ends the test
    // before the records are used.
    ASSERT_TRUE(parsed && parsed->all && parsed->checksumOk);
    ASSERT_EQ(parsed->records.size(), 17u);
    // The controller now holds all 17, the ten the Pellor lacks included.
    EXPECT_TRUE(SameSettings(rig.simulator.Records(), VariedSettings()));

    // Saved again, the file names the Pellor and its firmware.
    rig.shell.SetCurrentPatchPath(Str(PathOf("pellor.qst")));
    ASSERT_EQ(patch.SavePatch(), kTvOK);
    const Bytes saved = ReadFile(PathOf("pellor.qst"));
    const std::uint32_t firmware = rig.connection.GetSelectedDeviceRecord().version;
    EXPECT_EQ(
        Bytes(saved.begin() + 4, saved.begin() + 12),
        (Bytes{0x00, 0x11, 0x00, 0x01, std::uint8_t(firmware >> 24), std::uint8_t(firmware >> 16),
               std::uint8_t(firmware >> 8), std::uint8_t(firmware)}));
    // Loading on one model and saving on the same connection leaves all 170 record bytes as they
    // were in the first file, including those of controls without a row on this model.
    EXPECT_TRUE(std::equal(image.begin() + 48, image.end(), saved.begin() + 48));
}

} // namespace
