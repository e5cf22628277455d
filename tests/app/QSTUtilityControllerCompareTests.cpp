// The editor beside the controller, through the shell, the document commands and the worker
// over a simulated controller on loopback ports: Compare with Controller (what differs, sending
// the editor's settings, taking the controller's), Revert to Controller and Restore Backup; the
// dialogs are a double that answers as told, the compare dialog itself runs on the test back end.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "QSTUtilityControllerRig.h"
#include "app/IQSTUtilityControllerDialogs.h"
#include "app/IQSTUtilityPatchFileChooser.h"
#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityCommandTable.h"
#include "app/QSTUtilityCompareDialog.h"
#include "app/QSTUtilityDialogIds.h"
#include "app/QSTUtilityDocumentCommands.h"
#include "app/QSTUtilityPatchBackups.h"
#include "app/QSTUtilitySettingsDifferences.h"
#include "common/TempFolder.h"
#include "device/QSTDeviceStatus.h"
#include "device/QSTUtilityControllerWorker.h"
#include "device/QSTUtilityNoControllerLink.h"
#include "support/FakeControllerLink.h"
#include "support/FakeProgramWindow.h"
#include "support/TvDialogBackendTest.h"

namespace {

using namespace qsttest;
using Choice = IQSTUtilityControllerDialogs::CompareChoice;

// Dialog double: it records what each question showed before answering it, so a test sets choice
// or pick ahead of the command and reads asked or offered afterwards. With the defaults, the
// compare question is cancelled and the first backup is picked.
class AnsweringDialogs : public IQSTUtilityControllerDialogs {
public:
    Choice AskAboutDifferences(const std::vector<QSTUtilitySettingsDifference>& shown) override {
        asked.push_back(shown);
        return choice;
    }
    bool ChooseBackup(const std::vector<TvStringEx>& backups, TvStringEx& chosen) override {
        offered.push_back(backups);
        // Checked before indexing: pick 5 against a single backup, or pick 0 against an empty
        // list, returns false and leaves chosen untouched.
        if (pick >= backups.size())
            return false;
        chosen = backups[pick];
        return true;
    }

    Choice choice = Choice::kCancel;
    std::size_t pick = 0; // past the list: cancelled
    std::vector<std::vector<QSTUtilitySettingsDifference>> asked;
    std::vector<std::vector<TvStringEx>> offered;
};

// The document commands take a file chooser by reference, so one must exist here. This one answers
// false and fills in no path.
class NoFiles : public IQSTUtilityPatchFileChooser {
public:
    bool ChoosePatchToSave(const TvStringEx&, TvStringEx&) override { return false; }
    bool ChoosePatchToOpen(TvStringEx&) override { return false; }
};

// Shell, worker, device connection and document commands joined around one simulated controller.
// SetUp leaves the editor and the simulator holding the same DistinctSettings with an empty
// message log, so a test starts from no differences and counts only its own traffic.
class ControllerCompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every request here is answered: a long reply wait only keeps a loaded machine from
        // failing a read that is merely late.
        QSTUtilityMIDIController::Timing timing = FastTiming();
        timing.replyWaitMs = 5000;
        m_controller.SetTiming(timing);
        ASSERT_EQ(m_controller.Init(&m_shell), kTvOK);
        // The loopback port serves as input and output alike, hence the same name twice. Any
        // status that is not negative counts as connected.
        ASSERT_GE(m_controller.Connect(m_rig.PortName(), m_rig.PortName()), 0);
        m_shell.SetControllerLink(&m_worker);
        m_shell.SetMainWindow(&m_window);
        m_shell.SetCommands(&m_commands);
        m_shell.Document().SetView(&m_window);
        m_shell.Document().SetDevice(&m_worker);
        m_shell.Document().SetBackups(&m_backups);
        m_commands.SetControllerDialogs(&m_dialogs);
        // The editor shows what the controller holds.
        m_rig.Simulator().SetRecords(DistinctSettings());
        // The outcome is ignored here because the comparison after Settle shows whether the read
        // worked.
        m_worker.ReadSettings([](TvStatus) {});
        Settle();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on from a
        // wrong starting point.
        ASSERT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), DistinctSettings()));
        // Drops the read just made from the log; otherwise a test that expects exactly one
        // settings request would count two.
        m_rig.Simulator().ClearLog();
    }
    // Members are destroyed in reverse order of declaration, so the backups, window and worker go
    // before the shell that owns the document. The document lets go of them first, and the worker
    // is shut down while the controller and the shell still exist.
    void TearDown() override {
        m_shell.Document().SetBackups(nullptr);
        m_shell.Document().SetDevice(nullptr);
        m_shell.Document().SetView(nullptr);
        m_worker.Shutdown();
    }

    // Every event and every outcome of the worker they lead to, until nothing is left.
    void Settle() {
        // One pass is not enough: an event can start work for the worker, and its outcome can
        // queue further events. Each try lets the rig's messages land, drains the queue and only
        // then checks that no event waits, the worker is idle and the document is not loading.
        ASSERT_TRUE(WaitUntil([this] {
            EXPECT_TRUE(m_rig.Settle());
            m_shell.DrainEvents();
            return m_shell.GetWaitingEventCount() == 0 && !m_worker.IsBusy() &&
                   !m_shell.Document().IsLoading();
        }));
    }
    // The command as its menu item runs it.
    void Run(std::uint32_t command) {
        ASSERT_TRUE(m_shell.OnMenuCommand(command));
        // A command with an event index has only been queued by now; draining the queue runs it.
        // After this a test can check results at once.
        Settle();
    }
    // The controller holds other settings for controls 3 and 16 than the editor.
    ControllerSettings ChangeTheController() {
        // Starting from the editor's own settings makes controls 3 and 16 the only differences,
        // which the tests rely on when they count them.
        ControllerSettings changed = DistinctSettings();
        changed[3] = ControlRecord{3, kMsgProgramChange, kStepFixed, 0, 0, 0, {5, 0, 0, 0}};
        changed[16] = ControlRecord{16, kMsgUnassigned, 0, kModeSingle, 0, 0, {0, 0, 0, 0}};
        // Set directly in the simulator, not sent as a message, so the editor learns nothing of it
        // and Writes() stays empty.
        m_rig.Simulator().SetRecords(changed);
        return changed;
    }
    // The writes the simulator received: each message's records.
    std::vector<std::vector<ControlRecord>> Writes() {
        // The outer size is the number of write messages, the inner one the number of records in
        // each. A message that cannot be parsed fails the test and is left out of the result.
        std::vector<std::vector<ControlRecord>> writes;
        for (const Bytes& m : m_rig.Received(QSTProtocol::kFnWrite)) {
            const auto parsed = ParseWriteMessage(m.data(), m.size());
            EXPECT_TRUE(parsed.has_value());
            if (parsed)
                writes.push_back(parsed->records);
        }
        return writes;
    }

    // The order of these members matters: the controller takes the shell's settings, the worker
    // takes the controller and the shell, and the commands take the shell, window and files. Each
    // must be declared after what it refers to.
    ControllerRig m_rig{kModelDravik};
    std::shared_ptr<FakeUSBNotify::Shared> m_usb = std::make_shared<FakeUSBNotify::Shared>();
    QSTUtilityAppShell m_shell;
    QSTUtilityMIDIController m_controller{m_shell.Settings(), FakeUSBFactory(m_usb)};
    QSTUtilityControllerWorker m_worker{m_controller, m_shell,
                                        QSTUtilityControllerWorker::Mode::kInCaller};
    FakeProgramWindow m_window;
    NoFiles m_files;
    AnsweringDialogs m_dialogs;
    QSTUtilityDocumentCommands m_commands{m_shell, &m_window, m_files};
    const TempFolder m_temp{"qst-compare"};
    // Backups are written below the test's own temporary folder, so the list starts empty for each
    // test.
    QSTUtilityPatchBackups m_backups{TvStringEx((m_temp / "Backups").c_str())};
};

TEST_F(ControllerCompareTest, CompareListsTheDifferingControlsWithBothSettingsAndChangesNothing) {
    const ControllerSettings changed = ChangeTheController();
    Run(kCmdCompareWithController);

    ASSERT_EQ(m_dialogs.asked.size(), 1u);
    const std::vector<QSTUtilitySettingsDifference>& shown = m_dialogs.asked[0];
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].control, 3);
    EXPECT_EQ(shown[1].control, 16);
    EXPECT_STREQ(shown[0].name.CStr(), "B");
    // Literal texts pin the wording itself; the loop below builds its expected texts with
    // QSTUtilityRecordWords and would not notice a change in that function. The 5 is the first
    // value byte set by ChangeTheController and shows up twice, as the program and among the
    // values.
    EXPECT_STREQ(shown[0].controller.CStr(),
                 "Program Change, 5, channel 1, port All, mode Fixed, values 5 0 0 0");
    EXPECT_STREQ(shown[1].controller.CStr(),
                 "Unassigned, channel 1, port All, mode Single, values 0 0 0 0");
    for (const QSTUtilitySettingsDifference& d : shown) {
        EXPECT_EQ(d.editor, QSTUtilityRecordWords(d.control, DistinctSettings()[d.control]));
        EXPECT_EQ(d.controller, QSTUtilityRecordWords(d.control, changed[d.control]));
    }
    // Cancel: the rows still show the editor's settings, and nothing was written.
    EXPECT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), DistinctSettings()));
    // The comparison reads the controller once; the request made in SetUp was cleared from the
    // log.
    EXPECT_EQ(m_rig.Received(QSTProtocol::kFnSettingsRequest).size(), 1u);
    EXPECT_TRUE(Writes().empty());
    EXPECT_FALSE(m_shell.Document().IsModified());
}

TEST_F(ControllerCompareTest, SendingTheEditorsSettingsWritesOnlyWhatDiffers) {
    ChangeTheController();
    m_dialogs.choice = Choice::kSendEditor;
    Run(kCmdCompareWithController);

    const std::vector<std::vector<ControlRecord>> writes = Writes();
    // One message for each differing control, with a single record in it, in control order: 3,
    // then 16.
    ASSERT_EQ(writes.size(), 2u);
    ASSERT_EQ(writes[0].size(), 1u);
    ASSERT_EQ(writes[1].size(), 1u);
    EXPECT_TRUE(RecordsEqual(writes[0][0], DistinctSettings()[3]));
    EXPECT_TRUE(RecordsEqual(writes[1][0], DistinctSettings()[16]));
    EXPECT_TRUE(SettingsEqual(m_rig.Simulator().Records(), DistinctSettings()));
    EXPECT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), DistinctSettings()));
    EXPECT_FALSE(m_shell.Document().IsModified());
    EXPECT_TRUE(m_window.documentMessages.empty());
}

TEST_F(ControllerCompareTest, TakingTheControllersSettingsChangesTheRowsWithoutAWriteAndUndoes) {
    const ControllerSettings changed = ChangeTheController();
    m_dialogs.choice = Choice::kTakeController;
    Run(kCmdCompareWithController);

    EXPECT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), changed));
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(m_shell.Document().IsModified());
    // The asterisk at the end of the title marks the modified document.
    EXPECT_EQ(m_window.titles.back(), "Tavrin QST Control - Untitled.qst*");
    // One step to undo: the editor's settings come back and go to the controller.
    Run(kCmdUndo);
    EXPECT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), DistinctSettings()));
    // Taking the settings wrote nothing, so this one message comes from the undo alone. It brings
    // both controls back together, where sending the editor's settings took two messages.
    EXPECT_EQ(Writes().size(), 1u);
    EXPECT_TRUE(SettingsEqual(m_rig.Simulator().Records(), DistinctSettings()));
}

TEST_F(ControllerCompareTest, NothingDifferentIsSaidSo) {
    // SetUp left both sides equal, so the compare dialog is not opened and the main window shows a
    // message instead.
    Run(kCmdCompareWithController);
    EXPECT_TRUE(m_dialogs.asked.empty());
    EXPECT_EQ(m_window.MessageEntries(), std::vector<std::uint32_t>{TvFourCC("SAME")});
    EXPECT_TRUE(Writes().empty());
}

TEST_F(ControllerCompareTest, RevertReadsTheControllersSettingsAgain) {
    const ControllerSettings changed = ChangeTheController();
    Run(kCmdRevertToController);
    EXPECT_EQ(m_rig.Received(QSTProtocol::kFnSettingsRequest).size(), 1u);
    EXPECT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), changed));
    EXPECT_TRUE(Writes().empty());
    // The settings read count as an edit, so the document is modified although editor and
    // controller now agree.
    EXPECT_TRUE(m_shell.Document().IsModified());
    EXPECT_TRUE(m_window.messages.empty());
}

TEST_F(ControllerCompareTest, BothAreGreyedWithoutAController) {
    const QSTUtilityCommand* compare = QSTFindCommand(kCmdCompareWithController);
    const QSTUtilityCommand* revert = QSTFindCommand(kCmdRevertToController);
    // The enabled function of a command may be null, as Restore Backup's is below, so both
    // pointers are checked before they are called.
    ASSERT_TRUE(compare && revert && compare->enabled && revert->enabled);
    EXPECT_TRUE(compare->enabled(m_shell.CommandContext()));
    QSTUtilityNoControllerLink none;
    m_shell.SetControllerLink(&none);
    EXPECT_FALSE(compare->enabled(m_shell.CommandContext()));
    EXPECT_FALSE(revert->enabled(m_shell.CommandContext()));
    // The link without a controller is a local object; the shell must not keep pointing at it once
    // this test returns.
    m_shell.SetControllerLink(&m_worker);
    // Restore Backup works without one: the editor then holds the backup.
    EXPECT_EQ(QSTFindCommand(kCmdRestoreBackup)->enabled, nullptr);
}

// While the controller's answer is awaited, its dump lands in the model the rows show: nothing may
// take that for the document, and the document comes back when the read ends, however it ends.
TEST(QSTUtilityReadController, TheDocumentComesBackAndNothingChangesItMeanwhile) {
    // The same steps run for a read that succeeds and one that fails, since the document must come
    // back in both cases.
    for (const TvStatus answer : {kTvOK, kTvErrFailed}) {
        SCOPED_TRACE(answer);
        ControllerSettingsModel model;
        model.Assign(DistinctSettings());
        QSTUtilityPatchDocument document(model);
        FakeControllerLink link;
        link.SetPresent(true);
        document.SetDevice(&link);
        std::vector<TvStatus> ended;
        ControllerSettings seen;
        // The call returns kPending at once; the callback runs when link.End reports the answer
        // further down.
        ASSERT_EQ(document.ReadController([&](TvStatus status, const ControllerSettings& editor,
                                              const ControllerSettings& controller) {
            ended.push_back(status);
            EXPECT_TRUE(SettingsEqual(editor, DistinctSettings()));
            seen = controller;
        }),
                  QSTUtilityPatchDocument::kPending);
        EXPECT_TRUE(document.IsLoading());
        // While the read is pending, a second read and a load are refused with
        // kQSTErrLoadUnderWay, and Undo changes nothing.
        EXPECT_EQ(document.ReadController({}), kQSTErrLoadUnderWay);
        EXPECT_EQ(document.LoadPatch(TvStringEx("/no/such.qst")), kQSTErrLoadUnderWay);
        EXPECT_EQ(document.Undo(), QSTUtilityPatchDocument::kEditUnchanged);
        // Plays the controller's part: the dump overwrites the model with empty records, then the
        // document is told that it arrived.
        model.Assign(ControllerSettings{}); // the dump
        document.OnSettingsReceived();
        ASSERT_TRUE(link.End(FakeControllerLink::Kind::kRead, answer));
        EXPECT_EQ(ended, std::vector<TvStatus>{answer});
        // After kTvOK the callback gets the dump's empty records. After a failure it gets the
        // editor's own settings, even though the dump had already landed in the model.
        EXPECT_TRUE(
            SettingsEqual(seen, answer == kTvOK ? ControllerSettings{} : DistinctSettings()));
        EXPECT_TRUE(SettingsEqual(model.Snapshot(), DistinctSettings()));
        EXPECT_FALSE(document.IsLoading());
        EXPECT_FALSE(document.IsModified());
        EXPECT_TRUE(link.waiting.empty()) << "nothing was written";
    }
}

// ---- Restore Backup ----

class RestoreBackupTest : public ControllerCompareTest {
protected:
    // A backup of these settings, named after the given time.
    TvStringEx KeepBackup(const ControllerSettings& settings, std::time_t when) {
        // The backup's name comes from this clock. It is set back to the real time afterwards, so
        // a backup made later by a load is named after the present.
        m_backups.SetClock([when] { return when; });
        TvStringEx path;
        EXPECT_EQ(m_backups.Keep(QSTPatch::Build(settings, kIdentityDravik, 0, 0), path), kTvOK);
        m_backups.SetClock([] { return std::time(nullptr); });
        return path;
    }
};

TEST_F(RestoreBackupTest, TheChosenBackupLoadsAndTheSettingsItReplacesAreKept) {
    const ControllerSettings older = ChangeTheController();
    // ChangeTheController was needed only for the records it returns. With the controller set
    // back, the older settings exist in the backup alone.
    m_rig.Simulator().SetRecords(DistinctSettings());
    const TvStringEx oldest = KeepBackup(older, 1700000000);
    const TvStringEx newest = KeepBackup(ControllerSettings{}, 1700003600);
    // Both files were written moments apart, whatever times their names carry. Moving the older
    // one's file time back an hour, like the 3600 seconds between the two clock values, makes
    // names and file times agree on the order.
    std::filesystem::last_write_time(
        oldest.CStr(), std::filesystem::last_write_time(newest.CStr()) - std::chrono::hours(1));
    // The dialog is offered the newest first, so index 1 is the older backup.
    m_dialogs.pick = 1;
    Run(kCmdRestoreBackup);

    ASSERT_EQ(m_dialogs.offered.size(), 1u);
    EXPECT_EQ(m_dialogs.offered[0], (std::vector<TvStringEx>{newest, oldest}));
    EXPECT_TRUE(SettingsEqual(m_rig.Simulator().Records(), older));
    EXPECT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), older));
    // A load like any other: what the controller held first is a backup now.
    const std::vector<TvStringEx> backups = m_backups.List();
    // The two kept above and the one the load made. List() runs from oldest to newest, the reverse
    // of what the dialog was offered, so the load's own backup is at the back.
    ASSERT_EQ(backups.size(), 3u);
    EXPECT_EQ(m_shell.Document().GetLastBackup(), backups.back());
    QSTPatch::Contents kept;
    ASSERT_EQ(QSTPatch::Read(backups.back(), kept), kTvOK);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        EXPECT_TRUE(RecordsEqual(kept.records[i], DistinctSettings()[i])) << i;
    // The backup stays a backup: the editor holds its settings as an untitled document.
    EXPECT_TRUE(m_shell.Document().GetPath().IsEmpty());
    EXPECT_EQ(m_shell.Document().GetRecentPatches().GetCount(), 0u);
    EXPECT_FALSE(m_shell.Document().IsModified());
    EXPECT_TRUE(m_window.documentMessages.empty());
}

TEST_F(RestoreBackupTest, ADamagedBackupIsRefusedAndNothingChanges) {
    const TvStringEx damaged = KeepBackup(ControllerSettings{}, 1700000000);
    // The content is replaced but the name stays, so the file is still offered, and the default
    // pick of 0 chooses it. The temporary stream closes at the end of the statement, before the
    // command runs.
    std::ofstream(damaged.CStr(), std::ios::trunc) << "not a patch";
    Run(kCmdRestoreBackup);
    EXPECT_EQ(m_window.DocumentMessageEntries(), std::vector<std::uint32_t>{TvFourCC("BADP")});
    EXPECT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), DistinctSettings()));
    EXPECT_TRUE(Writes().empty());
    // Still one: the damaged file was refused without a backup of the present settings being made.
    EXPECT_EQ(m_backups.List().size(), 1u);
}

TEST_F(RestoreBackupTest, NoBackupsIsSaidAndCancelLoadsNothing) {
    Run(kCmdRestoreBackup);
    EXPECT_TRUE(m_dialogs.offered.empty());
    EXPECT_EQ(m_window.MessageEntries(), std::vector<std::uint32_t>{TvFourCC("NONE")});

    KeepBackup(ControllerSettings{}, 1700000000);
    // Past the only entry, so the dialog double answers as cancelled.
    m_dialogs.pick = 5;
    Run(kCmdRestoreBackup);
    EXPECT_EQ(m_dialogs.offered.size(), 1u);
    EXPECT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), DistinctSettings()));
    EXPECT_TRUE(Writes().empty());
}

TEST(QSTUtilityPatchBackups, BackupsAreShownByTheDateAndTimeTheyWereKept) {
    // The dots in the time become colons, and a suffix such as _02 becomes (2). A name of another
    // form is shown as the file name without its folder.
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"/b/QST Backup 2025-03-14 18.05.09.qst", "2025-03-14 18:05:09"},
        {"/b/QST Backup 2025-03-14 18.05.09_02.qst", "2025-03-14 18:05:09 (2)"},
        {"/b/Other.qst", "Other.qst"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(QSTUtilityPatchBackups::WhenKept(TvStringEx(c.path)).CStr(), c.shown);
}

// ---- The compare dialog ----

TEST(QSTUtilityCompareDialog, ListsTheDifferencesAndAnswersTheButtonPressed) {
    using Kind = TvDialogBackendTest::Kind;
    TvDialogBackendTest backend;
    backend.DefineTemplate(kQSTCompareDialogTemplate, {{kQSTCompareExplanation, Kind::kText},
                                                       {kQSTCompareList, Kind::kEdit},
                                                       {kQSTCompareSendEditor, Kind::kButton},
                                                       {kQSTCompareTakeController, Kind::kButton},
                                                       {TvDialog::kIdCancel, Kind::kButton}});
    TvDialogBackend::Install(&backend);
    // Compared with empty records, which differ from DistinctSettings in each of the Dravik's
    // controls; the size check at the end confirms it.
    const std::vector<QSTUtilitySettingsDifference> differences =
        QSTUtilitySettingsDifferences(kModelDravik, DistinctSettings(), ControllerSettings{});
    const struct {
        std::int32_t press; // 0: Escape
        Choice choice;
    } cases[] = {{kQSTCompareSendEditor, Choice::kSendEditor},
                 {kQSTCompareTakeController, Choice::kTakeController},
                 {0, Choice::kCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        // Queued before DoModal, because that call returns only once the dialog has ended: the
        // function checks the open dialog, then presses the button that closes it.
        backend.QueueDialog([&](TvDlgImplTest& d) {
            EXPECT_STREQ(d.GetShownTitle().CStr(), "Compare with Controller");
            EXPECT_EQ(d.GetShownText(kQSTCompareList),
                      QSTUtilitySettingsDifferencesText(differences));
            c.press == 0 ? d.PressEscape() : d.Click(c.press);
        });
        QSTUtilityCompareDialog dialog(kQSTDialogModule, kQSTCompareDialogTemplate, nullptr,
                                       differences);
        const TvStatus result = dialog.DoModal(true);
        // Both buttons end the dialog with kTvDlgResultOK, so only GetChoice tells sending from
        // taking.
        EXPECT_EQ(result, c.press == 0 ? kTvDlgResultCancel : kTvDlgResultOK);
        EXPECT_EQ(dialog.GetChoice(), c.choice);
    }
    // Every control of the Dravik, each with a paragraph of its own.
    EXPECT_EQ(differences.size(), ControlsOfModel(kModelDravik).size());
    // The test back end is a local object, so it is uninstalled before it goes out of scope.
    TvDialogBackend::Install(nullptr);
}

} // namespace
