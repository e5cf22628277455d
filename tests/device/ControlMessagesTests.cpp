// What a control's press sends, which records a message from the controller belongs to, and
// which row wins when several would send it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "device/ControlMessages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// control, type, step, switch mode, selector, channel, data
constexpr ControlRecord kSustainToggleCh3{2, 1, 0, 2, 0, 2, {64, 127, 65, 0}};
// Channels are stored from zero, so 2 is channel 3 and status byte 0xB2. The zero second pair is
// unused in Single and must not be taken for controller 0.
constexpr ControlRecord kSustainSingleCh3{2, 1, 0, 1, 0, 2, {64, 127, 0, 0}};
// In pedal mode the stored 127 is no fixed value: the pedal may send anything from its controller,
// such as the 93 below.
constexpr ControlRecord kPedalVolume{14, 1, 0, 4, 0, 0, {7, 127, 0, 0}};
// Step 1 is Increment, so the stored program does not limit which program numbers count as this
// record's.
constexpr ControlRecord kProgramUpCh1{1, 2, 1, 1, 0, 0, {1, 0, 0, 0}};
// A bank's number is in the second data byte, and channel 15 here gives status 0xBF.
constexpr ControlRecord kBankDownCh16{0, 5, 2, 1, 0, 15, {0, 1, 0, 0}};
// Toggle with two MMC commands, 02 and then 01, one in each leading byte.
constexpr ControlRecord kMMCPlayStop{3, 3, 0, 2, 0, 0, {2, 1, 0, 0}};
constexpr ControlRecord kMMCPlay{4, 3, 0, 1, 0, 0, {2, 0, 0, 0}};
// The same note twice, with velocity 7F and then 00; both messages belong to the record.
constexpr ControlRecord kMackiePunch{5, 4, 0, 2, 0, 0, {0x5F, 0x7F, 0x5F, 0x00}};
// Both bytes of the second pair are zero, which means there is no second message rather than note
// 0 at velocity 0.
constexpr ControlRecord kMackiePlay{6, 4, 0, 1, 0, 0, {0x5E, 0x7F, 0x00, 0x00}};
// Its zero data would fit controller 0 with value 0, so only the type keeps it from claiming that
// message.
constexpr ControlRecord kUnassigned{7, 0, 0, 0, 0, 0, {0, 0, 0, 0}};
// One past the last valid channel. Cut to four bits it would become channel 1 and wrongly claim
// 0xC0 messages.
constexpr ControlRecord kBadChannel{8, 2, 3, 1, 0, 16, {5, 0, 0, 0}};

// For messages that must be readable: value() throws on nullopt, which fails the test instead of
// comparing garbage.
ControllerMessage Read(const Bytes& bytes) {
    return ReadControllerMessage(bytes.data(), bytes.size()).value();
}

} // namespace

TEST(ControlMessages, ARecordSendsMessagesOfItsTypeAndChannel) {
    struct Case {
        const char* name;
        ControlRecord record;
        Bytes message;
        bool sends;
    };
    // How much of a message is compared depends on the type. CC checks the controller but not the
    // value, Bank accepts controllers 0 and 32 with any value, and MMC accepts device byte 7F as
    // well as 00. Mackie needs note and velocity together, so 5F at 40 is refused although the
    // note fits.
    const Case cases[] = {
        {"CC: first controller, any value", kSustainToggleCh3, {0xB2, 64, 0}, true},
        {"CC: second controller of a toggle", kSustainToggleCh3, {0xB2, 65, 127}, true},
        {"CC: another controller", kSustainToggleCh3, {0xB2, 66, 127}, false},
        {"CC: another channel", kSustainToggleCh3, {0xB3, 64, 127}, false},
        {"CC: a Single record has no second controller", kSustainSingleCh3, {0xB2, 0, 0}, false},
        {"CC: a pedal's sweep", kPedalVolume, {0xB0, 7, 93}, true},
        {"CC: a note is no CC", kSustainToggleCh3, {0x92, 64, 127}, false},
        {"PC: any program on its channel", kProgramUpCh1, {0xC0, 77}, true},
        {"PC: another channel", kProgramUpCh1, {0xC1, 1}, false},
        {"PC: a CC is no program change", kProgramUpCh1, {0xB0, 1, 0}, false},
        {"Bank: Bank Select MSB", kBankDownCh16, {0xBF, 0, 3}, true},
        {"Bank: Bank Select LSB", kBankDownCh16, {0xBF, 32, 3}, true},
        {"Bank: another controller", kBankDownCh16, {0xBF, 1, 3}, false},
        {"Bank: a program change", kBankDownCh16, {0xCF, 3}, false},
        {"MMC: first command", kMMCPlayStop, {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}, true},
        {"MMC: second command", kMMCPlayStop, {0xF0, 0x7F, 0x00, 0x06, 0x01, 0xF7}, true},
        {"MMC: another command", kMMCPlayStop, {0xF0, 0x7F, 0x7F, 0x06, 0x09, 0xF7}, false},
        {"MMC: no second command", kMMCPlay, {0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7}, false},
        {"Mackie: first note", kMackiePunch, {0x90, 0x5F, 0x7F}, true},
        {"Mackie: second note and velocity", kMackiePunch, {0x90, 0x5F, 0x00}, true},
        {"Mackie: velocity off the catalogue", kMackiePunch, {0x90, 0x5F, 0x40}, false},
        {"Mackie: no second pair means none", kMackiePlay, {0x90, 0x00, 0x00}, false},
        {"Mackie: channel counts", kMackiePlay, {0x91, 0x5E, 0x7F}, false},
        {"Unassigned sends nothing", kUnassigned, {0xB0, 0, 0}, false},
        {"a channel past 16 sends nothing", kBadChannel, {0xC0, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordSendsMessage(c.record, Read(c.message)), c.sends);
    }
}

TEST(ControlMessages, OnlyChannelMessagesAndMMCCommandsAreRead) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<ControllerMessage> read;
    };
    // A program change has no second data byte and reads as 0 there. An MMC command shrinks to F0,
    // the command and 0: F0 7F 10 06 01 F7 becomes F0 01 00, with the device byte dropped. The
    // identity request shows that the byte after F0 decides, since its 06 01 sits in the same
    // place.
    const Case cases[] = {
        {"control change", {0xB5, 7, 100}, ControllerMessage{0xB5, 7, 100}},
        {"program change", {0xC2, 9}, ControllerMessage{0xC2, 9, 0}},
        {"MMC stop", {0xF0, 0x7F, 0x10, 0x06, 0x01, 0xF7}, ControllerMessage{0xF0, 0x01, 0}},
        {"a lone status", {0xB0}, std::nullopt},
        {"a data byte with the high bit", {0xB0, 0x80, 0}, std::nullopt},
        {"clock", {0xF8, 0}, std::nullopt},
        {"identity request", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, std::nullopt},
        {"MMC without its end", {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0x00}, std::nullopt},
        {"a controller's dump", {0xF0, 0x00, 0x01, 0x0C, 0x00, 0x02, 0xF7}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadControllerMessage(c.bytes.data(), c.bytes.size()), c.read);
    }
    // A null pointer gives nullopt even when the length claims there are bytes.
    EXPECT_EQ(ReadControllerMessage(nullptr, 3), std::nullopt);
}

// A press produces the first message of the record only: Play/Stop gives command 02 and the punch
// gives velocity 7F. A stepping bank record still sends its stored number, here bank 1 on
// controller 0.
TEST(ControlMessages, APressSendsWhatTheRecordSaysAndIsRecognisedAsItsOwn) {
    struct Case {
        const char* name;
        ControlRecord record;
        Bytes press;
    };
    // The last case shows the masking: channel 0x13 keeps its low four bits and gives 0xB3, while
    // 0x85 and 0xFF keep seven bits and become 05 and 7F.
    const Case cases[] = {
        {"CC", kSustainToggleCh3, {0xB2, 64, 127}},
        {"PC", {1, 2, 3, 1, 0, 4, {42, 0, 0, 0}}, {0xC4, 42}},
        {"Bank", kBankDownCh16, {0xBF, 0, 1}},
        {"MMC", kMMCPlayStop, {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}},
        {"Mackie", kMackiePunch, {0x90, 0x5F, 0x7F}},
        {"Unassigned", kUnassigned, {}},
        {"bytes a record should not hold stay MIDI",
         {1, 1, 0, 1, 0, 0x13, {0x85, 0xFF, 0, 0}},
         {0xB3, 0x05, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes press = ControlPressMessage(c.record);
        EXPECT_EQ(press, c.press);
        // The way back is checked only where it can succeed. An empty press has nothing to read,
        // and a record with a channel past 15 matches no message even though its press was masked
        // into range.
        if (!press.empty() && c.record.channel < 16) {
            const auto read = ReadControllerMessage(press.data(), press.size());
            ASSERT_TRUE(read.has_value());
            EXPECT_TRUE(RecordSendsMessage(c.record, *read));
        }
    }
}

// The outcome is as if the rows were searched twice: first for one that sends exactly these bytes,
// then for the first one that could send a message of this kind at all.
TEST(ControlMessages, ARowThatSendsExactlyTheMessageWinsOverAnEarlierLooserOne) {
    // The simulator's Pellor: A recalls program 0, B program 1, both on channel 1.
    constexpr ControlRecord kProgram0{2, 2, 3, 1, 0, 0, {0, 0, 0, 0}};
    constexpr ControlRecord kProgram1{3, 2, 3, 1, 0, 0, {1, 0, 0, 0}};
    constexpr ControlRecord kBank4Fixed{1, 5, 3, 1, 0, 0, {0, 4, 0, 0}};
    constexpr ControlRecord kBank5Fixed{0, 5, 3, 1, 0, 0, {0, 5, 0, 0}};
    // Exact for values 127 and 0 of controller 20, and only a loose match for the others.
    constexpr ControlRecord kCC20Toggle{4, 1, 0, 2, 0, 0, {20, 127, 20, 0}};
    // Exact for value 64 alone.
    constexpr ControlRecord kCC20Single{5, 1, 0, 1, 0, 0, {20, 64, 0, 0}};
    // A pedal is exact for the whole value range, so it beats a loose switch row placed before it.
    constexpr ControlRecord kCC20Pedal{13, 1, 0, 4, 0, 0, {20, 127, 0, 0}};
    struct Case {
        const char* name;
        std::vector<ControlRecord> rows;
        Bytes message;
        // Index into the rows, in the order they are given.
        std::optional<std::size_t> row;
    };
    // In the stepping case both rows store program 1, yet row 1 wins for C0 01, because a stepping
    // row's number is never exact. Program 9 is exact for neither recalled program, so the earlier
    // row is taken.
    const Case cases[] = {
        {"B's program, not A's", {kProgram0, kProgram1}, {0xC0, 1}, 1},
        {"A's program", {kProgram0, kProgram1}, {0xC0, 0}, 0},
        {"a program neither recalls: the first of the type", {kProgram0, kProgram1}, {0xC0, 9}, 0},
        {"a stepping row has no exact program", {kProgramUpCh1, kProgram1}, {0xC0, 1}, 1},
        {"the second bank's number", {kBank4Fixed, kBank5Fixed}, {0xB0, 0, 5}, 1},
        {"CC value 64 is the Single row's", {kCC20Toggle, kCC20Single}, {0xB0, 20, 64}, 1},
        {"CC value 0 is the toggle's second message", {kCC20Single, kCC20Toggle}, {0xB0, 20, 0}, 1},
        {"a pedal sends every value of its controller",
         {kCC20Single, kCC20Pedal},
         {0xB0, 20, 9},
         1},
        {"nobody's exact: the first loose one", {kCC20Single, kCC20Toggle}, {0xB0, 20, 9}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstRecordSending(c.rows, Read(c.message)), c.row);
    }
}

TEST(ControlMessages, TheFirstMatchingRowWins) {
    // Rows in display order: an unassigned one, the pedal on CC 7, a switch on CC 7 too.
    const ControlRecord rows[] = {
        kUnassigned, kPedalVolume, {2, 1, 0, 2, 0, 0, {7, 127, 7, 0}}, kProgramUpCh1};
    // Both the pedal and the switch's second pair {7, 0} send this exactly, so the tie goes to the
    // lower index.
    EXPECT_EQ(FirstRecordSending(rows, Read({0xB0, 7, 0})), 1u);
    // The stepping row is only a loose match for program 3, but no other row sends program
    // changes.
    EXPECT_EQ(FirstRecordSending(rows, Read({0xC0, 3})), 3u);
    EXPECT_EQ(FirstRecordSending(rows, Read({0xB0, 8, 0})), std::nullopt);
    // An empty list of rows is allowed and finds nothing.
    EXPECT_EQ(FirstRecordSending({}, Read({0xB0, 7, 0})), std::nullopt);
}
