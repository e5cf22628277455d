/*
 * Connects the simulator to MIDI ports: incoming bytes are assembled into messages, and the
 * simulator's replies are sent at once, held until released, or queued for a sender thread.
 * m_mutex covers the assembler, the held replies, the drop count and every send. m_delayedMutex
 * covers the delayed queue and the stop flag. Where both are needed, m_mutex comes first.
 */
#include "device/sim/QSTUtilitySimulatorListener.h"

#include "device/QSTSysEx.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/TvMIDIStatus.h"
#include "support/TvSleep.h"

namespace {

constexpr std::uint32_t kBusyRetryMs = 10;

bool IsSettingsRequest(const QSTUtilitySysExAssembler::Message& message) {
    return IsQSTMessage(message.data(), message.size()) &&
           message[QSTProtocol::kOffsetFunction] == QSTProtocol::kFnSettingsRequest;
}

// Byte 2 is the device number, which varies, so it is not tested.
bool IsIdentityReply(const QSTUtilitySysExAssembler::Message& m) {
    return m.size() > 4 && m[0] == 0xF0 && m[1] == 0x7E && m[3] == 0x06 && m[4] == 0x02;
}

} // namespace

QSTUtilitySimulatorListener::QSTUtilitySimulatorListener(QSTUtilityDeviceSimulator& simulator,
                                                         ITvMIDIOutPort& out)
    : m_simulator(simulator), m_out(out) {}

QSTUtilitySimulatorListener::~QSTUtilitySimulatorListener() {
    {
        // Set under the lock, so the sender cannot miss it between testing its condition and going
        // to sleep. Replies still queued are discarded.
        std::lock_guard lock(m_delayedMutex);
        m_stopping = true;
    }
    m_delayedChanged.notify_all();
    if (m_delayedSender.joinable())
        m_delayedSender.join();
}

TvStatus QSTUtilitySimulatorListener::OnSysExData(ITvMIDIInPort*, const std::uint8_t* bytes,
                                                  std::uint32_t length) {
    // The callback is copied out and run after m_mutex is released, so it may itself call
    // ReleaseHeldReplies, which takes that lock.
    std::function<void()> held;
    {
        std::lock_guard lock(m_mutex);
        m_assembler.Take(bytes, length, [&](const QSTUtilitySysExAssembler::Message& message) {
            auto replies = m_simulator.OnMessage(message.data(), message.size());
            if (m_onHeld && IsSettingsRequest(message)) {
                m_held.insert(m_held.end(), replies.begin(), replies.end());
                held = m_onHeld;
                // Leaves the lambda for this message only; others completed by the same bytes are
                // still handled.
                return;
            }
            for (const auto& reply : replies) {
                if (m_identityDelay.count() > 0 && IsIdentityReply(reply))
                    Delay(reply);
                else
                    Send(reply);
            }
        });
    }
    if (held)
        held();
    return kTvOK;
}

TvStatus QSTUtilitySimulatorListener::OnShortMessage(ITvMIDIInPort*, const std::uint8_t*) {
    return kTvOK;
}

bool QSTUtilitySimulatorListener::Press(std::uint8_t control,
                                        std::optional<std::uint8_t> position) {
    const QSTUtilityDeviceSimulator::Message message = m_simulator.PressMessage(control, position);
    if (message.empty())
        return false;
    std::lock_guard lock(m_mutex);
    if (message.front() != 0xF0)
        return m_out.SendShort(message.data()) == kTvOK;
    // Send reports failure only through m_dropped. With m_mutex held no other thread can change
    // the count, so a difference means this message was lost.
    const std::uint32_t dropped = m_dropped;
    Send(message);
    return m_dropped == dropped;
}

std::uint32_t QSTUtilitySimulatorListener::DroppedReplies() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

// Callers hold m_mutex, also through the sleeps, so other sends and input wait meanwhile. Only a
// busy port is tried again; any other failure counts as dropped at once.
void QSTUtilitySimulatorListener::Send(const QSTUtilitySysExAssembler::Message& reply) {
    if (reply.empty())
        return;
    const auto length = static_cast<std::uint32_t>(reply.size());
    TvStatus status = m_out.SendLong(reply.data(), length);
    for (std::uint32_t waited = 0; status == kTvMIDIOutputBusy && waited < kBusyTimeoutMs;
         waited += kBusyRetryMs) {
        Sleep(kBusyRetryMs);
        status = m_out.SendLong(reply.data(), length);
    }
    if (status != kTvOK)
        ++m_dropped;
}

void QSTUtilitySimulatorListener::HoldSettingsReplies(std::function<void()> onHeld) {
    std::lock_guard lock(m_mutex);
    // An empty callback ends the holding, but replies already held stay until ReleaseHeldReplies.
    m_onHeld = std::move(onHeld);
}

bool QSTUtilitySimulatorListener::ReleaseHeldReplies() {
    std::lock_guard lock(m_mutex);
    if (m_held.empty())
        return false;
    // A reply that fails to send here is counted as dropped and not kept for another try.
    for (const auto& reply : m_held)
        Send(reply);
    m_held.clear();
    return true;
}

void QSTUtilitySimulatorListener::Delay(const QSTUtilitySysExAssembler::Message& reply) {
    std::lock_guard lock(m_delayedMutex);
    m_delayed.push_back({Clock::now() + m_identityDelay, reply});
    // The thread starts with the first delayed reply; m_delayedMutex keeps a second from being
    // started.
    if (!m_delayedSender.joinable())
        m_delayedSender = std::thread([this] { RunDelayedReplies(); });
    m_delayedChanged.notify_all();
}

void QSTUtilitySimulatorListener::RunDelayedReplies() {
    std::unique_lock delayed(m_delayedMutex);
    for (;;) {
        m_delayedChanged.wait(delayed, [this] { return m_stopping || !m_delayed.empty(); });
        if (m_stopping)
            return;
        const Clock::time_point due = m_delayed.front().due;
        // The wait tests only the stop flag, so a newly queued reply does not cut it short. False
        // means the due time has come.
        if (m_delayedChanged.wait_until(delayed, due, [this] { return m_stopping; }))
            return;
        QSTUtilitySysExAssembler::Message message = std::move(m_delayed.front().message);
        m_delayed.pop_front();
        // OnSysExData takes m_delayedMutex while holding m_mutex; keeping this lock while waiting
        // for m_mutex could deadlock the two threads.
        delayed.unlock();
        {
            std::lock_guard lock(m_mutex);
            Send(message);
        }
        delayed.lock();
    }
}
