#pragma once
// Status codes of the application base (0x80008xxx).
#include "support/TvStatus.h"

// Another copy of the program holds its single-instance semaphore.
constexpr TvStatus kTvErrAlreadyRunning = TvCode(0x80008001u);
