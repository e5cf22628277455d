#pragma once
// One MIDI input port of a MIDI system. Created closed; input reaches the listener from Open
// on, System Exclusive only while started (short messages also pass while stopped).
#include <cstdint>

#include "support/TvStatus.h"

class TvStringEx;
class ITvMIDIInputCallback;

class ITvMIDIInPort {
public:
    virtual ~ITvMIDIInPort() = default;
    virtual void GetName(TvStringEx& name) const = 0;
    virtual bool IsOpen() const = 0;
    // Reopens when already open. The listener is kept even when opening fails.
    [[nodiscard]] virtual TvStatus Open(ITvMIDIInputCallback* listener) = 0;
    // After Close returns the listener is not called again.
    [[nodiscard]] virtual TvStatus Close() = 0;
    [[nodiscard]] virtual TvStatus Start() = 0;
    [[nodiscard]] virtual TvStatus Stop() = 0;
    virtual std::uint32_t GetFlags() const = 0;
};
