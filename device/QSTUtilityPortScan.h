#pragma once
// Finds the controller among all MIDI ports: every input listens while each output in turn is
// asked for its identity; an output whose request a device of the controller family answers on
// an input makes a pair with that input. Each pair then gets a device object whose discovery
// must name a controller; the first that does is the scan's result.
//
// The scan has its own reply event and lock, apart from the protocol's: replies reach it on the
// MIDI input thread while the scanning thread waits, and a late reply may still come after a
// wait timed out. One scan object runs one scan, on one thread.
#include <cstdint>
#include <functional>

#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIInputCallback.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIDeviceIO.h"
#include "support/TvArray.h"
#include "support/TvCriticalSection.h"
#include "support/TvEvent.h"
#include "support/TvStatus.h"

class QSTUtilityPortScan : private ITvMIDIInputCallback {
public:
    struct PortPair {
        ITvMIDIInPort* in = nullptr;
        ITvMIDIOutPort* out = nullptr;
    };
    struct Timing {
        std::uint32_t replyWaitMs = 200; // per output probed
        std::uint32_t discoverMs = 1000; // per pair
    };
    // Makes a device object with the connection's callbacks registered, and destroys one.
    using MakeDevice = std::function<TvMIDIDeviceIO*()>;
    using DestroyDevice = std::function<void(TvMIDIDeviceIO*)>;
    struct Found {
        // Null when no pair named a controller; then no port made by the scan is kept.
        TvMIDIDeviceIO* device = nullptr;
        // The ports the device borrows: the caller releases them through the MIDI system once
        // the device is gone.
        PortPair pair;
    };

    // True once the scan is to end early (the program is closing): no further port is probed.
    using Cancelled = std::function<bool()>;

    QSTUtilityPortScan(ITvMIDISys& system, Timing timing, MakeDevice make, DestroyDevice destroy,
                       Cancelled cancelled = {});
    ~QSTUtilityPortScan() override;
    QSTUtilityPortScan(const QSTUtilityPortScan&) = delete;
    QSTUtilityPortScan& operator=(const QSTUtilityPortScan&) = delete;

    // Runs the scan once. The device found is started, with its controller record selected and
    // its input started; every other port and device object the scan made is gone.
    Found Run();

    // The pairs the probes made, in the order their replies came (tests).
    TvArray<PortPair> GetPairs() const;

private:
    TvStatus OnSysExData(ITvMIDIInPort* port, const std::uint8_t* bytes,
                         std::uint32_t length) override;
    TvStatus OnShortMessage(ITvMIDIInPort* port, const std::uint8_t* bytes) override;

    void OpenInputs();
    void ProbeOutputs();
    void SetProbeOut(ITvMIDIOutPort* port);
    void ForgetProbeOut(ITvMIDIOutPort* port);
    void CloseProbedPorts();
    void ProbePairs();
    void ReleaseAllBut(const PortPair& kept);
    bool IsCancelled() const { return m_cancelled && m_cancelled(); }

    ITvMIDISys& m_system;
    const Timing m_timing;
    MakeDevice m_make;
    DestroyDevice m_destroy;
    Cancelled m_cancelled;
    TvArray<ITvMIDIInPort*> m_ins{8};
    TvArray<ITvMIDIOutPort*> m_outs{8};
    struct Candidate {
        TvMIDIDeviceIO* device;
        PortPair pair;
    };
    TvArray<Candidate> m_candidates{4};
    TvEvent m_replyEvent;
    // m_probeOut and m_pairs are written by the input thread while the scan waits.
    mutable TvCriticalSection m_lock;
    ITvMIDIOutPort* m_probeOut = nullptr;
    TvArray<PortPair> m_pairs{8};
};
