/*
 * Receives a loopback pair's input and passes it to one listener. Open attaches the port to the
 * pair in the shared core, whose input thread then calls the Deliver methods; Close detaches it
 * again. State changes take the core's delivery lock, which is also held while a listener runs, so
 * a change from another thread waits for that listener to return.
 */
#include "midi/loopback/TvMIDIInPortLoopback.h"

#include "midi/ITvMIDIInputCallback.h"
#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDINames.h"
#include "midi/TvMIDIStatus.h"
#include "midi/loopback/TvMIDILoopbackCore.h"

TvMIDIInPortLoopback::TvMIDIInPortLoopback(std::shared_ptr<TvMIDILoopbackCore> core,
                                           std::string name)
    : m_core(std::move(core)), m_name(std::move(name)) {}

TvMIDIInPortLoopback::~TvMIDIInPortLoopback() {
    (void)Close();
}

void TvMIDIInPortLoopback::GetName(TvStringEx& name) const {
    TvMIDINameAssign(name, m_name);
}

bool TvMIDIInPortLoopback::IsOpen() const {
    std::lock_guard lock(m_core->DeliveryMutex());
    // A pair removed from the system still counts as open here until Close drops it.
    return m_pair != nullptr;
}

TvStatus TvMIDIInPortLoopback::Open(ITvMIDIInputCallback* listener) {
    std::lock_guard lock(m_core->DeliveryMutex());
    if (m_pair) {
        // Reopening detaches first, so the port is never in the pair's list twice. Close takes the
        // same lock again, which works because it is recursive.
        const TvStatus closed = Close();
        if (TvFailed(closed))
            return closed;
    }
    m_listener = listener;
    m_pair = m_core->AttachInput(m_name, this);
    return m_pair ? kTvOK : kTvMIDIErrNoDevice;
}

TvStatus TvMIDIInPortLoopback::Close() {
    std::lock_guard lock(m_core->DeliveryMutex());
    m_stopped = true;
    if (!m_pair)
        return kTvOK;
    // The core keeps a raw pointer to this port, so it must be taken out before the port is
    // destroyed.
    m_core->DetachInput(m_pair, this);
    m_pair.reset();
    m_listener = nullptr;
    return kTvOK;
}

TvStatus TvMIDIInPortLoopback::Start() {
    std::lock_guard lock(m_core->DeliveryMutex());
    if (!m_pair)
        return kTvMIDIErrNotOpen;
    m_stopped = false;
    return kTvOK;
}

TvStatus TvMIDIInPortLoopback::Stop() {
    std::lock_guard lock(m_core->DeliveryMutex());
    if (!m_pair)
        return kTvMIDIErrNotOpen;
    m_stopped = true;
    return kTvOK;
}

std::uint32_t TvMIDIInPortLoopback::GetFlags() const {
    return TvMIDIPortFlagsForName(m_name.c_str());
}

void TvMIDIInPortLoopback::DeliverSysEx(const std::uint8_t* bytes, std::uint32_t length) {
    // The watch gets the bytes before the stop test, so an open port that was not started still
    // feeds it.
    if (bytes && length)
        m_core->IdentityWatch().Note(m_identityTracker, bytes, length);
    if (m_listener && !m_stopped)
        (void)m_listener->OnSysExData(this, bytes, length);
}

void TvMIDIInPortLoopback::DeliverShort(const std::uint8_t* bytes) {
    if (m_listener)
        (void)m_listener->OnShortMessage(this, bytes);
}
