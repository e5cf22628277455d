#pragma once
// Which controls two sets of settings hold differently, in the order the editor lists them:
// what comparing two patches, or a patch and the controller, names.
#include <cstdint>
#include <vector>

#include "device/ControlRecord.h"
#include "device/ControllerModel.h"

// The controls of the model whose records differ in any byte.
std::vector<std::uint8_t> DifferingControls(ControllerModel model, const ControllerSettings& a,
                                            const ControllerSettings& b);
