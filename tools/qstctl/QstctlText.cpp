/*
 * Puts control records and patches into words for a terminal and into JSON for scripts. Both forms
 * take a record's wording from DescribeControl and walk the model's control table, so they list
 * the same controls in the same order. The two escaping functions share one UTF-8 check but treat
 * bad bytes differently: the terminal text shows their values, while JSON gets a replacement
 * character.
 */
#include "tools/qstctl/QstctlText.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "device/CommandCatalogue.h"
#include "device/ControlRowRules.h"
#include "support/TvVersion.h"

namespace {

// Pads with zeros on the left and never cuts: 7 with two digits gives "07". A 32-bit value needs
// at most eight digits, so the buffer suffices for the widths used here.
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The length of the well-formed UTF-8 sequence at text[at] (no overlong forms, surrogates or
// values past U+10FFFF), or 0 when the byte there starts none.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    // Leads 0x80 to 0xC1 give 0: up to 0xBF they are continuation bytes, and 0xC0 and 0xC1 could
    // only begin overlong forms.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // A sequence cut off by the end of the text is refused here, before its missing bytes would be
    // read.
    if (length == 0 || lead > 0xF4 || at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    // The second byte settles the limits the lead leaves open. E0 80 would be overlong, ED A0
    // begins the surrogates at U+D800, F0 80 would be overlong too, and F4 90 would be U+110000.
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

// C0 and C1 controls and DEL would act on the terminal instead of being shown.
bool IsControl(const std::string& text, std::size_t at, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (length == 1)
        return lead < 0x20 || lead == 0x7F;
    // The C1 controls U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0, the no-break space,
    // already passes.
    return length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

std::string VersionText(std::uint32_t version) {
    return PrintableText(FormatVersion(version, kTvVersionDropZeroBuild).CStr());
}

} // namespace

std::string PrintableText(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceAt(text, at);
        if (length == 0 || IsControl(text, at, length)) {
            // A bad byte has length 0 but still consumes one byte, or the loop would never move
            // on. A control of two bytes is written out whole: C2 85 becomes \xC2\x85. A backslash
            // in the input stays as it is, so the result cannot be turned back with certainty.
            const std::size_t bytes = std::max<std::size_t>(length, 1);
            for (std::size_t i = 0; i < bytes; ++i)
                out += "\\x" + Hex(static_cast<unsigned char>(text[at + i]), 2);
            at += bytes;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

std::string ModelName(ControllerModel model) {
    // Every value other than Pellor's is named Dravik.
    return model == kModelPellor ? "Pellor" : "Dravik";
}

QstctlControlWords DescribeControl(std::uint8_t rowControl, const ControlRecord& r) {
    return DescribeControlRecord(rowControl, r);
}

std::string ControlWords(std::uint8_t control, const ControlRecord& record) {
    const QstctlControlWords w = DescribeControl(control, record);
    std::string words = w.type;
    if (!w.command.empty())
        words += ", " + w.command;
    words += ", channel " + std::to_string(w.channel) + ", port " + w.port + ", mode " + w.mode +
             ", data";
    for (std::uint8_t b : w.data)
        words += " " + Hex(b, 2);
    // A record that is not valid is still described in full, with the remark at the end, so the
    // user sees what is stored.
    if (!w.valid)
        words += " (not a valid setting)";
    return words;
}

std::string ControlLine(const char* name, std::uint8_t control, const ControlRecord& record) {
    return std::string(name) + " (" + std::to_string(control) +
           "): " + ControlWords(control, record);
}

std::string PatchText(const std::string& path, const QstctlPatchHeader& header,
                      const ControllerSettings& settings) {
    const ControllerModel model = ModelFromIdentity(header.identity);
    std::string text = PrintableText(path) + ": " + ModelName(model) + " patch (identity 0x" +
                       Hex(header.identity, 8) + ", firmware " + VersionText(header.deviceVersion) +
                       ", written by version " + VersionText(header.programVersion) + ")\n";
    // The table gives the order and the names, but the settings are indexed by control number, not
    // by position in the table.
    for (const ControlDescriptor& d : ControlsOfModel(model))
        text += "  " +
                ControlLine(std::string(d.defaultName).c_str(), d.control, settings[d.control]) +
                "\n";
    return text;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        // The sequence is measured before any escaping, so a character of several bytes is copied
        // whole and only single bytes get to the escape branches.
        const std::size_t length = Utf8SequenceAt(text, at);
        const auto c = static_cast<unsigned char>(text[at]);
        if (length == 0) {
            out += "\\uFFFD"; // a byte that is no UTF-8 cannot be carried by JSON text
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u" + Hex(c, 4);
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

std::string PatchJson(const std::string& path, const QstctlPatchHeader& header,
                      const ControllerSettings& settings) {
    const ControllerModel model = ModelFromIdentity(header.identity);
    // The path goes in through JsonString alone, so a script does not get the \xNN spelling that
    // PatchText shows.
    std::string json = "{\"file\": " + JsonString(path) +
                       ", \"model\": " + JsonString(ModelName(model)) +
                       ", \"identity\": " + std::to_string(header.identity) +
                       ", \"firmware\": " + JsonString(VersionText(header.deviceVersion)) +
                       ", \"programVersion\": " + JsonString(VersionText(header.programVersion)) +
                       ", \"controls\": [";
    bool first = true;
    for (const ControlDescriptor& d : ControlsOfModel(model)) {
        // The words come from DescribeControl, but typeCode is the record's own number, so a
        // script need not depend on the wording.
        const ControlRecord& r = settings[d.control];
        const QstctlControlWords w = DescribeControl(d.control, r);
        // The separator goes before each entry, so there is no trailing comma, which JSON does not
        // allow.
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
