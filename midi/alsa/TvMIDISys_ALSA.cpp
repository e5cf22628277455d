/*
 * Ties one sequencer client to the lists and ports the program asks for. Create opens the client,
 * and each port made here shares ownership of it. Port creation only checks that the name exists;
 * the port looks up the address itself when opened. Callers give ports back through the Release
 * methods, which delete them.
 */
#include "midi/alsa/TvMIDISys_ALSA.h"

#include "midi/TvMIDINames.h"
#include "midi/TvMIDIStatus.h"
#include "midi/TvMIDISys.h"
#include "midi/alsa/TvMIDIAlsaClient.h"
#include "midi/alsa/TvMIDIInPortALSA.h"
#include "midi/alsa/TvMIDIOutPortALSA.h"

// The result is set to null before the client is opened, so a failure leaves the caller with null
// and a status.
TvStatus TvMIDISys_ALSA::Create(const std::string& clientName, TvMIDISys_ALSA** system) {
    if (!system)
        return kTvErrBadArgument;
    *system = nullptr;
    std::shared_ptr<TvMIDIAlsaClient> client;
    const TvStatus status = TvMIDIAlsaClient::Open(clientName, client);
    if (TvFailed(status))
        return status;
    *system = new TvMIDISys_ALSA(std::move(client));
    return kTvOK;
}

TvMIDISys_ALSA::TvMIDISys_ALSA(std::shared_ptr<TvMIDIAlsaClient> client)
    : m_client(std::move(client)) {}

TvMIDISys_ALSA::~TvMIDISys_ALSA() {
    // Closed explicitly because ports that are still around hold references: dropping ours would
    // not end the client. Those ports keep a valid but closed client object.
    m_client->Close();
}

TvStatus TvMIDISys_ALSA::Names(TvArray<TvStringEx>& names, bool peerReadable) {
    std::vector<std::string> texts;
    for (const auto& port : m_client->ListPeerPorts(peerReadable))
        texts.push_back(port.name);
    TvMIDINameListAssign(names, texts);
    // Checked after listing, so that an empty list from a client that is no longer alive is not
    // taken for a machine without ports.
    return m_client->IsAlive() ? kTvOK : kTvMIDIErrGeneral;
}

TvStatus TvMIDISys_ALSA::EnumOutputNames(TvArray<TvStringEx>& names) {
    return Names(names, false);
}

TvStatus TvMIDISys_ALSA::EnumInputNames(TvArray<TvStringEx>& names) {
    return Names(names, true);
}

TvStatus TvMIDISys_ALSA::ConnectPorts(const std::string& from, const std::string& to) {
    snd_seq_addr_t sender{}, dest{};
    // The sender must be readable and the destination writable, so swapping two one-way ports
    // gives kTvMIDIErrNoDevice.
    if (!m_client->FindPeerPort(from, true, sender) || !m_client->FindPeerPort(to, false, dest))
        return kTvMIDIErrNoDevice;
    return m_client->Subscribe(sender, dest);
}

ITvMIDIOutPort* TvMIDISys_ALSA::CreateOutputPort(const TvStringEx& name) {
    const std::string text = TvMIDINameText(name);
    snd_seq_addr_t address{};
    // The address found is discarded; the lookup only lets an unknown name yield null instead of a
    // port that cannot open.
    if (!m_client->FindPeerPort(text, false, address))
        return nullptr;
    return new TvMIDIOutPortALSA(m_client, text);
}

ITvMIDIInPort* TvMIDISys_ALSA::CreateInputPort(const TvStringEx& name) {
    const std::string text = TvMIDINameText(name);
    snd_seq_addr_t address{};
    if (!m_client->FindPeerPort(text, true, address))
        return nullptr;
    return new TvMIDIInPortALSA(m_client, text);
}

// Accepts a null argument and a pointer to null. Deleting the port also closes it, and the
// caller's pointer is cleared so that a second release does nothing.
void TvMIDISys_ALSA::ReleaseOutputPort(ITvMIDIOutPort** port) {
    if (!port)
        return;
    delete *port;
    *port = nullptr;
}

void TvMIDISys_ALSA::ReleaseInputPort(ITvMIDIInPort** port) {
    if (!port)
        return;
    delete *port;
    *port = nullptr;
}

ITvMIDIOutPort* TvMIDISys_ALSA::CreateOwnOutputPort(const std::string& name) {
    // An empty peer is what marks a port as our own, so the name is the only thing left to
    // identify it and may not be empty.
    return name.empty() ? nullptr : new TvMIDIOutPortALSA(m_client, {}, name);
}

ITvMIDIInPort* TvMIDISys_ALSA::CreateOwnInputPort(const std::string& name) {
    return name.empty() ? nullptr : new TvMIDIInPortALSA(m_client, {}, name);
}

std::string TvMIDISys_ALSA::ClientName() const {
    return m_client->Name();
}

void TvMIDISys_ALSA::SetWakeUpBurst(bool on) {
    m_client->SetWakeUpBurst(on);
}

TvMIDIIdentityWatch& TvMIDISys_ALSA::IdentityWatch() {
    return m_client->IdentityWatch();
}

// The factory turns the wake-up burst on before handing the system over, so it applies from the
// first port opened. On failure it stores null and returns the status of Create.
void TvMIDISysInstallALSA() {
    TvMIDISysSetFactory(kTvMIDISysALSA, [](ITvMIDISys** system) {
        TvMIDISys_ALSA* made = nullptr;
        const TvStatus status = TvMIDISys_ALSA::Create(kTvMIDIAlsaClientName, &made);
        if (made)
            made->SetWakeUpBurst(true);
        *system = made;
        return status;
    });
}
