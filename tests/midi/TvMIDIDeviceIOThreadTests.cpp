// qst:tsan
// The device I/O between the MIDI input thread and the caller's thread, over the loopback
// system and over JACK: replies arrive on the input thread while the caller waits, callbacks
// answer from the input thread, and Stop ends every delivery before the ring goes.
#include "midi/TvMIDIDeviceIO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/WaitUntil.h"
#include "common/jack/JackTestServer.h"
#include "midi/jack/TvMIDISys_JACK.h"
#include "midi/loopback/TvMIDISys_Loopback.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* const kPair = "Dravik:Dravik MIDI 1";
// Universal SysEx identity request; 0x7F in the device ID position addresses all devices.
const Bytes kIdentityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
// After the three manufacturer bytes 00 01 0C come family 11 00 and member 02 00, low byte first.
// They give family 0x0011 and member 0x0002, the identity 0x00110002 the tests expect.
const Bytes kIdentityReply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x01, 0x0C, 0x11,
                              0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF7};
// Bytes 11 02 repeat the low family and member bytes of the identity reply. The byte after them is
// 0x00 here and 0x01 in a dump, which is the sub value the callbacks test.
const Bytes kSettingsRequest = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x00, 0xF7};

// Builds a 181-byte message: 7 header bytes, 172 bytes of fill (179 - 7), then 0x00 and 0xF7. Keep
// fill below 0x80, because a higher value would be a status byte inside the SysEx.
Bytes Dump(std::uint8_t fill) {
    Bytes dump = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x01};
    dump.resize(179, fill);
    dump.push_back(0x00);
    dump.push_back(0xF7);
    return dump;
}

// Copies every dump out of the ring on the input thread; read by the test after WaitIdle.
struct DumpLog {
    // Guards dumps, which the input thread appends to while a test may be reading or counting.
    std::mutex mutex;
    std::vector<Bytes> dumps;

    static bool OnDump(TvMIDIDeviceIO* io, void* context, std::uint32_t, std::uint32_t sub,
                       std::uint32_t start, std::uint32_t length) {
        if (sub != 0x01)
            return false;
        Bytes copy(length);
        // The callback gets only a position and a length, so the bytes are pulled out of the ring
        // here. Resizing to the returned count shortens the copy after a partial read, and the
        // comparison with Dump() then fails instead of accepting padding zeros.
        copy.resize(io->ReadSysEx(start, copy.data(), length));
        auto* self = static_cast<DumpLog*>(context);
        std::lock_guard lock(self->mutex);
        self->dumps.push_back(copy);
        return true;
    }
    // Takes the mutex itself, so it must not be called by a thread that already holds it.
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return dumps.size();
    }
};

class LoopbackDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_system.AddPair(kPair), kTvOK);
        // Small pieces, so every message is reassembled from several buffers.
        ASSERT_EQ(m_system.SetChunkSize(kPair, 7), kTvOK);
        ASSERT_EQ(
            m_system.SetPeer(kPair, [this](const std::uint8_t* bytes,
                                           std::uint32_t n) { Answer(Bytes(bytes, bytes + n)); }),
            kTvOK);
        m_out = m_system.CreateOutputPort(kPair);
        m_in = m_system.CreateInputPort(kPair);
        ASSERT_TRUE(m_out && m_in);
        (void)m_io.SetPorts(m_out, m_in);
        m_io.SetSendTimeout(200);
        // Registered with 7F in the member part, yet the tests count on it receiving dumps from
        // member 02. The JACK test registers the exact identity instead.
        m_io.AddSysExCallback(0x0011007F, kTvMIDIAny, &DumpLog::OnDump, &m_log);
    }
    // The device I/O was given these port pointers, so it has to close them before the system
    // releases them.
    void TearDown() override {
        (void)m_io.ClosePorts();
        m_system.ReleaseOutputPort(&m_out);
        m_system.ReleaseInputPort(&m_in);
    }
    // The controller's side: runs on the sender's thread, replies are queued for the input
    // thread.
    void Answer(const Bytes& sent) {
        if (sent == kIdentityRequest)
            m_system.Inject(kPair, kIdentityReply.data(), kIdentityReply.size());
        else if (sent == kSettingsRequest) {
            // Numbers the dumps 0, 1, 2 and so on, so a test can tell which request a dump
            // answers. The mask keeps the fill a valid data byte and wraps after 128 dumps. Any
            // other message, such as an acknowledgement, gets no answer.
            const Bytes dump = Dump(static_cast<std::uint8_t>(m_dumps++ & 0x7F));
            m_system.Inject(kPair, dump.data(), static_cast<std::uint32_t>(dump.size()));
        }
    }

    // Declared first and so destroyed last: the system outlives the device I/O. The log is
    // destroyed before the device I/O, so no callback may still be running when the fixture goes
    // away.
    TvMIDISys_Loopback m_system;
    ITvMIDIOutPort* m_out = nullptr;
    ITvMIDIInPort* m_in = nullptr;
    TvMIDIDeviceIO m_io{0x20000};
    DumpLog m_log;
    std::atomic<int> m_dumps{0};
};

TEST_F(LoopbackDevice, DiscoverWaitsForTheReplyFromTheInputThread) {
    ASSERT_EQ(m_io.Start(), kTvOK);
    ASSERT_EQ(m_io.Discover(300), kTvOK);
    _TvMIDI_DEVICE record;
    // 0x0011 from the family bytes of kIdentityReply in the upper half, 0x0002 from the member
    // bytes in the lower.
    EXPECT_EQ(m_io.GetSelectedRecord(record).identity, 0x00110002u);
    EXPECT_EQ(record.version, 0x01000000u);
    EXPECT_EQ(m_io.CheckPresence(2000), kTvOK);
}

TEST_F(LoopbackDevice, DumpsArriveWhileTheCallerQueriesIdentities) {
    ASSERT_EQ(m_io.Start(), kTvOK);
    ASSERT_EQ(m_io.Discover(100), kTvOK);
    constexpr int kRequests = 40;
    for (int i = 0; i < kRequests; ++i) {
        ASSERT_EQ(m_io.SendSysEx(kSettingsRequest.data(), 8, 1000), kTvOK);
        // True for i = 0, 10, 20 and 30, so four identity replies travel the same input stream as
        // the dumps and must neither be lost among them nor disturb them.
        if (i % 10 == 0) {
            EXPECT_EQ(m_io.CheckPresence(2000), kTvOK);
        }
    }
    // Wait before taking the lock: OnDump needs the same mutex, so holding it here would block the
    // delivery being waited for.
    ASSERT_TRUE(m_system.WaitIdle(5000));
    std::lock_guard lock(m_log.mutex);
    ASSERT_EQ(m_log.dumps.size(), static_cast<std::size_t>(kRequests));
    // Discover sends no settings request, so the fills start at 0 and dump i must carry fill i. A
    // lost, repeated or reordered dump shows up as a mismatch.
    for (int i = 0; i < kRequests; ++i)
        EXPECT_EQ(m_log.dumps[i], Dump(static_cast<std::uint8_t>(i))) << "dump " << i;
}

// Like the device connection: the input thread answers each dump while the caller sends too.
struct Acknowledger {
    std::atomic<int> acknowledged{0};
    static bool OnDump(TvMIDIDeviceIO* io, void* context, std::uint32_t, std::uint32_t sub,
                       std::uint32_t, std::uint32_t) {
        if (sub != 0x01)
            return false;
        const std::uint8_t accepted[] = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x07, 0x00, 0xF7};
        // Runs inside the callback, so this send shares the output with the caller's own sends.
        // Answer ignores these bytes, so an acknowledgement never triggers another dump.
        if (io->SendSysEx(accepted, sizeof accepted, 1000) == kTvOK)
            ++static_cast<Acknowledger*>(context)->acknowledged;
        return true;
    }
};

TEST_F(LoopbackDevice, InputThreadSendsWhileTheCallerSends) {
    Acknowledger ack;
    m_io.AddSysExCallback(0x00110002, 0x01, &Acknowledger::OnDump, &ack);
    ASSERT_EQ(m_io.Start(), kTvOK);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(m_io.SendSysEx(kSettingsRequest.data(), 8, 1000), kTvOK);
    ASSERT_TRUE(m_system.WaitIdle(5000));
    EXPECT_EQ(ack.acknowledged.load(), 30);
    // Both callbacks match each dump, and both must see it although each returns true: handling a
    // dump does not hide it from the other registration.
    EXPECT_EQ(m_log.Count(), 30u);
}

TEST_F(LoopbackDevice, StopEndsDeliveryBeforeTheRingIsFreed) {
    std::atomic<bool> quit{false};
    // Injects without regard to whether the device I/O is started, so Start and Stop fall at
    // arbitrary points within a dump.
    std::thread device([&] {
        const Bytes dump = Dump(0x11);
        // A short backlog keeps delivery busy; a long one took seconds to drain under TSan.
        for (int sent = 1; !quit; ++sent) {
            m_system.Inject(kPair, dump.data(), static_cast<std::uint32_t>(dump.size()));
            if (sent % 16 == 0)
                (void)m_system.WaitIdle(1000);
        }
    });
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(m_io.Start(), kTvOK);
        std::this_thread::yield();
        (void)m_io.Stop();
    }
    quit = true;
    // Join before WaitIdle, otherwise new dumps could keep arriving. How many were delivered
    // depends on timing, so the test checks only their content.
    device.join();
    ASSERT_TRUE(m_system.WaitIdle(5000));
    std::lock_guard lock(m_log.mutex);
    // Restarts cut dumps anywhere; what is dispatched is still always a whole dump.
    for (const auto& d : m_log.dumps)
        ASSERT_EQ(d, Dump(0x11));
}

TEST_F(LoopbackDevice, UnpluggedDeviceFailsTheSend) {
    ASSERT_EQ(m_io.Start(), kTvOK);
    ASSERT_EQ(m_io.Discover(100), kTvOK);
    ASSERT_EQ(m_system.RemovePair(kPair), kTvOK);
    // Once the pair is gone, the error must be the missing device, not a timeout, for the plain
    // send and for the presence check alike.
    EXPECT_EQ(m_io.SendSysEx(kSettingsRequest.data(), 8, 1000), kTvMIDIErrNoDevice);
    EXPECT_EQ(m_io.CheckPresence(50), kTvMIDIErrNoDevice);
}

TEST_F(LoopbackDevice, BusyOutputTimesOut) {
    ASSERT_EQ(m_io.Start(), kTvOK);
    ASSERT_EQ(m_system.SetBusy(kPair, true), kTvOK);
    EXPECT_EQ(m_io.SendSysEx(kSettingsRequest.data(), 8, 50), kTvMIDIErrTimeout);
    EXPECT_EQ(m_io.Discover(50), kTvMIDIErrTimeout) << "the identity request never went out";
    ASSERT_EQ(m_system.SetBusy(kPair, false), kTvOK);
    // Succeeds only if the two timed-out sends left the device I/O usable.
    EXPECT_EQ(m_io.Discover(100), kTvOK);
}

// A device on JACK ports of its own client, answering on that client's input thread.
class JackDevice : public ITvMIDIInputCallback {
public:
    bool Open(const std::string& server) {
        if (TvFailed(TvMIDISys_JACK::Create(server, "QST Test Device", &m_system)))
            return false;
        m_out = m_system->CreateOwnOutputPort("out");
        m_in = m_system->CreateOwnInputPort("in");
        // The output is opened before the input starts, because OnSysExData may run on the input
        // thread right after Start and replies through m_out. The chain stops at the first
        // failure.
        return m_out && m_in && m_out->Open() == kTvOK && m_in->Open(this) == kTvOK &&
               m_in->Start() == kTvOK;
    }
    // Closes the input first, as its callback uses this object and m_out, then releases the ports
    // before deleting the system that created them. Also runs after a failed Open, hence the null
    // checks.
    ~JackDevice() {
        if (m_in)
            (void)m_in->Close();
        if (m_system) {
            m_system->ReleaseInputPort(&m_in);
            m_system->ReleaseOutputPort(&m_out);
            delete m_system;
        }
    }
    // Full JACK port name, client and port joined by a colon. Valid only after Open has created
    // m_system.
    std::string Name(const char* port) const { return m_system->ClientName() + ":" + port; }

    TvStatus OnSysExData(ITvMIDIInPort*, const std::uint8_t* bytes, std::uint32_t length) override {
        // The port may cut long messages; the requests here are short enough to come whole.
        const Bytes sent(bytes, bytes + length);
        const Bytes reply = sent == kIdentityRequest   ? kIdentityReply
                            : sent == kSettingsRequest ? Dump(0x2A)
                                                       : Bytes{};
        if (!reply.empty()) {
            // Starts as busy, so the check after the wait fails unless a send really went through.
            // Only busy is retried; any other status ends the wait at once.
            TvStatus status = kTvMIDIOutputBusy;
            WaitUntil([&] {
                status = m_out->SendLong(reply.data(), static_cast<std::uint32_t>(reply.size()));
                return status != kTvMIDIOutputBusy;
            });
            EXPECT_EQ(status, kTvOK);
        }
        return kTvOK;
    }
    TvStatus OnShortMessage(ITvMIDIInPort*, const std::uint8_t*) override { return kTvOK; }

private:
    TvMIDISys_JACK* m_system = nullptr;
    ITvMIDIOutPort* m_out = nullptr;
    ITvMIDIInPort* m_in = nullptr;
};

TEST(JackDeviceIO, DiscoversAndReceivesAWholeDump) {
#if defined(__SANITIZE_THREAD__)
    // Two clients of one process hand port buffers over through the server's own signalling,
    // which an uninstrumented libjack hides from the race detector.
    GTEST_SKIP() << "JACK's hand-over between clients is invisible to ThreadSanitizer";
#endif
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    JackDevice device;
    ASSERT_TRUE(device.Open(server.Name()));
    TvMIDISys_JACK* system = nullptr;
    ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &system), kTvOK);
    // The ports cross over: this output feeds the device's "in", and the device's "out" feeds this
    // input.
    ITvMIDIOutPort* out = system->CreateOutputPort(device.Name("in").c_str());
    ITvMIDIInPort* in = system->CreateInputPort(device.Name("out").c_str());
    ASSERT_TRUE(out && in);
    {
        // The inner scope destroys the device I/O before its ports are released and the system is
        // deleted below.
        TvMIDIDeviceIO io(0x20000);
        DumpLog log;
        io.AddSysExCallback(0x00110002, kTvMIDIAny, &DumpLog::OnDump, &log);
        (void)io.SetPorts(out, in);
        ASSERT_EQ(io.Start(), kTvOK);
        ASSERT_EQ(io.Discover(1000), kTvOK);
        _TvMIDI_DEVICE record;
        EXPECT_EQ(io.GetSelectedRecord(record).identity, 0x00110002u);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(io.SendSysEx(kSettingsRequest.data(), 8, 5000), kTvOK);
        // Count locks and unlocks on each poll, so the input thread can append in between. If the
        // wait gives up early, the size check below reports it.
        WaitUntil([&] { return log.Count() >= 3; });
        std::lock_guard lock(log.mutex);
        ASSERT_EQ(log.dumps.size(), 3u);
        for (const auto& d : log.dumps)
            EXPECT_EQ(d, Dump(0x2A));
        (void)io.ClosePorts();
    }
    system->ReleaseOutputPort(&out);
    system->ReleaseInputPort(&in);
    delete system;
}

} // namespace
