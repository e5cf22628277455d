#pragma once
// The device connection as the patch document uses it (QSTUtilityMIDIController implements
// it): the connected controller's identity for a saved file, the writes of edits and loads, and
// reading its settings back. Every operation runs on the user-interface thread.
#include "device/ControlRecord.h"
#include "midi/TvMIDIDeviceIO.h"
#include "support/TvStatus.h"

class IQSTUtilityDocumentDevice {
public:
    virtual ~IQSTUtilityDocumentDevice() = default;

    // The selected device record of the connected controller; false when there is none.
    virtual bool GetSelectedDevice(_TvMIDI_DEVICE& record) const = 0;
    // Write one control / all 17, repeated while the controller reports an error. 0 when the
    // controller took it; kQSTErrNoController, kQSTErrControllerLost, kQSTErrWriteRefused or
    // kQSTErrRecordNotSendable (nothing sent) otherwise (device/QSTDeviceStatus.h).
    [[nodiscard]] virtual TvStatus SendControl(const ControlRecord& record) = 0;
    [[nodiscard]] virtual TvStatus SendAllControls(const ControllerSettings& settings) = 0;
    // Asks the controller for its settings and waits for them: 0 when its dump is in the
    // settings model, negative when none came (no controller, no answer).
    [[nodiscard]] virtual TvStatus ReadSettings() { return kTvErrFailed; }
};
