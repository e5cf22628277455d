#pragma once
// USB notices from a udev netlink monitor. Arrival is reported when a USB device's sound card
// appears (its MIDI ports exist then), removal when the USB device itself goes.
#include "app/ITvUSBDeviceMonitor.h"

struct udev;
struct udev_device;
struct udev_monitor;

class TvUSBDeviceMonitorUdev final : public ITvUSBDeviceMonitor {
public:
    TvUSBDeviceMonitorUdev();
    ~TvUSBDeviceMonitorUdev() override;
    TvUSBDeviceMonitorUdev(const TvUSBDeviceMonitorUdev&) = delete;
    TvUSBDeviceMonitorUdev& operator=(const TvUSBDeviceMonitorUdev&) = delete;

    [[nodiscard]] TvStatus Open() override;
    void Run(ITvUSBDeviceHandler& handler) override;
    void Wake() override;
    void Close() override;

private:
    void Dispatch(udev_device* device, ITvUSBDeviceHandler& handler);
    void ClearWake();

    int m_wakeFd = -1;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};
