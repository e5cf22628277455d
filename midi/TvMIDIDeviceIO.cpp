/*
 * Runs a pair of MIDI ports: it sends messages, finds the devices behind the ports and hands
 * incoming messages to registered callbacks. After Start, the input's thread feeds OnSysExData,
 * which assembles messages in a ring buffer; DispatchSysEx then routes each complete one to the
 * callbacks or to OnIdentityReply. Discover and QueryIdentities work from the caller's side: they
 * send an identity request and wait on events while the input thread collects replies under
 * m_replyLock. Ports must be set and started before sending or discovery can succeed. System
 * Exclusive callbacks get a position in the ring instead of bytes, and fetch the message with
 * ReadSysEx during the call.
 */
#include "midi/TvMIDIDeviceIO.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <vector>

#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDISys.h"
#include "midi/TvMIDITrace.h"
#include "support/TvCriticalSectionLock.h"
#include "support/TvSleep.h"
#include "support/TvVersion.h"

namespace {

// The MIDI standard's Identity Request; 7F as the third byte addresses every device.
constexpr std::uint8_t kIdentityRequest[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
// Both the sleep between two tries and the amount SendWhileBusy takes off its remaining time.
constexpr std::uint32_t kBusyRetryMs = 10;
constexpr std::uint32_t kForwardingPauseMs = 4;
// Applies to the second stage alone, so Discover can take longer than the timeout it was given.
constexpr std::uint32_t kQueryTimeoutMs = 1000;
// Forwarding of family-7 identities needs this family-3 firmware or later.
constexpr std::uint32_t kForwardingFirmware = 0x2030001;
// Only the first bytes of a message are needed to route it.
constexpr std::uint32_t kHeaderBytes = 20;
// DecodeVersion reads up to byte 15, so a shorter reply must not be decoded.
constexpr std::uint32_t kIdentityReplyMin = 16;
// Identity replies outside a discovery are still collected; this bounds what a flood can hold.
constexpr std::uint32_t kMaxReplies = 64;

// The family sits in bits 16 to 22: 0x70001 gives 7.
std::uint32_t FamilyOf(std::uint32_t identity) {
    return (identity >> 16) & 0x7F;
}

bool IsOneOf(std::uint32_t v, std::initializer_list<std::uint32_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// These are the identities that count as a family-3 device able to forward; ApplySecondStage asks
// for the same three.
bool IsFamily3Base(std::uint32_t identity) {
    return IsOneOf(identity, {0x30000, 0x30008, 0x30009});
}

std::uint32_t DecodeIdentity(const std::uint8_t* m) {
    // Family zero, with or without bit 0x40 in its high byte, leaves only the two member bytes to
    // tell devices apart.
    if (m[8] == 0 && (m[9] == 0 || m[9] == 0x40))
        return std::uint32_t{m[10]} | (std::uint32_t{m[11]} << 8);
    // Family in the upper half, low member byte in the lower: bytes 8 to 10 of 03 00 08 give
    // 0x30008. Byte 11 stays out of the identity; DecodeFlag and DecodeIdentityReply look at it
    // separately.
    return (((std::uint32_t{m[9]} << 8) + m[8]) << 16) + m[10];
}

std::uint32_t DecodeVersion(const std::uint8_t* m) {
    std::uint8_t letter = m[12];
    std::uint8_t major = m[13], tens = m[14], units = m[15];
    // The three numbers come either as ASCII digits, '1' becoming 1, or as plain values. Only with
    // plain values is the letter a count from 1, so that 2 becomes "b".
    if (major >= '0' && tens >= '0' && units >= '0') {
        major -= '0';
        tens -= '0';
        units -= '0';
    } else if (letter >= 1 && letter <= 64) {
        letter = static_cast<std::uint8_t>(letter + 96); // 1 is "a"
    }
    return PackVersion(major, tens, units, 0, letter);
}

// Family 3 derives the flag from the version, other families except 0 from bit 6 of byte 11.
std::uint8_t DecodeFlag(std::uint32_t identity, std::uint32_t version, std::uint8_t byte11) {
    switch (FamilyOf(identity)) {
    case 0:
        return 0;
    case 3: {
        // Version 0 means unknown and gives flag 0. The limits differ: at version 0x1000000
        // identity 0x30002 still has the flag, while 0x30003 no longer does.
        const bool known = version != 0;
        if (IsOneOf(identity, {0x30002, 0x30005, 0x3000A}))
            return known && version <= 0x1000000;
        if (IsOneOf(identity, {0x30006, 0x30007, 0x3000B}))
            return known && version <= 0x290000;
        if (identity == 0x30003)
            return known && version < 0x1000000;
        return 0;
    }
    default:
        return (byte11 >> 6) & 1;
    }
}

// timeoutMs 0 retries for as long as the port stays busy.
TvStatus SendWhileBusy(ITvMIDIOutPort& out, const std::uint8_t* bytes, std::uint32_t length,
                       std::uint32_t timeoutMs) {
    // Signed, so that the last subtraction may go below zero without wrapping. With 25 ms the
    // value runs 15, 5, -5: three tries, then the timeout. Only the sleeps are counted, not the
    // time spent in SendLong.
    std::int64_t remaining = std::min<std::uint32_t>(timeoutMs, 0x7FFFFFFF);
    for (;;) {
        const TvStatus status = out.SendLong(bytes, length);
        // Success and real failures both end the loop; only a busy port is tried again.
        if (status != kTvMIDIOutputBusy)
            return status;
        Sleep(kBusyRetryMs);
        if (timeoutMs == 0)
            continue;
        remaining -= kBusyRetryMs;
        if (remaining < 1)
            return kTvMIDIErrTimeout;
    }
}

} // namespace

// The size is only remembered here; Start allocates the ring.
TvMIDIDeviceIO::TvMIDIDeviceIO(std::uint32_t ringSize) : m_ringSize(ringSize) {
    m_identified.Create(false, true);
    m_replyArrived.Create(false, true);
}

// The ports are closed first: until the input is closed, its thread may still call in and use the
// ring and the callback lists.
TvMIDIDeviceIO::~TvMIDIDeviceIO() {
    (void)ClosePorts();
    FreeRing();
    m_sysExCallbacks.RemoveAll();
    m_shortCallbacks.RemoveAll();
    m_appEventCallbacks.RemoveAll();
}

// ---- Ports -----------------------------------------------------------------------------------

TvStatus TvMIDIDeviceIO::SetPorts(ITvMIDIOutPort* out, ITvMIDIInPort* in) {
    (void)ClosePorts();
    // These ports remain the caller's: ClosePorts has just cleared both ownership flags, so they
    // will be closed but not released here. They must live until they are replaced or closed.
    m_out = out;
    m_in = in;
    (void)ResetDevices();
    return kTvOK;
}

// Creates the ports but does not open them; that is left to Start. An empty or unknown name leaves
// that port null and the result is still kTvOK, so the missing port shows up as kTvMIDIErrNoDevice
// from Start.
TvStatus TvMIDIDeviceIO::OpenPortsByName(const TvStringEx& outName, const TvStringEx& inName) {
    // Acquired before the old ports give up their system, so the two holds overlap when it is the
    // same one.
    ITvMIDISys* system = TvMIDISysAcquire(TvMIDISysGetPreferredKind());
    (void)ClosePorts();
    if (system) {
        if (!outName.IsEmpty()) {
            m_out = system->CreateOutputPort(outName);
            m_ownsOut = m_out != nullptr;
        }
        if (!inName.IsEmpty()) {
            m_in = system->CreateInputPort(inName);
            m_ownsIn = m_in != nullptr;
        }
    }
    // Owned ports go back to the system that made them, so keep that system alive until then.
    if (m_ownsOut || m_ownsIn)
        m_portSystem = system;
    else if (system)
        TvMIDISysRelease(system);
    (void)ResetDevices();
    return kTvOK;
}

TvStatus TvMIDIDeviceIO::ClosePorts() {
    (void)Stop();
    // Stop has to come before this, as it still calls the ports. The pointers are cleared
    // afterwards for ports that belong to the caller and are not released.
    ReleaseOwnedPorts();
    m_out = nullptr;
    m_in = nullptr;
    (void)ResetDevices();
    return kTvOK;
}

void TvMIDIDeviceIO::ReleaseOwnedPorts() {
    // Set only while at least one port is owned; the flags then say which. The system itself is
    // let go after its ports have been returned to it.
    if (m_portSystem) {
        if (m_ownsOut)
            m_portSystem->ReleaseOutputPort(&m_out);
        if (m_ownsIn)
            m_portSystem->ReleaseInputPort(&m_in);
        TvMIDISysRelease(m_portSystem);
        m_portSystem = nullptr;
    }
    m_ownsOut = false;
    m_ownsIn = false;
}

// ---- Start and stop --------------------------------------------------------------------------

TvStatus TvMIDIDeviceIO::Start() {
    (void)Stop();
    // With size 0 there is no ring, and OnSysExData ignores all System Exclusive input.
    if (m_ringSize > 0) {
        m_ring = new (std::nothrow) std::uint8_t[m_ringSize]();
        if (!m_ring)
            return kTvErrOutOfMemory;
    }
    // Equal positions mean an empty ring. They are set before the input opens, because from then
    // on the input thread may write.
    m_head = 0;
    m_tail = 0;
    // The input first: opening a controller's output wakes it with identity requests, and
    // the wake-up pause ends once the answer is heard on the input.
    TvStatus inStatus = kTvMIDIErrNoDevice;
    if (m_in) {
        inStatus = m_in->Open(this);
        if (TvSucceeded(inStatus))
            inStatus = m_in->Start();
    }
    // The output is opened even when the input is missing or failed, so sending can work without
    // an input.
    const TvStatus outStatus = m_out ? m_out->Open() : kTvMIDIErrNoDevice;
    if (TvSucceeded(outStatus))
        ApplyStartFamilyRules();
    // An output failure takes precedence. If only the input failed, its status is returned and the
    // output stays open.
    return TvFailed(outStatus) ? outStatus : inStatus;
}

// Can be called repeatedly and without ports; Start and ClosePorts both begin with it.
TvStatus TvMIDIDeviceIO::Stop() {
    if (m_out)
        (void)m_out->Close();
    if (m_in) {
        (void)m_in->Stop();
        (void)m_in->Close();
    }
    // Freed after the input is closed, since the input thread writes into the ring until then.
    FreeRing();
    return kTvOK;
}

void TvMIDIDeviceIO::FreeRing() {
    delete[] m_ring;
    m_ring = nullptr;
}

// Stop and Start keep the device list, so after a restart the selected device gets its forwarding
// messages again as soon as the output is open.
void TvMIDIDeviceIO::ApplyStartFamilyRules() {
    _TvMIDI_DEVICE selected;
    GetSelectedRecord(selected);
    if (IsFamily3Base(selected.identity)) {
        SendForwardingMessage(0x0F, 0x00);
    } else if (FamilyOf(selected.identity) == 7 && m_firmware != kTvMIDIAny &&
               m_firmware >= kForwardingFirmware) {
        SetForwarding(true);
    }
}

// ---- Device records --------------------------------------------------------------------------

std::uint32_t TvMIDIDeviceIO::GetDeviceCount() const {
    return m_devices.GetCount();
}

_TvMIDI_DEVICE TvMIDIDeviceIO::GetDeviceRecord(_TvMIDI_DEVICE& record, std::uint32_t index) const {
    // An index past the end gives the m_noDevice record instead of an error.
    record = index < m_devices.GetCount() ? m_devices.GetAt(index) : m_noDevice;
    return record;
}

_TvMIDI_DEVICE TvMIDIDeviceIO::GetSelectedRecord(_TvMIDI_DEVICE& record) const {
    return GetDeviceRecord(record, m_selected);
}

std::uint32_t TvMIDIDeviceIO::SelectDevice(std::uint32_t index) {
    // The index is not checked; one past the end reads as m_noDevice through GetSelectedRecord.
    m_selected = index;
    return m_selected;
}

TvStatus TvMIDIDeviceIO::ResetDevices() {
    m_selected = 0;
    m_devices.RemoveAll();
    m_firmware = kTvMIDIAny;
    return kTvOK;
}

// ---- Sending ---------------------------------------------------------------------------------

TvStatus TvMIDIDeviceIO::SendSysEx(const std::uint8_t* bytes, std::uint32_t length,
                                   std::uint32_t timeoutMs) {
    // Comes before the port check, so an attempt on a missing or closed port is passed to the
    // trace as well.
    TvMIDITraceOut(m_out, bytes, length);
    const TvStatus status = (!m_out || !m_out->IsOpen())
                                ? kTvMIDIErrNotOpen
                                : SendWhileBusy(*m_out, bytes, length, timeoutMs);
    if (TvFailed(status))
        TvMIDITraceSendFailed(m_out, status);
    return status;
}

TvStatus TvMIDIDeviceIO::SendShort(const std::uint8_t* bytes) {
    if (!m_out || !m_out->IsOpen())
        return kTvMIDIErrNotOpen;
    // Unlike SendSysEx, this does not wait and retry when the port is busy.
    return m_out->SendShort(bytes);
}

TvStatus TvMIDIDeviceIO::SendIdentityRequest() {
    return SendSysEx(kIdentityRequest, sizeof kIdentityRequest, m_sendTimeoutMs);
}

// The send status is dropped: a forwarding message that fails does not stop the step that needed
// it.
void TvMIDIDeviceIO::SendForwardingMessage(std::uint8_t function, std::uint8_t value) {
    const std::uint8_t message[] = {0xF0, 0x00, 0x01, 0x0C, 0x03, function, value, 0xF7};
    (void)SendSysEx(message, sizeof message, m_sendTimeoutMs);
}

// On sends function 0F and then 10; off sends them in reverse order with value 0. A pause follows
// each message, so a call takes at least 8 ms.
void TvMIDIDeviceIO::SetForwarding(bool on) {
    const std::uint8_t value = on ? 0x01 : 0x00;
    const std::uint8_t first = on ? 0x0F : 0x10;
    const std::uint8_t second = on ? 0x10 : 0x0F;
    SendForwardingMessage(first, value);
    Sleep(kForwardingPauseMs);
    SendForwardingMessage(second, value);
    Sleep(kForwardingPauseMs);
}

// ---- Discovery -------------------------------------------------------------------------------

bool TvMIDIDeviceIO::OutPortIsMakersOwn() const {
    return m_out && (m_out->GetFlags() & kTvMIDIPortFlagOtherDevice) != 0;
}

// Blocks the caller until the replies are in; the last two arguments are not used.
TvStatus TvMIDIDeviceIO::Discover(std::uint32_t timeoutMs, std::uint32_t, std::uint32_t) {
    m_firmware = kTvMIDIAny;
    if (!m_out || !m_out->IsOpen())
        return kTvMIDIErrNotOpen;
    (void)ResetDevices();
    {
        TvCriticalSectionLock lock(m_replyLock);
        m_replies.RemoveAll();
        // Identities left over from an earlier query would set m_identified on a match and end
        // this wait too early.
        m_wanted.RemoveAll();
    }
    DispatchAppEvent(kTvMIDIEventDiscoveryStarted, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0, nullptr, nullptr,
                     nullptr, 0);
    // Both events are cleared before the request goes out; clearing them afterwards could erase
    // the signal of a quick reply.
    m_identified.Reset();
    m_replyArrived.Reset();
    const Clock::time_point sentAt = Clock::now();
    const TvStatus status = SendIdentityRequest();
    if (TvFailed(status))
        return status;
    WaitForIdentityReplies(sentAt, timeoutMs);
    {
        TvCriticalSectionLock lock(m_replyLock);
        // Each stored reply becomes one record in order of arrival; equal devices are not merged.
        for (std::uint32_t i = 0; i < m_replies.GetCount(); ++i)
            m_devices.Add(m_replies.GetAt(i));
    }
    if (!OutPortIsMakersOwn())
        ApplySecondStage();
    // A request that was sent but brought no device counts as a timeout.
    return m_devices.GetCount() == 0 ? kTvMIDIErrTimeout : status;
}

// Until the timeout, a reply on the maker's own port, or the quiet period after the last reply:
// a controller answers in milliseconds, and waiting out the whole timeout after that made every
// connect, scan and command a second slower. Replies count from before the request was sent, so
// one that came while it was being sent counts too.
void TvMIDIDeviceIO::WaitForIdentityReplies(Clock::time_point sentAt, std::uint32_t timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Set by any reply on the maker's own ports: those need no quiet period.
        if (m_identified.Wait(0))
            return;
        Clock::time_point until = deadline;
        {
            TvCriticalSectionLock lock(m_replyLock);
            if (m_replies.GetCount() > 0) {
                // The quiet period is at least as long as the first reply took. If the setting
                // were 50 ms, the first reply came after 120 ms and the last one at 150 ms, the
                // wait would end at 270 ms. The inner min keeps the span from going negative when
                // a reply was recorded before sentAt.
                const Clock::duration quiet = std::max<Clock::duration>(
                    m_discoveryQuiet, m_firstReplyAt - std::min(sentAt, m_firstReplyAt));
                until = std::min(deadline, m_lastReplyAt + quiet);
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= until)
            return;
        // Rounded up, because a remainder of 0.4 ms cut to 0 would make the loop spin. The result
        // of the wait does not matter: the next turn checks the event, the replies and the clock
        // again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        (void)m_replyArrived.Wait(static_cast<std::uint32_t>(left.count()));
    }
}

// Devices of families 3 and 7 hide each other until the family-3 device forwards identities.
void TvMIDIDeviceIO::ApplySecondStage() {
    bool family3 = false, family7 = false;
    for (std::uint32_t i = 0; i < m_devices.GetCount(); ++i) {
        _TvMIDI_DEVICE& device = m_devices.GetAt(i);
        // This version-less reply is renamed, so it no longer counts as a family-3 base and starts
        // no second query.
        if (device.identity == 0x30000 && device.version == 0)
            device.identity = 0x30003;
        if (IsFamily3Base(device.identity)) {
            family3 = true;
            m_firmware = device.version;
        }
        if (FamilyOf(device.identity) == 7)
            family7 = true;
    }
    // With both families present nothing is hidden; with neither there is nothing to ask for.
    if (family3 == family7)
        return;
    TvArray<std::uint32_t> wanted;
    _TvMIDI_DEVICE record;
    if (family3) {
        // Firmware that is unknown or older than the limit cannot forward identities, so the query
        // is not tried.
        if (m_firmware == kTvMIDIAny || m_firmware < kForwardingFirmware)
            return;
        // The order is a preference: if several of these answer, QueryIdentities returns the one
        // listed first.
        for (std::uint32_t id : {0x70000, 0x70003, 0x70004, 0x70005, 0x70001, 0x70002, 0x70006})
            wanted.Add(id);
        // Forwarding is on only for the length of the query and goes off again whether or not a
        // device answered.
        SetForwarding(true);
        if (TvSucceeded(QueryIdentities(wanted, record, kQueryTimeoutMs)))
            m_devices.Add(record);
        SetForwarding(false);
    } else {
        for (std::uint32_t id : {0x30000, 0x30008, 0x30009})
            wanted.Add(id);
        // The opposite case: forwarding goes off for the query and is switched on, and left on,
        // only if a family-3 device answered.
        SetForwarding(false);
        if (TvSucceeded(QueryIdentities(wanted, record, kQueryTimeoutMs))) {
            m_devices.Add(record);
            SetForwarding(true);
        }
    }
}

// Looks for one device out of a list. It empties m_replies, so Discover copies its own replies
// into m_devices before the second stage gets here.
TvStatus TvMIDIDeviceIO::QueryIdentities(const TvArray<std::uint32_t>& wanted,
                                         _TvMIDI_DEVICE& record, std::uint32_t timeoutMs) {
    if (wanted.GetCount() == 0)
        return kTvErrBadArgument;
    {
        TvCriticalSectionLock lock(m_replyLock);
        m_replies.RemoveAll();
        m_wanted.RemoveAll();
        for (std::uint32_t i = 0; i < wanted.GetCount(); ++i)
            m_wanted.Add(wanted.GetAt(i));
    }
    m_identified.Reset();
    const TvStatus status = SendIdentityRequest();
    if (TvFailed(status))
        return status;
    // Set by a wanted identity or, on a port for which OutPortIsMakersOwn holds, by any reply. The
    // search below can therefore still find nothing and return kTvMIDIErrNoDevice.
    if (!m_identified.Wait(timeoutMs))
        return kTvMIDIErrTimeout;
    TvCriticalSectionLock lock(m_replyLock);
    // The wanted list is the outer loop, so its order decides between several matches, not the
    // order of arrival.
    for (std::uint32_t w = 0; w < m_wanted.GetCount(); ++w) {
        for (std::uint32_t r = 0; r < m_replies.GetCount(); ++r) {
            if (m_replies.GetAt(r).identity == m_wanted.GetAt(w)) {
                record = m_replies.GetAt(r);
                return kTvOK;
            }
        }
    }
    return kTvMIDIErrNoDevice;
}

// Asks again for the selected device's identity without changing the device list. Any unit that
// answers with the same identity counts as present.
TvStatus TvMIDIDeviceIO::CheckPresence(std::uint32_t timeoutMs) {
    _TvMIDI_DEVICE selected;
    GetSelectedRecord(selected);
    if (selected.kind != kTvMIDIDeviceKindIdentity || selected.identity == kTvMIDIAny)
        return kTvErrBadArgument;
    TvArray<std::uint32_t> wanted;
    wanted.Add(selected.identity);
    _TvMIDI_DEVICE scratch;
    return QueryIdentities(wanted, scratch, timeoutMs);
}

// ---- Callback lists --------------------------------------------------------------------------

void TvMIDIDeviceIO::AddSysExCallback(std::uint32_t identity, std::uint32_t sub,
                                      TvMIDISysExFunc function, void* context) {
    // Entries are not checked for duplicates: a function added twice is called twice.
    m_sysExCallbacks.Add(_SyxExCB{identity, sub, function, context});
}

void TvMIDIDeviceIO::RemoveSysExCallback(TvMIDISysExFunc function, std::uint32_t identity,
                                         std::uint32_t sub) {
    // Runs from the end so that removing an entry does not shift those still to be visited.
    for (std::uint32_t i = m_sysExCallbacks.GetCount(); i-- > 0;) {
        const _SyxExCB& cb = m_sysExCallbacks.GetAt(i);
        // With kTvMIDIAny as identity every entry of the function goes and sub is ignored;
        // otherwise both must be equal.
        if (cb.function == function &&
            (identity == kTvMIDIAny || (cb.identity == identity && cb.sub == sub)))
            m_sysExCallbacks.RemoveAt(i);
    }
}

void TvMIDIDeviceIO::AddShortCallback(TvMIDIShortFunc function, void* context) {
    m_shortCallbacks.Add(_MIDIEventCB{function, context});
}

void TvMIDIDeviceIO::RemoveShortCallback(TvMIDIShortFunc function) {
    // Removes every entry with this function, whatever its context.
    for (std::uint32_t i = m_shortCallbacks.GetCount(); i-- > 0;) {
        if (m_shortCallbacks.GetAt(i).function == function)
            m_shortCallbacks.RemoveAt(i);
    }
}

void TvMIDIDeviceIO::AddAppEventCallback(TvMIDIAppEventFunc function, void* context) {
    m_appEventCallbacks.Add(_AppEventCB{function, context});
}

void TvMIDIDeviceIO::RemoveAppEventCallback(TvMIDIAppEventFunc function) {
    for (std::uint32_t i = m_appEventCallbacks.GetCount(); i-- > 0;) {
        if (m_appEventCallbacks.GetAt(i).function == function)
            m_appEventCallbacks.RemoveAt(i);
    }
}

void TvMIDIDeviceIO::DispatchAppEvent(std::uint32_t type, std::int32_t a, std::int32_t b,
                                      std::int32_t c, float x, float y, float z, std::int32_t d,
                                      const char* e, const char* f, const char* g, std::int32_t h) {
    for (std::uint32_t i = 0; i < m_appEventCallbacks.GetCount(); ++i) {
        // The entry is copied, so the call does not depend on the list staying unchanged. It runs
        // on the thread that raised the event: the caller's for the start of a discovery, the
        // input's for a received identity.
        const _AppEventCB cb = m_appEventCallbacks.GetAt(i);
        cb.function(cb.context, type, a, b, c, x, y, z, d, e, f, g, h);
    }
}

TvStatus TvMIDIDeviceIO::OnShortMessage(ITvMIDIInPort*, const std::uint8_t* bytes) {
    for (std::uint32_t i = 0; i < m_shortCallbacks.GetCount(); ++i) {
        const _MIDIEventCB cb = m_shortCallbacks.GetAt(i);
        cb.function(cb.context, bytes);
    }
    return kTvOK;
}

// ---- Reassembly ------------------------------------------------------------------------------

// Every byte is copied once into the ring; a message is dispatched in place when its F7
// arrives. A status byte ends the message being assembled; the next one starts a slot later.
TvStatus TvMIDIDeviceIO::OnSysExData(ITvMIDIInPort*, const std::uint8_t* bytes,
                                     std::uint32_t length) {
    // Input that arrives without a ring is dropped and still answered with kTvOK.
    if (!bytes || length == 0 || !m_ring)
        return kTvOK;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            // A full ring ends the call and the rest of this buffer is dropped. As m_head has come
            // round to m_tail, the ring counts as empty again and the partial message is
            // forgotten.
            if (!StoreByte(b))
                return OnRingFull();
            continue;
        }
        if (b == kTvMIDISysExEnd) {
            // The F7 is stored before the dispatch, so that callbacks read the message with its
            // end byte.
            if (!StoreByte(b))
                return OnRingFull();
            DispatchSysEx(m_tail, AssembledLength());
        }
        // The positions move on only after DispatchSysEx has returned, because ReadSysEx needs
        // them during the callbacks. With a message in slots 0 to 5 and m_head at 6, both become
        // 7.
        if (m_head != m_tail) {
            m_tail = Advance(m_head);
            m_head = m_tail;
        }
        // Only F0 begins a new message; other status bytes just end the old one.
        if (b == kTvMIDISysExStart && !StoreByte(b))
            return OnRingFull();
    }
    return kTvOK;
}

void TvMIDIDeviceIO::OnInputLost(ITvMIDIInPort*) {
    // The rest of the message being assembled may be what was lost: it is never dispatched.
    if (m_ring && m_head != m_tail) {
        m_tail = Advance(m_head);
        m_head = m_tail;
    }
    DispatchAppEvent(kTvMIDIEventInputLost, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0, nullptr, nullptr, nullptr,
                     0);
}

// False when the ring is full after the byte.
bool TvMIDIDeviceIO::StoreByte(std::uint8_t b) {
    m_ring[m_head] = b;
    m_head = Advance(m_head);
    // Since equal positions stand for empty, the last free slot cannot be used: in a ring of 8 the
    // eighth byte reports full, and the longest message has 7 bytes.
    return m_head != m_tail;
}

TvStatus TvMIDIDeviceIO::OnRingFull() {
    DispatchAppEvent(kTvMIDIEventRingFull, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0, nullptr, nullptr, nullptr,
                     0);
    return kTvMIDIErrRingFull;
}

std::uint32_t TvMIDIDeviceIO::AssembledLength() const {
    // The first form is for a message that wraps: size 16, tail 12 and head 3 give 16 - 12 + 3 =
    // 7.
    return m_tail > m_head ? m_ringSize - m_tail + m_head : m_head - m_tail;
}

// Copies from start up to and including F7, but stops earlier at the capacity, the write position
// or the next F0. It returns the number of bytes copied; a result equal to the capacity may be a
// cut message.
std::uint32_t TvMIDIDeviceIO::ReadSysEx(std::uint32_t start, std::uint8_t* buffer,
                                        std::uint32_t capacity) const {
    if (!buffer || capacity == 0 || !m_ring || start == m_head || start >= m_ringSize)
        return 0;
    // Bounds the copy to one turn round the ring.
    const std::uint32_t limit = std::min(capacity, m_ringSize);
    std::uint32_t pos = start;
    std::uint32_t copied = 0;
    while (copied < limit && (copied == 0 || pos != m_head)) {
        const std::uint8_t b = m_ring[pos];
        if (b == kTvMIDISysExStart && copied > 0)
            break;
        buffer[copied++] = b;
        pos = Advance(pos);
        if (b == kTvMIDISysExEnd)
            break;
    }
    return copied;
}

// ---- Routing ---------------------------------------------------------------------------------

bool TvMIDIDeviceIO::DispatchSysEx(std::uint32_t start, std::uint32_t length) {
    if (TvTraceIsOn())
        TraceReceived(start, length);
    // Too short for any of the layouts routed below.
    if (length < 6)
        return false;
    // Zero-filled, so that the routing may look at bytes beyond the end of a short message. The
    // header is copied out because the message may wrap in the ring.
    std::uint8_t m[kHeaderBytes] = {};
    const std::uint32_t read = ReadSysEx(start, m, std::min(length, kHeaderBytes));
    // Bytes left behind by a ring overflow or a stray F7 do not begin with F0: not a message.
    if (read == 0 || m[0] != kTvMIDISysExStart)
        return false;
    if (m[1] == 0x00 && m[2] == 0x01 && m[3] == 0x0C)
        return RouteManufacturerMessage(m, start, length);
    // MMC commands from a controller's transport switches.
    if (m[1] == 0x7F)
        return RouteSysEx(kTvMIDIUniversalRealTime, m[3], start, length);
    // Byte 2, the device number, is not compared, so a reply with any number is accepted.
    const bool identityReply = read >= kIdentityReplyMin && m[1] == 0x7E && m[3] == 0x06 &&
                               m[4] == 0x02 && m[5] == 0x00 && m[6] == 0x01 && m[7] == 0x0C;
    if (!identityReply)
        return false;
    OnIdentityReply(m);
    return true;
}

// A verbose run logs every reassembled message, whatever becomes of it.
void TvMIDIDeviceIO::TraceReceived(std::uint32_t start, std::uint32_t length) const {
    // A message can wrap at the end of the ring, so it is copied into one block for the trace.
    std::vector<std::uint8_t> message(length);
    const std::uint32_t read = ReadSysEx(start, message.data(), length);
    TvMIDITraceIn(m_in, message.data(), read);
}

bool TvMIDIDeviceIO::RouteManufacturerMessage(const std::uint8_t* m, std::uint32_t start,
                                              std::uint32_t length) {
    // Builds a key of the same shape as the identities, so that callbacks can register with a
    // device's identity.
    switch (m[4]) {
    case 0x01:
        return RouteSysEx(0x100, m[5], start, length);
    case 0x03:
        // For these functions byte 6 is not taken as a member. The key 0x3007F does not match a
        // callback registered for a single member such as 0x30008.
        if (IsOneOf(m[5], {0x86, 0x87, 0x80, 0x34, 0x15}))
            return RouteSysEx(0x3007F, m[5], start, length);
        // Byte 6 is the member here: 8 gives the key 0x30008.
        return RouteSysEx(0x30000 + m[6], m[5], start, length);
    default:
        // Bytes 4 and 5 form the key and byte 6 the sub number: 07 01 gives 0x70001.
        return RouteSysEx((std::uint32_t{m[4]} << 16) + m[5], m[6], start, length);
    }
}

bool TvMIDIDeviceIO::RouteSysEx(std::uint32_t key, std::uint32_t sub, std::uint32_t start,
                                std::uint32_t length) {
    bool handled = false;
    // Every matching callback is called, also after one has handled the message; the result tells
    // whether at least one did.
    for (std::uint32_t i = 0; i < m_sysExCallbacks.GetCount(); ++i) {
        const _SyxExCB cb = m_sysExCallbacks.GetAt(i);
        // Member 0x7F stands for every member of the callback's family.
        const bool anyMember =
            (cb.identity & 0x7FFF) == 0x7F && (cb.identity & 0x7FFF0000) == (key & 0x7FFF0000);
        // For example, a callback for 0x7007F gets the messages of key 0x70001, and one for
        // kTvMIDIAny gets those of every key.
        const bool identityMatches = cb.identity == kTvMIDIAny || cb.identity == key || anyMember;
        const bool subMatches = cb.sub == kTvMIDIAny || cb.sub == sub;
        if (identityMatches && subMatches && cb.function(this, cb.context, key, sub, start, length))
            handled = true;
    }
    return handled;
}

_TvMIDI_DEVICE TvMIDIDeviceIO::DecodeIdentityReply(const std::uint8_t* reply) {
    _TvMIDI_DEVICE device;
    device.kind = kTvMIDIDeviceKindIdentity;
    device.identity = DecodeIdentity(reply);
    device.version = DecodeVersion(reply);
    // Needs the identity and version decoded just before.
    device.flag = DecodeFlag(device.identity, device.version, reply[11]);
    // Identity 0x70001 with bit 0x40 in byte 11 stands for several devices, which only the exact
    // version tells apart; other versions keep 0x70001.
    if (FamilyOf(device.identity) == 7 && (reply[11] & 0x40) && device.identity == 0x70001) {
        if (device.version == 0x01120062)
            device.identity = 0x70002;
        else if (device.version == 0x01140062)
            device.identity = 0x70006;
    }
    return device;
}

void TvMIDIDeviceIO::OnIdentityReply(const std::uint8_t* m) {
    const _TvMIDI_DEVICE device = DecodeIdentityReply(m);
    bool wanted = false;
    {
        TvCriticalSectionLock lock(m_replyLock);
        // A reply beyond the limit is not stored, but it still updates the last reply time and
        // sets the events below.
        if (m_replies.GetCount() < kMaxReplies)
            m_replies.Add(device);
        m_lastReplyAt = Clock::now();
        // The first reply's time sets the least quiet period in WaitForIdentityReplies.
        if (m_replies.GetCount() == 1)
            m_firstReplyAt = m_lastReplyAt;
        for (std::uint32_t i = 0; i < m_wanted.GetCount() && !wanted; ++i)
            wanted = m_wanted.GetAt(i) == device.identity;
    }
    // Set after the reply is stored, so that a woken QueryIdentities finds it, and before
    // m_replyArrived, because WaitForIdentityReplies wakes on that event and then checks this one.
    if (OutPortIsMakersOwn() || wanted)
        m_identified.Set();
    m_replyArrived.Set();
    // The lock is already released here, so the callbacks do not hold up a thread that is waiting
    // for the replies.
    DispatchAppEvent(kTvMIDIEventDeviceIdentified, static_cast<std::int32_t>(device.kind),
                     static_cast<std::int32_t>(device.identity),
                     static_cast<std::int32_t>(device.version), 0.0f, 0.0f, 0.0f, 0, nullptr,
                     nullptr, nullptr, 1);
}
