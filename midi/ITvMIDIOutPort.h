#pragma once
// One MIDI output port of a MIDI system. Holds one long message at a time: SendLong answers
// kTvMIDIOutputBusy while the previous one is still on its way.
#include <cstdint>

#include "support/TvStatus.h"

class TvStringEx;

class ITvMIDIOutPort {
public:
    virtual ~ITvMIDIOutPort() = default;
    virtual void GetName(TvStringEx& name) const = 0;
    virtual bool IsOpen() const = 0;
    // Reopens when already open.
    [[nodiscard]] virtual TvStatus Open() = 0;
    [[nodiscard]] virtual TvStatus Close() = 0;
    // Sends a System Exclusive message (or any byte block) and waits about 2/3 ms per byte,
    // (length + 2) / 3 * 2 ms at most, so the device is never flooded.
    [[nodiscard]] virtual TvStatus SendLong(const std::uint8_t* bytes, std::uint32_t length) = 0;
    // Sends one short message; its length (1 to 3 bytes) follows from the status byte.
    [[nodiscard]] virtual TvStatus SendShort(const std::uint8_t* bytes) = 0;
    virtual std::uint32_t GetFlags() const = 0;
};
