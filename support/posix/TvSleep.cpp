#include "support/TvSleep.h"

#include <cerrno>
#include <ctime>

void Sleep(std::uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal handler may interrupt the sleep; go on for the rest of the time.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
