#include "midi/TvMIDITrace.h"

#include <algorithm>

#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIOutPort.h"
#include "support/TvStringEx.h"

namespace {

template <class Port> TvStringEx NameOf(const Port* port) {
    TvStringEx name;
    if (port != nullptr)
        port->GetName(name);
    return port != nullptr ? name : TvStringEx("(no port)");
}

void TraceMessage(const char* direction, const TvStringEx& port, const std::uint8_t* bytes,
                  std::uint32_t length) {
    const std::uint32_t shown = bytes != nullptr ? std::min(length, kTvMIDITraceMaxBytes) : 0;
    TvTraceBlock block;
    if (shown < length)
        TraceFormat(kTvTraceNormal, "MIDI %s \"%s\": %u bytes, the first %u shown\n", direction,
                    port.CStr(), length, shown);
    else
        TraceFormat(kTvTraceNormal, "MIDI %s \"%s\": %u bytes\n", direction, port.CStr(), length);
    TraceHexLines(bytes, shown);
}

} // namespace

void TvMIDITraceOutText(const ITvMIDIOutPort* port, const std::uint8_t* bytes,
                        std::uint32_t length) {
    TraceMessage("out", NameOf(port), bytes, length);
}

void TvMIDITraceInText(const ITvMIDIInPort* port, const std::uint8_t* bytes, std::uint32_t length) {
    TraceMessage("in", NameOf(port), bytes, length);
}

void TvMIDITraceSendFailedText(const ITvMIDIOutPort* port, TvStatus status) {
    TraceFormat(kTvTraceError, "MIDI out \"%s\": not sent, status 0x%08X\n", NameOf(port).CStr(),
                static_cast<std::uint32_t>(status));
}
