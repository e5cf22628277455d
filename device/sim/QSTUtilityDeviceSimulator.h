#pragma once
// The controller's side of the SysEx protocol, for tests, the demo mode and the stand-alone
// simulator tool: a Dravik or a Pellor without any MIDI plumbing. Feed it each complete
// message the editor sends; it returns the messages the controller would answer with.
// Thread-safe: MIDI input threads may call it while a test inspects it.
#include "device/ControlRecord.h"
#include "device/ControllerModel.h"
#include "support/TvStatus.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QSTUtilityDeviceSimulator {
public:
    using Message = std::vector<std::uint8_t>;

    // Identity-reply version bytes: letter, major, minor tens, minor units (here 1.00).
    static constexpr std::array<std::uint8_t, 4> kDefaultFirmware = {0x00, 0x01, 0x00, 0x00};
    // The received-message log keeps the most recent messages only, so a flood cannot grow it
    // without bound.
    static constexpr std::size_t kLogLimit = 4096;
    // A replacement dump file larger than this is refused.
    static constexpr std::size_t kMaxDumpFileSize = 1 << 20;

    explicit QSTUtilityDeviceSimulator(ControllerModel model,
                                       std::array<std::uint8_t, 4> firmware = kDefaultFirmware,
                                       std::uint8_t deviceNumber = 0x00);

    // One complete message in, the replies out (possibly none).
    std::vector<Message> OnMessage(const std::uint8_t* bytes, std::size_t length);

    ControllerModel Model() const { return m_model; }
    std::uint8_t DeviceNumber() const { return m_deviceNumber; }

    // All 17 slots; a Pellor dumps only those of its own 7 controls.
    ControllerSettings Records() const;
    void SetRecords(const ControllerSettings& records);
    // Plausible, varied settings of a configured unit (see the .cpp for the list).
    static ControllerSettings DefaultRecords();

    // What pressing one of the model's controls sends, as its record says (empty for a control
    // the model lacks and for an unassigned one). A position (0 to 127) is where a control that
    // sends MIDI CC was moved to, as a pedal is: it is the value sent.
    Message PressMessage(std::uint8_t control,
                         std::optional<std::uint8_t> position = std::nullopt) const;

    std::vector<Message> ReceivedLog() const;
    void ClearLog();
    // The status byte of the editor's last reply to a dump, if any.
    std::optional<std::uint8_t> LastEditorStatus() const;

    // Misbehaviour.
    void SetBadDumpChecksum(bool on);
    void FailNextWrites(unsigned count); // answer error status, and store nothing
    // Accept writes to these controls but keep their old records, as a unit whose memory lost
    // them would: a read-back after the write then differs. Empty stores every write again.
    void SetDroppedControls(std::vector<std::uint8_t> controls);
    void SetSilent(bool on); // answer nothing and change nothing
    // Send the 9-byte status message instead of one padded to the dump length (which is the
    // shortest the editor reads).
    void SetShortStatus(bool on);
    // Answer settings requests with these messages instead of a dump; empty restores the dump.
    void SetDumpOverride(std::vector<Message> messages);
    // Loads the override from a .syx file, split into messages at each F0.
    [[nodiscard]] TvStatus LoadDumpOverride(const std::string& path);
    // The plumbing removes the ports while this is set; the simulator also falls silent.
    void SetDisappeared(bool on);
    bool IsDisappeared() const;

private:
    std::vector<Message> Answer(const std::uint8_t* bytes, std::size_t length);
    std::vector<Message> AnswerSettingsRequest() const;
    Message AnswerWrite(const std::uint8_t* bytes, std::size_t length);
    Message StatusMessage(std::uint8_t status) const;
    void Log(const std::uint8_t* bytes, std::size_t length);

    const ControllerModel m_model;
    const std::array<std::uint8_t, 4> m_firmware;
    const std::uint8_t m_deviceNumber;

    mutable std::mutex m_mutex;
    ControllerSettings m_records;
    std::deque<Message> m_log;
    std::optional<std::uint8_t> m_lastEditorStatus;
    std::vector<Message> m_dumpOverride;
    std::vector<std::uint8_t> m_droppedControls;
    unsigned m_failWrites = 0;
    bool m_badChecksum = false;
    bool m_silent = false;
    bool m_shortStatus = false;
    bool m_disappeared = false;
};
