#pragma once
// The device connection as the application shell drives it. The connection itself lives in
// the device layer below; an adapter in this layer forwards to it.
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class ITvAppEventSink;

class IQSTUtilityDeviceConnection {
public:
    virtual ~IQSTUtilityDeviceConnection() = default;

    // Makes the reply event, keeps sink, and acquires the MIDI system.
    virtual TvStatus Init(ITvAppEventSink* sink) = 0;
    virtual TvStatus Connect(const TvStringEx& inPortName, const TvStringEx& outPortName) = 0;
    // 0 when a controller was chosen, negative when none was found.
    virtual TvStatus ScanPorts() = 0;
    virtual void Disconnect() = 0;
    virtual bool IsDevicePresent() = 0;
    // Asks the controller for its settings and waits for the dump.
    virtual TvStatus RequestSettings() = 0;
    // The port names last chosen (empty before any).
    virtual TvStringEx GetInPortName() const = 0;
    virtual TvStringEx GetOutPortName() const = 0;
    // Before a system sleep: gives the MIDI system back and forgets sink, so no
    // MIDI handle stays open across the sleep.
    virtual void ReleaseMIDISystem() = 0;
};
