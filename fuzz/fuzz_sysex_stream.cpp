// Bytes arriving on the connected controller's input port, in pieces of any size: they go
// through the device object's reassembly ring and routing to the connection's handler on the
// MIDI input thread. The first byte picks the model, the second the piece size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_controller_rig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    FuzzControllerRig& rig = FuzzControllerRig::Get();
    FuzzConnectedController& target = rig.Pick(data[0]);
    const std::string& port = target.link.PortName();
    (void)rig.loopback->SetChunkSize(port, data[1] % 64);
    (void)rig.loopback->Inject(port, data + 2, static_cast<std::uint32_t>(size - 2));
    // Each input is handled before the next, so a crash points at its own input.
    if (!rig.loopback->WaitIdle(5000))
        __builtin_trap();
    target.simulator.ClearLog(); // growth would make every run a leak check
    return 0;
}
