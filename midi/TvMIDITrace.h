#pragma once
// The MIDI traffic in the trace (a verbose run): every System Exclusive message the device
// objects and the port scan send and receive, as a hex dump under a line with its direction,
// port and length. While nothing is traced a call costs one relaxed atomic load.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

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

// A trace read back, for the tools and tests that drive a program run with --verbose: each
// "MIDI out"/"MIDI in" line in order, with its port and the bytes of the hex lines under it.
// The lines that say a send failed, or that tell of a wake-up burst, give a message without
// bytes.
struct TvMIDITracedMessage {
    bool out = false;
    std::string port;
    std::vector<std::uint8_t> bytes;
};
std::vector<TvMIDITracedMessage> TvMIDIReadTrace(std::istream& trace);
