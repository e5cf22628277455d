/*
 * Ties a simulated controller to a port pair of the loopback system. Attach adds the pair and
 * installs a peer function; bytes sent on the pair are cut into whole messages under the link's
 * lock, answered by the simulator, and the replies injected into the same pair. Detach takes the
 * simulator out of the link first and removes the pair second.
 */
#include "device/sim/QSTUtilitySimulatorLoopback.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySysExAssembler.h"
#include "midi/TvMIDIStatus.h"
#include "midi/loopback/TvMIDISys_Loopback.h"

// Shared with the loopback's peer function, which may still be running on a sender's thread
// when this object goes: the peer checks the link under its lock.
struct QSTUtilitySimulatorLoopback::Link {
    std::mutex mutex;
    TvMIDISys_Loopback* system = nullptr;
    QSTUtilityDeviceSimulator* simulator = nullptr;
    std::string name;
    QSTUtilitySysExAssembler assembler;
    bool unplugged = false; // the simulator's own disappear flag removed the pair

    void OnSent(const std::uint8_t* bytes, std::uint32_t length) {
        std::lock_guard lock(mutex);
        // Null once Detach has run, so a call that was waiting for the lock delivers nothing.
        if (!simulator)
            return;
        // A message may span several sends; its unfinished part stays in the assembler, guarded by
        // the same lock.
        assembler.Take(bytes, length, [this](const auto& message) { Deliver(message); });
    }

    // Only System Exclusive reaches the simulator; short messages go nowhere.
    void Deliver(const QSTUtilitySysExAssembler::Message& message) {
        if (simulator->IsDisappeared()) {
            // The owner's m_link stays set after this removal, so SetDisappeared(false) needs this
            // flag to know that the ports must be made again.
            unplugged = true;
            (void)system->RemovePair(name);
            return;
        }
        for (const auto& reply : simulator->OnMessage(message.data(), message.size())) {
            if (!reply.empty())
                (void)system->Inject(name, reply.data(), static_cast<std::uint32_t>(reply.size()));
        }
    }
};

QSTUtilitySimulatorLoopback::QSTUtilitySimulatorLoopback(TvMIDISys_Loopback& system,
                                                         QSTUtilityDeviceSimulator& simulator,
                                                         std::string portName)
    : m_system(system), m_simulator(simulator),
      m_portName(portName.empty() ? DefaultPortName(simulator.Model()) : std::move(portName)) {}

QSTUtilitySimulatorLoopback::~QSTUtilitySimulatorLoopback() {
    Detach();
}

std::string QSTUtilitySimulatorLoopback::DefaultPortName(ControllerModel model) {
    return model == kModelPellor ? "Pellor:Pellor MIDI 1" : "Dravik:Dravik MIDI 1";
}

bool QSTUtilitySimulatorLoopback::IsAttached() const {
    return m_link != nullptr;
}

TvStatus QSTUtilitySimulatorLoopback::Attach() {
    if (m_link)
        return kTvMIDIErrBadArgument;
    const TvStatus added = m_system.AddPair(m_portName);
    if (TvFailed(added))
        return added;
    auto link = std::make_shared<Link>();
    link->system = &m_system;
    link->simulator = &m_simulator;
    link->name = m_portName;
    // The peer function holds its own reference, so the link lives as long as the function does,
    // even after m_link is reset.
    const TvStatus peered =
        m_system.SetPeer(m_portName, [link](const std::uint8_t* bytes, std::uint32_t length) {
            link->OnSent(bytes, length);
        });
    if (TvFailed(peered)) {
        (void)m_system.RemovePair(m_portName);
        return peered;
    }
    m_link = std::move(link);
    return kTvOK;
}

void QSTUtilitySimulatorLoopback::Detach() {
    if (!m_link)
        return;
    {
        // Taking the lock waits for a delivery in progress, so none still uses the simulator once
        // this block ends.
        std::lock_guard lock(m_link->mutex);
        m_link->simulator = nullptr;
    }
    (void)m_system.RemovePair(m_portName);
    m_link.reset();
}

TvStatus QSTUtilitySimulatorLoopback::Press(std::uint8_t control) {
    if (!m_link)
        return kTvMIDIErrNotOpen;
    const QSTUtilityDeviceSimulator::Message message = m_simulator.PressMessage(control);
    if (message.empty())
        return kTvErrBadArgument;
    return m_system.Inject(m_portName, message.data(), static_cast<std::uint32_t>(message.size()));
}

TvStatus QSTUtilitySimulatorLoopback::SetDisappeared(bool on) {
    m_simulator.SetDisappeared(on);
    if (on) {
        Detach();
        return kTvOK;
    }
    if (m_link) {
        std::lock_guard lock(m_link->mutex);
        if (!m_link->unplugged)
            return kTvOK;
    }
    // A link left from an unplugged pair would make Attach return kTvMIDIErrBadArgument; with no
    // link, Detach does nothing. The lock above must be released by now, because Detach takes the
    // same non-recursive mutex.
    Detach();
    return Attach();
}
