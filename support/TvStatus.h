#pragma once
// Status codes: zero or positive is success, negative is failure. Each range has its own header
// beside the code that returns it; the general codes live here.
#include <cstdint>

using TvStatus = std::int32_t;

constexpr TvStatus TvCode(std::uint32_t bits) {
    return static_cast<TvStatus>(bits);
}

constexpr TvStatus kTvOK = 0;
// The plain failure of operations that say no more than that (no device, no answer in time).
constexpr TvStatus kTvErrFailed = -1;
constexpr TvStatus kTvErrGeneral = TvCode(0x80000000u);
constexpr TvStatus kTvErrOutOfMemory = TvCode(0x80000001u);
constexpr TvStatus kTvErrBadArgument = TvCode(0x80000002u);
constexpr TvStatus kTvErrCancelled = TvCode(0x80000004u);
constexpr TvStatus kTvErrNotFound = TvCode(0x80000008u);
constexpr TvStatus kTvErrAccessDenied = TvCode(0x80000009u);
constexpr TvStatus kTvErrTimeout = TvCode(0x8000000Au);

constexpr bool TvSucceeded(TvStatus s) {
    return s >= 0;
}
constexpr bool TvFailed(TvStatus s) {
    return s < 0;
}
