#pragma once
// Status codes of the thread manager (0x8000D0xx).
#include "support/TvStatus.h"

constexpr TvStatus kTvErrThreadNotFound = TvCode(0x8000D005u);
constexpr TvStatus kTvErrThreadStart = TvCode(0x8000D006u);
