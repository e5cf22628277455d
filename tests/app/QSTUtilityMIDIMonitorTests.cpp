// The MIDI monitor's history: messages in words with the control that sends them, newest last;
// what the ring between the threads could not keep told as one line where it was lost; at most
// kMaxLines lines, the oldest going first; the pedal moved last with its position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/QSTUtilityMIDIMonitor.h"
#include "app/QSTUtilityMessageRing.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"

namespace {

using Message = QSTUtilityMessageRing::Message;

// Relies on a new Message starting with length 0: each byte goes to the current length, which then
// moves on, so {0xC0, 5} gives length 2. The list must fit the message's own byte array.
Message Bytes(std::initializer_list<std::uint8_t> bytes, std::uint64_t timeMs = 1000) {
    Message m;
    m.timeMs = timeMs;
    for (std::uint8_t b : bytes)
        m.bytes[m.length++] = b;
    return m;
}

std::vector<std::string> Words(const QSTUtilityMIDIMonitor& monitor) {
    std::vector<std::string> words;
    for (const QSTUtilityMonitorLine& line : monitor.GetLines())
        words.emplace_back(line.words.CStr());
    return words;
}

const ControllerSettings kRecords = QSTUtilityDeviceSimulator::DefaultRecords();

} // namespace

TEST(QSTUtilityMIDIMonitor, LinesAreInWordsNewestLastWithTheLossToldWhereItHappened) {
    QSTUtilityMIDIMonitor monitor;
    monitor.Add({Bytes({0xC0, 5})}, 0, kModelDravik, kRecords);
    // The 3 counts messages lost before this batch, so the loss is told ahead of the batch's own
    // lines. The low half of 0xB1 is 1, which is shown as channel 2.
    monitor.Add({Bytes({0xB1, 11, 64}), Bytes({0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}), Bytes({0xF8})},
                3, kModelDravik, kRecords);
    EXPECT_EQ(Words(monitor), (std::vector<std::string>{"Program Change 5, channel 1",
                                                        "3 messages came too fast to be shown.",
                                                        "CC 11 = 64, channel 2", "MMC Play"}))
        << "a clock byte is no message of a control's";
    EXPECT_TRUE(monitor.GetLines()[1].notice);
    EXPECT_EQ(monitor.FirstSerial(), 0u);
    // Serials 0 to 3 went to the program change, the notice, the CC and the MMC line; a notice
    // uses up a serial like the others.
    EXPECT_EQ(monitor.EndSerial(), 4u);
}

TEST(QSTUtilityMIDIMonitor, TheHistoryKeepsItsLengthAndThePedalItsLastPosition) {
    QSTUtilityMIDIMonitor monitor;
    std::vector<Message> sweep;
    // The remainder keeps the data byte in 0 to 127; the last message carries 999 % 128 = 103.
    for (int i = 0; i < 1000; ++i)
        sweep.push_back(Bytes({0xB0, 11, static_cast<std::uint8_t>(i % 128)}));
    for (int round = 0; round < 5; ++round)
        monitor.Add(sweep, 0, kModelDravik, kRecords);
    EXPECT_EQ(monitor.GetLines().size(), QSTUtilityMIDIMonitor::kMaxLines);
    // Serials go on counting when old lines drop out: 5 rounds of 1000 end at 5000.
    EXPECT_EQ(monitor.EndSerial(), 5000u);
    EXPECT_EQ(monitor.FirstSerial(), 5000u - QSTUtilityMIDIMonitor::kMaxLines);
    EXPECT_EQ(monitor.GetLines().front().serial, monitor.FirstSerial());
    EXPECT_EQ(Words(monitor).back(), "CC 11 = " + std::to_string(999 % 128) + ", channel 1");
    ASSERT_TRUE(monitor.GetPedal().has_value());
    // The pedal is reported as a control, found from CC 11 on channel 1 through the default
    // records.
    EXPECT_EQ(monitor.GetPedal()->control.control, 13);
    EXPECT_EQ(monitor.GetPedal()->value, 999 % 128);
}
