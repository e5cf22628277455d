// qst:tsan
// qst:alsa *
// The device connection on the kernel's ALSA sequencer (these cases run in the test guest): a
// simulated controller on a sequencer client of its own, among the kernel's own clients (Midi
// Through, which echoes everything, and the virtual raw MIDI ports), found by a scan of every
// port; a controller whose output a patch bay also routes into Midi Through; and a controller
// whose client goes away in the middle of a dump.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "QSTUtilityControllerRig.h"
#include "device/sim/QSTUtilitySimulatorListener.h"
#include "midi/alsa/TvMIDISys_ALSA.h"
#include "support/TvArray.h"

namespace {

using namespace qsttest;

constexpr const char* kControllerIn = "Dravik:Dravik MIDI 1 out"; // the editor reads this
constexpr const char* kControllerOut = "Dravik:Dravik MIDI 1 in";

bool Lists(const TvArray<TvStringEx>& names, const char* name) {
    for (std::uint32_t i = 0; i < names.GetCount(); ++i)
        if (names.GetAt(i) == name)
            return true;
    return false;
}

class ControllerOverAlsa : public ::testing::Test {
protected:
    void SetUp() override {
        PlugIn();
        TvMIDISysStartup();
        TvMIDISysInstallALSA();
        TvMIDISysSetPreferredKind(kTvMIDISysALSA);
        m_controller = std::make_unique<QSTUtilityMIDIController>(m_settings);
        m_controller->SetTiming(FastTiming());
        ASSERT_EQ(m_controller->Init(&m_sink), kTvOK);
    }
    void TearDown() override {
        m_controller.reset();
        TvMIDISysShutdown();
        TvMIDISysSetFactory(kTvMIDISysALSA, nullptr);
        Unplug();
    }

    // The controller's sequencer client with its two ports, named as qst-sim names them.
    void PlugIn(const std::string& name = "Dravik",
                std::chrono::milliseconds identityDelay = std::chrono::milliseconds(0)) {
        ASSERT_EQ(TvMIDISys_ALSA::Create(name, &m_device), kTvOK);
        m_deviceOut = m_device->CreateOwnOutputPort(name + " MIDI 1 out");
        m_deviceIn = m_device->CreateOwnInputPort(name + " MIDI 1 in");
        m_listener = std::make_unique<QSTUtilitySimulatorListener>(m_simulator, *m_deviceOut);
        m_listener->SetIdentityDelay(identityDelay);
        ASSERT_EQ(m_deviceOut->Open(), kTvOK);
        ASSERT_EQ(m_deviceIn->Open(m_listener.get()), kTvOK);
        ASSERT_EQ(m_deviceIn->Start(), kTvOK);
    }
    // Its client goes, as an unplugged controller's does.
    void Unplug() {
        if (!m_device)
            return;
        (void)m_deviceIn->Close();
        m_listener.reset();
        m_device->ReleaseInputPort(&m_deviceIn);
        m_device->ReleaseOutputPort(&m_deviceOut);
        delete m_device;
        m_device = nullptr;
    }

    QSTUtilityDeviceSimulator m_simulator{kModelDravik};
    TvMIDISys_ALSA* m_device = nullptr;
    ITvMIDIOutPort* m_deviceOut = nullptr;
    ITvMIDIInPort* m_deviceIn = nullptr;
    std::unique_ptr<QSTUtilitySimulatorListener> m_listener;
    RecordingSink m_sink;
    ControllerSettingsModel m_settings;
    std::unique_ptr<QSTUtilityMIDIController> m_controller;
};

TEST_F(ControllerOverAlsa, ScanPassesOverTheKernelsClientsAndEditsRoundTrip) {
    // The kernel's clients are there to be picked: Midi Through even sends the request back.
    TvArray<TvStringEx> inputs, outputs;
    ASSERT_EQ(m_controller->GetMIDISystem()->EnumInputNames(inputs), kTvOK);
    ASSERT_EQ(m_controller->GetMIDISystem()->EnumOutputNames(outputs), kTvOK);
    for (const TvArray<TvStringEx>* names : {&inputs, &outputs}) {
        EXPECT_TRUE(Lists(*names, "Midi Through:Midi Through Port-0"));
        EXPECT_TRUE(Lists(*names, "Virtual Raw MIDI 0-0:VirMIDI 0-0"));
    }

    ASSERT_EQ(m_controller->ScanPorts(), kTvOK);
    EXPECT_EQ(m_controller->GetModel(), kModelDravik);
    TvStringEx in, out;
    m_controller->GetPortNames(in, out);
    EXPECT_EQ(in, kControllerIn);
    EXPECT_EQ(out, kControllerOut);

    ASSERT_EQ(m_controller->RequestSettings(), kTvOK);
    const ControllerSettings device = QSTUtilityDeviceSimulator::DefaultRecords();
    for (const ControlDescriptor& c : ControlsOfModel(kModelDravik))
        EXPECT_TRUE(RecordsEqual(m_settings.Record(c.control), device[c.control])) << +c.control;

    const ControlRecord edit{6, kMsgMidiCC, 0, kModeToggle, 1, 8, {74, 0x7F, 0, 0}};
    (void)m_controller->SendControl(edit);
    EXPECT_FALSE(m_controller->HasWriteError());
    EXPECT_TRUE(RecordsEqual(m_simulator.Records()[6], edit));
    ASSERT_EQ(m_controller->RequestSettings(), kTvOK);
    EXPECT_TRUE(RecordsEqual(m_settings.Record(6), edit));
}

// Ports named as the real controller's get the wake-up burst at every open; a controller that
// answers it 300 ms late is still found, on its own two ports.
TEST_F(ControllerOverAlsa, AControllerSlowToWakeIsFoundOnItsPorts) {
    Unplug();
    PlugIn("QST Dravik MkII", std::chrono::milliseconds(300));
    m_controller->SetTiming(QSTUtilityMIDIController::Timing{});
    ASSERT_EQ(m_controller->ScanPorts(), kTvOK);
    TvStringEx in, out;
    m_controller->GetPortNames(in, out);
    EXPECT_EQ(in, "QST Dravik MkII:QST Dravik MkII MIDI 1 out");
    EXPECT_EQ(out, "QST Dravik MkII:QST Dravik MkII MIDI 1 in");
    EXPECT_EQ(m_controller->RequestSettings(), kTvOK);
}

// A patch bay (or a user's aconnect) routes the controller's output into Midi Through too: the
// scan hears its identity replies on two inputs for one output, and the connection it keeps
// must still reach the controller both ways.
TEST_F(ControllerOverAlsa, AControllerAlsoHeardThroughMidiThroughStaysUsable) {
    TvMIDISys_ALSA* bay = nullptr;
    ASSERT_EQ(TvMIDISys_ALSA::Create("Patch bay", &bay), kTvOK);
    const TvStatus routed = bay->ConnectPorts(kControllerIn, "Midi Through:Midi Through Port-0");
    delete bay; // the route stays, as aconnect's does
    ASSERT_EQ(routed, kTvOK);

    ASSERT_EQ(m_controller->ScanPorts(), kTvOK);
    ASSERT_TRUE(m_controller->IsDevicePresent());
    TvStringEx in, out;
    m_controller->GetPortNames(in, out);
    EXPECT_EQ(out, kControllerOut);
    EXPECT_EQ(m_controller->RequestSettings(), kTvOK);
    const ControlRecord edit{6, kMsgMidiCC, 0, kModeToggle, 1, 8, {74, 0x7F, 0, 0}};
    EXPECT_EQ(m_controller->SendControl(edit), kTvOK);
    EXPECT_TRUE(RecordsEqual(m_simulator.Records()[6], edit));
    ASSERT_EQ(m_controller->RequestSettings(), kTvOK);
    EXPECT_TRUE(RecordsEqual(m_settings.Record(6), edit));
}

TEST_F(ControllerOverAlsa, AControllerGoneInTheMiddleOfADumpDropsTheConnection) {
    ASSERT_GE(m_controller->Connect(TvStringEx(kControllerIn), TvStringEx(kControllerOut)), 0);
    ASSERT_TRUE(m_controller->IsDevicePresent());
    ASSERT_EQ(m_controller->RequestSettings(), kTvOK);
    const ControllerSettings before = m_settings.Snapshot();

    // The first half of a dump arrives, then the controller's client and its ports are gone.
    const auto request = BuildSettingsRequest(kModelDravik);
    const auto dump = m_simulator.OnMessage(request.data(), request.size()).at(0);
    m_simulator.SetDumpOverride({Bytes(dump.begin(), dump.begin() + dump.size() / 2)});
    EXPECT_NE(m_controller->RequestSettings(), kTvOK);
    Unplug();

    TvArray<TvStringEx> inputs;
    ASSERT_EQ(m_controller->GetMIDISystem()->EnumInputNames(inputs), kTvOK);
    EXPECT_FALSE(Lists(inputs, kControllerIn));
    // The next write finds the controller gone and drops it; nothing was stored on the way.
    (void)m_controller->SendControl(
        ControlRecord{6, kMsgMidiCC, 0, kModeToggle, 1, 8, {74, 0x7F, 0, 0}});
    EXPECT_EQ(m_controller->GetDevice(), nullptr);
    EXPECT_NE(m_controller->RequestSettings(), kTvOK);
    for (std::uint8_t c = 0; c < kControllerSettingsCount; ++c)
        EXPECT_TRUE(RecordsEqual(m_settings.Record(c), before[c])) << +c;
    EXPECT_EQ(m_controller->ScanPorts(), kTvErrFailed);

    // Plugged in again, it is found under its old names.
    m_simulator.SetDumpOverride({});
    PlugIn();
    ASSERT_EQ(m_controller->ScanPorts(), kTvOK);
    EXPECT_EQ(m_controller->RequestSettings(), kTvOK);
}

} // namespace
