#pragma once
// Timeouts of every wait are in milliseconds; this one never expires.
#include <cstdint>

constexpr std::uint32_t kTvWaitInfinite = 0xFFFFFFFFu;
