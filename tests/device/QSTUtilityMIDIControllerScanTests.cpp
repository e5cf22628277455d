// qst:tsan
// The port scan of the device connection over the loopback MIDI system, with a simulated
// controller among other devices: which outputs are probed, which replies make a pair, and
// which pair becomes the device.
#include "device/QSTUtilityMIDIController.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/ControllerSettingsModel.h"
#include "device/QSTSysEx.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySimulatorLoopback.h"
#include "midi/TvMIDISys.h"
#include "midi/loopback/TvMIDISys_Loopback.h"

namespace {

constexpr const char* kSynth = "Synth:Synth MIDI 1";   // loops back what it is sent
constexpr const char* kBox = "Box:Box MIDI 1";         // same maker, family 0x22
constexpr const char* kThru = "Thru:Thru MIDI 1";      // a merger in front of the controller
constexpr const char* kVanishing = "Gone:Gone MIDI 1"; // unplugged while the scan runs
const std::string kDravik = QSTUtilitySimulatorLoopback::DefaultPortName(kModelDravik);

using Bytes = std::vector<std::uint8_t>;

class NullSink : public IQSTUtilityConnectionListener {
public:
    void OnSettingsReceived() override {}
    void OnControllerAttached() override {}
    void OnControllerRemoved() override {}
};

// The connection on the registry's loopback system, whose ports the test lays out in order.
class ScanRig : public ::testing::Test {
protected:
    void SetUp() override {
        TvMIDISysStartup();
        TvMIDISysSetPreferredKind(kTvMIDISysLoopback);
        m_system = TvMIDISysAcquire(kTvMIDISysLoopback);
        m_loopback = TvMIDISys_Loopback::FromSystem(m_system);
        ASSERT_NE(m_loopback, nullptr);
        m_connection = std::make_unique<QSTUtilityMIDIController>(m_settings);
        QSTUtilityMIDIController::Timing timing;
        timing.discoverMs = 250;
        timing.sendTimeoutMs = 300;
        m_connection->SetTiming(timing);
        ASSERT_EQ(m_connection->Init(&m_sink), kTvOK);
    }
    void TearDown() override {
        m_connection->Disconnect();
        m_connection.reset();
        m_link.reset();
        TvMIDISysRelease(m_system);
        TvMIDISysShutdown();
        TvMIDISysSetPreferredKind(kTvMIDISysALSA);
    }

    // A device whose output counts identity requests and answers with reply (or, without one,
    // with the request itself) on its input; its first request may unplug another device.
    void AddDevice(const std::string& name, const Bytes& reply = {},
                   const std::string& replyPort = {}, const std::string& unplugs = {}) {
        ASSERT_EQ(m_loopback->AddPair(name), kTvOK);
        const std::string to = replyPort.empty() ? name : replyPort;
        TvMIDISys_Loopback* loopback = m_loopback;
        auto* counts = &m_requests;
        const auto peer = [=](const std::uint8_t* bytes, std::uint32_t length) {
            if (!ParseIdentityRequest(bytes, length))
                return;
            ++(*counts)[name];
            const Bytes answer = reply.empty() ? Bytes(bytes, bytes + length) : reply;
            (void)loopback->Inject(to, answer.data(), static_cast<std::uint32_t>(answer.size()));
            if (!unplugs.empty())
                (void)loopback->RemovePair(unplugs);
        };
        ASSERT_EQ(m_loopback->SetPeer(name, peer), kTvOK);
    }
    // The port pair of a simulated Dravik.
    void AddController() {
        m_link = std::make_unique<QSTUtilitySimulatorLoopback>(*m_loopback, m_simulator);
        ASSERT_EQ(m_link->Attach(), kTvOK);
    }
    // An output that hands the controller everything it is sent, so the controller's replies
    // arrive on the controller's own input.
    void AddMergerInFrontOfController(const std::string& name) {
        ASSERT_EQ(m_loopback->AddPair(name), kTvOK);
        TvMIDISys_Loopback* loopback = m_loopback;
        QSTUtilityDeviceSimulator* simulator = &m_simulator;
        auto* counts = &m_requests;
        ASSERT_EQ(m_loopback->SetPeer(name,
                                      [=](const std::uint8_t* bytes, std::uint32_t length) {
                                          if (ParseIdentityRequest(bytes, length))
                                              ++(*counts)[name];
                                          for (const auto& r : simulator->OnMessage(bytes, length))
                                              (void)loopback->Inject(
                                                  kDravik, r.data(),
                                                  static_cast<std::uint32_t>(r.size()));
                                      }),
                  kTvOK);
    }
    std::size_t ControllerRequests() const {
        std::size_t n = 0;
        for (const auto& m : m_simulator.ReceivedLog())
            n += ParseIdentityRequest(m.data(), m.size()).has_value();
        return n;
    }
    std::string ChosenOutput() const {
        TvStringEx in, out;
        m_connection->GetPortNames(in, out);
        return out.CStr();
    }
    std::string ChosenInput() const {
        TvStringEx in, out;
        m_connection->GetPortNames(in, out);
        return in.CStr();
    }

    static Bytes OtherFamilyReply() {
        auto reply = BuildIdentityReply(0x00, 0x01, {0, 1, 0, 0});
        reply[8] = 0x22; // byte 8 is the family: not the controllers' 0x11
        return Bytes(reply.begin(), reply.end());
    }

    NullSink m_sink;
    ControllerSettingsModel m_settings;
    ITvMIDISys* m_system = nullptr;
    TvMIDISys_Loopback* m_loopback = nullptr;
    QSTUtilityDeviceSimulator m_simulator{kModelDravik};
    std::unique_ptr<QSTUtilitySimulatorLoopback> m_link;
    std::unique_ptr<QSTUtilityMIDIController> m_connection;
    // Written by the peers on the scanning thread only.
    std::map<std::string, int> m_requests;
};

// Every output that opens is probed once; the controller's output is then asked once more by
// the device object's discovery on the one pair. An output that vanishes mid-scan is skipped.
TEST_F(ScanRig, EachOpenableOutputGetsExactlyOneProbe) {
    AddDevice(kSynth);
    // The box's probe comes before the next device is opened, and unplugs it.
    AddDevice(kBox, OtherFamilyReply(), {}, kVanishing);
    ASSERT_EQ(m_loopback->AddPair(kVanishing), kTvOK);
    AddController();

    ASSERT_EQ(m_connection->ScanPorts(), kTvOK);
    ASSERT_TRUE(m_loopback->WaitIdle(2000));
    EXPECT_EQ(m_requests[kSynth], 1);
    EXPECT_EQ(m_requests[kBox], 1);
    EXPECT_EQ(ControllerRequests(), 2u); // the probe and the chosen pair's discovery
    EXPECT_EQ(ChosenOutput(), kDravik);
    EXPECT_EQ(ChosenInput(), kDravik);
    EXPECT_EQ(m_connection->RequestSettings(), kTvOK);
}

// A reply whose family byte is not the controllers' never makes a pair: its output is never
// asked again, and with no controller present the scan finds nothing.
TEST_F(ScanRig, AnotherFamilysIdentityMakesNoPair) {
    AddDevice(kBox, OtherFamilyReply());
    AddDevice(kSynth);
    EXPECT_EQ(m_connection->ScanPorts(), kTvErrFailed);
    EXPECT_EQ(m_connection->GetDevice(), nullptr);
    EXPECT_EQ(m_requests[kBox], 1);
    EXPECT_EQ(m_requests[kSynth], 1);

    // Among them a controller is still found, and the other family's device stays unpaired.
    AddController();
    m_requests.clear();
    ASSERT_EQ(m_connection->ScanPorts(), kTvOK);
    ASSERT_TRUE(m_loopback->WaitIdle(2000));
    EXPECT_EQ(m_requests[kBox], 1);
    EXPECT_EQ(ChosenOutput(), kDravik);
}

// The program closes while the scan asks a port: the scan asks no further port, so the closing
// waits for one probe at most, not for the whole scan.
TEST_F(ScanRig, AScanCancelledMidwayAsksNoFurtherPort) {
    ASSERT_EQ(m_loopback->AddPair(kSynth), kTvOK);
    int synthRequests = 0;
    QSTUtilityMIDIController* connection = m_connection.get();
    ASSERT_EQ(m_loopback->SetPeer(
                  kSynth,
                  [&synthRequests, connection](const std::uint8_t* bytes, std::uint32_t length) {
                      if (!ParseIdentityRequest(bytes, length))
                          return;
                      ++synthRequests;
                      connection->CancelRetries();
                  }),
              kTvOK);
    AddController();
    EXPECT_EQ(m_connection->ScanPorts(), kTvErrFailed);
    EXPECT_EQ(synthRequests, 1);
    EXPECT_EQ(ControllerRequests(), 0u);
    EXPECT_EQ(m_connection->GetDevice(), nullptr);
}

// Two outputs that both make the controller's input answer give one pair: the first output
// that answered, in either order of the ports.
class TwoOutputsOneInput : public ScanRig, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoOutputsOneInput, GiveOnePair) {
    const bool mergerFirst = GetParam();
    if (mergerFirst) {
        AddMergerInFrontOfController(kThru);
        AddController();
    } else {
        AddController();
        AddMergerInFrontOfController(kThru);
    }
    ASSERT_EQ(m_connection->ScanPorts(), kTvOK);
    ASSERT_TRUE(m_loopback->WaitIdle(2000));
    // One probe through each output, one discovery on the single pair.
    EXPECT_EQ(ControllerRequests(), 3u);
    EXPECT_EQ(m_requests[kThru], mergerFirst ? 2 : 1);
    EXPECT_EQ(ChosenInput(), kDravik);
    EXPECT_EQ(ChosenOutput(), mergerFirst ? std::string(kThru) : kDravik);
    EXPECT_EQ(m_connection->RequestSettings(), kTvOK);
}

INSTANTIATE_TEST_SUITE_P(PortOrder, TwoOutputsOneInput, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "MergerFirst" : "ControllerFirst";
                         });

// The controller's output also routed into a thru port (a patchbay connection): every reply to
// the controller's output is heard on two inputs, in either order. One pair is kept, and the
// output it shares with the dropped one stays open: the controller can still be read and
// written. The pair is the controller's own input, whichever copy came first.
class ThruCopy : public ScanRig, public ::testing::WithParamInterface<bool> {
protected:
    void AddControllerCopiedInto(const std::string& thru, bool thruHeardFirst) {
        ASSERT_EQ(m_loopback->AddPair(kDravik), kTvOK);
        TvMIDISys_Loopback* loopback = m_loopback;
        QSTUtilityDeviceSimulator* simulator = &m_simulator;
        const std::vector<std::string> order = thruHeardFirst
                                                   ? std::vector<std::string>{thru, kDravik}
                                                   : std::vector<std::string>{kDravik, thru};
        // Both copies of an identity reply are in before the probe's wait begins, as a kernel
        // delivers them. (Only then: the status reply to a dump is sent from the input thread.)
        const auto peer = [=](const std::uint8_t* bytes, std::uint32_t length) {
            const bool identity = ParseIdentityRequest(bytes, length).has_value();
            for (const auto& r : simulator->OnMessage(bytes, length))
                for (const std::string& to : order)
                    (void)loopback->Inject(to, r.data(), static_cast<std::uint32_t>(r.size()));
            if (identity)
                (void)loopback->WaitIdle(2000);
        };
        ASSERT_EQ(m_loopback->SetPeer(kDravik, peer), kTvOK);
    }
};

TEST_P(ThruCopy, KeepsOnePairWhoseOutputStaysOpen) {
    const bool thruHeardFirst = GetParam();
    ASSERT_EQ(m_loopback->AddPair(kThru), kTvOK);
    AddControllerCopiedInto(kThru, thruHeardFirst);

    ASSERT_EQ(m_connection->ScanPorts(), kTvOK);
    ASSERT_TRUE(m_loopback->WaitIdle(2000));
    EXPECT_EQ(ChosenOutput(), kDravik);
    EXPECT_EQ(ChosenInput(), kDravik);
    EXPECT_EQ(ControllerRequests(), 2u) << "the probe and one discovery";
    EXPECT_EQ(m_connection->RequestSettings(), kTvOK);
    ControlRecord record{4, kMsgMidiCC, 0, kModeToggle, 1, 3, {7, 127, 7, 0}};
    EXPECT_EQ(m_connection->SendControl(record), kTvOK);
    ASSERT_TRUE(m_loopback->WaitIdle(2000));
    EXPECT_TRUE(RecordsEqual(m_simulator.Records()[4], record));
}

INSTANTIATE_TEST_SUITE_P(PortOrder, ThruCopy, ::testing::Values(false, true), [](const auto& info) {
    return info.param ? "ThruHeardFirst" : "OwnInputHeardFirst";
});

} // namespace
