#pragma once
// Wakes the user-interface thread after an event was queued: the window port posts its user
// message 1, which comes back to the shell's OnMessage on that thread. Called from any thread;
// it must not block.
#include <cstdint>

class IQSTUtilityWakeUp {
public:
    virtual ~IQSTUtilityWakeUp() = default;
    virtual void WakeUp() = 0;
    // The same, once ms have passed (the next frame's row refresh).
    virtual void WakeUpAfter(std::uint32_t ms) {
        (void)ms;
        WakeUp();
    }
};
