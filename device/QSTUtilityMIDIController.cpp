#include "device/QSTUtilityMIDIController.h"

#include <algorithm>

#include "device/ControllerModel.h"
#include "device/QSTDeviceStatus.h"
#include "device/QSTSysEx.h"
#include "device/QSTUtilityPortScan.h"
#include "midi/TvMIDIMessage.h"
#include "midi/TvMIDISys.h"
#include "midi/TvMIDITrace.h"
#include "support/TvCriticalSectionLock.h"

namespace {

bool IsControllerIdentity(std::uint32_t identity) {
    return identity == kIdentityDravik || identity == kIdentityPellor;
}

TvStringEx InPortName(ITvMIDIInPort* port) {
    TvStringEx name;
    if (port != nullptr)
        port->GetName(name);
    return name;
}

TvStringEx OutPortName(ITvMIDIOutPort* port) {
    TvStringEx name;
    if (port != nullptr)
        port->GetName(name);
    return name;
}

} // namespace

// The sub-ID 1 of an MMC command.
constexpr std::uint32_t kMMCSubID = 0x06;
// An MMC command is six bytes; longer universal messages are not the controller's.
constexpr std::uint32_t kMaxUniversalMessageLength = 16;

struct QSTUtilityMIDIController::ShortRoute {
    QSTUtilityMIDIController* self;
    TvMIDIDeviceIO* device;
};

QSTUtilityMIDIController::QSTUtilityMIDIController(ControllerSettingsModel& settings,
                                                   QSTUSBNotifyFactory usbFactory)
    : m_settings(settings) {
    if (usbFactory)
        m_usbNotify = usbFactory();
    // Without USB notices the controller is still found at start-up and on reconnect.
    if (m_usbNotify)
        (void)m_usbNotify->Start(&USBHandler, this);
}

QSTUtilityMIDIController::~QSTUtilityMIDIController() {
    Disconnect();
    if (m_usbNotify) {
        (void)m_usbNotify->Stop();
        m_usbNotify.reset();
    }
    m_pairs.RemoveAll();
    if (m_midiSystem != nullptr)
        TvMIDISysRelease(m_midiSystem);
}

TvStatus QSTUtilityMIDIController::Init(IQSTUtilityConnectionListener* listener) {
    if (listener == nullptr)
        return kTvErrFailed;
    if (!m_replyEvent.IsCreated())
        m_replyEvent.Create(false, true);
    m_listener.store(listener);
    if (m_midiSystem == nullptr)
        m_midiSystem = TvMIDISysAcquire(TvMIDISysGetPreferredKind());
    return m_midiSystem != nullptr ? kTvOK : kTvMIDIErrGeneral;
}

void QSTUtilityMIDIController::ReleaseMIDISystem() {
    // Ports made by the system must go before it does.
    Disconnect();
    if (m_midiSystem != nullptr)
        TvMIDISysRelease(m_midiSystem);
    m_midiSystem = nullptr;
    m_listener.store(nullptr);
}

// ---- Device objects ----

TvMIDIDeviceIO* QSTUtilityMIDIController::NewDeviceObject() {
    auto* device = new TvMIDIDeviceIO(kSysExRingSize);
    device->SetSendTimeout(m_timing.sendTimeoutMs);
    device->AddSysExCallback(kIdentityPellor, kTvMIDIAny, &DeviceSysExCallback, this);
    device->AddSysExCallback(kIdentityDravik, kTvMIDIAny, &DeviceSysExCallback, this);
    device->AddSysExCallback(kTvMIDIUniversalRealTime, kMMCSubID, &UniversalCallback, this);
    m_shortRoutes.push_back(std::make_unique<ShortRoute>(ShortRoute{this, device}));
    device->AddShortCallback(&ShortMessageCallback, m_shortRoutes.back().get());
    return device;
}

// Input stops before the callbacks go: the callback list is not locked.
void QSTUtilityMIDIController::DestroyDeviceObject(TvMIDIDeviceIO* device) {
    if (device == nullptr)
        return;
    if (ITvMIDIInPort* in = device->GetInPort())
        (void)in->Stop();
    (void)device->Stop();
    device->RemoveSysExCallback(&DeviceSysExCallback, kTvMIDIAny, kTvMIDIAny);
    device->RemoveSysExCallback(&UniversalCallback, kTvMIDIAny, kTvMIDIAny);
    device->RemoveShortCallback(&ShortMessageCallback);
    std::erase_if(m_shortRoutes, [device](const auto& route) { return route->device == device; });
    (void)device->ClosePorts();
    delete device;
}

// Selects the first controller record; false when no record is a controller.
bool QSTUtilityMIDIController::HasControllerRecord(TvMIDIDeviceIO& device) {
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

// Makes device the connected one; the old device object goes, with the scanned ports it
// borrowed (the pairs), which are replaced by borrowedPairs.
void QSTUtilityMIDIController::AdoptDevice(TvMIDIDeviceIO* device,
                                           TvArray<PortPair>&& borrowedPairs) {
    _TvMIDI_DEVICE record;
    device->GetSelectedRecord(record);
    m_deviceIdentity.store(record.identity);
    TvMIDIDeviceIO* old = m_device.exchange(device);
    DestroyDeviceObject(old);
    TvArray<PortPair> oldPairs = std::move(m_pairs);
    m_pairs = std::move(borrowedPairs);
    ReleasePairs(oldPairs);
    m_inPortName = InPortName(device->GetInPort());
    m_outPortName = OutPortName(device->GetOutPort());
    IdentifyModel();
}

void QSTUtilityMIDIController::DropDevice() {
    TvMIDIDeviceIO* old = m_device.exchange(nullptr);
    m_deviceIdentity.store(kNoDeviceIdentity);
    DestroyDeviceObject(old);
}

void QSTUtilityMIDIController::ReleasePairs(TvArray<PortPair>& pairs) {
    for (PortPair& pair : pairs) {
        if (m_midiSystem == nullptr)
            break;
        m_midiSystem->ReleaseInputPort(&pair.in);
        m_midiSystem->ReleaseOutputPort(&pair.out);
    }
    pairs.RemoveAll();
}

// ---- Connecting ----

TvStatus QSTUtilityMIDIController::Connect(const TvStringEx& inName, const TvStringEx& outName) {
    TvMIDIDeviceIO* device = NewDeviceObject();
    TvStatus status = device->OpenPortsByName(outName, inName);
    if (TvSucceeded(status))
        status = device->Start();
    if (TvSucceeded(status))
        status = device->Discover(m_timing.discoverMs);
    if (TvSucceeded(status) && HasControllerRecord(*device)) {
        AdoptDevice(device, TvArray<PortPair>(8));
        return status;
    }
    // Devices may have answered, but none is a controller: the old device stays.
    DestroyDeviceObject(device);
    return status;
}

TvStatus QSTUtilityMIDIController::ScanPorts() {
    if (m_midiSystem == nullptr) {
        DropDevice();
        return kTvErrFailed;
    }
    QSTUtilityPortScan scan(
        *m_midiSystem, {m_timing.replyWaitMs, m_timing.discoverMs},
        [this] { return NewDeviceObject(); },
        [this](TvMIDIDeviceIO* device) { DestroyDeviceObject(device); },
        [this] { return m_cancelled.load(); });
    const QSTUtilityPortScan::Found found = scan.Run();
    if (found.device == nullptr) {
        Disconnect();
        return kTvErrFailed;
    }
    TvArray<PortPair> borrowed(8);
    borrowed.Add(PortPair{found.pair.in, found.pair.out});
    // The old device goes, with the scanned ports it borrowed.
    AdoptDevice(found.device, std::move(borrowed));
    return kTvOK;
}

void QSTUtilityMIDIController::Disconnect() {
    TvMIDIDeviceIO* device = m_device.load();
    if (device == nullptr)
        return;
    DropDevice();
    TvArray<PortPair> pairs = std::move(m_pairs);
    m_pairs = TvArray<PortPair>(8);
    ReleasePairs(pairs);
}

// ---- State ----

bool QSTUtilityMIDIController::IsDevicePresent() const {
    return GetSelectedDeviceRecord().identity != kTvMIDIAny;
}

void QSTUtilityMIDIController::IdentifyModel() {
    m_model.store(ModelFromIdentity(GetSelectedDeviceRecord().identity));
}

bool QSTUtilityMIDIController::GetSelectedDevice(_TvMIDI_DEVICE& record) const {
    if (m_device.load() == nullptr)
        return false;
    record = GetSelectedDeviceRecord();
    return true;
}

_TvMIDI_DEVICE QSTUtilityMIDIController::GetSelectedDeviceRecord() const {
    _TvMIDI_DEVICE record;
    if (TvMIDIDeviceIO* device = m_device.load())
        device->GetSelectedRecord(record);
    return record;
}

void QSTUtilityMIDIController::GetPortNames(TvStringEx& inName, TvStringEx& outName) const {
    TvMIDIDeviceIO* device = m_device.load();
    if (device == nullptr)
        return;
    inName = InPortName(device->GetInPort());
    outName = OutPortName(device->GetOutPort());
}

// ---- Protocol ----

TvStatus QSTUtilityMIDIController::RequestSettings() {
    TvMIDIDeviceIO* device = m_device.load();
    if (device == nullptr)
        return kTvErrFailed;
    m_replyEvent.Reset();
    const auto request = BuildSettingsRequest(m_model.load());
    if (TvFailed(device->SendSysEx(request.data(), static_cast<std::uint32_t>(request.size()),
                                   m_timing.sendTimeoutMs))) {
        m_replyEvent.Reset();
        return kTvErrFailed;
    }
    return m_replyEvent.Wait(m_timing.replyWaitMs) ? kTvOK : -1;
}

TvStatus QSTUtilityMIDIController::SendControl(const ControlRecord& record) {
    if (m_device.load() == nullptr)
        return kQSTErrNoController;
    if (!IsSendableRecord(record))
        return kQSTErrRecordNotSendable;
    const auto message = BuildWriteControl(m_model.load(), record);
    return SendWrite(message.data(), static_cast<std::uint32_t>(message.size()));
}

// One damaged record spoils the whole message, so a bulk write goes out whole or not at all.
TvStatus QSTUtilityMIDIController::SendAllControls(const ControllerSettings& settings) {
    if (m_device.load() == nullptr)
        return kQSTErrNoController;
    if (!UnsendableControls(settings).empty())
        return kQSTErrRecordNotSendable;
    const auto message = BuildWriteAllControls(m_model.load(), settings);
    return SendWrite(message.data(), static_cast<std::uint32_t>(message.size()));
}

// Repeats while the controller reports an error; only a dump signals the event, so each
// round is in effect a fixed pause in which the status message can arrive. A controller that
// refuses the message for good (a record byte that is not 7-bit clean, say) would otherwise
// hold the user-interface thread for ever; it is told the write was refused instead.
TvStatus QSTUtilityMIDIController::SendWrite(const std::uint8_t* message, std::uint32_t length) {
    // A byte of 0x80 or more inside the body would end the message early or reach every device
    // on the MIDI chain as a command of its own (FF resets them all).
    if (!IsSevenBitBody(message, length))
        return kQSTErrRecordNotSendable;
    for (std::uint32_t attempt = 0; attempt < kMaxWriteAttempts; ++attempt) {
        TvMIDIDeviceIO* device = m_device.load();
        if (device == nullptr)
            return kQSTErrControllerLost;
        m_replyEvent.Reset();
        if (TvFailed(device->SendSysEx(message, length, m_timing.sendTimeoutMs))) {
            // The controller is gone (unplugged mid-write): drop it; the editor keeps its
            // settings and notices the missing controller the next time it asks.
            Disconnect();
            return kQSTErrControllerLost;
        }
        m_replyEvent.Wait(m_timing.replyWaitMs);
        if (m_writeError.load() == 0)
            return kTvOK;
        if (m_cancelled.load())
            return kTvErrCancelled;
    }
    return kQSTErrWriteRefused;
}

bool QSTUtilityMIDIController::DeviceSysExCallback(TvMIDIDeviceIO* device, void* context,
                                                   std::uint32_t, std::uint32_t,
                                                   std::uint32_t start, std::uint32_t length) {
    auto* self = static_cast<QSTUtilityMIDIController*>(context);
    if (length > QSTProtocol::kMaxDeviceMessageLength)
        return true;
    std::uint8_t buffer[QSTProtocol::kMaxDeviceMessageLength];
    const std::uint32_t copied = device->ReadSysEx(start, buffer, sizeof buffer);
    self->HandleDeviceMessage(device, buffer, copied);
    return true;
}

void QSTUtilityMIDIController::ShortMessageCallback(void* context, const std::uint8_t* bytes) {
    const auto* route = static_cast<const ShortRoute*>(context);
    if (route != nullptr && bytes != nullptr)
        route->self->ForwardControllerMessage(route->device, bytes,
                                              TvMIDIShortMessageLength(bytes[0]));
}

bool QSTUtilityMIDIController::UniversalCallback(TvMIDIDeviceIO* device, void* context,
                                                 std::uint32_t, std::uint32_t, std::uint32_t start,
                                                 std::uint32_t length) {
    if (length > kMaxUniversalMessageLength)
        return false;
    std::uint8_t buffer[kMaxUniversalMessageLength];
    const std::uint32_t copied = device->ReadSysEx(start, buffer, sizeof buffer);
    static_cast<QSTUtilityMIDIController*>(context)->ForwardControllerMessage(device, buffer,
                                                                              copied);
    return true;
}

// Only the connected controller's messages count: not those of a probe during a scan, nor of a
// device object being replaced.
void QSTUtilityMIDIController::ForwardControllerMessage(const TvMIDIDeviceIO* device,
                                                        const std::uint8_t* bytes,
                                                        std::size_t length) {
    if (length == 0 || device == nullptr || device != m_device.load())
        return;
    if (IQSTUtilityConnectionListener* listener = m_listener.load())
        listener->OnControllerMessage(bytes, length);
}

void QSTUtilityMIDIController::OnDeviceMessage(const std::uint8_t* message, std::size_t length) {
    HandleDeviceMessage(m_device.load(), message, length);
}

// device is the object the message came through: probe objects of a scan and an old device
// being replaced are not the connected one, and their messages are dropped.
void QSTUtilityMIDIController::HandleDeviceMessage(TvMIDIDeviceIO* device,
                                                   const std::uint8_t* message,
                                                   std::size_t length) {
    if (device == nullptr || message == nullptr || length > QSTProtocol::kMaxDeviceMessageLength ||
        device != m_device.load())
        return;
    DeviceMessageAction action =
        ParseDeviceMessage(message, length, m_deviceIdentity.load(), m_model.load());
    switch (action.kind) {
    case DeviceMessageAction::kDumpBadChecksum:
        (void)device->SendSysEx(action.reply.data(), QSTProtocol::kStatusReplyLength,
                                m_timing.sendTimeoutMs);
        break;
    case DeviceMessageAction::kDumpAccepted:
        (void)device->SendSysEx(action.reply.data(), QSTProtocol::kStatusReplyLength,
                                m_timing.sendTimeoutMs);
        m_settings.StoreAll(action.records);
        if (IQSTUtilityConnectionListener* listener = m_listener.load())
            listener->OnSettingsReceived();
        m_replyEvent.Set();
        break;
    case DeviceMessageAction::kControllerStatus:
        m_writeError.store(action.writeError ? 1 : 0);
        break;
    case DeviceMessageAction::kIgnore:
        break;
    }
}

void QSTUtilityMIDIController::USBHandler(std::uint32_t kind, std::uint16_t vendorId,
                                          std::uint16_t productId, void* context) {
    auto* self = static_cast<QSTUtilityMIDIController*>(context);
    if (self == nullptr || vendorId != kQSTUSBVendorId ||
        (productId != kQSTUSBProductIdA && productId != kQSTUSBProductIdB))
        return;
    IQSTUtilityConnectionListener* listener = self->m_listener.load();
    if (listener == nullptr)
        return;
    if (kind == kTvUSBDeviceArrival)
        listener->OnControllerAttached();
    else if (kind == kTvUSBDeviceRemoval)
        listener->OnControllerRemoved();
}
