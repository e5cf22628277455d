#pragma once
// What differs between the editor's settings and the controller's, in the words of the string
// tables: each control set differently, by name, with its setting on both sides as its row
// would show it. What Compare with Controller lists.
#include <cstdint>
#include <vector>

#include "device/ControlRecord.h"
#include "device/ControllerModel.h"
#include "support/TvStringEx.h"

struct QSTUtilitySettingsDifference {
    std::uint8_t control = 0;
    TvStringEx name;
    TvStringEx editor;     // the setting in the editor
    TvStringEx controller; // the setting on the controller
};

// "MIDI CC, 007 - Channel Volume, channel 4, port All, mode Toggle, values 7 127 7 0"
TvStringEx QSTUtilityRecordWords(std::uint8_t control, const ControlRecord& record);

// The model's controls whose records differ, in row order.
std::vector<QSTUtilitySettingsDifference>
QSTUtilitySettingsDifferences(ControllerModel model, const ControllerSettings& editor,
                              const ControllerSettings& controller);

// One paragraph per control: its name, then a line for each side.
TvStringEx
QSTUtilitySettingsDifferencesText(const std::vector<QSTUtilitySettingsDifference>& differences);
