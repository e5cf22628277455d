/*
 * Forwards the device query and the bulk send to the connection, keeping no state between calls.
 */
#include "app/QSTUtilityPatchDeviceLink.h"

#include "device/QSTUtilityMIDIController.h"

bool QSTUtilityPatchDeviceLink::GetSelectedDevice(_TvMIDI_DEVICE& record) {
    // Without a device, record stays as the caller passed it.
    if (m_connection.GetDevice() == nullptr)
        return false;
    record = m_connection.GetSelectedDeviceRecord();
    return true;
}

void QSTUtilityPatchDeviceLink::SendAllControls(const ControllerSettings& settings) {
    m_connection.SendAllControls(settings);
}
