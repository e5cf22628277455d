// Copy and paste of a control's settings and one channel for every control, on the whole road:
// the Edit menu's commands through the shell, the document commands, the view's selected row,
// the document, the controller worker and the device connection, with a simulated controller
// behind loopback ports. What the controller got is read from what the simulator received and
// holds.
#include <gtest/gtest.h>

#include "SimulatedEditorFixture.h"

#include <memory>
#include <optional>
#include <vector>

#include "app/IQSTUtilityPatchFileChooser.h"
#include "app/QSTUtilityCommandTable.h"
#include "app/QSTUtilityDocumentCommands.h"
#include "app/QSTUtilityPatchDocument.h"
#include "app/editor/SpecialNumberTextWidget.h"

namespace {

using namespace qsttest;

// Dravik rows: 4 is A (control 2), 7 is D (control 5), 14 is Pedal Wah (control 13), 15 is
// Pedal Vol (control 14).
constexpr std::int32_t kRowA = 4;
constexpr std::int32_t kRowD = 7;
constexpr std::int32_t kRowPedalWah = 14;
constexpr std::int32_t kRowPedalVol = 15;

ControlRecord Record(std::uint8_t control, std::uint8_t type, std::uint8_t step, std::uint8_t mode,
                     std::uint8_t selector, std::uint8_t channel,
                     std::array<std::uint8_t, 4> data) {
    return ControlRecord{control, type, step, mode, selector, channel, data};
}

// What the controller holds at the start: a program change on A, a switch CC on D, a pedal CC
// on Pedal Wah, Pedal Vol unassigned.
ControllerSettings StartSettings() {
    ControllerSettings s = DistinctSettings();
    s[2] = Record(2, kMsgProgramChange, kStepFixed, kModeSingle, 2, 3, {7, 0, 0, 0});
    s[5] = Record(5, kMsgMidiCC, 0, kModeToggle, 0, 9, {64, 0x7F, 64, 0});
    s[13] = Record(13, kMsgMidiCC, 0, kModePedal, 1, 4, {11, 0x7F, 0, 0});
    s[14] = Record(14, kMsgUnassigned, 0, kModePedal, 4, 6, {0, 0, 0, 0});
    return s;
}

class CopyPasteRoad : public SimulatedEditorTest {
protected:
    void SetUp() override {
        rig.Simulator().SetRecords(StartSettings());
        SimulatedEditorTest::SetUp();
        if (HasFatalFailure())
            return;
        commands = std::make_unique<QSTUtilityDocumentCommands>(shell, &window, files);
        commands->SetChannelChooser([this](const QSTUtilityChannelChoice& initial) {
            offered.push_back(initial);
            return chosen;
        });
        shell.SetCommands(commands.get());
    }
    void TearDown() override {
        shell.SetCommands(nullptr);
        SimulatedEditorTest::TearDown();
    }

    void Select(std::int32_t row) { view->GetTable()->SetValueNotify(row, true, false); }
    // A command as its menu item or key gives it: false when it was not taken.
    bool Run(std::uint32_t command) {
        const bool taken = shell.OnMenuCommand(command);
        shell.DrainEvents();
        return taken;
    }
    bool Enabled(std::uint32_t command) {
        return QSTFindCommand(command)->enabled(shell.CommandContext());
    }
    // The writes the simulator received once the worker has ended them and the window has heard
    // how.
    std::vector<WriteMessage> Writes() {
        SettleWrites();
        std::vector<WriteMessage> writes;
        for (const Bytes& m : rig.Received(QSTProtocol::kFnWrite))
            if (const auto parsed = ParseWriteMessage(m.data(), m.size()))
                writes.push_back(*parsed);
        rig.Simulator().ClearLog();
        return writes;
    }
    ControlRecord Held(std::uint8_t control) { return rig.Simulator().Records()[control]; }
    ControlRecord Shown(std::int32_t row) { return view->GetTable()->GetRow(row)->BuildRecord(); }

    QSTUtilityPatchFileChooserNone files;
    std::unique_ptr<QSTUtilityDocumentCommands> commands;
    std::optional<QSTUtilityChannelChoice> chosen;
    std::vector<QSTUtilityChannelChoice> offered;
};

} // namespace

TEST_F(CopyPasteRoad, PasteSendsOneWriteOfTheTargetWithTheCopiedCommandAndUndoRestoresIt) {
    const ControllerSettings start = StartSettings();
    EXPECT_FALSE(Enabled(kCmdPasteControl)) << "nothing copied yet";
    Select(kRowA);
    ASSERT_TRUE(Run(kCmdCopyControl));
    EXPECT_TRUE(Writes().empty()) << "copying sends nothing";
    Select(kRowD);
    ASSERT_TRUE(Enabled(kCmdPasteControl));
    ASSERT_TRUE(Run(kCmdPasteControl));

    ControlRecord expected = start[2];
    expected.control = 5;
    const std::vector<WriteMessage> writes = Writes();
    ASSERT_EQ(writes.size(), 1u) << "exactly one write";
    EXPECT_FALSE(writes[0].all);
    ASSERT_EQ(writes[0].records.size(), 1u);
    EXPECT_TRUE(RecordsEqual(writes[0].records[0], expected));
    EXPECT_TRUE(RecordsEqual(Held(5), expected));
    EXPECT_TRUE(RecordsEqual(Shown(kRowD), expected)) << "the row shows what was pasted";
    EXPECT_TRUE(RecordsEqual(Held(2), start[2])) << "the copied control is left alone";
    EXPECT_TRUE(window.documentMessages.empty());

    ASSERT_TRUE(Run(kCmdUndo));
    const std::vector<WriteMessage> undo = Writes();
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_TRUE(RecordsEqual(undo[0].records[0], start[5]));
    EXPECT_TRUE(RecordsEqual(Held(5), start[5])) << "undo restores D on the controller";
    EXPECT_TRUE(RecordsEqual(Shown(kRowD), start[5]));
    EXPECT_FALSE(shell.Document().CanUndo()) << "the paste was one step";
}

// Across switches and pedals only what the target can send goes: the rest is refused with its
// message, once, and nothing is sent or changed.
TEST_F(CopyPasteRoad, WhatTheTargetCannotSendIsRefusedWithItsMessageAndNothingSent) {
    const ControllerSettings start = StartSettings();
    const struct {
        std::int32_t from, to;
        std::uint32_t message;
    } refused[] = {
        {kRowA, kRowPedalWah, QSTUtilityPatchDocument::kPasteSwitchOnPedal.entry},
        {kRowPedalWah, kRowD, QSTUtilityPatchDocument::kPastePedalOnSwitch.entry},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.from);
        Select(c.from);
        ASSERT_TRUE(Run(kCmdCopyControl));
        Select(c.to);
        ASSERT_TRUE(Run(kCmdPasteControl));
        EXPECT_TRUE(Writes().empty()) << "nothing sent";
        EXPECT_EQ(window.DocumentMessageEntries(), std::vector<std::uint32_t>{c.message});
        window.documentMessages.clear();
        EXPECT_FALSE(shell.Document().CanUndo());
        EXPECT_FALSE(shell.Document().IsModified());
    }
    EXPECT_TRUE(SettingsEqual(rig.Simulator().Records(), start));

    // An unassigned pedal gives a switch its channel and port, the switch unassigned.
    Select(kRowPedalVol);
    ASSERT_TRUE(Run(kCmdCopyControl));
    Select(kRowD);
    ASSERT_TRUE(Run(kCmdPasteControl));
    ASSERT_EQ(Writes().size(), 1u);
    EXPECT_EQ(Held(5).type, kMsgUnassigned);
    EXPECT_EQ(Held(5).selector, start[14].selector);
    EXPECT_EQ(Held(5).channel, start[14].channel);
    EXPECT_TRUE(window.documentMessages.empty());
}

TEST_F(CopyPasteRoad, CopyAndPasteKeysBelongToATextFieldWhileOneIsEdited) {
    Select(kRowA);
    ASSERT_TRUE(Run(kCmdCopyControl));
    Select(kRowD);
    port.BeginTextEdit(view->GetTable()->GetRow(kRowD)->GetChannelField());
    ASSERT_NE(port.GetTextEditWidget(), nullptr);
    EXPECT_FALSE(Enabled(kCmdCopyControl));
    EXPECT_FALSE(Enabled(kCmdPasteControl));
    EXPECT_FALSE(Run(kCmdCopyControl)) << "Ctrl+C goes to the field";
    EXPECT_FALSE(Run(kCmdPasteControl)) << "Ctrl+V goes to the field";
    EXPECT_TRUE(Writes().empty());
    port.CancelTextEdit();
    EXPECT_TRUE(Enabled(kCmdPasteControl));
    ASSERT_TRUE(Run(kCmdPasteControl));
    EXPECT_EQ(Writes().size(), 1u);
}

TEST_F(CopyPasteRoad, ChannelForAllIsOneBulkWriteAndOneStepThatUndoTakesBackWhole) {
    const ControllerSettings start = StartSettings();
    Select(kRowA);
    chosen = QSTUtilityChannelChoice{std::uint8_t{11}, std::uint8_t{3}};
    ASSERT_TRUE(Enabled(kCmdSetChannelForAll));
    ASSERT_TRUE(Run(kCmdSetChannelForAll));
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].channel, start[2].channel) << "the dialog starts from the row's channel";
    EXPECT_FALSE(offered[0].selector.has_value()) << "and keeps each port";

    std::vector<WriteMessage> writes = Writes();
    ASSERT_EQ(writes.size(), 1u) << "one bulk write";
    EXPECT_TRUE(writes[0].all);
    ControllerSettings expected = start;
    for (const ControlDescriptor& d : ControlsOfModel(kModelDravik)) {
        expected[d.control].channel = 11;
        expected[d.control].selector = 3;
    }
    EXPECT_TRUE(SettingsEqual(rig.Simulator().Records(), expected));
    EXPECT_TRUE(RecordsEqual(Shown(kRowPedalWah), expected[13]));
    EXPECT_TRUE(shell.Document().IsModified());

    ASSERT_TRUE(Run(kCmdUndo));
    writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(SettingsEqual(rig.Simulator().Records(), start)) << "undo restores every control";
    EXPECT_TRUE(RecordsEqual(Shown(kRowD), start[5]));
    EXPECT_FALSE(shell.Document().CanUndo()) << "one step";
    EXPECT_FALSE(shell.Document().IsModified());

    // Cancelled, or choosing what every control holds already: nothing is sent or added.
    chosen.reset();
    ASSERT_TRUE(Run(kCmdSetChannelForAll));
    chosen = QSTUtilityChannelChoice{};
    ASSERT_TRUE(Run(kCmdSetChannelForAll));
    EXPECT_TRUE(Writes().empty());
    EXPECT_FALSE(shell.Document().CanUndo());
}

// The controller refuses the bulk write: told once, every control shows what it holds, and
// nothing is left to undo.
TEST_F(CopyPasteRoad, ARefusedChannelForAllIsToldOnceAndLeavesTheControlsAsTheControllerHasThem) {
    const ControllerSettings start = StartSettings();
    chosen = QSTUtilityChannelChoice{std::uint8_t{2}, std::nullopt};
    rig.Simulator().FailNextWrites(1000);
    ASSERT_TRUE(Run(kCmdSetChannelForAll));
    EXPECT_EQ(Writes().size(), QSTUtilityMIDIController::kMaxWriteAttempts);
    EXPECT_EQ(window.DocumentMessageEntries(),
              std::vector<std::uint32_t>{QSTUtilityPatchDocument::kWriteRefused.entry});
    EXPECT_TRUE(SettingsEqual(rig.Simulator().Records(), start));
    EXPECT_TRUE(SettingsEqual(shell.Settings().Snapshot(), start));
    EXPECT_TRUE(RecordsEqual(Shown(kRowA), start[2]));
    EXPECT_FALSE(shell.Document().CanUndo());
    EXPECT_FALSE(shell.Document().CanRedo());
    EXPECT_FALSE(shell.Document().IsModified());
}
