/*
 * Offers the loopback core as a MIDI system, with extra controls for adding pairs, injecting input
 * and simulating busy or slow devices. The system starts the core's input thread when it is made
 * and shuts it down when destroyed. Ports share the core, so they may outlive the system. Pairs
 * must be added before ports can be created for them.
 */
#include "midi/loopback/TvMIDISys_Loopback.h"

#include <algorithm>

#include "midi/TvMIDINames.h"
#include "midi/loopback/TvMIDIInPortLoopback.h"
#include "midi/loopback/TvMIDIOutPortLoopback.h"

TvMIDISys_Loopback::TvMIDISys_Loopback() : m_core(std::make_shared<TvMIDILoopbackCore>()) {
    // Cannot happen in the core's own constructor, because the thread needs the shared pointer
    // that owns the core.
    m_core->Start(m_core);
}

TvMIDISys_Loopback::~TvMIDISys_Loopback() {
    // Dropping m_core would not be enough: the input thread holds the core as well.
    m_core->Shutdown();
}

TvMIDISys_Loopback* TvMIDISys_Loopback::FromSystem(ITvMIDISys* system) {
    // Gives null for a system of another kind, and for null.
    return dynamic_cast<TvMIDISys_Loopback*>(system);
}

TvStatus TvMIDISys_Loopback::EnumOutputNames(TvArray<TvStringEx>& names) {
    // A pair has one name for both directions, so the output and input lists are the same.
    TvMIDINameListAssign(names, m_core->PairNames());
    return kTvOK;
}

TvStatus TvMIDISys_Loopback::EnumInputNames(TvArray<TvStringEx>& names) {
    TvMIDINameListAssign(names, m_core->PairNames());
    return kTvOK;
}

ITvMIDIOutPort* TvMIDISys_Loopback::CreateOutputPort(const TvStringEx& name) {
    const std::string text = TvMIDINameText(name);
    if (!m_core->FindPair(text))
        return nullptr;
    return new TvMIDIOutPortLoopback(m_core, text);
}

ITvMIDIInPort* TvMIDISys_Loopback::CreateInputPort(const TvStringEx& name) {
    const std::string text = TvMIDINameText(name);
    if (!m_core->FindPair(text))
        return nullptr;
    return new TvMIDIInPortLoopback(m_core, text);
}

void TvMIDISys_Loopback::ReleaseOutputPort(ITvMIDIOutPort** port) {
    if (!port)
        return;
    // Deleting the port closes it first. A pointer that is already null is accepted, so releasing
    // twice through the same variable does nothing.
    delete *port;
    *port = nullptr;
}

void TvMIDISys_Loopback::ReleaseInputPort(ITvMIDIInPort** port) {
    if (!port)
        return;
    delete *port;
    *port = nullptr;
}

TvStatus TvMIDISys_Loopback::AddPair(const std::string& name) {
    return m_core->AddPair(name);
}

TvStatus TvMIDISys_Loopback::RemovePair(const std::string& name) {
    return m_core->RemovePair(name);
}

TvStatus TvMIDISys_Loopback::SetPeer(const std::string& name, TvMIDILoopbackPeer peer) {
    return m_core->SetPeer(name, std::move(peer));
}

TvStatus TvMIDISys_Loopback::Inject(const std::string& name, const std::uint8_t* bytes,
                                    std::uint32_t length) {
    return m_core->Inject(name, bytes, length);
}

TvStatus TvMIDISys_Loopback::SetBusy(const std::string& name, bool busy) {
    return m_core->SetBusy(name, busy);
}

TvStatus TvMIDISys_Loopback::SetChunkSize(const std::string& name, std::uint32_t bytes) {
    return m_core->SetChunkSize(name, bytes);
}

TvStatus TvMIDISys_Loopback::SetDelay(const std::string& name, std::uint32_t ms) {
    return m_core->SetDelay(name, ms);
}

void TvMIDISys_Loopback::SetWakeUpBurst(bool on) {
    m_core->SetWakeUpBurst(on);
}

bool TvMIDISys_Loopback::WaitIdle(std::uint32_t timeoutMs) {
    // Lets a caller see the effects of its sends and injected input before it goes on; not for use
    // inside a listener, whose own delivery counts as unfinished.
    return m_core->WaitIdle(timeoutMs);
}
