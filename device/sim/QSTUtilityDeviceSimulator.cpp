/*
 * Plays a controller that takes one complete message and returns its replies, working from a table
 * of control records. An incoming message is logged first, then sorted into identity request,
 * settings request, write or editor status. A write changes the records that later dumps and
 * presses are built from. The fault switches alter single steps of that path, so a test sets them
 * before it feeds the message they are to affect. Public methods that touch changing state take
 * m_mutex; the private ones expect it to be held already and must not call back into the public
 * ones, as the mutex is not recursive.
 */
#include "device/sim/QSTUtilityDeviceSimulator.h"

#include "device/ControlMessages.h"
#include "device/QSTSysEx.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// The dump's two header bytes are not read by the editor; these mirror the bulk write's.
constexpr std::array<std::uint8_t, 2> kDumpHeader = {0x0A, 0x0C};

ControlRecord Rec(std::uint8_t control, std::uint8_t type, std::uint8_t step, std::uint8_t mode,
                  std::uint8_t selector, std::uint8_t channel, std::array<std::uint8_t, 4> data) {
    ControlRecord r;
    r.control = control;
    r.type = type;
    r.step = step;
    r.switchMode = mode;
    r.selector = selector;
    r.channel = channel;
    r.data = data;
    return r;
}

// Each search begins one byte past the message's first, so a message keeps its own start byte and
// the loop moves on even if that first byte is no start. Bytes ahead of the first start byte form
// a message of their own, and bytes after an end byte stay with the message before them: 01 F0 02
// F7 F0 03 gives 01, then F0 02 F7, then F0 03.
std::vector<QSTUtilityDeviceSimulator::Message>
SplitAtSysExStart(const std::vector<std::uint8_t>& raw) {
    std::vector<QSTUtilityDeviceSimulator::Message> messages;
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t end = i + 1;
        while (end < raw.size() && raw[end] != kTvMIDISysExStart)
            ++end;
        messages.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(i),
                              raw.begin() + static_cast<std::ptrdiff_t>(end));
        i = end;
    }
    return messages;
}

} // namespace

// Any model other than a Pellor becomes a Dravik, so the rest of the class has just two cases to
// handle.
QSTUtilityDeviceSimulator::QSTUtilityDeviceSimulator(ControllerModel model,
                                                     std::array<std::uint8_t, 4> firmware,
                                                     std::uint8_t deviceNumber)
    : m_model(model == kModelPellor ? kModelPellor : kModelDravik), m_firmware(firmware),
      m_deviceNumber(deviceNumber), m_records(DefaultRecords()) {}

// Banks step on Bank Up/Down, A-D recall programs 0-3, the effect switches toggle CCs, Tap
// and Stomp send single and momentary CCs, the function keys run transport (MMC, Mackie), the
// pedals send expression and volume, Pedal 2 is unassigned and the toe switch holds sustain.
ControllerSettings QSTUtilityDeviceSimulator::DefaultRecords() {
    // Each record's control number equals its slot, because dumps and presses look a record up by
    // control number.
    ControllerSettings s;
    s[0] = Rec(0, kMsgBankChange, kStepDecrement, kModeSingle, 0, 0, {0, 1, 0, 0});
    s[1] = Rec(1, kMsgBankChange, kStepIncrement, kModeSingle, 0, 0, {0, 1, 0, 0});
    s[2] = Rec(2, kMsgProgramChange, kStepFixed, kModeSingle, 0, 0, {0, 0, 0, 0});
    s[3] = Rec(3, kMsgProgramChange, kStepFixed, kModeSingle, 0, 0, {1, 0, 0, 0});
    s[4] = Rec(4, kMsgProgramChange, kStepFixed, kModeSingle, 0, 0, {2, 0, 0, 0});
    s[5] = Rec(5, kMsgProgramChange, kStepFixed, kModeSingle, 0, 0, {3, 0, 0, 0});
    s[6] = Rec(6, kMsgMidiCC, 0, kModeToggle, 1, 0, {91, 0x7F, 91, 0});
    s[7] = Rec(7, kMsgMidiCC, 0, kModeToggle, 1, 0, {93, 0x7F, 93, 0});
    s[8] = Rec(8, kMsgMidiCC, 0, kModeToggle, 1, 0, {94, 0x7F, 94, 0});
    s[9] = Rec(9, kMsgMidiCC, 0, kModeSingle, 2, 0, {80, 0x7F, 0, 0});
    s[10] = Rec(10, kMsgMidiCC, 0, kModeMomentary, 2, 1, {81, 0x7F, 81, 0});
    s[11] = Rec(11, kMsgMMC, 0, kModeToggle, 0, 0, {0x02, 0x01, 0, 0});
    s[12] = Rec(12, kMsgMackie, 0, kModeToggle, 3, 15, {0x5F, 0x7F, 0x5F, 0});
    s[13] = Rec(13, kMsgMidiCC, 0, kModePedal, 0, 0, {11, 0x7F, 0, 0});
    s[14] = Rec(14, kMsgMidiCC, 0, kModePedal, 0, 0, {7, 0x7F, 0, 0});
    s[15] = Rec(15, kMsgUnassigned, 0, 0, 0, 0, {0, 0, 0, 0});
    s[16] = Rec(16, kMsgMidiCC, 0, kModeMomentary, 4, 0, {64, 0x7F, 64, 0});
    return s;
}

std::vector<QSTUtilityDeviceSimulator::Message>
QSTUtilityDeviceSimulator::OnMessage(const std::uint8_t* bytes, std::size_t length) {
    if (!bytes || length == 0)
        return {};
    std::lock_guard lock(m_mutex);
    // Logged before the silent check, so the log also shows messages that got no answer.
    Log(bytes, length);
    if (m_silent || m_disappeared)
        return {};
    return Answer(bytes, length);
}

std::vector<QSTUtilityDeviceSimulator::Message>
QSTUtilityDeviceSimulator::Answer(const std::uint8_t* bytes, std::size_t length) {
    // The identity request is tried first, since the model check further down would turn it away.
    if (const auto device = ParseIdentityRequest(bytes, length)) {
        // A simulator with device number 0 answers a request to 0 or to all devices; one to device
        // 1 gets nothing.
        if (*device != QSTProtocol::kIdentityAllDevices && *device != m_deviceNumber)
            return {};
        const auto reply = BuildIdentityReply(m_deviceNumber, m_model, m_firmware);
        return {Message(reply.begin(), reply.end())};
    }
    // A message for the other model, or one without its end byte last, is ignored without an error
    // status.
    if (!IsQSTMessage(bytes, length) || bytes[QSTProtocol::kOffsetModel] != m_model ||
        bytes[length - 1] != kTvMIDISysExEnd)
        return {};
    switch (bytes[QSTProtocol::kOffsetFunction]) {
    case QSTProtocol::kFnSettingsRequest:
        return AnswerSettingsRequest();
    case QSTProtocol::kFnWrite:
        return {AnswerWrite(bytes, length)};
    case QSTProtocol::kFnStatus:
        // The editor's status ends an exchange, so it is recorded and gets no reply. One of
        // another length leaves the last recorded value as it was.
        if (length == QSTProtocol::kStatusReplyLength)
            m_lastEditorStatus = bytes[QSTProtocol::kOffsetBody];
        return {};
    default:
        return {};
    }
}

std::vector<QSTUtilityDeviceSimulator::Message>
QSTUtilityDeviceSimulator::AnswerSettingsRequest() const {
    // The override goes out exactly as given, so the bad checksum switch has no effect on it.
    if (!m_dumpOverride.empty())
        return m_dumpOverride;
    std::vector<ControlRecord> records;
    std::vector<std::uint8_t> controls;
    for (const ControlDescriptor& d : ControlsOfModel(m_model))
        controls.push_back(d.control);
    // The descriptors come in the editor's listing order, while the dump carries its records by
    // ascending control number.
    std::sort(controls.begin(), controls.end());
    for (std::uint8_t c : controls)
        records.push_back(m_records[c]);
    Message dump = BuildSettingsDump(m_model, kDumpHeader, records);
    // The checksum sits just before the end byte. Adding one and masking gives a different value
    // that is still a legal 7-bit data byte: 0x41 becomes 0x42, and 0x7F wraps to 0x00.
    if (m_badChecksum)
        dump[dump.size() - 2] = (dump[dump.size() - 2] + 1) & 0x7F;
    return {dump};
}

QSTUtilityDeviceSimulator::Message QSTUtilityDeviceSimulator::AnswerWrite(const std::uint8_t* bytes,
                                                                          std::size_t length) {
    const auto write = ParseWriteMessage(bytes, length);
    // A write that cannot be parsed gets the same status as one with a wrong checksum, and neither
    // uses up a failure asked for by FailNextWrites.
    if (!write || !write->checksumOk)
        return StatusMessage(QSTProtocol::kStatusChecksumError);
    // After FailNextWrites(2), the next two well-formed writes are refused with nothing stored,
    // and the third is stored.
    if (m_failWrites > 0) {
        --m_failWrites;
        return StatusMessage(QSTProtocol::kStatusChecksumError);
    }
    // Dropping works per record: the other records of the same write are still stored, and the
    // status says accepted either way.
    for (const ControlRecord& r : write->records)
        if (std::find(m_droppedControls.begin(), m_droppedControls.end(), r.control) ==
            m_droppedControls.end())
            StoreRecord(m_records, r);
    return StatusMessage(QSTProtocol::kStatusAccepted);
}

QSTUtilityDeviceSimulator::Message
QSTUtilityDeviceSimulator::StatusMessage(std::uint8_t status) const {
    const auto bare = BuildStatusMessage(m_model, status);
    if (m_shortStatus)
        return Message(bare.begin(), bare.end());
    // Padded with zeros to the dump length: the editor drops anything shorter.
    Message msg(m_model == kModelPellor ? kPellorDumpLength : kDravikDumpLength, 0);
    // The end byte is left out of the copy and set on the last position instead, as it would
    // otherwise end the message before the padding. Of a 9-byte status, bytes 0 to 7 are copied
    // and zeros follow up to the final byte.
    std::copy(bare.begin(), bare.end() - 1, msg.begin());
    msg.back() = kTvMIDISysExEnd;
    return msg;
}

void QSTUtilityDeviceSimulator::Log(const std::uint8_t* bytes, std::size_t length) {
    // The oldest entry goes before the new one is added, so the log never exceeds kLogLimit.
    if (m_log.size() >= kLogLimit)
        m_log.pop_front();
    m_log.emplace_back(bytes, bytes + length);
}

QSTUtilityDeviceSimulator::Message
QSTUtilityDeviceSimulator::PressMessage(std::uint8_t control,
                                        std::optional<std::uint8_t> position) const {
    const auto controls = ControlsOfModel(m_model);
    // This check also guards the index below: a number outside the model's list never reaches
    // m_records. It needs no lock, because m_model is const.
    if (std::none_of(controls.begin(), controls.end(),
                     [control](const ControlDescriptor& d) { return d.control == control; }))
        return {};
    std::lock_guard lock(m_mutex);
    Message message = ControlPressMessage(m_records[control]);
    // Only a three-byte CC message has its value in byte 2; other messages ignore the position.
    // The mask keeps that byte legal, so 200 would be sent as 72.
    if (position && m_records[control].type == kMsgMidiCC && message.size() == 3)
        message[2] = *position & 0x7F;
    return message;
}

ControllerSettings QSTUtilityDeviceSimulator::Records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
}

void QSTUtilityDeviceSimulator::SetRecords(const ControllerSettings& records) {
    std::lock_guard lock(m_mutex);
    m_records = records;
}

std::vector<QSTUtilityDeviceSimulator::Message> QSTUtilityDeviceSimulator::ReceivedLog() const {
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

void QSTUtilityDeviceSimulator::ClearLog() {
    std::lock_guard lock(m_mutex);
    // The last editor status is kept apart from the log and survives this.
    m_log.clear();
}

std::optional<std::uint8_t> QSTUtilityDeviceSimulator::LastEditorStatus() const {
    std::lock_guard lock(m_mutex);
    return m_lastEditorStatus;
}

void QSTUtilityDeviceSimulator::SetBadDumpChecksum(bool on) {
    std::lock_guard lock(m_mutex);
    m_badChecksum = on;
}

void QSTUtilityDeviceSimulator::FailNextWrites(unsigned count) {
    std::lock_guard lock(m_mutex);
    // Replaces what is left of an earlier count and does not add to it; 0 cancels the failures.
    m_failWrites = count;
}

void QSTUtilityDeviceSimulator::SetDroppedControls(std::vector<std::uint8_t> controls) {
    std::lock_guard lock(m_mutex);
    m_droppedControls = std::move(controls);
}

void QSTUtilityDeviceSimulator::SetSilent(bool on) {
    std::lock_guard lock(m_mutex);
    m_silent = on;
}

void QSTUtilityDeviceSimulator::SetShortStatus(bool on) {
    std::lock_guard lock(m_mutex);
    m_shortStatus = on;
}

void QSTUtilityDeviceSimulator::SetDumpOverride(std::vector<Message> messages) {
    std::lock_guard lock(m_mutex);
    m_dumpOverride = std::move(messages);
}

TvStatus QSTUtilityDeviceSimulator::LoadDumpOverride(const std::string& path) {
    std::error_code error;
    // With an error code passed, exists() returns false on failure, so a path that cannot be
    // examined is also reported as not found.
    if (!std::filesystem::exists(path, error))
        return kTvErrNotFound;
    // Never open a FIFO or a device: reading one could block the caller for good.
    if (!std::filesystem::is_regular_file(path, error))
        return kTvErrBadArgument;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return kTvErrAccessDenied;
    std::vector<std::uint8_t> raw;
    char chunk[4096];
    // The last, short read fails but still delivers bytes, which the gcount test lets through: a
    // 5000-byte file comes as 4096, then 904, then ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        raw.insert(raw.end(), chunk, chunk + file.gcount());
        // Checked after every chunk, so an oversized file is given up at most one chunk past the
        // limit. A file of exactly the limit is accepted.
        if (raw.size() > kMaxDumpFileSize)
            return kTvErrBadArgument;
    }
    if (file.bad())
        return kTvErrBadArgument;
    // An empty override means the normal dump, so an empty file is refused here, where it would
    // otherwise pass as loaded.
    if (raw.empty())
        return kTvErrBadArgument;
    // The lock is taken only inside this call, so messages are still answered during the file
    // read, and a failed load leaves the earlier override in place.
    SetDumpOverride(SplitAtSysExStart(raw));
    return kTvOK;
}

void QSTUtilityDeviceSimulator::SetDisappeared(bool on) {
    std::lock_guard lock(m_mutex);
    m_disappeared = on;
}

bool QSTUtilityDeviceSimulator::IsDisappeared() const {
    std::lock_guard lock(m_mutex);
    return m_disappeared;
}
