#pragma once
// The device connection as the patch document uses it: the connected controller's identity for a
// saved file, the writes of edits and loads, and reading its settings back. Requests are made on
// the user-interface thread, and their outcome comes back there through the callback: later,
// from the controller worker, in the editor; before the call returns from a device that works in
// its caller's thread (QSTUtilityMIDIController itself, as tools use it).
#include <cstdint>
#include <functional>

#include "device/ControlRecord.h"
#include "midi/TvMIDIDeviceIO.h"
#include "support/TvStatus.h"

class IQSTUtilityDocumentDevice {
public:
    // The outcome of one request.
    using Done = std::function<void(TvStatus status)>;

    virtual ~IQSTUtilityDocumentDevice() = default;

    // The selected device record of the connected controller; false when there is none.
    virtual bool GetSelectedDevice(_TvMIDI_DEVICE& record) const = 0;
    // Write one control / all 17, repeated while the controller reports an error. 0 when the
    // controller took it; kQSTErrNoController, kQSTErrControllerLost, kQSTErrWriteRefused or
    // kQSTErrRecordNotSendable (nothing sent) otherwise (device/QSTDeviceStatus.h). A write of
    // one control still waiting to be sent takes a newer write of the same control in its place
    // in the order; the older one then ends with kQSTWriteSuperseded.
    virtual void WriteControl(const ControlRecord& record, Done done) = 0;
    virtual void WriteAllControls(const ControllerSettings& settings, Done done) = 0;
    // Asks the controller for its settings: 0 when its dump is in the settings model, negative
    // when none came (no controller, no answer).
    virtual void ReadSettings(Done done) { done(kTvErrFailed); }
    // A write of this control waits to be sent, so a newer edit decides what the control ends
    // with.
    virtual bool IsWriteQueued(std::uint8_t control) const {
        (void)control;
        return false;
    }
};
