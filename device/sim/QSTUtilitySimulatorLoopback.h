#pragma once
// Puts a controller simulator behind a port pair of the in-process loopback MIDI system, named
// like a real controller's ports: what the program sends on the output reaches the simulator,
// and its replies arrive on the input (on the loopback's MIDI input thread). Unplugging removes
// the ports, so open ports fail as they do when the cable is pulled.
#include <memory>
#include <string>

#include "device/ControllerModel.h"
#include "support/TvStatus.h"

class QSTUtilityDeviceSimulator;
class TvMIDISys_Loopback;

class QSTUtilitySimulatorLoopback {
public:
    // Both must outlive this object. An empty port name takes the model's usual one.
    QSTUtilitySimulatorLoopback(TvMIDISys_Loopback& system, QSTUtilityDeviceSimulator& simulator,
                                std::string portName = {});
    ~QSTUtilitySimulatorLoopback();
    QSTUtilitySimulatorLoopback(const QSTUtilitySimulatorLoopback&) = delete;
    QSTUtilitySimulatorLoopback& operator=(const QSTUtilitySimulatorLoopback&) = delete;

    // Creates the port pair and connects the simulator to it; kTvMIDIErrBadArgument when a
    // pair of that name exists already.
    [[nodiscard]] TvStatus Attach();
    // Removes the pair; the simulator receives nothing more.
    void Detach();
    // Unplugs the controller (the ports vanish) or plugs it back in (new ports of the same
    // name appear; port objects made before stay dead, as after a real unplug).
    [[nodiscard]] TvStatus SetDisappeared(bool on);
    bool IsAttached() const;
    // Presses one of the controller's controls: what its record says arrives on the input.
    // kTvErrBadArgument for a control that sends nothing, kTvMIDIErrNotOpen while detached.
    [[nodiscard]] TvStatus Press(std::uint8_t control);

    const std::string& PortName() const { return m_portName; }
    // "Dravik:Dravik MIDI 1" or "Pellor:Pellor MIDI 1".
    static std::string DefaultPortName(ControllerModel model);

private:
    struct Link;

    TvMIDISys_Loopback& m_system;
    QSTUtilityDeviceSimulator& m_simulator;
    const std::string m_portName;
    std::shared_ptr<Link> m_link;
};
