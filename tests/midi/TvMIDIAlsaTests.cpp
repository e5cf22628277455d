// qst:tsan
// qst:alsa TvMIDIAlsaSequencer*
// The ALSA back end: the errno translation and a clean failure without a sequencer here; with
// the kernel's sequencer (in the test guest) what the port contract does not cover.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "TvMIDITestListener.h"
#include "common/WaitUntil.h"
#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIOutPort.h"

#include "midi/TvMIDIStatus.h"
#include "midi/TvMIDISys.h"
#include "midi/alsa/TvMIDIAlsaStatus.h"
#include "midi/alsa/TvMIDISys_ALSA.h"
#include "support/TvArray.h"
#include "support/TvStringEx.h"

namespace {

TEST(TvMIDIAlsaStatus, TranslatesErrnoLikeTheMultimediaTable) {
    struct Case {
        const char* name;
        int result;
        TvStatus input, output;
    };
    const Case cases[] = {
        {"success", 0, kTvOK, kTvOK},
        {"positive count", 5, kTvOK, kTvOK},
        {"no such port", -ENOENT, kTvMIDIErrNoDevice, kTvMIDIErrNoDevice},
        {"no device", -ENODEV, kTvMIDIErrNoDevice, kTvMIDIErrNoDevice},
        {"invalid handle", -EBADFD, kTvMIDIErrNoDevice, kTvMIDIErrNoDevice},
        {"allocated", -EBUSY, kTvMIDIErrNotReady, kTvMIDIErrNotReady},
        {"not ready", -EAGAIN, kTvMIDIErrNotReady, kTvMIDIErrNotReady},
        {"no memory", -ENOMEM, kTvMIDIErrNoMemory, kTvMIDIErrNoMemory},
        {"invalid parameter", -EINVAL, kTvMIDIErrBadArgument, kTvMIDIErrBadArgument},
        {"no driver", -ENOSYS, kTvMIDIErrNoDevice, kTvMIDIErrGeneral},
        {"invalid flag", -EOPNOTSUPP, kTvMIDIErrBadArgument, kTvMIDIErrGeneral},
        {"still playing", -EINPROGRESS, kTvMIDIErrNotReady, kTvMIDIErrGeneral},
        {"anything else", -EPIPE, kTvMIDIErrGeneral, kTvMIDIErrGeneral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TvMIDIAlsaTranslate(c.result, TvMIDIAlsaDirection::kInput), c.input);
        EXPECT_EQ(TvMIDIAlsaTranslate(c.result, TvMIDIAlsaDirection::kOutput), c.output);
    }
}

TEST(TvMIDISysALSA, StartsOnlyWhereASequencerExists) {
    const bool sequencer = access("/dev/snd/seq", R_OK | W_OK) == 0;
    TvMIDISys_ALSA* system = nullptr;
    const TvStatus status = TvMIDISys_ALSA::Create(kTvMIDIAlsaClientName, &system);
    EXPECT_EQ(status, sequencer ? kTvOK : kTvMIDIErrGeneral);
    EXPECT_EQ(system != nullptr, sequencer);
    delete system;

    TvMIDISysInstallALSA();
    ITvMIDISys* shared = TvMIDISysAcquire(kTvMIDISysALSA);
    EXPECT_EQ(shared != nullptr, sequencer);
    TvMIDISysRelease(shared);
    TvMIDISysSetFactory(kTvMIDISysALSA, nullptr);
}

// Two clients of the sequencer: the program's and a peer standing in for a controller.
class TvMIDIAlsaSequencer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TvMIDISys_ALSA::Create(kTvMIDIAlsaClientName, &m_program), kTvOK);
        ASSERT_EQ(TvMIDISys_ALSA::Create("Peer", &m_peer), kTvOK);
        m_peerOut = m_peer->CreateOwnOutputPort("out");
        m_peerIn = m_peer->CreateOwnInputPort("in");
        ASSERT_EQ(m_peerOut->Open(), kTvOK);
        ASSERT_EQ(m_peerIn->Open(&m_peerListener), kTvOK);
        ASSERT_EQ(m_peerIn->Start(), kTvOK);
    }
    void TearDown() override {
        LosePeer();
        delete m_program;
    }
    // The peer's client goes, as an unplugged controller's does.
    void LosePeer() {
        if (!m_peer)
            return;
        m_peer->ReleaseInputPort(&m_peerIn);
        m_peer->ReleaseOutputPort(&m_peerOut);
        delete m_peer;
        m_peer = nullptr;
    }
    // The program's output to the peer, open.
    std::unique_ptr<ITvMIDIOutPort> OpenOutputToPeer() {
        std::unique_ptr<ITvMIDIOutPort> out(m_program->CreateOutputPort(TvStringEx("Peer:in")));
        EXPECT_NE(out, nullptr);
        if (out) {
            EXPECT_EQ(out->Open(), kTvOK);
        }
        return out;
    }
    // The program's input from the peer, running.
    std::unique_ptr<ITvMIDIInPort> OpenInputFromPeer(ITvMIDIInputCallback& listener) {
        std::unique_ptr<ITvMIDIInPort> in(m_program->CreateInputPort(TvStringEx("Peer:out")));
        EXPECT_NE(in, nullptr);
        if (in) {
            EXPECT_EQ(in->Open(&listener), kTvOK);
            EXPECT_EQ(in->Start(), kTvOK);
        }
        return in;
    }

    TvMIDISys_ALSA* m_program = nullptr;
    TvMIDISys_ALSA* m_peer = nullptr;
    TvMIDITestListener m_peerListener;
    ITvMIDIOutPort* m_peerOut = nullptr;
    ITvMIDIInPort* m_peerIn = nullptr;
};

// Holds its first call until the peer has sent everything, so the rest is read in one go, and
// closes the program's MIDI system inside its second call.
class ClosingListener : public TvMIDITestListener {
public:
    std::atomic<bool> allSent{false};
    std::atomic<int> calls{0};
    TvMIDISys_ALSA** system = nullptr;

    TvStatus OnShortMessage(ITvMIDIInPort* port, const std::uint8_t* bytes) override {
        const int call = ++calls;
        if (call == 1) {
            WaitUntil([this] { return allSent.load(); });
            // A margin for the last events to reach this client's queue, so that the input
            // thread finds the rest there at once (the test holds without it, less sharply).
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (call == 2) {
            delete *system;
            *system = nullptr;
        }
        return TvMIDITestListener::OnShortMessage(port, bytes);
    }
};

TEST_F(TvMIDIAlsaSequencer, ListenerMayCloseTheSystemInsideItsCall) {
    ClosingListener listener;
    listener.system = &m_program;
    auto in = OpenInputFromPeer(listener);
    ASSERT_NE(in, nullptr);
    for (std::uint8_t i = 0; i < 20; ++i) {
        const std::uint8_t note[] = {0x90, i, 0x40};
        ASSERT_EQ(m_peerOut->SendShort(note), kTvOK);
    }
    listener.allSent = true;
    ASSERT_TRUE(listener.WaitShorts(2));
    // A time in which the 18 events left would be delivered, were they.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Nothing is delivered once the system is closed, and the port still goes quietly.
    EXPECT_EQ(listener.calls.load(), 2);
    EXPECT_EQ(m_program, nullptr);
    EXPECT_EQ(in->Close(), kTvOK);
}

TEST_F(TvMIDIAlsaSequencer, LongMessagesArePacedAndAPeerThatWentAwayFailsTheSend) {
    auto out = OpenOutputToPeer();
    ASSERT_NE(out, nullptr);
    const auto dump = TvMIDITestSysEx(181); // 122 ms on the wire
    std::thread first([&] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(out->SendLong(dump.data(), 181), kTvOK);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(122));
    });
    ASSERT_TRUE(m_peerListener.WaitSysExBytes(1)) << "the dump is on its way";
    const auto ping = TvMIDITestSysEx(6);
    EXPECT_EQ(out->SendLong(ping.data(), 6), kTvMIDIOutputBusy);
    first.join();
    EXPECT_EQ(out->SendLong(ping.data(), 6), kTvOK);
    ASSERT_TRUE(m_peerListener.WaitSysExBytes(181 + 6));

    LosePeer();
    const std::uint8_t cc[] = {0xB0, 0x07, 0x64};
    EXPECT_EQ(out->SendLong(ping.data(), 6), kTvMIDIErrNoDevice);
    EXPECT_EQ(out->SendShort(cc), kTvMIDIErrNoDevice);
    EXPECT_EQ(out->Open(), kTvMIDIErrNoDevice);
}

// The first virtual raw MIDI device: bytes written to it come from its sequencer client, as
// a USB controller's do, and what that client is sent can be read from it.
class VirtualRawMidi {
public:
    static constexpr const char* kPort = "Virtual Raw MIDI 0-0:VirMIDI 0-0";
    VirtualRawMidi() : m_fd(open("/dev/snd/midiC0D0", O_RDWR | O_NONBLOCK)) {
        // Its client passes events on only while the device is being read.
        pollfd fd{m_fd, POLLIN, 0};
        (void)poll(&fd, 1, 0);
    }
    ~VirtualRawMidi() {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool IsOpen() const { return m_fd >= 0; }
    bool Write(const std::vector<std::uint8_t>& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            pollfd fd{m_fd, POLLOUT, 0};
            if (poll(&fd, 1, 3000) <= 0)
                return false;
            const ssize_t n = write(m_fd, bytes.data() + at, bytes.size() - at);
            if (n < 0 && errno != EAGAIN)
                return false;
            at += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        return true;
    }
    std::vector<std::uint8_t> Read(std::size_t count) {
        std::vector<std::uint8_t> bytes;
        while (bytes.size() < count) {
            pollfd fd{m_fd, POLLIN, 0};
            if (poll(&fd, 1, 3000) <= 0)
                break;
            std::uint8_t buffer[512];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

private:
    int m_fd;
};

TEST_F(TvMIDIAlsaSequencer, OneKiBSysExGoesBothWaysThroughAKernelMidiDevice) {
    VirtualRawMidi device;
    ASSERT_TRUE(device.IsOpen());
    const auto toDevice = TvMIDITestSysEx(1024, 1), fromDevice = TvMIDITestSysEx(1024, 2);

    std::unique_ptr<ITvMIDIOutPort> out(
        m_program->CreateOutputPort(TvStringEx(VirtualRawMidi::kPort)));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Open(), kTvOK);
    ASSERT_EQ(out->SendLong(toDevice.data(), 1024), kTvOK);
    EXPECT_EQ(device.Read(1024), toDevice);

    TvMIDITestListener listener;
    std::unique_ptr<ITvMIDIInPort> in(
        m_program->CreateInputPort(TvStringEx(VirtualRawMidi::kPort)));
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->Open(&listener), kTvOK);
    ASSERT_EQ(in->Start(), kTvOK);
    ASSERT_TRUE(device.Write(fromDevice));
    ASSERT_TRUE(listener.WaitSysExBytes(1024));
    EXPECT_EQ(listener.SysEx(), fromDevice); // in pieces, as the kernel splits it
}

// Reassembles System Exclusive pieces as the device I/O does; a piece of a message that was
// interrupted by lost input is never joined to the next.
class AssemblingListener : public TvMIDITestListener {
public:
    std::atomic<int> lost{0};
    std::atomic<bool> slow{true};

    TvStatus OnSysExData(ITvMIDIInPort* port, const std::uint8_t* bytes,
                         std::uint32_t length) override {
        if (slow.exchange(false)) // a listener busy for a while, as at a burst's start
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::lock_guard lock(m_mutex);
        for (std::uint32_t i = 0; i < length; ++i) {
            if (bytes[i] == 0xF0)
                m_partial.clear();
            m_partial.push_back(bytes[i]);
            if (bytes[i] == 0xF7) {
                m_messages.push_back(m_partial);
                m_partial.clear();
            }
        }
        return TvMIDITestListener::OnSysExData(port, bytes, length);
    }
    void OnInputLost(ITvMIDIInPort*) override {
        std::lock_guard lock(m_mutex);
        m_partial.clear();
        ++lost;
    }
    std::vector<Bytes> Messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    std::mutex m_mutex;
    Bytes m_partial;
    std::vector<Bytes> m_messages;
};

TEST_F(TvMIDIAlsaSequencer, ABurstOfDumpsArrivesWholeOrItsLossIsReported) {
    VirtualRawMidi device;
    ASSERT_TRUE(device.IsOpen());
    AssemblingListener listener;
    std::unique_ptr<ITvMIDIInPort> in(
        m_program->CreateInputPort(TvStringEx(VirtualRawMidi::kPort)));
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->Open(&listener), kTvOK);
    ASSERT_EQ(in->Start(), kTvOK);

    // Far more than the kernel's input pool of a client holds (2000 cells of 28 bytes).
    constexpr int kDumps = 400;
    constexpr std::size_t kDumpSize = 218;
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < kDumps; ++i) {
        const auto dump = TvMIDITestSysEx(kDumpSize, static_cast<std::uint8_t>(i));
        burst.insert(burst.end(), dump.begin(), dump.end());
    }
    ASSERT_TRUE(device.Write(burst));
    std::size_t seen = 0;
    while (!listener.WaitSysExBytes(kDumps * kDumpSize, 1000) && listener.SysEx().size() > seen)
        seen = listener.SysEx().size();

    const auto messages = listener.Messages();
    RecordProperty("arrived", static_cast<int>(messages.size()));
    RecordProperty("lost", listener.lost.load());
    int next = 0;
    for (const auto& message : messages) {
        while (next < kDumps &&
               message != TvMIDITestSysEx(kDumpSize, static_cast<std::uint8_t>(next)))
            ++next;
        ASSERT_LT(next, kDumps) << "a dump arrived damaged, joined or out of order";
        ++next;
    }
    if (messages.size() < static_cast<std::size_t>(kDumps)) {
        EXPECT_GT(listener.lost.load(), 0)
            << messages.size() << " of " << kDumps << " dumps arrived and no loss was reported";
    }
}

TEST_F(TvMIDIAlsaSequencer, PortsAreNamedClientColonPortInPortOrder) {
    // A second device with several ports, and the kernel's own clients.
    TvMIDISys_ALSA* box = nullptr;
    ASSERT_EQ(TvMIDISys_ALSA::Create("Multi Box", &box), kTvOK);
    std::unique_ptr<TvMIDISys_ALSA> owned(box);
    std::unique_ptr<ITvMIDIOutPort> first(box->CreateOwnOutputPort("Port A"));
    std::unique_ptr<ITvMIDIOutPort> second(box->CreateOwnOutputPort("Port B"));
    std::unique_ptr<ITvMIDIInPort> third(box->CreateOwnInputPort("Port C"));
    TvMIDITestListener unused;
    ASSERT_EQ(first->Open(), kTvOK);
    ASSERT_EQ(second->Open(), kTvOK);
    ASSERT_EQ(third->Open(&unused), kTvOK);

    TvArray<TvStringEx> inputs, outputs;
    ASSERT_EQ(m_program->EnumInputNames(inputs), kTvOK);
    ASSERT_EQ(m_program->EnumOutputNames(outputs), kTvOK);
    auto at = [](const TvArray<TvStringEx>& names, const char* name) {
        for (std::uint32_t i = 0; i < names.GetCount(); ++i)
            if (names.GetAt(i) == name)
                return static_cast<int>(i);
        return -1;
    };
    EXPECT_GE(at(inputs, "Midi Through:Midi Through Port-0"), 0);
    EXPECT_GE(at(inputs, VirtualRawMidi::kPort), 0);
    EXPECT_GE(at(inputs, "Multi Box:Port A"), 0);
    EXPECT_EQ(at(inputs, "Multi Box:Port B"), at(inputs, "Multi Box:Port A") + 1);
    EXPECT_EQ(at(inputs, "Multi Box:Port C"), -1);
    EXPECT_GE(at(outputs, "Multi Box:Port C"), 0);
    EXPECT_EQ(at(outputs, "Multi Box:Port A"), -1);
    EXPECT_EQ(at(inputs, (m_program->ClientName() + ":").c_str()), -1);

    // The port of that name, not another of its client.
    TvMIDITestListener listener;
    std::unique_ptr<ITvMIDIInPort> in(m_program->CreateInputPort(TvStringEx("Multi Box:Port B")));
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->Open(&listener), kTvOK);
    const std::uint8_t fromA[] = {0xB0, 0x01, 0x01}, fromB[] = {0xB0, 0x02, 0x02},
                       laterFromB[] = {0xB0, 0x02, 0x03};
    ASSERT_EQ(first->SendShort(fromA), kTvOK);
    ASSERT_EQ(second->SendShort(fromB), kTvOK);
    ASSERT_EQ(second->SendShort(laterFromB), kTvOK);
    // Events of one client arrive in order: A's, sent first, would be among these two.
    ASSERT_TRUE(listener.WaitShorts(2));
    EXPECT_EQ(listener.Shorts(), (std::vector<TvMIDITestListener::Bytes>{{0xB0, 0x02, 0x02, 0},
                                                                         {0xB0, 0x02, 0x03, 0}}));
}

TEST_F(TvMIDIAlsaSequencer, AClientThatAppearsWhileRunningIsListedAndReachable) {
    TvArray<TvStringEx> names;
    ASSERT_EQ(m_program->EnumOutputNames(names), kTvOK);
    const std::uint32_t before = names.GetCount();

    TvMIDISys_ALSA* late = nullptr;
    ASSERT_EQ(TvMIDISys_ALSA::Create("Late Device", &late), kTvOK);
    std::unique_ptr<TvMIDISys_ALSA> owned(late);
    TvMIDITestListener listener;
    std::unique_ptr<ITvMIDIInPort> lateIn(late->CreateOwnInputPort("MIDI in"));
    ASSERT_EQ(lateIn->Open(&listener), kTvOK);
    ASSERT_EQ(lateIn->Start(), kTvOK);

    ASSERT_EQ(m_program->EnumOutputNames(names), kTvOK);
    EXPECT_EQ(names.GetCount(), before + 1);
    std::unique_ptr<ITvMIDIOutPort> out(
        m_program->CreateOutputPort(TvStringEx("Late Device:MIDI in")));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Open(), kTvOK);
    const auto ping = TvMIDITestSysEx(6);
    ASSERT_EQ(out->SendLong(ping.data(), 6), kTvOK);
    ASSERT_TRUE(listener.WaitSysExBytes(6));

    lateIn.reset();
    owned.reset();
    ASSERT_EQ(m_program->EnumOutputNames(names), kTvOK);
    EXPECT_EQ(names.GetCount(), before);
    EXPECT_EQ(out->SendLong(ping.data(), 6), kTvMIDIErrNoDevice);
}

} // namespace
