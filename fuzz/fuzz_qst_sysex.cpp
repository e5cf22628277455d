// Controller SysEx parsers and the simulator fed arbitrary messages.
#include "device/QSTSysEx.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::uint32_t identity : {kIdentityPellor, kIdentityDravik, kNoDeviceIdentity}) {
        const DeviceMessageAction action = ParseDeviceMessage(data, size, identity, 2);
        ControllerSettings settings;
        StoreDumpRecords(settings, action.records);
    }
    (void)ParseWriteMessage(data, size);
    (void)ParseIdentityRequest(data, size);
    (void)ParseIdentityReply(data, size);
    static QSTUtilityDeviceSimulator pellor(kModelPellor);
    static QSTUtilityDeviceSimulator dravik(kModelDravik);
    (void)pellor.OnMessage(data, size);
    (void)dravik.OnMessage(data, size);
    // The received log would grow with every run, and the fuzzer's leak check would then scan
    // the whole heap after each one.
    pellor.ClearLog();
    dravik.ClearLog();
    return 0;
}
