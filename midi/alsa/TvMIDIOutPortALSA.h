#pragma once
// Output port over the ALSA sequencer: on Open our client creates a port and subscribes the
// peer's port to it; events go out directly (not queued). The peer is looked up once per Open;
// a send checks only that the subscription still stands (an unplugged device's client goes
// away, and its subscription with it).
//
// Busy: long messages are paced (TvMIDIOutputPacer); SendLong also answers kTvMIDIOutputBusy
// while the sequencer's output pool is full.
#include <memory>
#include <mutex>
#include <string>

#include <alsa/asoundlib.h>

#include "midi/ITvMIDIOutPort.h"
#include "midi/TvMIDIOutputPacer.h"

class TvMIDIAlsaClient;

class TvMIDIOutPortALSA : public ITvMIDIOutPort {
public:
    // peer: "client name:port name" to write to; empty for a port of our own named ownName.
    TvMIDIOutPortALSA(std::shared_ptr<TvMIDIAlsaClient> client, std::string peer,
                      std::string ownName = {});
    ~TvMIDIOutPortALSA() override;

    void GetName(TvStringEx& name) const override;
    bool IsOpen() const override;
    TvStatus Open() override;
    TvStatus Close() override;
    TvStatus SendLong(const std::uint8_t* bytes, std::uint32_t length) override;
    TvStatus SendShort(const std::uint8_t* bytes) override;
    std::uint32_t GetFlags() const override;
    TvStatus TranslateResult(int result) const;

private:
    std::string FullName() const;
    void CloseLocked();
    TvStatus CheckSendable() const;
    void Address(snd_seq_event_t& event) const;

    std::shared_ptr<TvMIDIAlsaClient> m_client;
    std::string m_peer;
    std::string m_ownName;
    mutable std::mutex m_mutex;
    int m_port = -1;                // our sequencer port while open
    snd_seq_addr_t m_peerAddress{}; // found at Open
    snd_midi_event_t* m_encoder = nullptr;
    TvMIDIOutputPacer m_pacer;
};
