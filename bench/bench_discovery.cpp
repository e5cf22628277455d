// How long discovery must stay open after the first identity reply: two simulated controllers
// answer the same identity request on one pair of the editor's ports, and each round times the
// first reply and the second after it. Over the in-process loopback system, over JACK (two
// simulator clients on a JACK server of our own) and over the ALSA sequencer (two simulator
// clients; it needs a sequencer, which the QEMU guest of the tests has:
//   tests/vm/qst-vm-run -- "$PWD/build/bench/bench_discovery --benchmark_filter=Alsa").
// The device I/O's quiet period after a reply must cover the largest gap with room to spare.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/jack/JackTestServer.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySimulatorListener.h"
#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/TvMIDIDeviceIO.h"
#include "midi/alsa/TvMIDISys_ALSA.h"
#include "midi/jack/TvMIDISys_JACK.h"
#include "midi/loopback/TvMIDISys_Loopback.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kRingSize = 0x20000;
constexpr std::uint8_t kIdentityRequest[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
constexpr auto kReplyTimeout = std::chrono::seconds(2);

// The arrival time of every identity reply the editor's device I/O decodes.
class ReplyClock {
public:
    static void OnEvent(void* context, std::uint32_t type, std::int32_t, std::int32_t, std::int32_t,
                        float, float, float, std::int32_t, const char*, const char*, const char*,
                        std::int32_t) {
        if (type != kTvMIDIEventDeviceIdentified)
            return;
        auto* self = static_cast<ReplyClock*>(context);
        std::lock_guard lock(self->m_mutex);
        self->m_arrivals.push_back(Clock::now());
        self->m_arrived.notify_all();
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_arrivals.clear();
    }
    // The first two arrivals, or nothing when they did not both come in time.
    bool WaitForTwo(Clock::time_point& first, Clock::time_point& second) {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, kReplyTimeout, [&] { return m_arrivals.size() >= 2; }))
            return false;
        first = m_arrivals[0];
        second = m_arrivals[1];
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Clock::time_point> m_arrivals;
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sends identity requests on io and times the two replies of each.
void TimeTwoReplies(benchmark::State& state, TvMIDIDeviceIO& io, ReplyClock& clock) {
    std::vector<double> firsts, gaps;
    for (auto _ : state) {
        clock.Clear();
        const Clock::time_point sent = Clock::now();
        if (io.SendSysEx(kIdentityRequest, sizeof kIdentityRequest, 5000) != kTvOK) {
            state.SkipWithError("the identity request was not sent");
            return;
        }
        Clock::time_point first, second;
        if (!clock.WaitForTwo(first, second)) {
            state.SkipWithError("the two devices did not both answer");
            return;
        }
        firsts.push_back(Ms(first - sent));
        gaps.push_back(Ms(second - first));
        state.SetIterationTime(std::chrono::duration<double>(second - first).count());
    }
    if (gaps.empty())
        return;
    std::sort(firsts.begin(), firsts.end());
    std::sort(gaps.begin(), gaps.end());
    state.counters["first_reply_ms_median"] = firsts[firsts.size() / 2];
    state.counters["gap_ms_median"] = gaps[gaps.size() / 2];
    state.counters["gap_ms_p99"] = gaps[gaps.size() * 99 / 100];
    state.counters["gap_ms_max"] = gaps.back();
}

// The editor's side: a device I/O on two ports of its own client, to which both simulated
// controllers connect. One simulated controller: a client of its own with two ports.
template <class System> class TwoDeviceRig {
public:
    using Make = TvStatus (*)(const std::string& clientName, System** made);

    bool Open(Make make, std::string& problem) {
        System* made = nullptr;
        if (TvFailed(make("QST Gap Editor", &made)))
            return Fail(problem, "no MIDI system to open");
        m_editor.reset(made);
        m_out = m_editor->CreateOwnOutputPort("out");
        m_in = m_editor->CreateOwnInputPort("in");
        if (!m_out || !m_in)
            return Fail(problem, "cannot make the editor's ports");
        (void)m_io.SetPorts(m_out, m_in);
        m_io.AddAppEventCallback(&ReplyClock::OnEvent, &m_clock);
        if (m_io.Start() != kTvOK)
            return Fail(problem, "cannot open the editor's ports");
        const std::string client = m_editor->ClientName();
        for (Device& device : m_devices) {
            if (TvFailed(make("Gap Dravik", &made)))
                return Fail(problem, "cannot open a simulator's client");
            device.system.reset(made);
            device.out = device.system->CreateOutputPort((client + ":in").c_str());
            device.in = device.system->CreateInputPort((client + ":out").c_str());
            if (!device.out || !device.in)
                return Fail(problem, "the editor's ports are not listed");
            device.listener =
                std::make_unique<QSTUtilitySimulatorListener>(device.simulator, *device.out);
            if (device.out->Open() != kTvOK || device.in->Open(device.listener.get()) != kTvOK ||
                device.in->Start() != kTvOK)
                return Fail(problem, "cannot connect a simulator");
        }
        return true;
    }
    ~TwoDeviceRig() {
        (void)m_io.ClosePorts();
        for (Device& device : m_devices) {
            if (device.in)
                (void)device.in->Close();
            device.listener.reset();
            if (device.system) {
                device.system->ReleaseInputPort(&device.in);
                device.system->ReleaseOutputPort(&device.out);
            }
        }
        if (m_editor) {
            m_editor->ReleaseOutputPort(&m_out);
            m_editor->ReleaseInputPort(&m_in);
        }
    }

    TvMIDIDeviceIO& IO() { return m_io; }
    ReplyClock& Replies() { return m_clock; }

private:
    struct Device {
        QSTUtilityDeviceSimulator simulator{kModelDravik};
        std::unique_ptr<System> system;
        ITvMIDIOutPort* out = nullptr;
        ITvMIDIInPort* in = nullptr;
        std::unique_ptr<QSTUtilitySimulatorListener> listener;
    };
    static bool Fail(std::string& problem, const char* what) {
        problem = what;
        return false;
    }

    std::unique_ptr<System> m_editor;
    ITvMIDIOutPort* m_out = nullptr;
    ITvMIDIInPort* m_in = nullptr;
    Device m_devices[2];
    TvMIDIDeviceIO m_io{kRingSize};
    ReplyClock m_clock;
};

TvStatus MakeJack(const std::string& clientName, TvMIDISys_JACK** made) {
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning())
        return kTvMIDIErrGeneral;
    return TvMIDISys_JACK::Create(server.Name(), clientName, made);
}

void BM_SecondDeviceJack(benchmark::State& state) {
    TwoDeviceRig<TvMIDISys_JACK> rig;
    std::string problem;
    if (!rig.Open(&MakeJack, problem)) {
        state.SkipWithError(("JACK: " + problem).c_str());
        return;
    }
    TimeTwoReplies(state, rig.IO(), rig.Replies());
}
BENCHMARK(BM_SecondDeviceJack)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SecondDeviceAlsa(benchmark::State& state) {
    TwoDeviceRig<TvMIDISys_ALSA> rig;
    std::string problem;
    if (!rig.Open(&TvMIDISys_ALSA::Create, problem)) {
        state.SkipWithError(("ALSA sequencer: " + problem).c_str());
        return;
    }
    TimeTwoReplies(state, rig.IO(), rig.Replies());
}
BENCHMARK(BM_SecondDeviceAlsa)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

// Loopback: one pair whose peer is both simulators; each answer is queued on its own.
void BM_SecondDeviceLoopback(benchmark::State& state) {
    TvMIDISys_Loopback system;
    const std::string pair = "Gap:Gap MIDI 1";
    QSTUtilityDeviceSimulator simulators[2] = {QSTUtilityDeviceSimulator(kModelDravik),
                                               QSTUtilityDeviceSimulator(kModelDravik)};
    if (system.AddPair(pair) != kTvOK ||
        system.SetPeer(pair, [&](const std::uint8_t* bytes, std::uint32_t length) {
            for (QSTUtilityDeviceSimulator& simulator : simulators)
                for (const auto& reply : simulator.OnMessage(bytes, length))
                    (void)system.Inject(pair, reply.data(),
                                        static_cast<std::uint32_t>(reply.size()));
        }) != kTvOK) {
        state.SkipWithError("cannot make the loopback pair");
        return;
    }
    ITvMIDIOutPort* out = system.CreateOutputPort(pair.c_str());
    ITvMIDIInPort* in = system.CreateInputPort(pair.c_str());
    {
        TvMIDIDeviceIO io(kRingSize);
        ReplyClock clock;
        io.AddAppEventCallback(&ReplyClock::OnEvent, &clock);
        (void)io.SetPorts(out, in);
        if (io.Start() == kTvOK)
            TimeTwoReplies(state, io, clock);
        else
            state.SkipWithError("cannot open the loopback ports");
        (void)io.ClosePorts();
    }
    system.ReleaseOutputPort(&out);
    system.ReleaseInputPort(&in);
}
BENCHMARK(BM_SecondDeviceLoopback)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
