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
        ASSERT_EQ(m_peerOut->Open(), kTvOK);
    }
    void TearDown() override {
        if (m_peer)
            m_peer->ReleaseOutputPort(&m_peerOut);
        delete m_peer;
        delete m_program;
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
    ITvMIDIOutPort* m_peerOut = nullptr;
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

} // namespace
