// Throughput of System Exclusive reassembly and dispatch: a stream of 181-byte settings dumps
// fed to the device I/O in the chunk sizes the back ends deliver, each dump routed to a callback
// that copies it out of the ring as the device connection does. Then the round trips of the
// identity request and the settings request over JACK, against the simulated controller on
// ports of its own client.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/jack/JackTestServer.h"
#include "device/QSTSysEx.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySimulatorListener.h"
#include "midi/TvMIDIDeviceIO.h"
#include "midi/jack/TvMIDISys_JACK.h"
#include "support/TvArray.h"
#include "support/TvTrace.h"

namespace {

// 131072 against the 64 × 181 = 11584 bytes of one stream: one pass fits more than eleven times
// over, and longer runs keep going round the ring.
constexpr std::uint32_t kRingSize = 0x20000;
constexpr std::size_t kDumpLength = 181;
constexpr std::size_t kDumpsPerStream = 64;

// Builds 64 dumps back to back. Each has 9 header bytes, 170 filler bytes, a checksum and the
// closing 0xF7, which makes 181. The dump number d is added to the filler, so neighbouring dumps
// differ: the first filler byte is 63 in dump 0 and 64 in dump 1.
std::vector<std::uint8_t> DumpStream() {
    std::vector<std::uint8_t> stream;
    for (std::size_t d = 0; d < kDumpsPerStream; ++d) {
        std::vector<std::uint8_t> dump = {0xF0, 0x00, 0x01, 0x0C, 0x11, 0x02, 0x01, 0x00, 0x00};
        // Stops two bytes short to leave room for the checksum and 0xF7. The filler is masked to 7
        // bits because a byte of 0x80 or more inside a System Exclusive message would be read as a
        // status byte.
        for (std::size_t i = dump.size(); i < kDumpLength - 2; ++i)
            dump.push_back(static_cast<std::uint8_t>((i * 7 + d) & 0x7F));
        std::uint8_t sum = 0;
        // The sum runs from index 7 to the last filler byte. It may wrap at 256 without harm,
        // since only its low 7 bits are sent and 128 divides 256.
        for (std::size_t i = 7; i < dump.size(); ++i)
            sum = static_cast<std::uint8_t>(sum + dump[i]);
        dump.push_back(sum & 0x7F);
        dump.push_back(0xF7);
        stream.insert(stream.end(), dump.begin(), dump.end());
    }
    return stream;
}

// Counts the dumps that could be copied out whole. The count has no lock and is read straight
// after the feeding loop, so it relies on each dump being dispatched before OnSysExData returns.
struct Sink {
    std::uint8_t copy[1024];
    std::uint64_t messages = 0;

    static bool OnDump(TvMIDIDeviceIO* io, void* context, std::uint32_t, std::uint32_t,
                       std::uint32_t start, std::uint32_t length) {
        auto* self = static_cast<Sink*>(context);
        // The length is checked first because copy is a fixed buffer. A message that is too long
        // or only partly read isn't counted, and the total then comes out short.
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
        // Chunks ignore dump boundaries, so a dump may be split or share a chunk with others. With
        // 1024 the stream takes 12 calls: eleven full ones, the first holding five dumps and 119
        // bytes of the sixth, and a last one of 320 bytes.
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - at);
            benchmark::DoNotOptimize(
                io.OnSysExData(nullptr, stream.data() + at, static_cast<std::uint32_t>(n)));
        }
    }
    // Each iteration must deliver all 64 dumps; otherwise the throughput would count work that was
    // not done, so the run is reported as an error.
    if (sink.messages != kDumpsPerStream * static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("dumps were lost");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["dumps/s"] =
        benchmark::Counter(static_cast<double>(sink.messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReassembleDumps)->Arg(3)->Arg(64)->Arg(181)->Arg(1024);

// The same with a verbose run's trace on, into a sink that only counts: what --verbose costs
// (the hex dump of every message). BM_ReassembleDumps is the run without it.
class CountingTraceSink : public TvTraceSink {
public:
    void Write(const char* text, int) override { bytes += std::strlen(text); }
    std::uint64_t bytes = 0;
};

void BM_ReassembleDumpsTraced(benchmark::State& state) {
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> stream = DumpStream();
    TvMIDIDeviceIO io(kRingSize);
    (void)io.Start();
    Sink sink;
    io.AddSysExCallback(0x00110002, kTvMIDIAny, &Sink::OnDump, &sink);
    CountingTraceSink trace;
    // Added only after the set-up, so that the text counted comes from the feeding loop. The trace
    // keeps a pointer to this local object, which is why it is removed again before the function
    // ends.
    TvTraceAddSink(&trace);
    for (auto _ : state) {
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - at);
            benchmark::DoNotOptimize(
                io.OnSysExData(nullptr, stream.data() + at, static_cast<std::uint32_t>(n)));
        }
    }
    TvTraceRemoveSink(&trace);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    // Averages all text traced during the loop over the dumps counted; the fallback to 1 avoids
    // dividing by zero when none arrived.
    state.counters["trace bytes/dump"] =
        static_cast<double>(trace.bytes) / static_cast<double>(sink.messages ? sink.messages : 1);
}
BENCHMARK(BM_ReassembleDumpsTraced)->Arg(64)->Arg(181);

// Both ends over a JACK server of our own: the simulated Dravik on its own client, and the
// editor's device I/O on another.
class JackRig {
public:
    // The simulator's side comes up completely before the editor's, because the editor looks up
    // the simulator's ports by name and then expects an answer from them. A failure at any step
    // returns early and leaves the rest null, which the destructor allows for.
    bool Open(std::string& problem) {
        JackTestServer& server = JackTestServer::Shared();
        if (!server.IsRunning()) {
            problem = "no JACK server: " + server.Problem();
            return false;
        }
        TvMIDISys_JACK* created = nullptr;
        if (TvFailed(TvMIDISys_JACK::Create(server.Name(), "Dravik", &created)))
            return Fail(problem, "cannot open the simulator's JACK client");
        m_simSystem.reset(created);
        m_simOut = m_simSystem->CreateOwnOutputPort("Dravik MIDI 1 out");
        m_simIn = m_simSystem->CreateOwnInputPort("Dravik MIDI 1 in");
        m_listener = std::make_unique<QSTUtilitySimulatorListener>(m_simulator, *m_simOut);
        // The output opens before the input starts, so the listener can already reply when the
        // first request comes in.
        if (m_simOut->Open() != kTvOK || m_simIn->Open(m_listener.get()) != kTvOK ||
            m_simIn->Start() != kTvOK)
            return Fail(problem, "cannot open the simulator's ports");
        if (TvFailed(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &created)))
            return Fail(problem, "cannot open the editor's JACK client");
        m_system.reset(created);
        // The name is asked for rather than assumed, since JACK may give a client a different name
        // when the wanted one is taken. The directions cross over: the editor's output goes to the
        // simulator's "in" port.
        const std::string client = m_simSystem->ClientName();
        m_out = m_system->CreateOutputPort((client + ":Dravik MIDI 1 in").c_str());
        m_in = m_system->CreateInputPort((client + ":Dravik MIDI 1 out").c_str());
        if (!m_out || !m_in)
            return Fail(problem, "the simulator's ports are not listed");
        (void)m_io.SetPorts(m_out, m_in);
        m_io.AddSysExCallback(0x00110002, 0x01, &JackRig::OnDump, this);
        if (m_io.Start() != kTvOK || m_io.Discover(500) != kTvOK)
            return Fail(problem, "the simulator did not answer the identity request");
        return true;
    }
    // The device I/O lets go of its ports before they are released, and does so while the mutex
    // and condition variable used by OnDump still exist: they are declared after m_io and so are
    // destroyed before it.
    ~JackRig() {
        (void)m_io.ClosePorts();
        if (m_system) {
            m_system->ReleaseOutputPort(&m_out);
            m_system->ReleaseInputPort(&m_in);
        }
        if (m_simIn)
            (void)m_simIn->Close();
        if (m_simSystem) {
            m_simSystem->ReleaseInputPort(&m_simIn);
            m_simSystem->ReleaseOutputPort(&m_simOut);
        }
    }

    bool QueryIdentity() {
        TvArray<std::uint32_t> wanted;
        wanted.Add(kIdentityDravik);
        _TvMIDI_DEVICE record;
        return m_io.QueryIdentities(wanted, record, 2000) == kTvOK;
    }

    // Waits for the count to pass the value it had before sending, so a quick reply isn't missed.
    // If m_dumps is 7 and the dump arrives during SendSysEx, it is already 8 and the wait returns
    // at once. The lock is dropped while sending so that OnDump can take it.
    bool RequestDump() {
        std::unique_lock lock(m_mutex);
        const std::uint64_t before = m_dumps;
        lock.unlock();
        const auto request = BuildSettingsRequest(kModelDravik);
        if (m_io.SendSysEx(request.data(), request.size(), 5000) != kTvOK)
            return false;
        lock.lock();
        return m_arrived.wait_for(lock, std::chrono::seconds(2), [&] { return m_dumps > before; });
    }

private:
    static bool OnDump(TvMIDIDeviceIO* io, void* context, std::uint32_t, std::uint32_t,
                       std::uint32_t start, std::uint32_t length) {
        auto* self = static_cast<JackRig*>(context);
        std::uint8_t copy[1024];
        // Messages of another length don't wake the waiter. The copy is made before locking, so
        // the mutex is held only for the count.
        if (length == kDravikDumpLength && io->ReadSysEx(start, copy, length) == length) {
            std::lock_guard lock(self->m_mutex);
            ++self->m_dumps;
            self->m_arrived.notify_all();
        }
        return true;
    }
    bool Fail(std::string& problem, const char* what) {
        problem = what;
        return false;
    }

    // Declaration order matters: the listener refers to the simulator and to a port of
    // m_simSystem, and being declared after both it is destroyed first. The raw port pointers are
    // handed back to their systems in the destructor.
    QSTUtilityDeviceSimulator m_simulator{kModelDravik};
    std::unique_ptr<TvMIDISys_JACK> m_simSystem;
    ITvMIDIOutPort* m_simOut = nullptr;
    ITvMIDIInPort* m_simIn = nullptr;
    std::unique_ptr<QSTUtilitySimulatorListener> m_listener;
    std::unique_ptr<TvMIDISys_JACK> m_system;
    ITvMIDIOutPort* m_out = nullptr;
    ITvMIDIInPort* m_in = nullptr;
    TvMIDIDeviceIO m_io{kRingSize};
    // Guards m_dumps, which OnDump raises and RequestDump waits on.
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::uint64_t m_dumps = 0;
};

// Request sent to the reply routed back, for each of the two requests the editor makes.
void BM_JackRoundTrip(benchmark::State& state) {
    // Clients, ports and discovery are set up outside the timed loop, so only the round trips are
    // measured.
    JackRig rig;
    std::string problem;
    if (!rig.Open(problem)) {
        state.SkipWithError(problem.c_str());
        return;
    }
    const bool dump = state.range(0) == 1;
    state.SetLabel(dump ? "settings request to 181-byte dump" : "identity request to reply");
    for (auto _ : state) {
        if (!(dump ? rig.RequestDump() : rig.QueryIdentity())) {
            state.SkipWithError("no reply");
            break;
        }
    }
}
// Wall-clock time, because the calling thread spends much of a round trip waiting for the reply,
// which its CPU time would leave out.
BENCHMARK(BM_JackRoundTrip)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
