#pragma once
// The MIDI traffic in the trace (a verbose run): every System Exclusive message the device
// objects and the port scan send and receive, as a hex dump under a line with its direction,
// port and length. While nothing is traced a call costs one relaxed atomic load.
#include <cstdint>

#include "support/TvStatus.h"
#include "support/TvTrace.h"

class ITvMIDIInPort;
class ITvMIDIOutPort;

// A message longer than this shows only its beginning.
constexpr std::uint32_t kTvMIDITraceMaxBytes = 1024;

void TvMIDITraceOutText(const ITvMIDIOutPort* port, const std::uint8_t* bytes,
                        std::uint32_t length);
void TvMIDITraceInText(const ITvMIDIInPort* port, const std::uint8_t* bytes, std::uint32_t length);
void TvMIDITraceSendFailedText(const ITvMIDIOutPort* port, TvStatus status);

// Before a message goes out on port.
inline void TvMIDITraceOut(const ITvMIDIOutPort* port, const std::uint8_t* bytes,
                           std::uint32_t length) {
    if (TvTraceIsOn())
        TvMIDITraceOutText(port, bytes, length);
}
// A message (or, for a bare port, a buffer) that arrived on port.
inline void TvMIDITraceIn(const ITvMIDIInPort* port, const std::uint8_t* bytes,
                          std::uint32_t length) {
    if (TvTraceIsOn())
        TvMIDITraceInText(port, bytes, length);
}
// After a send on port failed.
inline void TvMIDITraceSendFailed(const ITvMIDIOutPort* port, TvStatus status) {
    if (TvTraceIsOn())
        TvMIDITraceSendFailedText(port, status);
}
