// The MIDI traffic in the trace: what a device object sends and what it reassembles, with
// direction, port and length over a hex dump; failed sends; long messages.
#include "midi/TvMIDITrace.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "midi/DeviceIOTestPorts.h"
#include "midi/TvMIDIDeviceIO.h"
#include "support/TvTrace.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The defaulted comparison covers text and level, so a whole vector of expected lines can be
// checked at once, order included.
struct Line {
    std::string text;
    int level;
    bool operator==(const Line&) const = default;
};

class RecordingSink : public TvTraceSink {
public:
    void Write(const char* text, int level) override { lines.push_back({text, level}); }
    std::vector<Line> lines;
};

// A dump row has room for 16 bytes at three characters each, so every missing byte leaves three
// blanks. The 8-byte request needs Fillers(8), which is 24 blanks, and the 9-byte status needs
// Fillers(7).
std::string Fillers(int n) {
    return std::string(static_cast<std::size_t>(3 * n), ' ');
}

const Bytes kRequest = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x00, 0xF7};
const Bytes kStatus = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x07, 0x00, 0xF7};
const std::string kRequestLine = "0000: F0 00 01 0C 11 02 00 F7 " + Fillers(8) + " ........\n";
const std::string kStatusLine = "0000: F0 00 01 0C 11 02 07 00 F7 " + Fillers(7) + " .........\n";

class TrafficTrace : public ::testing::Test {
protected:
    // The sink is added only after Start, so the recorded lines begin with the traffic of the test
    // itself.
    void SetUp() override {
        (void)m_io.SetPorts(&m_out, &m_in);
        ASSERT_EQ(m_io.Start(), kTvOK);
        TvTraceAddSink(&m_sink);
    }
    // The sink is removed before Stop, and before m_sink is destroyed, as the trace was given its
    // address.
    void TearDown() override {
        TvTraceRemoveSink(&m_sink);
        (void)m_io.Stop();
    }

    ScriptedOutPort m_out;
    ScriptedInPort m_in;
    // Declared after the ports, so it is destroyed before them and its pointers to them stay valid
    // for its whole life.
    TvMIDIDeviceIO m_io{0x20000};
    RecordingSink m_sink;
};

} // namespace

// The request goes out and the controller's answer, arriving in pieces, is logged once whole.
TEST_F(TrafficTrace, OutAndInWithTheirPorts) {
    // The 9-byte answer is cut into 4 and 5 bytes. One "in" line of 9 bytes is expected, not two
    // shorter ones.
    m_out.m_respond = [this](const Bytes&) {
        m_in.Deliver({kStatus.begin(), kStatus.begin() + 4});
        m_in.Deliver({kStatus.begin() + 4, kStatus.end()});
    };
    ASSERT_EQ(m_io.SendSysEx(kRequest.data(), 8, 100), kTvOK);
    EXPECT_EQ(m_sink.lines, (std::vector<Line>{{"MIDI out \"Scripted Out\": 8 bytes\n", 0},
                                               {kRequestLine, 0},
                                               {"MIDI in \"Scripted In\": 9 bytes\n", 0},
                                               {kStatusLine, 0}}));
}

TEST_F(TrafficTrace, AFailedSendSaysWhy) {
    struct Case {
        const char* name;
        bool open;
        TvStatus result;
        const char* failure;
    };
    // Each case changes one thing: the first keeps the port open and makes it return an error, the
    // second closes it while its scripted result is still kTvOK.
    const Case kCases[] = {
        {"port gone", true, kTvMIDIErrNoDevice,
         "MIDI out \"Scripted Out\": not sent, status 0x80009001\n"},
        {"port closed", false, kTvOK, "MIDI out \"Scripted Out\": not sent, status 0x80009008\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The sink collects across the whole table, so the lines of the previous case must go
        // first.
        m_sink.lines.clear();
        m_out.m_open = c.open;
        m_out.m_result = c.result;
        EXPECT_TRUE(TvFailed(m_io.SendSysEx(kRequest.data(), 8, 100)));
        // The message and its dump are expected at level 0 even though the send fails; only the
        // line with the status carries the error level.
        EXPECT_EQ(m_sink.lines, (std::vector<Line>{{"MIDI out \"Scripted Out\": 8 bytes\n", 0},
                                                   {kRequestLine, 0},
                                                   {c.failure, kTvTraceError}}));
    }
}

TEST_F(TrafficTrace, ALongMessageShowsItsBeginning) {
    // Of the 1100 bytes 1024 are dumped, 16 to a row, which makes 64 rows after the heading. The
    // last row starts at 1024 - 16 = 1008, or 03f0 in hex.
    Bytes flood(1100, 0x55);
    flood.front() = 0xF0;
    flood.back() = 0xF7;
    m_in.Deliver(flood);
    ASSERT_EQ(m_sink.lines.size(), 1u + 64u);
    EXPECT_EQ(m_sink.lines[0].text, "MIDI in \"Scripted In\": 1100 bytes, the first 1024 shown\n");
    EXPECT_EQ(m_sink.lines[64].text.substr(0, 6), "03f0: ");
}

TEST_F(TrafficTrace, NothingWithoutASink) {
    TvTraceRemoveSink(&m_sink);
    // Tracing must now be off altogether; a sink left behind by another test would stop this one
    // here.
    ASSERT_FALSE(TvTraceIsOn());
    m_out.m_respond = [this](const Bytes&) { m_in.Deliver(kStatus); };
    ASSERT_EQ(m_io.SendSysEx(kRequest.data(), 8, 100), kTvOK);
    EXPECT_TRUE(m_sink.lines.empty());
    // Put back so that TearDown finds the sink it removes.
    TvTraceAddSink(&m_sink);
}

// Ports the scan talks to without a device object.
TEST_F(TrafficTrace, BarePortsAndNoPort) {
    // A null port is allowed and is printed as "(no port)".
    TvMIDITraceOut(nullptr, kRequest.data(), 8);
    TvMIDITraceIn(&m_in, kStatus.data(), 9);
    EXPECT_EQ(m_sink.lines, (std::vector<Line>{{"MIDI out \"(no port)\": 8 bytes\n", 0},
                                               {kRequestLine, 0},
                                               {"MIDI in \"Scripted In\": 9 bytes\n", 0},
                                               {kStatusLine, 0}}));
}

// What the trace shows reads back as the messages sent, with their ports: a failed send's line
// is a message of its own without bytes.
TEST_F(TrafficTrace, ReadsBackAsTheMessagesWithTheirPorts) {
    m_out.m_respond = [this](const Bytes&) { m_in.Deliver(kStatus); };
    ASSERT_EQ(m_io.SendSysEx(kRequest.data(), 8, 100), kTvOK);
    // Twenty bytes fill one row of 16 and leave 4 for a second, so the reader has to join rows
    // into one message.
    Bytes twenty(20, 0x11);
    twenty.front() = 0xF0;
    twenty.back() = 0xF7;
    TvMIDITraceOut(nullptr, twenty.data(), 20);
    TvMIDITraceSendFailed(nullptr, kTvMIDIErrNoDevice);
    // This line belongs to no message and must be skipped: the request, the status, the twenty
    // bytes and the failure make the four that are expected.
    std::string text = "qst-control 1.03: verbose trace on standard error\n";
    for (const Line& line : m_sink.lines)
        text += line.text;
    std::istringstream trace(text);
    const std::vector<TvMIDITracedMessage> read = TvMIDIReadTrace(trace);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_TRUE(read[0].out);
    EXPECT_EQ(read[0].port, "Scripted Out");
    EXPECT_EQ(read[0].bytes, kRequest);
    EXPECT_FALSE(read[1].out);
    EXPECT_EQ(read[1].port, "Scripted In");
    EXPECT_EQ(read[1].bytes, kStatus);
    EXPECT_EQ(read[2].bytes, twenty) << "over two hex lines";
    EXPECT_EQ(read[3].port, "(no port)");
    EXPECT_TRUE(read[3].bytes.empty());
}
