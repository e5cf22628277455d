// The user's roads through the device connection, with a simulated controller behind loopback
// MIDI ports among other ports: finding the controller, reading its settings, edits, bulk
// writes, a controller that goes away mid-write, and unplugging and plugging it back in
// through the application shell's events.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "QSTUtilityControllerRig.h"
#include "app/QSTUtilityAppShell.h"
#include "device/QSTDeviceStatus.h"
#include "device/QSTUtilityControllerWorker.h"

namespace {

using namespace qsttest;

// Drives the MIDI controller class against a simulated device and checks both ends: what the
// editor's side returns, stores and posts, and which messages the simulator received. A rig and a
// controller are built for one model, connected, and the simulator's log emptied, so that a test
// counts only its own traffic; Settle stands between an action and a look at its effects where
// messages may still be under way. The settings model and the event sink outlive a change of
// model, so looping tests clear them by hand. The final test replaces the sink with the
// application shell and a worker.
class ControllerRoads : public ::testing::Test {
protected:
    void SetUp() override { Make(kModelDravik); }

    // Can be called again inside a test to change the model or start afresh. The controller goes
    // before the rig whose ports it uses, and the old rig is destroyed before the new one is
    // built; assigning the new rig directly would have both alive for a moment.
    void Make(ControllerModel model) {
        m_controller.reset();
        m_rig.reset(); // one registry system at a time
        m_rig = std::make_unique<ControllerRig>(model);
        m_controller =
            std::make_unique<QSTUtilityMIDIController>(m_settings, FakeUSBFactory(m_usb));
        m_controller->SetTiming(FastTiming());
        ASSERT_EQ(m_controller->Init(&m_sink), kTvOK);
    }
    void TearDown() override {
        m_controller.reset();
        m_rig.reset();
    }
    // Connect also returns a non-negative status for a device that answers but is no controller,
    // so presence is checked separately. Settle comes before ClearLog, or late discovery traffic
    // could land in the emptied log. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void ConnectToSimulator() {
        ASSERT_GE(m_controller->Connect(m_rig->PortName(), m_rig->PortName()), 0);
        ASSERT_TRUE(m_controller->IsDevicePresent());
        ASSERT_TRUE(m_rig->Settle());
        m_rig->Simulator().ClearLog();
    }

    // Shared with the factory, so the start and stop counts can still be read after the controller
    // is gone.
    std::shared_ptr<FakeUSBNotify::Shared> m_usb = std::make_shared<FakeUSBNotify::Shared>();
    // The controller is given the sink and the settings by address or reference. Both are declared
    // before it and so are destroyed after it.
    RecordingSink m_sink;
    ControllerSettingsModel m_settings;
    std::unique_ptr<ControllerRig> m_rig;
    std::unique_ptr<QSTUtilityMIDIController> m_controller;
};

TEST_F(ControllerRoads, StartUpScanAmongOtherPortsChoosesTheController) {
    ASSERT_EQ(m_controller->ScanPorts(), kTvOK);
    EXPECT_TRUE(m_controller->IsDevicePresent());
    EXPECT_EQ(m_controller->GetModel(), kModelDravik);
    // The preset text makes sure that a call which left either name untouched would be noticed.
    TvStringEx in("unchanged"), out("unchanged");
    m_controller->GetPortNames(in, out);
    EXPECT_EQ(in, m_rig->PortName());
    EXPECT_EQ(out, m_rig->PortName());
    EXPECT_EQ(m_controller->GetInPortName(), m_rig->PortName());
    // The scan's probe, then the device object's own discovery on the chosen pair.
    ASSERT_TRUE(m_rig->Settle());
    EXPECT_EQ(m_rig->CountIdentityRequests(), 2u);
    // The chosen device is live: the settings can be read through it.
    EXPECT_EQ(m_controller->RequestSettings(), kTvOK);
}

TEST_F(ControllerRoads, ScanWithoutAControllerLeavesNoDevice) {
    // Connecting first gives the failing scan an old device to drop; without it the null device
    // below would prove nothing.
    ConnectToSimulator();
    ASSERT_EQ(m_rig->Link().SetDisappeared(true), kTvOK);
    EXPECT_EQ(m_controller->ScanPorts(), kTvErrFailed);
    EXPECT_EQ(m_controller->GetDevice(), nullptr);
    EXPECT_FALSE(m_controller->IsDevicePresent());
}

TEST_F(ControllerRoads, SavedPortNamesAreTriedBeforeAnyScan) {
    ASSERT_GE(m_controller->Connect(m_rig->PortName(), m_rig->PortName()), 0);
    EXPECT_TRUE(m_controller->IsDevicePresent());
    ASSERT_TRUE(m_rig->Settle());
    // One request, against two after a scan, shows that no port was probed: only the new device's
    // own discovery ran.
    EXPECT_EQ(m_rig->CountIdentityRequests(), 1u);
}

TEST_F(ControllerRoads, StaleSavedNamesFailAndTheScanFindsTheController) {
    const TvStringEx stale("Dravik:Dravik MIDI 2");
    // A port that cannot be used gives a negative status, which sets it apart from a port where
    // something answers that is no controller.
    EXPECT_LT(m_controller->Connect(stale, stale), 0);
    EXPECT_EQ(m_controller->GetDevice(), nullptr);
    ASSERT_EQ(m_controller->ScanPorts(), kTvOK);
    EXPECT_EQ(m_controller->GetOutPortName(), m_rig->PortName());
}

TEST_F(ControllerRoads, NamesOfAnotherDeviceKeepTheConnectedController) {
    ConnectToSimulator();
    TvMIDIDeviceIO* before = m_controller->GetDevice();
    const TvStringEx other(ControllerRig::kOtherMakerPort);
    // It answers, but is no controller: a non-negative status, and the device stays.
    EXPECT_GE(m_controller->Connect(other, other), 0);
    // It must be the very same object, so trying another port may not close the current device and
    // open it again.
    EXPECT_EQ(m_controller->GetDevice(), before);
    EXPECT_EQ(m_controller->RequestSettings(), kTvOK);
}

TEST_F(ControllerRoads, ReconnectWhileConnectedReplacesTheDeviceObject) {
    ASSERT_EQ(m_controller->ScanPorts(), kTvOK); // the device borrows the scanned ports
    TvMIDIDeviceIO* before = m_controller->GetDevice();
    // The current device came from the scan and borrows its ports. The request after the
    // replacement checks that the new device works without depending on what the old one held.
    ASSERT_GE(m_controller->Connect(m_rig->PortName(), m_rig->PortName()), 0);
    EXPECT_NE(m_controller->GetDevice(), before);
    EXPECT_EQ(m_controller->RequestSettings(), kTvOK);
    // And a scan while connected replaces it again.
    ASSERT_EQ(m_controller->ScanPorts(), kTvOK);
    EXPECT_EQ(m_controller->RequestSettings(), kTvOK);
}

TEST_F(ControllerRoads, DumpIsAnsweredStoredAndAnnounced) {
    for (ControllerModel model : {kModelDravik, kModelPellor}) {
        SCOPED_TRACE(model == kModelPellor ? "Pellor" : "Dravik");
        Make(model);
        // Make does not touch the settings or the sink, so the first model's records and events
        // would otherwise count for the second.
        m_settings.Clear();
        m_sink.Clear();
        ConnectToSimulator();
        EXPECT_EQ(m_controller->GetModel(), model);
        ASSERT_EQ(m_controller->RequestSettings(), kTvOK);
        EXPECT_EQ(m_sink.Count(kQSTAppEventSettingsReceived), 1u);
        // The editor answers a dump with a status message, so the simulator can tell whether its
        // dump was accepted.
        EXPECT_EQ(m_rig->Simulator().LastEditorStatus(), QSTProtocol::kStatusAccepted);
        const ControllerSettings device = m_rig->Simulator().Records();
        // A Pellor dumps its own 7 controls; the other slots stay Unassigned.
        for (const ControlDescriptor& c : ControlsOfModel(model))
            EXPECT_TRUE(RecordsEqual(m_settings.Record(c.control), device[c.control]))
                << +c.control;
        // Slot 11 stands for the controls a Pellor does not have; it must equal the record of a
        // default-constructed set.
        if (model == kModelPellor) {
            EXPECT_TRUE(RecordsEqual(m_settings.Record(11), ControllerSettings{}[11]));
        }
    }
}

// The refusal shows on both sides: the caller gets kTvErrFailed and the device gets the checksum
// status. Comparing all slots with the defaults also rules out a dump that was stored in part
// before its checksum was tested.
TEST_F(ControllerRoads, DumpWithABadChecksumIsRefusedAndNothingIsStored) {
    ConnectToSimulator();
    m_rig->Simulator().SetBadDumpChecksum(true);
    EXPECT_EQ(m_controller->RequestSettings(), kTvErrFailed);
    ASSERT_TRUE(m_rig->Settle());
    EXPECT_EQ(m_rig->Simulator().LastEditorStatus(), QSTProtocol::kStatusChecksumError);
    EXPECT_EQ(m_sink.Count(kQSTAppEventSettingsReceived), 0u);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        EXPECT_TRUE(RecordsEqual(m_settings.Record(i), ControllerSettings{}[i]));
}

TEST_F(ControllerRoads, MessagesFromAPellorFollowTheLengthRule) {
    Make(kModelPellor);
    ConnectToSimulator();
    const ControlRecord a{2, kMsgMidiCC, 0, kModeToggle, 0, 5, {1, 2, 3, 4}};
    const ControlRecord beyond{17, kMsgMidiCC, 0, kModeToggle, 0, 5, {1, 2, 3, 4}};
    const auto dump = [](const std::vector<ControlRecord>& records) {
        return BuildSettingsDump(kModelPellor, {0, 0}, records);
    };
    Bytes tooShort = dump(std::vector<ControlRecord>(7, a));
    tooShort.erase(tooShort.begin() + 10); // 80 bytes, checksum still right for the rest
    // The checksum covers byte 7 up to the byte before it, and F7 ends the message. With 80 bytes
    // that is 71 bytes, 7 to 77, with the sum at 78. Computing it anew leaves the length as the
    // only reason to ignore the message.
    tooShort[tooShort.size() - 2] = QSTChecksum(&tooShort[7], tooShort.size() - 9);
    struct Case {
        const char* name;
        Bytes message;
        bool answered;
    };
    // At ten bytes a record, 7 records and 11 bytes around them make 81. So 102 records make 1031
    // bytes, just over the limit, while 101 would make 1021 and still fit. The last case has the
    // right length but starts with a control number past the end of the settings: that record is
    // passed over and the others are stored.
    const Case cases[] = {
        {"80 bytes", tooShort, false},
        {"over 1024 bytes", dump(std::vector<ControlRecord>(102, a)), false},
        {"81 bytes, a record for control 17 first", dump({beyond, a, a, a, a, a, a}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_settings.Clear();
        m_sink.Clear();
        m_rig->Simulator().ClearLog();
        // Nobody has requested a dump here, so the last case also shows that an unasked dump is
        // stored and answered.
        ASSERT_EQ(m_rig->Loopback().Inject(m_rig->PortName().CStr(), c.message.data(),
                                           static_cast<std::uint32_t>(c.message.size())),
                  kTvOK);
        ASSERT_TRUE(m_rig->Settle());
        const std::vector<Bytes> replies = m_rig->Received(QSTProtocol::kFnStatus);
        EXPECT_EQ(m_sink.Count(kQSTAppEventSettingsReceived), c.answered ? 1u : 0u);
        // A message of the wrong length gets no reply at all, unlike a bad checksum, which is
        // answered with an error status.
        if (!c.answered) {
            EXPECT_TRUE(replies.empty());
            EXPECT_TRUE(RecordsEqual(m_settings.Record(2), ControllerSettings{}[2]));
            continue;
        }
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], (Bytes{0xF0, 0x00, 0x01, 0x0C, 0x11, 0x01, 0x07, 0x00, 0xF7}));
        EXPECT_TRUE(RecordsEqual(m_settings.Record(2), a));
    }
}

TEST_F(ControllerRoads, AnEditSendsExactlyOneWriteInWireOrder) {
    ConnectToSimulator();
    // Control 5, MIDI CC, Toggle, channel 4, CC 7 on 127 and off 0.
    const ControlRecord record{5, kMsgMidiCC, 0, kModeToggle, 0, 3, {0x07, 0x7F, 0x07, 0x00}};
    EXPECT_EQ(m_controller->SendControl(record), kTvOK);
    ASSERT_TRUE(m_rig->Settle());
    const std::vector<Bytes> writes = m_rig->Received(QSTProtocol::kFnWrite);
    ASSERT_EQ(writes.size(), 1u);
    // The whole frame is written out by hand, so a changed field order shows up even if the code
    // that builds messages and the code that parses them were changed alike.
    const Bytes expected = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x06, 0x00, 0x0C, 0x05, 0x00,
                            0x03, 0x01, 0x02, 0x00, 0x07, 0x7F, 0x07, 0x00, 0x24, 0xF7};
    EXPECT_EQ(writes[0], expected);
    EXPECT_TRUE(RecordsEqual(m_rig->Simulator().Records()[5], record));
    EXPECT_FALSE(m_controller->HasWriteError());
}

TEST_F(ControllerRoads, AWriteIsRepeatedWhileTheControllerReportsAnError) {
    ConnectToSimulator();
    // Two refusals and then one success make the three writes counted below. The errors on the way
    // leave no trace: the call returns kTvOK and no write error stays set.
    m_rig->Simulator().FailNextWrites(2);
    const ControlRecord record{2, kMsgProgramChange, kStepFixed, kModeSingle, 0, 0, {9, 0, 0, 0}};
    EXPECT_EQ(m_controller->SendControl(record), kTvOK);
    ASSERT_TRUE(m_rig->Settle());
    EXPECT_EQ(m_rig->Received(QSTProtocol::kFnWrite).size(), 3u);
    EXPECT_FALSE(m_controller->HasWriteError());
    EXPECT_TRUE(RecordsEqual(m_rig->Simulator().Records()[2], record));
}

// A write refused for good used to be given up without a word, as if it had been stored.
TEST_F(ControllerRoads, AWriteRefusedForGoodIsGivenUpAndReportedWithTheDeviceKept) {
    ConnectToSimulator();
    const ControllerSettings before = m_rig->Simulator().Records();
    // Far more failures than kMaxWriteAttempts, so the retries run out before the simulator begins
    // to accept writes again.
    m_rig->Simulator().FailNextWrites(1000);
    EXPECT_EQ(
        m_controller->SendControl(ControlRecord{4, kMsgMidiCC, 0, kModeToggle, 0, 0, {1, 2, 3, 4}}),
        kQSTErrWriteRefused);
    ASSERT_TRUE(m_rig->Settle());
    EXPECT_EQ(m_rig->Received(QSTProtocol::kFnWrite).size(),
              QSTUtilityMIDIController::kMaxWriteAttempts);
    EXPECT_TRUE(m_controller->HasWriteError());
    // A refusal still proves that the controller is there, so the device is kept. It is dropped
    // when the message cannot be sent at all.
    EXPECT_TRUE(m_controller->IsDevicePresent());
    EXPECT_TRUE(SettingsEqual(m_rig->Simulator().Records(), before));
}

// Raw F0, F7 or FF bytes used to go out inside the body of a bulk write.
TEST_F(ControllerRoads, RecordsWithBytesOf0x80OrMoreAreNeverSent) {
    ConnectToSimulator();
    ControllerSettings patch = DistinctSettings();
    // Inside a system exclusive message data bytes must have the top bit clear, so 0x7F is the
    // largest that can be sent. The two values are the top of the forbidden range and its lowest,
    // 0x80, placed in a data byte and in the selector.
    patch[6].data[1] = 0xFF;
    patch[12].selector = 0x80;
    EXPECT_EQ(UnsendableControls(patch), (std::vector<std::uint8_t>{6, 12}));
    // One bad record stops the whole bulk write. The empty log below shows that no part of it went
    // out.
    EXPECT_EQ(m_controller->SendAllControls(patch), kQSTErrRecordNotSendable);
    EXPECT_EQ(m_controller->SendControl(patch[6]), kQSTErrRecordNotSendable);
    ASSERT_TRUE(m_rig->Settle());
    EXPECT_TRUE(m_rig->Simulator().ReceivedLog().empty());
    EXPECT_TRUE(m_controller->IsDevicePresent());
    // The clean records of the same patch still go out one by one.
    EXPECT_EQ(m_controller->SendControl(patch[7]), kTvOK);
}

TEST_F(ControllerRoads, TheBareStatusMessageIsBelowTheLengthRuleAndChangesNothing) {
    ConnectToSimulator();
    m_rig->Simulator().SetShortStatus(true);
    // If this one error were heard, the write would be repeated and two would be counted.
    m_rig->Simulator().FailNextWrites(1);
    EXPECT_EQ(
        m_controller->SendControl(ControlRecord{2, kMsgMidiCC, 0, kModeToggle, 0, 0, {1, 2, 3, 4}}),
        kTvOK);
    // The error status never counts, so the write is sent once.
    EXPECT_EQ(m_rig->Received(QSTProtocol::kFnWrite).size(), 1u);
    EXPECT_FALSE(m_controller->HasWriteError());
}

TEST_F(ControllerRoads, AFailedWriteSendDropsTheDevice) {
    struct Case {
        const char* name;
        bool unplug;
    };
    for (const Case c : {Case{"unplugged mid-write", true}, Case{"output stays busy", false}}) {
        SCOPED_TRACE(c.name);
        // Each case leaves a lost device and a port that is gone or busy, so the next one needs a
        // new rig and controller.
        Make(kModelDravik);
        ConnectToSimulator();
        if (c.unplug)
            ASSERT_EQ(m_rig->Link().SetDisappeared(true), kTvOK);
        else
            ASSERT_EQ(m_rig->Loopback().SetBusy(m_rig->PortName().CStr(), true), kTvOK);
        ControlRecord edit = m_settings.Record(3);
        edit.type = kMsgMMC;
        // The edit is in the model before the send, so the check further down can tell that losing
        // the controller does not undo it.
        m_settings.Store(edit);
        // Only the send that loses the device reports kQSTErrControllerLost. The same call made
        // again finds no device and returns kQSTErrNoController, so a caller can tell the moment
        // of loss from the state after it.
        EXPECT_EQ(m_controller->SendControl(edit), kQSTErrControllerLost);
        EXPECT_EQ(m_controller->GetDevice(), nullptr);
        EXPECT_FALSE(m_controller->IsDevicePresent());
        EXPECT_EQ(m_settings.Record(3).type, kMsgMMC); // the editor keeps its settings
        EXPECT_EQ(m_controller->RequestSettings(), kTvErrFailed);
        // Nothing to send to, nothing happens.
        EXPECT_EQ(m_controller->SendControl(edit), kQSTErrNoController);
    }
}

// The bulk write does not shrink to the 7 controls of a Pellor: it keeps the length
// kWriteAllLength with all 17 records, and the model byte names the connected model.
TEST_F(ControllerRoads, ADravikSizedBulkWriteOnAPellorCarriesAll17Records) {
    Make(kModelPellor);
    ConnectToSimulator();
    const ControllerSettings patch = DistinctSettings();
    EXPECT_EQ(m_controller->SendAllControls(patch), kTvOK);
    ASSERT_TRUE(m_rig->Settle());
    const std::vector<Bytes> writes = m_rig->Received(QSTProtocol::kFnWrite);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].size(), QSTProtocol::kWriteAllLength);
    EXPECT_EQ(writes[0][QSTProtocol::kOffsetModel], kModelPellor);
    const auto parsed = ParseWriteMessage(writes[0].data(), writes[0].size());
    // These must be ASSERTs: parsed is dereferenced, and its records are indexed below up to
    // kControllerSettingsCount.
    ASSERT_TRUE(parsed && parsed->all && parsed->checksumOk);
    ASSERT_EQ(parsed->records.size(), kControllerSettingsCount);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        EXPECT_TRUE(RecordsEqual(parsed->records[i], patch[i])) << i;
}

TEST_F(ControllerRoads, USBNoticesOfTheControllerOnlyBecomeEvents) {
    struct Notice {
        std::uint32_t kind;
        std::uint16_t vendor, product;
        std::uint32_t event; // 0: nothing posted
    };
    // Vendor, product and kind must all fit. Products 0x5055 and 0x5056 count but 0x5057 does not,
    // a neighbouring vendor is ignored, and so is a kind that is neither arrival nor removal.
    const Notice notices[] = {
        {kTvUSBDeviceArrival, 0x0E41, 0x5055, kQSTAppEventDeviceAttached},
        {kTvUSBDeviceArrival, 0x0E41, 0x5056, kQSTAppEventDeviceAttached},
        {kTvUSBDeviceRemoval, 0x0E41, 0x5056, kQSTAppEventDeviceRemoved},
        {kTvUSBDeviceArrival, 0x0E41, 0x5057, 0},
        {kTvUSBDeviceArrival, 0x0E42, 0x5055, 0},
        {3, 0x0E41, 0x5055, 0},
    };
    EXPECT_EQ(m_usb->starts, 1);
    for (const Notice& n : notices) {
        m_sink.Clear();
        m_usb->Notify(n.kind, n.vendor, n.product);
        // Adding up both counts catches an event of the wrong sort as well as a missing or doubled
        // one.
        EXPECT_EQ(m_sink.Count(kQSTAppEventDeviceAttached) +
                      m_sink.Count(kQSTAppEventDeviceRemoved),
                  n.event == 0 ? 0u : 1u);
        if (n.event != 0) {
            EXPECT_EQ(m_sink.Count(n.event), 1u);
        }
    }
    // Destroying the controller must stop the USB notices. TearDown then resets an empty pointer,
    // which does nothing.
    m_controller.reset();
    EXPECT_EQ(m_usb->stops, 1);
}

// Unplugging and plugging back in, through the shell's events as the user meets them.
TEST(ControllerHotPlug, UnplugDisconnectsAndReplugReconnectsAndReadsTheSettings) {
    // The objects are declared so that each comes after those it uses; they are destroyed in
    // reverse, the worker first and the rig last.
    ControllerRig rig(kModelDravik);
    auto usb = std::make_shared<FakeUSBNotify::Shared>();
    QSTUtilityAppShell shell;
    QSTUtilityMIDIController controller(shell.Settings(), FakeUSBFactory(usb));
    controller.SetTiming(FastTiming());
    ASSERT_EQ(controller.Init(&shell), kTvOK);
    ASSERT_EQ(controller.ScanPorts(), kTvOK);
    ASSERT_EQ(controller.RequestSettings(), kTvOK);
    QSTUtilityControllerWorker worker(controller, shell,
                                      QSTUtilityControllerWorker::Mode::kInCaller);
    shell.SetControllerLink(&worker);
    // Every event, and the worker's outcomes the events lead to.
    const auto drainAll = [&] {
        for (int i = 0; i < 10 && shell.GetWaitingEventCount() > 0; ++i) {
            ASSERT_TRUE(rig.Settle());
            shell.DrainEvents();
        }
    };
    drainAll(); // the settings-received event

    // The port vanishes before the USB notice arrives. The notice itself only queues one event;
    // the device is let go when that event is drained.
    ASSERT_EQ(rig.Link().SetDisappeared(true), kTvOK);
    usb->Notify(kTvUSBDeviceRemoval, 0x0E41, 0x5055);
    EXPECT_EQ(shell.GetWaitingEventCount(), 1u);
    drainAll();
    EXPECT_EQ(controller.GetDevice(), nullptr);
    EXPECT_FALSE(worker.IsDevicePresent());

    ControllerSettings changed = DistinctSettings();
    // The device gets other settings while it is away, so the final comparison cannot pass with
    // the records read at start-up.
    rig.Simulator().SetRecords(changed);
    // Removes the start-up request from the log, leaving only what the reconnection sends to be
    // counted.
    rig.Simulator().ClearLog();
    // The port must be back before the arrival notice, or the reconnection would find nothing to
    // open.
    ASSERT_EQ(rig.Link().SetDisappeared(false), kTvOK);
    usb->Notify(kTvUSBDeviceArrival, 0x0E41, 0x5055);
    drainAll();
    EXPECT_TRUE(worker.IsDevicePresent());
    EXPECT_EQ(worker.GetState().outPort, rig.PortName());
    ASSERT_TRUE(rig.Settle());
    // Exactly one request: the settings are read once after plugging in, with no call to
    // RequestSettings by the test.
    EXPECT_EQ(rig.Received(QSTProtocol::kFnSettingsRequest).size(), 1u);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        EXPECT_TRUE(RecordsEqual(shell.Settings().Record(i), changed[i])) << i;
}

} // namespace
