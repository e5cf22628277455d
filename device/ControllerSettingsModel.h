#pragma once
// The settings the editor shows and the controller holds: the 17 records and the lock that
// guards them. The MIDI input thread stores dumps into it while the user-interface thread
// edits, loads, saves and refreshes rows, so records only leave it as copies taken under the
// lock, and hooks (row refreshes) run outside it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "device/ControlRecord.h"
#include "support/TvCriticalSection.h"

class ControllerSettingsModel {
public:
    // Every slot Unassigned with its own control number.
    ControllerSettingsModel() = default;
    ControllerSettingsModel(const ControllerSettingsModel&) = delete;
    ControllerSettingsModel& operator=(const ControllerSettingsModel&) = delete;

    // All 17 records as one consistent copy.
    ControllerSettings Snapshot() const;
    // The record of one slot; slots past 16 give an Unassigned record of that number.
    ControlRecord Record(std::size_t slot) const;

    // The StoreRecord rule: copied in when record.control is below 17 and it differs; true
    // when it changed. A given hook then refreshes the row from the record, changed or not.
    bool Store(const ControlRecord& record, const RowRefreshHook& refreshRow = {});
    // Stores every record under one hold of the lock, so no reader sees half of a dump.
    // Returns how many slots changed.
    std::size_t StoreAll(std::span<const ControlRecord> records);
    // Replaces all 17 slots; a record whose control number is not its slot's is not taken.
    void Assign(const ControllerSettings& settings);
    void Clear();

    // Hands every stored record, in slot order, to the hook: what a settings-received event
    // does to the rows.
    void RefreshRows(const RowRefreshHook& refreshRow) const;

private:
    mutable TvCriticalSection m_lock;
    ControllerSettings m_settings;
};
