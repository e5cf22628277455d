#pragma once
// "qstctl set": finding a control by name or number, and turning options such as
// --type=cc --cc=7 --mode=toggle --channel=4 into the record the editor's row would build.
// Options left out keep what the control holds now.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/ControlRecord.h"
#include "device/ControllerModel.h"

struct QstctlEdit {
    std::optional<std::uint8_t> type;
    std::optional<unsigned> cc;           // controller number 0..127
    std::optional<unsigned> number;       // program or bank number 0..127
    std::optional<std::string> transport; // MMC or Mackie command name
    std::optional<std::array<std::uint8_t, 4>> custom;
    std::optional<std::string> mode;
    std::optional<unsigned> channel;  // 1..16
    std::optional<std::uint8_t> port; // 0 (All) .. 4
};

// Takes one "--name=value" option of the set command; false with error set when it is not one
// or its value is bad.
bool ParseEditOption(std::string_view arg, QstctlEdit& edit, std::string& error);

// The control number of a name ("Bank Up", case and blanks ignored) or a number, among the
// model's controls.
std::optional<std::uint8_t> FindControl(ControllerModel model, std::string_view text);
const char* ControlName(ControllerModel model, std::uint8_t control);

// The record after the edit; nothing with error set when the edit does not fit the control.
std::optional<ControlRecord> ApplyEdit(std::uint8_t control, const ControlRecord& current,
                                       const QstctlEdit& edit, std::string& error);

// The option help of the set command.
extern const char* const kEditHelp;
