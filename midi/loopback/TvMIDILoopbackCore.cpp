/*
 * Carries MIDI bytes from senders to the open input ports of named pairs. Send hands a message to
 * the pair's peer on the caller's thread or, without a peer, queues it as input, as Inject does.
 * The input thread in Run takes queued items in order once they are due, and Deliver splits them
 * into messages for the ports. m_mutex guards pairs and queue and is never held while a peer or
 * listener runs. Where locks nest, a peer lock or the delivery lock is taken before m_mutex.
 */
#include "midi/loopback/TvMIDILoopbackCore.h"

#include <algorithm>

#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDIStatus.h"
#include "midi/loopback/TvMIDIInPortLoopback.h"

TvMIDILoopbackCore::TvMIDILoopbackCore() = default;

// self must be the pointer that owns this core. While the thread runs, its copy keeps the
// destructor from being reached, so the owner has to call Shutdown to end both.
void TvMIDILoopbackCore::Start(const std::shared_ptr<TvMIDILoopbackCore>& self) {
    // The thread keeps the core alive, so that shutting it down from a listener is safe.
    m_thread = std::thread([self] { self->Run(); });
}

TvMIDILoopbackCore::~TvMIDILoopbackCore() {
    Shutdown();
}

void TvMIDILoopbackCore::Shutdown() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        for (auto& [name, pair] : m_pairs) {
            // Ports may still hold the pair by shared pointer; this mark makes their later sends
            // fail with no device.
            pair->removed = true;
            pair->inputs.clear();
        }
        m_pairs.clear();
        m_order.clear();
        m_queue.clear();
    }
    // Wakes the input thread and WaitIdle callers so both see m_quit. The join below comes after
    // m_mutex is released, because Run needs that lock to leave its loop.
    m_wake.notify_all();
    m_idle.notify_all();
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // a listener destroyed its own system: the loop ends on return
    else
        m_thread.join();
}

TvStatus TvMIDILoopbackCore::AddPair(const std::string& name) {
    if (name.empty())
        return kTvMIDIErrBadArgument;
    std::lock_guard lock(m_mutex);
    if (m_quit || m_pairs.count(name))
        return kTvMIDIErrBadArgument;
    auto pair = std::make_shared<TvMIDILoopbackPair>();
    pair->name = name;
    m_pairs[name] = pair;
    // The map sorts by name, so the order is kept apart: adding B and then A lists B, A.
    m_order.push_back(name);
    return kTvOK;
}

TvStatus TvMIDILoopbackCore::RemovePair(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto found = m_pairs.find(name);
    if (found == m_pairs.end())
        return kTvMIDIErrNoDevice;
    // Items already queued for the pair stay in the queue; ForEachInput drops them when it sees
    // this mark.
    found->second->removed = true;
    found->second->inputs.clear();
    m_pairs.erase(found);
    m_order.erase(std::find(m_order.begin(), m_order.end(), name));
    return kTvOK;
}

std::vector<std::string> TvMIDILoopbackCore::PairNames() {
    std::lock_guard lock(m_mutex);
    return m_order;
}

std::shared_ptr<TvMIDILoopbackPair> TvMIDILoopbackCore::FindPair(const std::string& name) {
    std::lock_guard lock(m_mutex);
    auto found = m_pairs.find(name);
    return found == m_pairs.end() ? nullptr : found->second;
}

// Runs change on the named pair with m_mutex held. That mutex is not recursive, so change must not
// call back into the core.
template <class F> TvStatus TvMIDILoopbackCore::WithPair(const std::string& name, F change) {
    std::lock_guard lock(m_mutex);
    auto found = m_pairs.find(name);
    if (found == m_pairs.end())
        return kTvMIDIErrNoDevice;
    change(*found->second);
    return kTvOK;
}

TvStatus TvMIDILoopbackCore::SetBusy(const std::string& name, bool busy) {
    return WithPair(name, [&](TvMIDILoopbackPair& pair) { pair.busy = busy; });
}

TvStatus TvMIDILoopbackCore::SetChunkSize(const std::string& name, std::uint32_t bytes) {
    return WithPair(name, [&](TvMIDILoopbackPair& pair) { pair.chunkSize = bytes; });
}

TvStatus TvMIDILoopbackCore::SetDelay(const std::string& name, std::uint32_t ms) {
    // Applies to messages queued from now on; those already queued keep their due time.
    return WithPair(name, [&](TvMIDILoopbackPair& pair) { pair.delayMs = ms; });
}

TvStatus TvMIDILoopbackCore::SetPeer(const std::string& name, TvMIDILoopbackPeer peer) {
    // FindPair releases m_mutex before the peer lock is taken, which keeps the same lock order as
    // Send.
    auto pair = FindPair(name);
    if (!pair)
        return kTvMIDIErrNoDevice;
    // Under the peer lock, so that a peer being replaced is not running at the same time.
    std::lock_guard peerLock(pair->peerMutex);
    std::lock_guard lock(m_mutex);
    pair->peer = std::move(peer);
    return kTvOK;
}

TvStatus TvMIDILoopbackCore::Inject(const std::string& name, const std::uint8_t* bytes,
                                    std::uint32_t length) {
    if (!bytes || !length)
        return kTvMIDIErrBadArgument;
    auto pair = FindPair(name);
    if (!pair)
        return kTvMIDIErrNoDevice;
    // Goes straight to the input queue and does not pass through the peer, so a peer can reply
    // this way without calling itself.
    Queue(pair, bytes, length);
    return kTvOK;
}

bool TvMIDILoopbackCore::WaitIdle(std::uint32_t timeoutMs) {
    std::unique_lock lock(m_mutex);
    // m_delivering is needed because Run takes an item off the queue before delivering it. A
    // listener that waits here keeps the flag set itself, so it gets false after the full timeout
    // unless the system shuts down.
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_quit || (m_queue.empty() && !m_delivering); });
}

std::shared_ptr<TvMIDILoopbackPair> TvMIDILoopbackCore::AttachInput(const std::string& name,
                                                                    TvMIDIInPortLoopback* port) {
    std::lock_guard lock(m_mutex);
    auto found = m_pairs.find(name);
    if (found == m_pairs.end())
        return nullptr;
    found->second->inputs.push_back(port);
    return found->second;
}

void TvMIDILoopbackCore::DetachInput(const std::shared_ptr<TvMIDILoopbackPair>& pair,
                                     TvMIDIInPortLoopback* port) {
    std::lock_guard lock(m_mutex);
    auto& inputs = pair->inputs;
    inputs.erase(std::remove(inputs.begin(), inputs.end(), port), inputs.end());
}

TvStatus TvMIDILoopbackCore::Send(const std::shared_ptr<TvMIDILoopbackPair>& pair,
                                  const std::uint8_t* bytes, std::uint32_t length, bool isLong) {
    std::unique_lock peerLock(pair->peerMutex);
    TvMIDILoopbackPeer peer; // a copy: the peer may replace itself while it runs
    {
        std::lock_guard lock(m_mutex);
        if (pair->removed)
            return kTvMIDIErrNoDevice;
        // Only long messages are refused while busy; short ones still go through.
        if (isLong && pair->busy)
            return kTvMIDIOutputBusy;
        if (!pair->peer) {
            peerLock.unlock();
            QueueLocked(pair, bytes, length);
            return kTvOK;
        }
        peer = pair->peer;
    }
    // Runs with the peer lock held, so calls for one pair do not overlap, but without m_mutex,
    // which the peer needs to inject replies.
    peer(bytes, length);
    return kTvOK;
}

void TvMIDILoopbackCore::Queue(const std::shared_ptr<TvMIDILoopbackPair>& pair,
                               const std::uint8_t* bytes, std::uint32_t length) {
    std::lock_guard lock(m_mutex);
    QueueLocked(pair, bytes, length);
}

void TvMIDILoopbackCore::QueueLocked(const std::shared_ptr<TvMIDILoopbackPair>& pair,
                                     const std::uint8_t* bytes, std::uint32_t length) {
    if (m_quit || pair->removed)
        return;
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(pair->delayMs);
    // The bytes are copied because the sender's buffer need not outlive this call.
    m_queue.push_back(Item{pair, std::vector<std::uint8_t>(bytes, bytes + length), due});
    m_wake.notify_one();
}

// Only the front item's due time is checked, so order wins over delay. An item queued at 0 ms with
// a delay of 50 is due at 50; one queued at 10 ms with no delay still waits behind it.
void TvMIDILoopbackCore::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_queue.empty()) {
            m_idle.notify_all();
            m_wake.wait(lock);
            continue;
        }
        if (m_queue.front().due > std::chrono::steady_clock::now()) {
            m_wake.wait_until(lock, m_queue.front().due);
            continue;
        }
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        // Set under the same lock as the pop, so WaitIdle cannot see an empty queue while this
        // item is still undelivered.
        m_delivering = true;
        lock.unlock();
        Deliver(item);
        lock.lock();
        m_delivering = false;
    }
    m_idle.notify_all();
}

namespace {

// End of the System Exclusive segment that starts at begin: after its F7, or before the next
// status byte (an unfinished message; the listener drops it).
std::size_t SysExSegmentEnd(const std::vector<std::uint8_t>& bytes, std::size_t begin) {
    // The byte at begin is taken unchecked. From 0, F0 01 F7 gives 3 with the F7 included, while
    // F0 01 90 gives 2 and leaves the 90 for the next message.
    std::size_t end = begin + 1;
    while (end < bytes.size()) {
        const std::uint8_t b = bytes[end];
        if (b == kTvMIDISysExEnd)
            return end + 1;
        if (b >= 0x80)
            return end;
        ++end;
    }
    return end;
}

} // namespace

// Works on a copy of the port list, since deliver may run a listener that attaches or detaches
// ports. The caller must hold the delivery lock: it stops another thread from closing a port
// between the check and the call.
template <class F>
void TvMIDILoopbackCore::ForEachInput(const std::shared_ptr<TvMIDILoopbackPair>& pair, F deliver) {
    std::vector<TvMIDIInPortLoopback*> inputs;
    {
        std::lock_guard lock(m_mutex);
        if (pair->removed || m_quit)
            return;
        inputs = pair->inputs;
    }
    for (TvMIDIInPortLoopback* port : inputs) {
        // A listener may have closed (or destroyed) another port of the pair meanwhile.
        bool attached = false;
        {
            std::lock_guard lock(m_mutex);
            const auto& now = pair->inputs;
            attached = std::find(now.begin(), now.end(), port) != now.end();
        }
        if (attached)
            deliver(*port);
    }
}

void TvMIDILoopbackCore::Deliver(const Item& item) {
    std::lock_guard delivery(m_deliveryMutex);
    std::uint32_t chunk = 0;
    {
        std::lock_guard lock(m_mutex);
        chunk = item.pair->chunkSize;
    }
    const std::vector<std::uint8_t>& bytes = item.bytes;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::uint8_t status = bytes[at];
        // Data bytes without a start byte count as System Exclusive too, so the rest of a message
        // injected in parts, such as 02 F7, still reaches the ports.
        if (status < 0x80 || status == kTvMIDISysExStart || status == kTvMIDISysExEnd) {
            const std::size_t end = SysExSegmentEnd(bytes, at);
            for (std::size_t piece = at; piece < end;) {
                // With a chunk size of 4, a 10-byte message goes out as 4, 4 and 2 bytes. Zero
                // must mean the whole rest: a piece of 0 bytes would never advance the loop.
                const std::size_t n =
                    chunk ? std::min<std::size_t>(chunk, end - piece) : end - piece;
                ForEachInput(item.pair, [&](TvMIDIInPortLoopback& port) {
                    port.DeliverSysEx(bytes.data() + piece, static_cast<std::uint32_t>(n));
                });
                piece += n;
            }
            at = end;
            continue;
        }
        const std::uint32_t length = TvMIDIShortMessageLength(status);
        if (!length) {
            ++at; // no message starts with this byte
            continue;
        }
        std::uint8_t packed[4];
        TvMIDIPackShort(bytes.data() + at, static_cast<std::uint32_t>(bytes.size() - at), packed);
        ForEachInput(item.pair, [&](TvMIDIInPortLoopback& port) { port.DeliverShort(packed); });
        // For a message cut off at the end of the item this can step past the size; the loop test
        // then ends the loop.
        at += length;
    }
}
