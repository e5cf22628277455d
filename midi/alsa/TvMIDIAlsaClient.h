#pragma once
// Our ALSA sequencer client, shared by an ALSA MIDI system and its ports. One input thread
// polls the sequencer and hands each event to the input port it was addressed to.
#include <alsa/asoundlib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TvStatus.h"

class TvMIDIInPortALSA;

class TvMIDIAlsaClient {
public:
    struct PeerPort {
        std::string name; // "client name:port name"
        snd_seq_addr_t address;
    };

    // kTvMIDIErrGeneral when there is no sequencer (no sound support in the kernel).
    static TvStatus Open(const std::string& clientName, std::shared_ptr<TvMIDIAlsaClient>& client);
    ~TvMIDIAlsaClient();
    TvMIDIAlsaClient(const TvMIDIAlsaClient&) = delete;
    TvMIDIAlsaClient& operator=(const TvMIDIAlsaClient&) = delete;

    void Close();
    bool IsAlive() const { return m_seq != nullptr; }
    std::string Name() const { return m_name; }
    void SetWakeUpBurst(bool on) { m_wakeUpBurst = on; }
    bool WakeUpBurst() const { return m_wakeUpBurst; }

    // Ports of other clients (not the System client's timer and announce ports) that we can
    // read from (peerReadable) or write to, in client and port order.
    std::vector<PeerPort> ListPeerPorts(bool peerReadable);
    bool FindPeerPort(const std::string& name, bool peerReadable, snd_seq_addr_t& address);

    // A port of ours; the peer, when given, is subscribed to it (input) or from it (output).
    TvStatus CreatePort(bool forInput, const std::string& name, const snd_seq_addr_t* peer,
                        int& port);
    void DeletePort(int port);
    // Whether our output port still sends to the peer: the subscription goes when the peer's
    // port does. One request to the sequencer, not a listing.
    bool IsSubscribedTo(int port, const snd_seq_addr_t& peer);

    // Input ports receive the events addressed to their sequencer port (delivery lock held).
    void SetInputOwner(int port, TvMIDIInPortALSA* owner);

    TvStatus Output(snd_seq_event_t& event, bool longMessage);

    std::recursive_mutex& DeliveryMutex() { return m_deliveryMutex; }

private:
    TvMIDIAlsaClient() = default;
    void RunInputThread();
    void DrainEvents();
    void Dispatch(const snd_seq_event_t& event);

    std::atomic<snd_seq_t*> m_seq{nullptr};
    std::string m_name;
    int m_clientId = -1;
    std::atomic<bool> m_wakeUpBurst{false};
    std::mutex m_seqMutex; // every call on the sequencer handle
    std::recursive_mutex m_deliveryMutex;
    std::map<int, TvMIDIInPortALSA*> m_inputs; // by our port number; delivery lock
    snd_midi_event_t* m_decoder = nullptr;     // input thread only
    int m_wake[2] = {-1, -1};
    std::thread m_inputThread;
};
