// qst:alsa TvMIDIAlsaSequencer*
// The ALSA back end: the errno translation and a clean failure without a sequencer here; with
// the kernel's sequencer (in the test guest) what the port contract does not cover.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

#include "TvMIDITestListener.h"
#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIOutPort.h"

#include "midi/TvMIDIStatus.h"
#include "midi/TvMIDISys.h"
#include "midi/alsa/TvMIDIAlsaStatus.h"
#include "midi/alsa/TvMIDISys_ALSA.h"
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
            for (int i = 0; i < 500 && !allSent; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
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

} // namespace
