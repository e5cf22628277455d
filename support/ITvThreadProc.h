#pragma once
// A worker object for TvThreadManager: its ThreadProc runs on the new thread, and its result
// becomes the thread's result.
#include <cstdint>

#include "support/TvStatus.h"

class ITvThreadProc {
public:
    virtual ~ITvThreadProc() = default;
    virtual TvStatus ThreadProc(std::uintptr_t parameter) = 0;
};
