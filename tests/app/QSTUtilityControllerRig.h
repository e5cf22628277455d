#pragma once
// A controller simulator behind loopback ports among other MIDI ports, the device connection
// on the loopback system, and the doubles the connection talks to (event sink, USB listener).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/QSTUtilityAppEvents.h"
#include "common/WaitUntil.h"
#include "device/IQSTUtilityConnectionListener.h"
#include "device/QSTSysEx.h"
#include "device/QSTUtilityMIDIController.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySimulatorLoopback.h"
#include "midi/TvMIDISys.h"
#include "midi/loopback/TvMIDISys_Loopback.h"
#include "support/ITvUSBDeviceNotify.h"

namespace qsttest {

using Bytes = std::vector<std::uint8_t>;

// Records the connection's reports as the types of the events the shell would post for them.
class RecordingSink : public IQSTUtilityConnectionListener {
public:
    void OnSettingsReceived() override { Record(kQSTAppEventSettingsReceived); }
    void OnControllerAttached() override { Record(kQSTAppEventDeviceAttached); }
    void OnControllerRemoved() override { Record(kQSTAppEventDeviceRemoved); }
    std::size_t Count(std::uint32_t type) {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::count(m_types.begin(), m_types.end(), type));
    }
    bool WaitFor(std::uint32_t type, std::size_t count, std::uint32_t timeoutMs = 2000) {
        std::unique_lock lock(m_mutex);
        return m_posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return static_cast<std::size_t>(std::count(m_types.begin(), m_types.end(), type)) >=
                   count;
        });
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_types.clear();
    }

private:
    void Record(std::uint32_t type) {
        std::lock_guard lock(m_mutex);
        m_types.push_back(type);
        m_posted.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::vector<std::uint32_t> m_types;
};

// Stands in for the platform's USB listener: keeps the callback so a test can play notices.
class FakeUSBNotify : public ITvUSBDeviceNotify {
public:
    struct Shared {
        std::mutex mutex;
        TvUSBDeviceCallback callback = nullptr;
        void* context = nullptr;
        int starts = 0;
        int stops = 0;
        void Notify(std::uint32_t kind, std::uint16_t vendor, std::uint16_t product) {
            std::lock_guard lock(mutex);
            if (callback != nullptr)
                callback(kind, vendor, product, context);
        }
    };

    explicit FakeUSBNotify(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    TvStatus Start(TvUSBDeviceCallback callback, void* context) override {
        std::lock_guard lock(m_shared->mutex);
        m_shared->callback = callback;
        m_shared->context = context;
        ++m_shared->starts;
        return kTvOK;
    }
    TvStatus Start(ITvUSBDeviceHandler&) override { return kTvErrBadArgument; }
    TvStatus Stop() override {
        std::lock_guard lock(m_shared->mutex);
        m_shared->callback = nullptr;
        ++m_shared->stops;
        return kTvOK;
    }

private:
    std::shared_ptr<Shared> m_shared;
};

inline QSTUSBNotifyFactory FakeUSBFactory(std::shared_ptr<FakeUSBNotify::Shared> shared) {
    return [shared] { return std::make_unique<FakeUSBNotify>(shared); };
}

// Every Discover waits its whole timeout on the controller's ports, so it is shortened; the
// reply wait stays as it is, which leaves a loaded machine time to deliver a status message.
inline QSTUtilityMIDIController::Timing FastTiming() {
    QSTUtilityMIDIController::Timing timing;
    timing.discoverMs = 250;
    timing.sendTimeoutMs = 300;
    return timing;
}

// The loopback system of the registry (the one the connection acquires) with two other
// devices' ports and a simulated controller.
class ControllerRig {
public:
    static constexpr const char* kSynthPort = "Synth:Synth MIDI 1";
    static constexpr const char* kOtherMakerPort = "Box:Box MIDI 1";

    explicit ControllerRig(ControllerModel model) : m_simulator(model) {
        TvMIDISysStartup();
        TvMIDISysSetPreferredKind(kTvMIDISysLoopback);
        m_system = TvMIDISysAcquire(kTvMIDISysLoopback);
        m_loopback = TvMIDISys_Loopback::FromSystem(m_system);
        // Ports that come before the controller's: a synth that loops back and a device of
        // another family of the same maker that answers the identity request.
        EXPECT_EQ(m_loopback->AddPair(kSynthPort), kTvOK);
        EXPECT_EQ(m_loopback->AddPair(kOtherMakerPort), kTvOK);
        TvMIDISys_Loopback* loopback = m_loopback;
        EXPECT_EQ(m_loopback->SetPeer(kOtherMakerPort,
                                      [loopback](const std::uint8_t* bytes, std::uint32_t length) {
                                          if (ParseIdentityRequest(bytes, length))
                                              loopback->Inject(kOtherMakerPort, kOtherReply,
                                                               sizeof kOtherReply);
                                      }),
                  kTvOK);
        m_link = std::make_unique<QSTUtilitySimulatorLoopback>(*m_loopback, m_simulator);
        EXPECT_EQ(m_link->Attach(), kTvOK);
    }
    ~ControllerRig() {
        m_link.reset();
        TvMIDISysRelease(m_system);
        TvMIDISysShutdown();
        TvMIDISysSetPreferredKind(kTvMIDISysALSA);
    }

    TvStringEx PortName() const { return TvStringEx(m_link->PortName().c_str()); }
    QSTUtilityDeviceSimulator& Simulator() { return m_simulator; }
    QSTUtilitySimulatorLoopback& Link() { return *m_link; }
    TvMIDISys_Loopback& Loopback() { return *m_loopback; }
    bool Settle() {
        return m_loopback->WaitIdle(static_cast<std::uint32_t>(kTestPatience.count()));
    }

    // The messages the simulator received with a given function byte (identity requests have
    // none: use CountIdentityRequests).
    std::vector<Bytes> Received(std::uint8_t function) {
        std::vector<Bytes> found;
        for (const Bytes& m : m_simulator.ReceivedLog())
            if (IsQSTMessage(m.data(), m.size()) && m[QSTProtocol::kOffsetFunction] == function)
                found.push_back(m);
        return found;
    }
    std::size_t CountIdentityRequests() {
        std::size_t n = 0;
        for (const Bytes& m : m_simulator.ReceivedLog())
            n += ParseIdentityRequest(m.data(), m.size()).has_value();
        return n;
    }

private:
    // Same maker, family 0x22: never a controller.
    static constexpr std::uint8_t kOtherReply[17] = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x00,
                                                     0x01, 0x0C, 0x22, 0x00, 0x01, 0x00,
                                                     0x00, 0x01, 0x00, 0x00, 0xF7};

    QSTUtilityDeviceSimulator m_simulator;
    ITvMIDISys* m_system = nullptr;
    TvMIDISys_Loopback* m_loopback = nullptr;
    std::unique_ptr<QSTUtilitySimulatorLoopback> m_link;
};

// Settings whose 17 records all differ from each other and from the simulator's defaults.
inline ControllerSettings DistinctSettings() {
    ControllerSettings s;
    for (std::uint8_t i = 0; i < kControllerSettingsCount; ++i)
        s[i] = ControlRecord{i,
                             kMsgMidiCC,
                             0,
                             kModeToggle,
                             1,
                             static_cast<std::uint8_t>(i % 16),
                             {static_cast<std::uint8_t>(20 + i), 0x7F, 0x11, 0x00}};
    return s;
}

} // namespace qsttest
