#pragma once
// One MIDI device reached through one output and one input port: reassembles System Exclusive
// input in a ring, identifies the devices on the port pair with the universal identity request,
// routes each received message to callbacks by device identity and sends with a timeout.
#include <chrono>
#include <cstdint>

#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIInputCallback.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIStatus.h"
#include "support/TvArray.h"
#include "support/TvCriticalSection.h"
#include "support/TvEvent.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class TvMIDIDeviceIO;

// Kind of a device record made from an identity reply.
constexpr std::uint32_t kTvMIDIDeviceKindIdentity = 268;
// Identity or sub of a callback record that matches anything; identity of a missing record.
constexpr std::uint32_t kTvMIDIAny = 0xFFFFFFFFu;
// The routing key of universal real-time messages (F0 7F <device> <sub-ID 1> ...); their sub is
// the sub-ID 1 (0x06 for MMC commands).
constexpr std::uint32_t kTvMIDIUniversalRealTime = 0x7F7F0000u;

// Event types handed to the application-event callbacks.
enum : std::uint32_t {
    kTvMIDIEventDiscoveryStarted = 0,
    kTvMIDIEventRingFull = 1,
    kTvMIDIEventDeviceIdentified = 2,
    kTvMIDIEventInputLost = 3, // the input port lost input; an unfinished message was dropped
};

// One device identified by the universal identity request.
struct _TvMIDI_DEVICE {
    std::uint32_t kind = 0;
    std::uint32_t identity = kTvMIDIAny; // family in bits 16-31, member in bits 0-15
    std::uint32_t version = 0;           // packed version number
    std::uint8_t flag = 0;
    std::uint32_t reserved[2] = {0, 0};
};

// start and length locate the message in the ring; read it with ReadSysEx before returning.
using TvMIDISysExFunc = bool (*)(TvMIDIDeviceIO* device, void* context, std::uint32_t identity,
                                 std::uint32_t sub, std::uint32_t start, std::uint32_t length);
using TvMIDIShortFunc = void (*)(void* context, const std::uint8_t* bytes);
using TvMIDIAppEventFunc = void (*)(void* context, std::uint32_t type, std::int32_t a,
                                    std::int32_t b, std::int32_t c, float x, float y, float z,
                                    std::int32_t d, const char* e, const char* f, const char* g,
                                    std::int32_t h);

struct _SyxExCB {
    std::uint32_t identity;
    std::uint32_t sub;
    TvMIDISysExFunc function;
    void* context;
};

struct _MIDIEventCB {
    TvMIDIShortFunc function;
    void* context;
};

struct _AppEventCB {
    TvMIDIAppEventFunc function;
    void* context;
};

class TvMIDIDeviceIO : public ITvMIDIInputCallback {
public:
    // Send timeout of the identity request and the forwarding messages.
    static constexpr std::uint32_t kDefaultSendTimeoutMs = 5000;
    // Once a device has answered Discover's identity request, the discovery ends when no
    // further reply has come for the quiet period: this long, or as long as the first reply
    // took when that was longer (a slow MIDI server slows every device alike). Two simulated
    // controllers answering one request on the same ports came at most 16 ms apart (200
    // rounds: ALSA sequencer in a one-processor virtual machine, median 0.6 ms; JACK with a
    // 256-frame period, same cycle; in-process loopback, 0.3 ms; bench_discovery).
    static constexpr std::chrono::milliseconds kDiscoveryQuiet{50};

    explicit TvMIDIDeviceIO(std::uint32_t ringSize);
    TvMIDIDeviceIO(const TvMIDIDeviceIO&) = delete;
    TvMIDIDeviceIO& operator=(const TvMIDIDeviceIO&) = delete;

    // ITvMIDIInputCallback; run on the MIDI input thread.
    TvStatus OnSysExData(ITvMIDIInPort* port, const std::uint8_t* bytes,
                         std::uint32_t length) override;
    TvStatus OnShortMessage(ITvMIDIInPort* port, const std::uint8_t* bytes) override;
    void OnInputLost(ITvMIDIInPort* port) override;

    ~TvMIDIDeviceIO() override;

    // Uses the ports without owning them.
    [[nodiscard]] virtual TvStatus SetPorts(ITvMIDIOutPort* out, ITvMIDIInPort* in);
    // Makes and owns the ports of those names in the default MIDI system; an empty name leaves
    // that side without a port.
    [[nodiscard]] virtual TvStatus OpenPortsByName(const TvStringEx& outName,
                                                   const TvStringEx& inName);
    [[nodiscard]] virtual TvStatus ClosePorts();
    virtual ITvMIDIInPort* GetInPort() const { return m_in; }
    virtual ITvMIDIOutPort* GetOutPort() const { return m_out; }

    [[nodiscard]] virtual TvStatus Start();
    [[nodiscard]] virtual TvStatus Stop();

    // Waits up to timeoutMs for identity replies, less when replies have come and then none
    // for the quiet period. hint and retry have no effect.
    [[nodiscard]] virtual TvStatus Discover(std::uint32_t timeoutMs, std::uint32_t hint = 0,
                                            std::uint32_t retry = 0);
    [[nodiscard]] virtual TvStatus CheckPresence(std::uint32_t timeoutMs);
    virtual std::uint32_t GetDeviceCount() const;
    virtual _TvMIDI_DEVICE GetDeviceRecord(_TvMIDI_DEVICE& record, std::uint32_t index) const;
    virtual _TvMIDI_DEVICE GetSelectedRecord(_TvMIDI_DEVICE& record) const;
    virtual std::uint32_t SelectDevice(std::uint32_t index);

    // timeoutMs 0 waits as long as the port stays busy.
    [[nodiscard]] virtual TvStatus SendSysEx(const std::uint8_t* bytes, std::uint32_t length,
                                             std::uint32_t timeoutMs);
    [[nodiscard]] virtual TvStatus SendShort(const std::uint8_t* bytes);

    // Callback lists are not locked: change them only while no input can arrive.
    virtual void AddSysExCallback(std::uint32_t identity, std::uint32_t sub,
                                  TvMIDISysExFunc function, void* context);
    // identity kTvMIDIAny removes every record of the function.
    virtual void RemoveSysExCallback(TvMIDISysExFunc function, std::uint32_t identity,
                                     std::uint32_t sub);
    virtual void AddShortCallback(TvMIDIShortFunc function, void* context);
    virtual void RemoveShortCallback(TvMIDIShortFunc function);
    virtual void AddAppEventCallback(TvMIDIAppEventFunc function, void* context);
    virtual void RemoveAppEventCallback(TvMIDIAppEventFunc function);

    // Copies one message from the ring, starting at start: up to and including its F7, never
    // past the write position or into the next F0. Returns the number of bytes copied.
    virtual std::uint32_t ReadSysEx(std::uint32_t start, std::uint8_t* buffer,
                                    std::uint32_t capacity) const;
    virtual void DispatchAppEvent(std::uint32_t type, std::int32_t a, std::int32_t b,
                                  std::int32_t c, float x, float y, float z, std::int32_t d,
                                  const char* e, const char* f, const char* g, std::int32_t h);
    virtual bool DispatchSysEx(std::uint32_t start, std::uint32_t length);
    virtual bool RouteSysEx(std::uint32_t key, std::uint32_t sub, std::uint32_t start,
                            std::uint32_t length);
    // Sends the identity request and waits for a reply of one of the wanted identities; the
    // first wanted identity that answered is copied to record.
    [[nodiscard]] virtual TvStatus QueryIdentities(const TvArray<std::uint32_t>& wanted,
                                                   _TvMIDI_DEVICE& record, std::uint32_t timeoutMs);
    [[nodiscard]] virtual TvStatus ResetDevices();
    virtual void SetForwarding(bool on);

    // Replaces the 5000 ms send timeout of the identity request and the forwarding messages
    // (tests use a short one).
    void SetSendTimeout(std::uint32_t timeoutMs) { m_sendTimeoutMs = timeoutMs; }
    // Replaces kDiscoveryQuiet (tests use a long one, to be sure of what counts as late).
    void SetDiscoveryQuiet(std::chrono::milliseconds quiet) { m_discoveryQuiet = quiet; }
    // Packed version of the last family-3 device seen by Discover, 0xFFFFFFFF when none.
    std::uint32_t GetFirmware() const { return m_firmware; }

    // The device record of an identity reply (bytes 0 to 15 of the message).
    static _TvMIDI_DEVICE DecodeIdentityReply(const std::uint8_t* reply);

private:
    bool StoreByte(std::uint8_t b);
    TvStatus OnRingFull();
    std::uint32_t Advance(std::uint32_t pos) const { return pos + 1 == m_ringSize ? 0 : pos + 1; }
    std::uint32_t AssembledLength() const;
    bool RouteManufacturerMessage(const std::uint8_t* m, std::uint32_t start, std::uint32_t length);
    void TraceReceived(std::uint32_t start, std::uint32_t length) const;
    void OnIdentityReply(const std::uint8_t* m);
    bool OutPortIsMakersOwn() const;
    [[nodiscard]] TvStatus SendIdentityRequest();
    using Clock = std::chrono::steady_clock;
    void WaitForIdentityReplies(Clock::time_point sentAt, std::uint32_t timeoutMs);
    void ApplySecondStage();
    void ApplyStartFamilyRules();
    void SendForwardingMessage(std::uint8_t function, std::uint8_t value);
    void ReleaseOwnedPorts();
    void FreeRing();

    ITvMIDIOutPort* m_out = nullptr;
    ITvMIDIInPort* m_in = nullptr;
    bool m_ownsOut = false;
    bool m_ownsIn = false;
    // The system that made the owned ports; they are released through it.
    ITvMIDISys* m_portSystem = nullptr;
    std::uint32_t m_selected = 0;
    TvArray<_TvMIDI_DEVICE> m_devices;
    _TvMIDI_DEVICE m_noDevice;
    // replies and wanted are written by the input thread while the caller waits.
    mutable TvCriticalSection m_replyLock;
    TvArray<_TvMIDI_DEVICE> m_replies;
    TvArray<std::uint32_t> m_wanted;
    std::chrono::steady_clock::time_point m_firstReplyAt{}; // of the replies now held
    std::chrono::steady_clock::time_point m_lastReplyAt{};
    TvEvent m_identified;
    TvEvent m_replyArrived; // auto-reset: each identity reply
    std::uint8_t* m_ring = nullptr;
    std::uint32_t m_ringSize;
    std::uint32_t m_head = 0;
    std::uint32_t m_tail = 0;
    std::uint32_t m_firmware = kTvMIDIAny;
    TvArray<_SyxExCB> m_sysExCallbacks;
    TvArray<_MIDIEventCB> m_shortCallbacks;
    TvArray<_AppEventCB> m_appEventCallbacks;
    std::uint32_t m_sendTimeoutMs = kDefaultSendTimeoutMs;
    std::chrono::milliseconds m_discoveryQuiet = kDiscoveryQuiet;
};
