#pragma once
// The pace of long messages on an output port whose sends complete at once (ALSA, JACK): as on
// a hardware port, one long message at a time, each on the wire for its wire time. The port
// answers busy while the previous message is within its wire time, and SendLong waits out its
// own message's wire time before it returns, so the controller is never flooded.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDIStatus.h"

class ITvMIDIOutPort;
class TvMIDIIdentityWatch;

class TvMIDIOutputPacer {
public:
    using Clock = std::chrono::steady_clock;

    // A port just opened: no message is on the wire.
    void Reset() { m_wireFreeAt = {}; }

    // Sends one long message of `length` bytes with `send` (which returns kTvOK, busy or a
    // failure) unless the previous one is still on the wire; then waits out this message's
    // wire time with `lock`, the port's lock, released so other senders see busy meanwhile.
    template <class Send>
    TvStatus SendLong(std::unique_lock<std::mutex>& lock, std::uint32_t length, Send&& send) {
        const Clock::time_point now = Clock::now();
        if (now < m_wireFreeAt)
            return kTvMIDIOutputBusy;
        const TvStatus status = send();
        if (status != kTvOK)
            return status;
        m_wireFreeAt = now + TvMIDILongMessageWireTime(length);
        const Clock::time_point wireFreeAt = m_wireFreeAt;
        lock.unlock();
        std::this_thread::sleep_until(wireFreeAt);
        return kTvOK;
    }

    // After every successful Open of a port of the program's own systems (burst on): ports
    // named "QST" get the wake-up burst of identity requests and its pause, which the system's
    // identity watch ends early.
    static void AfterOpen(ITvMIDIOutPort& port, const std::string& name, bool burst,
                          const TvMIDIIdentityWatch& watch) {
        if (burst)
            TvMIDISendWakeUpBurst(port, name, &watch);
    }

private:
    Clock::time_point m_wireFreeAt{};
};
