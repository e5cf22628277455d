// Messages from the controller in words and fields, and the control whose record sends each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/MIDIMessageDecoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = DecodedMIDIMessage::Kind;

// The read result is unwrapped without a check, so callers must pass bytes that form a complete
// controller message.
DecodedMIDIMessage Decode(const Bytes& bytes) {
    return DecodeMIDIMessage(ReadControllerMessage(bytes.data(), bytes.size()).value());
}

} // namespace

TEST(MIDIMessageDecoder, EachMessageInWordsAndFields) {
    struct Case {
        const char* name;
        Bytes bytes;
        // The fields are kind, channel, and one or two values. Channels count from 1, so status
        // byte 0xB1 gives channel 2 and 0xBF gives 16; MMC messages have no channel and hold 0. A
        // pitch bend joins its two data bytes into one value: 0x7F 0x7F is 127 + 127 * 128 =
        // 16383.
        DecodedMIDIMessage decoded;
        const char* words;
        std::string_view kind;
    };
    // clang-format off
    const Case cases[] = {
        {"program change",  {0xC0, 5},           {Kind::kProgramChange, 1, 5, 0},      "Program Change 5, channel 1", "program-change"},
        {"cc",              {0xB1, 11, 64},      {Kind::kControlChange, 2, 11, 64},    "CC 11 = 64, channel 2",       "cc"},
        {"channel 16",      {0xBF, 0, 127},      {Kind::kControlChange, 16, 0, 127},   "CC 0 = 127, channel 16",      "cc"},
        {"mmc play",        {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}, {Kind::kMMC, 0, 2, 0}, "MMC Play",                "mmc"},
        {"mmc record exit", {0xF0, 0x7F, 0x00, 0x06, 0x07, 0xF7}, {Kind::kMMC, 0, 7, 0}, "MMC Record Exit",         "mmc"},
        {"mmc unnamed",     {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0xF7}, {Kind::kMMC, 0, 0x44, 0}, "MMC command 68",       "mmc"},
        {"note on",         {0x90, 0x5E, 0x7F},  {Kind::kNoteOn, 1, 0x5E, 0x7F},       "Note On 94, velocity 127, channel 1", "note-on"},
        {"note off",        {0x83, 60, 0},       {Kind::kNoteOff, 4, 60, 0},           "Note Off 60, velocity 0, channel 4",  "note-off"},
        {"key pressure",    {0xA2, 60, 33},      {Kind::kPolyPressure, 3, 60, 33},     "Key Pressure 60 = 33, channel 3",     "poly-pressure"},
        {"pressure",        {0xD9, 100},         {Kind::kChannelPressure, 10, 100, 0}, "Channel Pressure 100, channel 10",    "channel-pressure"},
        // Least significant seven bits first: 0x40 0x00 is the centre, 8192.
        {"bend centre",     {0xE0, 0x00, 0x40},  {Kind::kPitchBend, 1, 8192, 0},       "Pitch Bend 8192, channel 1",          "pitch-bend"},
        {"bend top",        {0xE0, 0x7F, 0x7F},  {Kind::kPitchBend, 1, 16383, 0},      "Pitch Bend 16383, channel 1",         "pitch-bend"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedMIDIMessage decoded = Decode(c.bytes);
        EXPECT_EQ(decoded, c.decoded);
        EXPECT_EQ(DescribeMIDIMessage(decoded).View(), c.words);
        EXPECT_EQ(MIDIMessageKindName(decoded.kind), c.kind);
    }
}

// Two switches on one channel, programs 0 and 1, a pedal on CC 7: each message names its own
// control; a message no record sends names none, nor does a record of a control the model lacks.
TEST(MIDIMessageDecoder, TheControlIsTheOneWhoseRecordSendsTheMessage) {
    // Slots not filled below stay Unassigned under their own control numbers, so only these four
    // records can match a message.
    ControllerSettings settings;
    settings[2] = {2, kMsgProgramChange, kStepFixed, 1, 0, 0, {0, 0, 0, 0}}; // A
    settings[3] = {3, kMsgProgramChange, kStepFixed, 1, 0, 0, {1, 0, 0, 0}}; // B
    // The channel field counts from 0, so 1 here matches status byte 0xB1. The message's value,
    // 33, appears nowhere in the record, which shows that a pedal is found by channel and CC
    // number.
    settings[14] = {14, kMsgMidiCC, 0, kModePedal, 0, 1, {7, 127, 0, 0}};    // Pedal Vol
    settings[1] = {1, kMsgMMC, 0, kModeSingle, 0, 0, {2, 0, 0, 0}};          // Bank Up
    struct Case {
        const char* name;
        ControllerModel model;
        Bytes bytes;
        const char* control; // null: none
    };
    // Program 9 is in no record, so the search settles for the first row that sends programs, and
    // A stands before B in the table. The CC on 0xB2 differs from the pedal's record in channel
    // alone and finds nothing. On the Pellor, slot 1 still holds MMC Play, but Bank Up is not
    // among that model's controls.
    const Case cases[] = {
        {"program 0", kModelDravik, {0xC0, 0}, "A"},
        {"program 1", kModelDravik, {0xC0, 1}, "B"},
        {"program 9: the first row sending programs", kModelDravik, {0xC0, 9}, "A"},
        {"pedal at any position", kModelDravik, {0xB1, 7, 33}, "Pedal Vol"},
        {"mmc play", kModelDravik, {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}, "Bank Up"},
        {"another channel", kModelDravik, {0xB2, 7, 33}, nullptr},
        {"the Pellor has no Bank Up", kModelPellor, {0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto control = ControlSendingMessage(
            c.model, settings, ReadControllerMessage(c.bytes.data(), c.bytes.size()).value());
        // The streamed name is evaluated only if the expectation fails, so an empty result is
        // never dereferenced here.
        if (c.control == nullptr)
            EXPECT_FALSE(control) << control->defaultName;
        else
            EXPECT_EQ(control ? control->defaultName : "(none)", c.control);
    }
}
