// qst:alsa */ALSA
// The contract every MIDI system keeps, run over each back end against an echo device: a port
// pair whose far end sends back whatever it receives.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "TvMIDIEchoRigs.h"
#include "TvMIDITestListener.h"
#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIStatus.h"
#include "support/TvArray.h"
#include "support/TvStringEx.h"

namespace {

bool Contains(TvArray<TvStringEx>& names, const std::string& name) {
    for (std::uint32_t i = 0; i < names.GetCount(); ++i)
        if (names.GetAt(i) == name.c_str())
            return true;
    return false;
}

class TvMIDIPortContract : public EchoRigPortsTest {
protected:
    // Start is needed as well as Open, because an input that is stopped passes short messages but
    // holds back SysEx.
    void OpenBoth() {
        ASSERT_EQ(m_out->Open(), kTvOK);
        ASSERT_EQ(m_in->Open(&m_listener), kTvOK);
        ASSERT_EQ(m_in->Start(), kTvOK);
    }
};

TEST_P(TvMIDIPortContract, ListsTheDeviceAndMakesPortsOnlyForExistingNames) {
    TvArray<TvStringEx> names;
    // Put in beforehand to show that listing replaces what the array held instead of adding to it.
    // The same array then goes to the input listing without being cleared.
    names.Add(TvStringEx("stale entry"));
    EXPECT_EQ(m_system->EnumOutputNames(names), kTvOK);
    EXPECT_TRUE(Contains(names, m_rig->OutName()));
    EXPECT_FALSE(Contains(names, "stale entry"));
    EXPECT_EQ(m_system->EnumInputNames(names), kTvOK);
    EXPECT_TRUE(Contains(names, m_rig->InName()));

    EXPECT_EQ(m_system->CreateOutputPort(TvStringEx("No Such Port")), nullptr);
    EXPECT_EQ(m_system->CreateInputPort(TvStringEx("No Such Port")), nullptr);

    TvStringEx name;
    m_out->GetName(name);
    EXPECT_EQ(std::string(name.CStr()), m_rig->OutName());
    EXPECT_EQ(m_out->GetFlags() & 0x2u, 0u);
    EXPECT_EQ(m_in->GetFlags() & 0x2u, 0u);

    // Release takes the address of the pointer and sets it to null. TearDown releases m_out again,
    // so a null port has to be accepted, which the last call here checks directly.
    m_system->ReleaseOutputPort(&m_out);
    EXPECT_EQ(m_out, nullptr);
    ITvMIDIOutPort* none = nullptr;
    m_system->ReleaseOutputPort(&none); // a null port is ignored
}

TEST_P(TvMIDIPortContract, ClosedPortsRefuseWork) {
    const std::uint8_t note[] = {0x90, 0x40, 0x7F};
    EXPECT_FALSE(m_out->IsOpen());
    EXPECT_FALSE(m_in->IsOpen());
    // The arguments are valid here, so the refusal can only come from the port being closed. Close
    // is the exception: on a closed port it succeeds and does nothing that a caller has to handle.
    EXPECT_EQ(m_out->SendLong(note, 3), kTvMIDIErrNotOpen);
    EXPECT_EQ(m_out->SendShort(note), kTvMIDIErrNotOpen);
    EXPECT_EQ(m_in->Start(), kTvMIDIErrNotOpen);
    EXPECT_EQ(m_in->Stop(), kTvMIDIErrNotOpen);
    EXPECT_EQ(m_out->Close(), kTvOK);
    EXPECT_EQ(m_in->Close(), kTvOK);

    ASSERT_EQ(m_out->Open(), kTvOK);
    EXPECT_TRUE(m_out->IsOpen());
    // With the port open, each bad argument is tried alone: no data with a length of 3, then good
    // data with a length of 0.
    EXPECT_EQ(m_out->SendLong(nullptr, 3), kTvMIDIErrBadArgument);
    EXPECT_EQ(m_out->SendLong(note, 0), kTvMIDIErrBadArgument);
    EXPECT_EQ(m_out->Close(), kTvOK);
    EXPECT_FALSE(m_out->IsOpen());
    EXPECT_EQ(m_out->SendShort(note), kTvMIDIErrNotOpen);
}

TEST_P(TvMIDIPortContract, ShortMessagesTakeTheirLengthFromTheStatusByte) {
    OpenBoth();
    struct Case {
        const char* name;
        std::uint8_t in[3];
        // The listener records four bytes for each short message, with zeros after the message's
        // own length. Program change C5 10 55 is two bytes long, so the 55 must not come through
        // and C5 10 00 00 is expected.
        std::vector<std::uint8_t> received; // empty: refused
    };
    const Case cases[] = {
        {"program change takes 2", {0xC5, 0x10, 0x55}, {0xC5, 0x10, 0x00, 0x00}},
        {"note on takes 3", {0x90, 0x40, 0x7F}, {0x90, 0x40, 0x7F, 0x00}},
        {"song position takes 3", {0xF2, 0x01, 0x02}, {0xF2, 0x01, 0x02, 0x00}},
        {"clock takes 1", {0xF8, 0x11, 0x22}, {0xF8, 0x00, 0x00, 0x00}},
        {"data byte", {0x40, 0x00, 0x00}, {}},
        {"start of sysex", {0xF0, 0x00, 0x00}, {}},
        {"tune request", {0xF6, 0x00, 0x00}, {}},
        {"end of sysex", {0xF7, 0x00, 0x00}, {}},
        {"undefined F9", {0xF9, 0x00, 0x00}, {}},
        {"undefined FD", {0xFD, 0x00, 0x00}, {}},
    };
    // Collects only the accepted cases, so its size is also the number of messages the listener
    // should have by then.
    std::vector<std::vector<std::uint8_t>> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TvStatus status = m_out->SendShort(c.in);
        if (c.received.empty()) {
            EXPECT_EQ(status, kTvMIDIErrBadArgument);
            continue;
        }
        EXPECT_EQ(status, kTvOK);
        expected.push_back(c.received);
        // Waiting after each send ties a lost message to the case named in the trace. The count is
        // a running total: the third accepted case waits for three messages, not for one.
        ASSERT_TRUE(m_listener.WaitShorts(expected.size()));
    }
    EXPECT_EQ(m_listener.Shorts(), expected);
    EXPECT_TRUE(m_listener.SysEx().empty());
}

TEST_P(TvMIDIPortContract, SysExArrivesIntactOnTheInputThread) {
    OpenBoth();
    const auto dump = TvMIDITestSysEx(181);
    EXPECT_EQ(m_out->SendLong(dump.data(), static_cast<std::uint32_t>(dump.size())), kTvOK);
    // Waits for a number of bytes rather than of calls, so a back end may hand the dump over in
    // several pieces. The comparison that follows is on the joined bytes.
    ASSERT_TRUE(m_listener.WaitSysExBytes(dump.size()));
    EXPECT_EQ(m_listener.SysEx(), dump);
    // Listener calls must come from a thread other than the one that sends, so code behind a
    // listener has to be ready to run alongside its caller.
    for (std::thread::id id : m_listener.Threads())
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST_P(TvMIDIPortContract, StoppedPortPassesShortMessagesButNoSysEx) {
    OpenBoth();
    ASSERT_EQ(m_in->Stop(), kTvOK);
    const auto ping = TvMIDITestSysEx(6);
    const std::uint8_t cc[] = {0xB0, 0x07, 0x64};
    EXPECT_EQ(m_out->SendLong(ping.data(), 6), kTvOK);
    // Sent after the SysEx along the same path, so its arrival marks the point at which the SysEx
    // would already have shown up. Without it the test could only wait for some time and hope.
    EXPECT_EQ(m_out->SendShort(cc), kTvOK);
    ASSERT_TRUE(m_listener.WaitShorts(1));
    EXPECT_TRUE(m_listener.SysEx().empty()); // the echo of the SysEx came first and was dropped

    ASSERT_EQ(m_in->Start(), kTvOK);
    EXPECT_EQ(m_out->SendLong(ping.data(), 6), kTvOK);
    ASSERT_TRUE(m_listener.WaitSysExBytes(6));
    // Exactly one ping is expected though two were sent: the one echoed while the port was stopped
    // is dropped for good, not kept until Start.
    EXPECT_EQ(m_listener.SysEx(), ping);
}

TEST_P(TvMIDIPortContract, ClosedInputGetsNothingAndPortsReopen) {
    OpenBoth();
    const std::uint8_t cc[] = {0xB0, 0x07, 0x64};
    ASSERT_EQ(m_out->SendShort(cc), kTvOK);
    ASSERT_TRUE(m_listener.WaitShorts(1));

    ASSERT_EQ(m_in->Close(), kTvOK);
    EXPECT_FALSE(m_in->IsOpen());
    // Cleared only after Close, so whatever is found in this listener at the end of the test must
    // have come from a call made after the port was closed.
    m_listener.Clear();
    ASSERT_EQ(m_out->SendShort(cc), kTvOK);

    // Reopening (twice, as the device connection does after a scan) gives a working pair.
    TvMIDITestListener second;
    // The output was never closed after OpenBoth, so this opens a port that is already open, which
    // has to succeed just as the second Open of the input does.
    ASSERT_EQ(m_out->Open(), kTvOK);
    ASSERT_EQ(m_in->Open(&second), kTvOK);
    ASSERT_EQ(m_in->Open(&second), kTvOK);
    ASSERT_EQ(m_in->Start(), kTvOK);
    const std::uint8_t note[] = {0x91, 0x3C, 0x40};
    ASSERT_EQ(m_out->SendShort(note), kTvOK);
    // The echo of the message sent while closed may still come back first, to the new listener.
    ASSERT_TRUE(second.WaitShorts(1));
    // The two messages differ in their first byte, B0 for the earlier one and 91 for the note. If
    // B0 came first, a second message is awaited; in both cases the note is the last one recorded.
    if (second.Shorts().front()[0] == 0xB0) {
        ASSERT_TRUE(second.WaitShorts(2));
    }
    EXPECT_EQ(second.Shorts().back(), (std::vector<std::uint8_t>{0x91, 0x3C, 0x40, 0x00}));
    EXPECT_TRUE(m_listener.Shorts().empty());
}

TEST_P(TvMIDIPortContract, ListenerMaySendFromTheInputThread) {
    // The device connection answers a dump with a status reply from inside its listener.
    OpenBoth();
    const std::uint8_t reply[] = {0xB1, 0x01, 0x02};
    // Atomic because the hook raises it on the input thread while the test reads it on its own.
    std::atomic<int> replies{0};
    m_listener.SetSysExHook([&](const TvMIDITestListener::Bytes&) {
        if (m_out->SendShort(reply) == kTvOK)
            ++replies;
    });
    const auto dump = TvMIDITestSysEx(40);
    ASSERT_EQ(m_out->SendLong(dump.data(), 40), kTvOK);
    // The short message can only come from the hook, so its arrival shows the whole path: the dump
    // is echoed, the listener sends from inside its call, and that reply is echoed in turn. A back
    // end that held a lock needed for sending during the call would hang here.
    ASSERT_TRUE(m_listener.WaitShorts(1));
    EXPECT_GE(replies.load(), 1);
    EXPECT_EQ(m_listener.Shorts().front(), (std::vector<std::uint8_t>{0xB1, 0x01, 0x02, 0x00}));
    // The hook refers to locals of this test, while m_listener belongs to the fixture and outlives
    // them.
    m_listener.SetSysExHook(nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllSystems, TvMIDIPortContract, ::testing::ValuesIn(kRigs),
                         [](const ::testing::TestParamInfo<RigKind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
