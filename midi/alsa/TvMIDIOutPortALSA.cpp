/*
 * Sends MIDI through a sequencer port that belongs to the shared client. Open creates the port,
 * subscribes a named peer to it and lets the pacer do its work after opening. Each send then
 * checks under m_mutex that the port is open and the subscription stands, builds one event and
 * passes it to the client. Long messages go through the pacer, short ones through the ALSA
 * encoder.
 */
#include "midi/alsa/TvMIDIOutPortALSA.h"

#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDINames.h"
#include "midi/TvMIDIStatus.h"
#include "midi/alsa/TvMIDIAlsaClient.h"
#include "midi/alsa/TvMIDIAlsaStatus.h"

TvMIDIOutPortALSA::TvMIDIOutPortALSA(std::shared_ptr<TvMIDIAlsaClient> client, std::string peer,
                                     std::string ownName)
    : m_client(std::move(client)), m_peer(std::move(peer)), m_ownName(std::move(ownName)) {}

// The encoder outlives Close so that a reopened port can use it again; it is freed only here.
TvMIDIOutPortALSA::~TvMIDIOutPortALSA() {
    (void)Close();
    if (m_encoder)
        snd_midi_event_free(m_encoder);
}

std::string TvMIDIOutPortALSA::FullName() const {
    return m_peer.empty() ? m_client->Name() + ":" + m_ownName : m_peer;
}

void TvMIDIOutPortALSA::GetName(TvStringEx& name) const {
    TvMIDINameAssign(name, FullName());
}

bool TvMIDIOutPortALSA::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_port >= 0;
}

TvStatus TvMIDIOutPortALSA::Open() {
    {
        std::lock_guard lock(m_mutex);
        // The old port goes before anything can fail, so an Open that returns an error leaves the
        // port closed, even if it was open before.
        CloseLocked();
        if (!m_encoder && snd_midi_event_new(16, &m_encoder) < 0)
            return kTvMIDIErrNoMemory;
        // Looked up again at every Open: a replugged device comes back under a new address.
        snd_seq_addr_t peer{};
        if (!m_peer.empty() && !m_client->FindPeerPort(m_peer, false, peer))
            return kTvMIDIErrNoDevice;
        int port = -1;
        // With a peer "Synth:MIDI 1" our port is called "out Synth:MIDI 1"; without one it carries
        // m_ownName and gets no subscription here.
        const std::string ours = m_peer.empty() ? m_ownName : "out " + m_peer;
        const TvStatus status =
            m_client->CreatePort(false, ours, m_peer.empty() ? nullptr : &peer, port);
        if (TvFailed(status))
            return status;
        m_port = port;
        m_peerAddress = peer;
        m_pacer.Reset();
    }
    // Runs after the block above has released m_mutex. The pacer receives this port, and a send or
    // IsOpen call from there would lock the non-recursive mutex a second time.
    TvMIDIOutputPacer::AfterOpen(*this, FullName(), m_client->WakeUpBurst(),
                                 m_client->IdentityWatch());
    return kTvOK;
}

TvStatus TvMIDIOutPortALSA::Close() {
    std::lock_guard lock(m_mutex);
    CloseLocked();
    return kTvOK;
}

void TvMIDIOutPortALSA::CloseLocked() {
    if (m_port < 0)
        return;
    m_client->DeletePort(m_port);
    m_port = -1;
}

// Needs m_mutex held. A port of our own has no peer to lose, so it counts as sendable even when
// nobody has subscribed.
TvStatus TvMIDIOutPortALSA::CheckSendable() const {
    if (m_port < 0)
        return kTvMIDIErrNotOpen;
    if (!m_peer.empty() && !m_client->IsSubscribedTo(m_port, m_peerAddress))
        return kTvMIDIErrNoDevice;
    return kTvOK;
}

// Addressing the subscribers rather than a fixed port serves both kinds: a named peer was
// subscribed at Open, and a port of our own reaches whoever has subscribed. Direct means the event
// bypasses the sequencer queues.
void TvMIDIOutPortALSA::Address(snd_seq_event_t& event) const {
    snd_seq_ev_set_source(&event, m_port);
    snd_seq_ev_set_subs(&event);
    snd_seq_ev_set_direct(&event);
}

TvStatus TvMIDIOutPortALSA::SendLong(const std::uint8_t* bytes, std::uint32_t length) {
    std::unique_lock lock(m_mutex);
    if (m_port < 0)
        return kTvMIDIErrNotOpen;
    if (!bytes || !length)
        return kTvMIDIErrBadArgument;
    const TvStatus sendable = CheckSendable();
    if (TvFailed(sendable))
        return sendable;
    return m_pacer.SendLong(lock, length, [&] {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        Address(event);
        // The event stores only the pointer and the length, so the bytes must stay valid until the
        // client has output it. The cast is needed because the event's pointer field is not const.
        snd_seq_ev_set_sysex(&event, length, const_cast<std::uint8_t*>(bytes));
        return m_client->Output(event, true);
    });
}

TvStatus TvMIDIOutPortALSA::SendShort(const std::uint8_t* bytes) {
    std::lock_guard lock(m_mutex);
    if (m_port < 0)
        return kTvMIDIErrNotOpen;
    const std::uint32_t length = bytes ? TvMIDIShortMessageLength(bytes[0]) : 0;
    if (!length)
        return kTvMIDIErrBadArgument;
    const TvStatus sendable = CheckSendable();
    if (TvFailed(sendable))
        return sendable;
    snd_seq_event_t event;
    snd_seq_ev_clear(&event);
    // Drops running status or a partial message left from an earlier call, so each short message
    // is encoded on its own.
    snd_midi_event_reset_encode(m_encoder);
    (void)snd_midi_event_encode(m_encoder, bytes, length, &event);
    // The encoder leaves this type when the bytes did not complete an event.
    if (event.type == SND_SEQ_EVENT_NONE)
        return kTvMIDIErrBadArgument;
    Address(event);
    return m_client->Output(event, false);
}

std::uint32_t TvMIDIOutPortALSA::GetFlags() const {
    return TvMIDIPortFlagsForName(m_peer.c_str());
}

TvStatus TvMIDIOutPortALSA::TranslateResult(int result) const {
    return TvMIDIAlsaTranslate(result, TvMIDIAlsaDirection::kOutput);
}
