/*
 * Waits for udev device events and reports USB sound cards arriving and USB devices leaving. Open
 * connects the netlink monitor, Run then polls it together with an eventfd, and Dispatch turns the
 * matching devices into notices with vendor and product ids. Wake writes to the eventfd, which
 * ends the otherwise endless poll. The monitor must stay open while Run is looping; the eventfd
 * lives as long as the object.
 */
#include "app/udev/TvUSBDeviceMonitorUdev.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <libudev.h>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <unistd.h>

#include "app/TvUSBDevicePath.h"
#include "support/TvFileStatus.h"

namespace {

// The udev getters return null for a missing value, and a string_view must not be built from null.
std::string_view Text(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// An id from the udev properties, else from the sysfs attribute (gone once a device is removed).
std::uint16_t ReadId(udev_device* device, const char* property, const char* attribute) {
    std::uint16_t id = 0;
    if (TvParseUSBIdHex(Text(udev_device_get_property_value(device, property)), id))
        return id;
    if (TvParseUSBIdHex(Text(udev_device_get_sysattr_value(device, attribute)), id))
        return id;
    return 0;
}

// The kernel's own "PRODUCT=vvvv/pppp/bcd" of a USB device, present in every uevent.
TvUSBDeviceIds IdsFromProduct(udev_device* device) {
    TvUSBDeviceIds ids;
    std::string_view product = Text(udev_device_get_property_value(device, "PRODUCT"));
    std::size_t slash = product.find('/');
    if (slash == std::string_view::npos)
        return ids;
    // For "1a2b/3c4d/100" slash is 4 and next is 9, so the pieces are "1a2b" and, 9 - 4 - 1 = 4
    // characters long, "3c4d". Without a second slash the length runs past the end and substr cuts
    // it to the rest.
    std::size_t next = product.find('/', slash + 1);
    std::uint16_t vendor = 0;
    std::uint16_t model = 0;
    if (TvParseUSBIdHex(product.substr(0, slash), vendor) &&
        TvParseUSBIdHex(product.substr(slash + 1, next - slash - 1), model)) {
        ids.vendorId = vendor;
        ids.productId = model;
    }
    return ids;
}

TvUSBDeviceIds UsbDeviceIds(udev_device* usbDevice) {
    TvUSBDeviceIds ids;
    ids.vendorId = ReadId(usbDevice, "ID_VENDOR_ID", "idVendor");
    ids.productId = ReadId(usbDevice, "ID_MODEL_ID", "idProduct");
    if (ids.vendorId == 0 && ids.productId == 0)
        ids = IdsFromProduct(usbDevice);
    return ids;
}

// Accepts "card0" or "card12" but not "card" or "controlC0": one card adds several sound devices,
// and this keeps it to one notice.
bool IsSoundCard(udev_device* device) {
    std::string_view name = Text(udev_device_get_sysname(device));
    return name.size() > 4 && name.substr(0, 4) == "card" &&
           name.find_first_not_of("0123456789", 4) == std::string_view::npos;
}

bool IsUsbDevice(udev_device* device) {
    return Text(udev_device_get_subsystem(device)) == "usb" &&
           Text(udev_device_get_devtype(device)) == "usb_device";
}

} // namespace

TvUSBDeviceMonitorUdev::TvUSBDeviceMonitorUdev()
    : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TvUSBDeviceMonitorUdev::~TvUSBDeviceMonitorUdev() {
    Close();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

TvStatus TvUSBDeviceMonitorUdev::Open() {
    if (m_wakeFd < 0)
        return TvFileStatusFromErrno(EMFILE);
    ClearWake(); // a Wake that came after an earlier Close must not end this run
    m_udev = udev_new();
    if (!m_udev)
        return kTvErrOutOfMemory;
    // The "udev" source delivers events after the udev rules have run, so properties such as
    // ID_VENDOR_ID can already be set.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor) {
        Close();
        return kTvErrAccessDenied;
    }
    // The two matches are alternatives, and they are set before receiving starts so that other
    // devices do not get queued. The first negative rc skips the remaining steps.
    int rc = udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "sound", nullptr);
    if (rc >= 0)
        rc = udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device");
    if (rc >= 0)
        rc = udev_monitor_enable_receiving(m_monitor);
    if (rc < 0) {
        Close();
        return TvFileStatusFromErrno(-rc);
    }
    return kTvOK;
}

void TvUSBDeviceMonitorUdev::Run(ITvUSBDeviceHandler& handler) {
    if (!m_monitor)
        return;
    pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // A wake-up wins over devices that are ready at the same time; those stay undelivered.
        if (ready < 0 || (fds[1].revents & POLLIN))
            return;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return;
        if (fds[0].revents & POLLIN) {
            // The socket is non-blocking: drain every queued device.
            while (udev_device* device = udev_monitor_receive_device(m_monitor)) {
                Dispatch(device, handler);
                udev_device_unref(device);
            }
        }
    }
}

void TvUSBDeviceMonitorUdev::Dispatch(udev_device* device, ITvUSBDeviceHandler& handler) {
    std::string_view action = Text(udev_device_get_action(device));
    std::string_view subsystem = Text(udev_device_get_subsystem(device));
    if (action == "add" && subsystem == "sound" && IsSoundCard(device)) {
        // The parent belongs to the child device and takes no unref of its own.
        udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
        if (!usb)
            return; // not a USB sound card
        TvUSBDeviceIds ids = UsbDeviceIds(usb);
        handler.OnUSBDeviceChange(kTvUSBDeviceArrival, ids.vendorId, ids.productId);
    } else if (action == "remove" && IsUsbDevice(device)) {
        TvUSBDeviceIds ids = UsbDeviceIds(device);
        handler.OnUSBDeviceChange(kTvUSBDeviceRemoval, ids.vendorId, ids.productId);
    }
}

// The counter stays readable until ClearWake reads it, so a Wake between Open and Run still ends
// Run at its first poll.
void TvUSBDeviceMonitorUdev::Wake() {
    if (m_wakeFd < 0)
        return;
    std::uint64_t one = 1;
    // A full counter still wakes the poll; nothing to do on failure.
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof one);
}

void TvUSBDeviceMonitorUdev::Close() {
    // The unref calls return null, which resets the members, so a repeated Close finds nothing to
    // release.
    if (m_monitor)
        m_monitor = udev_monitor_unref(m_monitor);
    if (m_udev)
        m_udev = udev_unref(m_udev);
    ClearWake();
}

void TvUSBDeviceMonitorUdev::ClearWake() {
    if (m_wakeFd < 0)
        return;
    // One read takes the whole count, so three Wakes are cleared together; with none pending the
    // non-blocking read just fails.
    std::uint64_t pending = 0;
    [[maybe_unused]] ssize_t drained = read(m_wakeFd, &pending, sizeof pending);
}
