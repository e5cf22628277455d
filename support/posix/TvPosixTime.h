#pragma once
// Deadlines on the monotonic clock, for waits that must not move with the wall clock.
#include <cstdint>
#include <ctime>

namespace TvPosixTime {

inline timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

inline timespec After(std::uint32_t milliseconds) {
    timespec t = Now();
    t.tv_sec += static_cast<time_t>(milliseconds / 1000);
    t.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

// Milliseconds left until the deadline, 0 once it has passed.
inline std::uint32_t MillisecondsUntil(const timespec& deadline) {
    const timespec now = Now();
    const std::int64_t ns =
        (static_cast<std::int64_t>(deadline.tv_sec) - now.tv_sec) * 1000000000LL +
        (deadline.tv_nsec - now.tv_nsec);
    return ns <= 0 ? 0u : static_cast<std::uint32_t>((ns + 999999) / 1000000);
}

} // namespace TvPosixTime
