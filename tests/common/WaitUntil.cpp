/*
 * Polls a condition against a deadline on the steady clock, which changes of the system time do
 * not move.
 */
#include "WaitUntil.h"

#include <algorithm>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Short at first, so a quick event is seen at once; longer later, so a long wait costs little.
class Backoff {
public:
    void Pause() {
        std::this_thread::sleep_for(m_pause);
        // The pauses run 1, 2, 4, 8 and then 10 ms for good.
        m_pause = std::min(m_pause * 2, std::chrono::microseconds(10000));
    }

private:
    std::chrono::microseconds m_pause{1000};
};

} // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
               const std::function<void()>& between) {
    const auto deadline = Clock::now() + timeout;
    Backoff backoff;
    while (!done()) {
        // One more try after the deadline, as the event may have come during the last pause.
        if (Clock::now() > deadline)
            return done();
        // Takes the place of the pause, so between itself sets how fast the tries follow.
        if (between)
            between();
        else
            backoff.Pause();
    }
    return true;
}

bool WaitUntilQuiet(const std::function<bool()>& changes, std::chrono::milliseconds quiet,
                    std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    auto since = Clock::now();
    while (Clock::now() - since < quiet) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A change starts the quiet period afresh, while the deadline stays fixed.
        if (changes())
            since = Clock::now();
    }
    return true;
}
