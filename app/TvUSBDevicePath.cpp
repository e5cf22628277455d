/*
 * Reads vendor and product ids by their position in a device path: after "usb", the first
 * underscore has to end "vid_" and the next one "pid_". A field that does not fit gives 0 without
 * spoiling the other. Path numbers are read leniently and cut to 16 bits, while the separate id
 * parser refuses anything but one to four digits.
 */
#include "app/TvUSBDevicePath.h"

#include <optional>
#include <string>

#include "support/TvHexDigit.h"

namespace {

// Reads a hexadecimal number the way a "%x" conversion does: blanks, an optional sign, an
// optional "0x", then at least one digit. Kept to the low 16 bits.
std::optional<std::uint16_t> ScanHex(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // "0x" is skipped only when a digit follows: "0x1f" gives 31, while "0xg" yields just the
    // leading 0.
    if (i + 2 < text.size() && text[i] == '0' && text[i + 1] == 'x' &&
        TvHexDigitValue(text[i + 2]) >= 0)
        i += 2;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && TvHexDigitValue(text[i]) >= 0; ++i, ++digits)
        value = value * 16 + static_cast<std::uint32_t>(TvHexDigitValue(text[i]));
    if (digits == 0)
        return std::nullopt;
    if (negative)
        value = 0u - value;
    // Longer numbers keep their low half: "12345" becomes 0x2345, and "-1" becomes 0xFFFF.
    return static_cast<std::uint16_t>(value);
}

std::uint16_t FieldAt(const std::string& path, std::size_t underscore, std::string_view prefix) {
    if (underscore == std::string::npos || underscore + 1 < prefix.size())
        return 0;
    // The underscore is the prefix's last character: in "usb#vid_0e41" it is at 7, so "vid_" is
    // compared from 4 and the number starts at 8.
    if (path.compare(underscore + 1 - prefix.size(), prefix.size(), prefix) != 0)
        return 0;
    return ScanHex(std::string_view(path).substr(underscore + 1)).value_or(0);
}

} // namespace

TvUSBDeviceIds TvParseUSBDevicePath(std::string_view path) {
    std::string lower(path);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    TvUSBDeviceIds ids;
    std::size_t usb = lower.find("usb");
    if (usb == std::string::npos)
        return ids;
    std::size_t first = lower.find('_', usb);
    if (first == std::string::npos)
        return ids;
    std::size_t second = lower.find('_', first + 1);
    ids.vendorId = FieldAt(lower, first, "vid_");
    ids.productId = FieldAt(lower, second, "pid_");
    return ids;
}

bool TvParseUSBIdHex(std::string_view text, std::uint16_t& id) {
    if (text.empty() || text.size() > 4)
        return false;
    std::uint16_t value = 0;
    for (char c : text) {
        int digit = TvHexDigitValue(c);
        if (digit < 0)
            return false;
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    // Written only on success; a refused text leaves the caller's id as it was.
    id = value;
    return true;
}
