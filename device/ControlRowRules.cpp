/*
 * Translates between a row's widget choices and the record stored for its control. Building a
 * record finds the chosen catalogue entry, then sets the modes, then the data. Showing a record
 * goes the other way: it matches the bytes to an entry and, where none fits, hands the raw bytes
 * to the number fields.
 */
#include "device/ControlRowRules.h"

#include "device/CommandCatalogue.h"
#include "device/ControllerModel.h"

#include <algorithm>

namespace {

// Null when nothing is chosen or the index lies past the list, as with any index for Unassigned,
// whose catalogue is empty. The data then becomes zeros.
const CommandEntry* ChosenEntry(std::uint8_t control, const RowChoices& choices) {
    const CommandCatalogue& list = CatalogueFor(choices.type, control);
    if (!choices.command || *choices.command >= list.size())
        return nullptr;
    return &list[*choices.command];
}

void SetModes(ControlRecord& r, const RowChoices& choices, const CommandEntry* entry) {
    // For these types the row's mode choice is a step mode, so it goes to step and the switch mode
    // is fixed at Single.
    if (UsesStepMode(r.type)) {
        r.switchMode = kModeSingle;
        r.step = choices.mode;
        return;
    }
    r.step = 0;
    // An entry whose mode the user cannot pick always carries its own default mode.
    r.switchMode = (entry && !entry->modeSelectable) ? entry->defaultMode : choices.mode;
}

void SetData(ControlRecord& r, const RowChoices& choices, const CommandEntry* entry) {
    r.data = entry ? entry->data : std::array<std::uint8_t, 4>{};
    if (r.type == kMsgMidiCC) {
        // In the switch catalogue entry 0 is "Custom", whose bytes come from the number fields.
        if (entry && choices.command == 0u) {
            r.data = {choices.firstController, choices.firstValue, choices.secondController,
                      choices.secondValue};
        }
        // Single sends no second message, so its pair is cleared: 7, 127, 7, 0 is stored as 7,
        // 127, 0, 0.
        if (r.switchMode == kModeSingle)
            r.data[2] = r.data[3] = 0;
    }
    if (r.type == kMsgMMC && r.switchMode == kModeSingle)
        r.data[1] = 0;
}

RowDisplay InvalidDisplay() {
    RowDisplay d;
    d.valid = false;
    d.command = 0;
    d.numberFields = std::array<std::uint8_t, 4>{};
    return d;
}

} // namespace

ControlRecord BuildRecordFromChoices(std::uint8_t control, const RowChoices& choices) {
    ControlRecord r;
    r.control = control;
    r.type = choices.type;
    r.selector = choices.selector;
    // The channel widget holds 1..16; keep a stray 0 from wrapping to 255.
    r.channel = static_cast<std::uint8_t>(std::clamp<int>(choices.channel, 1, 16) - 1);
    const CommandEntry* entry = ChosenEntry(control, choices);
    // The modes must be set before the data, because SetData reads switchMode to decide which
    // bytes to clear.
    SetModes(r, choices, entry);
    SetData(r, choices, entry);
    return r;
}

// Only upper limits are tested: the fields are unsigned, and 0 passes in each.
bool IsShowableRecord(const ControlRecord& r) {
    return r.type <= 5 && r.step <= 4 && r.switchMode <= 5 && r.selector <= 5 && r.channel <= 16;
}

std::optional<RowDisplay> ShowRecordInRow(std::uint8_t rowControl, const ControlRecord& record) {
    if (record.control != rowControl)
        return std::nullopt;
    if (!IsShowableRecord(record))
        return InvalidDisplay();

    RowDisplay d;
    d.type = record.type;
    d.selector = record.selector;
    d.channel = static_cast<std::uint8_t>(record.channel + 1);
    // Unassigned has an empty catalogue, so there is no command or mode to look up.
    if (record.type == kMsgUnassigned)
        return d;

    const bool pedal = IsPedalControl(rowControl);
    const std::optional<std::size_t> match = MatchCatalogueEntry(record);
    d.command = match.value_or(0);
    if (match) {
        if (pedal)
            return d;
        // The index fits this list because the record's control was checked above to be the row's
        // own.
        const CommandEntry& e = CatalogueFor(record.type, rowControl)[*match];
        if (!e.modeSelectable)
            d.mode = e.defaultMode;
        else
            d.mode = UsesStepMode(record.type) ? record.step : record.switchMode;
        d.modeEnabled = e.modeSelectable;
        return d;
    }
    if (!pedal) {
        d.mode = record.switchMode;
        d.modeEnabled = true;
    }
    // Command 0 here only stands in for a missing match; the raw bytes show what the record really
    // holds.
    d.numberFields = record.data;
    return d;
}
