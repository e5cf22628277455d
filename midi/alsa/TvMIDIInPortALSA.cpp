/*
 * Receives MIDI from the sequencer and hands it to one listener. Open has the shared client create
 * a port, subscribed to the named peer if there is one, and registers this object as its owner;
 * the client then calls the Deliver methods on its input thread. Opening, closing, starting and
 * stopping all take the client's delivery mutex, so none of them changes the state in the middle
 * of a delivery. A freshly opened port is stopped until Start is called.
 */
#include "midi/alsa/TvMIDIInPortALSA.h"

#include "midi/ITvMIDIInputCallback.h"
#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDINames.h"
#include "midi/TvMIDIStatus.h"
#include "midi/alsa/TvMIDIAlsaClient.h"
#include "midi/alsa/TvMIDIAlsaStatus.h"

TvMIDIInPortALSA::TvMIDIInPortALSA(std::shared_ptr<TvMIDIAlsaClient> client, std::string peer,
                                   std::string ownName)
    : m_client(std::move(client)), m_peer(std::move(peer)), m_ownName(std::move(ownName)) {}

TvMIDIInPortALSA::~TvMIDIInPortALSA() {
    (void)Close();
}

void TvMIDIInPortALSA::GetName(TvStringEx& name) const {
    TvMIDINameAssign(name, m_peer.empty() ? m_client->Name() + ":" + m_ownName : m_peer);
}

bool TvMIDIInPortALSA::IsOpen() const {
    std::lock_guard lock(m_client->DeliveryMutex());
    return m_port >= 0;
}

TvStatus TvMIDIInPortALSA::Open(ITvMIDIInputCallback* listener) {
    std::lock_guard lock(m_client->DeliveryMutex());
    if (m_port >= 0) {
        // Close locks the delivery mutex again while Open still holds it, so that mutex has to be
        // recursive.
        const TvStatus closed = Close();
        if (TvFailed(closed))
            return closed;
    }
    m_listener = listener;
    // Looked up again at every Open: a replugged device comes back under a new address.
    snd_seq_addr_t peer{};
    if (!m_peer.empty() && !m_client->FindPeerPort(m_peer, true, peer))
        return kTvMIDIErrNoDevice;
    int port = -1;
    const std::string ours = m_peer.empty() ? m_ownName : "in " + m_peer;
    const TvStatus status =
        m_client->CreatePort(true, ours, m_peer.empty() ? nullptr : &peer, port);
    if (TvFailed(status))
        return status;
    m_port = port;
    m_client->SetInputOwner(port, this);
    return kTvOK;
}

TvStatus TvMIDIInPortALSA::Close() {
    std::lock_guard lock(m_client->DeliveryMutex());
    m_stopped = true;
    if (m_port < 0)
        return kTvOK;
    // The owner is cleared while m_port still names the port. Resetting m_port afterwards makes a
    // second Close a no-op that returns kTvOK.
    m_client->SetInputOwner(m_port, nullptr);
    m_client->DeletePort(m_port);
    m_port = -1;
    m_listener = nullptr;
    return kTvOK;
}

TvStatus TvMIDIInPortALSA::Start() {
    std::lock_guard lock(m_client->DeliveryMutex());
    if (m_port < 0)
        return kTvMIDIErrNotOpen;
    m_stopped = false;
    return kTvOK;
}

TvStatus TvMIDIInPortALSA::Stop() {
    std::lock_guard lock(m_client->DeliveryMutex());
    if (m_port < 0)
        return kTvMIDIErrNotOpen;
    m_stopped = true;
    return kTvOK;
}

std::uint32_t TvMIDIInPortALSA::GetFlags() const {
    return TvMIDIPortFlagsForName(m_peer.c_str());
}

TvStatus TvMIDIInPortALSA::TranslateResult(int result) const {
    return TvMIDIAlsaTranslate(result, TvMIDIAlsaDirection::kInput);
}

void TvMIDIInPortALSA::DeliverSysEx(const std::uint8_t* bytes, std::uint32_t length) {
    // Identity replies are noted even while the port is stopped or has no listener, because they
    // end wake-up pauses on the output side.
    if (bytes && length)
        m_client->IdentityWatch().Note(m_identityTracker, bytes, length);
    if (m_listener && !m_stopped && bytes && length)
        (void)m_listener->OnSysExData(this, bytes, length);
}

// Does not consult m_stopped: Start and Stop gate only System Exclusive data. A message whose
// first byte gives a length of 0 is dropped.
void TvMIDIInPortALSA::DeliverShort(const std::uint8_t* bytes, std::uint32_t length) {
    if (!m_listener || !length || !TvMIDIShortMessageLength(bytes[0]))
        return;
    std::uint8_t packed[4];
    TvMIDIPackShort(bytes, length, packed);
    (void)m_listener->OnShortMessage(this, packed);
}

void TvMIDIInPortALSA::DeliverLost() {
    if (m_listener)
        m_listener->OnInputLost(this);
}
