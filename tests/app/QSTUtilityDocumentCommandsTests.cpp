// The document commands around the patch document: the unsaved-changes question and what each
// answer leads to, Save and Save As through the file chooser, Open Recent and the open-file
// event.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/IQSTUtilityAboutBox.h"
#include "app/IQSTUtilityPatchFileChooser.h"
#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityCommandTable.h"
#include "app/QSTUtilityDocumentCommands.h"
#include "app/support/FakeProgramWindow.h"
#include "common/TempFolder.h"
#include "device/ControllerModel.h"
#include "device/QSTPatch.h"
#include "support/FakeControllerLink.h"

namespace {

using Answer = IQSTUtilityMainWindow::Answer;

// Stands in for the file dialogs: a test sets the answer in advance and later reads back how often
// each dialog was opened. A non-empty choice is returned as the picked path, an empty one as a
// dismissal.
class ScriptedChooser : public IQSTUtilityPatchFileChooser {
public:
    // The proposal and the count are recorded before the answer is worked out, so a dismissed
    // dialog can still be checked for what it was offered.
    bool ChoosePatchToSave(const TvStringEx& current, TvStringEx& path) override {
        proposed = current.CStr();
        ++saves;
        path = TvStringEx(choice.c_str());
        return !choice.empty();
    }
    bool ChoosePatchToOpen(TvStringEx& path) override {
        ++opens;
        path = TvStringEx(choice.c_str());
        return !choice.empty();
    }
    std::string choice; // empty: dismissed
    std::string proposed;
    int saves = 0;
    int opens = 0;
};

// Commands over a real shell, with a fake window answering the questions and a scripted chooser.
// No device is attached to the document, so edits are accepted at once instead of staying pending.
class DocumentCommandsTest : public ::testing::Test {
protected:
    // Cancel is the default, so a question that a test did not plan for stops the command rather
    // than letting it go on.
    void SetUp() override { m_window.answer = Answer::kCancel; }
    bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
    // An accepted edit of one control's channel.
    void Edit(std::uint8_t control) {
        // Stepping the channel by one modulo 16 gives a value that differs from the current one,
        // with 15 going to 0. The edit is therefore a real change whatever the control held
        // before. The assertion leaves just this helper on failure, and the calling test runs on.
        ControlRecord record = m_shell.Settings().Record(control);
        record.channel = static_cast<std::uint8_t>((record.channel + 1) % 16);
        ASSERT_EQ(m_shell.Document().ApplyEdit(record), kTvOK);
    }

    // Members are built in the order they are declared: the folder has to exist before its path is
    // read, and the shell, window and chooser before the commands that are given them.
    const TempFolder m_temp{"qst-commands"};
    const std::string m_folder = m_temp.Path();
    QSTUtilityAppShell m_shell;
    FakeProgramWindow m_window;
    ScriptedChooser m_files;
    QSTUtilityDocumentCommands m_commands{m_shell, &m_window, m_files};
};

TEST_F(DocumentCommandsTest, TheQuestionIsAskedOnlyForAModifiedDocumentAndYesSaves) {
    struct Case {
        const char* name;
        bool modified;
        Answer answer;
        bool chooserPicksAFile;
        std::size_t questions;
        bool goesOn;
        bool saved;
    };
    // The last row separates going on from being saved: Yes with a dismissed dialog still returns
    // true, yet no file appears and the document stays modified.
    const Case cases[] = {
        {"clean: nothing asked", false, Answer::kCancel, true, 0, true, false},
        {"Cancel stops", true, Answer::kCancel, true, 1, false, false},
        {"No goes on unsaved", true, Answer::kNo, true, 1, true, false},
        {"Yes saves as, then goes on", true, Answer::kYes, true, 1, true, true},
        {"Yes with the dialog dismissed still goes on", true, Answer::kYes, false, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own file name, so a file written by one row cannot satisfy the
        // existence check of another.
        const std::string target = m_folder + "/" + c.name + ".qst";
        // An empty path makes every row start untitled, so Yes has to go through the chooser. With
        // a path left over from an earlier row, Yes could write there without asking for a name.
        m_shell.Document().SetPath(TvStringEx());
        m_shell.Document().SetModified(c.modified);
        m_window.answer = c.answer;
        m_window.messages.clear();
        m_files.choice = c.chooserPicksAFile ? target : "";
        EXPECT_EQ(m_commands.ConfirmClose(), c.goesOn);
        EXPECT_EQ(m_window.messages.size(), c.questions);
        EXPECT_EQ(Exists(target), c.saved);
        // The flag falls only when a file was written: for No it is true && !false, so still
        // modified, and for Yes with a picked file true && !true, so clean.
        EXPECT_EQ(m_shell.Document().IsModified(), c.modified && !c.saved);
    }
}

// Undo back to what was saved leaves nothing to ask about; one step further there is again.
TEST_F(DocumentCommandsTest, UndoBackToTheSavedStateLeavesNothingToAsk) {
    const std::string saved = m_folder + "/Saved.qst";
    m_files.choice = saved;
    // The successful save fixes the state that the later undo is measured against, so the test
    // cannot usefully go on without it.
    ASSERT_TRUE(m_commands.SaveAs());
    Edit(3);
    m_window.answer = Answer::kCancel;
    EXPECT_FALSE(m_commands.ConfirmClose());
    m_commands.Undo();
    EXPECT_FALSE(m_shell.Document().IsModified());
    // The cancelled close above left one question behind. Clearing it lets the next count speak
    // for the second close alone.
    m_window.messages.clear();
    EXPECT_TRUE(m_commands.ConfirmClose());
    EXPECT_EQ(m_window.messages.size(), 0u);
    m_commands.Undo(); // nothing more to undo
    // The undo that found nothing must not have dropped the redo step: redo brings the edit of
    // control 3 back, and the document differs from the saved file again.
    m_commands.Redo();
    EXPECT_FALSE(m_commands.ConfirmClose());
    EXPECT_EQ(m_window.messages.size(), 1u);
}

// An untitled document (the controller's settings as read at start-up) undone back to where it
// started holds nothing the controller does not: nothing to ask about.
TEST_F(DocumentCommandsTest, UndoBackToTheStartOfAnUntitledDocumentLeavesNothingToAsk) {
    EXPECT_FALSE(m_shell.Document().IsModified()) << "reading the controller changed nothing";
    Edit(5);
    EXPECT_TRUE(m_shell.Document().IsModified());
    m_commands.Undo();
    EXPECT_FALSE(m_shell.Document().IsModified());
    m_window.messages.clear();
    EXPECT_TRUE(m_commands.ConfirmClose());
    EXPECT_EQ(m_window.messages.size(), 0u);
    m_commands.Redo();
    EXPECT_TRUE(m_shell.Document().IsModified());
}

// A titled document is written straight to its own path, while Save As opens the chooser even
// then. Dismissing it returns false and leaves the path as it was.
TEST_F(DocumentCommandsTest, SaveWritesTheTitledDocumentAndSaveAsProposesItsName) {
    const std::string path = m_folder + "/Set.qst";
    m_shell.Document().SetPath(TvStringEx(path.c_str()));
    m_shell.Document().SetModified(true);
    EXPECT_TRUE(m_commands.Save());
    EXPECT_EQ(m_files.saves, 0);
    EXPECT_TRUE(Exists(path));
    EXPECT_FALSE(m_shell.Document().IsModified());

    m_files.choice = "";
    EXPECT_FALSE(m_commands.SaveAs());
    EXPECT_EQ(m_files.proposed, path);
    EXPECT_EQ(m_shell.Document().GetPath(), TvStringEx(path.c_str()));
}

TEST_F(DocumentCommandsTest, OpenRecentPostsTheOpenEventWhichAsksOnceAndLoads) {
    const std::string path = m_folder + "/Recent.qst";
    ControllerSettings settings = m_shell.Settings().Snapshot();
    settings[2].channel = 9;
    const QSTPatch::Image image = QSTPatch::Build(settings, kNoDeviceIdentity, 0, 0);
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before anything opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), image.size());
    TvArray<TvStringEx> recent;
    recent.Add(TvStringEx(path.c_str()));
    m_shell.Document().SetRecentPatches(recent);
    // The edit makes the document modified; otherwise the load would have no question to ask.
    Edit(2);
    // The open event is carried out when the queue is drained, and the shell needs to know the
    // commands by then.
    m_shell.SetCommands(&m_commands);

    m_commands.OpenRecent(1); // past the list
    EXPECT_EQ(m_shell.GetWaitingEventCount(), 0u);
    m_commands.OpenRecent(0);
    // Choosing the entry merely queues the event. The question comes with the drain, which is why
    // the answer can still be set after this line.
    EXPECT_EQ(m_window.messages.size(), 0u);
    m_window.answer = Answer::kNo;
    m_shell.DrainEvents();
    EXPECT_EQ(m_window.messages.size(), 1u);
    EXPECT_EQ(m_shell.Document().GetPath(), TvStringEx(path.c_str()));
    EXPECT_EQ(m_shell.Settings().Snapshot()[2].channel, 9);
    // The commands are declared after the shell and so destroyed before it; detaching them keeps
    // the shell from holding a dead pointer.
    m_shell.SetCommands(nullptr);
}

TEST_F(DocumentCommandsTest, NewAndOpenHonourCancel) {
    // The path serves as a title only. The answers here are Cancel and No, so nothing is written
    // to it.
    m_shell.Document().SetPath(TvStringEx("/x/Set.qst"));
    Edit(4);
    m_window.answer = Answer::kCancel;
    m_commands.New();
    m_commands.Open();
    EXPECT_EQ(m_shell.Document().GetPath(), TvStringEx("/x/Set.qst"));
    // The question comes before the dialog: after Cancel the chooser is never shown.
    EXPECT_EQ(m_files.opens, 0);
    m_window.answer = Answer::kNo;
    m_commands.New();
    EXPECT_TRUE(m_shell.Document().GetPath().IsEmpty());
    // The settings stay as they were, answered about: an untitled document with nothing to ask.
    EXPECT_FALSE(m_shell.Document().IsModified());
    const std::size_t asked = m_window.messages.size();
    m_commands.New();
    EXPECT_EQ(m_window.messages.size(), asked) << "a second New asks nothing";
}

class RecordingAboutBox : public IQSTUtilityAboutBox {
public:
    void ShowAboutBox(std::uint32_t program, std::uint32_t identity,
                      std::uint32_t firmware) override {
        shown.push_back({program, identity, firmware});
    }
    std::vector<std::array<std::uint32_t, 3>> shown;
};

// A connected controller with a fixed identity and version. Writes report success inside the call
// itself, so nothing is ever left pending.
class NamedDevice : public IQSTUtilityDocumentDevice {
public:
    bool GetSelectedDevice(_TvMIDI_DEVICE& record) const override {
        record.identity = kIdentityDravik;
        record.version = 0x01030000;
        return true;
    }
    void WriteControl(const ControlRecord&, Done done) override { done(kTvOK); }
    void WriteAllControls(const ControllerSettings&, Done done) override { done(kTvOK); }
};

TEST_F(DocumentCommandsTest, AboutNamesTheProgramAndTheConnectedController) {
    RecordingAboutBox about;
    m_commands.ShowAbout(); // nothing plugged in: nothing happens
    m_commands.SetAboutBox(&about);
    m_commands.ShowAbout();
    NamedDevice dravik;
    m_shell.Document().SetDevice(&dravik);
    m_commands.ShowAbout();
    // The device is local to this test while the shell belongs to the fixture and outlives it, so
    // the pointer is taken back here.
    m_shell.Document().SetDevice(nullptr);
    const std::uint32_t program = QSTPatch::ProgramVersion();
    ASSERT_EQ(about.shown.size(), 2u);
    // Without a device the box still opens, with all bits set as the identity and 0 as the
    // firmware.
    EXPECT_EQ(about.shown[0], (std::array<std::uint32_t, 3>{program, 0xFFFFFFFFu, 0}));
    EXPECT_EQ(about.shown[1], (std::array<std::uint32_t, 3>{program, kIdentityDravik, 0x01030000}));
}

// What the Edit menu runs: three edits undone bring the first state back, and redo again.
TEST_F(DocumentCommandsTest, UndoAndRedoFollowTheEditsThroughTheShell) {
    const ControllerSettings first = m_shell.Settings().Snapshot();
    Edit(1);
    Edit(2);
    // Control 1 is edited a second time, so its channel moves by two in all, for example from 0 to
    // 2. Undo has to step back through the value in between, and redo has to pass it again.
    Edit(1);
    const ControllerSettings last = m_shell.Settings().Snapshot();
    m_shell.SetCommands(&m_commands);
    // The fourth undo has nothing to do but still counts as a handled menu command.
    for (int i = 0; i < 4; ++i) // one more than there is to undo
        EXPECT_TRUE(m_shell.OnMenuCommand(kCmdUndo));
    m_shell.DrainEvents();
    EXPECT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), first));
    for (int i = 0; i < 3; ++i)
        m_shell.OnMenuCommand(kCmdRedo);
    m_shell.DrainEvents();
    EXPECT_TRUE(SettingsEqual(m_shell.Settings().Snapshot(), last));
    m_shell.SetCommands(nullptr);
}

} // namespace

// ---- Waiting for the controller ----

namespace {

using LinkKind = FakeControllerLink::Kind;

// Here the document has a device whose writes stay open until the test ends them with End, so the
// commands can be watched while the controller is busy.
class CommandsWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_link.SetPresent(true);
        m_shell.SetControllerLink(&m_link);
        m_shell.Document().SetDevice(&m_link);
        m_shell.Document().SetView(&m_window);
        // No lets a command go on without a save, so what the tests see comes from the waiting and
        // not from a refusal.
        m_window.answer = Answer::kNo;
    }
    void Edit(std::uint8_t control) {
        ControlRecord record = m_shell.Settings().Record(control);
        record.channel = static_cast<std::uint8_t>((record.channel + 1) % 16);
        ASSERT_EQ(m_shell.Document().ApplyEdit(record), QSTUtilityPatchDocument::kPending);
    }

    // Declared ahead of the shell, so the link outlives the shell and document that point to it.
    FakeControllerLink m_link;
    QSTUtilityAppShell m_shell;
    FakeProgramWindow m_window;
    ScriptedChooser m_files;
    QSTUtilityDocumentCommands m_commands{m_shell, &m_window, m_files};
};

} // namespace

// Nothing the user did is lost on the way out: Exit waits for the edits on their way, then asks;
// what did not reach the controller in time is named once.
TEST_F(CommandsWaitTest, ExitWaitsForTheEditsOnTheirWayAndNamesWhatDidNotArrive) {
    Edit(2);
    Edit(5);
    std::vector<std::string> order;
    // Runs while the fake window waits, and plays the controller's part: two writes are open, so
    // two have to be ended.
    m_window.meanwhile = [&] {
        order.push_back("waited");
        m_link.End(LinkKind::kWriteControl, kTvOK);
        m_link.End(LinkKind::kWriteControl, kTvOK);
    };
    EXPECT_TRUE(m_commands.ConfirmClose());
    EXPECT_EQ(m_window.waits, std::vector<std::uint32_t>{QSTUtilityDocumentCommands::kWriteWaitMs});
    EXPECT_EQ(m_window.messages.size(), 1u) << "then the unsaved-changes question";
    EXPECT_TRUE(m_window.documentMessages.empty());

    Edit(5);
    // With nothing to end the write, the wait runs out while the edit of control 5 is still open.
    m_window.meanwhile = {};
    m_window.messages.clear();
    EXPECT_TRUE(m_commands.ConfirmClose());
    ASSERT_EQ(m_window.documentMessages.size(), 1u);
    EXPECT_EQ(m_window.documentMessages[0].entry, TvFourCC("UNWR"));
    // Control 2 was written during the first wait, so only 5 is named.
    EXPECT_EQ(m_window.documentMessages[0].controls, std::vector<std::uint8_t>{5});
    EXPECT_EQ(m_window.messages.size(), 1u);
}

// New and Open wait the same way; with nothing on its way nothing waits.
TEST_F(CommandsWaitTest, NewAndOpenWaitOnlyWhileTheControllerIsBusy) {
    m_commands.New();
    EXPECT_TRUE(m_window.waits.empty());
    Edit(3);
    m_window.meanwhile = [&] { m_link.End(LinkKind::kWriteControl, kTvOK); };
    // Open waits once for the edit, gets No to its question and reaches the chooser. The empty
    // choice dismisses it, so no file is loaded.
    m_commands.Open();
    EXPECT_EQ(m_window.waits.size(), 1u);
    EXPECT_EQ(m_files.opens, 1);
}

// A patch that comes while a load waits for the controller is opened after it.
TEST_F(CommandsWaitTest, APatchHandedOverDuringALoadIsOpenedAfterIt) {
    const TempFolder temp{"qst-commands"};
    const std::string folder = temp.Path();
    const std::string path = folder + "/a.qst";
    const QSTPatch::Image image =
        QSTPatch::Build(m_shell.Settings().Snapshot(), kNoDeviceIdentity, 0, 0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), image.size());
    m_shell.SetCommands(&m_commands);
    m_shell.Document().SetModified(false);
    ASSERT_TRUE(m_commands.OpenFileEvent(TvStringEx(path.c_str())));
    ASSERT_TRUE(m_shell.Document().IsLoading()) << "the bulk write waits";
    // This file is never created: the test ends with its event queued and not drained, so nothing
    // tries to read it.
    const TvStringEx second((folder + "/b.qst").c_str());
    EXPECT_TRUE(m_commands.OpenFileEvent(second));
    EXPECT_EQ(m_shell.GetWaitingEventCount(), 0u) << "kept until the load is over";
    // Ending the bulk write finishes the first load, and the path kept meanwhile is posted in the
    // course of this call.
    ASSERT_TRUE(m_link.End(LinkKind::kWriteAll, kTvOK));
    EXPECT_FALSE(m_shell.Document().IsLoading());
    EXPECT_EQ(m_shell.GetWaitingEventCount(), 1u) << "then handed to the queue again";
}
