#pragma once
// Listener of a MIDI input port. Its calls run on the port's MIDI input thread, never inside
// a caller's own call into the port; the port ignores the returned status.
#include <cstdint>

#include "support/TvStatus.h"

class ITvMIDIInPort;

class ITvMIDIInputCallback {
public:
    // One received System Exclusive buffer: a whole message, or a piece of a long one (the
    // listener reassembles). Not delivered while the port is stopped.
    virtual TvStatus OnSysExData(ITvMIDIInPort* port, const std::uint8_t* bytes,
                                 std::uint32_t length) = 0;
    // A short message as 4 bytes: status, up to two data bytes, zero padding.
    virtual TvStatus OnShortMessage(ITvMIDIInPort* port, const std::uint8_t* bytes) = 0;
    // Input was lost here (the MIDI system's buffers overran): a System Exclusive message in
    // progress is incomplete and must not be joined to what comes next.
    virtual void OnInputLost(ITvMIDIInPort* port) { (void)port; }
    virtual ~ITvMIDIInputCallback() = default;
};
