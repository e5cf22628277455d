/*
 * Hands each text to the registered sinks and then to the console, under one recursive lock. The
 * sink list, the console pointer and the lock share one state object, and a separate atomic flag
 * mirrors whether anything listens, so tracing calls return before they lock or format. Code that
 * changes the list or the console must refresh that flag before it leaves the lock. The dump
 * functions send their text through Trace piece by piece, holding the lock around the whole dump
 * and entering it again for each piece.
 */
#include "support/TvTrace.h"

#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <string>

#include "support/TvArray.h"
#include "support/TvAssertion.h"
#include "support/TvCriticalSection.h"
#include "support/TvSleep.h"

namespace tv_trace_detail {
std::atomic<bool> g_on{false};
}

namespace {

constexpr std::size_t kBytesPerLine = 16;
// The longest line needs 85 bytes: 18 for a 16-digit offset with colon and space, 48 for the
// hexadecimal, a space, 16 characters, the newline and the zero.
constexpr std::size_t kLineBufferSize = 200;
constexpr std::size_t kMaxTitleLength = 255;
// Long dumps pause after each line so a slow sink keeps up.
constexpr std::size_t kPauseAbove = 512;
constexpr std::uint32_t kLinePauseMs = 10;

// The lock guards both other members. Sinks and console are borrowed: nothing here deletes or
// closes them.
struct TraceState {
    TvCriticalSection lock;
    TvArray<TvTraceSink*> sinks{8};
    std::FILE* console = nullptr;
};

TraceState& State() {
    static TraceState state;
    return state;
}

// Made before main runs, so the first trace from a second thread never races its creation.
[[maybe_unused]] TraceState& g_early = State();

// The caller holds the lock. Relaxed order is enough because Trace reads the list and the console
// again under the lock; a stale flag only skips a text or finds nobody to write to.
void UpdateOn(TraceState& s) {
    tv_trace_detail::g_on.store(s.sinks.GetCount() > 0 || s.console != nullptr,
                                std::memory_order_relaxed);
}

const char* ConsoleColour(int level) {
    switch (level) {
    case kTvTraceGood:
        return "\033[32m"; // green
    case kTvTraceError:
        return "\033[31m"; // red
    default:
        return "\033[37m"; // light grey
    }
}

// An empty dump still writes one line, of 15 fillers: the line format of long standing.
void FormatHexLine(char* text, std::size_t offset, const std::uint8_t* bytes, std::size_t count) {
    std::size_t at =
        static_cast<std::size_t>(std::snprintf(text, kLineBufferSize, "%04zx: ", offset));
    for (std::size_t i = 0; i < count; ++i)
        at += static_cast<std::size_t>(
            std::snprintf(text + at, kLineBufferSize - at, "%02X ", bytes[i]));
    // Each missing byte is replaced by three blanks, so with a four-digit offset the characters
    // start at column 55 (6 + 48 + 1) in short lines too.
    const std::size_t fillers = count == 0 ? kBytesPerLine - 1 : kBytesPerLine - count;
    for (std::size_t i = 0; i < fillers; ++i) {
        std::memcpy(text + at, "   ", 3);
        at += 3;
    }
    text[at++] = ' ';
    for (std::size_t i = 0; i < count; ++i)
        text[at++] = bytes[i] >= 32 && bytes[i] <= 126 ? static_cast<char>(bytes[i]) : '.';
    text[at++] = '\n';
    text[at] = '\0';
}

void WriteHexLines(const std::uint8_t* data, std::size_t length, bool pause) {
    char line[kLineBufferSize];
    if (length == 0) {
        FormatHexLine(line, 0, data, 0);
        Trace(line);
        return;
    }
    for (std::size_t offset = 0; offset < length; offset += kBytesPerLine) {
        const std::size_t count = std::min(kBytesPerLine, length - offset);
        FormatHexLine(line, offset, data + offset, count);
        Trace(line);
        // A dump of 520 bytes has 32 full lines and one of 8 bytes, so it pauses 32 times, at
        // least 320 ms. TraceHexDump holds the trace lock meanwhile, and other threads that trace
        // wait.
        if (pause && count == kBytesPerLine)
            Sleep(kLinePauseMs);
    }
}

} // namespace

void TvTraceAddSink(TvTraceSink* sink) {
    if (sink == nullptr)
        return;
    TraceState& s = State();
    s.lock.Enter();
    bool known = false;
    for (TvTraceSink* registered : s.sinks)
        known = known || registered == sink;
    if (!known)
        s.sinks.Add(sink);
    UpdateOn(s);
    s.lock.Leave();
}

// Taking the lock waits for a Trace running in another thread, so after the return no other thread
// is still inside this sink's Write through Trace.
void TvTraceRemoveSink(TvTraceSink* sink) {
    TraceState& s = State();
    s.lock.Enter();
    // Going backwards, a removal cannot make the loop pass over an entry it has not looked at;
    // testing before the decrement keeps an empty list from wrapping the unsigned index.
    for (std::uint32_t i = s.sinks.GetCount(); i-- > 0;) {
        if (s.sinks.GetAt(i) == sink)
            s.sinks.RemoveAt(i);
    }
    UpdateOn(s);
    s.lock.Leave();
}

void TvTraceSetConsole(std::FILE* console) {
    TraceState& s = State();
    s.lock.Enter();
    s.console = console;
    UpdateOn(s);
    s.lock.Leave();
}

TvTraceBlock::TvTraceBlock() {
    State().lock.Enter();
}

TvTraceBlock::~TvTraceBlock() {
    State().lock.Leave();
}

void Trace(const char* text, int level) {
    if (!TvTraceIsOn() || text == nullptr)
        return;
    TraceState& s = State();
    TvTraceBlock block;
    for (std::uint32_t i = 0; i < s.sinks.GetCount(); ++i)
        s.sinks.GetAt(i)->Write(text, level);
    if (s.console != nullptr) {
        std::fputs(ConsoleColour(level), s.console);
        std::fputs(text, s.console);
        std::fputs("\033[0m", s.console);
        std::fflush(s.console);
    }
}

void TraceFormat(int level, const char* format, ...) {
    if (!TvTraceIsOn())
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Trace(text, level);
}

void TraceHexDump(const char* title, const void* data, std::size_t length) {
    if (!TvTraceIsOn())
        return;
    TvTraceBlock block;
    TraceFormat(kTvTraceNormal, "(%016" PRIXPTR ") ", reinterpret_cast<std::uintptr_t>(data));
    // The address was written without a newline, so the title continues its line. strnlen reads at
    // most 255 bytes, so a title without a terminator is not followed further.
    if (title != nullptr && strnlen(title, kMaxTitleLength) < kMaxTitleLength)
        Trace((std::string(title) + "\n").c_str());
    else
        Trace("Buffer dump:\n");
    if (data == nullptr) {
        Trace("<null>\n");
        return;
    }
    // A report that returns (a mode that lets the program go on) must not lead to the read.
    if (!CheckReadable(data, length, __FILE__, __LINE__, "TraceHexDump : Bad dump pointer size!\n"))
        return;
    WriteHexLines(static_cast<const std::uint8_t*>(data), length, length > kPauseAbove);
}

void TraceHexLines(const void* data, std::size_t length) {
    // Null with length 0 passes and gives the one empty line. The range is not checked here as in
    // TraceHexDump, so the caller must know that it is readable.
    if (!TvTraceIsOn() || (data == nullptr && length > 0))
        return;
    TvTraceBlock block;
    WriteHexLines(static_cast<const std::uint8_t*>(data), length, false);
}
