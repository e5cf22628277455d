#pragma once
// The GTK main loop in tests that drive GTK themselves: run what is pending, or run until the
// condition a step waits for holds.
#include <glib.h>

#include <chrono>
#include <functional>

#include "common/WaitUntil.h"

// Dispatches every event and source that is ready, without waiting for more.
inline void RunGtkPending() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Runs the main loop until done() holds (true) or timeout passed (false).
inline bool RunGtkUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = kTestPatience) {
    return WaitUntil(done, timeout, [] {
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    });
}
