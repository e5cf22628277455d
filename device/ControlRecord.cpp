/*
 * Converts records to and from their 10 stored bytes, and compares, clears and stores them.
 * Equality is defined on the byte form, so a field counts as a difference only if RecordToBytes
 * writes it.
 */
#include "device/ControlRecord.h"

// The caller must supply 10 readable bytes; values are taken over unchecked.
ControlRecord RecordFromBytes(const std::uint8_t* bytes) {
    ControlRecord r;
    r.control = bytes[0];
    r.type = bytes[1];
    r.step = bytes[2];
    r.switchMode = bytes[3];
    r.selector = bytes[4];
    r.channel = bytes[5];
    for (std::size_t i = 0; i < r.data.size(); ++i)
        r.data[i] = bytes[6 + i];
    return r;
}

// The order must mirror RecordFromBytes, or a record would not survive a round trip.
std::array<std::uint8_t, kControlRecordSize> RecordToBytes(const ControlRecord& r) {
    return {r.control, r.type,    r.step,    r.switchMode, r.selector,
            r.channel, r.data[0], r.data[1], r.data[2],    r.data[3]};
}

bool RecordsEqual(const ControlRecord& a, const ControlRecord& b) {
    return RecordToBytes(a) == RecordToBytes(b);
}

bool SettingsEqual(const ControllerSettings& a, const ControllerSettings& b) {
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        if (!RecordsEqual(a[i], b[i]))
            return false;
    return true;
}

void ClearSettings(ControllerSettings& settings) {
    settings.records = UnassignedRecords();
}

bool StoreRecord(ControllerSettings& settings, const ControlRecord& record,
                 const RowRefreshHook& refreshRow) {
    bool changed = false;
    if (record.control < kControllerSettingsCount &&
        !RecordsEqual(settings[record.control], record)) {
        settings[record.control] = record;
        changed = true;
    }
    // Runs after the store, and also for a control number of 17 or more, which was not stored.
    if (refreshRow)
        refreshRow(record);
    return changed;
}
