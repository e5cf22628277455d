/*
 * Writes MIDI messages to the trace as a header line with a hex dump under it, and parses such
 * text back into messages. The reader recognises the line beginnings and columns of the dump, so a
 * change to the written format needs the same change in TvMIDIReadTrace.
 */
#include "midi/TvMIDITrace.h"

#include <algorithm>
#include <charconv>
#include <sstream>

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
    // A 3000-byte message shows 1024 bytes and the header gives both numbers; null bytes show 0,
    // whatever the length.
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

std::vector<TvMIDITracedMessage> TvMIDIReadTrace(std::istream& trace) {
    std::vector<TvMIDITracedMessage> messages;
    std::string line;
    while (std::getline(trace, line)) {
        const bool out = line.rfind("MIDI out \"", 0) == 0;
        if (out || line.rfind("MIDI in \"", 0) == 0) {
            // In `MIDI out "QST": 6 bytes` the quotes are at 9 and 13, so the name is the 13 - 9 -
            // 1 = 3 characters from 10.
            const std::size_t open = line.find('"'), close = line.find('"', open + 1);
            messages.push_back({out, line.substr(open + 1, close - open - 1), {}});
            continue;
        }
        // "0000: F0 7E ..." lines of the message above: offset, 16 bytes, then the text column.
        if (messages.empty() || line.size() < 6 || line[4] != ':')
            continue;
        // Sixteen values of two digits and a space fill 48 characters, which keeps a full line's
        // text column out.
        std::istringstream hex(line.substr(6, 48));
        std::string byte;
        std::uint8_t value = 0;
        // Stops at the first token that is not exactly two hex digits.
        while (hex >> byte && byte.size() == 2 &&
               std::from_chars(byte.data(), byte.data() + 2, value, 16).ptr == byte.data() + 2)
            messages.back().bytes.push_back(value);
    }
    return messages;
}
