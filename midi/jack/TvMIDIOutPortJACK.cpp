/*
 * Sends MIDI to a JACK port by queueing records in a ring that the client's process callback
 * empties. Short messages take one record; long ones are cut into chunks, with one long message on
 * its way at a time. The callback reports a finished long message through a sequence number, which
 * the next send compares with its own. The port's mutex guards the open state and keeps the ring
 * to a single writer.
 */
#include "midi/jack/TvMIDIOutPortJACK.h"

#include <algorithm>

#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDINames.h"
#include "midi/TvMIDIStatus.h"
#include "midi/jack/TvMIDIJackClient.h"

namespace {

constexpr std::size_t kOutputRingBytes = 64 * 1024;
using Record = TvMIDIJackPortRT::OutRecord;

// The room a long message takes with its headers: 2500 bytes need 3 chunks, and with 16-byte
// headers that is 3 * 16 + 2500 = 2548.
std::size_t RingBytesFor(std::uint32_t length) {
    const std::uint32_t chunks = (length + TvMIDIJackPortRT::kChunk - 1) / TvMIDIJackPortRT::kChunk;
    return chunks * sizeof(Record) + length;
}

} // namespace

TvMIDIOutPortJACK::TvMIDIOutPortJACK(std::shared_ptr<TvMIDIJackClient> client, std::string peer,
                                     std::string ownName)
    : m_client(std::move(client)), m_peer(std::move(peer)), m_ownName(std::move(ownName)) {}

TvMIDIOutPortJACK::~TvMIDIOutPortJACK() {
    (void)Close();
}

std::string TvMIDIOutPortJACK::FullName() const {
    return m_peer.empty() ? m_client->Name() + ":" + m_ownName : m_peer;
}

void TvMIDIOutPortJACK::GetName(TvStringEx& name) const {
    TvMIDINameAssign(name, FullName());
}

bool TvMIDIOutPortJACK::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_rt != nullptr;
}

TvStatus TvMIDIOutPortJACK::Open() {
    {
        std::lock_guard lock(m_mutex);
        CloseLocked();
        const TvStatus usable = m_client->PortStatus();
        if (TvFailed(usable))
            return usable;
        // False asks for an input of the peer, the side we can write to.
        if (!m_peer.empty() && !m_client->HasPeerPort(m_peer, false))
            return kTvMIDIErrNoDevice;
        auto rt = std::make_unique<TvMIDIJackPortRT>(false, kOutputRingBytes);
        const TvStatus status = m_client->AttachPort(*rt, m_ownName, m_peer);
        if (TvFailed(status))
            return status;
        m_rt = std::move(rt);
        // Matches the longDone of the new ring state, which starts at 0. An old number would make
        // QueueLong report busy for ever.
        m_sequence = 0;
        m_pacer.Reset();
    }
    // Called with the mutex released, because it is given this port and the port's send methods
    // take that mutex.
    TvMIDIOutputPacer::AfterOpen(*this, FullName(), m_client->WakeUpBurst(),
                                 m_client->IdentityWatch());
    return kTvOK;
}

TvStatus TvMIDIOutPortJACK::Close() {
    std::lock_guard lock(m_mutex);
    CloseLocked();
    return kTvOK;
}

void TvMIDIOutPortJACK::CloseLocked() {
    if (!m_rt)
        return;
    if (!m_client->DetachPort(*m_rt))
        (void)m_rt.release(); // the process callback may still hold it
    m_rt.reset();
}

// Reads m_rt, so the caller must hold the mutex.
TvStatus TvMIDIOutPortJACK::CheckSendable() const {
    if (!m_rt)
        return kTvMIDIErrNotOpen;
    const TvStatus usable = m_client->PortStatus();
    if (TvFailed(usable))
        return usable;
    // JACK drops the connection when the peer's port goes: the device was unplugged.
    if (!m_client->IsConnected(*m_rt))
        return kTvMIDIErrNoDevice;
    return kTvOK;
}

TvStatus TvMIDIOutPortJACK::SendLong(const std::uint8_t* bytes, std::uint32_t length) {
    std::unique_lock lock(m_mutex);
    if (!m_rt)
        return kTvMIDIErrNotOpen;
    if (!bytes || !length)
        return kTvMIDIErrBadArgument;
    const TvStatus sendable = CheckSendable();
    if (TvFailed(sendable))
        return sendable;
    if (length > kMaxLongMessage)
        return kTvErrOutOfMemory;
    return m_pacer.SendLong(lock, length, [&] { return QueueLong(bytes, length); });
}

TvStatus TvMIDIOutPortJACK::QueueLong(const std::uint8_t* bytes, std::uint32_t length) {
    // Busy while the previous long message is unfinished or the whole new one does not fit, so a
    // message is never queued in part.
    if (m_rt->longDone.load(std::memory_order_acquire) != m_sequence ||
        m_rt->ring.WriteSpace() < RingBytesFor(length))
        return kTvMIDIOutputBusy;
    const std::uint64_t sequence = m_sequence + 1;
    for (std::uint32_t at = 0; at < length; at += TvMIDIJackPortRT::kChunk) {
        // 2500 bytes become records of 1024, 1024 and 452. Only the last is flagged, so longDone
        // moves once the whole message has been taken from the ring.
        const std::uint32_t n = std::min(TvMIDIJackPortRT::kChunk, length - at);
        const bool last = at + n == length;
        const Record record{n, last ? TvMIDIJackPortRT::kLastOfLong : 0u, sequence};
        m_rt->ring.Write(&record, sizeof record);
        m_rt->ring.Write(bytes + at, n);
    }
    m_sequence = sequence;
    return kTvOK;
}

TvStatus TvMIDIOutPortJACK::SendShort(const std::uint8_t* bytes) {
    std::lock_guard lock(m_mutex);
    if (!m_rt)
        return kTvMIDIErrNotOpen;
    const std::uint32_t length = bytes ? TvMIDIShortMessageLength(bytes[0]) : 0;
    if (!length)
        return kTvMIDIErrBadArgument;
    const TvStatus sendable = CheckSendable();
    if (TvFailed(sendable))
        return sendable;
    // Checked for header and bytes together, so a full ring refuses the message whole.
    if (m_rt->ring.WriteSpace() < sizeof(Record) + length)
        return kTvMIDIErrNotReady;
    // Without the flag the callback leaves longDone alone, so the sequence of 0 is not used.
    const Record record{length, 0, 0};
    m_rt->ring.Write(&record, sizeof record);
    m_rt->ring.Write(bytes, length);
    return kTvOK;
}

std::uint32_t TvMIDIOutPortJACK::GetFlags() const {
    return TvMIDIPortFlagsForName(m_peer.c_str());
}
