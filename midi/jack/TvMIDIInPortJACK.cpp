/*
 * Turns the events of one JACK input port into calls on a listener. Open builds the port's ring
 * and attaches it to the client. From then on the client's input thread takes events out of the
 * ring and calls Deliver, which sorts them by first byte into system exclusive data and short
 * messages. Opening, closing and delivering hold the client's recursive delivery mutex, so another
 * thread waits for a running listener, while the listener itself may call back into the port.
 */
#include "midi/jack/TvMIDIInPortJACK.h"

#include "midi/ITvMIDIInputCallback.h"
#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDINames.h"
#include "midi/TvMIDIStatus.h"
#include "midi/jack/TvMIDIJackClient.h"

namespace {

// Room for a burst of settings dumps between two runs of the input thread.
constexpr std::size_t kInputRingBytes = 64 * 1024;

} // namespace

TvMIDIInPortJACK::TvMIDIInPortJACK(std::shared_ptr<TvMIDIJackClient> client, std::string peer,
                                   std::string ownName)
    : m_client(std::move(client)), m_peer(std::move(peer)), m_ownName(std::move(ownName)) {}

TvMIDIInPortJACK::~TvMIDIInPortJACK() {
    (void)Close();
}

void TvMIDIInPortJACK::GetName(TvStringEx& name) const {
    TvMIDINameAssign(name, m_peer.empty() ? m_client->Name() + ":" + m_ownName : m_peer);
}

bool TvMIDIInPortJACK::IsOpen() const {
    std::lock_guard lock(m_client->DeliveryMutex());
    return m_rt != nullptr;
}

TvStatus TvMIDIInPortJACK::Open(ITvMIDIInputCallback* listener) {
    std::lock_guard lock(m_client->DeliveryMutex());
    if (m_rt) {
        const TvStatus closed = Close();
        if (TvFailed(closed))
            return closed;
    }
    // Set after the Close above, which clears the listener.
    m_listener = listener;
    const TvStatus usable = m_client->PortStatus();
    if (TvFailed(usable))
        return usable;
    // True asks for an output of the peer, the side we can read from.
    if (!m_peer.empty() && !m_client->HasPeerPort(m_peer, true))
        return kTvMIDIErrNoDevice;
    auto rt = std::make_unique<TvMIDIJackPortRT>(true, kInputRingBytes);
    // Must be set before AttachPort puts rt in a slot, since the input thread calls through it.
    rt->owner = this;
    const TvStatus status = m_client->AttachPort(*rt, m_ownName, m_peer);
    if (TvSucceeded(status))
        m_rt = std::move(rt);
    return status;
}

TvStatus TvMIDIInPortJACK::Close() {
    std::lock_guard lock(m_client->DeliveryMutex());
    m_stopped = true;
    if (!m_rt)
        return kTvOK;
    if (!m_client->DetachPort(*m_rt))
        (void)m_rt.release(); // the process callback may still hold it
    m_rt.reset();
    m_listener = nullptr;
    return kTvOK;
}

TvStatus TvMIDIInPortJACK::Start() {
    std::lock_guard lock(m_client->DeliveryMutex());
    if (!m_rt)
        return kTvMIDIErrNotOpen;
    m_stopped = false;
    return kTvOK;
}

TvStatus TvMIDIInPortJACK::Stop() {
    std::lock_guard lock(m_client->DeliveryMutex());
    if (!m_rt)
        return kTvMIDIErrNotOpen;
    m_stopped = true;
    return kTvOK;
}

std::uint32_t TvMIDIInPortJACK::GetFlags() const {
    return TvMIDIPortFlagsForName(m_peer.c_str());
}

void TvMIDIInPortJACK::Deliver(const std::uint8_t* bytes, std::uint32_t length) {
    if (!m_listener || !length)
        return;
    const std::uint8_t status = bytes[0];
    // A first byte below 0x80 is data, taken as a further piece of a long message: 43 10 F7 goes
    // to OnSysExData, while 90 3C 40 goes on to the short path.
    if (status < 0x80 || status == 0xF0 || status == 0xF7) {
        // Noted before the stop flag is looked at, so identity replies count on a stopped port
        // too.
        m_client->IdentityWatch().Note(m_identityTracker, bytes, length);
        if (!m_stopped)
            (void)m_listener->OnSysExData(this, bytes, length);
        return;
    }
    if (!TvMIDIShortMessageLength(status))
        return;
    std::uint8_t packed[4];
    TvMIDIPackShort(bytes, length, packed);
    (void)m_listener->OnShortMessage(this, packed);
}

void TvMIDIInPortJACK::DeliverLost() {
    if (m_listener)
        m_listener->OnInputLost(this);
}
