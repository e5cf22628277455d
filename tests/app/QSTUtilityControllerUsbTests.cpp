// qst:tsan
// qst:usb *
// The device connection with the controller as a real USB MIDI device (these cases run in the
// test guest with USB): a gadget on the kernel's dummy host controller, found by the USB audio
// driver and announced by udev to the connection's own USB listener. The simulated firmware
// sits on the gadget's raw MIDI device, where a controller's firmware would be, so the
// connection hears it only through USB. The test plays the shell: on event 6 it connects to
// the remembered ports or scans, on event 5 it disconnects.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QSTUtilityControllerRig.h"
#include "app/TvUSBDeviceNotify.h"
#include "app/udev/TvUSBDeviceMonitorUdev.h"
#include "common/UsbGadget.h"
#include "common/WaitUntil.h"
#include "device/QSTDeviceStatus.h"
#include "device/sim/QSTUtilitySysExAssembler.h"
#include "midi/alsa/TvMIDIRawInPortALSA.h"
#include "midi/alsa/TvMIDIRawOutPortALSA.h"
#include "midi/alsa/TvMIDISys_ALSA.h"

namespace {

using namespace qsttest;
using namespace std::chrono_literals;

// Long enough for any step on a loaded 2-core machine; a step that takes longer hangs.
constexpr auto kHangs = 30s;
constexpr std::uint32_t kNoticeWaitMs = 10000;

struct Notice {
    std::uint32_t kind;
    std::uint16_t vendorId, productId;
    bool operator==(const Notice&) const = default;
};

// Every notice of the connection's USB listener, recorded after the connection's handler has
// returned: once a notice is here, whatever the connection made of it has been reported.
class NoticeLog {
public:
    void Add(const Notice& notice) {
        std::lock_guard lock(m_mutex);
        m_notices.push_back(notice);
        m_added.notify_all();
    }
    // For failure messages: every notice so far.
    std::string Text() {
        std::lock_guard lock(m_mutex);
        std::string text = "notices:";
        for (const Notice& n : m_notices) {
            char one[32];
            std::snprintf(one, sizeof one, " %s %04X:%04X", n.kind == 1 ? "+" : "-", n.vendorId,
                          n.productId);
            text += one;
        }
        return text;
    }
    bool WaitFor(const Notice& notice) {
        std::unique_lock lock(m_mutex);
        return m_added.wait_for(lock, std::chrono::milliseconds(kNoticeWaitMs), [&] {
            return std::find(m_notices.begin(), m_notices.end(), notice) != m_notices.end();
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::vector<Notice> m_notices;
};

// The program's udev listener, with each notice logged once the connection has seen it.
class LoggedUSBNotify : public ITvUSBDeviceNotify {
public:
    explicit LoggedUSBNotify(std::shared_ptr<NoticeLog> log) : m_log(std::move(log)) {}
    TvStatus Start(TvUSBDeviceCallback callback, void* context) override {
        m_callback = callback;
        m_context = context;
        return m_notify.Start(&Forward, this);
    }
    TvStatus Start(ITvUSBDeviceHandler&) override { return kTvErrBadArgument; }
    TvStatus Stop() override { return m_notify.Stop(); }

private:
    static void Forward(std::uint32_t kind, std::uint16_t vendorId, std::uint16_t productId,
                        void* context) {
        auto* self = static_cast<LoggedUSBNotify*>(context);
        self->m_callback(kind, vendorId, productId, self->m_context);
        self->m_log->Add({kind, vendorId, productId});
    }

    std::shared_ptr<NoticeLog> m_log;
    TvUSBDeviceNotify m_notify{std::make_unique<TvUSBDeviceMonitorUdev>()};
    TvUSBDeviceCallback m_callback = nullptr;
    void* m_context = nullptr;
};

// The controller's firmware on the gadget's raw MIDI device: answers as the simulator does,
// except that a message whose function byte is armed goes to a hook instead (on the input
// thread), which may send a part of an answer before the cable is pulled.
class Firmware : public ITvMIDIInputCallback {
public:
    using Hook = std::function<void(const Bytes& message, ITvMIDIOutPort& out)>;

    explicit Firmware(QSTUtilityDeviceSimulator& simulator) : m_simulator(simulator) {}
    ~Firmware() override { Close(); }

    TvStatus Open(const std::string& device) {
        Close();
        {
            std::lock_guard lock(m_mutex);
            m_gone = false;
        }
        m_in = std::make_unique<TvMIDIRawInPortALSA>(device);
        m_out = std::make_unique<TvMIDIRawOutPortALSA>(device);
        TvStatus status = m_out->Open();
        if (TvSucceeded(status))
            status = m_in->Open(this);
        if (TvSucceeded(status))
            status = m_in->Start();
        return status;
    }
    void Close() {
        if (m_in)
            (void)m_in->Close();
        m_in.reset();
        m_out.reset();
        std::lock_guard lock(m_mutex);
        m_assembler.Clear();
    }
    // The hook runs once.
    void Arm(std::uint8_t function, Hook hook) {
        std::lock_guard lock(m_mutex);
        m_function = function;
        m_hook = std::move(hook);
    }

    TvStatus OnSysExData(ITvMIDIInPort*, const std::uint8_t* bytes, std::uint32_t length) override {
        std::lock_guard lock(m_mutex);
        m_assembler.Take(bytes, length, [this](const Bytes& message) {
            if (m_hook && IsQSTMessage(message.data(), message.size()) &&
                message[QSTProtocol::kOffsetFunction] == m_function) {
                const Hook hook = std::exchange(m_hook, nullptr);
                hook(message, *m_out);
                return;
            }
            for (const Bytes& reply : m_simulator.OnMessage(message.data(), message.size()))
                Send(reply);
        });
        return kTvOK;
    }
    TvStatus OnShortMessage(ITvMIDIInPort*, const std::uint8_t*) override { return kTvOK; }
    void OnInputLost(ITvMIDIInPort* port) override {
        std::lock_guard lock(m_mutex);
        m_assembler.Clear();
        if (static_cast<TvMIDIRawInPortALSA*>(port)->IsDeviceGone()) {
            m_gone = true;
            m_changed.notify_all();
        }
    }
    // Whether its raw MIDI device went away with the cable (reads then fail).
    bool WaitGone() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kNoticeWaitMs),
                                  [this] { return m_gone; });
    }

    // As the simulator's answers go out: waiting while the output is busy.
    static void Send(ITvMIDIOutPort& out, const Bytes& reply) {
        const auto length = static_cast<std::uint32_t>(reply.size());
        WaitUntil([&] { return out.SendLong(reply.data(), length) != kTvMIDIOutputBusy; });
    }

private:
    void Send(const Bytes& reply) { Send(*m_out, reply); }

    QSTUtilityDeviceSimulator& m_simulator;
    std::unique_ptr<TvMIDIRawInPortALSA> m_in;
    std::unique_ptr<TvMIDIRawOutPortALSA> m_out;
    std::mutex m_mutex; // the assembler, the hook and m_gone
    std::condition_variable m_changed;
    QSTUtilitySysExAssembler m_assembler;
    std::uint8_t m_function = 0;
    Hook m_hook;
    bool m_gone = false;
};

struct UsbId {
    const char* name; // the gadget's product name, and the model it plays
    std::uint16_t vendorId, productId;
    ControllerModel model;
    bool isController;
};

std::string PortOf(const std::string& name) {
    return name + ":" + name + " MIDI 1"; // client and port as the USB audio driver names them
}

// The result of `step`; the test program ends, naming the case, when it does not return
// within kHangs (the step holds the connection, so nothing after it could run).
template <class Step> auto Within(Step step) -> decltype(step()) {
    auto done = std::async(std::launch::async, step);
    if (done.wait_for(kHangs) != std::future_status::ready) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::fprintf(stderr, "%s.%s: a call into the connection did not return within %d s\n",
                     test->test_suite_name(), test->name(), static_cast<int>(kHangs.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    return done.get();
}

class ControllerOverUsb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(UsbGadget::Available()) << "no USB gadget helper: not a guest with USB";
        TvMIDISysStartup();
        TvMIDISysInstallALSA();
        TvMIDISysSetPreferredKind(kTvMIDISysALSA);
        m_log = std::make_shared<NoticeLog>();
        std::shared_ptr<NoticeLog> log = m_log;
        m_controller = std::make_unique<QSTUtilityMIDIController>(
            m_settings, [log] { return std::make_unique<LoggedUSBNotify>(log); });
        // With the program's own waits: a message's way through USB in the guest takes longer
        // than the shortened ones of the sequencer's cases allow on a loaded machine.
        ASSERT_EQ(m_controller->Init(&m_sink), kTvOK);
    }
    void TearDown() override {
        if (m_controller)
            m_controller->Disconnect();
        m_firmware.reset();
        m_controller.reset();
        TvMIDISysShutdown();
        TvMIDISysSetFactory(kTvMIDISysALSA, nullptr);
    }

    // Plugs the controller in with its firmware running, once the host has its sound card.
    void PlugIn(const UsbId& id) {
        m_simulator = std::make_unique<QSTUtilityDeviceSimulator>(id.model);
        m_simulator->SetRecords(DistinctSettings());
        m_firmware = std::make_unique<Firmware>(*m_simulator);
        ASSERT_TRUE(m_gadget.Up(id.vendorId, id.productId, id.name)) << m_gadget.Problem();
        ASSERT_EQ(m_firmware->Open(m_gadget.RawDevice()), kTvOK) << m_gadget.RawDevice();
    }
    // Its firmware stops with the cable, as a bus-powered controller's does.
    void Unplug() {
        ASSERT_TRUE(m_gadget.Unplug()) << m_gadget.Problem();
        EXPECT_TRUE(m_firmware->WaitGone());
        m_firmware->Close();
    }
    void Replug() {
        ASSERT_TRUE(m_gadget.Replug()) << m_gadget.Problem();
        ASSERT_EQ(m_firmware->Open(m_gadget.RawDevice()), kTvOK) << m_gadget.RawDevice();
    }

    // What the shell does on event 6: the remembered ports, else a scan. True when it used
    // the remembered ports.
    bool OnAttached() {
        const TvStatus connected = Within([this] {
            return m_controller->Connect(m_controller->GetInPortName(),
                                         m_controller->GetOutPortName());
        });
        if (TvSucceeded(connected) && m_controller->IsDevicePresent())
            return true;
        EXPECT_EQ(Within([this] { return m_controller->ScanPorts(); }), kTvOK);
        return false;
    }
    // Event 5 and what the shell does on it.
    void ExpectRemovedAndDrop() {
        EXPECT_TRUE(m_sink.WaitFor(kQSTAppEventDeviceRemoved, 1, kNoticeWaitMs)) << m_log->Text();
        Within([this] {
            m_controller->Disconnect();
            return 0;
        });
        EXPECT_FALSE(m_controller->IsDevicePresent());
    }
    void ExpectSettingsOfTheController(const UsbId& id) {
        ASSERT_EQ(Within([this] { return m_controller->RequestSettings(); }), kTvOK);
        const ControllerSettings memory = m_simulator->Records();
        for (const ControlDescriptor& c : ControlsOfModel(id.model))
            EXPECT_TRUE(RecordsEqual(m_settings.Record(c.control), memory[c.control]))
                << +c.control;
    }

    ControllerSettingsModel m_settings;
    RecordingSink m_sink;
    std::shared_ptr<NoticeLog> m_log;
    std::unique_ptr<QSTUtilityMIDIController> m_controller;
    UsbGadget m_gadget;
    std::unique_ptr<QSTUtilityDeviceSimulator> m_simulator;
    std::unique_ptr<Firmware> m_firmware;
};

const UsbId kDravik{"Dravik", kQSTUSBVendorId, kQSTUSBProductIdA, kModelDravik, true};

class UsbIds : public ControllerOverUsb, public ::testing::WithParamInterface<UsbId> {};

TEST_P(UsbIds, AttachScanReadWriteDetach) {
    const UsbId id = GetParam();
    PlugIn(id);
    ASSERT_TRUE(m_log->WaitFor({kTvUSBDeviceArrival, id.vendorId, id.productId})) << m_log->Text();
    if (!id.isController) {
        EXPECT_EQ(m_sink.Count(kQSTAppEventDeviceAttached), 0u) << m_log->Text();
        Unplug();
        ASSERT_TRUE(m_log->WaitFor({kTvUSBDeviceRemoval, id.vendorId, id.productId}))
            << m_log->Text();
        EXPECT_EQ(m_sink.Count(kQSTAppEventDeviceRemoved), 0u) << m_log->Text();
        return;
    }
    EXPECT_EQ(m_sink.Count(kQSTAppEventDeviceAttached), 1u);
    EXPECT_FALSE(OnAttached()); // nothing remembered yet: a scan
    ASSERT_TRUE(m_controller->IsDevicePresent());
    EXPECT_EQ(m_controller->GetModel(), id.model);
    EXPECT_EQ(m_controller->GetInPortName(), PortOf(id.name).c_str());
    EXPECT_EQ(m_controller->GetOutPortName(), PortOf(id.name).c_str());
    ExpectSettingsOfTheController(id);

    const ControlRecord edit{4, kMsgMidiCC, 0, kModeToggle, 1, 8, {74, 0x7F, 0, 0}};
    EXPECT_EQ(Within([&] { return m_controller->SendControl(edit); }), kTvOK);
    EXPECT_TRUE(RecordsEqual(m_simulator->Records()[4], edit));
    ExpectSettingsOfTheController(id);
    EXPECT_TRUE(RecordsEqual(m_settings.Record(4), edit));

    Unplug();
    ExpectRemovedAndDrop();
    EXPECT_EQ(m_sink.Count(kQSTAppEventDeviceRemoved), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    ControllerOverUsb, UsbIds,
    ::testing::Values(kDravik,
                      UsbId{"Pellor", kQSTUSBVendorId, kQSTUSBProductIdB, kModelPellor, true},
                      UsbId{"Synth", 0x1234, 0x5678, kModelDravik, false},
                      UsbId{"Other", kQSTUSBVendorId, 0x1111, kModelDravik, false}),
    [](const ::testing::TestParamInfo<UsbId>& info) {
        char name[32];
        std::snprintf(name, sizeof name, "%s_%04X_%04X", info.param.name, info.param.vendorId,
                      info.param.productId);
        return std::string(name);
    });

TEST_F(ControllerOverUsb, UnplugDropsTheConnectionAndReplugReconnectsByTheRememberedNames) {
    PlugIn(kDravik);
    ASSERT_TRUE(m_sink.WaitFor(kQSTAppEventDeviceAttached, 1, kNoticeWaitMs)) << m_log->Text();
    OnAttached();
    ExpectSettingsOfTheController(kDravik);

    Unplug();
    ExpectRemovedAndDrop();
    // Nothing waits for the controller that went.
    EXPECT_NE(Within([this] { return m_controller->RequestSettings(); }), kTvOK);
    EXPECT_EQ(Within([this] { return m_controller->SendControl(DistinctSettings()[3]); }),
              kQSTErrNoController);

    // Changed while it was away, so the read after the replug is a read indeed.
    m_simulator->SetRecords(QSTUtilityDeviceSimulator::DefaultRecords());
    Replug();
    ASSERT_TRUE(m_sink.WaitFor(kQSTAppEventDeviceAttached, 2, kNoticeWaitMs)) << m_log->Text();
    EXPECT_TRUE(OnAttached());
    EXPECT_EQ(m_controller->GetInPortName(), PortOf(kDravik.name).c_str());
    ExpectSettingsOfTheController(kDravik);
}

// The cable pulled while the controller answers a request or takes a write: the caller hears
// of no success, nothing waits for good, and the controller plugged in again is read anew.
class CableCut : public ControllerOverUsb {
protected:
    // Arms the firmware so that the next message with this function byte pulls the cable
    // (from another thread: the firmware stops with it) once `partly` has answered it.
    void CutAt(std::uint8_t function, Firmware::Hook partly) {
        m_firmware->Arm(function, [this, partly](const Bytes& message, ITvMIDIOutPort& out) {
            partly(message, out);
            std::lock_guard lock(m_cutMutex);
            m_cut = std::async(std::launch::async, [this] { return m_gadget.Unplug(); });
        });
    }
    void ExpectCut() {
        std::future<bool> cut;
        {
            std::lock_guard lock(m_cutMutex);
            cut = std::move(m_cut);
        }
        ASSERT_TRUE(cut.valid()) << "the firmware never got the message";
        EXPECT_TRUE(cut.get()) << m_gadget.Problem();
        EXPECT_TRUE(m_firmware->WaitGone());
        m_firmware->Close();
    }
    void ThenTheNextPlugWorks() {
        ExpectRemovedAndDrop();
        m_simulator->FailNextWrites(0);
        Replug();
        ASSERT_TRUE(m_sink.WaitFor(kQSTAppEventDeviceAttached, 2, kNoticeWaitMs)) << m_log->Text();
        EXPECT_TRUE(OnAttached());
        ExpectSettingsOfTheController(kDravik);
    }

    void SetUp() override {
        ControllerOverUsb::SetUp();
        PlugIn(kDravik);
        ASSERT_TRUE(m_sink.WaitFor(kQSTAppEventDeviceAttached, 1, kNoticeWaitMs)) << m_log->Text();
        OnAttached();
        ExpectSettingsOfTheController(kDravik);
    }

    std::mutex m_cutMutex;
    std::future<bool> m_cut;
};

TEST_F(CableCut, InTheMiddleOfADump) {
    const ControllerSettings before = m_settings.Snapshot();
    m_simulator->SetRecords(QSTUtilityDeviceSimulator::DefaultRecords());
    CutAt(QSTProtocol::kFnSettingsRequest, [this](const Bytes& request, ITvMIDIOutPort& out) {
        const Bytes dump = m_simulator->OnMessage(request.data(), request.size()).at(0);
        Firmware::Send(out, Bytes(dump.begin(), dump.begin() + dump.size() / 2));
    });
    EXPECT_NE(Within([this] { return m_controller->RequestSettings(); }), kTvOK);
    ExpectCut();
    for (std::uint8_t c = 0; c < kControllerSettingsCount; ++c)
        EXPECT_TRUE(RecordsEqual(m_settings.Record(c), before[c])) << +c;
    ThenTheNextPlugWorks();
}

TEST_F(CableCut, InTheMiddleOfABulkWrite) {
    const ControllerSettings before = m_simulator->Records();
    // The controller refuses the write, so it is still going on (attempt after attempt) when
    // the cable goes: the next attempt finds the controller's port gone.
    m_simulator->FailNextWrites(1000);
    CutAt(QSTProtocol::kFnWrite, [this](const Bytes& write, ITvMIDIOutPort& out) {
        for (const Bytes& reply : m_simulator->OnMessage(write.data(), write.size()))
            Firmware::Send(out, reply);
    });
    const TvStatus written = Within([this] {
        return m_controller->SendAllControls(QSTUtilityDeviceSimulator::DefaultRecords());
    });
    EXPECT_EQ(written, kQSTErrControllerLost);
    ExpectCut();
    EXPECT_FALSE(m_controller->IsDevicePresent());
    for (std::uint8_t c = 0; c < kControllerSettingsCount; ++c)
        EXPECT_TRUE(RecordsEqual(m_simulator->Records()[c], before[c])) << +c;
    ThenTheNextPlugWorks();
}

} // namespace
