#pragma once
// The 10-byte settings record of one control and the 17-record settings of a controller.
// The field order is the one stored in settings dumps and patch files.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

constexpr std::size_t kControlRecordSize = 10;
constexpr std::size_t kControllerSettingsCount = 17;

enum MessageType : std::uint8_t {
    kMsgUnassigned = 0,
    kMsgMidiCC = 1,
    kMsgProgramChange = 2,
    kMsgMMC = 3,
    kMsgMackie = 4,
    kMsgBankChange = 5,
};

enum SwitchMode : std::uint8_t {
    kModeSingle = 1,
    kModeToggle = 2,
    kModeMomentary = 3,
    kModePedal = 4,
};

enum StepMode : std::uint8_t {
    kStepIncrement = 1,
    kStepDecrement = 2,
    kStepFixed = 3,
};

// Fields are raw bytes on purpose: a record from the controller is kept exactly as received,
// whatever its values.
struct ControlRecord {
    std::uint8_t control = 0;
    std::uint8_t type = 0;
    std::uint8_t step = 0;
    std::uint8_t switchMode = 0;
    std::uint8_t selector = 0;
    std::uint8_t channel = 0;
    std::array<std::uint8_t, 4> data{};
};
static_assert(sizeof(ControlRecord) == kControlRecordSize);

// Each slot Unassigned and carrying its own control number: a slot that nothing filled
// yet still writes to its own control, never to control 0.
constexpr std::array<ControlRecord, kControllerSettingsCount> UnassignedRecords() {
    std::array<ControlRecord, kControllerSettingsCount> records{};
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].control = static_cast<std::uint8_t>(i);
    return records;
}

// The record for control n lives at index n, for both models.
struct ControllerSettings {
    std::array<ControlRecord, kControllerSettingsCount> records = UnassignedRecords();

    ControlRecord& operator[](std::size_t i) { return records[i]; }
    const ControlRecord& operator[](std::size_t i) const { return records[i]; }
};

// Record <-> its 10 bytes in dump and patch-file order.
ControlRecord RecordFromBytes(const std::uint8_t* bytes);
std::array<std::uint8_t, kControlRecordSize> RecordToBytes(const ControlRecord& record);

bool RecordsEqual(const ControlRecord& a, const ControlRecord& b);
bool SettingsEqual(const ControllerSettings& a, const ControllerSettings& b);
// Every slot back to Unassigned with its own control number.
void ClearSettings(ControllerSettings& settings);

// Refreshes the editor row of record.control from the record; the editor supplies it and does
// nothing when it has no row for that control.
using RowRefreshHook = std::function<void(const ControlRecord&)>;

// Copies the record into its slot when its control number is below 17 and it differs from the
// stored one; returns whether anything changed. An empty hook means "do not refresh"; a given
// hook runs whether or not anything changed.
bool StoreRecord(ControllerSettings& settings, const ControlRecord& record,
                 const RowRefreshHook& refreshRow = {});
