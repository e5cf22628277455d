#pragma once
// The device connection as the patch reader and writer use it: the connected controller's
// identity for a saved file, and the bulk write after a load.
#include "device/ControlRecord.h"
#include "midi/TvMIDIDeviceIO.h"

class IQSTUtilityPatchDevice {
public:
    virtual ~IQSTUtilityPatchDevice() = default;

    // The selected device record of the device object; false when there is none.
    virtual bool GetSelectedDevice(_TvMIDI_DEVICE& record) = 0;
    // The write-all-controls message with all 17 records; nothing is sent without a device.
    virtual void SendAllControls(const ControllerSettings& settings) = 0;
};
