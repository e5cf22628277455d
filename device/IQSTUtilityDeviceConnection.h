#pragma once
// The device connection as the application shell drives it (QSTUtilityMIDIController
// implements it). Every operation runs on the user-interface thread.
#include <cstdint>

#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class IQSTUtilityConnectionListener;

class IQSTUtilityDeviceConnection {
public:
    virtual ~IQSTUtilityDeviceConnection() = default;

    // Makes the reply event, keeps the listener, and acquires the MIDI system. -1 without a
    // listener, kTvMIDIErrGeneral without a MIDI system.
    [[nodiscard]] virtual TvStatus Init(IQSTUtilityConnectionListener* listener) = 0;
    // Negative when the ports failed; zero or positive with the device unchanged when devices
    // answered but none is a controller.
    [[nodiscard]] virtual TvStatus Connect(const TvStringEx& inPortName,
                                           const TvStringEx& outPortName) = 0;
    // 0 when a controller was chosen, negative when none was found.
    [[nodiscard]] virtual TvStatus ScanPorts() = 0;
    virtual void Disconnect() = 0;
    virtual bool IsDevicePresent() const = 0;
    // The model code: the connected controller's, else the one chosen for working without one.
    virtual std::uint8_t GetModel() const = 0;
    // Asks the controller for its settings and waits for the dump: 0 when one was stored.
    [[nodiscard]] virtual TvStatus RequestSettings() = 0;
    // The port names last chosen (empty before any).
    virtual TvStringEx GetInPortName() const = 0;
    virtual TvStringEx GetOutPortName() const = 0;
    // Before a system sleep: gives the MIDI system back and forgets the listener, so no MIDI
    // handle stays open across the sleep.
    virtual void ReleaseMIDISystem() = 0;
};
