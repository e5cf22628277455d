/*
 * Splits a controller message into a kind and its numbers, turns those into a sentence or a script
 * name, and finds the control whose record sends it. Describing picks a template by kind and fills
 * its numbered places through the string tables, passing the English text along as the fallback.
 * Finding the sender does not use the decoded form: it compares the raw message with the model's
 * records.
 */
#include "device/MIDIMessageDecoder.h"

#include <vector>

#include "support/TvFourCC.h"
#include "support/TvStringManager.h"

namespace {

using Kind = DecodedMIDIMessage::Kind;

constexpr std::uint32_t kGroup = TvFourCC("MMSG");
// The transport names the command menus already show.
constexpr std::uint32_t kTransportGroup = TvFourCC("MMC_");

// The numbers in brackets are positions in the argument list that DescribeMIDIMessage passes. The
// channel is [3] where a message has two values but [2] where it has one, so a template and its
// case there must change together.
constexpr MIDIMessageText kNoteOff{kGroup, TvFourCC("NOFF"),
                                   "Note Off [1], velocity [2], channel [3]"};
constexpr MIDIMessageText kNoteOn{kGroup, TvFourCC("NOON"),
                                  "Note On [1], velocity [2], channel [3]"};
constexpr MIDIMessageText kPoly{kGroup, TvFourCC("POLY"), "Key Pressure [1] = [2], channel [3]"};
constexpr MIDIMessageText kCC{kGroup, TvFourCC("CC__"), "CC [1] = [2], channel [3]"};
constexpr MIDIMessageText kProgram{kGroup, TvFourCC("PGMC"), "Program Change [1], channel [2]"};
constexpr MIDIMessageText kPressure{kGroup, TvFourCC("CHPR"), "Channel Pressure [1], channel [2]"};
constexpr MIDIMessageText kBend{kGroup, TvFourCC("BEND"), "Pitch Bend [1], channel [2]"};
constexpr MIDIMessageText kMMCNamed{kGroup, TvFourCC("MMC_"), "MMC [1]"};
constexpr MIDIMessageText kMMCOther{kGroup, TvFourCC("MMCn"), "MMC command [1]"};

// The text before its codes: names of four letters would read as codes to the string-file check.
struct MMCName {
    std::uint8_t command;
    std::string_view text;
    // Kept per entry because the names come from two groups: Stop from the transport names, Eject
    // from this decoder's own.
    std::uint32_t group;
    std::uint32_t entry;
};

// clang-format off
constexpr MMCName kMMCNames[] = {
    {0x01, "Stop", kTransportGroup, TvFourCC("STOP")},
    {0x02, "Play", kTransportGroup, TvFourCC("PLAY")},
    {0x03, "Deferred Play", kGroup, TvFourCC("DPLY")},
    {0x04, "Fast Forward", kTransportGroup, TvFourCC("FFWD")},
    {0x05, "Rewind", kTransportGroup, TvFourCC("RWND")},
    {0x06, "Record Strobe", kGroup, TvFourCC("RSTB")},
    {0x07, "Record Exit", kGroup, TvFourCC("REXT")},
    {0x08, "Record Pause", kGroup, TvFourCC("RPAU")},
    {0x09, "Pause", kTransportGroup, TvFourCC("PAUS")},
    {0x0A, "Eject", kGroup, TvFourCC("EJCT")},
};
// clang-format on

TvStringEx Number(unsigned number) {
    return TvStringEx(std::to_string(number).c_str());
}

TvStringEx Format(const MIDIMessageText& text, std::initializer_list<TvStringEx> arguments) {
    // A string_view need not end in a zero byte, so the text is copied into a std::string to get a
    // proper C string.
    return TvGetFormattedString(text.group, text.entry, arguments, std::string(text.text).c_str());
}

TvStringEx DescribeMMC(std::uint16_t command) {
    // A listed command puts its translated name into the MMC template, so 0x05 reads "MMC Rewind";
    // an unlisted one such as 0x0B falls through and reads "MMC command 11", in decimal.
    for (const MMCName& name : kMMCNames) {
        if (name.command == command)
            return Format(kMMCNamed,
                          {TvGetString(name.group, name.entry, std::string(name.text).c_str())});
    }
    return Format(kMMCOther, {Number(command)});
}

} // namespace

DecodedMIDIMessage DecodeMIDIMessage(const ControllerMessage& m) {
    // Compared as a whole status before the nibbles are split, because MMC has no channel to
    // extract.
    if (m.status == ControllerMessage::kMMC)
        return {Kind::kMMC, 0, m.data1, 0};
    // The low nibble counts channels from 0 while people count from 1: status 0xB1 is a control
    // change on channel 2.
    const auto channel = static_cast<std::uint8_t>((m.status & 0x0F) + 1);
    switch (m.status & 0xF0) {
    case 0x80:
        return {Kind::kNoteOff, channel, m.data1, m.data2};
    case 0x90:
        // Velocity 0 is kept as a Note On, although MIDI receivers commonly treat it as a note
        // off.
        return {Kind::kNoteOn, channel, m.data1, m.data2};
    case 0xA0:
        return {Kind::kPolyPressure, channel, m.data1, m.data2};
    case 0xB0:
        return {Kind::kControlChange, channel, m.data1, m.data2};
    case 0xC0:
        return {Kind::kProgramChange, channel, m.data1, 0};
    case 0xD0:
        return {Kind::kChannelPressure, channel, m.data1, 0};
    default: // 0xE0: the second data byte is the upper seven bits
        // Seven bits from each byte make 14: data1 0x00 with data2 0x40 gives 0x40 << 7 = 8192,
        // the centre, and 0x7F in both gives 16383. The masks keep a stray top bit from pushing
        // the result past that.
        return {Kind::kPitchBend, channel,
                static_cast<std::uint16_t>((m.data2 & 0x7F) << 7 | (m.data1 & 0x7F)), 0};
    }
}

TvStringEx DescribeMIDIMessage(const DecodedMIDIMessage& m) {
    const TvStringEx number = Number(m.number), value = Number(m.value),
                     channel = Number(m.channel);
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added kind; the empty string below is only for values outside the enum.
    switch (m.kind) {
    case Kind::kNoteOff:
        return Format(kNoteOff, {number, value, channel});
    case Kind::kNoteOn:
        return Format(kNoteOn, {number, value, channel});
    case Kind::kPolyPressure:
        return Format(kPoly, {number, value, channel});
    case Kind::kControlChange:
        return Format(kCC, {number, value, channel});
    case Kind::kProgramChange:
        return Format(kProgram, {number, channel});
    case Kind::kChannelPressure:
        return Format(kPressure, {number, channel});
    case Kind::kPitchBend:
        return Format(kBend, {number, channel});
    case Kind::kMMC:
        return DescribeMMC(m.number);
    }
    return TvStringEx();
}

std::string_view MIDIMessageKindName(DecodedMIDIMessage::Kind kind) {
    switch (kind) {
    case Kind::kNoteOff:
        return "note-off";
    case Kind::kNoteOn:
        return "note-on";
    case Kind::kPolyPressure:
        return "poly-pressure";
    case Kind::kControlChange:
        return "cc";
    case Kind::kProgramChange:
        return "program-change";
    case Kind::kChannelPressure:
        return "channel-pressure";
    case Kind::kPitchBend:
        return "pitch-bend";
    case Kind::kMMC:
        return "mmc";
    }
    return "";
}

std::optional<ControlDescriptor> ControlSendingMessage(ControllerModel model,
                                                       const ControllerSettings& settings,
                                                       const ControllerMessage& message) {
    const std::span<const ControlDescriptor> controls = ControlsOfModel(model);
    std::vector<ControlRecord> records;
    // Gathers the records in row order, so the index found below fits the controls list too. In
    // slot order it would name the wrong control, as the Pellor's first row is slot 2. Slots the
    // model does not have are left out and cannot match.
    for (const ControlDescriptor& control : controls)
        records.push_back(settings[control.control]);
    const std::optional<std::size_t> row = FirstRecordSending(records, message);
    if (!row)
        return std::nullopt;
    return controls[*row];
}

std::span<const MIDIMessageText> MIDIMessageTexts() {
    // Built on the first call and not changed afterwards, so the returned span stays valid. Names
    // added to kMMCNames follow by themselves, but a new sentence template has to be added to this
    // list by hand.
    static const std::vector<MIDIMessageText> texts = [] {
        std::vector<MIDIMessageText> all = {kNoteOff,  kNoteOn, kPoly,     kCC,      kProgram,
                                            kPressure, kBend,   kMMCNamed, kMMCOther};
        for (const MMCName& name : kMMCNames)
            all.push_back({name.group, name.entry, name.text});
        return all;
    }();
    return texts;
}
