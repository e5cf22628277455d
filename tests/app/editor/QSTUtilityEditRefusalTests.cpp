// An edit in a row that the controller refuses, on the whole road: the view, the shell's edit
// path, the document, the controller worker and the device connection, with a simulated
// controller behind loopback ports. The connection repeats the write while the controller
// reports an error; the user is told once per edit, not once per attempt, and the row shows the
// edit at once and what the controller holds once it has refused.
#include <gtest/gtest.h>

#include "../QSTUtilityControllerRig.h"
#include "EditorFixture.h"
#include <chrono>
#include <memory>
#include <thread>

#include "app/QSTUtilityPatchDocument.h"
#include "device/QSTUtilityControllerWorker.h"
#include "xg/XGTextMenuWidget.h"

namespace {

using namespace qsttest;

class EditRefusal : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStagedPictures(); }
    static void TearDownTestSuite() { XGImageDB::ReleaseInstance(); }

    void SetUp() override {
        shell.SetMainWindow(&window);
        shell.Document().SetView(&window);
        controller.SetTiming(FastTiming());
        ASSERT_EQ(controller.Init(&shell), kTvOK);
        ASSERT_EQ(controller.ScanPorts(), kTvOK);
        ASSERT_EQ(controller.RequestSettings(), kTvOK);
        ASSERT_TRUE(rig.Settle());
        worker = std::make_unique<QSTUtilityControllerWorker>(controller, shell);
        shell.SetControllerLink(worker.get());
        shell.DrainEvents();
        shell.Document().SetDevice(worker.get());
        port.ShowRoot();
        view = new QSTUtilityGUI(&shell);
        port.GetRootWidget()->AddChild(view, true);
        window.view = view;
        rig.Simulator().ClearLog();
    }
    void TearDown() override {
        window.view = nullptr;
        port.GetRootWidget()->RemoveChild(view, false);
        delete view;
        worker.reset();
    }

    // The writes once the worker has ended them and the window has heard how.
    std::size_t WritesReceived() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((worker->IsBusy() || shell.GetWaitingEventCount() > 0) &&
               std::chrono::steady_clock::now() < end) {
            shell.DrainEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        (void)rig.Settle();
        return rig.Received(QSTProtocol::kFnWrite).size();
    }

    ControllerRig rig{kModelDravik};
    QSTUtilityAppShell shell;
    FakeProgramWindow window;
    QSTUtilityMIDIController controller{shell.Settings()};
    std::unique_ptr<QSTUtilityControllerWorker> worker;
    XGWindowPortTest port{760, 560};
    QSTUtilityGUI* view = nullptr;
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
