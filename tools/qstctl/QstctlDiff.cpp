/*
 * Formats a settings comparison as text. The list of differing control numbers drives both the
 * count and the loop, and each number also serves as the index into both sides' settings.
 */
#include "tools/qstctl/QstctlDiff.h"

#include "device/SettingsDifference.h"
#include "tools/qstctl/QstctlEdit.h"
#include "tools/qstctl/QstctlText.h"

std::string DiffText(ControllerModel model, const QstctlDiffSide& a, const QstctlDiffSide& b,
                     std::size_t& differing) {
    const std::vector<std::uint8_t> controls = DifferingControls(model, a.settings, b.settings);
    differing = controls.size();
    std::string text;
    for (std::uint8_t control : controls) {
        text += std::string(ControlName(model, control)) + " (" + std::to_string(control) + "):\n";
        // Pointers avoid copying either side's settings.
        for (const QstctlDiffSide* side : {&a, &b})
            text += "  " + PrintableText(side->label) + ": " +
                    ControlWords(control, side->settings[control]) + "\n";
    }
    return text;
}
