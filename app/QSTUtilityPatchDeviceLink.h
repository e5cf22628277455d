#pragma once
// The patch reader and writer's view of the real device connection.
#include "app/IQSTUtilityPatchDevice.h"

class QSTUtilityMIDIController;

class QSTUtilityPatchDeviceLink : public IQSTUtilityPatchDevice {
public:
    // The connection must outlive the link.
    explicit QSTUtilityPatchDeviceLink(QSTUtilityMIDIController& connection)
        : m_connection(connection) {}

    bool GetSelectedDevice(_TvMIDI_DEVICE& record) override;
    void SendAllControls(const ControllerSettings& settings) override;

private:
    QSTUtilityMIDIController& m_connection;
};
