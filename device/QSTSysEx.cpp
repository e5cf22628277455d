/*
 * Builds and parses the System Exclusive messages exchanged with the controllers, working on byte
 * buffers and keeping no state. The builders write a common header, then the body and, for writes
 * and dumps, a checksum just before the closing F7. Records travel in two layouts: dumps go
 * through RecordToBytes and RecordFromBytes, write messages through the wire-order pair, and each
 * message kind must stay with its own pair. ParseDeviceMessage only describes what is to be done
 * and leaves sending the reply and storing the records to its caller.
 */
#include "device/QSTSysEx.h"

#include <algorithm>

// The implementation of the protocol speaks its own names.
using namespace QSTProtocol;

namespace {

// Sets bytes 0 to 6 and the closing F7 but leaves the body alone, so the builders start from a
// zeroed array and fill in the rest themselves.
template <std::size_t N>
void WriteHeader(std::array<std::uint8_t, N>& msg, std::uint8_t model, std::uint8_t function) {
    msg[0] = kTvMIDISysExStart;
    std::copy(kMakerId.begin(), kMakerId.end(), msg.begin() + 1);
    msg[4] = kDeviceFamily;
    msg[kOffsetModel] = model;
    msg[kOffsetFunction] = function;
    msg[N - 1] = kTvMIDISysExEnd;
}

// The checksum covers offset 7 up to the byte before it.
template <std::size_t N> void SealWithChecksum(std::array<std::uint8_t, N>& msg) {
    // In a 21-byte write the sum takes the 12 bytes at offsets 7 to 18 and lands at 19, before the
    // F7 at 20. The body must be complete by then.
    msg[N - 2] = QSTChecksum(msg.data() + kOffsetBody, N - 2 - kOffsetBody);
}

// Needs a length of at least 9: the subtraction is unsigned and would wrap to a huge count on a
// shorter message.
bool DumpChecksumMatches(const std::uint8_t* msg, std::size_t length) {
    return QSTChecksum(msg + kOffsetBody, length - 2 - kOffsetBody) == msg[length - 2];
}

std::vector<ControlRecord> DumpRecords(const std::uint8_t* msg, std::size_t length) {
    std::vector<ControlRecord> records;
    // The last two bytes are the checksum and F7. With 31 bytes, records start at 9 and 19 and end
    // exactly at 29; with 30, the second no longer fits and is left out.
    for (std::size_t k = kDumpFirstRecord; k + kControlRecordSize <= length - 2;
         k += kControlRecordSize)
        records.push_back(RecordFromBytes(msg + k));
    return records;
}

} // namespace

// In a MIDI stream a byte of 0x80 or more is a status byte and would break off the message. The
// write builders copy records unchecked, so this has to be asked before them.
bool IsSendableRecord(const ControlRecord& record) {
    for (std::uint8_t byte : RecordToBytes(record))
        if (byte >= 0x80)
            return false;
    return true;
}

std::vector<std::uint8_t> UnsendableControls(const ControllerSettings& settings) {
    std::vector<std::uint8_t> slots;
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        if (!IsSendableRecord(settings[i]))
            slots.push_back(static_cast<std::uint8_t>(i));
    return slots;
}

bool IsSevenBitBody(const std::uint8_t* message, std::size_t length) {
    if (message == nullptr || length < 2)
        return false;
    // Skips the first and the last byte, which are above 0x7F in a complete message. A length of 2
    // has nothing in between and passes.
    for (std::size_t i = 1; i + 1 < length; ++i)
        if (message[i] >= 0x80)
            return false;
    return true;
}

std::uint8_t QSTChecksum(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    // Wrapping at 256 does no harm because 128 divides it: 0x70 + 0x20 gives 0x90, masked to 0x10.
    // The result is below 0x80 and so may itself stand in a message.
    return sum & 0x7F;
}

// A length of at least 7 makes the whole header readable. The closing F7 is not looked at;
// ParseWriteMessage tests it separately.
bool IsQSTMessage(const std::uint8_t* msg, std::size_t length) {
    if (!msg || length <= kOffsetFunction)
        return false;
    return msg[0] == kTvMIDISysExStart && std::equal(kMakerId.begin(), kMakerId.end(), msg + 1) &&
           msg[4] == kDeviceFamily &&
           (msg[kOffsetModel] == kModelPellor || msg[kOffsetModel] == kModelDravik);
}

std::array<std::uint8_t, kControlRecordSize> RecordToWireOrder(const ControlRecord& r) {
    return {r.control, r.selector, r.channel, r.type,    r.switchMode,
            r.step,    r.data[0],  r.data[1], r.data[2], r.data[3]};
}

// Reads ten bytes without knowing the length, so the caller must have made sure that they are
// there.
ControlRecord RecordFromWireOrder(const std::uint8_t* wire) {
    ControlRecord r;
    r.control = wire[0];
    r.selector = wire[1];
    r.channel = wire[2];
    r.type = wire[3];
    r.switchMode = wire[4];
    r.step = wire[5];
    std::copy(wire + 6, wire + 10, r.data.begin());
    return r;
}

std::array<std::uint8_t, kSettingsRequestLength> BuildSettingsRequest(std::uint8_t model) {
    std::array<std::uint8_t, kSettingsRequestLength> msg{};
    WriteHeader(msg, model, kFnSettingsRequest);
    return msg;
}

std::array<std::uint8_t, kStatusReplyLength> BuildStatusMessage(std::uint8_t model,
                                                                std::uint8_t status) {
    std::array<std::uint8_t, kStatusReplyLength> msg{};
    WriteHeader(msg, model, kFnStatus);
    msg[kOffsetBody] = status;
    return msg;
}

std::array<std::uint8_t, kWriteControlLength> BuildWriteControl(std::uint8_t model,
                                                                const ControlRecord& record) {
    std::array<std::uint8_t, kWriteControlLength> msg{};
    WriteHeader(msg, model, kFnWrite);
    msg[7] = kWriteOneTag;
    msg[8] = kWriteTag2;
    const auto wire = RecordToWireOrder(record);
    std::copy(wire.begin(), wire.end(), msg.begin() + 9);
    SealWithChecksum(msg);
    return msg;
}

std::array<std::uint8_t, kWriteAllLength> BuildWriteAllControls(std::uint8_t model,
                                                                const ControllerSettings& s) {
    std::array<std::uint8_t, kWriteAllLength> msg{};
    WriteHeader(msg, model, kFnWrite);
    msg[7] = kWriteAllTag;
    msg[8] = kWriteTag2;
    auto out = msg.begin() + 9;
    for (const ControlRecord& r : s.records) {
        const auto wire = RecordToWireOrder(r);
        // Each copy moves out on by 10 bytes: 17 records fill offsets 9 to 178, leaving 179 for
        // the checksum and 180 for the F7.
        out = std::copy(wire.begin(), wire.end(), out);
    }
    SealWithChecksum(msg);
    return msg;
}

DeviceMessageAction ParseDeviceMessage(const std::uint8_t* msg, std::size_t length,
                                       std::uint32_t connectedIdentity, std::uint8_t replyModel) {
    DeviceMessageAction action;
    // These limits apply before the function byte is read, so a status message below the minimum
    // is ignored too.
    if (!msg || length > kMaxDeviceMessageLength ||
        length < MinDeviceMessageLength(connectedIdentity))
        return action;
    switch (msg[kOffsetFunction]) {
    case kFnSettingsDump:
        if (!DumpChecksumMatches(msg, length)) {
            action.kind = DeviceMessageAction::kDumpBadChecksum;
            action.reply = BuildStatusMessage(replyModel, kStatusChecksumError);
            return action;
        }
        action.kind = DeviceMessageAction::kDumpAccepted;
        action.reply = BuildStatusMessage(replyModel, kStatusAccepted);
        action.records = DumpRecords(msg, length);
        return action;
    case kFnStatus:
        action.kind = DeviceMessageAction::kControllerStatus;
        action.writeError = msg[kOffsetBody] != 0;
        return action;
    default:
        return action;
    }
}

std::size_t StoreDumpRecords(ControllerSettings& settings,
                             const std::vector<ControlRecord>& records) {
    std::size_t changed = 0;
    for (const ControlRecord& r : records)
        changed += StoreRecord(settings, r) ? 1 : 0;
    return changed;
}

std::vector<std::uint8_t> BuildSettingsDump(std::uint8_t model, std::array<std::uint8_t, 2> header,
                                            const std::vector<ControlRecord>& records) {
    std::vector<std::uint8_t> msg = {kTvMIDISysExStart, kMakerId[0],   kMakerId[1],
                                     kMakerId[2],       kDeviceFamily, model,
                                     kFnSettingsDump,   header[0],     header[1]};
    for (const ControlRecord& r : records) {
        const auto bytes = RecordToBytes(r);
        msg.insert(msg.end(), bytes.begin(), bytes.end());
    }
    // The sum is taken before the push lengthens the message, so it covers the two header bytes
    // and the records but not itself.
    msg.push_back(QSTChecksum(msg.data() + kOffsetBody, msg.size() - kOffsetBody));
    msg.push_back(kTvMIDISysExEnd);
    return msg;
}

std::optional<WriteMessage> ParseWriteMessage(const std::uint8_t* msg, std::size_t length) {
    if (!IsQSTMessage(msg, length) || msg[kOffsetFunction] != kFnWrite ||
        msg[length - 1] != kTvMIDISysExEnd)
        return std::nullopt;
    WriteMessage write;
    // Length and tag have to agree: 21 bytes with the tag 0A are refused, not read as a shortened
    // bulk write.
    if (length == kWriteControlLength && msg[7] == kWriteOneTag && msg[8] == kWriteTag2)
        write.all = false;
    else if (length == kWriteAllLength && msg[7] == kWriteAllTag && msg[8] == kWriteTag2)
        write.all = true;
    else
        return std::nullopt;
    // A wrong checksum does not refuse the message. The records are filled in all the same, and
    // the caller has to look at checksumOk.
    write.checksumOk = QSTChecksum(msg + kOffsetBody, length - 2 - kOffsetBody) == msg[length - 2];
    for (std::size_t k = 9; k + kControlRecordSize <= length - 2; k += kControlRecordSize)
        write.records.push_back(RecordFromWireOrder(msg + k));
    return write;
}

std::array<std::uint8_t, kIdentityRequestLength> BuildIdentityRequest(std::uint8_t deviceNumber) {
    return {kTvMIDISysExStart, 0x7E, deviceNumber, 0x06, 0x01, kTvMIDISysExEnd};
}

std::optional<std::uint8_t> ParseIdentityRequest(const std::uint8_t* msg, std::size_t length) {
    if (!msg || length != kIdentityRequestLength || msg[0] != kTvMIDISysExStart || msg[1] != 0x7E ||
        msg[3] != 0x06 || msg[4] != 0x01 || msg[5] != kTvMIDISysExEnd)
        return std::nullopt;
    return msg[2];
}

std::array<std::uint8_t, kIdentityReplyLength>
BuildIdentityReply(std::uint8_t deviceNumber, std::uint8_t member,
                   const std::array<std::uint8_t, 4>& version) {
    return {kTvMIDISysExStart, 0x7E,        deviceNumber,  0x06,       0x02,           kMakerId[0],
            kMakerId[1],       kMakerId[2], kDeviceFamily, 0x00,       member,         0x00,
            version[0],        version[1],  version[2],    version[3], kTvMIDISysExEnd};
}

std::optional<IdentityReply> ParseIdentityReply(const std::uint8_t* msg, std::size_t length) {
    if (!msg || length != kIdentityReplyLength || msg[0] != kTvMIDISysExStart || msg[1] != 0x7E ||
        msg[3] != 0x06 || msg[4] != 0x02 ||
        !std::equal(kMakerId.begin(), kMakerId.end(), msg + 5) ||
        msg[length - 1] != kTvMIDISysExEnd)
        return std::nullopt;
    IdentityReply reply;
    reply.deviceNumber = msg[2];
    // Low byte first: 11 00 gives family 0x0011, and with member 01 00 Identity() returns
    // 0x00110001. The family is not compared here, so that is left to the caller.
    reply.family = static_cast<std::uint16_t>(msg[8] | msg[9] << 8);
    reply.member = static_cast<std::uint16_t>(msg[10] | msg[11] << 8);
    std::copy(msg + 12, msg + 16, reply.version.begin());
    return reply;
}
