#pragma once
// Tells the program when a USB device is attached or removed. A listener thread drives the
// platform's monitor and calls one callback with the kind of change and the device's ids.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/ITvUSBDeviceMonitor.h"
#include "support/ITvUSBDeviceNotify.h"
#include "support/TvEvent.h"

class TvUSBDeviceNotify final : public ITvUSBDeviceNotify {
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
    // Wakes the thread and waits up to the stop timeout for it. A thread stuck longer (in the
    // callback or the monitor) is left to finish by itself: it keeps the monitor alive, and no
    // callback starts after Stop returns. Start then answers kTvErrTimeout until it has ended.
    TvStatus Stop() override;
    bool IsRunning() const { return m_thread != 0; }
    void SetStopTimeout(std::uint32_t milliseconds) { m_stopTimeoutMs = milliseconds; }

private:
    // What the listener thread uses, shared with it so that it outlives this object when a
    // Stop has to give up on the thread.
    struct Listener final : ITvUSBDeviceHandler {
        std::unique_ptr<ITvUSBDeviceMonitor> monitor;
        std::atomic<bool> threadInside{false}; // a thread is between Open and Close
        std::atomic<bool> connected{false};    // callbacks reach the owner
        TvEvent ready;                         // auto reset
        TvStatus openStatus = kTvOK;
        std::mutex callbackLock; // held for each callback; guards the two below
        TvUSBDeviceCallback callback = nullptr;
        void* context = nullptr;

        void OnUSBDeviceChange(std::uint32_t kind, std::uint16_t vendorId,
                               std::uint16_t productId) override;
    };

    static TvStatus ListenerThread(std::uintptr_t listener);
    static void ForwardToHandler(std::uint32_t kind, std::uint16_t vendorId,
                                 std::uint16_t productId, void* handler);
    static void Disconnect(Listener& listener);

    std::shared_ptr<Listener> m_listener;
    std::uint32_t m_thread = 0;
    std::uint32_t m_stopTimeoutMs = kStopTimeoutMs;
};
