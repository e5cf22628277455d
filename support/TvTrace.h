#pragma once
// The trace: diagnostic text handed to registered sinks and, when a host attached one, to a
// console in a colour by level; hex dumps of memory through it. With no sink and no console
// nothing is traced, and TvTraceIsOn() (one relaxed atomic load) lets callers skip building the
// text at all.
//
// Threads: Trace may be called from any thread. Sinks are called under the trace lock (one
// recursive lock), so one sink's writes never overlap and the lines of one dump stay together.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum TvTraceLevel : int {
    kTvTraceNormal = 0,
    kTvTraceGood = 1,  // good news: green on the console
    kTvTraceError = 2, // red on the console
};

class TvTraceSink {
public:
    virtual ~TvTraceSink() = default;
    virtual void Write(const char* text, int level) = 0;
};

// A sink stays registered until removed; it must outlive its registration. Adding one twice
// registers it once.
void TvTraceAddSink(TvTraceSink* sink);
void TvTraceRemoveSink(TvTraceSink* sink);
// The console of a host (null detaches it). The program itself never attaches one.
void TvTraceSetConsole(std::FILE* console);

namespace tv_trace_detail {
extern std::atomic<bool> g_on;
}
inline bool TvTraceIsOn() {
    return tv_trace_detail::g_on.load(std::memory_order_relaxed);
}

// Holds the trace lock, so that several Trace calls reach every sink together.
class TvTraceBlock {
public:
    TvTraceBlock();
    ~TvTraceBlock();
    TvTraceBlock(const TvTraceBlock&) = delete;
    TvTraceBlock& operator=(const TvTraceBlock&) = delete;
};

// UTF-8 text, written as it is (callers end their lines with "\n").
void Trace(const char* text, int level = kTvTraceNormal);
// printf-style; the text is cut at 1023 bytes.
void TraceFormat(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The data's address, the title (or "Buffer dump:" for none and for one of 255 bytes or more),
// then 16 bytes per line: offset, bytes in hexadecimal, the printable ones as characters.
// Pauses 10 ms after each line of a dump longer than 512 bytes; an unreadable range raises an
// assertion report instead of being read.
void TraceHexDump(const char* title, const void* data, std::size_t length);
// Only the data lines of a hex dump, without address, title or pause: for callers that title
// their own dumps (the MIDI traffic).
void TraceHexLines(const void* data, std::size_t length);
