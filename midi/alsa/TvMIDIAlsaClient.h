#pragma once
// Our ALSA sequencer client, shared by an ALSA MIDI system and its ports. A reader thread
// empties the sequencer's input as fast as events come, into a queue of ours, so that a slow
// listener never makes the kernel's small input pool overrun; the MIDI input thread takes
// the queue in order and hands each event to the input port it was addressed to.
#include <alsa/asoundlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/TvMIDIIdentityWatch.h"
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
    // Identity replies on any of our input ports: they end the wake-up pause.
    TvMIDIIdentityWatch& IdentityWatch() { return m_identityWatch; }

    // Ports of other clients (not the System client's timer and announce ports) that we can
    // read from (peerReadable) or write to, in client and port order.
    std::vector<PeerPort> ListPeerPorts(bool peerReadable);
    bool FindPeerPort(const std::string& name, bool peerReadable, snd_seq_addr_t& address);

    // A port of ours; the peer, when given, is subscribed to it (input) or from it (output).
    TvStatus CreatePort(bool forInput, const std::string& name, const snd_seq_addr_t* peer,
                        int& port);
    void DeletePort(int port);
    // Routes one peer port's output into another's input, a subscription that stays after we
    // go (as a patch bay makes it).
    TvStatus Subscribe(const snd_seq_addr_t& sender, const snd_seq_addr_t& dest);
    // Whether our output port still sends to the peer: the subscription goes when the peer's
    // port does. One request to the sequencer, not a listing.
    bool IsSubscribedTo(int port, const snd_seq_addr_t& peer);

    // Input ports receive the events addressed to their sequencer port (delivery lock held).
    void SetInputOwner(int port, TvMIDIInPortALSA* owner);

    TvStatus Output(snd_seq_event_t& event, bool longMessage);

    std::recursive_mutex& DeliveryMutex() { return m_deliveryMutex; }

private:
    // One received event on its way to a listener; `lost` marks input that never arrived.
    struct Input {
        int port = -1; // our port; -1 with lost: every port
        bool sysex = false;
        bool lost = false;
        std::vector<std::uint8_t> bytes;
    };
    // Events held for the listeners beyond this are dropped (and reported as lost).
    static constexpr std::size_t kMaxQueuedBytes = 1 << 20;

    TvMIDIAlsaClient() = default;
    void RunReader();
    void ReadEvents();
    bool Decode(const snd_seq_event_t& event, Input& input);
    void Queue(Input input);
    void RunDelivery();
    void Deliver(const Input& input);

    std::atomic<snd_seq_t*> m_seq{nullptr};
    std::string m_name;
    int m_clientId = -1;
    std::atomic<bool> m_wakeUpBurst{false};
    TvMIDIIdentityWatch m_identityWatch;
    std::mutex m_seqMutex; // every call on the sequencer handle
    std::recursive_mutex m_deliveryMutex;
    std::map<int, TvMIDIInPortALSA*> m_inputs; // by our port number; delivery lock
    snd_midi_event_t* m_decoder = nullptr;     // reader thread only
    int m_wake[2] = {-1, -1};
    std::thread m_reader;

    std::mutex m_queueMutex;
    std::condition_variable m_queued;
    std::deque<Input> m_queue;
    std::size_t m_queuedBytes = 0;
    bool m_quit = false; // queue lock
    std::thread m_inputThread;
};
