// Any message handed to the connected device connection's message handler: the length rule,
// the checksum, storing the records and the status replies must hold for every input. The
// first byte picks the connected model (Dravik or Pellor).
#include <cstddef>
#include <cstdint>

#include "fuzz_controller_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    FuzzConnectedController& target = FuzzControllerRig::Get().Pick(data[0]);
    target.controller.OnDeviceMessage(data + 1, size - 1);
    target.simulator.ClearLog(); // growth would make every run a leak check
    return 0;
}
