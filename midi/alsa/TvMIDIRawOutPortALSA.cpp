/*
 * Writes MIDI straight to a raw device opened in non-blocking mode. Both sends check the handle
 * and the arguments under m_mutex and end in Write, which accepts a message only if the device's
 * buffer can take all of it. Long messages pass through the pacer first, short ones do not. Busy
 * is an answer to try again later, not a failure of the port.
 */
#include "midi/alsa/TvMIDIRawOutPortALSA.h"

#include <alsa/asoundlib.h>

#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDINames.h"
#include "midi/TvMIDIStatus.h"
#include "midi/alsa/TvMIDIAlsaStatus.h"

TvMIDIRawOutPortALSA::TvMIDIRawOutPortALSA(std::string device) : m_device(std::move(device)) {}

TvMIDIRawOutPortALSA::~TvMIDIRawOutPortALSA() {
    (void)Close();
}

void TvMIDIRawOutPortALSA::GetName(TvStringEx& name) const {
    TvMIDINameAssign(name, m_device);
}

bool TvMIDIRawOutPortALSA::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_handle != nullptr;
}

TvStatus TvMIDIRawOutPortALSA::Open() {
    std::lock_guard lock(m_mutex);
    // The old handle is released first, since a device that admits one writer would refuse the new
    // open as busy. If that open fails, the port stays closed.
    if (m_handle != nullptr) {
        snd_rawmidi_close(m_handle);
        m_handle = nullptr;
    }
    snd_rawmidi_t* handle = nullptr;
    const int opened = snd_rawmidi_open(nullptr, &handle, m_device.c_str(), SND_RAWMIDI_NONBLOCK);
    if (opened < 0)
        return TvMIDIAlsaTranslate(opened, TvMIDIAlsaDirection::kOutput);
    m_handle = handle;
    m_pacer.Reset();
    return kTvOK;
}

TvStatus TvMIDIRawOutPortALSA::Close() {
    std::lock_guard lock(m_mutex);
    if (m_handle == nullptr)
        return kTvOK;
    const int closed = snd_rawmidi_close(m_handle);
    m_handle = nullptr;
    return closed < 0 ? kTvMIDIErrCloseFailed : kTvOK;
}

TvStatus TvMIDIRawOutPortALSA::SendLong(const std::uint8_t* bytes, std::uint32_t length) {
    std::unique_lock lock(m_mutex);
    if (m_handle == nullptr)
        return kTvMIDIErrNotOpen;
    if (!bytes || !length)
        return kTvMIDIErrBadArgument;
    return m_pacer.SendLong(lock, length, [&] { return Write(bytes, length); });
}

TvStatus TvMIDIRawOutPortALSA::SendShort(const std::uint8_t* bytes) {
    std::lock_guard lock(m_mutex);
    if (m_handle == nullptr)
        return kTvMIDIErrNotOpen;
    // No length is passed in: it follows from the first byte, and the caller must supply that many
    // bytes. Null or a first byte that yields 0 is a bad argument.
    const std::uint32_t length = bytes ? TvMIDIShortMessageLength(bytes[0]) : 0;
    if (!length)
        return kTvMIDIErrBadArgument;
    return Write(bytes, length);
}

// With the port's lock held.
TvStatus TvMIDIRawOutPortALSA::Write(const std::uint8_t* bytes, std::uint32_t length) {
    snd_rawmidi_status_t* status = nullptr;
    snd_rawmidi_status_alloca(&status);
    const int got = snd_rawmidi_status(m_handle, status);
    if (got < 0)
        return TvMIDIAlsaTranslate(got, TvMIDIAlsaDirection::kOutput);
    // With 100 bytes free, a message of 120 answers busy and nothing is written, so the caller can
    // repeat it whole.
    if (snd_rawmidi_status_get_avail(status) < length)
        return kTvMIDIOutputBusy;
    const ssize_t written = snd_rawmidi_write(m_handle, bytes, length);
    if (written == -EAGAIN)
        return kTvMIDIOutputBusy;
    if (written < 0)
        return TvMIDIAlsaTranslate(static_cast<int>(written), TvMIDIAlsaDirection::kOutput);
    // A partial write is reported as an error rather than busy, because a repeat would send the
    // first bytes twice.
    return static_cast<std::uint32_t>(written) == length ? kTvOK : kTvMIDIErrGeneral;
}
