// qst:tsan
// qst:alsa *
// Raw MIDI ports on the kernel's virtual raw MIDI card (these cases run in the test guest): what
// a raw output port writes comes out of the card's sequencer port, and what is sent to that
// sequencer port reaches a raw input port's listener, parsed as a driver hands it over.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "TvMIDITestListener.h"
#include "midi/TvMIDIIdentityWatch.h"
#include "midi/TvMIDIStatus.h"
#include "midi/alsa/TvMIDIRawInPortALSA.h"
#include "midi/alsa/TvMIDIRawOutPortALSA.h"
#include "midi/alsa/TvMIDISys_ALSA.h"
#include "support/TvStringEx.h"

namespace {

// The card's first raw MIDI device, and the sequencer port the kernel pairs with it.
constexpr const char* kVirtualPort = "Virtual Raw MIDI 0-0:VirMIDI 0-0";

std::string VirtualRawDevice() {
    std::ifstream cards("/proc/asound/cards");
    for (std::string line; std::getline(cards, line);) {
        int card = -1;
        if (line.find("]: VirMIDI") != std::string::npos &&
            std::sscanf(line.c_str(), "%d", &card) == 1)
            return "hw:" + std::to_string(card) + ",0";
    }
    return {};
}

class TvMIDIRawPortALSA : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = VirtualRawDevice();
        ASSERT_FALSE(m_device.empty()) << "no virtual raw MIDI card";
        ASSERT_EQ(TvMIDISys_ALSA::Create("Raw port test", &m_system), kTvOK);
    }
    void TearDown() override { delete m_system; }

    std::string m_device;
    TvMIDISys_ALSA* m_system = nullptr;
};

TEST_F(TvMIDIRawPortALSA, WhatTheOutputWritesComesOutOfTheSequencerPort) {
    TvMIDITestListener listener;
    std::unique_ptr<ITvMIDIInPort> seqIn(m_system->CreateInputPort(TvStringEx(kVirtualPort)));
    ASSERT_NE(seqIn, nullptr);
    ASSERT_EQ(seqIn->Open(&listener), kTvOK);
    ASSERT_EQ(seqIn->Start(), kTvOK);

    TvMIDIRawOutPortALSA out(m_device);
    const std::uint8_t cc[] = {0xB2, 0x07, 0x64};
    EXPECT_EQ(out.SendShort(cc), kTvMIDIErrNotOpen);
    ASSERT_EQ(out.Open(), kTvOK);
    const auto write = TvMIDITestSysEx(181);
    EXPECT_EQ(out.SendLong(write.data(), static_cast<std::uint32_t>(write.size())), kTvOK);
    EXPECT_EQ(out.SendShort(cc), kTvOK);
    ASSERT_TRUE(listener.WaitSysExBytes(write.size()));
    EXPECT_EQ(listener.SysEx(), write);
    ASSERT_TRUE(listener.WaitShorts(1));
    EXPECT_EQ(listener.Shorts().at(0), (TvMIDITestListener::Bytes{0xB2, 0x07, 0x64, 0x00}));
    EXPECT_EQ(out.SendLong(nullptr, 1), kTvMIDIErrBadArgument);
    EXPECT_EQ(out.Close(), kTvOK);
    EXPECT_EQ(out.SendLong(write.data(), 1), kTvMIDIErrNotOpen);
}

TEST_F(TvMIDIRawPortALSA, WhatTheSequencerPortGetsReachesTheInputsListener) {
    std::unique_ptr<ITvMIDIOutPort> seqOut(m_system->CreateOutputPort(TvStringEx(kVirtualPort)));
    ASSERT_NE(seqOut, nullptr);
    ASSERT_EQ(seqOut->Open(), kTvOK);
    TvMIDITestListener listener;
    TvMIDIIdentityWatch& watch = m_system->IdentityWatch();
    TvMIDIRawInPortALSA in(m_device, &watch);
    ASSERT_EQ(in.Open(&listener), kTvOK);

    // Stopped: short messages pass, System Exclusive does not; an identity reply is still
    // noted for the system's wake-up pause, as on its own ports.
    const auto dump = TvMIDITestSysEx(1200);
    const std::uint8_t note[] = {0x91, 0x3C, 0x40};
    const std::uint8_t reply[] = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00, 0x01, 0x0C, 0x11,
                                  0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF7};
    const std::uint64_t repliesBefore = watch.Count();
    ASSERT_EQ(seqOut->SendLong(dump.data(), static_cast<std::uint32_t>(dump.size())), kTvOK);
    ASSERT_EQ(seqOut->SendLong(reply, sizeof reply), kTvOK);
    ASSERT_EQ(seqOut->SendShort(note), kTvOK);
    ASSERT_TRUE(listener.WaitShorts(1));
    EXPECT_TRUE(listener.SysEx().empty());
    EXPECT_TRUE(watch.WaitForMoreThan(repliesBefore, kTestPatience));
    EXPECT_EQ(watch.Count(), repliesBefore + 1);

    ASSERT_EQ(in.Start(), kTvOK);
    ASSERT_EQ(seqOut->SendLong(dump.data(), static_cast<std::uint32_t>(dump.size())), kTvOK);
    ASSERT_EQ(seqOut->SendShort(note), kTvOK);
    ASSERT_TRUE(listener.WaitSysExBytes(dump.size()));
    ASSERT_TRUE(listener.WaitShorts(2));
    EXPECT_EQ(listener.SysEx(), dump);
    EXPECT_EQ(listener.Pieces().size(), 2u); // at most 1024 bytes a piece
    EXPECT_EQ(listener.Shorts().at(1), (TvMIDITestListener::Bytes{0x91, 0x3C, 0x40, 0x00}));
    EXPECT_FALSE(in.IsDeviceGone());

    ASSERT_EQ(in.Close(), kTvOK);
    EXPECT_FALSE(in.IsOpen());
}

TEST_F(TvMIDIRawPortALSA, ADeviceThatIsNotThereCannotBeOpened) {
    TvMIDIRawInPortALSA in("hw:9,0");
    TvMIDIRawOutPortALSA out("hw:9,0");
    TvMIDITestListener listener;
    EXPECT_EQ(in.Open(&listener), kTvMIDIErrNoDevice);
    EXPECT_EQ(out.Open(), kTvMIDIErrNoDevice);
    EXPECT_FALSE(in.IsOpen());
    EXPECT_EQ(in.Start(), kTvMIDIErrNotOpen);
    TvStringEx name;
    out.GetName(name);
    EXPECT_EQ(name, "hw:9,0");
}

} // namespace
