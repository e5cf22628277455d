/*
 * Carries MIDI events between the ALSA sequencer and our ports, using two threads for input. The
 * reader thread polls the sequencer, turns events into bytes and queues them; the input thread
 * pops the queue and calls the port registered for the event's destination. Sends and port
 * management run on the caller's thread and share the sequencer handle with the reader under
 * m_seqMutex, while m_queueMutex guards the queue and m_deliveryMutex the map of input ports.
 * Close must end the reader before it frees the handle and the decoder.
 */
#include "midi/alsa/TvMIDIAlsaClient.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "midi/TvMIDIStatus.h"
#include "midi/alsa/TvMIDIAlsaStatus.h"
#include "midi/alsa/TvMIDIInPortALSA.h"

namespace {

// alsa-lib prints its failures to stderr; the program has no console to show them on.
void Silent(const char*, int, const char*, int, const char*, ...) {}

// Room for a burst of settings dumps (about 200 bytes each) while the listener is busy.
constexpr int kInputPoolEvents = 2000;
constexpr size_t kInputBufferBytes = 256 * 1024;
constexpr size_t kOutputBufferBytes = 64 * 1024;

// Frees the alsa-lib record on whichever path the query loop is left.
struct ClientInfo {
    snd_seq_client_info_t* info = nullptr;
    ClientInfo() { snd_seq_client_info_malloc(&info); }
    ~ClientInfo() { snd_seq_client_info_free(info); }
};

struct PortInfo {
    snd_seq_port_info_t* info = nullptr;
    PortInfo() { snd_seq_port_info_malloc(&info); }
    ~PortInfo() { snd_seq_port_info_free(info); }
};

} // namespace

TvStatus TvMIDIAlsaClient::Open(const std::string& clientName,
                                std::shared_ptr<TvMIDIAlsaClient>& client) {
    client.reset();
    // The handler applies to alsa-lib in the whole process, not just to this client.
    snd_lib_error_set_handler(Silent);
    snd_seq_t* seq = nullptr;
    // Non-blocking mode is what lets ReadEvents drain the input until -EAGAIN and lets Output
    // report a full pool instead of stalling with m_seqMutex held.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
        return kTvMIDIErrGeneral;
    std::shared_ptr<TvMIDIAlsaClient> made(new TvMIDIAlsaClient());
    made->m_seq = seq;
    snd_seq_set_client_name(seq, clientName.c_str());
    made->m_clientId = snd_seq_client_id(seq);
    made->m_name = clientName;
    // If the kernel refuses 2000 events, 500 are asked for; if that fails too, the pool keeps its
    // default size.
    if (snd_seq_set_client_pool_input(seq, kInputPoolEvents) < 0)
        (void)snd_seq_set_client_pool_input(seq, kInputPoolEvents / 4);
    (void)snd_seq_set_input_buffer_size(seq, kInputBufferBytes);
    (void)snd_seq_set_output_buffer_size(seq, kOutputBufferBytes);
    if (snd_midi_event_new(256, &made->m_decoder) < 0 || pipe2(made->m_wake, O_CLOEXEC) != 0)
        return kTvMIDIErrGeneral; // the destructor closes the sequencer
    // Turns running status off, so each decoded message starts with its status byte even when it
    // equals the previous one.
    snd_midi_event_no_status(made->m_decoder, 1);
    // A plain pointer is enough here because Close joins this thread before the object goes.
    // m_seq, m_decoder and the pipe must be set before it starts.
    made->m_reader = std::thread([self = made.get()] { self->RunReader(); });
    // The input thread keeps the client alive, so that closing it from a listener is safe.
    made->m_inputThread = std::thread([self = made] { self->RunDelivery(); });
    client = std::move(made);
    return kTvOK;
}

// While the input thread runs, its own reference keeps the client alive, so dropping the other
// references does not stop it: the owner has to call Close. The call here also cleans up after an
// Open that failed partway.
TvMIDIAlsaClient::~TvMIDIAlsaClient() {
    Close();
}

// A repeated call finds the pipe ends at -1, the threads no longer joinable and the handle null,
// and so does nothing more.
void TvMIDIAlsaClient::Close() {
    // The reader first: it uses the handle and the decoder, and never calls a listener, so it
    // can be awaited even from inside one.
    if (m_wake[1] >= 0) {
        // The reader polls without a timeout, so a byte in the pipe is what wakes it when no MIDI
        // arrives.
        const char quit = 'q';
        (void)!write(m_wake[1], &quit, 1);
    }
    if (m_reader.joinable())
        m_reader.join();
    {
        // Setting m_quit under the queue lock keeps the input thread from missing it between
        // testing its condition and going to sleep. Input still queued is discarded, not
        // delivered.
        std::lock_guard lock(m_queueMutex);
        m_quit = true;
        m_queue.clear();
        m_queuedBytes = 0;
    }
    m_queued.notify_all();
    if (m_inputThread.joinable()) {
        if (m_inputThread.get_id() == std::this_thread::get_id())
            m_inputThread.detach(); // closed from a listener: its loop ends when the call returns
        else
            m_inputThread.join();
    }
    // Waits for a sender in the middle of a sequencer call. Later calls find m_seq null and give
    // up with kTvMIDIErrNoDevice, false or an empty list.
    std::lock_guard lock(m_seqMutex);
    if (snd_seq_t* seq = m_seq.exchange(nullptr))
        snd_seq_close(seq);
    if (m_decoder)
        snd_midi_event_free(m_decoder);
    m_decoder = nullptr;
    for (int& fd : m_wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

std::vector<TvMIDIAlsaClient::PeerPort> TvMIDIAlsaClient::ListPeerPorts(bool peerReadable) {
    std::vector<PeerPort> ports;
    std::lock_guard lock(m_seqMutex);
    snd_seq_t* seq = m_seq;
    if (!seq)
        return ports;
    // Capabilities are seen from the peer's side: to receive from a port we must be allowed to
    // read it and to subscribe to its output. Both bits are required.
    const unsigned need = peerReadable ? (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)
                                       : (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    ClientInfo client;
    PortInfo port;
    // The queries step to the next higher number, so -1 starts before client 0; the port number is
    // set back to -1 for each client for the same reason.
    snd_seq_client_info_set_client(client.info, -1);
    while (snd_seq_query_next_client(seq, client.info) >= 0) {
        const int id = snd_seq_client_info_get_client(client.info);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == m_clientId)
            continue;
        const std::string clientName = snd_seq_client_info_get_name(client.info);
        snd_seq_port_info_set_client(port.info, id);
        snd_seq_port_info_set_port(port.info, -1);
        while (snd_seq_query_next_port(seq, port.info) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(port.info);
            if ((caps & need) != need || (caps & SND_SEQ_PORT_CAP_NO_EXPORT))
                continue;
            // Client "Synth" with port "MIDI 1" becomes "Synth:MIDI 1", the form FindPeerPort
            // compares exactly.
            ports.push_back({clientName + ":" + snd_seq_port_info_get_name(port.info),
                             *snd_seq_port_info_get_addr(port.info)});
        }
    }
    return ports;
}

// If two ports share a name, the first in listing order wins; when none matches, address is left
// unchanged.
bool TvMIDIAlsaClient::FindPeerPort(const std::string& name, bool peerReadable,
                                    snd_seq_addr_t& address) {
    for (const PeerPort& port : ListPeerPorts(peerReadable)) {
        if (port.name == name) {
            address = port.address;
            return true;
        }
    }
    return false;
}

TvStatus TvMIDIAlsaClient::CreatePort(bool forInput, const std::string& name,
                                      const snd_seq_addr_t* peer, int& port) {
    std::lock_guard lock(m_seqMutex);
    snd_seq_t* seq = m_seq;
    if (!seq)
        return kTvMIDIErrNoDevice;
    const auto direction = forInput ? TvMIDIAlsaDirection::kInput : TvMIDIAlsaDirection::kOutput;
    // These are the rights others get on our port, so they mirror ListPeerPorts: our input is a
    // port that others write to.
    const unsigned caps = forInput ? (SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)
                                   : (SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
    port = snd_seq_create_simple_port(
        seq, name.c_str(), caps, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0)
        return TvMIDIAlsaTranslate(port, direction);
    if (!peer)
        return kTvOK;
    const int connected = forInput ? snd_seq_connect_from(seq, port, peer->client, peer->port)
                                   : snd_seq_connect_to(seq, port, peer->client, peer->port);
    if (connected < 0 && connected != -EBUSY) { // EBUSY: already subscribed
        // Removes the port just made, so a failed call leaves none behind; the number still in
        // `port` must not be used.
        snd_seq_delete_simple_port(seq, port);
        return TvMIDIAlsaTranslate(connected, direction);
    }
    return kTvOK;
}

void TvMIDIAlsaClient::DeletePort(int port) {
    std::lock_guard lock(m_seqMutex);
    if (snd_seq_t* seq = m_seq)
        snd_seq_delete_simple_port(seq, port);
}

TvStatus TvMIDIAlsaClient::Subscribe(const snd_seq_addr_t& sender, const snd_seq_addr_t& dest) {
    std::lock_guard lock(m_seqMutex);
    snd_seq_t* seq = m_seq;
    if (!seq)
        return kTvMIDIErrNoDevice;
    snd_seq_port_subscribe_t* subscription = nullptr;
    snd_seq_port_subscribe_alloca(&subscription);
    snd_seq_port_subscribe_set_sender(subscription, &sender);
    snd_seq_port_subscribe_set_dest(subscription, &dest);
    const int subscribed = snd_seq_subscribe_port(seq, subscription);
    if (subscribed < 0 && subscribed != -EBUSY) // EBUSY: routed already
        return TvMIDIAlsaTranslate(subscribed, TvMIDIAlsaDirection::kOutput);
    return kTvOK;
}

bool TvMIDIAlsaClient::IsSubscribedTo(int port, const snd_seq_addr_t& peer) {
    std::lock_guard lock(m_seqMutex);
    snd_seq_t* seq = m_seq;
    if (!seq)
        return false;
    snd_seq_port_subscribe_t* subscription = nullptr;
    snd_seq_port_subscribe_alloca(&subscription);
    // The sequencer is asked for the subscription with exactly this sender and destination; 0
    // means it exists.
    const snd_seq_addr_t ours{static_cast<unsigned char>(m_clientId),
                              static_cast<unsigned char>(port)};
    snd_seq_port_subscribe_set_sender(subscription, &ours);
    snd_seq_port_subscribe_set_dest(subscription, &peer);
    return snd_seq_get_port_subscription(seq, subscription) == 0;
}

// Taking the delivery lock means that once an owner is removed, no other thread is still inside a
// call to it, so it can be destroyed. The mutex is recursive so that a listener can remove a port
// from within its own call. Another thread waits here for a running listener, and must not hold a
// lock that listener needs.
void TvMIDIAlsaClient::SetInputOwner(int port, TvMIDIInPortALSA* owner) {
    std::lock_guard delivery(m_deliveryMutex);
    if (owner)
        m_inputs[port] = owner;
    else
        m_inputs.erase(port);
}

TvStatus TvMIDIAlsaClient::Output(snd_seq_event_t& event, bool longMessage) {
    std::lock_guard lock(m_seqMutex);
    snd_seq_t* seq = m_seq;
    if (!seq)
        return kTvMIDIErrNoDevice;
    // Passes the event straight to the kernel, not through alsa-lib's output buffer. On -EAGAIN a
    // short message gets kTvMIDIErrNotReady from the translation, a failure, where a long one gets
    // the positive busy status.
    const int result = snd_seq_event_output_direct(seq, &event);
    if (result == -EAGAIN && longMessage)
        return kTvMIDIOutputBusy; // the output pool is full; the caller retries
    return TvMIDIAlsaTranslate(result, TvMIDIAlsaDirection::kOutput);
}

void TvMIDIAlsaClient::RunReader() {
    snd_seq_t* seq = m_seq;
    const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
    // The extra last entry is the read end of the wake pipe.
    std::vector<pollfd> fds(count + 1);
    snd_seq_poll_descriptors(seq, fds.data(), count, POLLIN);
    fds[count] = {m_wake[0], POLLIN, 0};
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        // Tested before reading, so closing takes precedence over events that are still waiting.
        if (fds[count].revents)
            return; // closing
        ReadEvents();
    }
}

void TvMIDIAlsaClient::ReadEvents() {
    // The handle lock is taken anew for each event, which gives senders a chance between events
    // during a burst.
    for (;;) {
        Input input;
        {
            // The handle is shared with the senders; the event stays valid until the next read,
            // which only this thread makes.
            std::lock_guard lock(m_seqMutex);
            snd_seq_t* seq = m_seq;
            snd_seq_event_t* event = nullptr;
            const int result = seq ? snd_seq_event_input(seq, &event) : -EBADFD;
            if (result == -ENOSPC) {
                // The kernel's input pool overran: events for any port are gone.
                input.lost = true;
            } else if (result < 0 || !event) {
                return; // -EAGAIN: nothing more
            } else if (!Decode(*event, input)) {
                // The event has no MIDI bytes to pass on.
                continue;
            }
        }
        // Called after the handle lock is released, so m_seqMutex and m_queueMutex are not held
        // together.
        Queue(std::move(input));
    }
}

// SysEx bytes are copied straight from the event, since they can far exceed the 16-byte buffer
// used for other events. Each SysEx event becomes one Input; nothing here joins pieces of a longer
// message. Returns false when there are no bytes to deliver.
bool TvMIDIAlsaClient::Decode(const snd_seq_event_t& event, Input& input) {
    input.port = event.dest.port;
    if (event.type == SND_SEQ_EVENT_SYSEX) {
        const auto* data = static_cast<const std::uint8_t*>(event.data.ext.ptr);
        input.sysex = true;
        input.bytes.assign(data, data + event.data.ext.len);
        return !input.bytes.empty();
    }
    unsigned char bytes[16];
    snd_midi_event_reset_decode(m_decoder);
    const long length =
        snd_midi_event_decode(m_decoder, bytes, sizeof bytes, const_cast<snd_seq_event_t*>(&event));
    if (length <= 0)
        return false;
    input.bytes.assign(bytes, bytes + length);
    return true;
}

void TvMIDIAlsaClient::Queue(Input input) {
    {
        std::lock_guard lock(m_queueMutex);
        if (m_quit)
            return;
        // With 1,048,500 bytes queued, a 200-byte event would make 1,048,700, over the limit of
        // 1,048,576, so it becomes a marker without bytes. Further drops for that port add no
        // entry while such a marker is last in the queue.
        if (!input.lost && m_queuedBytes + input.bytes.size() > kMaxQueuedBytes) {
            // Dropped here: the port's listener learns of it at this point of its input.
            const bool told = !m_queue.empty() && m_queue.back().lost &&
                              (m_queue.back().port == input.port || m_queue.back().port < 0);
            if (told)
                return;
            input.lost = true;
            input.bytes.clear();
        }
        m_queuedBytes += input.bytes.size();
        m_queue.push_back(std::move(input));
    }
    m_queued.notify_one();
}

void TvMIDIAlsaClient::RunDelivery() {
    for (;;) {
        Input input;
        {
            std::unique_lock lock(m_queueMutex);
            m_queued.wait(lock, [&] { return m_quit || !m_queue.empty(); });
            // Tested before the queue is touched, so nothing is delivered after Close has set the
            // flag.
            if (m_quit)
                return; // closed, perhaps by the listener just called
            input = std::move(m_queue.front());
            m_queue.pop_front();
            // Must take off exactly what Queue added, or the limit would drift.
            m_queuedBytes -= input.bytes.size();
        }
        // Runs without the queue lock, so the reader keeps queuing while a listener is slow.
        Deliver(input);
    }
}

// Holds the delivery lock through the listener's call, which is what SetInputOwner relies on.
void TvMIDIAlsaClient::Deliver(const Input& input) {
    std::lock_guard delivery(m_deliveryMutex);
    if (input.lost) {
        // A listener may close any port inside its call: each is looked up again.
        std::vector<int> ports;
        for (const auto& [port, owner] : m_inputs)
            if (input.port < 0 || port == input.port)
                ports.push_back(port);
        for (int port : ports) {
            const auto owner = m_inputs.find(port);
            if (owner != m_inputs.end())
                owner->second->DeliverLost();
        }
        return;
    }
    const auto owner = m_inputs.find(input.port);
    // The port lost its owner after the event was queued, or has none yet; the event is dropped.
    if (owner == m_inputs.end())
        return;
    const auto length = static_cast<std::uint32_t>(input.bytes.size());
    if (input.sysex)
        owner->second->DeliverSysEx(input.bytes.data(), length);
    else
        owner->second->DeliverShort(input.bytes.data(), length);
}
