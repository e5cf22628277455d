#pragma once
// Vendor and product ids from a USB device path such as
// \\?\USB#VID_0E41&PID_5056#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}.
#include <cstdint>
#include <string_view>

struct TvUSBDeviceIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// Case-insensitive (A to Z). Each id is 0 when its "vid_" / "pid_" field is missing or holds no
// hexadecimal number.
TvUSBDeviceIds TvParseUSBDevicePath(std::string_view path);

// Exactly one to four hexadecimal digits and nothing else, as udev writes ids ("0e41").
bool TvParseUSBIdHex(std::string_view text, std::uint16_t& id);
