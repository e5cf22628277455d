#pragma once
// Input port over the ALSA sequencer: on Open our client creates a port and subscribes it to
// the peer's port. The listener runs on the client's input thread.
#include <atomic>
#include <memory>
#include <string>

#include "midi/ITvMIDIInPort.h"
#include "midi/TvMIDIIdentityWatch.h"

class TvMIDIAlsaClient;

class TvMIDIInPortALSA : public ITvMIDIInPort {
public:
    // peer: "client name:port name" to read from; empty for a port of our own named ownName
    // that others subscribe to.
    TvMIDIInPortALSA(std::shared_ptr<TvMIDIAlsaClient> client, std::string peer,
                     std::string ownName = {});
    ~TvMIDIInPortALSA() override;

    void GetName(TvStringEx& name) const override;
    bool IsOpen() const override;
    TvStatus Open(ITvMIDIInputCallback* listener) override;
    TvStatus Close() override;
    TvStatus Start() override;
    TvStatus Stop() override;
    std::uint32_t GetFlags() const override;
    TvStatus TranslateResult(int result) const;

    // On the input thread with the delivery lock held. A long message may come in several
    // System Exclusive events; the listener reassembles.
    void DeliverSysEx(const std::uint8_t* bytes, std::uint32_t length);
    void DeliverShort(const std::uint8_t* bytes, std::uint32_t length);
    void DeliverLost();

private:
    std::shared_ptr<TvMIDIAlsaClient> m_client;
    std::string m_peer;
    std::string m_ownName;
    int m_port = -1; // our sequencer port while open
    ITvMIDIInputCallback* m_listener = nullptr;
    std::atomic<bool> m_stopped{true};
    TvMIDIIdentityWatch::Tracker m_identityTracker; // input thread only
};
