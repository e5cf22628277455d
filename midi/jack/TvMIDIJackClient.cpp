/*
 * Joins a JACK server and moves MIDI between its process callback and the ports' rings. In each
 * cycle the callback copies events into input rings and out of output rings, then wakes the input
 * thread, which drains the input rings and calls the port owners. Slots hand a port to the
 * callback and take it back, and two cycle counters tell when the callback has finished with it
 * and whether the server still runs. Calls that may wait on the server go through the request
 * thread, and what they touch is copied or shared, so that a late answer finds it intact.
 */
#include "midi/jack/TvMIDIJackClient.h"

#include <cerrno>
#include <chrono>

#include <jack/midiport.h>

#include "midi/TvMIDIStatus.h"
#include "midi/jack/TvMIDIInPortJACK.h"

namespace {

// libjack prints to stderr when no server runs; the program has no console to show it on.
void Silent(const char*) {}

} // namespace

namespace {

// Clients left behind on a frozen server: never freed, as its thread may still call them.
std::vector<std::shared_ptr<TvMIDIJackClient>>& AbandonedClients() {
    // Made with new and never deleted, so program exit does not destroy the clients in it either.
    static auto* clients = new std::vector<std::shared_ptr<TvMIDIJackClient>>();
    return *clients;
}
std::mutex g_abandonedMutex;

// Joins the server on the request thread. A join that is given up on leaves the server as soon
// as it finishes, so no client of ours lingers there unknown.
struct PendingOpen {
    std::mutex mutex;
    jack_client_t* handle = nullptr;
    bool abandoned = false;
};

jack_client_t* JoinServer(TvMIDIJackRequests& requests, const std::string& serverName,
                          const std::string& clientName, bool& answered) {
    // Shared by the request and this function, as either may finish last.
    auto pending = std::make_shared<PendingOpen>();
    answered = requests.Run([pending, serverName, clientName] {
        // JackServerName tells jack_client_open that a server name follows the status argument;
        // without the flag that argument is not read.
        int options = JackNoStartServer;
        if (!serverName.empty())
            options |= JackServerName;
        jack_status_t status{};
        jack_client_t* handle = jack_client_open(clientName.c_str(), jack_options_t(options),
                                                 &status, serverName.c_str());
        std::lock_guard lock(pending->mutex);
        if (pending->abandoned && handle)
            jack_client_close(handle);
        else
            pending->handle = handle;
    });
    std::lock_guard lock(pending->mutex);
    pending->abandoned = !answered;
    return answered ? pending->handle : nullptr;
}

} // namespace

TvStatus TvMIDIJackClient::Open(const std::string& serverName, const std::string& clientName,
                                std::shared_ptr<TvMIDIJackClient>& client) {
    client.reset();
    jack_set_error_function(Silent);
    jack_set_info_function(Silent);
    auto requests = std::make_unique<TvMIDIJackRequests>();
    bool answered = false;
    jack_client_t* handle = JoinServer(*requests, serverName, clientName, answered);
    if (!answered)
        return kTvMIDIErrServerNotResponding;
    if (!handle)
        return kTvMIDIErrGeneral;
    // The constructor is private, so std::make_shared cannot be used.
    std::shared_ptr<TvMIDIJackClient> made(new TvMIDIJackClient());
    made->m_requests = std::move(requests);
    made->m_client = handle;
    made->m_name = jack_get_client_name(handle);
    // The stall clock starts now. Left at its default, the first Stalled call before a cycle has
    // ended would see far more than two seconds and report a frozen server.
    made->m_cycleSeenAt = std::chrono::steady_clock::now();
    made->m_semaphoreMade = sem_init(&made->m_inputReady, 0, 0) == 0;
    // JACK takes the process callback only before activation. It gets a bare pointer, so the
    // object must live until the JACK client is closed.
    if (!made->m_semaphoreMade ||
        jack_set_process_callback(handle, ProcessCallback, made.get()) != 0) {
        made->Close();
        return kTvMIDIErrGeneral;
    }
    jack_on_shutdown(handle, ShutdownCallback, made.get());
    auto activated = std::make_shared<int>(-1);
    // The result starts at -1, so it reads as failure unless jack_activate has set it.
    answered = made->m_requests->Run([handle, activated] { *activated = jack_activate(handle); });
    if (!answered || *activated != 0) {
        made->Close(); // abandons it when the server did not answer
        return answered ? kTvMIDIErrGeneral : kTvMIDIErrServerNotResponding;
    }
    // The thread keeps the client alive, so that closing it from a listener is safe.
    made->m_inputThread = std::thread([self = made] { self->RunInputThread(); });
    // The input thread holds a share of its own until its loop ends, so dropping this pointer does
    // not stop it; Close does.
    client = std::move(made);
    return kTvOK;
}

TvMIDIJackClient::~TvMIDIJackClient() {
    Close();
    if (m_semaphoreMade)
        sem_destroy(&m_inputReady);
}

void TvMIDIJackClient::Close() {
    // Set before the semaphore is posted, so the woken thread finds it and leaves its loop.
    m_quit = true;
    if (m_semaphoreMade)
        sem_post(&m_inputReady);
    if (m_inputThread.joinable()) {
        if (m_inputThread.get_id() == std::this_thread::get_id())
            m_inputThread.detach(); // closed from a listener: the loop ends when it returns
        else
            m_inputThread.join();
    }
    // Locked only after the join: a listener still running may be closing a port, which needs this
    // mutex.
    std::lock_guard lock(m_clientMutex);
    // Only the first call gets the handle; later ones find null and return. Health reports a
    // closed client by the same null.
    jack_client_t* client = m_client.exchange(nullptr);
    if (!client)
        return;
    // A server that has gone runs no cycles either, but that is not a freeze, so its client is
    // still closed below.
    const bool frozen = !m_serverGone && Stalled();
    if (!frozen && m_requests->Run([client] {
            // Ends the process callbacks before the handle is closed.
            jack_deactivate(client);
            jack_client_close(client);
        }))
        return;
    // The server is frozen and may come back to call this client: it is kept for good.
    if (std::shared_ptr<TvMIDIJackClient> self = weak_from_this().lock()) {
        std::lock_guard abandoned(g_abandonedMutex);
        AbandonedClients().push_back(std::move(self));
    }
}

// The order decides which state is reported when several hold: a server that went away is still
// reported as gone after Close, and a closed client is not reported as stalled.
TvStatus TvMIDIJackClient::Health() {
    if (m_serverGone)
        return kTvMIDIErrServerGone;
    if (!m_client)
        return kTvMIDIErrGeneral;
    if (m_requests->ServerFrozen() || Stalled())
        return kTvMIDIErrServerNotResponding;
    return kTvOK;
}

// Time counts from the last call that saw the cycle count move, not from the cycle itself. Say a
// call at 10 s finds 900 cycles where 500 were noted: it returns false and notes 900 at 10 s. If
// the count is still 900 at 12.1 s, 2100 ms have passed, over the 2000 ms limit, and the result is
// true.
bool TvMIDIJackClient::Stalled() {
    const std::uint64_t cycles = m_cyclesEnded.load();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(m_heartbeatMutex);
    if (cycles != m_cyclesSeen) {
        m_cyclesSeen = cycles;
        m_cycleSeenAt = now;
        return false;
    }
    return now - m_cycleSeenAt > kStallLimit;
}

std::string TvMIDIJackClient::Name() const {
    return m_name;
}

std::vector<std::string> TvMIDIJackClient::ListPeerPorts(bool peerOutputs) {
    std::vector<std::string> names;
    std::lock_guard lock(m_clientMutex);
    if (!IsAlive())
        return names;
    // The flags describe the other side: we read from its outputs and write to its inputs.
    const char** ports = jack_get_ports(m_client, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                        peerOutputs ? JackPortIsOutput : JackPortIsInput);
    if (!ports)
        return names;
    // With the colon, a client whose name merely begins with ours is still listed.
    const std::string own = Name() + ":";
    for (const char** port = ports; *port; ++port)
        if (std::string(*port).rfind(own, 0) != 0)
            names.emplace_back(*port);
    // libjack allocated the array, so it has to free it.
    jack_free(ports);
    return names;
}

bool TvMIDIJackClient::HasPeerPort(const std::string& name, bool peerOutput) {
    std::lock_guard lock(m_clientMutex);
    if (!IsAlive())
        return false;
    jack_port_t* port = jack_port_by_name(m_client, name.c_str());
    if (!port || jack_port_is_mine(m_client, port))
        return false;
    const int flags = jack_port_flags(port);
    return std::string(jack_port_type(port)) == JACK_DEFAULT_MIDI_TYPE &&
           (flags & (peerOutput ? JackPortIsOutput : JackPortIsInput)) != 0;
}

// The caller owns rt and must keep it at the same address until DetachPort. On failure no slot
// points to it, so the caller may free it.
TvStatus TvMIDIJackClient::AttachPort(TvMIDIJackPortRT& rt, const std::string& shortName,
                                      const std::string& peer) {
    std::lock_guard lock(m_clientMutex);
    const TvStatus usable = PortStatus();
    if (TvFailed(usable))
        return usable;
    // Inputs search slots 0 to 31 and outputs 32 to 63. With 32 inputs open the search stops at 32
    // and fails, even if every output slot is free.
    std::size_t slot = rt.isInput ? 0 : kInputSlots;
    const std::size_t end = rt.isInput ? kInputSlots : kMaxPorts;
    while (slot < end && m_slots[slot].load())
        ++slot;
    if (slot == end)
        return kTvMIDIErrNoMemory;
    // One counter serves both directions, so an unnamed input and then an unnamed output become
    // "in 1" and "out 2".
    const std::string name = !shortName.empty()
                                 ? shortName
                                 : (rt.isInput ? "in " : "out ") + std::to_string(++m_portNumber);
    // Copied to locals for the requests to capture by value, since a request may run on after this
    // call has returned.
    jack_client_t* client = m_client;
    const bool input = rt.isInput;
    auto port = std::make_shared<jack_port_t*>(nullptr);
    if (!m_requests->Run([client, name, input, port] {
            *port = jack_port_register(client, name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                       input ? JackPortIsInput : JackPortIsOutput, 0);
        }))
        return kTvMIDIErrServerNotResponding;
    if (!*port)
        return kTvMIDIErrNotReady; // the name is taken
    rt.port = *port;
    if (!peer.empty()) {
        // The full name with the client part, which jack_connect needs.
        const std::string ours = jack_port_name(rt.port);
        auto connected = std::make_shared<int>(-1);
        const bool answered = m_requests->Run([client, ours, peer, input, connected] {
            *connected = input ? jack_connect(client, peer.c_str(), ours.c_str())
                               : jack_connect(client, ours.c_str(), peer.c_str());
        });
        // EEXIST means the two ports are already connected, which is as good as success.
        if (!answered || (*connected != 0 && *connected != EEXIST) ||
            !WaitUntilConnected(rt.port)) {
            jack_port_t* registered = rt.port;
            rt.port = nullptr;
            // After an unanswered connect no unregister is tried, as the request thread would
            // refuse it.
            if (!answered || !m_requests->Run([client, registered] {
                    jack_port_unregister(client, registered);
                }))
                return kTvMIDIErrServerNotResponding;
            // The server's own trouble is reported first; if it is well, the peer is taken to be
            // missing.
            const TvStatus now = PortStatus();
            return TvFailed(now) ? now : kTvMIDIErrNoDevice;
        }
    }
    // Last step: from here the process callback may use rt, so its port has to be set and
    // connected by now.
    m_slots[slot].store(&rt);
    return kTvOK;
}

// The order matters: the slot is cleared first so that no new cycle finds the port, then the
// running cycle is waited for, and only then is the port unregistered. Otherwise the callback
// could ask for the buffer of a port that is gone.
bool TvMIDIJackClient::DetachPort(TvMIDIJackPortRT& rt) {
    std::lock_guard lock(m_clientMutex);
    for (auto& slot : m_slots)
        if (slot.load() == &rt)
            slot.store(nullptr);
    const bool letGo = WaitForCallbackToLetGo();
    jack_client_t* client = m_client;
    jack_port_t* port = rt.port;
    rt.port = nullptr;
    // A frozen server is not asked: the port goes with the abandoned client.
    if (port && client && IsAlive())
        (void)m_requests->Run([client, port] { jack_port_unregister(client, port); });
    return letGo;
}

// A port of our own that nobody has connected to counts as not connected.
bool TvMIDIJackClient::IsConnected(const TvMIDIJackPortRT& rt) {
    return IsAlive() && rt.port && jack_port_connected(rt.port) > 0;
}

bool TvMIDIJackClient::WaitUntilConnected(jack_port_t* port) {
    // The server switches to the new graph at a cycle boundary; until then the port looks
    // unconnected and events written to it are lost.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // AttachPort holds the client mutex during this wait; IsAlive does not take it, so it can be
    // called here.
    while (jack_port_connected(port) <= 0) {
        if (std::chrono::steady_clock::now() > deadline || !IsAlive())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Equal counters mean that no cycle is running. With 101 started and 100 ended, cycle 101 may
// still hold the port, so this waits until 101 have ended. Later cycles do not matter, hence the
// comparison with the count read at the start.
bool TvMIDIJackClient::WaitForCallbackToLetGo() {
    // A cycle that starts after the slot was cleared cannot see the port; one that started
    // before must end first.
    const std::uint64_t started = m_cyclesStarted.load();
    if (m_cyclesEnded.load() == started)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (m_cyclesEnded.load() < started) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int TvMIDIJackClient::ProcessCallback(jack_nframes_t frames, void* self) {
    static_cast<TvMIDIJackClient*>(self)->Process(frames);
    // A nonzero result would make JACK take the client out of processing.
    return 0;
}

void TvMIDIJackClient::ShutdownCallback(void* self) {
    static_cast<TvMIDIJackClient*>(self)->m_serverGone = true;
}

// Runs on JACK's realtime thread, so it must not lock, allocate or wait. The two counters enclose
// every use of a port: a return between them would leave them unequal, and WaitForCallbackToLetGo
// would wait for a cycle that never ends.
void TvMIDIJackClient::Process(jack_nframes_t frames) {
    m_cyclesStarted.fetch_add(1);
    bool received = false;
    for (auto& slot : m_slots) {
        TvMIDIJackPortRT* rt = slot.load();
        if (!rt)
            continue;
        // Fetched anew in each cycle, as JACK's buffer pointers hold for one cycle only.
        void* buffer = jack_port_get_buffer(rt->port, frames);
        if (!buffer)
            continue;
        if (rt->isInput)
            ReceiveInto(*rt, buffer, received);
        else
            SendFrom(*rt, buffer);
    }
    m_cyclesEnded.fetch_add(1);
    // One post per cycle is enough, since the input thread drains all input rings when it wakes.
    if (received)
        sem_post(&m_inputReady);
}

void TvMIDIJackClient::ReceiveInto(TvMIDIJackPortRT& rt, void* buffer, bool& received) {
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0)
            continue;
        const auto length = static_cast<std::uint32_t>(event.size);
        const std::uint32_t lostMark = 0;
        const std::size_t mark = rt.lostPending ? sizeof lostMark : 0;
        // Room is checked for the whole record, so the ring never gets part of one. A 3-byte event
        // needs 4 + 3 = 7 bytes, or 11 when a loss mark has to go before it.
        if (rt.ring.WriteSpace() < mark + sizeof length + length) {
            rt.dropped.fetch_add(1, std::memory_order_relaxed);
            rt.lostPending = true;
            continue;
        }
        // The mark goes in just ahead of the next event that fits, so the listener learns of the
        // loss at its place in the stream. Several drops in a row give one mark.
        if (rt.lostPending)
            rt.ring.Write(&lostMark, sizeof lostMark);
        rt.lostPending = false;
        rt.ring.Write(&length, sizeof length);
        rt.ring.Write(event.buffer, length);
        received = true;
    }
}

void TvMIDIJackClient::SendFrom(TvMIDIJackPortRT& rt, void* buffer) {
    // JACK wants an output buffer cleared in every cycle before it is written; otherwise old
    // events could go out again.
    jack_midi_clear_buffer(buffer);
    bool wroteAny = false;
    TvMIDIJackPortRT::OutRecord record;
    // The writer puts in the header and the bytes separately, so a header may be visible before
    // its bytes. Such a record stays for a later cycle.
    while (rt.ring.Peek(&record, sizeof record) &&
           rt.ring.ReadSpace() >= sizeof record + record.length) {
        // The size JACK gives is what still fits now, and it shrinks with each event written.
        const bool fits = record.length <= jack_midi_max_event_size(buffer);
        if (!fits && wroteAny)
            break; // next cycle
        rt.ring.Skip(sizeof record);
        rt.ring.Read(rt.scratch, record.length);
        // An event too big for an empty buffer can never go out: it is dropped.
        if (fits) {
            // All events go out at frame 0, in ring order.
            jack_midi_event_write(buffer, 0, rt.scratch, record.length);
            wroteAny = true;
        }
        // Also done for a dropped event, or the sender would find the long message unfinished for
        // good. The release store pairs with the acquire load in QueueLong.
        if (record.flags & TvMIDIJackPortRT::kLastOfLong)
            rt.longDone.store(record.sequence, std::memory_order_release);
    }
}

void TvMIDIJackClient::RunInputThread() {
    std::vector<std::uint8_t> scratch;
    while (!m_quit) {
        // A signal can interrupt the wait; only then is it repeated.
        while (sem_wait(&m_inputReady) != 0 && errno == EINTR) {
        }
        if (m_quit)
            break;
        // Taken per wake-up and not held while waiting, so other threads can open and close ports
        // in between.
        std::lock_guard delivery(m_deliveryMutex);
        for (std::size_t slot = 0; slot < kInputSlots; ++slot)
            DrainInput(slot, scratch);
    }
}

// Delivers the slot's events in order until no complete record is left.
void TvMIDIJackClient::DrainInput(std::size_t slot, std::vector<std::uint8_t>& scratch) {
    for (;;) {
        // Reloaded after every delivery: the listener may have closed its port.
        TvMIDIJackPortRT* rt = m_slots[slot].load();
        std::uint32_t length = 0;
        // The length is written before the event, so with a length of 3 the record is ready only
        // at 7 bytes. An incomplete one is left for the post at the end of that cycle.
        if (!rt || !rt->isInput || !rt->ring.Peek(&length, sizeof length) ||
            rt->ring.ReadSpace() < sizeof length + length)
            return;
        rt->ring.Skip(sizeof length);
        // ReceiveInto skips empty events, so a zero length can only be the loss mark.
        if (length == 0) {
            rt->owner->DeliverLost();
            continue;
        }
        scratch.resize(length);
        // The bytes are copied out first, as the listener may close the port and free its ring
        // while it still reads them.
        rt->ring.Read(scratch.data(), length);
        rt->owner->Deliver(scratch.data(), length);
    }
}
