// qst:tsan
// The device connection's four threads at once: dumps flooding in on the MIDI input thread,
// edits and event handling on the user-interface thread, the writes, searches and disconnects on
// the controller worker's thread, USB notices on a listener thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "QSTUtilityControllerRig.h"
#include "app/IQSTUtilityEditorView.h"
#include "app/QSTUtilityAppShell.h"
#include "app/support/FakeProgramWindow.h"
#include "device/QSTUtilityControllerWorker.h"

namespace {

using namespace qsttest;
using Clock = std::chrono::steady_clock;

// Records that all carry one channel, so that a mix of two dumps shows.
ControllerSettings SettingsWithChannel(std::uint8_t channel) {
    ControllerSettings s = DistinctSettings();
    for (ControlRecord& r : s.records)
        r.channel = channel;
    return s;
}

Bytes DumpWithChannel(std::uint8_t channel) {
    const ControllerSettings s = SettingsWithChannel(channel);
    return BuildSettingsDump(kModelDravik, {0, 0},
                             std::vector<ControlRecord>(s.records.begin(), s.records.end()));
}

// Checks that every refresh shows the records of one whole dump, never a mix of two.
class SnapshotView : public IQSTUtilityEditorView {
public:
    void RefreshRow(const ControlRecord& record) override {
        if (m_rows == 0)
            m_channel = record.channel;
        m_mixed += record.channel != m_channel;
        if (++m_rows == kControllerSettingsCount) {
            m_rows = 0;
            ++m_refreshes;
        }
    }
    void OnAppEvent(const TvAppEvent&) override {}

    std::size_t m_rows = 0;
    std::uint8_t m_channel = 0;
    int m_mixed = 0;
    int m_refreshes = 0;
};

TEST(ControllerThreads, DumpFloodEditsAndUSBNoticesTogether) {
    ControllerRig rig(kModelDravik);
    // What it answers after each reconnect; the edits below keep its channel.
    rig.Simulator().SetRecords(SettingsWithChannel(12));
    auto usb = std::make_shared<FakeUSBNotify::Shared>();
    QSTUtilityAppShell shell;
    SnapshotView view;
    FakeProgramWindow window(&view);
    shell.SetMainWindow(&window);
    QSTUtilityMIDIController controller(shell.Settings(), FakeUSBFactory(usb));
    controller.SetTiming(FastTiming());
    ASSERT_EQ(controller.Init(&shell), kTvOK);
    ASSERT_EQ(controller.ScanPorts(), kTvOK);
    // From here on the connection is the worker's.
    QSTUtilityControllerWorker worker(controller, shell);
    shell.SetControllerLink(&worker);

    const std::array<Bytes, 2> dumps = {DumpWithChannel(4), DumpWithChannel(9)};
    const std::string port = rig.Link().PortName();
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        for (std::size_t i = 0; !stop.load(); ++i) {
            const Bytes& dump = dumps[i % 2];
            rig.Loopback().Inject(port, dump.data(), static_cast<std::uint32_t>(dump.size()));
            // Paces the flood: a dump a millisecond, as fast as a controller could send them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Reads the model as a redraw would, with nothing but the settings lock between it and a
    // dump being stored: the case with no other ordering to lean on.
    std::atomic<int> tornReads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const ControllerSettings copy = shell.Settings().Snapshot();
            for (const ControlRecord& r : copy.records)
                tornReads += r.channel != copy.records[0].channel;
            std::this_thread::yield();
        }
    });
    std::thread notices([&] {
        for (int i = 0; i < 6 && !stop.load(); ++i) {
            // Spreads the plug notices over the writing below, so they meet it at any point.
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            usb->Notify(i % 2 == 0 ? kTvUSBDeviceRemoval : kTvUSBDeviceArrival, 0x0E41, 0x5056);
        }
    });

    const auto end = Clock::now() + std::chrono::milliseconds(1500);
    std::uint8_t value = 0;
    int written = 0;
    while (Clock::now() < end) {
        worker.WriteControl(ControlRecord{2, kMsgMidiCC, 0, kModeToggle, 0, 12, {7, value, 7, 0}},
                            [&](TvStatus) { ++written; });
        shell.DrainEvents();
        value = (value + 1) & 0x7F;
    }
    notices.join();
    stop.store(true);
    flood.join();
    reader.join();
    // What the notices left for the worker ends; its outcomes come back as events.
    const auto settled = Clock::now() + std::chrono::seconds(20);
    while ((worker.IsBusy() || shell.GetWaitingEventCount() > 0) && Clock::now() < settled) {
        shell.DrainEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(rig.Settle());
    shell.DrainEvents();

    EXPECT_EQ(view.m_mixed, 0);
    EXPECT_EQ(tornReads.load(), 0);
    EXPECT_GT(view.m_refreshes, 0);
    EXPECT_GT(written, 0);
    // The last notice was an arrival: the controller is connected again.
    EXPECT_TRUE(worker.IsDevicePresent());
    EXPECT_EQ(rig.Simulator().LastEditorStatus(), QSTProtocol::kStatusAccepted);
}

} // namespace
