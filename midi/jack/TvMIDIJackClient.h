#pragma once
// Our JACK client, shared by a JACK MIDI system and its ports. The process callback only moves
// bytes between the JACK buffers and lock-free rings, one ring per opened port; the client's
// own MIDI input thread drains the input rings and calls the listeners, which may block.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>
#include <semaphore.h>

#include "midi/TvMIDIIdentityWatch.h"
#include "midi/TvMIDIStatus.h"
#include "midi/jack/TvMIDIByteRing.h"
#include "midi/jack/TvMIDIJackRequests.h"
#include "support/TvStatus.h"

class TvMIDIInPortJACK;

// The part of an opened port that the process callback sees.
struct TvMIDIJackPortRT {
    // Output records: one MIDI event each. A long message longer than a chunk becomes several
    // records; the last one carries kLastOfLong and completes the long message `sequence`.
    struct OutRecord {
        std::uint32_t length;
        std::uint32_t flags;
        std::uint64_t sequence;
    };
    static constexpr std::uint32_t kLastOfLong = 1;
    static constexpr std::uint32_t kChunk = 1024;

    // Input records: a 32-bit length, then the event; length 0 marks events lost at that point.
    TvMIDIJackPortRT(bool input, std::size_t ringBytes) : isInput(input), ring(ringBytes) {}

    const bool isInput;
    jack_port_t* port = nullptr;
    TvMIDIByteRing ring; // input: callback writes, input thread reads; output: the reverse
    TvMIDIInPortJACK* owner = nullptr;      // input ports: who delivers to the listener
    std::uint8_t scratch[kChunk];           // output: one event on its way to JACK
    std::atomic<std::uint64_t> longDone{0}; // output: sequence of the last long message sent
    std::atomic<std::uint32_t> dropped{0};  // input: events lost to a full ring
    bool lostPending = false; // input, process callback only: a loss not yet in the ring
};

class TvMIDIJackClient : public std::enable_shared_from_this<TvMIDIJackClient> {
public:
    // Without a cycle of the server for this long, it is taken for frozen (while it stays so).
    static constexpr std::chrono::milliseconds kStallLimit{2000};

    // Connects to a running server (never starts one); kTvMIDIErrGeneral when none answers,
    // kTvMIDIErrServerNotResponding when one does not answer in time. An empty server name
    // means the default server.
    static TvStatus Open(const std::string& serverName, const std::string& clientName,
                         std::shared_ptr<TvMIDIJackClient>& client);
    ~TvMIDIJackClient();
    TvMIDIJackClient(const TvMIDIJackClient&) = delete;
    TvMIDIJackClient& operator=(const TvMIDIJackClient&) = delete;

    // Stops the input thread and leaves the server; ports then fail with kTvMIDIErrNoDevice.
    // A frozen server is not asked to let go: the client is abandoned (kept for good), since
    // the server's thread in this process may still call it when the server comes back.
    void Close();
    // kTvOK while the server answers; kTvMIDIErrServerGone once it went away (or dropped us),
    // kTvMIDIErrServerNotResponding while it runs no cycles or since a request went
    // unanswered; kTvMIDIErrGeneral once closed.
    TvStatus Health();
    bool IsAlive() { return Health() == kTvOK; }
    // What a port of this client reports when it cannot work: the server's state, or
    // kTvMIDIErrNoDevice once the client is closed. kTvOK while it can.
    TvStatus PortStatus() {
        const TvStatus health = Health();
        return health == kTvMIDIErrGeneral ? kTvMIDIErrNoDevice : health;
    }
    void SetWakeUpBurst(bool on) { m_wakeUpBurst = on; }
    bool WakeUpBurst() const { return m_wakeUpBurst; }
    // Identity replies on any of our input ports: they end the wake-up pause.
    TvMIDIIdentityWatch& IdentityWatch() { return m_identityWatch; }
    std::string Name() const;

    // MIDI ports of other clients that we can read from (peerOutputs) or write to, in the
    // server's order.
    std::vector<std::string> ListPeerPorts(bool peerOutputs);
    bool HasPeerPort(const std::string& name, bool peerOutput);

    // Registers a JACK port for rt (shortName, or a numbered one when empty), connects it to
    // the peer port when one is named, and hands it to the process callback.
    TvStatus AttachPort(TvMIDIJackPortRT& rt, const std::string& shortName,
                        const std::string& peer);
    // Takes the port away from the callback and unregisters it. False when the callback could
    // not be seen to let go of it: rt must then be leaked, not freed.
    bool DetachPort(TvMIDIJackPortRT& rt);
    bool IsConnected(const TvMIDIJackPortRT& rt);

    // Held while a listener runs and while input ports change state.
    std::recursive_mutex& DeliveryMutex() { return m_deliveryMutex; }

private:
    static constexpr std::size_t kMaxPorts = 64;
    // Input ports take the first half of the slots and output ports the second, so the input
    // thread never looks at an output port, which may be freed while it drains.
    static constexpr std::size_t kInputSlots = kMaxPorts / 2;

    TvMIDIJackClient() = default;
    bool Stalled();
    static int ProcessCallback(jack_nframes_t frames, void* self);
    static void ShutdownCallback(void* self);
    void Process(jack_nframes_t frames);
    void ReceiveInto(TvMIDIJackPortRT& rt, void* buffer, bool& received);
    void SendFrom(TvMIDIJackPortRT& rt, void* buffer);
    bool WaitUntilConnected(jack_port_t* port);
    bool WaitForCallbackToLetGo();
    void RunInputThread();
    void DrainInput(std::size_t slot, std::vector<std::uint8_t>& scratch);

    std::unique_ptr<TvMIDIJackRequests> m_requests;
    std::atomic<jack_client_t*> m_client{nullptr}; // null once closed
    std::string m_name;
    std::mutex m_clientMutex; // JACK calls from our threads, slot allocation
    std::array<std::atomic<TvMIDIJackPortRT*>, kMaxPorts> m_slots{};
    std::atomic<std::uint64_t> m_cyclesStarted{0};
    std::atomic<std::uint64_t> m_cyclesEnded{0};
    std::mutex m_heartbeatMutex;
    std::uint64_t m_cyclesSeen = 0;                      // heartbeat lock
    std::chrono::steady_clock::time_point m_cycleSeenAt; // heartbeat lock
    std::atomic<bool> m_serverGone{false};
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_wakeUpBurst{false};
    TvMIDIIdentityWatch m_identityWatch;
    std::uint32_t m_portNumber = 0;
    std::recursive_mutex m_deliveryMutex;
    sem_t m_inputReady;
    bool m_semaphoreMade = false;
    std::thread m_inputThread;
};
