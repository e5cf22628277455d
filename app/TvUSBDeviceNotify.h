#pragma once
// Tells the program when a USB device is attached or removed. A listener thread drives the
// platform's monitor and calls one callback with the kind of change and the device's ids.
#include <cstdint>
#include <memory>

#include "app/ITvUSBDeviceMonitor.h"
#include "support/ITvUSBDeviceNotify.h"
#include "support/TvEvent.h"

class TvUSBDeviceNotify final : public ITvUSBDeviceNotify, private ITvUSBDeviceHandler {
public:
    static constexpr std::uint32_t kStopTimeoutMs = 10000;

    explicit TvUSBDeviceNotify(std::unique_ptr<ITvUSBDeviceMonitor> monitor);
    ~TvUSBDeviceNotify() override;
    TvUSBDeviceNotify(const TvUSBDeviceNotify&) = delete;
    TvUSBDeviceNotify& operator=(const TvUSBDeviceNotify&) = delete;

    // Returns 0 once the monitor receives notices; kTvErrGeneral when no thread can be started;
    // the monitor's status when it cannot open (the program then runs without USB notices).
    [[nodiscard]] TvStatus Start(TvUSBDeviceCallback callback, void* context) override;
    [[nodiscard]] TvStatus Start(ITvUSBDeviceHandler& handler) override;
    // Wakes the thread and waits up to kStopTimeoutMs for it. A thread stuck longer in the
    // callback is left to finish by itself.
    TvStatus Stop() override;
    bool IsRunning() const { return m_state != nullptr; }

private:
    struct RunningState {
        std::uint32_t thread = 0;
        TvEvent ready; // manual reset
        TvStatus openStatus = kTvOK;
    };

    static TvStatus ListenerThread(std::uintptr_t self);
    static void ForwardToHandler(std::uint32_t kind, std::uint16_t vendorId,
                                 std::uint16_t productId, void* handler);
    void OnUSBDeviceChange(std::uint32_t kind, std::uint16_t vendorId,
                           std::uint16_t productId) override;

    std::unique_ptr<ITvUSBDeviceMonitor> m_monitor;
    std::unique_ptr<RunningState> m_state;
    TvUSBDeviceCallback m_callback = nullptr;
    void* m_context = nullptr;
};
