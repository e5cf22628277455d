#pragma once
#include <cstdint>

// Suspends the calling thread for at least the given time.
void Sleep(std::uint32_t milliseconds);
