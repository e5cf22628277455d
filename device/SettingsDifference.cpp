/*
 * Walks the model's own descriptor list and compares the two records of each control, so slots the
 * model lacks never count.
 */
#include "device/SettingsDifference.h"

std::vector<std::uint8_t> DifferingControls(ControllerModel model, const ControllerSettings& a,
                                            const ControllerSettings& b) {
    std::vector<std::uint8_t> differing;
    for (const ControlDescriptor& control : ControlsOfModel(model))
        if (!RecordsEqual(a[control.control], b[control.control]))
            differing.push_back(control.control);
    return differing;
}
