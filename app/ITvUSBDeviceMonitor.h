#pragma once
// The platform's source of USB notices, driven by TvUSBDeviceNotify's listener thread.
#include "support/ITvUSBDeviceNotify.h"
#include "support/TvStatus.h"

class ITvUSBDeviceMonitor {
public:
    virtual ~ITvUSBDeviceMonitor() = default;
    // On the listener thread, before it reports ready: afterwards no notice is missed. Clears
    // a Wake left from an earlier run.
    [[nodiscard]] virtual TvStatus Open() = 0;
    // On the listener thread: hands each notice to the handler until Wake is called.
    virtual void Run(ITvUSBDeviceHandler& handler) = 0;
    // Any thread: makes a running or the next Run return at once.
    virtual void Wake() = 0;
    // On the listener thread, after Run: releases what Open acquired; clears a pending Wake.
    virtual void Close() = 0;
};
