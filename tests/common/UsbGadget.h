#pragma once
// A USB MIDI device plugged into the test guest's dummy host controller (qst-vm-run --usb),
// through the guest's qst-usb-gadget helper: the kernel's USB audio driver on the host side
// makes the device's sound card and sequencer port as for a controller on a cable; the device
// side is a raw MIDI device where the controller's firmware (a simulator) reads and writes.
// The gadget is taken apart when the object goes.
#include <cstdint>
#include <string>

class UsbGadget {
public:
    UsbGadget() = default;
    ~UsbGadget();
    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;

    // Whether this runs in a guest with USB (the helper is there).
    static bool Available();

    // Plugs in a device with these ids and product name; true once its raw MIDI device exists
    // and the host has made its sound card.
    bool Up(std::uint16_t vendorId, std::uint16_t productId, const std::string& name);
    // The cable pulled: true once the host's card is gone.
    bool Unplug();
    // Put in again: a new raw MIDI device.
    bool Replug();
    // "hw:N,0" on the device side, empty before Up.
    const std::string& RawDevice() const { return m_rawDevice; }
    // What the helper said on its error output when a step failed.
    const std::string& Problem() const { return m_problem; }

private:
    bool Run(const std::string& args, std::string* out = nullptr);

    bool m_up = false;
    std::string m_rawDevice;
    std::string m_problem;
};
