#pragma once
// Input port over JACK: on Open our client registers an input port and connects the peer's
// output to it. The listener runs on the client's MIDI input thread.
#include <atomic>
#include <memory>
#include <string>

#include "midi/ITvMIDIInPort.h"
#include "midi/TvMIDIIdentityWatch.h"

class TvMIDIJackClient;
struct TvMIDIJackPortRT;

class TvMIDIInPortJACK : public ITvMIDIInPort {
public:
    // peer: the JACK port to read from ("client:port"); empty for a port of our own named
    // ownName that others connect to.
    TvMIDIInPortJACK(std::shared_ptr<TvMIDIJackClient> client, std::string peer,
                     std::string ownName = {});
    ~TvMIDIInPortJACK() override;

    void GetName(TvStringEx& name) const override;
    bool IsOpen() const override;
    TvStatus Open(ITvMIDIInputCallback* listener) override;
    TvStatus Close() override;
    TvStatus Start() override;
    TvStatus Stop() override;
    std::uint32_t GetFlags() const override;

    // One received MIDI event, on the input thread with the delivery lock held.
    void Deliver(const std::uint8_t* bytes, std::uint32_t length);
    // Events were lost at this point of the input.
    void DeliverLost();

private:
    std::shared_ptr<TvMIDIJackClient> m_client;
    std::string m_peer;
    std::string m_ownName;
    std::unique_ptr<TvMIDIJackPortRT> m_rt; // set while open
    ITvMIDIInputCallback* m_listener = nullptr;
    std::atomic<bool> m_stopped{true};
    TvMIDIIdentityWatch::Tracker m_identityTracker; // input thread only
};
