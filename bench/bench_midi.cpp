// Throughput of System Exclusive reassembly and dispatch: a stream of 181-byte settings dumps
// fed to the device I/O in the chunk sizes the back ends deliver, each dump routed to a callback
// that copies it out of the ring as the device connection does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "midi/TvMIDIDeviceIO.h"

namespace {

constexpr std::uint32_t kRingSize = 0x20000;
constexpr std::size_t kDumpLength = 181;
constexpr std::size_t kDumpsPerStream = 64;

std::vector<std::uint8_t> DumpStream() {
    std::vector<std::uint8_t> stream;
    for (std::size_t d = 0; d < kDumpsPerStream; ++d) {
        std::vector<std::uint8_t> dump = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x01, 0x00, 0x00};
        for (std::size_t i = dump.size(); i < kDumpLength - 2; ++i)
            dump.push_back(static_cast<std::uint8_t>((i * 7 + d) & 0x7F));
        std::uint8_t sum = 0;
        for (std::size_t i = 7; i < dump.size(); ++i)
            sum = static_cast<std::uint8_t>(sum + dump[i]);
        dump.push_back(sum & 0x7F);
        dump.push_back(0xF7);
        stream.insert(stream.end(), dump.begin(), dump.end());
    }
    return stream;
}

struct Sink {
    std::uint8_t copy[1024];
    std::uint64_t messages = 0;

    static bool OnDump(TvMIDIDeviceIO* io, void* context, std::uint32_t, std::uint32_t,
                       std::uint32_t start, std::uint32_t length) {
        auto* self = static_cast<Sink*>(context);
        if (length <= sizeof self->copy && io->ReadSysEx(start, self->copy, length) == length)
            ++self->messages;
        return true;
    }
};

// Chunk sizes: 3 bytes is one USB MIDI event packet, 64 a typical sequencer event, 1024 one
// full input buffer.
void BM_ReassembleDumps(benchmark::State& state) {
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> stream = DumpStream();
    TvMIDIDeviceIO io(kRingSize);
    (void)io.Start(); // no ports: only the ring is wanted
    Sink sink;
    io.AddSysExCallback(0x00110002, kTvMIDIAny, &Sink::OnDump, &sink);
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - at);
            benchmark::DoNotOptimize(
                io.OnSysExData(nullptr, stream.data() + at, static_cast<std::uint32_t>(n)));
        }
    }
    if (sink.messages != kDumpsPerStream * static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("dumps were lost");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["dumps/s"] =
        benchmark::Counter(static_cast<double>(sink.messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReassembleDumps)->Arg(3)->Arg(64)->Arg(181)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
