// A raw MIDI byte stream cut into what input listeners take: running status, real-time bytes
// anywhere, System Exclusive in pieces, and what a cut-off message leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/TvMIDIByteStream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every event as text: "S:90 3C 40" for a short message (its four bytes without the padding
// the status does not use), "X:F0 01 .." for a System Exclusive piece, "broken".
class Recorder : public TvMIDIByteStream::Sink {
public:
    void OnSysEx(const std::uint8_t* bytes, std::uint32_t length) override {
        m_events.push_back("X:" + Hex(bytes, length));
    }
    void OnShort(const std::uint8_t bytes[4]) override { m_events.push_back("S:" + Hex(bytes, 3)); }
    void OnSysExBroken() override { m_events.push_back("broken"); }
    std::vector<std::string> m_events;

private:
    static std::string Hex(const std::uint8_t* bytes, std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", bytes[i]);
            text += byte;
        }
        return text;
    }
};

TEST(TvMIDIByteStream, CutsTheStreamAsADriverWould) {
    struct Case {
        const char* name;
        Bytes in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"note on, then running status",
         {0x90, 0x3C, 0x40, 0x3E, 0x41},
         {"S:90 3C 40", "S:90 3E 41"}},
        {"program changes with running status", {0xC3, 0x05, 0x06}, {"S:C3 05 00", "S:C3 06 00"}},
        {"system common ends running status",
         {0xB0, 0x07, 0x7F, 0xF2, 0x01, 0x02, 0x07, 0x7F},
         {"S:B0 07 7F", "S:F2 01 02"}},
        {"data without a status", {0x01, 0x02, 0x90, 0x3C, 0x40}, {"S:90 3C 40"}},
        {"a System Exclusive message",
         {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},
         {"X:F0 7E 7F 06 01 F7"}},
        {"real-time inside it", {0xF0, 0x01, 0xF8, 0x02, 0xF7}, {"S:F8 00 00", "X:F0 01 02 F7"}},
        {"cut off by a status byte",
         {0xF0, 0x01, 0x02, 0x90, 0x3C, 0x40},
         {"broken", "S:90 3C 40"}},
        {"cut off by a new message", {0xF0, 0x01, 0xF0, 0x02, 0xF7}, {"broken", "X:F0 02 F7"}},
        {"a lone F7, undefined and tune request bytes", {0xF7, 0xF4, 0xF9, 0xF6, 0xFD, 0x01}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TvMIDIByteStream stream;
        Recorder recorder;
        stream.Take(c.in.data(), c.in.size(), recorder);
        EXPECT_EQ(recorder.m_events, c.out);
    }
}

TEST(TvMIDIByteStream, MessagesSpanReadsAndLongOnesComeInPieces) {
    TvMIDIByteStream stream;
    Recorder recorder;
    const Bytes first = {0x90, 0x3C}, second = {0x40, 0xF0, 0x11};
    stream.Take(first.data(), first.size(), recorder);
    EXPECT_TRUE(recorder.m_events.empty());
    stream.Take(second.data(), second.size(), recorder);
    EXPECT_EQ(recorder.m_events, std::vector<std::string>{"S:90 3C 40"});

    // 1 + 1500 + 1 bytes: a full piece, then the rest with its F7.
    Bytes body(1500 - 1, 0x22);
    body.push_back(0xF7);
    stream.Take(body.data(), body.size(), recorder);
    ASSERT_EQ(recorder.m_events.size(), 3u);
    EXPECT_EQ(recorder.m_events[1].size(), 2 + TvMIDIByteStream::kSysExPiece * 3 - 1);
    EXPECT_EQ(recorder.m_events[1].substr(0, 10), "X:F0 11 22");
    EXPECT_EQ(recorder.m_events[2].size(), 2 + (1502 - TvMIDIByteStream::kSysExPiece) * 3 - 1);

    // A reopened device starts afresh: no running status, no message in progress.
    const Bytes open = {0xF0, 0x01}, after = {0x3C, 0x40, 0xF7};
    stream.Take(open.data(), open.size(), recorder);
    stream.Reset();
    stream.Take(after.data(), after.size(), recorder);
    EXPECT_EQ(recorder.m_events.size(), 3u);
}

} // namespace
