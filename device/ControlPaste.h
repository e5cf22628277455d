#pragma once
// Pasting one control's record on another: the copy takes the target's control number, and
// what the target cannot send the way the copied control does is refused. A switch takes every
// command of another switch and a pedal every command of another pedal; across the two only an
// Unassigned record goes (its channel and port), since a pedal sends its controller as it moves
// and a switch sends fixed commands.
#include <cstdint>
#include <optional>

#include "device/ControlRecord.h"

enum class PasteRefusal : std::uint8_t {
    kNone,
    kSwitchOnPedal, // a switch's command on a pedal
    kPedalOnSwitch, // a pedal's controller on a switch
    kNoSuchControl,
};

struct PastedRecord {
    std::optional<ControlRecord> record; // empty when refused
    PasteRefusal refusal = PasteRefusal::kNone;
};

PastedRecord AdaptRecordToControl(const ControlRecord& copied, std::uint8_t target);
