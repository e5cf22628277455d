#include "device/QSTUtilityPortScan.h"

#include "device/ControllerModel.h"
#include "device/QSTSysEx.h"
#include "midi/TvMIDITrace.h"
#include "support/TvCriticalSectionLock.h"

namespace {

// Bytes 1, 5, 6, 7, 8, 9 of an identity reply from a device of the controller family.
bool IsFamilyIdentityReply(const std::uint8_t* bytes, std::uint32_t length) {
    return bytes != nullptr && length >= 12 && bytes[1] == 0x7E && bytes[5] == 0x00 &&
           bytes[6] == 0x01 && bytes[7] == 0x0C && bytes[8] == QSTProtocol::kDeviceFamily &&
           bytes[9] == 0x00;
}

bool IsControllerIdentity(std::uint32_t identity) {
    return identity == kIdentityDravik || identity == kIdentityPellor;
}

template <class Port> TvStringEx NameOf(Port* port) {
    TvStringEx name;
    if (port != nullptr)
        port->GetName(name);
    return name;
}

// Selects the first controller record; false when no record is a controller.
bool SelectControllerRecord(TvMIDIDeviceIO& device) {
    for (std::uint32_t i = 0; i < device.GetDeviceCount(); ++i) {
        _TvMIDI_DEVICE record;
        device.GetDeviceRecord(record, i);
        if (IsControllerIdentity(record.identity)) {
            device.SelectDevice(i);
            return true;
        }
    }
    return false;
}

} // namespace

QSTUtilityPortScan::QSTUtilityPortScan(ITvMIDISys& system, Timing timing, MakeDevice make,
                                       DestroyDevice destroy, Cancelled cancelled)
    : m_system(system), m_timing(timing), m_make(std::move(make)), m_destroy(std::move(destroy)),
      m_cancelled(std::move(cancelled)) {
    m_replyEvent.Create(false, true);
}

QSTUtilityPortScan::~QSTUtilityPortScan() = default;

QSTUtilityPortScan::Found QSTUtilityPortScan::Run() {
    {
        TvCriticalSectionLock lock(m_lock);
        m_pairs.RemoveAll();
    }
    OpenInputs();
    ProbeOutputs();
    CloseProbedPorts();
    ProbePairs();
    if (m_candidates.GetCount() == 0) {
        ReleaseAllBut(PortPair{});
        return {};
    }
    const Candidate chosen = m_candidates[0];
    // A started port stays started: the device's own start left it so, but the scan stopped
    // it once since.
    if (chosen.pair.in != nullptr)
        (void)chosen.pair.in->Start();
    // The others borrow ports that are about to be released: they go first.
    for (std::uint32_t i = 1; i < m_candidates.GetCount(); ++i)
        m_destroy(m_candidates[i].device);
    m_candidates.RemoveAll();
    ReleaseAllBut(chosen.pair);
    return {chosen.device, chosen.pair};
}

TvArray<QSTUtilityPortScan::PortPair> QSTUtilityPortScan::GetPairs() const {
    TvCriticalSectionLock lock(m_lock);
    return m_pairs;
}

void QSTUtilityPortScan::OpenInputs() {
    TvArray<TvStringEx> names;
    (void)m_system.EnumInputNames(names);
    for (const TvStringEx& name : names) {
        ITvMIDIInPort* port = m_system.CreateInputPort(name);
        if (port == nullptr)
            continue;
        if (TvFailed(port->Open(this))) {
            m_system.ReleaseInputPort(&port);
            continue;
        }
        (void)port->Start();
        m_ins.Add(port);
    }
}

void QSTUtilityPortScan::SetProbeOut(ITvMIDIOutPort* port) {
    TvCriticalSectionLock lock(m_lock);
    m_probeOut = port;
}

// A port that did not open sent nothing, but a late reply to an earlier probe may have paired
// it meanwhile.
void QSTUtilityPortScan::ForgetProbeOut(ITvMIDIOutPort* port) {
    TvCriticalSectionLock lock(m_lock);
    m_probeOut = nullptr;
    for (std::uint32_t i = m_pairs.GetCount(); i-- > 0;) {
        if (m_pairs[i].out == port)
            m_pairs.RemoveAt(i);
    }
}

void QSTUtilityPortScan::ProbeOutputs() {
    TvArray<TvStringEx> names;
    (void)m_system.EnumOutputNames(names);
    const auto request = BuildIdentityRequest();
    const auto length = static_cast<std::uint32_t>(request.size());
    for (const TvStringEx& name : names) {
        if (IsCancelled())
            break;
        ITvMIDIOutPort* port = m_system.CreateOutputPort(name);
        // Probed from before its Open: the wake-up burst of a controller's port goes to this
        // port alone, so a reply to it pairs this port, also from a controller that answers
        // too late for the request below.
        SetProbeOut(port);
        if (port == nullptr)
            continue;
        if (TvFailed(port->Open())) {
            ForgetProbeOut(port);
            m_system.ReleaseOutputPort(&port);
            continue;
        }
        m_outs.Add(port);
        m_replyEvent.Reset();
        TvMIDITraceOut(port, request.data(), length);
        if (const TvStatus sent = port->SendLong(request.data(), length); TvFailed(sent))
            TvMIDITraceSendFailed(port, sent);
        m_replyEvent.Wait(m_timing.replyWaitMs);
    }
    SetProbeOut(nullptr);
}

void QSTUtilityPortScan::CloseProbedPorts() {
    for (ITvMIDIInPort* in : m_ins) {
        (void)in->Stop();
        (void)in->Close();
    }
    for (ITvMIDIOutPort* out : m_outs)
        (void)out->Close();
}

void QSTUtilityPortScan::ProbePairs() {
    for (const PortPair& pair : GetPairs()) {
        if (IsCancelled())
            break;
        TvMIDIDeviceIO* device = m_make();
        (void)device->SetPorts(pair.out, pair.in);
        TvStatus status = device->Start();
        if (TvSucceeded(status))
            status = device->Discover(m_timing.discoverMs);
        if (TvSucceeded(status) && SelectControllerRecord(*device))
            m_candidates.Add(Candidate{device, pair});
        else
            m_destroy(device);
    }
}

void QSTUtilityPortScan::ReleaseAllBut(const PortPair& kept) {
    for (ITvMIDIInPort* in : m_ins) {
        if (in != kept.in)
            m_system.ReleaseInputPort(&in);
    }
    for (ITvMIDIOutPort* out : m_outs) {
        if (out != kept.out)
            m_system.ReleaseOutputPort(&out);
    }
    m_ins.RemoveAll();
    m_outs.RemoveAll();
    // Never held across port calls: the input thread takes it inside a delivery.
    TvCriticalSectionLock lock(m_lock);
    m_pairs.RemoveAll();
}

// One pair per input (the first output it answered) and one per output: an output's reply heard
// on a second input (the controller's output also routed into a thru port) makes no second pair,
// since two device objects on one output close it for each other. An input named like a pair's
// output is that device's own: it takes the place of the input the pair heard first, also when
// its reply comes after the wait for that output has ended.
TvStatus QSTUtilityPortScan::OnSysExData(ITvMIDIInPort* port, const std::uint8_t* bytes,
                                         std::uint32_t length) {
    TvMIDITraceIn(port, bytes, length);
    if (!IsFamilyIdentityReply(bytes, length))
        return kTvErrFailed;
    const TvStringEx name = NameOf(port);
    TvCriticalSectionLock lock(m_lock);
    for (const PortPair& pair : m_pairs) {
        if (NameOf(pair.in) == name) {
            m_replyEvent.Set();
            return kTvOK;
        }
    }
    for (PortPair& pair : m_pairs) {
        if (NameOf(pair.out) == name) {
            pair.in = port;
            m_replyEvent.Set();
            return kTvOK;
        }
    }
    if (m_probeOut == nullptr)
        return kTvOK;
    for (const PortPair& pair : m_pairs) {
        if (pair.out == m_probeOut) {
            m_replyEvent.Set();
            return kTvOK;
        }
    }
    m_pairs.Add(PortPair{port, m_probeOut});
    m_replyEvent.Set();
    return kTvOK;
}

TvStatus QSTUtilityPortScan::OnShortMessage(ITvMIDIInPort*, const std::uint8_t*) {
    return kTvOK;
}
