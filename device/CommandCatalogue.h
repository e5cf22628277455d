#pragma once
// The choices a control row offers: message types, switch and step modes, selectors, and the
// command catalogue of each message type.
#include "device/ControlRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One item of a fixed choice list. group and id are 0 where the item has no localized text.
struct ChoiceItem {
    std::uint8_t value;
    std::string_view defaultName;
    std::uint32_t group;
    std::uint32_t id;
};

// Message types in the order the editor lists them; pedal rows list only the first and the
// fourth (Unassigned, MIDI CC).
std::span<const ChoiceItem> MessageTypeChoices();
std::span<const ChoiceItem> PedalMessageTypeChoices();
std::span<const ChoiceItem> SwitchModeChoices(); // Single, Toggle, Momentary
std::span<const ChoiceItem> StepModeChoices();   // Increment, Decrement, Fixed
std::span<const ChoiceItem> PedalModeChoices();  // Pedal
std::span<const ChoiceItem> SelectorChoices();   // "All", "1" .. "4"

constexpr bool UsesStepMode(std::uint8_t type) {
    return type == kMsgProgramChange || type == kMsgBankChange;
}

struct CommandEntry {
    std::string name; // default display name
    std::uint32_t group = 0;
    std::uint32_t id = 0;
    std::uint8_t defaultMode = 0;
    bool modeSelectable = false;
    std::array<std::uint8_t, 4> data{};
};

using CommandCatalogue = std::vector<CommandEntry>;

const CommandCatalogue& MMCCatalogue();
const CommandCatalogue& MackieCatalogue();
const CommandCatalogue& ProgramChangeCatalogue();
const CommandCatalogue& BankChangeCatalogue();
const CommandCatalogue& SwitchCCCatalogue(); // "Custom" then controllers 0..127
const CommandCatalogue& PedalCCCatalogue();  // controllers 0..127

// The name of MIDI controller number n (0..127), e.g. "Bank Select".
std::string ControllerName(std::uint8_t number);

// The catalogue of a message type in the row of the given control; empty for Unassigned and
// for unknown types.
const CommandCatalogue& CatalogueFor(std::uint8_t type, std::uint8_t control);

// The first entry whose bytes match the record's data (only data[0] and data[1] in the mode
// Single), else for MMC in Single the first mode-selectable entry with the record's data[0]
// (Single clears MMC's data[1]), or nothing.
std::optional<std::size_t> MatchCatalogueEntry(const ControlRecord& record);

// The entry a row selects for the record: the match, else entry 0.
std::size_t LookupCatalogueEntry(const ControlRecord& record);
