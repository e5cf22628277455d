/*
 * Words the differences between two sets of controller settings. QSTUtilitySettingsDifferences
 * gets the differing controls from DifferingControls and has QSTUtilityRecordWords word both sides
 * of each; QSTUtilitySettingsDifferencesText then joins those entries into one text. Names and
 * labels are looked up while the pieces are built, so finished entries keep the language that was
 * current then.
 */
#include "app/QSTUtilitySettingsDifferences.h"

#include <string>

#include "app/QSTUtilityMIDIMonitor.h"
#include "app/QSTUtilityTexts.h"
#include "device/ControlRecordWords.h"
#include "device/SettingsDifference.h"
#include "support/TvStringManager.h"

namespace {

// Handed to DescribeControlRecord as its name lookup. Group 0 means the name has no string-table
// codes, so the default stands. The copy is needed because a string_view need not end in a null
// character, which c_str() guarantees.
std::string LocalizedName(std::uint32_t group, std::uint32_t id, std::string_view defaultName) {
    const std::string fallback(defaultName);
    if (group == 0)
        return fallback;
    return std::string(TvGetString(group, id, fallback.c_str()).View());
}

TvStringEx Text(const std::string& text) {
    return TvStringEx(text.c_str());
}

} // namespace

TvStringEx QSTUtilityRecordWords(std::uint8_t control, const ControlRecord& record) {
    ControlRecordWords words = DescribeControlRecord(control, record, LocalizedName);
    // The selector's "All" is the one choice whose text is in the program's own list.
    if (record.selector == 0)
        words.port = std::string(QSTGetText(QSTText("SELC", "ALL_")).View());
    // Joins the bytes as decimal numbers, with a space before all but the first: 7, 127, 7, 0
    // gives "7 127 7 0".
    std::string values;
    for (std::uint8_t b : words.data)
        values += (values.empty() ? "" : " ") + std::to_string(b);
    const TvStringEx channel = Text(std::to_string(words.channel));
    // Arguments fill the placeholders by position, so each list must keep the order of its text:
    // the channel is [2] without a command but [3] with one.
    TvStringEx text = words.command.empty()
                          ? QSTGetFormattedText(QSTText("CMPR", "WRDU"),
                                                {Text(words.type), channel, Text(words.port),
                                                 Text(words.mode), Text(values)})
                          : QSTGetFormattedText(QSTText("CMPR", "WRDS"),
                                                {Text(words.type), Text(words.command), channel,
                                                 Text(words.port), Text(words.mode), Text(values)});
    // An invalid record is still worded in full; the marker only follows it.
    if (!words.valid) {
        text.Append(" ");
        text.Append(QSTGetText(QSTText("CMPR", "INVL")));
    }
    return text;
}

std::vector<QSTUtilitySettingsDifference>
QSTUtilitySettingsDifferences(ControllerModel model, const ControllerSettings& editor,
                              const ControllerSettings& controller) {
    std::vector<QSTUtilitySettingsDifference> differences;
    for (std::uint8_t control : DifferingControls(model, editor, controller)) {
        QSTUtilitySettingsDifference difference;
        difference.control = control;
        // The name stays empty if no descriptor of the model has this control number.
        for (const ControlDescriptor& descriptor : ControlsOfModel(model))
            if (descriptor.control == control)
                difference.name = QSTUtilityControlName(descriptor);
        difference.editor = QSTUtilityRecordWords(control, editor[control]);
        difference.controller = QSTUtilityRecordWords(control, controller[control]);
        differences.push_back(std::move(difference));
    }
    return differences;
}

TvStringEx
QSTUtilitySettingsDifferencesText(const std::vector<QSTUtilitySettingsDifference>& differences) {
    const TvStringEx editorLabel = QSTGetText(QSTText("CMPR", "EDIT"));
    const TvStringEx controllerLabel = QSTGetText(QSTText("CMPR", "QST_"));
    TvStringEx text;
    for (const QSTUtilitySettingsDifference& difference : differences) {
        // The blank line goes before each paragraph but the first, so the text neither starts nor
        // ends with one, and an empty list gives an empty text.
        if (!text.IsEmpty())
            text.Append("\n\n");
        text.Append(difference.name);
        text.Append(":\n    ");
        text.Append(editorLabel);
        text.Append(": ");
        text.Append(difference.editor);
        text.Append("\n    ");
        text.Append(controllerLabel);
        text.Append(": ");
        text.Append(difference.controller);
    }
    return text;
}
