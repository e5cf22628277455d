#pragma once
// The editor's one link to a foot controller: finds the controller's MIDI ports, identifies
// the model, owns the device I/O object that talks to it, runs the settings protocol and reports
// received settings and USB arrival and removal of the controller to its listener.
//
// Threads: every operation runs on one thread (the controller worker's in the editor, the main
// thread in tools). The MIDI input thread runs the message handler (dumps and status messages)
// and, during a scan, the scan's own listener (QSTUtilityPortScan); the USB listener thread
// runs the USB handler. Shared state is atomic; the settings model has its own lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "device/ControlRecord.h"
#include "device/ControllerModel.h"
#include "device/ControllerSettingsModel.h"
#include "device/IQSTUtilityConnectionListener.h"
#include "device/IQSTUtilityDeviceConnection.h"
#include "device/IQSTUtilityDocumentDevice.h"
#include "midi/ITvMIDIInPort.h"
#include "midi/ITvMIDIOutPort.h"
#include "midi/ITvMIDISys.h"
#include "midi/TvMIDIDeviceIO.h"
#include "support/ITvUSBDeviceNotify.h"
#include "support/TvArray.h"
#include "support/TvEvent.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

// The controller's USB ids; either product counts as the controller.
constexpr std::uint16_t kQSTUSBVendorId = 0x0E41;
constexpr std::uint16_t kQSTUSBProductIdA = 0x5055;
constexpr std::uint16_t kQSTUSBProductIdB = 0x5056;

// Makes the platform's USB listener (the application layer knows which one); null for none.
using QSTUSBNotifyFactory = std::function<std::unique_ptr<ITvUSBDeviceNotify>()>;

class QSTUtilityMIDIController : public IQSTUtilityDeviceConnection,
                                 public IQSTUtilityDocumentDevice {
public:
    struct PortPair {
        ITvMIDIInPort* in = nullptr;
        ITvMIDIOutPort* out = nullptr;
    };

    // The waits of the protocol; tests shorten them.
    struct Timing {
        std::uint32_t discoverMs = 1000;    // identity replies on one port pair
        std::uint32_t replyWaitMs = 200;    // a dump after a request or write; a scan reply
        std::uint32_t sendTimeoutMs = 5000; // a busy output port
    };

    static constexpr std::uint32_t kSysExRingSize = 0x20000;
    // A write refused this many times in a row is given up (about 5 s at the usual wait).
    static constexpr std::uint32_t kMaxWriteAttempts = 25;

    // settings is the model that received dumps are stored into; it must outlive the
    // connection. Creates and starts the USB listener from the factory, with this connection
    // as context.
    explicit QSTUtilityMIDIController(ControllerSettingsModel& settings,
                                      QSTUSBNotifyFactory usbFactory = {});
    // Stops the USB listener. A device still connected is disconnected first, so no input
    // callback can reach a destroyed connection.
    ~QSTUtilityMIDIController() override;
    QSTUtilityMIDIController(const QSTUtilityMIDIController&) = delete;
    QSTUtilityMIDIController& operator=(const QSTUtilityMIDIController&) = delete;

    // Creates the reply event, keeps the listener, and acquires the MIDI system chosen at
    // start-up (TvMIDISysGetPreferredKind). -1 without a listener, kTvMIDIErrGeneral when no
    // MIDI system could be made.
    [[nodiscard]] TvStatus Init(IQSTUtilityConnectionListener* listener) override;
    // Before a system sleep: gives the MIDI system back and forgets the listener.
    void ReleaseMIDISystem() override;

    // Opens a device on the two named ports. Negative when Start or Discover failed; zero or
    // positive with the device unchanged when devices answered but none is a controller.
    [[nodiscard]] TvStatus Connect(const TvStringEx& inName, const TvStringEx& outName) override;
    // 0 when a controller was chosen among all ports, -1 when none was found (no device then).
    [[nodiscard]] TvStatus ScanPorts() override;
    void Disconnect() override;
    bool IsDevicePresent() const override;
    // Model from the selected device record: Pellor for its identity, Dravik otherwise.
    void IdentifyModel();
    // Leaves both unchanged when there is no device.
    void GetPortNames(TvStringEx& inName, TvStringEx& outName) const;
    // The names last chosen (empty before any); an attached controller is looked for on them
    // first.
    TvStringEx GetInPortName() const override { return m_inPortName; }
    TvStringEx GetOutPortName() const override { return m_outPortName; }

    std::uint8_t GetModel() const override { return m_model.load(); }
    void SetModel(std::uint8_t model) { m_model.store(model); }
    // The selected device's record; identity kNoDeviceIdentity and version 0 without a device.
    _TvMIDI_DEVICE GetSelectedDeviceRecord() const;
    bool GetSelectedDevice(_TvMIDI_DEVICE& record) const override;
    bool HasWriteError() const { return m_writeError.load() != 0; }
    // The device object of the connected controller, null when idle.
    TvMIDIDeviceIO* GetDevice() const { return m_device.load(); }
    ITvMIDISys* GetMIDISystem() const { return m_midiSystem; }

    // 0 when a valid dump arrived within the wait, -1 otherwise.
    [[nodiscard]] TvStatus RequestSettings() override;
    // Write one control / all 17; repeated while the controller reports an error, at most
    // kMaxWriteAttempts times. 0 when the controller took it. kQSTErrRecordNotSendable, with
    // nothing sent, when a record holds a byte of 0x80 or more (UnsendableControls names
    // them); kQSTErrWriteRefused when every attempt was answered with an error;
    // kQSTErrControllerLost when a send failed, which drops the device; kQSTErrNoController
    // without a device.
    [[nodiscard]] TvStatus SendControl(const ControlRecord& record);
    [[nodiscard]] TvStatus SendAllControls(const ControllerSettings& settings);

    // The document's requests, done in the caller's thread before they return.
    void WriteControl(const ControlRecord& record, Done done) override {
        done(SendControl(record));
    }
    void WriteAllControls(const ControllerSettings& settings, Done done) override {
        done(SendAllControls(settings));
    }
    void ReadSettings(Done done) override { done(RequestSettings()); }

    // Any thread: a write being repeated stops after its current attempt, and no later write is
    // repeated; a scan probes no further port (the program is closing). Writes return
    // kTvErrCancelled from then on.
    void CancelRetries() { m_cancelled.store(true); }

    // A message of the controller family from the connected device (MIDI input thread).
    void OnDeviceMessage(const std::uint8_t* message, std::size_t length);

    // The USB listener's callback (its thread): reports arrival and removal of the controller
    // to the listener; anything else is ignored.
    static void USBHandler(std::uint32_t kind, std::uint16_t vendorId, std::uint16_t productId,
                           void* context);

    // Before connecting: the input thread reads the send timeout.
    void SetTiming(const Timing& timing) { m_timing = timing; }
    const Timing& GetTiming() const { return m_timing; }

private:
    static bool DeviceSysExCallback(TvMIDIDeviceIO* device, void* context, std::uint32_t identity,
                                    std::uint32_t sub, std::uint32_t start, std::uint32_t length);
    // The controller's own messages: channel messages through a route per device object (a
    // short message names no device), MMC commands as universal real-time System Exclusive.
    struct ShortRoute;
    static void ShortMessageCallback(void* context, const std::uint8_t* bytes);
    static bool UniversalCallback(TvMIDIDeviceIO* device, void* context, std::uint32_t identity,
                                  std::uint32_t sub, std::uint32_t start, std::uint32_t length);
    void ForwardControllerMessage(const TvMIDIDeviceIO* device, const std::uint8_t* bytes,
                                  std::size_t length);
    void HandleDeviceMessage(TvMIDIDeviceIO* device, const std::uint8_t* message,
                             std::size_t length);
    [[nodiscard]] TvStatus SendWrite(const std::uint8_t* message, std::uint32_t length);

    TvMIDIDeviceIO* NewDeviceObject();
    void DestroyDeviceObject(TvMIDIDeviceIO* device);
    static bool HasControllerRecord(TvMIDIDeviceIO& device);
    void AdoptDevice(TvMIDIDeviceIO* device, TvArray<PortPair>&& borrowedPairs);
    void DropDevice();
    void ReleasePairs(TvArray<PortPair>& pairs);
    std::atomic<IQSTUtilityConnectionListener*> m_listener{nullptr};
    ControllerSettingsModel& m_settings;
    ITvMIDISys* m_midiSystem = nullptr;
    std::atomic<TvMIDIDeviceIO*> m_device{nullptr};
    // Identity of the connected device, read by the input thread for the length rule.
    std::atomic<std::uint32_t> m_deviceIdentity{kNoDeviceIdentity};
    TvStringEx m_inPortName;
    TvStringEx m_outPortName;
    std::atomic<std::uint8_t> m_model{kModelDravik};
    std::atomic<std::uint8_t> m_writeError{0};
    std::atomic<bool> m_cancelled{false};
    std::unique_ptr<ITvUSBDeviceNotify> m_usbNotify;
    TvEvent m_replyEvent;
    // The scanned ports the device borrows, released with it.
    TvArray<PortPair> m_pairs{8};
    Timing m_timing;
    // One per device object, made and freed with it on the user-interface thread.
    std::vector<std::unique_ptr<ShortRoute>> m_shortRoutes;
};
