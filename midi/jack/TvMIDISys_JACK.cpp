/*
 * Serves the MIDI system interface from one shared JACK client: it lists the ports of the other
 * clients and makes port objects for them, or for named ports of our own. Create opens the client
 * first and builds the system only when that succeeded. Every port made here is given the same
 * client, and goes back through the matching Release method. The registry reaches Create through
 * the factory set at the end.
 */
#include "midi/jack/TvMIDISys_JACK.h"

#include "midi/TvMIDINames.h"
#include "midi/TvMIDIStatus.h"
#include "midi/TvMIDISys.h"
#include "midi/jack/TvMIDIInPortJACK.h"
#include "midi/jack/TvMIDIJackClient.h"
#include "midi/jack/TvMIDIOutPortJACK.h"

TvStatus TvMIDISys_JACK::Create(const std::string& serverName, const std::string& clientName,
                                TvMIDISys_JACK** system) {
    if (!system)
        return kTvErrBadArgument;
    *system = nullptr;
    std::shared_ptr<TvMIDIJackClient> client;
    const TvStatus status = TvMIDIJackClient::Open(serverName, clientName, client);
    if (TvFailed(status))
        return status;
    *system = new TvMIDISys_JACK(std::move(client));
    return kTvOK;
}

TvMIDISys_JACK::TvMIDISys_JACK(std::shared_ptr<TvMIDIJackClient> client)
    : m_client(std::move(client)) {}

TvMIDISys_JACK::~TvMIDISys_JACK() {
    // Closed explicitly, because ports still alive may share the client and dropping our pointer
    // would not end it.
    m_client->Close();
}

TvStatus TvMIDISys_JACK::EnumOutputNames(TvArray<TvStringEx>& names) {
    // The names are assigned before the health is asked, so the caller gets a list even with a
    // failing status.
    TvMIDINameListAssign(names, m_client->ListPeerPorts(false));
    return m_client->Health();
}

TvStatus TvMIDISys_JACK::EnumInputNames(TvArray<TvStringEx>& names) {
    TvMIDINameListAssign(names, m_client->ListPeerPorts(true));
    return m_client->Health();
}

TvStatus TvMIDISys_JACK::Health() {
    return m_client->Health();
}

ITvMIDIOutPort* TvMIDISys_JACK::CreateOutputPort(const TvStringEx& name) {
    const std::string text = TvMIDINameText(name);
    if (!m_client->HasPeerPort(text, false))
        return nullptr;
    return new TvMIDIOutPortJACK(m_client, text);
}

ITvMIDIInPort* TvMIDISys_JACK::CreateInputPort(const TvStringEx& name) {
    const std::string text = TvMIDINameText(name);
    if (!m_client->HasPeerPort(text, true))
        return nullptr;
    return new TvMIDIInPortJACK(m_client, text);
}

void TvMIDISys_JACK::ReleaseOutputPort(ITvMIDIOutPort** port) {
    if (!port)
        return;
    delete *port;
    *port = nullptr;
}

void TvMIDISys_JACK::ReleaseInputPort(ITvMIDIInPort** port) {
    if (!port)
        return;
    delete *port;
    *port = nullptr;
}

ITvMIDIOutPort* TvMIDISys_JACK::CreateOwnOutputPort(const std::string& shortName) {
    // The empty peer selects a port of our own, which then needs a short name.
    return shortName.empty() ? nullptr : new TvMIDIOutPortJACK(m_client, {}, shortName);
}

ITvMIDIInPort* TvMIDISys_JACK::CreateOwnInputPort(const std::string& shortName) {
    return shortName.empty() ? nullptr : new TvMIDIInPortJACK(m_client, {}, shortName);
}

void TvMIDISys_JACK::SetWakeUpBurst(bool on) {
    m_client->SetWakeUpBurst(on);
}

std::string TvMIDISys_JACK::ClientName() const {
    return m_client->Name();
}

void TvMIDISysInstallJACK(const std::string& serverName) {
    // The server name is captured by value, since the factory runs after this call has returned.
    TvMIDISysSetFactory(kTvMIDISysJACK, [serverName](ITvMIDISys** system) {
        TvMIDISys_JACK* made = nullptr;
        const TvStatus status = TvMIDISys_JACK::Create(serverName, kTvMIDIJackClientName, &made);
        // made stays null when Create fails, and the caller gets that null with the status.
        if (made)
            made->SetWakeUpBurst(true);
        *system = made;
        return status;
    });
}
