#pragma once
// USB arrival and removal notices. The listener lives in the application layer; the device
// connection below it sees only this interface and implements the handler.
#include <cstdint>

#include "support/TvStatus.h"

constexpr std::uint32_t kTvUSBDeviceArrival = 1;
constexpr std::uint32_t kTvUSBDeviceRemoval = 2;

// Called on the listener's thread, never on the user-interface thread: kind 1 or 2, the ids as
// 16-bit values (0 when they cannot be read). Filtering by id is the callee's.
using TvUSBDeviceCallback = void (*)(std::uint32_t kind, std::uint16_t vendorId,
                                     std::uint16_t productId, void* context);

class ITvUSBDeviceHandler {
public:
    virtual ~ITvUSBDeviceHandler() = default;
    virtual void OnUSBDeviceChange(std::uint32_t kind, std::uint16_t vendorId,
                                   std::uint16_t productId) = 0;
};

class ITvUSBDeviceNotify {
public:
    virtual ~ITvUSBDeviceNotify() = default;
    // Stops a running listener first; returns once notices are being received (or with the
    // failure status when the listener cannot run).
    [[nodiscard]] virtual TvStatus Start(TvUSBDeviceCallback callback, void* context) = 0;
    [[nodiscard]] virtual TvStatus Start(ITvUSBDeviceHandler& handler) = 0;
    // Ends the listener's thread; no callback runs after it returns.
    [[nodiscard]] virtual TvStatus Stop() = 0;
};
