// The patch document: saving and loading ".qst" patches with their bookkeeping (path, modified
// flag, title, recent list), edits sent to the controller, and that every failure is shown once
// and leaves the document, the settings and the controller as they were.
#include "app/QSTUtilityPatchDocument.h"

#include <gtest/gtest.h>

#include "app/QSTUtilityDocumentMessageText.h"
#include "app/QSTUtilityPatchBackups.h"
#include "common/TempFolder.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/ControllerModel.h"
#include "device/QSTDeviceStatus.h"
#include "device/QSTSysEx.h"
#include "device/QSTUtilityMIDIController.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySimulatorLoopback.h"
#include "midi/TvMIDISys.h"
#include "midi/loopback/TvMIDISys_Loopback.h"
#include "support/TvFileStatus.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Document = QSTUtilityPatchDocument;

// Rows exist only for the controls of one model, as in the editor.
class RecordingView : public IQSTUtilityDocumentView {
public:
    void ShowDocumentMessage(const QSTUtilityDocumentMessage& message) override {
        messages.push_back(message);
    }
    // A record whose control the model lacks leaves no entry, so the length of refreshed is the
    // number of visible rows that were redrawn: 17 for a full Dravik load, 7 for the same load on
    // a Pellor.
    void RefreshRow(const ControlRecord& record) override {
        for (const ControlDescriptor& row : ControlsOfModel(model))
            if (row.control == record.control)
                refreshed.push_back(record);
    }
    void ShowTitle(const TvStringEx& title) override { titles.push_back(title.CStr()); }
    // Answers with goOn, which is false unless a test sets it, so an unexpected question is
    // answered No. The problem and the question are kept as a pair, so a test can check both what
    // went wrong and what was asked.
    bool AskToGoOn(const QSTUtilityDocumentMessage& problem, std::uint32_t question,
                   const char*) override {
        questions.push_back({problem, question});
        return goOn;
    }

    ControllerModel model = kModelDravik;
    bool goOn = false;
    std::vector<std::pair<QSTUtilityDocumentMessage, std::uint32_t>> questions;
    std::vector<QSTUtilityDocumentMessage> messages;
    std::vector<ControlRecord> refreshed;
    std::vector<std::string> titles;
};

// Answers each request in its caller's call, as a controller that works in the caller's thread
// does (tools).
class FakeDevice : public IQSTUtilityDocumentDevice {
public:
    // Without a selected device the caller's record is left as it was, and the false return is
    // what tells the caller not to use it.
    bool GetSelectedDevice(_TvMIDI_DEVICE& record) const override {
        if (selected)
            record = *selected;
        return selected.has_value();
    }
    // The request is noted before done runs, and done runs before this returns. The document
    // therefore gets its answer while it is still inside its own write call.
    void WriteControl(const ControlRecord& record, Done done) override {
        edits.push_back(record);
        done(answer);
    }
    void WriteAllControls(const ControllerSettings& settings, Done done) override {
        sent.push_back(settings);
        done(answer);
    }
    // Answers in turn; none left: no answer.
    void ReadSettings(Done done) override {
        // Counted before the answer is chosen, so a read that gets no answer counts too.
        ++readCount;
        if (reads.empty()) {
            done(kTvErrFailed);
            return;
        }
        const TvStatus status = reads.front();
        // The status is taken off the list before done is called, because done can lead to the
        // next read within the same call: the answer to the backup's read sets off the write and
        // then the read-back. Only a status is passed on here; the settings model is not filled by
        // this device.
        reads.erase(reads.begin());
        done(status);
    }

    std::optional<_TvMIDI_DEVICE> selected;
    std::vector<TvStatus> reads;
    int readCount = 0;
    // Given to every write until a test changes it; it is not used up as the entries of reads are.
    TvStatus answer = kTvOK;
    std::vector<ControlRecord> edits;
    std::vector<ControllerSettings> sent;
};

// A file that cannot be opened gives an empty vector, so a comparison with expected bytes fails
// instead of stopping the test.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream closes on return, so the bytes are in the file
// before the test goes on to load it.
void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Spreads one seed over all fields, within their small ranges. Seed 0x10 gives step 0, switch mode
// 1, selector 1, channel 0 and data 0x10, 0x11, 0x12, 0x6F. The data bytes stay below 0x80 as long
// as the seed is at most 0x7D, which a sendable record needs.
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

// Slot i holds control i, with seeds from 0x10 to 0x40 in steps of 3, so neighbouring records
// differ and a record put in the wrong slot shows. No data byte reaches 0x80, so a patch of these
// settings can be sent.
ControllerSettings VariedSettings() {
    ControllerSettings s;
    for (std::uint8_t i = 0; i < kControllerSettingsCount; ++i)
        s[i] = Record(i, i % 6, static_cast<std::uint8_t>(0x10 + 3 * i));
    return s;
}

// As a vector, so that a test can change single records, or pass fewer, before they become a file.
std::vector<ControlRecord> VariedRecords() {
    const ControllerSettings s = VariedSettings();
    return {s.records.begin(), s.records.end()};
}

// A patch image with the given records at offset 48 (records may be fewer or more than 17).
Bytes PatchBytes(const std::vector<ControlRecord>& records, std::uint32_t identity = 0x00110002) {
    // The blank settings given to Build never reach the result: only the bytes before the records
    // are taken from the image, and the caller's records follow them. That lets a test write
    // records that ControllerSettings or the save path would not produce.
    const QSTPatch::Image image =
        QSTPatch::Build(ControllerSettings{}, identity, 0x01030000, QSTPatch::ProgramVersion());
    Bytes bytes(image.begin(), image.begin() + QSTPatch::kRecordsOffset);
    for (const ControlRecord& r : records) {
        const auto b = RecordToBytes(r);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

class PatchDocumentTest : public testing::Test {
protected:
    // The document starts with a view and a device in place, but without backups, so loads in the
    // plain fixture go straight to the write with no read before or after it.
    void SetUp() override {
        m_document.SetView(&m_view);
        // A Dravik is connected unless a test takes it away.
        _TvMIDI_DEVICE dravik;
        dravik.identity = kIdentityDravik;
        dravik.version = 0x01030000;
        m_device.selected = dravik;
        m_document.SetDevice(&m_device);
    }

    fs::path PathOf(const char* name) const { return m_dir / name; }
    static TvStringEx Str(const fs::path& p) { return TvStringEx(p.string().c_str()); }

    // SavePatch takes no path of its own, so the path is set on the document first.
    TvStatus Save(const fs::path& path) {
        m_document.SetPath(Str(path));
        return m_document.SavePatch();
    }
    TvStatus Load(const fs::path& path) { return m_document.LoadPatch(Str(path)); }

    // A fresh view and device, and a document with a state of its own to keep.
    void StartFrom(const ControllerSettings& settings) {
        // The settings go straight into the model and past the document, so this is neither an
        // edit nor a send. The view is replaced after the document's calls, so nothing they may
        // show is counted. Assigning to m_view keeps its address, and the document's pointer to it
        // stays good, but goOn and model fall back to their defaults. The device's answer, reads
        // and selection are left alone, and the recent list is not cleared here.
        m_settings.Assign(settings);
        m_document.SetPath("current.qst");
        m_document.SetModified(true);
        m_view = RecordingView();
        m_device.sent.clear();
        m_device.edits.clear();
    }
    // Everything a failed operation must leave alone; one message was shown.
    void ExpectUnchanged(const ControllerSettings& settings, std::uint32_t entry) {
        // An ASSERT in a helper leaves only the helper, so a caller that looks at messages[0]
        // afterwards has to check for itself that there is one. The path and flag expected below
        // are those that StartFrom sets, so it must have run before the operation. The recent list
        // must still be empty, so no save or load may have succeeded earlier in the test.
        ASSERT_EQ(m_view.messages.size(), 1u);
        EXPECT_EQ(m_view.messages[0].group, TvFourCC("DIAL"));
        EXPECT_EQ(m_view.messages[0].entry, entry);
        EXPECT_LT(m_view.messages[0].status, 0);
        EXPECT_TRUE(SettingsEqual(m_settings.Snapshot(), settings));
        EXPECT_STREQ(m_document.GetPath().CStr(), "current.qst");
        EXPECT_TRUE(m_document.IsModified());
        EXPECT_EQ(m_document.GetRecentPatches().GetCount(), 0u);
        EXPECT_TRUE(m_view.titles.empty());
        EXPECT_TRUE(m_view.refreshed.empty());
        EXPECT_TRUE(m_device.sent.empty());
    }

    // The order of these members matters. m_dir is made from m_temp, and m_document takes
    // m_settings by reference. As the last one declared, the document is also the first to be
    // destroyed, while the view and the device it points to still exist.
    const TempFolder m_temp{"qst-document"};
    const fs::path m_dir = m_temp.Path();
    ControllerSettingsModel m_settings;
    RecordingView m_view;
    FakeDevice m_device;
    Document m_document{m_settings};
};

TEST_F(PatchDocumentTest, SaveWithoutControllerWritesTheLayoutAndCleansTheDocument) {
    m_document.SetDevice(nullptr);
    StartFrom(VariedSettings());
    // A fixed program version lets the whole file be compared byte by byte with an image built
    // here.
    m_document.SetProgramVersion(0x01030061);
    const fs::path path = PathOf("set.qst");
    ASSERT_EQ(Save(path), kTvOK);

    // With no controller the file carries the identity 0xFFFFFFFF and the firmware version 0.
    const QSTPatch::Image image = QSTPatch::Build(VariedSettings(), 0xFFFFFFFF, 0, 0x01030061);
    EXPECT_EQ(ReadFile(path), Bytes(image.begin(), image.end()));
    EXPECT_FALSE(m_document.IsModified());
    EXPECT_EQ(m_view.titles, std::vector<std::string>{"Tavrin QST Control - set.qst"});
    ASSERT_EQ(m_document.GetRecentPatches().GetCount(), 1u);
    EXPECT_STREQ(m_document.GetRecentPatches()[0].CStr(), path.string().c_str());
    EXPECT_TRUE(m_view.messages.empty());
}

TEST_F(PatchDocumentTest, SaveRecordsTheConnectedControllersIdentityAndVersion) {
    _TvMIDI_DEVICE pellor;
    pellor.identity = kIdentityPellor;
    pellor.version = 0x01020300;
    m_device.selected = pellor;
    const fs::path path = PathOf("pellor.qst");
    ASSERT_EQ(Save(path), kTvOK);
    const Bytes bytes = ReadFile(path);
    // Bytes 4 to 7 hold the identity and bytes 8 to 11 the firmware version, highest byte first:
    // 0x01020300 is stored as 01 02 03 00.
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 12),
              (Bytes{0x00, 0x11, 0x00, 0x01, 0x01, 0x02, 0x03, 0x00}));
    EXPECT_TRUE(m_device.sent.empty()); // saving sends nothing
}

TEST_F(PatchDocumentTest, SaveThenLoadRoundTripsAndSendsTheBulkWrite) {
    StartFrom(VariedSettings());
    const fs::path path = PathOf("round.qst");
    ASSERT_EQ(Save(path), kTvOK);

    // Blank settings and a fresh view, so the settings, rows and title found below can only come
    // from the load.
    StartFrom(ControllerSettings{});
    ASSERT_EQ(Load(path), kTvOK);
    EXPECT_TRUE(SettingsEqual(m_settings.Snapshot(), VariedSettings()));
    ASSERT_EQ(m_device.sent.size(), 1u);
    EXPECT_TRUE(SettingsEqual(m_device.sent[0], VariedSettings()));
    EXPECT_EQ(m_view.refreshed.size(), 17u);
    EXPECT_STREQ(m_document.GetPath().CStr(), path.string().c_str());
    EXPECT_FALSE(m_document.IsModified());
    EXPECT_EQ(m_view.titles, std::vector<std::string>{"Tavrin QST Control - round.qst"});
    EXPECT_STREQ(m_document.GetRecentPatches()[0].CStr(), path.string().c_str());

    // Loading what the settings already are still sends, and cleans the document.
    m_document.SetModified(true);
    ASSERT_EQ(Load(path), kTvOK);
    EXPECT_EQ(m_device.sent.size(), 2u);
    EXPECT_FALSE(m_document.IsModified());
    // The same path was saved once and loaded twice, yet it stands in the list once.
    EXPECT_EQ(m_document.GetRecentPatches().GetCount(), 1u);
}

TEST_F(PatchDocumentTest, LoadReadsOnlyTheMagicAndTheRecords) {
    // The identity in bytes 4 to 7 is nonsense here and the loop overwrites bytes 8 to 47, so
    // between the magic and the records at 48 nothing is left that a real patch would hold.
    Bytes bytes = PatchBytes(VariedRecords(), 0xDEADBEEF);
    for (std::size_t i = 8; i < 48; ++i)
        bytes[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    bytes.resize(400, 0xFF); // a tail after the patch, never read
    const fs::path path = PathOf("garbage.qst");
    WriteFile(path, bytes);
    ASSERT_EQ(Load(path), kTvOK);
    EXPECT_TRUE(SettingsEqual(m_settings.Snapshot(), VariedSettings()));
}

TEST_F(PatchDocumentTest, RecordsOfUnknownControlsAreSkippedAndTheRestLoad) {
    std::vector<ControlRecord> records = VariedRecords();
    // Control numbers run from 0 to 16, so 17 is the first one out of range and 120 lies far
    // outside. Both records are otherwise well formed: all their bytes are below 0x80, so they are
    // skipped for their number and the patch is not refused as unsendable.
    records[3] = Record(17, kMsgMidiCC, 0x55); // slots 3 and 4 keep their old values
    records[4] = Record(120, 1, 0x66);
    const fs::path path = PathOf("stray.qst");
    WriteFile(path, PatchBytes(records));
    // Taken before the load, as slots 3 and 4 are compared with it afterwards.
    const ControllerSettings before = m_settings.Snapshot();
    ASSERT_EQ(Load(path), kTvOK);
    for (std::size_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(
            RecordsEqual(m_settings.Record(i), i == 3 || i == 4 ? before[i] : VariedSettings()[i]));
    }
    // The bulk write carries slots 3 and 4 as the editor holds them: their own control numbers.
    ASSERT_EQ(m_device.sent.size(), 1u);
    EXPECT_EQ(m_device.sent[0][3].control, 3);
    EXPECT_EQ(m_device.sent[0][4].control, 4);
    for (const ControlRecord& r : m_view.refreshed)
        EXPECT_LT(r.control, 17); // no row shows the strays
    // 17 records less the two strays.
    EXPECT_EQ(m_view.refreshed.size(), 15u);
}

// Each failure shows its message once and changes neither the document, the settings, the rows
// nor the controller. Short files used to load as far as they went, writing zero records over
// control 0; records with bytes of 0x80 and more used to go out raw in the bulk write.
TEST_F(PatchDocumentTest, RefusedLoadsShowTheirMessageAndChangeNothing) {
    // A plain open for reading of a pipe that nobody writes to blocks, so the loader has to see
    // what kind of file this is without waiting on it; otherwise the test would hang here.
    ASSERT_EQ(mkfifo(PathOf("pipe.qst").c_str(), 0600), 0);
    fs::create_directory(PathOf("folder.qst"));
    // The two links name each other, so following either never reaches a file. The link itself
    // exists, which is why this must not be told as a missing file.
    fs::create_symlink("loop-b.qst", PathOf("loop-a.qst"));
    fs::create_symlink("loop-a.qst", PathOf("loop-b.qst"));
    WriteFile(PathOf("empty.qst"), {});
    WriteFile(PathOf("three.qst"), {'Q', 'S', 'T'});
    Bytes wrongMagic = PatchBytes(VariedRecords());
    // Only the last of the four magic bytes is changed; the rest of the file is a whole patch, so
    // the magic alone must be enough to refuse it.
    wrongMagic[3] = 'p';
    WriteFile(PathOf("wrong.qst"), wrongMagic);
    const Bytes whole = PatchBytes(VariedRecords());
    // These three files are cut from one good patch: right after the magic, inside the records,
    // and one byte before the end. The last one shows that a load needs all the records and does
    // not settle for the complete ones.
    WriteFile(PathOf("magic.qst"), Bytes(whole.begin(), whole.begin() + 4));
    WriteFile(PathOf("cut.qst"), Bytes(whole.begin(), whole.begin() + 48 + 14));
    WriteFile(PathOf("short1.qst"), Bytes(whole.begin(), whole.end() - 1));
    std::vector<ControlRecord> hostile = VariedRecords();
    // One spoilt byte in each of three records, each time in another field: data, channel and
    // type. The message must name all three controls, in rising order, and not stop at the first.
    hostile[1].data[0] = 0xF7; // would end the message early
    hostile[9].channel = 0xFF; // System Reset to every device on the chain
    hostile[16].type = 0x80;
    WriteFile(PathOf("hostile.qst"), PatchBytes(hostile));

    struct Case {
        const char* name;
        const char* file;
        std::uint32_t entry;
        const char* text;
        std::vector<std::uint8_t> controls;
        // Empty by default, so a row that leaves it out expects the message to carry no cause.
        const char* cause = "";
    };
    const char* kBad = "The file you are attempting to open does not appear to be a valid patch.";
    const char* kOpenFailed = "There was an error opening the patch file.";
    // clang-format off
    const Case cases[] = {
        {"missing",
         "none.qst", TvFourCC("NOFL"), "The path file you are attempting to open does not exist.",
         {}},
        // A folder and a loop of links used to be "does not exist".
        {"folder", "folder.qst", TvFourCC("OPNe"), kOpenFailed, {}, "It is a folder, not a file."},
        {"loop of links",
         "loop-a.qst", TvFourCC("OPNe"), kOpenFailed, {},
         "Its symbolic links lead round in a circle."},
        {"fifo", "pipe.qst", TvFourCC("OPNe"), kOpenFailed, {}, "It is not a regular file."},
        {"empty", "empty.qst", TvFourCC("BADP"), kBad, {}},
        {"shorter than the magic", "three.qst", TvFourCC("BADP"), kBad, {}},
        {"wrong magic", "wrong.qst", TvFourCC("BADP"), kBad, {}},
        {"magic only", "magic.qst", TvFourCC("BADP"), kBad, {}},
        {"ends inside a record", "cut.qst", TvFourCC("BADP"), kBad, {}},
        {"one byte short", "short1.qst", TvFourCC("BADP"), kBad, {}},
        {"bytes of 0x80 and more",
         "hostile.qst", TvFourCC("BADV"), Document::kPatchNotSendable.text, {1, 9, 16}},
    };
    // clang-format on
    const ControllerSettings start = VariedSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh view and state for each case, so that the one message counted belongs to this file
        // alone.
        StartFrom(start);
        EXPECT_LT(Load(PathOf(c.file)), 0);
        ExpectUnchanged(start, c.entry);
        // ExpectUnchanged may have returned early because no message came; without this check
        // messages[0] would be read from an empty vector.
        if (!m_view.messages.empty()) {
            EXPECT_STREQ(m_view.messages[0].defaultText, c.text);
            EXPECT_EQ(m_view.messages[0].controls, c.controls);
            EXPECT_STREQ(m_view.messages[0].cause.CStr(), c.cause);
            // What the user reads: the text, then the cause when there is one, nothing more.
            const std::string shown = QSTUtilityDocumentMessageText(m_view.messages[0]).CStr();
            // The cause follows the text after one space; with an empty cause the space must be
            // missing too.
            const std::string expected = *c.cause ? std::string(c.text) + " " + c.cause : c.text;
            // The case that names controls is left out, since its expected text here does not
            // include them.
            if (c.controls.empty()) {
                EXPECT_EQ(shown, expected);
            }
        }
    }
}

// A refused write used to be reported as success.
// A bulk write is one message: what the controller did not take, it did not take at all. The
// editor then shows what the controller kept, the document stays what it was, and the user is
// told that the patch was not loaded and why. (The editor used to keep the patch on screen and
// call it saved.)
TEST_F(PatchDocumentTest, ARefusedBulkWriteIsShownOnceAndReturned) {
    const fs::path path = PathOf("refused.qst");
    WriteFile(path, PatchBytes(VariedRecords()));
    struct Case {
        const char* name;
        TvStatus answer;
        std::uint32_t entry;
    };
    const Case cases[] = {
        {"refused", kQSTErrWriteRefused, TvFourCC("PTRf")},
        {"unplugged before it arrived", kQSTErrControllerLost, TvFourCC("PTLs")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFrom(ControllerSettings{});
        m_device.answer = c.answer;
        // The load returns the device's own status, not a general failure, so the caller can tell
        // a refusal from a lost controller.
        EXPECT_EQ(Load(path), c.answer);
        ASSERT_EQ(m_view.messages.size(), 1u);
        EXPECT_EQ(m_view.messages[0].entry, c.entry);
        EXPECT_EQ(m_device.sent.size(), 1u);
        // The patch had gone to the device, as the one entry in sent shows, so this checks the
        // state after the answer and not a load that stopped early.
        EXPECT_TRUE(SettingsEqual(m_settings.Snapshot(), ControllerSettings{}))
            << "the rows show what the controller kept";
        EXPECT_STREQ(m_document.GetPath().CStr(), "current.qst");
        EXPECT_TRUE(m_document.IsModified());
        ASSERT_FALSE(m_view.titles.empty());
        // The title is shown again after the failure, with the old name and its mark. That differs
        // from a file that could not be read, where no title is shown at all.
        EXPECT_EQ(m_view.titles.back(), "Tavrin QST Control - current.qst*");
        EXPECT_EQ(m_document.GetRecentPatches().GetCount(), 0u);
        EXPECT_FALSE(m_document.CanUndo()) << "nothing was loaded to undo";
    }

    // Without a controller the file simply loads.
    StartFrom(ControllerSettings{});
    // m_device still answers with an error at this point, so a load that reached it would fail.
    m_document.SetDevice(nullptr);
    EXPECT_EQ(Load(path), kTvOK);
    EXPECT_TRUE(m_view.messages.empty());
    EXPECT_TRUE(SettingsEqual(m_settings.Snapshot(), VariedSettings()));
}

TEST_F(PatchDocumentTest, EditsAreStoredMarkedAndSentOnlyWhenTheyChangeSomething) {
    StartFrom(VariedSettings());
    m_document.SetModified(false);
    // Equal to what the model holds in every field, so the edit must end before it is stored,
    // marked or sent.
    const ControlRecord same = VariedSettings()[5];
    EXPECT_EQ(m_document.ApplyEdit(same), Document::kEditUnchanged);
    EXPECT_TRUE(m_device.edits.empty());
    EXPECT_FALSE(m_document.IsModified());

    ControlRecord edit = same;
    edit.channel = 9;
    std::vector<int> rows;
    // The callback gets the record that was stored, and the test notes its control. It runs once
    // for this edit.
    EXPECT_EQ(
        m_document.ApplyEdit(edit, [&](const ControlRecord& r) { rows.push_back(r.control); }),
        kTvOK);
    EXPECT_EQ(rows, std::vector<int>{5});
    ASSERT_EQ(m_device.edits.size(), 1u);
    EXPECT_TRUE(RecordsEqual(m_device.edits[0], edit));
    EXPECT_TRUE(RecordsEqual(m_settings.Record(5), edit));
    EXPECT_TRUE(m_document.IsModified());
    // Exactly one title, from the edit that changed something; the unchanged edit before it showed
    // none.
    EXPECT_EQ(m_view.titles, std::vector<std::string>{"Tavrin QST Control - current.qst*"});

    // Refused: told once, and the control goes back to what the controller holds. Gone: told
    // once, naming what did not reach it, and the edit stays in the editor; a second write to
    // the controller that is gone adds no message.
    struct Case {
        const char* name;
        TvStatus answer;
        std::optional<std::uint32_t> entry;
        bool reverted;
    };
    const Case cases[] = {
        {"refused", kQSTErrWriteRefused, TvFourCC("WRTe"), true},
        {"not sendable", kQSTErrRecordNotSendable, TvFourCC("UNSV"), true},
        {"controller gone", kQSTErrControllerLost, TvFourCC("LOST"), false},
        {"gone, once more", kQSTErrNoController, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied each round, so the message count is that of a single write.
        m_view = RecordingView();
        m_device.answer = c.answer;
        // What the model holds before the edit, and what a refusal has to bring back.
        const ControlRecord held = m_settings.Record(5);
        // Raised each round so that the edit always differs from the held record; an equal one
        // would end as kEditUnchanged and never reach the device. Channels 10 to 13 are used here,
        // and 14 after the loop.
        ++edit.channel;
        if (c.answer == kQSTErrRecordNotSendable)
            edit.data[3] = 0x90;
        const TvStatus status = m_document.ApplyEdit(edit);
        // An edit made while the controller is already gone counts as done, since it is kept in
        // the editor. The loss itself was returned and told in the round before.
        EXPECT_EQ(status, c.answer == kQSTErrNoController ? kTvOK : c.answer);
        ASSERT_EQ(m_view.messages.size(), c.entry ? 1u : 0u);
        if (c.entry) {
            EXPECT_EQ(m_view.messages[0].entry, *c.entry);
            if (c.answer != kQSTErrWriteRefused) {
                EXPECT_EQ(m_view.messages[0].controls, std::vector<std::uint8_t>{5});
            }
        }
        EXPECT_TRUE(RecordsEqual(m_settings.Record(5), c.reverted ? held : edit));
        // Undoes the 0x90 from above, so that the later rounds send a record with plain 7-bit
        // data.
        edit.data[3] = 0;
    }
    // Working without a controller sends nothing and says nothing.
    m_view = RecordingView();
    // The document still has its device object, but no controller is selected in it. This must
    // work like having no device at all.
    m_device.selected.reset();
    m_device.edits.clear();
    ++edit.channel;
    EXPECT_EQ(m_document.ApplyEdit(edit), kTvOK);
    EXPECT_TRUE(m_device.edits.empty());
    EXPECT_TRUE(m_view.messages.empty());
}

TEST_F(PatchDocumentTest, SaveFailuresShowTheirCauseAndKeepTheDocument) {
    const fs::path existing = PathOf("kept.qst");
    // A patch with a single record, easily told from the full one that a save would write.
    const Bytes old = PatchBytes({Record(2, 3, 9)});
    WriteFile(existing, old);
    fs::create_directory(PathOf("folder.qst"));
    struct Case {
        const char* name;
        fs::path path;
        bool failWrite;
        const char* cause;
    };
    // The disk-full case comes last because its write function stays on the document; an earlier
    // place would make the following cases fail for the wrong reason.
    const Case cases[] = {
        {"no path", fs::path(), false, ""},
        {"folder missing", PathOf("gone") / "x.qst", false, "The folder does not exist."},
        {"a folder", PathOf("folder.qst"), false, "It is a folder, not a file."},
        {"disk full", existing, true, "The disk is full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFrom(VariedSettings());
        // Set without saving, as the path must stay on the document after the failure even when it
        // cannot be written to.
        m_document.SetPath(Str(c.path));
        if (c.failWrite)
            m_document.SetWriteFunction(
                [](const TvStringEx&, const void*, std::size_t) { return kTvFileErrDiskFull; });
        EXPECT_LT(m_document.SavePatch(), 0);
        ASSERT_EQ(m_view.messages.size(), 1u);
        EXPECT_EQ(m_view.messages[0].entry, TvFourCC("SAVe"));
        EXPECT_STREQ(m_view.messages[0].defaultText, "There was an error saving the patch file.");
        if (c.failWrite) {
            EXPECT_EQ(m_view.messages[0].status, kTvFileErrDiskFull);
        }
        EXPECT_STREQ(m_view.messages[0].cause.CStr(), c.cause);
        EXPECT_TRUE(m_document.IsModified());
        EXPECT_STREQ(m_document.GetPath().CStr(), c.path.string().c_str());
        EXPECT_EQ(m_document.GetRecentPatches().GetCount(), 0u);
        EXPECT_TRUE(m_view.titles.empty());
        // Checked after each case, so a failed save elsewhere must not touch this file either.
        EXPECT_EQ(ReadFile(existing), old);
    }
}

// A real failed write: a file-size limit makes the kernel refuse bytes past 100, as a full
// disk would, for root too. The old file survives whole and no temporary file is left.
TEST_F(PatchDocumentTest, AWriteTheSystemRefusesLeavesTheOldFile) {
    const fs::path path = PathOf("full.qst");
    const Bytes old = PatchBytes({Record(7, 1, 3)});
    WriteFile(path, old);
    StartFrom(VariedSettings());
    m_document.SetPath(Str(path));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. When it is ignored, a write past the limit returns
    // an error instead, which is what the save has to deal with.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the old value can be put back without
    // special rights. A patch has a 48-byte head and 17 records, which together pass 100 bytes, so
    // the write cannot complete.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const TvStatus status = m_document.SavePatch();
    // Limit and handler are put back before the first check, because they hold for the whole
    // process and a failing ASSERT leaves the test at once. The status is kept in a variable for
    // that reason.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_LT(status, 0);
    ASSERT_EQ(m_view.messages.size(), 1u);
    EXPECT_EQ(m_view.messages[0].entry, TvFourCC("SAVe"));
    EXPECT_STREQ(m_view.messages[0].cause.CStr(), "The file is too large.");
    EXPECT_TRUE(m_document.IsModified());
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST(PatchDocument, TitleNamesTheFileAndMarksUnsavedChanges) {
    ControllerSettingsModel settings;
    Document document(settings);
    struct Case {
        const char* path;
        bool mark;
        const char* title;
    };
    // The name shown is what follows the last slash. A path that ends in a slash has nothing after
    // it, so the whole path is shown instead of an empty name.
    const Case cases[] = {
        {"", true, "Tavrin QST Control - Untitled.qst*"},
        {"", false, "Tavrin QST Control - Untitled.qst"},
        {"/home/u/My Set.qst", false, "Tavrin QST Control - My Set.qst"},
        {"/home/u/My Set.qst", true, "Tavrin QST Control - My Set.qst*"},
        {"plain.qst", false, "Tavrin QST Control - plain.qst"},
        {"/home/u/", false, "Tavrin QST Control - /home/u/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        document.SetPath(c.path);
        EXPECT_STREQ(document.Title(c.mark).CStr(), c.title);
    }
    // A name far over the limit: the title is cut to exactly the maximum, and the mark has to fit
    // within it.
    document.SetPath(TvStringEx(std::string(3000, 'x')));
    EXPECT_EQ(document.Title(true).GetLength(), Document::kMaxTitleCharacters);

    // New: untitled, with the settings untouched: nothing new to save.
    settings.Store(ControlRecord{4, kMsgMMC, 0, kModeSingle, 0, 0, {2, 0, 0, 0}});
    document.SetPath("/home/u/a.qst");
    document.SetModified(true);
    document.MakeUntitled();
    EXPECT_TRUE(document.GetPath().IsEmpty());
    EXPECT_FALSE(document.IsModified());
    // The stored record survives: making the document untitled forgets the path and the modified
    // flag but does not reset the controls.
    EXPECT_EQ(settings.Record(4).type, kMsgMMC);
}

TEST(PatchDocument, RecentListMovesRepeatsToTheFrontAndKeepsTen) {
    ControllerSettingsModel settings;
    Document document(settings);
    // Eleven paths for ten places. The newest goes to the front, so /p/10 leads, /p/1 is last and
    // /p/0 has dropped out.
    for (int i = 0; i < 11; ++i)
        document.AddRecentPatch(TvStringEx(("/p/" + std::to_string(i) + ".qst").c_str()));
    // A reference to the document's own list, so the later checks see each change without fetching
    // it again.
    const TvArray<TvStringEx>& recent = document.GetRecentPatches();
    ASSERT_EQ(recent.GetCount(), 10u);
    EXPECT_STREQ(recent[0].CStr(), "/p/10.qst");
    EXPECT_STREQ(recent[9].CStr(), "/p/1.qst"); // the oldest went
    document.AddRecentPatch("/p/5.qst");
    // Still ten: the repeat was moved from its old place and not added again, so nothing had to
    // drop out for it.
    EXPECT_EQ(recent.GetCount(), 10u);
    EXPECT_STREQ(recent[0].CStr(), "/p/5.qst");
    EXPECT_STREQ(recent[1].CStr(), "/p/10.qst");

    TvArray<TvStringEx> stored;
    for (const char* p : {"/a.qst", "", "/b.qst"})
        stored.Add(TvStringEx(p));
    document.SetRecentPatches(stored);
    // The new list replaces the old ten. Two of the three stored entries remain, in their stored
    // order.
    ASSERT_EQ(recent.GetCount(), 2u);
    EXPECT_STREQ(recent[1].CStr(), "/b.qst");
}

// The real connection, on loopback ports with a simulated controller behind them.
class ControllerRig {
public:
    // The order counts. The MIDI system must be acquired before the simulator can be attached to
    // it, and the simulator must be attached before ScanPorts so that the scan can find it. The
    // document gets the connection last, when a controller can already be selected. A failed step
    // is reported but does not stop the constructor, so a test that depends on the controller
    // checks for it.
    explicit ControllerRig(ControllerModel model) : simulator(model) {
        TvMIDISysStartup();
        TvMIDISysSetPreferredKind(kTvMIDISysLoopback);
        m_system = TvMIDISysAcquire(kTvMIDISysLoopback);
        m_plumbing = std::make_unique<QSTUtilitySimulatorLoopback>(
            *TvMIDISys_Loopback::FromSystem(m_system), simulator);
        EXPECT_EQ(m_plumbing->Attach(), kTvOK);
        // Timing is set before Init, so discovery already runs with these waits. They bound how
        // long a test can spend on a controller that does not answer.
        QSTUtilityMIDIController::Timing timing;
        timing.discoverMs = 150;
        timing.replyWaitMs = 100;
        timing.sendTimeoutMs = 300;
        connection.SetTiming(timing);
        EXPECT_EQ(connection.Init(&listener), kTvOK);
        EXPECT_EQ(connection.ScanPorts(), kTvOK);
        document.SetDevice(&connection);
    }
    // Takes things down in the opposite order: the connection lets go of its ports, then the
    // simulator's plumbing goes, and only then is the system below both released and shut down.
    // The plumbing is reset by hand because as a member it would outlive the system.
    ~ControllerRig() {
        connection.Disconnect();
        m_plumbing.reset();
        TvMIDISysRelease(m_system);
        TvMIDISysShutdown();
    }

    // The bulk writes the controller received.
    std::vector<Bytes> BulkWrites() const {
        std::vector<Bytes> writes;
        // The length is compared first, so the function byte is read only from messages long
        // enough to have one. Requests and writes of another length are left out.
        for (const auto& m : simulator.ReceivedLog())
            if (m.size() == QSTProtocol::kWriteAllLength &&
                m[QSTProtocol::kOffsetFunction] == QSTProtocol::kFnWrite)
                writes.push_back(m);
        return writes;
    }

    // The connection's events end here. The rig's document does not hear of received settings or
    // of an attached controller, so what the tests see comes from their own calls.
    struct : IQSTUtilityConnectionListener {
        void OnSettingsReceived() override {}
        void OnControllerAttached() override {}
        void OnControllerRemoved() override {}
    } listener;
    QSTUtilityDeviceSimulator simulator;
    // One model shared by the connection and the document, so settings read from the controller
    // show up in the document. It is declared before both, since each takes a reference to it when
    // it is made.
    ControllerSettingsModel settings;
    QSTUtilityMIDIController connection{settings};
    Document document{settings};

private:
    ITvMIDISys* m_system = nullptr;
    std::unique_ptr<QSTUtilitySimulatorLoopback> m_plumbing;
};

TEST_F(PatchDocumentTest, ADravikPatchLoadsOnAPellorAndIsSentWhole) {
    const fs::path path = PathOf("dravik.qst");
    const QSTPatch::Image image =
        QSTPatch::Build(VariedSettings(), kIdentityDravik, 0x01030000, QSTPatch::ProgramVersion());
    WriteFile(path, Bytes(image.begin(), image.end()));

    ControllerRig rig(kModelPellor);
    ASSERT_TRUE(rig.connection.IsDevicePresent());
    ASSERT_EQ(rig.connection.GetModel(), kModelPellor);
    // Finding the controller may have left messages in the log; clearing it here means the bulk
    // writes counted later belong to the load.
    rig.simulator.ClearLog();
    RecordingView view;
    // The view's rows have to match the connected model, or rows that a Pellor does not have would
    // be counted as redrawn.
    view.model = kModelPellor;
    rig.document.SetView(&view);
    ASSERT_EQ(rig.document.LoadPatch(Str(path)), kTvOK);

    EXPECT_TRUE(SettingsEqual(rig.settings.Snapshot(), VariedSettings()));
    std::vector<int> rows;
    for (const ControlRecord& r : view.refreshed)
        rows.push_back(r.control);
    // The seven controls of a Pellor. All 17 records are stored and sent, but only these have a
    // row.
    EXPECT_EQ(rows, (std::vector<int>{2, 3, 4, 5, 13, 14, 16}));
    const std::vector<Bytes> writes = rig.BulkWrites();
    ASSERT_EQ(writes.size(), 1u);
    // The message names the model that is connected, not the one the patch was saved from.
    EXPECT_EQ(writes[0][QSTProtocol::kOffsetModel], kModelPellor);
    // Parsed again from the raw bytes, so the count of 17 and the checksum are those that really
    // went out.
    const auto parsed = ParseWriteMessage(writes[0].data(), writes[0].size());
    ASSERT_TRUE(parsed && parsed->all && parsed->checksumOk);
    ASSERT_EQ(parsed->records.size(), 17u);
    // The controller now holds all 17, the ten the Pellor lacks included.
    EXPECT_TRUE(SettingsEqual(rig.simulator.Records(), VariedSettings()));

    // Saved again, the file names the Pellor and its firmware.
    rig.document.SetPath(Str(PathOf("pellor.qst")));
    ASSERT_EQ(rig.document.SavePatch(), kTvOK);
    const Bytes saved = ReadFile(PathOf("pellor.qst"));
    const std::uint32_t firmware = rig.connection.GetSelectedDeviceRecord().version;
    EXPECT_EQ(
        Bytes(saved.begin() + 4, saved.begin() + 12),
        (Bytes{0x00, 0x11, 0x00, 0x01, std::uint8_t(firmware >> 24), std::uint8_t(firmware >> 16),
               std::uint8_t(firmware >> 8), std::uint8_t(firmware)}));
    // From offset 48 on the two files are the same: a trip through the smaller controller changed
    // the head and none of the records.
    EXPECT_TRUE(std::equal(image.begin() + 48, image.end(), saved.begin() + 48));
}

// Refused by the real controller: every attempt answered with an error, one message.
TEST_F(PatchDocumentTest, AControllerThatRefusesEveryWriteIsReportedOnce) {
    const fs::path path = PathOf("refused.qst");
    WriteFile(path, PatchBytes(VariedRecords()));
    ControllerRig rig(kModelDravik);
    const ControllerSettings before = rig.simulator.Records();
    rig.simulator.ClearLog();
    // Far more failures than there are attempts, so no retry can get through.
    rig.simulator.FailNextWrites(1000);
    RecordingView view;
    rig.document.SetView(&view);
    // The model's state just before the load, which a refusal has to leave in place.
    const ControllerSettings shown = rig.settings.Snapshot();
    EXPECT_EQ(rig.document.LoadPatch(Str(path)), kQSTErrWriteRefused);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].entry, TvFourCC("PTRf"));
    // The connection repeats the write up to its limit, and the document learns the outcome once.
    // Many attempts must not turn into many messages.
    EXPECT_EQ(rig.BulkWrites().size(), QSTUtilityMIDIController::kMaxWriteAttempts);
    EXPECT_TRUE(SettingsEqual(rig.simulator.Records(), before));
    EXPECT_TRUE(SettingsEqual(rig.settings.Snapshot(), shown));
}

// ---- The safe load ----

class SafeLoadTest : public PatchDocumentTest {
protected:
    // The backups live in a folder below the fixture's own, which the tests themselves also fill.
    // The document is not given them here: each test does that, for the rig's document or for
    // m_document.
    void SetUp() override {
        PatchDocumentTest::SetUp();
        m_backups = std::make_unique<QSTUtilityPatchBackups>(Str(m_dir / "Backups"));
    }
    // A patch of VariedSettings, and the rig's document made safe.
    fs::path PrepareRig(ControllerRig& rig) {
        // The view is the fixture's m_view, so messages and questions from the rig's document are
        // read there. The log is cleared last, after the connection has done its start-up
        // exchange.
        const fs::path path = PathOf("varied.qst");
        WriteFile(path, PatchBytes(VariedRecords()));
        rig.document.SetView(&m_view);
        rig.document.SetBackups(m_backups.get());
        rig.simulator.ClearLog();
        return path;
    }
    std::unique_ptr<QSTUtilityPatchBackups> m_backups;
};

// At start-up with a patch to open the editor has not asked the controller for its settings
// yet: the backup must hold what the controller holds, not what the model happens to hold.
TEST_F(SafeLoadTest, TheControllersSettingsAreReadAndKeptBeforeThePatchReplacesThem) {
    ControllerRig rig(kModelDravik);
    const fs::path path = PrepareRig(rig);
    const ControllerSettings held = rig.simulator.Records();
    // With the model blanked, a backup that matches the controller's records can only come from
    // reading them during the load.
    rig.settings.Clear();
    ASSERT_EQ(rig.document.LoadPatch(Str(path)), kTvOK);

    EXPECT_TRUE(m_view.messages.empty());
    EXPECT_TRUE(SettingsEqual(rig.simulator.Records(), VariedSettings()));
    const std::vector<TvStringEx> backups = m_backups->List();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(rig.document.GetLastBackup(), backups[0]);
    QSTPatch::Contents kept;
    // Read back through the patch reader and not compared as raw bytes, so the records and the
    // identity are checked as a later load would see them.
    ASSERT_EQ(QSTPatch::Read(backups[0], kept), kTvOK);
    EXPECT_EQ(kept.identity, kIdentityDravik);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        EXPECT_TRUE(RecordsEqual(kept.records[i], held[i])) << i;
    // The backup is an ordinary patch: loading it brings the old settings back.
    ASSERT_EQ(rig.document.LoadPatch(backups[0]), kTvOK);
    EXPECT_TRUE(SettingsEqual(rig.simulator.Records(), held));
}

// The simulator acknowledges the writes to controls 3 and 16 but keeps their old records.
TEST_F(SafeLoadTest, AReadBackThatDiffersNamesTheControlsAndTheRowsShowTheController) {
    ControllerRig rig(kModelDravik);
    const fs::path path = PrepareRig(rig);
    const ControllerSettings held = rig.simulator.Records();
    rig.simulator.SetDroppedControls({3, 16});
    EXPECT_EQ(rig.document.LoadPatch(Str(path)), kQSTErrReadBackDiffers);

    ASSERT_EQ(m_view.messages.size(), 1u);
    EXPECT_EQ(m_view.messages[0].entry, TvFourCC("RBCK"));
    EXPECT_EQ(m_view.messages[0].controls, (std::vector<std::uint8_t>{3, 16}));
    // For the two dropped controls the model takes what the read-back brought; control 4 below
    // keeps the patch's record, so only the differing ones change.
    for (std::uint8_t control : {3, 16})
        EXPECT_TRUE(RecordsEqual(rig.settings.Record(control), held[control]));
    ASSERT_FALSE(m_view.refreshed.empty());
    // The last redraw is that of control 16 with the controller's record, so it comes after the
    // redraw with the patch's values and is what stays on the screen.
    EXPECT_TRUE(RecordsEqual(m_view.refreshed.back(), held[16]));
    EXPECT_TRUE(RecordsEqual(rig.settings.Record(4), VariedSettings()[4]));
    // The file is the document, but the editor does not claim to show it.
    EXPECT_STREQ(rig.document.GetPath().CStr(), path.string().c_str());
    // Two separate questions: the editor no longer matches the file, so it is marked as modified,
    // but the user has made no edit that could be lost.
    EXPECT_TRUE(rig.document.IsModified());
    EXPECT_EQ(m_view.titles.back(), "Tavrin QST Control - varied.qst*");
    EXPECT_FALSE(rig.document.HasUnsavedEdits());
    EXPECT_EQ(m_backups->List().size(), 1u);
}

// A wrong clock or a copied folder leaves backups named (and perhaps written) in the future;
// the newest-20 rule must not take the backup the load just made.
TEST_F(SafeLoadTest, BackupsOfAFutureDateNeverTakeTheOneJustKept) {
    for (const bool writtenInTheFuture : {false, true}) {
        SCOPED_TRACE(writtenInTheFuture ? "named and written in 2099" : "named for 2099");
        // The round before left its files here, so the folder is emptied to start both rounds
        // alike.
        fs::remove_all(m_dir / "Backups");
        fs::create_directories(m_dir / "Backups");
        // Twenty files fill the folder up to the limit, so the load's own backup is one too many
        // and something has to be removed. The names differ in the seconds, from 00 to 19, and all
        // sort after a name made with today's date.
        for (int i = 0; i < 20; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "QST Backup 2099-01-01 00.00.%02d.qst", i);
            WriteFile(m_dir / "Backups" / name, PatchBytes(VariedRecords()));
            // Without this the files are named for 2099 but were written just now. With it their
            // times lie a year ahead too, so neither the name nor the file time makes the new
            // backup the newest.
            if (writtenInTheFuture)
                fs::last_write_time(m_dir / "Backups" / name, fs::file_time_type::clock::now() +
                                                                  std::chrono::hours(24 * 365));
        }
        ControllerRig rig(kModelDravik);
        const fs::path path = PrepareRig(rig);
        const ControllerSettings held = rig.simulator.Records();
        m_view = RecordingView();
        ASSERT_EQ(rig.document.LoadPatch(Str(path)), kTvOK);
        EXPECT_TRUE(m_view.questions.empty()) << "a backup was kept, so nothing to ask";
        const TvStringEx kept = rig.document.GetLastBackup();
        ASSERT_FALSE(kept.IsEmpty());
        QSTPatch::Contents contents;
        ASSERT_EQ(QSTPatch::Read(kept, contents), kTvOK) << kept.CStr();
        // The planted files hold VariedRecords, so this compares the kept file with the settings
        // the simulator had before the load.
        EXPECT_TRUE(RecordsEqual(contents.records[0], held[0]));
        const std::vector<TvStringEx> backups = m_backups->List();
        // One file had to go to get back to the limit, and the next check makes sure it was not
        // the new one.
        EXPECT_EQ(backups.size(), QSTUtilityPatchBackups::kKept);
        EXPECT_NE(std::find(backups.begin(), backups.end(), kept), backups.end());
    }
}

TEST_F(SafeLoadTest, NoBackupAsksAndOnlyAYesLoads) {
    struct Case {
        const char* name;
        std::vector<TvStatus> reads; // the backup's read, then the read-back
        bool folderIsAFile;
        bool answer;
        TvStatus result;
        std::uint32_t causeEntry; // 0: a file's cause
    };
    // The reads decide how far each load gets. With an empty list the backup's read already fails.
    // With one entry the read works but the file cannot be written. The Yes case has a second
    // entry because the load goes on to its read-back.
    const Case cases[] = {
        {"the controller does not answer, No", {}, false, false, kTvErrCancelled, TvFourCC("BKNA")},
        {"the folder cannot be made, No", {kTvOK}, true, false, kTvErrCancelled, 0},
        {"the folder cannot be made, Yes", {kTvOK, kTvOK}, true, true, kTvOK, 0},
    };
    _TvMIDI_DEVICE dravik;
    dravik.identity = kIdentityDravik;
    dravik.version = 0x01030000;
    m_device.selected = dravik;
    const fs::path path = PathOf("varied.qst");
    WriteFile(path, PatchBytes(VariedRecords()));
    // An ordinary file where a folder would be needed: nothing can be created below it, whatever
    // rights the test runs with.
    WriteFile(m_dir / "not a folder", Bytes{1});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartFrom(ControllerSettings{});
        QSTUtilityPatchBackups backups(
            Str(c.folderIsAFile ? m_dir / "not a folder" / "Backups" : m_dir / "Backups"));
        m_document.SetBackups(&backups);
        m_device.reads = c.reads;
        // Set after StartFrom, which replaces the view and so puts goOn back to No.
        m_view.goOn = c.answer;
        EXPECT_EQ(Load(path), c.result);
        ASSERT_EQ(m_view.questions.size(), 1u);
        EXPECT_EQ(m_view.questions[0].first.entry, TvFourCC("BKUe"));
        EXPECT_EQ(m_view.questions[0].second, TvFourCC("BKUq"));
        // The file-system cases carry a cause of their own, which is not compared here.
        if (c.causeEntry != 0) {
            EXPECT_EQ(m_view.questions[0].first.cause, QSTGetText(QSTText("DIAL", "BKNA")));
        }
        if (!c.answer) {
            EXPECT_TRUE(SettingsEqual(m_settings.Snapshot(), ControllerSettings{}));
            EXPECT_TRUE(m_device.sent.empty());
            EXPECT_STREQ(m_document.GetPath().CStr(), "current.qst");
        } else {
            EXPECT_EQ(m_device.sent.size(), 1u);
            // After a Yes the load ends without a message: the question has already told the user
            // about the missing backup.
            EXPECT_TRUE(m_view.messages.empty());
        }
        // The backups object is local to this round, so the document must let go of it before it
        // is destroyed.
        m_document.SetBackups(nullptr);
    }
}

// The backup is written (and synced) away from the window's thread: the rows keep the
// controller's settings and nothing is sent until it is on the disk, and its failure still asks.
TEST_F(SafeLoadTest, ThePatchWaitsForItsBackupWrittenAwayFromTheWindow) {
    const fs::path path = PathOf("varied.qst");
    WriteFile(path, PatchBytes(VariedRecords()));
    WriteFile(m_dir / "not a folder", Bytes{1});
    for (const bool folderIsAFile : {false, true}) {
        SCOPED_TRACE(folderIsAFile ? "the backup fails, No" : "the backup is kept");
        StartFrom(ControllerSettings{});
        QSTUtilityPatchBackups backups(
            Str(folderIsAFile ? m_dir / "not a folder" / "Backups" : m_dir / "Backups"));
        m_document.SetBackups(&backups);
        std::function<TvStatus()> work;
        std::function<void(TvStatus)> done;
        // Stores the two halves instead of running them, so the test can look at the document
        // before the backup is written, after it, and after its result is handed back.
        m_document.SetBackgroundRunner(
            [&](std::function<TvStatus()> w, std::function<void(TvStatus)> d) {
                work = std::move(w);
                done = std::move(d);
            });
        // One for the backup's read and one for the read-back. When the backup fails the second is
        // left over, and the next round would overwrite it.
        m_device.reads = {kTvOK, kTvOK};
        m_view.goOn = false;

        EXPECT_EQ(Load(path), Document::kPending);
        // An ASSERT, because calling an empty function below would throw.
        ASSERT_TRUE(work && done);
        EXPECT_EQ(m_document.GetActivity(), Document::Activity::kKeepingBackup);
        // The load has returned, but the work has not been run, so there is no file yet.
        EXPECT_TRUE(backups.List().empty());
        TvStatus kept = kTvErrFailed;
        // Run in another thread, as a real runner would. The join comes before kept is read, so
        // the two threads never use it at the same time.
        std::thread([&] { kept = work(); }).join();
        EXPECT_EQ(backups.List().size(), folderIsAFile ? 0u : 1u);
        // The file is finished, but the document has not been told, so it must still hold back the
        // patch.
        EXPECT_TRUE(m_device.sent.empty());
        EXPECT_TRUE(m_view.refreshed.empty());
        EXPECT_TRUE(m_document.IsLoading());

        // Back in the test's own thread. The fake device answers at once, so the write and the
        // read-back, or the question, are all over when this returns.
        done(kept);
        EXPECT_FALSE(m_document.IsLoading());
        if (folderIsAFile) {
            ASSERT_EQ(m_view.questions.size(), 1u);
            EXPECT_EQ(m_view.questions[0].first.entry, TvFourCC("BKUe"));
            EXPECT_TRUE(m_device.sent.empty());
            // The round before did set a last backup, so a load whose backup fails must clear it
            // and not leave an older file named as its own.
            EXPECT_TRUE(m_document.GetLastBackup().IsEmpty());
        } else {
            EXPECT_TRUE(m_view.questions.empty());
            ASSERT_EQ(m_device.sent.size(), 1u);
            EXPECT_TRUE(SettingsEqual(m_device.sent[0], VariedSettings()));
            EXPECT_EQ(m_document.GetLastBackup(), backups.List()[0]);
        }
        // The runner refers to work and done of this round, so it is taken away before they go out
        // of scope.
        m_document.SetBackgroundRunner({});
        m_document.SetBackups(nullptr);
    }
}

TEST_F(SafeLoadTest, AControllerSilentWhenReadBackIsSaidOnce) {
    _TvMIDI_DEVICE dravik;
    dravik.identity = kIdentityDravik;
    m_device.selected = dravik;
    // The list is empty when the read-back comes, so that read fails. The patch had been accepted
    // by then, which is why the result is a missing read-back and not a refused write.
    m_device.reads = {kTvOK}; // the backup's read only
    m_document.SetBackups(m_backups.get());
    const fs::path path = PathOf("varied.qst");
    WriteFile(path, PatchBytes(VariedRecords()));
    EXPECT_EQ(Load(path), kQSTErrReadBackMissing);
    ASSERT_EQ(m_view.messages.size(), 1u);
    EXPECT_EQ(m_view.messages[0].entry, TvFourCC("RBNA"));
    // One read for the backup and one unanswered read-back.
    EXPECT_EQ(m_device.readCount, 2);
    // A refused bulk write is not read back: its own message says enough.
    m_view = RecordingView();
    m_device.reads = {kTvOK};
    m_device.answer = kQSTErrWriteRefused;
    EXPECT_EQ(Load(path), kQSTErrWriteRefused);
    ASSERT_EQ(m_view.messages.size(), 1u);
    EXPECT_EQ(m_view.messages[0].entry, TvFourCC("PTRf"));
    // Only the backup's read was added, from 2 to 3.
    EXPECT_EQ(m_device.readCount, 3);
    // Without a controller there is nothing to keep or read.
    m_device.selected.reset();
    m_device.answer = kTvOK;
    m_view = RecordingView();
    EXPECT_EQ(Load(path), kTvOK);
    EXPECT_EQ(m_device.readCount, 3);
    // The first two loads each kept a backup before writing, the refused one included; the load
    // without a controller made none.
    EXPECT_EQ(m_backups->List().size(), 2u);
}

// ---- Undo and redo ----

TEST_F(PatchDocumentTest, UndoTakesEditsBackOneByOneAndSendsEach) {
    StartFrom(VariedSettings());
    // Without a path there is no file to compare with, so whether something is unsaved depends on
    // the edits alone.
    m_document.SetPath(TvStringEx());
    ControlRecord edit = VariedSettings()[5];
    // Three edits of the same control with different channels. They must stay three steps and not
    // be merged into one.
    for (std::uint8_t channel : {1, 2, 3}) {
        edit.channel = channel;
        ASSERT_EQ(m_document.ApplyEdit(edit), kTvOK);
    }
    EXPECT_TRUE(m_document.HasUnsavedEdits());
    m_device.edits.clear();
    m_view = RecordingView();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m_document.Undo(), kTvOK);
    EXPECT_EQ(m_document.Undo(), Document::kEditUnchanged);
    std::vector<int> channels;
    for (const ControlRecord& r : m_device.edits)
        channels.push_back(r.channel);
    // Each undo sends the record from before its edit: after 3 come 2, then 1, then the first
    // channel, which is 15 (seed 0x1F, 31 % 16).
    EXPECT_EQ(channels, (std::vector<int>{2, 1, VariedSettings()[5].channel}));
    EXPECT_TRUE(SettingsEqual(m_settings.Snapshot(), VariedSettings()));
    ASSERT_EQ(m_view.refreshed.size(), 3u);
    EXPECT_TRUE(RecordsEqual(m_view.refreshed.back(), VariedSettings()[5]));
    // Back at the start nothing is unsaved: the controller holds what it held.
    EXPECT_FALSE(m_document.HasUnsavedEdits());
    EXPECT_FALSE(m_document.IsModified());

    // Redo repeats the oldest edit first, the one undone last, so the channel becomes 1.
    ASSERT_EQ(m_document.Redo(), kTvOK);
    EXPECT_EQ(m_settings.Record(5).channel, 1);
    EXPECT_TRUE(m_document.HasUnsavedEdits());
    // A new edit drops what could be redone.
    edit.channel = 9;
    // Channel 9 replaces the redone 1. The edits to 2 and 3 are still waiting to be redone until
    // this point.
    ASSERT_EQ(m_document.ApplyEdit(edit), kTvOK);
    EXPECT_FALSE(m_document.CanRedo());
    EXPECT_EQ(m_document.Redo(), Document::kEditUnchanged);
    // A refused write of an undo is shown; the controller kept the edit, so the editor shows it
    // and the undo is still to do.
    m_view = RecordingView();
    m_device.answer = kQSTErrWriteRefused;
    EXPECT_EQ(m_document.Undo(), kQSTErrWriteRefused);
    ASSERT_EQ(m_view.messages.size(), 1u);
    EXPECT_EQ(m_settings.Record(5).channel, 9);
    EXPECT_TRUE(m_document.CanUndo());
    // A failed undo must not move its step over to redo, or the history would no longer match what
    // the controller holds.
    EXPECT_FALSE(m_document.CanRedo());
}

TEST_F(PatchDocumentTest, UndoOfALoadBringsBackTheSettingsAndTheFileBefore) {
    StartFrom(VariedSettings());
    const fs::path first = PathOf("first.qst");
    ASSERT_EQ(Save(first), kTvOK);
    // Differs from the first patch in two controls: channel 6 becomes 15 in control 2, and the
    // first data byte of control 9 goes from 43 to 42.
    ControllerSettings other = VariedSettings();
    other[2].channel = 15;
    other[9].data[0] = 42;
    const fs::path second = PathOf("second.qst");
    const QSTPatch::Image image = QSTPatch::Build(other, kNoDeviceIdentity, 0, 0);
    WriteFile(second, Bytes(image.begin(), image.end()));
    ASSERT_EQ(Load(second), kTvOK);
    // The load has sent its own bulk write; dropping it leaves the undo's as the one entry below.
    m_device.sent.clear();

    ASSERT_EQ(m_document.Undo(), kTvOK);
    EXPECT_TRUE(SettingsEqual(m_settings.Snapshot(), VariedSettings()));
    // A load is undone as one step with one bulk write, not control by control.
    ASSERT_EQ(m_device.sent.size(), 1u);
    EXPECT_TRUE(SettingsEqual(m_device.sent[0], VariedSettings()));
    // Save now writes the file these settings came from, never over the other patch.
    EXPECT_STREQ(m_document.GetPath().CStr(), first.string().c_str());
    // The star is expected although the settings equal those saved in the file: after the undo the
    // document counts as modified until it is saved or the load is redone.
    EXPECT_EQ(m_view.titles.back(), "Tavrin QST Control - first.qst*");
    ASSERT_EQ(m_document.Redo(), kTvOK);
    EXPECT_TRUE(SettingsEqual(m_settings.Snapshot(), other));
    EXPECT_STREQ(m_document.GetPath().CStr(), second.string().c_str());
    EXPECT_FALSE(m_document.IsModified());
    EXPECT_FALSE(m_document.HasUnsavedEdits());
    EXPECT_EQ(m_view.titles.back(), "Tavrin QST Control - second.qst");
}

// The controller worker answers later: a dump that comes while the channel for all controls is
// on its way leaves the new channel shown, the controls count as not written yet, and a refusal
// then brings back only what no newer edit replaced.
class DeferredDevice : public FakeDevice {
public:
    // Notes the record at once but keeps done for later, so the document stays in its pending
    // state until the test calls Answer. Reads are not overridden and are still answered at once.
    void WriteControl(const ControlRecord& record, Done done) override {
        edits.push_back(record);
        waiting.push_back(std::move(done));
    }
    void WriteAllControls(const ControllerSettings& settings, Done done) override {
        sent.push_back(settings);
        waiting.push_back(std::move(done));
    }
    // Answers the oldest waiting write, in the order they were sent. The entry is moved out and
    // removed before the call, because done may start another write that adds to the list. There
    // must be at least one waiting.
    void Answer(TvStatus status) {
        Done done = std::move(waiting.front());
        waiting.erase(waiting.begin());
        done(status);
    }
    std::vector<Done> waiting;
};

TEST_F(PatchDocumentTest, ChannelForAllOnItsWayOutlastsADumpAndARefusalKeepsNewerEdits) {
    StartFrom(VariedSettings());
    m_document.SetModified(false);
    DeferredDevice device;
    // The document asks its device whether a controller is selected; without this copy it would
    // work as if there were none and send nothing.
    device.selected = m_device.selected;
    m_document.SetDevice(&device);
    const std::uint8_t controls[] = {2, 5, 9};
    // Three controls change in one call and go out as one bulk write. The missing last argument
    // leaves the port as it is.
    ASSERT_EQ(m_document.SetChannelAndPort(controls, 14, std::nullopt), Document::kPending);
    ASSERT_EQ(device.sent.size(), 1u);
    EXPECT_EQ(m_document.UnwrittenControls(), (std::vector<std::uint8_t>{2, 5, 9}));
    // Puts the old channels 6, 15 and 11 back into the model, as a dump answered before the write
    // would. The document then has to set 14 again for the controls whose write is still open.
    m_settings.Assign(VariedSettings()); // the controller's dump, from before the write
    m_document.OnSettingsReceived();
    for (std::uint8_t control : controls)
        EXPECT_EQ(m_settings.Record(control).channel, 14) << int(control);
    device.Answer(kTvOK);
    EXPECT_TRUE(m_document.UnwrittenControls().empty());
    EXPECT_TRUE(m_document.CanUndo());

    // Again, then an edit of control 5 while both wait; the controller refuses the bulk write.
    ASSERT_EQ(m_document.SetChannelAndPort(controls, 3, std::uint8_t{1}), Document::kPending);
    // Copied after the second channel change, so the record already carries channel 3 and port 1,
    // and the edit adds its data byte to them.
    ControlRecord edit = m_settings.Record(5);
    edit.data[0] = 33;
    ASSERT_EQ(m_document.ApplyEdit(edit), Document::kPending);
    m_view = RecordingView();
    // The bulk write was sent first, so it gets the refusal; the edit of control 5 is still
    // waiting.
    device.Answer(kQSTErrWriteRefused);
    ASSERT_EQ(m_view.messages.size(), 1u);
    EXPECT_EQ(m_view.messages[0].entry, Document::kWriteRefused.entry);
    // Channel 14 was accepted before, so that is the state to return to, not the channel of the
    // first settings.
    EXPECT_EQ(m_settings.Record(2).channel, 14) << "back to what the controller holds";
    EXPECT_EQ(m_settings.Record(9).channel, 14);
    EXPECT_TRUE(RecordsEqual(m_settings.Record(5), edit)) << "the newer edit decides";
    // The answer to the edit. After it no write is open, and control 5 counts as written again.
    device.Answer(kTvOK);
    EXPECT_TRUE(m_document.UnwrittenControls().empty());
}

TEST_F(PatchDocumentTest, SavingAndAnotherControllerSetWhereNothingIsUnsaved) {
    StartFrom(VariedSettings());
    ControlRecord edit = VariedSettings()[7];
    edit.channel = 4;
    ASSERT_EQ(m_document.ApplyEdit(edit), kTvOK);
    // Saving moves the point that unsaved edits are measured from: before the save it was the
    // state without the edit, now it is the state with it.
    ASSERT_EQ(Save(PathOf("saved.qst")), kTvOK);
    EXPECT_FALSE(m_document.HasUnsavedEdits());
    ASSERT_EQ(m_document.Undo(), kTvOK);
    EXPECT_TRUE(m_document.HasUnsavedEdits()); // the file holds the edit
    EXPECT_TRUE(m_document.IsModified());
    // The history is dropped in both directions, since its steps describe changes to the settings
    // of the controller used before.
    m_document.OnControllerAttached();
    EXPECT_FALSE(m_document.HasUnsavedEdits());
    EXPECT_FALSE(m_document.IsModified()) << "it shows the controller's own settings";
    EXPECT_FALSE(m_document.CanUndo());
    EXPECT_FALSE(m_document.CanRedo());
}

} // namespace
