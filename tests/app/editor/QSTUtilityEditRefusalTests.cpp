// An edit in a row that the controller refuses, on the whole road: the view, the shell's edit
// path, the document, the controller worker and the device connection, with a simulated
// controller behind loopback ports. The connection repeats the write while the controller
// reports an error; the user is told once per edit, not once per attempt, and the row shows the
// edit at once and what the controller holds once it has refused.
#include <gtest/gtest.h>

#include "SimulatedEditorFixture.h"

#include "app/QSTUtilityPatchDocument.h"
#include "xg/XGTextMenuWidget.h"

namespace {

using namespace qsttest;

class EditRefusal : public SimulatedEditorTest {
protected:
    // The writes once the worker has ended them and the window has heard how.
    std::size_t WritesReceived() {
        SettleWrites();
        return rig.Received(QSTProtocol::kFnWrite).size();
    }
};

} // namespace

TEST_F(EditRefusal, IsShownOnceAfterEveryAttemptWasRefused) {
    QSTUtilityButtonRow* row = view->GetTable()->GetRow(4);
    rig.Simulator().FailNextWrites(1000);
    row->GetTypeMenu()->SetValue(kMsgMMC, kXGNotifyCommitted, true);
    EXPECT_EQ(row->BuildRecord().type, kMsgMMC) << "shown at once, while the write goes on";
    EXPECT_EQ(WritesReceived(), QSTUtilityMIDIController::kMaxWriteAttempts);
    EXPECT_EQ(window.DocumentMessageEntries(),
              std::vector<std::uint32_t>{QSTUtilityPatchDocument::kWriteRefused.entry});
    // The row shows what the controller still holds, not what it refused.
    const std::uint8_t control = row->GetControlNumber();
    EXPECT_TRUE(RecordsEqual(row->BuildRecord(), rig.Simulator().Records()[control]));
    EXPECT_TRUE(RecordsEqual(shell.Settings().Record(control), rig.Simulator().Records()[control]));

    // Taken after two refusals: the retries are no news to the user.
    rig.Simulator().FailNextWrites(2);
    rig.Simulator().ClearLog();
    row->GetTypeMenu()->SetValue(kMsgMackie, kXGNotifyCommitted, true);
    EXPECT_EQ(WritesReceived(), 3u);
    EXPECT_EQ(window.documentMessages.size(), 1u);
    EXPECT_EQ(rig.Simulator().Records()[control].type, kMsgMackie);
}
