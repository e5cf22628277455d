#include "tools/qstctl/QstctlText.h"

#include <cstdio>
#include <span>

#include "device/CommandCatalogue.h"
#include "device/ControlRowRules.h"
#include "support/TvVersion.h"

namespace {

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string ChoiceName(std::span<const ChoiceItem> items, std::uint8_t value) {
    for (const ChoiceItem& item : items)
        if (item.value == value)
            return std::string(item.defaultName);
    return std::to_string(value);
}

std::string ModeName(const ControlRecord& r) {
    if (UsesStepMode(r.type))
        return ChoiceName(StepModeChoices(), r.step);
    if (r.switchMode == kModePedal)
        return ChoiceName(PedalModeChoices(), r.switchMode);
    return ChoiceName(SwitchModeChoices(), r.switchMode);
}

std::string CommandName(std::uint8_t rowControl, ControlRecord r) {
    r.control = rowControl;
    const CommandCatalogue& list = CatalogueFor(r.type, rowControl);
    if (list.empty())
        return {};
    return list[LookupCatalogueEntry(r)].name;
}

std::string VersionText(std::uint32_t version) {
    return FormatVersion(version, kTvVersionDropZeroBuild).CStr();
}

} // namespace

std::string ModelName(ControllerModel model) {
    return model == kModelPellor ? "Pellor" : "Dravik";
}

QstctlControlWords DescribeControl(std::uint8_t rowControl, const ControlRecord& r) {
    QstctlControlWords w;
    w.valid = IsShowableRecord(r);
    w.type = ChoiceName(MessageTypeChoices(), r.type);
    w.command = w.valid ? CommandName(rowControl, r) : std::string();
    w.channel = r.channel + 1u;
    w.port = ChoiceName(SelectorChoices(), r.selector);
    w.mode = ModeName(r);
    for (int i = 0; i < 4; ++i)
        w.data[i] = r.data[i];
    return w;
}

std::string ControlLine(const char* name, std::uint8_t control, const ControlRecord& record) {
    const QstctlControlWords w = DescribeControl(control, record);
    std::string line = std::string(name) + " (" + std::to_string(control) + "): " + w.type;
    if (!w.command.empty())
        line += ", " + w.command;
    line += ", channel " + std::to_string(w.channel) + ", port " + w.port + ", mode " + w.mode +
            ", data";
    for (std::uint8_t b : w.data)
        line += " " + Hex(b, 2);
    if (!w.valid)
        line += " (not a valid setting)";
    return line;
}

std::string PatchText(const std::string& path, const QstctlPatchHeader& header,
                      const ControllerSettings& settings) {
    const ControllerModel model = ModelFromIdentity(header.identity);
    std::string text = path + ": " + ModelName(model) + " patch (identity 0x" +
                       Hex(header.identity, 8) + ", firmware " + VersionText(header.deviceVersion) +
                       ", written by version " + VersionText(header.programVersion) + ")\n";
    for (const ControlDescriptor& d : ControlsOfModel(model))
        text += "  " +
                ControlLine(std::string(d.defaultName).c_str(), d.control, settings[d.control]) +
                "\n";
    return text;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u" + Hex(c, 4);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string PatchJson(const std::string& path, const QstctlPatchHeader& header,
                      const ControllerSettings& settings) {
    const ControllerModel model = ModelFromIdentity(header.identity);
    std::string json = "{\"file\": " + JsonString(path) +
                       ", \"model\": " + JsonString(ModelName(model)) +
                       ", \"identity\": " + std::to_string(header.identity) +
                       ", \"firmware\": " + JsonString(VersionText(header.deviceVersion)) +
                       ", \"programVersion\": " + JsonString(VersionText(header.programVersion)) +
                       ", \"controls\": [";
    bool first = true;
    for (const ControlDescriptor& d : ControlsOfModel(model)) {
        const ControlRecord& r = settings[d.control];
        const QstctlControlWords w = DescribeControl(d.control, r);
        json += first ? "\n  " : ",\n  ";
        first = false;
        json += "{\"name\": " + JsonString(std::string(d.defaultName)) +
                ", \"control\": " + std::to_string(d.control) +
                ", \"valid\": " + (w.valid ? "true" : "false") +
                ", \"type\": " + JsonString(w.type) + ", \"typeCode\": " + std::to_string(r.type) +
                ", \"command\": " + JsonString(w.command) +
                ", \"channel\": " + std::to_string(w.channel) +
                ", \"port\": " + JsonString(w.port) + ", \"mode\": " + JsonString(w.mode) +
                ", \"data\": [" + std::to_string(w.data[0]) + ", " + std::to_string(w.data[1]) +
                ", " + std::to_string(w.data[2]) + ", " + std::to_string(w.data[3]) + "]}";
    }
    return json + "\n]}\n";
}
