/*
 * Reads a raw MIDI device on a thread of its own. Open starts the thread, Run polls the device and
 * feeds the bytes to m_stream, and the stream calls back OnSysEx, OnShort or OnSysExBroken, which
 * pass the result to the listener. Close wakes the thread through an eventfd and joins it before
 * releasing what it uses. Data flows only while the thread runs, and System Exclusive only after
 * Start.
 */
#include "midi/alsa/TvMIDIRawInPortALSA.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "midi/ITvMIDIInputCallback.h"
#include "midi/TvMIDINames.h"
#include "midi/TvMIDIStatus.h"
#include "midi/alsa/TvMIDIAlsaStatus.h"

TvMIDIRawInPortALSA::TvMIDIRawInPortALSA(std::string device, TvMIDIIdentityWatch* watch)
    : m_device(std::move(device)), m_identityWatch(watch) {}

TvMIDIRawInPortALSA::~TvMIDIRawInPortALSA() {
    (void)Close();
}

void TvMIDIRawInPortALSA::GetName(TvStringEx& name) const {
    TvMIDINameAssign(name, m_device);
}

bool TvMIDIRawInPortALSA::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_handle != nullptr;
}

TvStatus TvMIDIRawInPortALSA::Open(ITvMIDIInputCallback* listener) {
    // Called before the lock is taken, because Close locks the same non-recursive mutex. It also
    // leaves m_stopped true, so a reopened port waits for Start.
    const TvStatus closed = Close();
    if (TvFailed(closed))
        return closed;
    std::lock_guard lock(m_mutex);
    m_listener = listener;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
        return kTvMIDIErrNoMemory;
    snd_rawmidi_t* handle = nullptr;
    const int opened = snd_rawmidi_open(&handle, nullptr, m_device.c_str(), SND_RAWMIDI_NONBLOCK);
    if (opened < 0) {
        close(wake);
        return TvMIDIAlsaTranslate(opened, TvMIDIAlsaDirection::kInput);
    }
    m_handle = handle;
    m_wakeFd = wake;
    m_gone = false;
    m_stream.Reset();
    m_identityTracker = {};
    // Started last: the thread reads the handle, the wake descriptor and the listener without a
    // lock, so they must be set by now.
    m_reader = std::thread([this] { Run(); });
    return kTvOK;
}

// Must not be called from a listener callback, which runs on the reader thread: the join would
// wait for itself. After the device has gone the reader has ended, but the handle stays open until
// this runs.
TvStatus TvMIDIRawInPortALSA::Close() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    if (m_handle == nullptr)
        return kTvOK;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
    // The reader polls both descriptors, so neither may be closed before it has ended.
    m_reader.join();
    close(m_wakeFd);
    m_wakeFd = -1;
    const int closed = snd_rawmidi_close(m_handle);
    m_handle = nullptr;
    m_listener = nullptr;
    return closed < 0 ? kTvMIDIErrCloseFailed : kTvOK;
}

TvStatus TvMIDIRawInPortALSA::Start() {
    std::lock_guard lock(m_mutex);
    if (m_handle == nullptr)
        return kTvMIDIErrNotOpen;
    m_stopped = false;
    return kTvOK;
}

TvStatus TvMIDIRawInPortALSA::Stop() {
    std::lock_guard lock(m_mutex);
    if (m_handle == nullptr)
        return kTvMIDIErrNotOpen;
    m_stopped = true;
    return kTvOK;
}

// Until Close wakes it, or until the device goes (reads then fail with ENODEV).
void TvMIDIRawInPortALSA::Run() {
    const int count = snd_rawmidi_poll_descriptors_count(m_handle);
    // Slot 0 is the wake descriptor and the device's follow: with one device descriptor the vector
    // has two entries.
    std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
    fds[0] = {m_wakeFd, POLLIN, 0};
    snd_rawmidi_poll_descriptors(m_handle, &fds[1], static_cast<unsigned>(count));
    for (;;) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Returns instead of breaking, so an ordinary Close neither sets m_gone nor reports lost
        // input.
        if (fds[0].revents & POLLIN)
            return;
        unsigned short events = 0;
        // ALSA translates the raw poll results, since a descriptor's own flags need not match the
        // state of the MIDI device.
        snd_rawmidi_poll_descriptors_revents(m_handle, &fds[1], static_cast<unsigned>(count),
                                             &events);
        if (events & (POLLERR | POLLHUP | POLLNVAL))
            break;
        if (!(events & POLLIN))
            continue;
        std::uint8_t bytes[256];
        const ssize_t read = snd_rawmidi_read(m_handle, bytes, sizeof bytes);
        if (read == -EAGAIN || read == -EINTR)
            continue;
        if (read < 0)
            break;
        // A message may span several reads, for example 600 bytes need at least three, so the
        // stream object lives across them.
        m_stream.Take(bytes, static_cast<std::size_t>(read), *this);
    }
    // Set before the callback, so a listener can ask IsDeviceGone to tell a lost device from a
    // broken message, which also arrives as OnInputLost.
    m_gone = true;
    if (m_listener != nullptr)
        m_listener->OnInputLost(this);
}

void TvMIDIRawInPortALSA::OnSysEx(const std::uint8_t* bytes, std::uint32_t length) {
    if (m_identityWatch != nullptr && bytes != nullptr && length != 0)
        m_identityWatch->Note(m_identityTracker, bytes, length);
    if (m_listener != nullptr && !m_stopped)
        (void)m_listener->OnSysExData(this, bytes, length);
}

// Short messages pass even while the port is stopped, as on the sequencer's input port.
void TvMIDIRawInPortALSA::OnShort(const std::uint8_t bytes[4]) {
    if (m_listener != nullptr)
        (void)m_listener->OnShortMessage(this, bytes);
}

void TvMIDIRawInPortALSA::OnSysExBroken() {
    if (m_listener != nullptr)
        m_listener->OnInputLost(this);
}
