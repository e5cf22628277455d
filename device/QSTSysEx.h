#pragma once
// The System Exclusive messages exchanged with the controllers, and the universal identity
// request and reply. Builders and parsers only: the device connection sends, waits and keeps
// the write-error flag; the simulator plays the controller's side.
#include "device/ControlRecord.h"
#include "device/ControllerModel.h"
#include "midi/TvMIDIMessage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The constants of the controllers' messages (F0 and F7 are the MIDI layer's kTvMIDISysEx*).
namespace QSTProtocol {

constexpr std::uint8_t kDeviceFamily = 0x11;
constexpr std::array<std::uint8_t, 3> kMakerId = {0x00, 0x01, 0x0C};

enum Function : std::uint8_t {
    kFnSettingsRequest = 0x00,
    kFnSettingsDump = 0x01,
    kFnWrite = 0x06,
    kFnStatus = 0x07,
};

// Offsets in every message of the family.
constexpr std::size_t kOffsetModel = 5;
constexpr std::size_t kOffsetFunction = 6;
constexpr std::size_t kOffsetBody = 7;
constexpr std::size_t kDumpFirstRecord = 9;

constexpr std::size_t kSettingsRequestLength = 8;
constexpr std::size_t kStatusReplyLength = 9;
constexpr std::size_t kWriteControlLength = 21;
constexpr std::size_t kWriteAllLength = 181;
constexpr std::size_t kIdentityRequestLength = 6;
constexpr std::size_t kIdentityReplyLength = 17;
// The connection copies at most this much of one message; longer ones are dropped.
constexpr std::size_t kMaxDeviceMessageLength = 1024;

// Byte 7 of a write message: one control or all of them (byte 8 is 0C in both).
constexpr std::uint8_t kWriteOneTag = 0x00;
constexpr std::uint8_t kWriteAllTag = 0x0A;
constexpr std::uint8_t kWriteTag2 = 0x0C;

constexpr std::uint8_t kStatusAccepted = 0x00;
constexpr std::uint8_t kStatusChecksumError = 0x01;

constexpr std::uint8_t kIdentityAllDevices = 0x7F;

} // namespace QSTProtocol

// Low seven bits of the 8-bit sum of the bytes.
std::uint8_t QSTChecksum(const std::uint8_t* bytes, std::size_t count);

// True when bytes 1..5 are 00 01 0C 11 and a model code of 01 or 02.
bool IsQSTMessage(const std::uint8_t* msg, std::size_t length);

// A record in write-message order: control, selector, channel, type, switchMode, step, data.
std::array<std::uint8_t, kControlRecordSize> RecordToWireOrder(const ControlRecord& record);
ControlRecord RecordFromWireOrder(const std::uint8_t* wire);

std::array<std::uint8_t, QSTProtocol::kSettingsRequestLength>
BuildSettingsRequest(std::uint8_t model);
std::array<std::uint8_t, QSTProtocol::kStatusReplyLength> BuildStatusMessage(std::uint8_t model,
                                                                             std::uint8_t status);
std::array<std::uint8_t, QSTProtocol::kWriteControlLength>
BuildWriteControl(std::uint8_t model, const ControlRecord& record);
// Always all 17 records in index order, also for a Pellor.
std::array<std::uint8_t, QSTProtocol::kWriteAllLength>
BuildWriteAllControls(std::uint8_t model, const ControllerSettings& s);

// Whether every byte of the record is below 0x80, as the body of a System Exclusive message
// must be. A record from a damaged file or a controller may not be.
bool IsSendableRecord(const ControlRecord& record);
// The slots (0 to 16) whose records cannot be sent, in slot order.
std::vector<std::uint8_t> UnsendableControls(const ControllerSettings& settings);
// Whether a complete message has only 7-bit bytes between its F0 and F7.
bool IsSevenBitBody(const std::uint8_t* message, std::size_t length);

// The minimum length of any message accepted from the connected device.
constexpr std::size_t MinDeviceMessageLength(std::uint32_t connectedIdentity) {
    return connectedIdentity == kIdentityPellor ? kPellorDumpLength : kDravikDumpLength;
}

// What the device connection does with one message of the family (already routed by its
// header to the connection). The connection itself drops messages while it has no device
// object, since the status reply goes out through that object.
struct DeviceMessageAction {
    enum Kind {
        kIgnore,
        kDumpBadChecksum, // send reply (status 01); store nothing, signal nothing
        kDumpAccepted,    // send reply (status 00), store records, tell the listener, signal
        kControllerStatus // set the write-error flag to writeError
    };
    Kind kind = kIgnore;
    std::array<std::uint8_t, QSTProtocol::kStatusReplyLength> reply{};
    std::vector<ControlRecord> records; // every complete record, as received
    bool writeError = false;
};

// replyModel is the connection's current model code, used in the status reply.
DeviceMessageAction ParseDeviceMessage(const std::uint8_t* msg, std::size_t length,
                                       std::uint32_t connectedIdentity, std::uint8_t replyModel);

// Stores each record without refreshing rows (records for control 17 and up are skipped);
// returns how many slots changed.
std::size_t StoreDumpRecords(ControllerSettings& settings,
                             const std::vector<ControlRecord>& records);

// A settings dump as the controller sends it: header bytes, the records, checksum.
std::vector<std::uint8_t> BuildSettingsDump(std::uint8_t model, std::array<std::uint8_t, 2> header,
                                            const std::vector<ControlRecord>& records);

// A write message as the controller receives it.
struct WriteMessage {
    bool all = false; // byte 7 was 0A
    bool checksumOk = false;
    std::vector<ControlRecord> records; // 1 or 17, in wire order turned back into records
};
// Nothing when the message is not a well-formed write of 21 or 181 bytes.
std::optional<WriteMessage> ParseWriteMessage(const std::uint8_t* msg, std::size_t length);

// The universal identity request; the device number 7F addresses every device.
std::array<std::uint8_t, QSTProtocol::kIdentityRequestLength>
BuildIdentityRequest(std::uint8_t deviceNumber = QSTProtocol::kIdentityAllDevices);
// The device number of an identity request, or nothing when it is not one.
std::optional<std::uint8_t> ParseIdentityRequest(const std::uint8_t* msg, std::size_t length);

struct IdentityReply {
    std::uint8_t deviceNumber = 0;
    std::uint16_t family = 0;
    std::uint16_t member = 0;
    std::array<std::uint8_t, 4> version{};
    std::uint32_t Identity() const { return std::uint32_t{family} << 16 | member; }
};

std::array<std::uint8_t, QSTProtocol::kIdentityReplyLength>
BuildIdentityReply(std::uint8_t deviceNumber, std::uint8_t member,
                   const std::array<std::uint8_t, 4>& version);
// Nothing unless it is a 17-byte identity reply of a device of this maker.
std::optional<IdentityReply> ParseIdentityReply(const std::uint8_t* msg, std::size_t length);
