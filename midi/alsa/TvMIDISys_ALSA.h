#pragma once
// MIDI system over the ALSA sequencer, the default for users: one sequencer client; the port
// lists are the other clients' ports by their "client name:port name" names.
#include <memory>
#include <string>

#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIMessage.h"

class TvMIDIAlsaClient;
class TvMIDIIdentityWatch;

// The program's sequencer client name.
inline constexpr const char* kTvMIDIAlsaClientName = kTvMIDIProgramClientName;

class TvMIDISys_ALSA : public ITvMIDISys {
public:
    // kTvMIDIErrGeneral when the machine has no sequencer.
    static TvStatus Create(const std::string& clientName, TvMIDISys_ALSA** system);
    ~TvMIDISys_ALSA() override;

    TvStatus EnumOutputNames(TvArray<TvStringEx>& names) override;
    ITvMIDIOutPort* CreateOutputPort(const TvStringEx& name) override;
    void ReleaseOutputPort(ITvMIDIOutPort** port) override;
    TvStatus EnumInputNames(TvArray<TvStringEx>& names) override;
    ITvMIDIInPort* CreateInputPort(const TvStringEx& name) override;
    void ReleaseInputPort(ITvMIDIInPort** port) override;

    // Ports of our own client that other clients subscribe to (a device simulator, tests).
    ITvMIDIOutPort* CreateOwnOutputPort(const std::string& name);
    ITvMIDIInPort* CreateOwnInputPort(const std::string& name);
    std::string ClientName() const;
    // Routes the output of port `from` into the input of port `to` (both of other clients, by
    // their "client name:port name"), as a patch bay does; the route stays when this system
    // goes. kTvMIDIErrNoDevice when either port is missing.
    TvStatus ConnectPorts(const std::string& from, const std::string& to);
    // The program's systems (made by the registry) wake "QST" ports at Open with a burst of
    // identity requests; systems made directly (tests, tools) do not unless asked.
    void SetWakeUpBurst(bool on);
    // The identity replies this system's input ports receive; a raw MIDI input port given it
    // adds those it receives, so that they end this system's wake-up pauses too.
    TvMIDIIdentityWatch& IdentityWatch();

private:
    explicit TvMIDISys_ALSA(std::shared_ptr<TvMIDIAlsaClient> client);
    TvStatus Names(TvArray<TvStringEx>& names, bool peerReadable);

    std::shared_ptr<TvMIDIAlsaClient> m_client;
};

// Lets the registry make kTvMIDISysALSA systems.
void TvMIDISysInstallALSA();
