#pragma once
// Waiting in tests for the event a step needs, never for a fixed time: the machine may be idle
// and fast, or loaded with two cores, and a test must pass on both. A test that passes waits
// only as long as its event takes; the deadline is for a test that fails.
#include <chrono>
#include <functional>

// Long enough for a loaded two-core machine running sanitized builds.
inline constexpr std::chrono::milliseconds kTestPatience = std::chrono::seconds(20);

// Tries `done` until it returns true (true), or until `timeout` passed and a last try failed
// (false). Between tries it runs `between` (an iteration of a main loop, say), or else sleeps a
// little, starting at a millisecond.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kTestPatience,
               const std::function<void()>& between = {});

// Waits until `changes` has returned false for `quiet` in a row, at most `timeout`: how a test
// sees that nothing more follows, where the quiet time itself is what is tested. False when the
// changes did not stop.
bool WaitUntilQuiet(const std::function<bool()>& changes, std::chrono::milliseconds quiet,
                    std::chrono::milliseconds timeout = kTestPatience);
