#pragma once
// Shared state of a loopback MIDI system: the named port pairs, their test knobs and the MIDI
// input thread that delivers queued input to the listeners. Ports hold it by shared pointer,
// so a port that outlives its system only reports that its device is gone.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/TvMIDIIdentityWatch.h"
#include "support/TvStatus.h"

class TvMIDIInPortLoopback;

// Receives each message the program sends on a pair's output port, on the sender's thread.
// Calls for one pair never overlap. It may inject replies (they are queued).
using TvMIDILoopbackPeer = std::function<void(const std::uint8_t* bytes, std::uint32_t length)>;

struct TvMIDILoopbackPair {
    std::string name;
    bool removed = false;
    bool busy = false;
    std::uint32_t chunkSize = 0; // 0: each message in one piece
    std::uint32_t delayMs = 0;
    TvMIDILoopbackPeer peer;                   // empty: output loops back into the pair's input
    std::recursive_mutex peerMutex;            // recursive: a peer may change its own pair
    std::vector<TvMIDIInPortLoopback*> inputs; // open input ports of the pair
};

class TvMIDILoopbackCore {
public:
    TvMIDILoopbackCore();
    ~TvMIDILoopbackCore();
    TvMIDILoopbackCore(const TvMIDILoopbackCore&) = delete;
    TvMIDILoopbackCore& operator=(const TvMIDILoopbackCore&) = delete;

    // Starts the input thread, which holds self until Shutdown.
    void Start(const std::shared_ptr<TvMIDILoopbackCore>& self);
    // Stops the input thread and removes every pair.
    void Shutdown();

    // Whether output ports send the wake-up burst at Open (TvMIDISendWakeUpBurst).
    void SetWakeUpBurst(bool on) { m_wakeUpBurst = on; }
    bool WakeUpBurst() const { return m_wakeUpBurst; }
    // Identity replies on any of the system's input ports: they end the wake-up pause.
    TvMIDIIdentityWatch& IdentityWatch() { return m_identityWatch; }

    TvStatus AddPair(const std::string& name);
    TvStatus RemovePair(const std::string& name);
    std::vector<std::string> PairNames();
    std::shared_ptr<TvMIDILoopbackPair> FindPair(const std::string& name);

    TvStatus SetBusy(const std::string& name, bool busy);
    TvStatus SetChunkSize(const std::string& name, std::uint32_t bytes);
    TvStatus SetDelay(const std::string& name, std::uint32_t ms);
    TvStatus SetPeer(const std::string& name, TvMIDILoopbackPeer peer);
    TvStatus Inject(const std::string& name, const std::uint8_t* bytes, std::uint32_t length);
    // Waits until no input is queued or being delivered; false on timeout.
    bool WaitIdle(std::uint32_t timeoutMs);

    // Port side.
    std::shared_ptr<TvMIDILoopbackPair> AttachInput(const std::string& name,
                                                    TvMIDIInPortLoopback* port);
    void DetachInput(const std::shared_ptr<TvMIDILoopbackPair>& pair, TvMIDIInPortLoopback* port);
    TvStatus Send(const std::shared_ptr<TvMIDILoopbackPair>& pair, const std::uint8_t* bytes,
                  std::uint32_t length, bool isLong);
    // Held while a listener runs; port state changes take it so that a closed or stopped
    // port gets nothing afterwards. Recursive: listeners may call their port.
    std::recursive_mutex& DeliveryMutex() { return m_deliveryMutex; }

private:
    struct Item {
        std::shared_ptr<TvMIDILoopbackPair> pair;
        std::vector<std::uint8_t> bytes;
        std::chrono::steady_clock::time_point due;
    };

    void Queue(const std::shared_ptr<TvMIDILoopbackPair>& pair, const std::uint8_t* bytes,
               std::uint32_t length);
    void QueueLocked(const std::shared_ptr<TvMIDILoopbackPair>& pair, const std::uint8_t* bytes,
                     std::uint32_t length);
    void Run();
    void Deliver(const Item& item);
    template <class F>
    void ForEachInput(const std::shared_ptr<TvMIDILoopbackPair>& pair, F deliver);
    template <class F> TvStatus WithPair(const std::string& name, F change);

    std::recursive_mutex m_deliveryMutex;
    std::mutex m_mutex; // pairs, knobs, queue
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<std::string, std::shared_ptr<TvMIDILoopbackPair>> m_pairs;
    std::vector<std::string> m_order; // pair names in the order they were added
    std::deque<Item> m_queue;
    bool m_delivering = false;
    bool m_quit = false;
    std::atomic<bool> m_wakeUpBurst{false};
    TvMIDIIdentityWatch m_identityWatch;
    std::thread m_thread;
};
