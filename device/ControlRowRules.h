#pragma once
// The two rules every control row follows: building a record from the row's choices, and
// showing a record as choices. The row widgets only read and set what these describe.
#include "device/ControlRecord.h"

#include <array>
#include <cstdint>
#include <optional>

// What a row's widgets hold.
struct RowChoices {
    std::uint8_t type = kMsgUnassigned;
    std::uint8_t selector = 0;
    std::uint8_t channel = 1;           // as shown, 1..16
    std::uint8_t mode = 0;              // switch mode, or step mode for Program/Bank Change
    std::optional<std::size_t> command; // chosen catalogue entry index, if any
    std::uint8_t firstController = 0;
    std::uint8_t firstValue = 0;
    std::uint8_t secondController = 0;
    std::uint8_t secondValue = 0;
};

ControlRecord BuildRecordFromChoices(std::uint8_t control, const RowChoices& choices);

// What a row sets to show a record. Parts marked absent are left as they were.
struct RowDisplay {
    // False for a record with out-of-range fields: the row puts every menu at its first item
    // and every number field at 0 (type, selector, channel and fields below say so).
    bool valid = true;
    std::uint8_t type = kMsgUnassigned;
    std::uint8_t selector = 0;
    std::uint8_t channel = 1; // as shown: stored channel + 1
    std::optional<std::size_t> command;
    std::optional<std::uint8_t> mode; // switch or step mode to select
    bool modeEnabled = false;         // meaningful only when mode is set
    // first controller, first value, second controller, second value
    std::optional<std::array<std::uint8_t, 4>> numberFields;
};

bool IsShowableRecord(const ControlRecord& record);

// Nothing when the record belongs to another control than the row's.
std::optional<RowDisplay> ShowRecordInRow(std::uint8_t rowControl, const ControlRecord& record);
