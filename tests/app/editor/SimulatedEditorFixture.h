#pragma once
// The editor view over a simulated Dravik behind loopback ports, on the whole road: the view,
// the shell's edit path, the document, the controller worker and the device connection. What
// the controller got is read from what the simulator received and holds.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "../QSTUtilityControllerRig.h"
#include "EditorFixture.h"
#include "common/WaitUntil.h"
#include "device/QSTUtilityControllerWorker.h"

class SimulatedEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStagedPictures(); }
    static void TearDownTestSuite() { XGImageDB::ReleaseInstance(); }

    // Connects to the simulator as the case set it up, reads its settings and shows the view.
    void SetUp() override {
        shell.SetMainWindow(&window);
        shell.Document().SetView(&window);
        controller.SetTiming(qsttest::FastTiming());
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
        if (view != nullptr) {
            port.GetRootWidget()->RemoveChild(view, false);
            delete view;
        }
        worker.reset();
    }

    // Runs the window's events until the worker has ended every request and the window has
    // heard how, and the simulator has taken all that was sent.
    void SettleWrites() {
        const auto end = std::chrono::steady_clock::now() + kTestPatience;
        while ((worker->IsBusy() || shell.GetWaitingEventCount() > 0) &&
               std::chrono::steady_clock::now() < end) {
            shell.DrainEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        (void)rig.Settle();
    }

    qsttest::ControllerRig rig{kModelDravik};
    QSTUtilityAppShell shell;
    FakeProgramWindow window;
    QSTUtilityMIDIController controller{shell.Settings()};
    std::unique_ptr<QSTUtilityControllerWorker> worker;
    XGWindowPortTest port{760, 560};
    QSTUtilityGUI* view = nullptr;
};
