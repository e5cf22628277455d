#pragma once
// The controller's end of a real port pair: listens on an input port, hands each whole System
// Exclusive message to the simulator and sends its replies on the output port, waiting while
// the output is busy as the controller would. Runs on the input port's MIDI input thread; an
// identity reply held back by SetIdentityDelay goes out from a thread of the listener's own.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "device/sim/QSTUtilitySysExAssembler.h"
#include "midi/ITvMIDIInputCallback.h"

class ITvMIDIOutPort;
class QSTUtilityDeviceSimulator;

class QSTUtilitySimulatorListener : public ITvMIDIInputCallback {
public:
    // How long one reply may wait for a busy output before it is dropped.
    static constexpr std::uint32_t kBusyTimeoutMs = 5000;

    // Both must outlive the listener.
    QSTUtilitySimulatorListener(QSTUtilityDeviceSimulator& simulator, ITvMIDIOutPort& out);
    // Identity replies still held back are dropped.
    ~QSTUtilitySimulatorListener() override;
    QSTUtilitySimulatorListener(const QSTUtilitySimulatorListener&) = delete;
    QSTUtilitySimulatorListener& operator=(const QSTUtilitySimulatorListener&) = delete;

    TvStatus OnSysExData(ITvMIDIInPort* port, const std::uint8_t* bytes,
                         std::uint32_t length) override;
    TvStatus OnShortMessage(ITvMIDIInPort* port, const std::uint8_t* bytes) override;

    // Presses one of the controller's controls (or moves it to a position, as a pedal): sends
    // what its record says on the output. False for a control that sends nothing or a send that
    // failed.
    bool Press(std::uint8_t control, std::optional<std::uint8_t> position = std::nullopt);

    // Replies that could not be sent (the output failed or stayed busy).
    std::uint32_t DroppedReplies() const;

    // Keeps the replies to settings requests until ReleaseHeldReplies(), so that a test can act
    // while a reader waits for its dump; `onHeld` runs on the MIDI input thread as each
    // request's replies are kept.
    void HoldSettingsReplies(std::function<void()> onHeld);
    // Sends the replies kept so far (false when there were none).
    bool ReleaseHeldReplies();

    // Answers each identity request this long after it arrived, as a controller that is slow
    // to wake would; other messages are answered at once. Set it before input can arrive.
    void SetIdentityDelay(std::chrono::milliseconds delay) { m_identityDelay = delay; }

private:
    using Clock = std::chrono::steady_clock;
    struct DelayedReply {
        Clock::time_point due;
        QSTUtilitySysExAssembler::Message message;
    };

    void Send(const QSTUtilitySysExAssembler::Message& reply);
    void Delay(const QSTUtilitySysExAssembler::Message& reply);
    void RunDelayedReplies();

    QSTUtilityDeviceSimulator& m_simulator;
    ITvMIDIOutPort& m_out;
    // Taken by every send, so delayed replies and direct ones never overlap on the output.
    mutable std::mutex m_mutex;
    QSTUtilitySysExAssembler m_assembler;
    std::uint32_t m_dropped = 0;
    std::function<void()> m_onHeld;
    std::vector<QSTUtilitySysExAssembler::Message> m_held;
    std::chrono::milliseconds m_identityDelay{0};
    std::mutex m_delayedMutex;
    std::condition_variable m_delayedChanged;
    std::deque<DelayedReply> m_delayed; // in due order: every one waits the same delay
    bool m_stopping = false;
    std::thread m_delayedSender; // started with the first delayed reply
};
