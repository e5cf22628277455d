#pragma once
// "qstctl diff": the controls two sets of settings (two patches, or a patch and the controller)
// hold differently, in words.
#include <cstddef>
#include <string>

#include "device/ControlRecord.h"
#include "device/ControllerModel.h"

struct QstctlDiffSide {
    std::string label; // the file as given, or "controller"
    ControllerSettings settings;
};

// For each control of the model that differs, in row order, its name and then each side's
// setting after its label:
//   Bank Up (1):
//     a.qst: MIDI CC, 007 - Channel Volume, channel 4, port All, mode Toggle, data 07 7F 07 00
//     b.qst: Program Change, 5, channel 1, port All, mode Fixed, data 05 00 00 00
// Empty when they are equal; differing counts the controls.
std::string DiffText(ControllerModel model, const QstctlDiffSide& a, const QstctlDiffSide& b,
                     std::size_t& differing);
