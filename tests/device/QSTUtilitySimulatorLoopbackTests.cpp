// qst:tsan
// The simulator behind loopback ports, reached through the device I/O as the editor reaches a
// controller: identity, dump, writes, and the cable pulled and plugged back in.
#include "device/sim/QSTUtilitySimulatorLoopback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "device/QSTSysEx.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "midi/TvMIDIDeviceIO.h"
#include "midi/loopback/TvMIDISys_Loopback.h"
#include "support/TvArray.h"
#include "support/TvStringEx.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects SysEx messages from the device I/O callback for the test to take later; the mutex
// guards the list between the two sides.
struct Inbox {
    std::mutex mutex;
    std::vector<Bytes> messages;

    static bool OnMessage(TvMIDIDeviceIO* io, void* context, std::uint32_t, std::uint32_t,
                          std::uint32_t start, std::uint32_t length) {
        Bytes copy(length);
        // The buffer starts at the announced length and is cut to the number of bytes ReadSysEx
        // really delivered.
        copy.resize(io->ReadSysEx(start, copy.data(), length));
        auto* self = static_cast<Inbox*>(context);
        std::lock_guard lock(self->mutex);
        self->messages.push_back(copy);
        return true;
    }
    std::vector<Bytes> Take() {
        std::lock_guard lock(mutex);
        // The list is emptied under the lock, so the next Take returns just what arrived since
        // this one.
        return std::exchange(messages, {});
    }
};

std::vector<std::string> OutputNames(TvMIDISys_Loopback& system) {
    TvArray<TvStringEx> names;
    EXPECT_EQ(system.EnumOutputNames(names), kTvOK);
    std::vector<std::string> all;
    for (std::uint32_t i = 0; i < names.GetCount(); ++i)
        all.push_back(names.GetAt(i).CStr());
    return all;
}

// The editor's end: a device I/O on the simulator's ports, listening to the family 0x0011.
class Editor {
public:
    // A port that could not be created stays null here without failing the test; HasPorts is how a
    // test finds out. The callback is added in the constructor, before a test calls Start, so no
    // early reply is missed.
    Editor(TvMIDISys_Loopback& system, const std::string& name) : m_system(system) {
        m_out = system.CreateOutputPort(name.c_str());
        m_in = system.CreateInputPort(name.c_str());
        (void)m_io.SetPorts(m_out, m_in);
        m_io.AddSysExCallback(0x0011007F, kTvMIDIAny, &Inbox::OnMessage, &m_inbox);
    }
    // The device I/O closes the ports before they go back to the system that created them.
    ~Editor() {
        (void)m_io.ClosePorts();
        m_system.ReleaseOutputPort(&m_out);
        m_system.ReleaseInputPort(&m_in);
    }
    bool HasPorts() const { return m_out && m_in; }
    TvStatus Send(const std::uint8_t* bytes, std::size_t n) {
        return m_io.SendSysEx(bytes, static_cast<std::uint32_t>(n), 500);
    }
    // Waits until the loopback has nothing left to deliver, so an empty result means that no reply
    // came, not that it was still on its way.
    std::vector<Bytes> Received() {
        EXPECT_TRUE(m_system.WaitIdle(2000));
        return m_inbox.Take();
    }

    // A reference that the destructor still uses, so the system must outlive the editor; the tests
    // declare the system first for this reason.
    TvMIDISys_Loopback& m_system;
    ITvMIDIOutPort* m_out = nullptr;
    ITvMIDIInPort* m_in = nullptr;
    TvMIDIDeviceIO m_io{0x20000};
    Inbox m_inbox;
};

struct ModelCase {
    ControllerModel model;
    const char* portName;
    std::uint32_t identity;
    std::size_t dumpLength;
};

const ModelCase kModels[] = {
    {kModelDravik, "Dravik:Dravik MIDI 1", kIdentityDravik, kDravikDumpLength},
    {kModelPellor, "Pellor:Pellor MIDI 1", kIdentityPellor, kPellorDumpLength},
};

TEST(SimulatorLoopback, IdentifiesAndDumpsLikeTheController) {
    for (const auto& c : kModels) {
        SCOPED_TRACE(c.portName);
        TvMIDISys_Loopback system;
        QSTUtilityDeviceSimulator simulator(c.model);
        QSTUtilitySimulatorLoopback link(system, simulator);
        ASSERT_EQ(link.Attach(), kTvOK);
        EXPECT_EQ(link.PortName(), c.portName);
        EXPECT_EQ(OutputNames(system), std::vector<std::string>{c.portName});
        // With 16 bytes at a time a dump spans several deliveries, yet the test below expects it
        // as one whole message.
        ASSERT_EQ(system.SetChunkSize(c.portName, 16), kTvOK); // dumps arrive in pieces

        Editor editor(system, c.portName);
        ASSERT_TRUE(editor.HasPorts());
        ASSERT_EQ(editor.m_io.Start(), kTvOK);
        ASSERT_EQ(editor.m_io.Discover(200), kTvOK);
        _TvMIDI_DEVICE record;
        EXPECT_EQ(editor.m_io.GetSelectedRecord(record).identity, c.identity);

        const auto request = BuildSettingsRequest(c.model);
        ASSERT_EQ(editor.Send(request.data(), request.size()), kTvOK);
        const auto received = editor.Received();
        // The identity reply to the discovery is not counted here: the inbox listens to the
        // controllers' own family and sees the dump alone.
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].size(), c.dumpLength);
        const auto action =
            ParseDeviceMessage(received[0].data(), received[0].size(), c.identity, c.model);
        EXPECT_EQ(action.kind, DeviceMessageAction::kDumpAccepted);
    }
}

TEST(SimulatorLoopback, WritesReachTheSimulatorAndAreAnswered) {
    TvMIDISys_Loopback system;
    QSTUtilityDeviceSimulator simulator(kModelDravik);
    QSTUtilitySimulatorLoopback link(system, simulator);
    ASSERT_EQ(link.Attach(), kTvOK);
    Editor editor(system, link.PortName());
    ASSERT_EQ(editor.m_io.Start(), kTvOK);

    // The first field is the control number, which is why the record is looked up at index 5 after
    // the write.
    const ControlRecord cc7{5, 1, 0, 2, 0, 3, {7, 0x7F, 7, 0}};
    const auto write = BuildWriteControl(kModelDravik, cc7);
    ASSERT_EQ(editor.Send(write.data(), write.size()), kTvOK);
    const auto received = editor.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0][6], 0x07) << "status message";
    EXPECT_EQ(received[0][7], 0x00) << "no error";
    EXPECT_TRUE(RecordsEqual(simulator.Records()[5], cc7));
}

TEST(SimulatorLoopback, UnplugRemovesThePortsAndPlugBringsThemBack) {
    TvMIDISys_Loopback system;
    QSTUtilityDeviceSimulator simulator(kModelDravik);
    QSTUtilitySimulatorLoopback link(system, simulator);
    ASSERT_EQ(link.Attach(), kTvOK);
    // The refused second call leaves the first attachment working, as the rest of the test relies
    // on it.
    EXPECT_EQ(link.Attach(), kTvMIDIErrBadArgument) << "attached once only";
    const auto request = BuildSettingsRequest(kModelDravik);
    {
        // This editor holds ports of the pair that is about to vanish. It ends with the block, and
        // a new editor opens the ports that come back.
        Editor editor(system, link.PortName());
        ASSERT_EQ(editor.m_io.Start(), kTvOK);
        ASSERT_EQ(link.SetDisappeared(true), kTvOK);
        // Going through the link changes both sides at once: the simulator is marked as gone and
        // its ports leave the list before any message is sent.
        EXPECT_TRUE(simulator.IsDisappeared());
        EXPECT_TRUE(OutputNames(system).empty());
        EXPECT_EQ(editor.Send(request.data(), request.size()), kTvMIDIErrNoDevice);
    }
    ASSERT_EQ(link.SetDisappeared(false), kTvOK);
    EXPECT_EQ(OutputNames(system), std::vector<std::string>{link.PortName()});
    Editor editor(system, link.PortName());
    ASSERT_EQ(editor.m_io.Start(), kTvOK);
    ASSERT_EQ(editor.Send(request.data(), request.size()), kTvOK);
    EXPECT_EQ(editor.Received().size(), 1u);
}

TEST(SimulatorLoopback, SimulatorThatDisappearsOnItsOwnTakesItsPortsAlong) {
    TvMIDISys_Loopback system;
    QSTUtilityDeviceSimulator simulator(kModelPellor);
    QSTUtilitySimulatorLoopback link(system, simulator);
    ASSERT_EQ(link.Attach(), kTvOK);
    Editor editor(system, link.PortName());
    ASSERT_EQ(editor.m_io.Start(), kTvOK);
    // Set on the simulator and not on the link, so the ports stay listed until the next message
    // reaches the link. The first send therefore succeeds without an answer and takes the ports
    // away, and the second finds no device.
    simulator.SetDisappeared(true);
    const auto request = BuildSettingsRequest(kModelPellor);
    EXPECT_EQ(editor.Send(request.data(), request.size()), kTvOK) << "the cable goes after this";
    EXPECT_TRUE(editor.Received().empty());
    EXPECT_TRUE(OutputNames(system).empty());
    EXPECT_EQ(editor.Send(request.data(), request.size()), kTvMIDIErrNoDevice);
    // The link can bring the ports back even though the disappearance did not start with it.
    ASSERT_EQ(link.SetDisappeared(false), kTvOK);
    EXPECT_EQ(OutputNames(system), std::vector<std::string>{link.PortName()});
}

TEST(SimulatorLoopback, DetachedSimulatorHearsNothing) {
    TvMIDISys_Loopback system;
    QSTUtilityDeviceSimulator simulator(kModelDravik);
    {
        // The link lives in this block alone, and its end must take the ports away while the
        // system and the simulator live on.
        QSTUtilitySimulatorLoopback link(system, simulator);
        ASSERT_EQ(link.Attach(), kTvOK);
    }
    EXPECT_TRUE(OutputNames(system).empty());
    EXPECT_TRUE(simulator.ReceivedLog().empty());
}

} // namespace
