#pragma once
// One control's record in the words its row shows: the message type, the command and the mode
// as the row's menus name them, the channel as shown (1 to 16), the port and the four command
// bytes. What comparing a patch with another, or with the controller, says of each side.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "device/ControlRecord.h"

struct ControlRecordWords {
    bool valid = true; // false: a field is out of the range the editor shows
    std::string type;
    std::string command; // empty for Unassigned
    unsigned channel = 1;
    std::string port;
    std::string mode;
    std::uint8_t data[4] = {0, 0, 0, 0};
};

// The text of a name by its string codes (0, 0 for the names that have none), or defaultName.
using ControlNameLookup =
    std::function<std::string(std::uint32_t group, std::uint32_t id, std::string_view defaultName)>;

// The row of rowControl picks the catalogue (pedals have their own). Without a lookup the names
// are the tables' built-in English ones.
ControlRecordWords DescribeControlRecord(std::uint8_t rowControl, const ControlRecord& record,
                                         const ControlNameLookup& lookup = {});
