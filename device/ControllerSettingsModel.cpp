/*
 * Guards the control records by taking the lock inside each method that touches them, so callers
 * never lock anything themselves. Row hooks get a record that no longer depends on the lock.
 */
#include "device/ControllerSettingsModel.h"

#include "support/TvCriticalSectionLock.h"

ControllerSettings ControllerSettingsModel::Snapshot() const {
    TvCriticalSectionLock lock(m_lock);
    return m_settings;
}

ControlRecord ControllerSettingsModel::Record(std::size_t slot) const {
    if (slot >= kControllerSettingsCount) {
        ControlRecord none;
        // The number is cut to eight bits: slot 300 gives control 44.
        none.control = static_cast<std::uint8_t>(slot);
        return none;
    }
    TvCriticalSectionLock lock(m_lock);
    return m_settings[slot];
}

bool ControllerSettingsModel::Store(const ControlRecord& record, const RowRefreshHook& refreshRow) {
    bool changed = false;
    {
        // This inner block releases the lock before the hook runs, so the hook can call the model
        // again.
        TvCriticalSectionLock lock(m_lock);
        changed = StoreRecord(m_settings, record);
    }
    if (refreshRow)
        refreshRow(record);
    return changed;
}

std::size_t ControllerSettingsModel::StoreAll(std::span<const ControlRecord> records) {
    std::size_t changed = 0;
    TvCriticalSectionLock lock(m_lock);
    for (const ControlRecord& record : records)
        changed += StoreRecord(m_settings, record);
    return changed;
}

void ControllerSettingsModel::Assign(const ControllerSettings& settings) {
    TvCriticalSectionLock lock(m_lock);
    for (std::size_t i = 0; i < kControllerSettingsCount; ++i)
        if (settings[i].control == i)
            m_settings[i] = settings[i];
}

void ControllerSettingsModel::Clear() {
    TvCriticalSectionLock lock(m_lock);
    ClearSettings(m_settings);
}

void ControllerSettingsModel::RefreshRows(const RowRefreshHook& refreshRow) const {
    if (!refreshRow)
        return;
    const ControllerSettings snapshot = Snapshot();
    for (const ControlRecord& record : snapshot.records)
        refreshRow(record);
}
