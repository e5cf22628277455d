#pragma once
// Controls and patches in words, for people (one line per control) and for scripts (JSON).
#include <cstdint>
#include <string>

#include "device/ControlRecord.h"
#include "device/ControlRecordWords.h"
#include "device/ControllerModel.h"

// One control's record as the editor's row would name it, in English.
using QstctlControlWords = ControlRecordWords;

// The row of rowControl picks the catalogue (pedals have their own).
QstctlControlWords DescribeControl(std::uint8_t rowControl, const ControlRecord& record);
// "MIDI CC, 007 - Channel Volume, channel 4, port All, mode Toggle, data 07 7F 07 00"
std::string ControlWords(std::uint8_t control, const ControlRecord& record);
// "Bank Up (1): MIDI CC, 007 - Channel Volume, channel 4, port All, mode Toggle, data 07 7F 07 00"
std::string ControlLine(const char* name, std::uint8_t control, const ControlRecord& record);
std::string ModelName(ControllerModel model);

struct QstctlPatchHeader {
    std::uint32_t identity = 0;
    std::uint32_t deviceVersion = 0;
    std::uint32_t programVersion = 0;
};

// Every control of the model in row order, after a heading line.
std::string PatchText(const std::string& path, const QstctlPatchHeader& header,
                      const ControllerSettings& settings);
std::string PatchJson(const std::string& path, const QstctlPatchHeader& header,
                      const ControllerSettings& settings);
// A JSON string for any bytes: bytes that are no UTF-8 become U+FFFD, so the output is always
// valid JSON in valid UTF-8.
std::string JsonString(const std::string& text);
// The text as a terminal may show it: controls and bytes that are no UTF-8 become \xNN.
std::string PrintableText(const std::string& text);
