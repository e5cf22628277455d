// qst:tsan
// The controller's own messages on their way from its MIDI input thread to the user-interface
// thread: a simulated press arrives as one event with the message, channel messages and MMC
// commands alike; another device's messages never do; a flood takes one slot of the queue for
// following and one for the MIDI monitor, which gets every message, in a history of bounded size.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "QSTUtilityControllerRig.h"
#include "app/IQSTUtilityEditorView.h"
#include "app/QSTUtilityAppShell.h"
#include "app/support/FakeProgramWindow.h"
#include "common/WaitUntil.h"
#include "device/ControlMessages.h"
#include "device/QSTUtilityControllerWorker.h"

namespace {

using namespace qsttest;

class MessageView : public IQSTUtilityEditorView {
public:
    void RefreshRow(const ControlRecord&) override {}
    void OnAppEvent(const TvAppEvent& event) override {
        if (event.GetType() == kQSTAppEventControllerMessage)
            seen.push_back({static_cast<std::uint8_t>(event.GetA()),
                            static_cast<std::uint8_t>(event.GetB()),
                            static_cast<std::uint8_t>(event.GetC())});
    }
    std::vector<ControllerMessage> seen;
};

class FollowInput : public ::testing::Test {
protected:
    void SetUp() override {
        ControllerSettings records = QSTUtilityDeviceSimulator::DefaultRecords();
        records[2] = ControlRecord{2, kMsgMidiCC, 0, kModeToggle, 0, 4, {64, 127, 64, 0}};
        records[3] = ControlRecord{3, kMsgMMC, 0, kModeSingle, 0, 0, {9, 0, 0, 0}};
        records[4] = ControlRecord{4, kMsgUnassigned, 0, 0, 0, 0, {0, 0, 0, 0}};
        rig.Simulator().SetRecords(records);
        shell.SetMainWindow(&window);
        controller.SetTiming(FastTiming());
        ASSERT_EQ(controller.Init(&shell), kTvOK);
        ASSERT_EQ(controller.ScanPorts(), kTvOK);
        worker = std::make_unique<QSTUtilityControllerWorker>(
            controller, shell, QSTUtilityControllerWorker::Mode::kInCaller);
        shell.SetControllerLink(worker.get());
        ASSERT_TRUE(rig.Settle());
        shell.DrainEvents();
    }

    // Drains until the view has seen `count` messages.
    bool WaitForSeen(std::size_t count) {
        return WaitUntil([&] { return view.seen.size() >= count; }, kTestPatience,
                         [&] {
                             (void)rig.Settle();
                             shell.DrainEvents();
                         });
    }

    ControllerRig rig{kModelDravik};
    QSTUtilityAppShell shell;
    MessageView view;
    FakeProgramWindow window{&view};
    QSTUtilityMIDIController controller{shell.Settings()};
    std::unique_ptr<QSTUtilityControllerWorker> worker;
};

} // namespace

TEST_F(FollowInput, APressOnTheControllerReachesTheView) {
    ASSERT_EQ(rig.Link().Press(2), kTvOK);
    ASSERT_TRUE(WaitForSeen(1));
    EXPECT_EQ(view.seen.back(), (ControllerMessage{0xB4, 64, 127}));
    ASSERT_EQ(rig.Link().Press(3), kTvOK);
    ASSERT_TRUE(WaitForSeen(2));
    EXPECT_EQ(view.seen.back(), (ControllerMessage{ControllerMessage::kMMC, 9, 0}));
    EXPECT_EQ(rig.Link().Press(4), kTvErrBadArgument) << "an unassigned control sends nothing";
    EXPECT_EQ(rig.Link().Press(40), kTvErrBadArgument);
}

TEST_F(FollowInput, AnotherDevicesMessagesDoNotCount) {
    const std::uint8_t cc[] = {0xB0, 7, 100};
    ASSERT_EQ(rig.Loopback().Inject(ControllerRig::kSynthPort, cc, sizeof cc), kTvOK);
    ASSERT_TRUE(rig.Settle());
    shell.DrainEvents();
    EXPECT_TRUE(view.seen.empty());
    controller.Disconnect();
    ASSERT_EQ(rig.Loopback().Inject(rig.Link().PortName(), cc, sizeof cc), kTvOK);
    ASSERT_TRUE(rig.Settle());
    shell.DrainEvents();
    EXPECT_TRUE(view.seen.empty()) << "nor a controller no longer connected";
}

TEST_F(FollowInput, AFloodFromTheInputThreadTakesOneSlot) {
    std::vector<std::uint8_t> sweep;
    for (std::uint8_t v = 0; v < 128; ++v)
        sweep.insert(sweep.end(), {0xB0, 11, v});
    ASSERT_EQ(rig.Loopback().Inject(rig.Link().PortName(), sweep.data(),
                                    static_cast<std::uint32_t>(sweep.size())),
              kTvOK);
    ASSERT_TRUE(rig.Settle());
    EXPECT_EQ(shell.GetWaitingEventCount(), 2u) << "one to follow, one for the monitor";
    shell.DrainEvents();
    ASSERT_EQ(view.seen.size(), 1u);
    EXPECT_EQ(view.seen.back(), (ControllerMessage{0xB0, 11, 127}));
    // The monitor has every one of them, in order.
    const auto& lines = shell.GetMIDIMonitor()->GetLines();
    ASSERT_EQ(lines.size(), 128u);
    EXPECT_EQ(std::string(lines.front().words.CStr()), "CC 11 = 0, channel 1");
    EXPECT_EQ(std::string(lines.back().words.CStr()), "CC 11 = 127, channel 1");
}

// Sweeps faster than the window takes them, again and again, with following turned off: the
// monitor still hears them and never holds more than its history's length; paused it adds
// nothing, and Clear forgets the lines and the pedal.
TEST_F(FollowInput, TheMonitorsHistoryStaysBoundedHoweverManyMessagesCome) {
    shell.SetFollowController(false);
    std::vector<std::uint8_t> sweep;
    for (int i = 0; i < 3000; ++i)
        sweep.insert(sweep.end(), {0xB0, 11, static_cast<std::uint8_t>(i % 128)});
    QSTUtilityMIDIMonitor& monitor = *shell.GetMIDIMonitor();
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(rig.Loopback().Inject(rig.Link().PortName(), sweep.data(),
                                        static_cast<std::uint32_t>(sweep.size())),
                  kTvOK);
        ASSERT_TRUE(rig.Settle());
        EXPECT_EQ(shell.GetWaitingEventCount(), 1u) << "only the monitor's";
        shell.DrainEvents();
        EXPECT_EQ(monitor.GetLines().size(), QSTUtilityMIDIMonitor::kMaxLines);
        EXPECT_EQ(monitor.EndSerial() - monitor.FirstSerial(), QSTUtilityMIDIMonitor::kMaxLines);
        EXPECT_EQ(std::string(monitor.GetLines().back().words.CStr()),
                  "CC 11 = " + std::to_string(2999 % 128) + ", channel 1");
    }
    EXPECT_TRUE(view.seen.empty()) << "not followed";
    monitor.SetPaused(true);
    const std::uint64_t end = monitor.EndSerial();
    ASSERT_EQ(rig.Link().Press(2), kTvOK);
    ASSERT_TRUE(rig.Settle());
    shell.DrainEvents();
    EXPECT_EQ(monitor.EndSerial(), end) << "paused: nothing added";
    monitor.SetPaused(false);
    monitor.Clear();
    EXPECT_TRUE(monitor.GetLines().empty());
    EXPECT_FALSE(monitor.GetPedal().has_value());
}
