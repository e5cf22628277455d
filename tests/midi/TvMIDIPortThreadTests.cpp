// qst:tsan
// qst:alsa */ALSA
// Ports used from several threads at once, over each MIDI system: senders on two threads
// against the input thread, and an input port closed and reopened while input streams in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TvMIDIEchoRigs.h"
#include "TvMIDITestListener.h"
#include "common/WaitUntil.h"
#include "support/TvStringEx.h"

// Two JACK clients of this process exchange events through the server's shared memory, handed
// over with futexes inside libjack that the thread checker cannot see; ignore what libjack
// writes.
extern "C" const char* __tsan_default_suppressions() {
    return "race:jack_midi_event_write\n";
}

namespace {

class TvMIDIPortThreads : public EchoRigPortsTest {
protected:
    void SetUp() override {
        EchoRigPortsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(m_out->Open(), kTvOK);
    }
    // Retried while busy, as the device I/O does.
    TvStatus SendLong(const std::vector<std::uint8_t>& bytes) {
        TvStatus status = kTvMIDIOutputBusy;
        WaitUntil([&] {
            status = m_out->SendLong(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            return status != kTvMIDIOutputBusy;
        });
        return status;
    }
};

// Each dump that arrived is whole, and they arrived in the order sent.
void ExpectWholeDumpsInOrder(const std::vector<std::uint8_t>& received, std::size_t size,
                             int count) {
    ASSERT_EQ(received.size() % size, 0u);
    int seed = 0;
    for (std::size_t at = 0; at < received.size(); at += size) {
        const std::vector<std::uint8_t> piece(received.begin() + at, received.begin() + at + size);
        while (seed < count && piece != TvMIDITestSysEx(size, static_cast<std::uint8_t>(seed)))
            ++seed;
        EXPECT_LT(seed, count) << "dump at " << at << " is damaged or out of order";
        ++seed;
    }
}

TEST_P(TvMIDIPortThreads, SendersOnTwoThreadsLoseNothing) {
    ASSERT_EQ(m_in->Open(&m_listener), kTvOK);
    ASSERT_EQ(m_in->Start(), kTvOK);
    constexpr int kDumps = 10, kShorts = 40;
    constexpr std::size_t kDumpSize = 30;
    std::thread dumps([&] {
        for (int i = 0; i < kDumps; ++i)
            EXPECT_EQ(SendLong(TvMIDITestSysEx(kDumpSize, static_cast<std::uint8_t>(i))), kTvOK);
    });
    std::thread shorts([&] {
        for (int i = 0; i < kShorts; ++i) {
            const std::uint8_t cc[] = {0xB0, static_cast<std::uint8_t>(i), 0x40};
            EXPECT_EQ(m_out->SendShort(cc), kTvOK);
            // Paced, so the short messages fall among the dumps rather than before them.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    dumps.join();
    shorts.join();
    const bool allDumps = m_listener.WaitSysExBytes(kDumps * kDumpSize, 5000);
    const bool allShorts = m_listener.WaitShorts(kShorts, 5000);
    if (m_rig->Lossless()) {
        EXPECT_TRUE(allDumps);
        EXPECT_TRUE(allShorts);
    }
    EXPECT_FALSE(m_listener.Shorts().empty());
    ExpectWholeDumpsInOrder(m_listener.SysEx(), kDumpSize, kDumps);
    EXPECT_EQ(m_in->Close(), kTvOK);
}

// Counts calls that arrive while the port is known to be closed.
class GuardedListener : public TvMIDITestListener {
public:
    std::atomic<bool> closed{true};
    std::atomic<int> late{0};
    TvStatus OnShortMessage(ITvMIDIInPort* port, const std::uint8_t* bytes) override {
        if (closed)
            ++late;
        return TvMIDITestListener::OnShortMessage(port, bytes);
    }
};

TEST_P(TvMIDIPortThreads, ClosedPortGetsNoCallWhileInputStreams) {
    GuardedListener listener;
    std::atomic<bool> done{false};
    std::thread stream([&] {
        for (std::uint8_t i = 0; !done; i = (i + 1) & 0x7F) {
            const std::uint8_t note[] = {0x90, i, 0x40};
            (void)m_out->SendShort(note);
            // A steady stream, not a flood that fills the port's buffers.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    for (int round = 0; round < 15; ++round) {
        listener.closed = false;
        EXPECT_EQ(m_in->Open(&listener), kTvOK);
        EXPECT_EQ(m_in->Start(), kTvOK);
        const std::size_t before = listener.Shorts().size();
        EXPECT_TRUE(WaitUntil([&] { return listener.Shorts().size() > before; }))
            << "input flows while the port is open";
        EXPECT_EQ(m_in->Close(), kTvOK); // always closed before the listener goes
        listener.closed = true;
        // Time for a call that comes after Close to show.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done = true;
    stream.join();
    EXPECT_EQ(listener.late.load(), 0);
    EXPECT_GT(listener.Shorts().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AllSystems, TvMIDIPortThreads, ::testing::ValuesIn(kRigs),
                         [](const ::testing::TestParamInfo<RigKind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
