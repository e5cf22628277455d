// The device connection without a controller: start-up failures and what every operation does
// while no device object exists.
#include "device/QSTUtilityMIDIController.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/QSTDeviceStatus.h"
#include "device/QSTSysEx.h"
#include "midi/TvMIDISys.h"

namespace {

// All three callbacks raise the same counter, so one comparison with zero shows that nothing at
// all was reported.
class Listener : public IQSTUtilityConnectionListener {
public:
    void OnSettingsReceived() override { ++reports; }
    void OnControllerAttached() override { ++reports; }
    void OnControllerRemoved() override { ++reports; }
    int reports = 0;
};

// A connection that starts up properly on a loopback system with no ports, so the failures seen in
// these tests come from the missing device and not from a failed Init.
class NoDevice : public ::testing::Test {
protected:
    void SetUp() override {
        TvMIDISysStartup();
        TvMIDISysSetPreferredKind(kTvMIDISysLoopback);
        ASSERT_EQ(m_controller.Init(&m_sink), kTvOK);
    }
    void TearDown() override {
        // The controller is a fixture member and outlives TearDown, so it has to give the MIDI
        // system back here, before the shutdown below.
        m_controller.ReleaseMIDISystem();
        TvMIDISysShutdown();
        TvMIDISysSetPreferredKind(kTvMIDISysALSA);
    }

    Listener m_sink;
    ControllerSettingsModel m_settings;
    // Declared after the sink and the settings it works with, so it is destroyed before them.
    QSTUtilityMIDIController m_controller{m_settings};
};

TEST(QSTUtilityMIDIControllerInit, RefusesAMissingAppAndAMissingMIDISystem) {
    ControllerSettingsModel settings;
    Listener sink;
    QSTUtilityMIDIController controller(settings);
    EXPECT_EQ(controller.Init(nullptr), kTvErrFailed);

    TvMIDISysStartup();
    TvMIDISysSetPreferredKind(kTvMIDISysJACK);
    TvMIDISysSetFactory(kTvMIDISysJACK, {}); // no such system on this machine
    // This status differs from the one for a null listener above, so the two causes can be told
    // apart. The refused Init did not use the controller up.
    EXPECT_EQ(controller.Init(&sink), kTvMIDIErrGeneral);
    EXPECT_EQ(controller.GetMIDISystem(), nullptr);
    TvMIDISysSetPreferredKind(kTvMIDISysALSA);
    TvMIDISysShutdown();
}

TEST_F(NoDevice, EveryOperationReportsOrKeepsTheMissingDevice) {
    EXPECT_FALSE(m_controller.IsDevicePresent());
    // Neither call takes effect without a device: the model stays kModelDravik although Pellor was
    // just set.
    m_controller.SetModel(kModelPellor);
    m_controller.IdentifyModel();
    EXPECT_EQ(m_controller.GetModel(), kModelDravik);
    EXPECT_EQ(m_controller.RequestSettings(), kTvErrFailed);

    // The strings start filled, so the checks show that GetPortNames leaves them as they were
    // instead of clearing them.
    TvStringEx in("saved in"), out("saved out");
    m_controller.GetPortNames(in, out);
    EXPECT_EQ(in, "saved in");
    EXPECT_EQ(out, "saved out");

    const _TvMIDI_DEVICE record = m_controller.GetSelectedDeviceRecord();
    EXPECT_EQ(record.identity, kNoDeviceIdentity);
    EXPECT_EQ(record.version, 0u);

    EXPECT_EQ(m_controller.SendControl(ControlRecord{}), kQSTErrNoController);
    EXPECT_EQ(m_controller.SendAllControls(m_settings.Snapshot()), kQSTErrNoController);
    m_controller.Disconnect();
    EXPECT_FALSE(m_controller.HasWriteError());
}

TEST_F(NoDevice, ADumpWithoutADeviceObjectIsIgnored) {
    // All 17 records carry control number 3 and type kMsgMMC, so an accepted dump would show in
    // record 3.
    std::vector<ControlRecord> records(17, ControlRecord{3, kMsgMMC, 0, kModeSingle, 0, 0, {}});
    const auto dump = BuildSettingsDump(kModelDravik, {0, 0}, records);
    m_controller.OnDeviceMessage(dump.data(), dump.size());
    EXPECT_EQ(m_sink.reports, 0);
    EXPECT_EQ(m_settings.Record(3).type, kMsgUnassigned);
}

TEST_F(NoDevice, AScanOfNoPortsFindsNothing) {
    EXPECT_EQ(m_controller.ScanPorts(), kTvErrFailed);
    EXPECT_EQ(m_controller.GetDevice(), nullptr);
    const TvStringEx name("Dravik:Dravik MIDI 1");
    EXPECT_LT(m_controller.Connect(name, name), 0);
}

} // namespace
