// What the JACK system adds to the port contract: no server, its own ports, busy and pacing,
// long messages in several events, and a peer that goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "TvMIDITestListener.h"
#include "common/WaitUntil.h"
#include "common/jack/JackTestServer.h"
#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/TvMIDIStatus.h"
#include "midi/TvMIDISys.h"
#include "midi/jack/TvMIDIOutPortJACK.h"
#include "midi/jack/TvMIDISys_JACK.h"
#include "support/TvArray.h"
#include "support/TvStringEx.h"

namespace {

// SIGSTOP takes effect a little later, and a cycle the server had started still ends in our
// process: wait until it is stopped and that cycle is over.
bool Freeze(pid_t server) {
    if (kill(server, SIGSTOP) != 0)
        return false;
    const std::string stat = "/proc/" + std::to_string(server) + "/stat";
    const bool stopped = WaitUntil([&] {
        std::ifstream in(stat);
        std::string pid, name, state;
        in >> pid >> name >> state; // the server's name has no blank
        return state == "T";
    });
    // Nothing tells when a cycle woken just before the stop has ended in our process; the
    // client's real-time thread ends it within a period (5 ms), this is ten times that.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return stopped;
}

bool Lists(TvArray<TvStringEx>& names, const std::string& name) {
    for (std::uint32_t i = 0; i < names.GetCount(); ++i)
        if (names.GetAt(i) == name.c_str())
            return true;
    return false;
}

TEST(TvMIDISysJACKNoServer, CreateFailsAtOnceWithoutStartingOne) {
    TvMIDISys_JACK* system = reinterpret_cast<TvMIDISys_JACK*>(1);
    EXPECT_EQ(TvMIDISys_JACK::Create("qst-no-such-server", "probe", &system), kTvMIDIErrGeneral);
    EXPECT_EQ(system, nullptr);

    TvMIDISysInstallJACK("qst-no-such-server");
    ITvMIDISys* shared = nullptr;
    EXPECT_EQ(TvMIDISysAcquireStatus(kTvMIDISysJACK, &shared), kTvMIDIErrGeneral);
    EXPECT_EQ(shared, nullptr);
    TvMIDISysSetFactory(kTvMIDISysJACK, nullptr);
}

TEST(TvMIDISysJACKServerGone, PortsFailAndEverythingLetsGo) {
    JackTestServer server; // of its own: this test ends it
    if (!server.Start())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    TvMIDISys_JACK* program = nullptr;
    TvMIDISys_JACK* device = nullptr;
    ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &program), kTvOK);
    ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), "Test Device", &device), kTvOK);
    ITvMIDIInPort* deviceIn = device->CreateOwnInputPort("MIDI in");
    ASSERT_EQ(deviceIn->Open(nullptr), kTvOK);
    ITvMIDIOutPort* out = program->CreateOutputPort(TvStringEx("Test Device:MIDI in"));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Open(), kTvOK);

    server.Stop();
    const std::uint8_t cc[] = {0xB0, 0x07, 0x64};
    TvStatus status = kTvOK;
    WaitUntil([&] { return (status = out->SendShort(cc)) != kTvOK; }); // until libjack notices
    // Said as what happened, so the user hears of the server and not of the controller.
    EXPECT_EQ(status, kTvMIDIErrServerGone);
    EXPECT_EQ(program->Health(), kTvMIDIErrServerGone);
    TvArray<TvStringEx> names;
    EXPECT_EQ(program->EnumOutputNames(names), kTvMIDIErrServerGone);
    EXPECT_EQ(names.GetCount(), 0u);
    EXPECT_EQ(out->Open(), kTvMIDIErrServerGone);
    program->ReleaseOutputPort(&out);
    device->ReleaseInputPort(&deviceIn);
    delete program;
    delete device;
}

TEST(TvMIDISysJACKServerFrozen, SendsFailAfterTheStallLimitAndEveryObjectLetsGo) {
    JackTestServer server; // of its own: this test stops it
    if (!server.Start())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    TvMIDISys_JACK* program = nullptr;
    TvMIDISys_JACK* device = nullptr;
    ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &program), kTvOK);
    ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), "Test Device", &device), kTvOK);
    ITvMIDIInPort* deviceIn = device->CreateOwnInputPort("MIDI in");
    ASSERT_EQ(deviceIn->Open(nullptr), kTvOK);
    ITvMIDIOutPort* out = program->CreateOutputPort(TvStringEx("Test Device:MIDI in"));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Open(), kTvOK);
    EXPECT_EQ(program->Health(), kTvOK);

    ASSERT_TRUE(Freeze(server.Pid()));
    // Busy while the message waits for a cycle, then a failure once the server is overdue.
    const auto ping = TvMIDITestSysEx(6);
    TvStatus status = kTvOK;
    WaitUntil([&] { return TvFailed(status = out->SendLong(ping.data(), 6)); });
    EXPECT_EQ(status, kTvMIDIErrServerNotResponding);
    EXPECT_EQ(program->Health(), kTvMIDIErrServerNotResponding);
    // Ports and systems go without asking the frozen server (which would never answer).
    program->ReleaseOutputPort(&out);
    device->ReleaseInputPort(&deviceIn);
    delete program;
    delete device;
    // A system made now waits for the server at most the request limit.
    TvMIDISys_JACK* late = nullptr;
    EXPECT_EQ(TvMIDISys_JACK::Create(server.Name(), "Late", &late), kTvMIDIErrServerNotResponding);
    EXPECT_EQ(late, nullptr);
    ASSERT_EQ(kill(server.Pid(), SIGCONT), 0);
}

// System A (the program) talks to system B (a device with two ports of its own).
class TvMIDISysJACK : public ::testing::Test {
protected:
    void SetUp() override {
        JackTestServer& server = JackTestServer::Shared();
        if (!server.IsRunning())
            GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
        TvMIDISys_JACK* made = nullptr;
        ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &made), kTvOK);
        m_program.reset(made);
        ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), "Test Device", &made), kTvOK);
        m_device.reset(made);
        m_deviceIn = m_device->CreateOwnInputPort("MIDI in");
        m_deviceOut = m_device->CreateOwnOutputPort("MIDI out");
        ASSERT_EQ(m_deviceIn->Open(&m_deviceListener), kTvOK);
        ASSERT_EQ(m_deviceIn->Start(), kTvOK);
        ASSERT_EQ(m_deviceOut->Open(), kTvOK);
        m_out = m_program->CreateOutputPort(TvStringEx(DeviceName("MIDI in").c_str()));
        ASSERT_NE(m_out, nullptr);
        ASSERT_EQ(m_out->Open(), kTvOK);
    }
    void TearDown() override {
        if (m_program)
            m_program->ReleaseOutputPort(&m_out);
        TearDownDevice();
    }
    void TearDownDevice() {
        if (!m_device)
            return;
        m_device->ReleaseInputPort(&m_deviceIn);
        m_device->ReleaseOutputPort(&m_deviceOut);
        m_device.reset();
    }
    std::string DeviceName(const char* port) const { return m_device->ClientName() + ":" + port; }
    TvStatus SendLong(const std::vector<std::uint8_t>& bytes) {
        return m_out->SendLong(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }

    std::unique_ptr<TvMIDISys_JACK> m_program;
    std::unique_ptr<TvMIDISys_JACK> m_device;
    ITvMIDIInPort* m_deviceIn = nullptr;
    ITvMIDIOutPort* m_deviceOut = nullptr;
    ITvMIDIOutPort* m_out = nullptr;
    TvMIDITestListener m_deviceListener;
};

TEST_F(TvMIDISysJACK, ListsOtherClientsPortsButNotItsOwn) {
    TvArray<TvStringEx> outputs, inputs;
    ASSERT_EQ(m_program->EnumOutputNames(outputs), kTvOK);
    ASSERT_EQ(m_program->EnumInputNames(inputs), kTvOK);
    EXPECT_TRUE(Lists(outputs, DeviceName("MIDI in")));
    EXPECT_TRUE(Lists(inputs, DeviceName("MIDI out")));
    EXPECT_FALSE(Lists(outputs, DeviceName("MIDI out"))); // wrong direction
    for (std::uint32_t i = 0; i < outputs.GetCount(); ++i)
        EXPECT_NE(std::string(outputs.GetAt(i).CStr()).rfind(m_program->ClientName() + ":", 0), 0u)
            << outputs.GetAt(i).CStr();
    // Ports of the same direction under another's name are not ours to open.
    EXPECT_EQ(m_program->CreateInputPort(TvStringEx(DeviceName("MIDI in").c_str())), nullptr);

    ASSERT_EQ(m_device->EnumInputNames(inputs), kTvOK);
    EXPECT_FALSE(Lists(inputs, DeviceName("MIDI out")));
}

TEST_F(TvMIDISysJACK, LongMessagesTravelInPiecesAndOversizeIsRefused) {
    const auto bulk = TvMIDITestSysEx(2500);
    ASSERT_EQ(SendLong(bulk), kTvOK);
    ASSERT_TRUE(m_deviceListener.WaitSysExBytes(bulk.size()));
    EXPECT_EQ(m_deviceListener.SysEx(), bulk);
    EXPECT_EQ(m_deviceListener.Pieces().size(), 3u); // 1024 + 1024 + 452

    const std::vector<std::uint8_t> huge(TvMIDIOutPortJACK::kMaxLongMessage + 1, 0x01);
    EXPECT_EQ(SendLong(huge), kTvErrOutOfMemory);
}

TEST_F(TvMIDISysJACK, BusyWhileTheLastLongMessageIsStillOnItsWay) {
    // Another sender's message is within its wire time (3000 bytes: 2 s).
    std::thread first([&] { EXPECT_EQ(SendLong(TvMIDITestSysEx(3000)), kTvOK); });
    EXPECT_TRUE(m_deviceListener.WaitSysExBytes(1)) << "the first message is on its way";
    EXPECT_EQ(SendLong(TvMIDITestSysEx(6)), kTvMIDIOutputBusy);
    first.join();
    EXPECT_EQ(SendLong(TvMIDITestSysEx(6)), kTvOK);

    // The server stalls: the process callback cannot take the message out of the ring.
    const pid_t server = JackTestServer::Shared().Pid();
    ASSERT_GT(server, 0);
    ASSERT_TRUE(m_deviceListener.WaitSysExBytes(3000 + 6)) << "the ring is empty again";
    ASSERT_TRUE(Freeze(server));
    EXPECT_EQ(SendLong(TvMIDITestSysEx(6)), kTvOK);
    EXPECT_EQ(SendLong(TvMIDITestSysEx(6)), kTvMIDIOutputBusy);
    const std::uint8_t cc[] = {0xB0, 0x07, 0x64};
    EXPECT_EQ(m_out->SendShort(cc), kTvOK); // short messages are not held up
    ASSERT_EQ(kill(server, SIGCONT), 0);
    TvStatus status = kTvMIDIOutputBusy;
    WaitUntil([&] { return (status = SendLong(TvMIDITestSysEx(6))) != kTvMIDIOutputBusy; });
    EXPECT_EQ(status, kTvOK); // what was queued during the stall may be lost to the xrun
}

TEST_F(TvMIDISysJACK, PortsOfADeviceThatWentAwayFail) {
    ITvMIDIInPort* in = m_program->CreateInputPort(TvStringEx(DeviceName("MIDI out").c_str()));
    ASSERT_NE(in, nullptr);
    TvMIDITestListener listener;
    ASSERT_EQ(in->Open(&listener), kTvOK);
    const std::string gone = DeviceName("MIDI in");
    TearDownDevice();

    EXPECT_EQ(SendLong(TvMIDITestSysEx(6)), kTvMIDIErrNoDevice);
    const std::uint8_t cc[] = {0xB0, 0x07, 0x64};
    EXPECT_EQ(m_out->SendShort(cc), kTvMIDIErrNoDevice);
    TvArray<TvStringEx> names;
    ASSERT_EQ(m_program->EnumOutputNames(names), kTvOK);
    EXPECT_FALSE(Lists(names, gone));
    EXPECT_EQ(m_out->Open(), kTvMIDIErrNoDevice);
    EXPECT_EQ(in->Open(&listener), kTvMIDIErrNoDevice);
    m_program->ReleaseInputPort(&in);
}

// A second editor or qstctl joins under the same client name, which the server makes unique:
// its ports hold "QST" but get no wake-up burst, while a controller's port still does.
TEST_F(TvMIDISysJACK, NoWakeUpBurstForThePortsOfAnotherOfOurPrograms) {
    TvMIDISys_JACK* made = nullptr;
    ASSERT_EQ(TvMIDISys_JACK::Create(JackTestServer::Shared().Name(), kTvMIDIJackClientName, &made),
              kTvOK);
    const std::unique_ptr<TvMIDISys_JACK> other(made);
    EXPECT_NE(other->ClientName(), m_program->ClientName());
    ASSERT_EQ(TvMIDISys_JACK::Create(JackTestServer::Shared().Name(), "QST Dravik MkII", &made),
              kTvOK);
    const std::unique_ptr<TvMIDISys_JACK> controller(made);
    m_program->SetWakeUpBurst(true);
    const std::vector<std::uint8_t> marker = TvMIDITestSysEx(8);
    const std::vector<std::uint8_t> request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    struct Case {
        TvMIDISys_JACK* peer;
        bool burst;
    };
    for (const Case& c : {Case{other.get(), false}, Case{controller.get(), true}}) {
        SCOPED_TRACE(c.peer->ClientName());
        ITvMIDIInPort* peerIn = c.peer->CreateOwnInputPort("in 1");
        TvMIDITestListener listener;
        ASSERT_EQ(peerIn->Open(&listener), kTvOK);
        ASSERT_EQ(peerIn->Start(), kTvOK);
        ITvMIDIOutPort* out =
            m_program->CreateOutputPort(TvStringEx((c.peer->ClientName() + ":in 1").c_str()));
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->Open(), kTvOK);
        ASSERT_EQ(out->SendLong(marker.data(), static_cast<std::uint32_t>(marker.size())), kTvOK);
        // Whatever the burst brought (the first requests may go before the connection is made)
        // came before the marker.
        std::vector<std::uint8_t> received;
        ASSERT_TRUE(WaitUntil([&] {
            received = listener.SysEx();
            return received.size() >= marker.size() &&
                   std::equal(marker.begin(), marker.end(), received.end() - marker.size());
        }));
        received.resize(received.size() - marker.size());
        std::size_t requests = 0;
        for (std::size_t at = 0; at + request.size() <= received.size(); at += request.size())
            requests += std::equal(request.begin(), request.end(), received.begin() + at);
        EXPECT_EQ(requests * request.size(), received.size()) << "identity requests only";
        EXPECT_EQ(requests > 0, c.burst) << requests << " identity requests";
        m_program->ReleaseOutputPort(&out);
        c.peer->ReleaseInputPort(&peerIn);
    }
}

TEST_F(TvMIDISysJACK, RegistryMakesTheProgramsClientOnTheChosenServer) {
    TvMIDISysInstallJACK(JackTestServer::Shared().Name());
    ITvMIDISys* shared = TvMIDISysAcquire(kTvMIDISysJACK);
    ASSERT_NE(shared, nullptr);
    TvArray<TvStringEx> names;
    EXPECT_EQ(shared->EnumOutputNames(names), kTvOK);
    EXPECT_TRUE(Lists(names, DeviceName("MIDI in")));
    TvMIDISysRelease(shared);
    TvMIDISysSetFactory(kTvMIDISysJACK, nullptr);
}

} // namespace
