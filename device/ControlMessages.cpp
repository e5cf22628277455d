/*
 * Turns control records into MIDI and traces incoming MIDI back to a record. One path builds the
 * bytes that a press sends. The other reduces raw bytes to a ControllerMessage, which is then
 * tested against the records in order, loosely and exactly. The exact test begins with the loose
 * one, so whatever matches exactly also matches loosely. No state is kept between calls.
 */
#include "device/ControlMessages.h"

namespace {

constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kBankSelectMSB = 0;
constexpr std::uint8_t kBankSelectLSB = 32;
constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;
constexpr std::uint8_t kUniversalRealTime = 0x7F;
constexpr std::uint8_t kAllDevices = 0x7F;
constexpr std::uint8_t kMMCCommand = 0x06;

// MIDI data bytes must stay below 0x80, or a receiver would take them for a status; a raw 0x85
// goes out as 0x05.
std::uint8_t Seven(std::uint8_t byte) {
    return byte & 0x7F;
}

// The low four bits carry the channel, counted from 0: kind 0xB0 on channel 2 gives 0xB2.
std::uint8_t Status(std::uint8_t kind, const ControlRecord& record) {
    return static_cast<std::uint8_t>(kind | (record.channel & 0x0F));
}

// Only Toggle and Momentary send the second message of a MIDI CC record.
bool HasSecondMessage(const ControlRecord& record) {
    return record.switchMode == kModeToggle || record.switchMode == kModeMomentary;
}

// Status() masks the channel, so a stored 16 would look like channel 0; the range test keeps such
// a record from claiming channel 0's messages.
bool IsChannelMessageOf(const ControlRecord& record, const ControllerMessage& message,
                        std::uint8_t kind) {
    return message.status == Status(kind, record) && record.channel <= 0x0F;
}

bool MackieSends(const ControlRecord& r, const ControllerMessage& m) {
    if (!IsChannelMessageOf(r, m, kNoteOn))
        return false;
    const bool first = m.data1 == r.data[0] && m.data2 == r.data[1];
    // A second pair of 0, 0 counts as absent; otherwise a message whose data bytes are both 0
    // would match a record that has no second note.
    const bool hasSecond = r.data[2] != 0 || r.data[3] != 0;
    return first || (hasSecond && m.data1 == r.data[2] && m.data2 == r.data[3]);
}

} // namespace

std::optional<ControllerMessage> ReadControllerMessage(const std::uint8_t* bytes,
                                                       std::size_t length) {
    if (bytes == nullptr || length < 2)
        return std::nullopt;
    const std::uint8_t status = bytes[0];
    if (status >= 0x80 && status < 0xF0) {
        if (bytes[1] >= 0x80 || (length > 2 && bytes[2] >= 0x80))
            return std::nullopt;
        // A two-byte message gets data2 = 0: C0 05 becomes status 0xC0, data1 5, data2 0.
        return ControllerMessage{status, bytes[1], length > 2 ? bytes[2] : std::uint8_t{0}};
    }
    // The length test must come first, as it guards the reads up to bytes[4]. The device byte,
    // bytes[2], is not compared, so a command to any device is accepted.
    const bool mmc = status == kSysExStart && length >= 6 && bytes[1] == kUniversalRealTime &&
                     bytes[3] == kMMCCommand && bytes[4] < 0x80 && bytes[length - 1] == kSysExEnd;
    if (mmc)
        return ControllerMessage{ControllerMessage::kMMC, bytes[4], 0};
    return std::nullopt;
}

std::vector<std::uint8_t> ControlPressMessage(const ControlRecord& r) {
    switch (r.type) {
    case kMsgMidiCC:
        return {Status(kControlChange, r), Seven(r.data[0]), Seven(r.data[1])};
    case kMsgProgramChange:
        return {Status(kProgramChange, r), Seven(r.data[0])};
    case kMsgBankChange:
        // The bank is held in data[1]; data[0] plays no part in the message.
        return {Status(kControlChange, r), kBankSelectMSB, Seven(r.data[1])};
    case kMsgMMC:
        return {kSysExStart, kUniversalRealTime, kAllDevices,
                kMMCCommand, Seven(r.data[0]),   kSysExEnd};
    case kMsgMackie:
        return {Status(kNoteOn, r), Seven(r.data[0]), Seven(r.data[1])};
    default:
        return {};
    }
}

bool RecordSendsMessage(const ControlRecord& r, const ControllerMessage& m) {
    switch (r.type) {
    case kMsgMidiCC:
        // The value is ignored here: controller 7 with value 64 matches a record that holds 7 and
        // 127.
        return IsChannelMessageOf(r, m, kControlChange) &&
               (m.data1 == r.data[0] || (HasSecondMessage(r) && m.data1 == r.data[2]));
    case kMsgProgramChange:
        return IsChannelMessageOf(r, m, kProgramChange);
    case kMsgBankChange:
        return IsChannelMessageOf(r, m, kControlChange) &&
               (m.data1 == kBankSelectMSB || m.data1 == kBankSelectLSB);
    case kMsgMMC:
        // A data[1] of 0 means there is no second command, so command 0 can match only through
        // data[0].
        return m.status == ControllerMessage::kMMC &&
               (m.data1 == r.data[0] || (r.data[1] != 0 && m.data1 == r.data[1]));
    case kMsgMackie:
        return MackieSends(r, m);
    default:
        return false;
    }
}

namespace {

bool SendsPair(const ControllerMessage& m, std::uint8_t number, std::uint8_t value) {
    return m.data1 == number && m.data2 == value;
}

bool CCSendsExactly(const ControlRecord& r, const ControllerMessage& m) {
    if (r.switchMode == kModePedal)
        return m.data1 == r.data[0];
    return SendsPair(m, r.data[0], r.data[1]) ||
           (HasSecondMessage(r) && SendsPair(m, r.data[2], r.data[3]));
}

} // namespace

bool RecordSendsExactly(const ControlRecord& r, const ControllerMessage& m) {
    if (!RecordSendsMessage(r, m))
        return false;
    switch (r.type) {
    case kMsgMidiCC:
        return CCSendsExactly(r, m);
    // A stepping program or bank changes with every press: only a Fixed one has a number.
    case kMsgProgramChange:
        return r.step == kStepFixed && m.data1 == r.data[0];
    // A Bank Select on controller 32 passes the loose test but not this one, which accepts only
    // the controller 0 that a press sends.
    case kMsgBankChange:
        return r.step == kStepFixed && SendsPair(m, kBankSelectMSB, r.data[1]);
    default:
        return true; // MMC and Mackie match by their command bytes already
    }
}

std::optional<std::size_t> FirstRecordSending(std::span<const ControlRecord> records,
                                              const ControllerMessage& message) {
    // Holds the earliest loose match while the search goes on, because a later exact match wins.
    // With Fixed programs 0 and 1 on channel 0, C0 01 sets this to 0 and then returns 1.
    std::optional<std::size_t> loose;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (RecordSendsExactly(records[i], message))
            return i;
        if (!loose && RecordSendsMessage(records[i], message))
            loose = i;
    }
    return loose;
}
