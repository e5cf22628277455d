#pragma once
// What Edit, Set Channel for All Controls... gives every control: a MIDI channel (0 to 15) and
// a port (0 to 4, "All" and 1 to 4); an empty one keeps each control's own.
#include <cstdint>
#include <optional>

struct QSTUtilityChannelChoice {
    std::optional<std::uint8_t> channel;
    std::optional<std::uint8_t> selector;
};
