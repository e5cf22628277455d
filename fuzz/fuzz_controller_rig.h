/*
 * Builds the fixture the fuzz targets share: the first Get() starts the loopback MIDI system, then
 * attaches and connects one controller of each model. Any setup step that fails traps at once, so
 * no input runs against a half-connected rig. Later calls return the same rig, so device state
 * carries over from one input to the next.
 */
#pragma once
// Shared by the device-connection fuzz targets: a simulated Dravik and a simulated Pellor behind
// loopback ports, each with a connected device connection, made once per process.
#include <cstdint>
#include <memory>

#include "device/QSTUtilityMIDIController.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySimulatorLoopback.h"
#include "midi/TvMIDISys.h"
#include "midi/loopback/TvMIDISys_Loopback.h"
class FuzzCountingSink : public IQSTUtilityConnectionListener {
public:
    void OnSettingsReceived() override { ++m_reports; }
    void OnControllerAttached() override { ++m_reports; }
    void OnControllerRemoved() override { ++m_reports; }

private:
    std::uint64_t m_reports = 0;
};

// The simulator's ports must exist before the controller connects to them, so the constructor
// attaches the link first.
struct FuzzConnectedController {
    explicit FuzzConnectedController(TvMIDISys_Loopback& loopback, ControllerModel model)
        : simulator(model), link(loopback, simulator) {
        if (TvFailed(link.Attach()))
            __builtin_trap();
        QSTUtilityMIDIController::Timing timing;
        // Short waits, set before Connect so that they already apply while it looks for the
        // device.
        timing.discoverMs = 50;
        timing.replyWaitMs = 1;
        timing.sendTimeoutMs = 50;
        controller.SetTiming(timing);
        // Both ports of the pair carry the same name, so it serves as input and output.
        const TvStringEx name(link.PortName().c_str());
        if (TvFailed(controller.Init(&sink)) || TvFailed(controller.Connect(name, name)) ||
            !controller.IsDevicePresent())
            __builtin_trap();
    }

    // Declaration order matters: link refers to simulator and controller to settings, so each is
    // built after, and destroyed before, what it uses.
    QSTUtilityDeviceSimulator simulator;
    QSTUtilitySimulatorLoopback link;
    FuzzCountingSink sink;
    ControllerSettingsModel settings;
    QSTUtilityMIDIController controller{settings};
};

struct FuzzControllerRig {
    FuzzControllerRig() {
        TvMIDISysStartup();
        TvMIDISysSetPreferredKind(kTvMIDISysLoopback);
        loopback = TvMIDISys_Loopback::FromSystem(TvMIDISysAcquire(kTvMIDISysLoopback));
        if (loopback == nullptr)
            __builtin_trap();
        // Both pairs fit on one loopback because each model has its own default port name.
        dravik = std::make_unique<FuzzConnectedController>(*loopback, kModelDravik);
        pellor = std::make_unique<FuzzConnectedController>(*loopback, kModelPellor);
    }
    // Never destroyed: the process ends with the fuzzer.
    static FuzzControllerRig& Get() {
        static FuzzControllerRig* rig = new FuzzControllerRig();
        return *rig;
    }
    FuzzConnectedController& Pick(std::uint8_t selector) {
        // Only the lowest bit counts: 2 picks the Dravik, 3 the Pellor.
        return selector & 1 ? *pellor : *dravik;
    }

    TvMIDISys_Loopback* loopback = nullptr;
    std::unique_ptr<FuzzConnectedController> dravik;
    std::unique_ptr<FuzzConnectedController> pellor;
};
