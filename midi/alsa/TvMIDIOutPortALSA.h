#pragma once
// Output port over the ALSA sequencer: on Open our client creates a port and subscribes the
// peer's port to it; events go out directly (not queued).
//
// Busy: SendLong answers kTvMIDIOutputBusy while another sender's long message is within its
// wire time ((length + 2) / 3 * 2 ms from its send) and when the sequencer's output pool is
// full. SendLong waits out its own wire time before it returns, so the device is never flooded.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <alsa/asoundlib.h>

#include "midi/ITvMIDIOutPort.h"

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
    void CloseLocked();
    TvStatus CheckSendable();
    void Address(snd_seq_event_t& event) const;

    std::shared_ptr<TvMIDIAlsaClient> m_client;
    std::string m_peer;
    std::string m_ownName;
    mutable std::mutex m_mutex;
    int m_port = -1; // our sequencer port while open
    snd_midi_event_t* m_encoder = nullptr;
    std::chrono::steady_clock::time_point m_wireFreeAt{};
};
