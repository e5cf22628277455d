#pragma once
// In-process MIDI system of named virtual port pairs, for tests and the demo mode. Each pair
// has an input and an output port of the same name. What the program sends on the output goes
// to the pair's peer (the controller simulator), or back into the pair's input when no peer is
// set. Input reaches listeners on the system's own MIDI input thread, never inside a sender's
// call. The knobs make the failures the device layer must survive.
#include <memory>
#include <string>

#include "midi/ITvMIDISys.h"
#include "midi/loopback/TvMIDILoopbackCore.h"

class TvMIDISys_Loopback : public ITvMIDISys {
public:
    TvMIDISys_Loopback();
    ~TvMIDISys_Loopback() override;

    // The loopback system behind an interface pointer, or null for another kind.
    static TvMIDISys_Loopback* FromSystem(ITvMIDISys* system);

    TvStatus EnumOutputNames(TvArray<TvStringEx>& names) override;
    ITvMIDIOutPort* CreateOutputPort(const TvStringEx& name) override;
    void ReleaseOutputPort(ITvMIDIOutPort** port) override;
    TvStatus EnumInputNames(TvArray<TvStringEx>& names) override;
    ITvMIDIInPort* CreateInputPort(const TvStringEx& name) override;
    void ReleaseInputPort(ITvMIDIInPort** port) override;

    // A new pair; kTvMIDIErrBadArgument when the name is empty or taken.
    TvStatus AddPair(const std::string& name);
    // The pair leaves the port lists; its open ports fail with kTvMIDIErrNoDevice and receive
    // nothing more (the device was unplugged). kTvMIDIErrNoDevice for an unknown name.
    TvStatus RemovePair(const std::string& name);
    // Peer of the pair's output (see TvMIDILoopbackPeer); empty to loop back again.
    TvStatus SetPeer(const std::string& name, TvMIDILoopbackPeer peer);
    // Bytes for the pair's input port, as a device would send them (several messages may
    // follow each other). Delivered later on the input thread.
    TvStatus Inject(const std::string& name, const std::uint8_t* bytes, std::uint32_t length);
    // SendLong answers kTvMIDIOutputBusy while set.
    TvStatus SetBusy(const std::string& name, bool busy);
    // System Exclusive input reaches the listener in pieces of at most this many bytes
    // (0: whole messages).
    TvStatus SetChunkSize(const std::string& name, std::uint32_t bytes);
    // Input reaches the listener this long after it was sent or injected.
    TvStatus SetDelay(const std::string& name, std::uint32_t ms);
    // Waits until every queued input has been delivered; false on timeout.
    bool WaitIdle(std::uint32_t timeoutMs);
    // The program's systems (made by the registry) wake "QST" ports at Open with a burst of
    // identity requests; systems made directly (tests, tools) do not unless asked.
    void SetWakeUpBurst(bool on);

private:
    std::shared_ptr<TvMIDILoopbackCore> m_core;
};
