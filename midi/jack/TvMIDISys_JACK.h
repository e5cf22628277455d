#pragma once
// MIDI system over JACK, for users whose MIDI runs through JACK or PipeWire: one JACK client;
// the port lists are the MIDI ports of the other clients, by their "client:port" names.
#include <memory>
#include <string>

#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIMessage.h"

class TvMIDIJackClient;

// The program's JACK client name.
inline constexpr const char* kTvMIDIJackClientName = kTvMIDIProgramClientName;

class TvMIDISys_JACK : public ITvMIDISys {
public:
    // Joins a running server (empty name: the default one); never starts a server, so without
    // one this fails at once with kTvMIDIErrGeneral.
    static TvStatus Create(const std::string& serverName, const std::string& clientName,
                           TvMIDISys_JACK** system);
    ~TvMIDISys_JACK() override;

    TvStatus EnumOutputNames(TvArray<TvStringEx>& names) override;
    ITvMIDIOutPort* CreateOutputPort(const TvStringEx& name) override;
    void ReleaseOutputPort(ITvMIDIOutPort** port) override;
    TvStatus EnumInputNames(TvArray<TvStringEx>& names) override;
    ITvMIDIInPort* CreateInputPort(const TvStringEx& name) override;
    void ReleaseInputPort(ITvMIDIInPort** port) override;
    TvStatus Health() override;

    // Ports of our own client that other clients connect to (a device simulator, test peers):
    // Open registers "<client>:<shortName>" and connects nothing.
    ITvMIDIOutPort* CreateOwnOutputPort(const std::string& shortName);
    ITvMIDIInPort* CreateOwnInputPort(const std::string& shortName);

    // The program's systems (made by the registry) wake "QST" ports at Open with a burst of
    // identity requests; systems made directly (tests, tools) do not unless asked.
    void SetWakeUpBurst(bool on);

    // The client's name as the server knows it (it may add a suffix to make it unique).
    std::string ClientName() const;

private:
    explicit TvMIDISys_JACK(std::shared_ptr<TvMIDIJackClient> client);

    std::shared_ptr<TvMIDIJackClient> m_client;
};

// Lets the registry make kTvMIDISysJACK systems on that server (empty: the default server).
void TvMIDISysInstallJACK(const std::string& serverName = {});
