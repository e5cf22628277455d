/*
 * Sends a program's messages into a loopback pair. Open looks the pair up by name and keeps it;
 * the send methods check the port and the message, then pass the bytes to the core, which runs the
 * peer or queues them as input. m_mutex guards only the pair pointer.
 */
#include "midi/loopback/TvMIDIOutPortLoopback.h"

#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDINames.h"
#include "midi/TvMIDIStatus.h"
#include "midi/loopback/TvMIDILoopbackCore.h"

TvMIDIOutPortLoopback::TvMIDIOutPortLoopback(std::shared_ptr<TvMIDILoopbackCore> core,
                                             std::string name)
    : m_core(std::move(core)), m_name(std::move(name)) {}

TvMIDIOutPortLoopback::~TvMIDIOutPortLoopback() {
    (void)Close();
}

void TvMIDIOutPortLoopback::GetName(TvStringEx& name) const {
    TvMIDINameAssign(name, m_name);
}

bool TvMIDIOutPortLoopback::IsOpen() const {
    return OpenPair() != nullptr;
}

TvStatus TvMIDIOutPortLoopback::Open() {
    {
        std::lock_guard lock(m_mutex);
        m_pair = m_core->FindPair(m_name);
        if (!m_pair)
            return kTvMIDIErrNoDevice;
    }
    // The lock is released and the pair set by now, because the burst is sent through this port.
    if (m_core->WakeUpBurst())
        TvMIDISendWakeUpBurst(*this, m_name, &m_core->IdentityWatch());
    return kTvOK;
}

TvStatus TvMIDIOutPortLoopback::Close() {
    std::lock_guard lock(m_mutex);
    m_pair.reset();
    return kTvOK;
}

std::shared_ptr<TvMIDILoopbackPair> TvMIDIOutPortLoopback::OpenPair() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so a send works without m_mutex and keeps its pair even if Close runs
    // meanwhile.
    return m_pair;
}

TvStatus TvMIDIOutPortLoopback::SendLong(const std::uint8_t* bytes, std::uint32_t length) {
    auto pair = OpenPair();
    if (!pair)
        return kTvMIDIErrNotOpen;
    if (!bytes || !length)
        return kTvMIDIErrBadArgument;
    return m_core->Send(pair, bytes, length, true);
}

TvStatus TvMIDIOutPortLoopback::SendShort(const std::uint8_t* bytes) {
    auto pair = OpenPair();
    if (!pair)
        return kTvMIDIErrNotOpen;
    // The status byte alone decides the length, so the caller must supply that many bytes. Null
    // counts as length 0 and is refused.
    const std::uint32_t length = bytes ? TvMIDIShortMessageLength(bytes[0]) : 0;
    if (!length)
        return kTvMIDIErrBadArgument;
    return m_core->Send(pair, bytes, length, false);
}

std::uint32_t TvMIDIOutPortLoopback::GetFlags() const {
    return TvMIDIPortFlagsForName(m_name.c_str());
}
