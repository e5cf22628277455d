// The stand-alone simulator in its own process on a JACK server of the test's own, reached
// from here through the device I/O over JACK, as the editor reaches a controller.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/QstSimProcess.h"
#include "common/WaitUntil.h"
#include "common/jack/JackTestServer.h"
#include "device/ControlMessages.h"
#include "device/ControllerModel.h"
#include "device/QSTSysEx.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "midi/TvMIDIDeviceIO.h"
#include "midi/jack/TvMIDISys_JACK.h"
#include "support/TvStringEx.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Settings dumps of family 0x0011 copied out on the MIDI input thread.
struct DumpWaiter {
    // Guards the list of dumps, which the input thread fills while the test thread waits on it.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Bytes> dumps;

    static bool OnMessage(TvMIDIDeviceIO* io, void* context, std::uint32_t, std::uint32_t sub,
                          std::uint32_t start, std::uint32_t length) {
        // Replies with another sub value are not recorded, so a status message cannot end a wait
        // for a dump.
        if (sub != 0x01)
            return false;
        Bytes copy(length);
        copy.resize(io->ReadSysEx(start, copy.data(), length));
        auto* self = static_cast<DumpWaiter*>(context);
        // Taken after the copy is complete, so the waiting thread is held up just for the
        // insertion.
        std::lock_guard lock(self->mutex);
        self->dumps.push_back(copy);
        self->arrived.notify_all();
        return true;
    }
    // A dump that came before the call counts too, since the condition is checked before sleeping.
    // The dump stays in the list: a second call returns the same first one at once. On a timeout
    // the result is empty.
    std::optional<Bytes> Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, timeout, [this] { return !dumps.empty(); }))
            return std::nullopt;
        return dumps.front();
    }
};

// One run of the simulator: its arguments and what the test must then see in the identity reply
// and the dump.
struct SimCase {
    const char* name;
    std::vector<std::string> args;
    ControllerModel model;
    std::uint32_t version;
    DeviceMessageAction::Kind dumpKind;
};

const SimCase kCases[] = {
    {"Dravik", {"dravik"}, kModelDravik, 0x01000000, DeviceMessageAction::kDumpAccepted},
    {"Pellor with its own version and a bad checksum",
     {"--version=1.2.0.0", "--bad-checksum", "pellor"},
     kModelPellor,
     0x01200000,
     DeviceMessageAction::kDumpBadChecksum},
};

TEST(QstSimProcess, AnswersIdentityAndSettingsRequestsOverJack) {
    JackTestServer& server = JackTestServer::Shared();
    // A machine that cannot run a JACK server skips the test instead of failing it.
    if (!server.IsRunning())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QstSimProcess sim;
        // The MIDI system is named outright here; other tests leave the option out and still reach
        // the simulator over JACK.
        std::vector<std::string> args = {"--midi=jack", "--jack-server=" + server.Name()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(sim.Start(args));
        // The ready line is awaited before any port is opened, because the simulator runs in its
        // own process and its ports take time to appear.
        const auto ready = sim.ReadLine(kTestPatience);
        ASSERT_TRUE(ready) << "qst-sim printed no ready line";
        const std::string portBase = c.model == kModelDravik ? "Dravik:Dravik" : "Pellor:Pellor";
        EXPECT_NE(ready->find(portBase + " MIDI 1 out"), std::string::npos) << *ready;

        TvMIDISys_JACK* system = nullptr;
        ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &system), kTvOK);
        // The directions cross: this side's output opens the simulator's "in" port, and its input
        // opens the "out" port.
        ITvMIDIOutPort* out = system->CreateOutputPort((portBase + " MIDI 1 in").c_str());
        ITvMIDIInPort* in = system->CreateInputPort((portBase + " MIDI 1 out").c_str());
        ASSERT_TRUE(out && in);
        {
            // The device I/O and the waiter live in an inner block, so both are gone before the
            // ports are released and the system is deleted.
            TvMIDIDeviceIO io(0x20000);
            DumpWaiter waiter;
            io.AddSysExCallback(0x0011007F, kTvMIDIAny, &DumpWaiter::OnMessage, &waiter);
            (void)io.SetPorts(out, in);
            ASSERT_EQ(io.Start(), kTvOK);
            // The discovery comes before the settings request: its success shows that the ports
            // are connected both ways, and it fills the record read next.
            ASSERT_EQ(io.Discover(1000), kTvOK);
            _TvMIDI_DEVICE record;
            // This call also fills the record, so it must stay ahead of the version check below.
            EXPECT_EQ(io.GetSelectedRecord(record).identity, IdentityOfModel(c.model));
            EXPECT_EQ(record.version, c.version);

            const auto request = BuildSettingsRequest(c.model);
            ASSERT_EQ(io.SendSysEx(request.data(), request.size(), 5000), kTvOK);
            const auto dump = waiter.Wait(kTestPatience);
            ASSERT_TRUE(dump) << "no dump";
            EXPECT_EQ(dump->size(),
                      c.model == kModelDravik ? kDravikDumpLength : kPellorDumpLength);
            // A dump with a bad checksum still has its full length and passes the size check
            // above; the difference shows in the parse result alone.
            EXPECT_EQ(
                ParseDeviceMessage(dump->data(), dump->size(), IdentityOfModel(c.model), c.model)
                    .kind,
                c.dumpKind);
            (void)io.ClosePorts();
        }
        // The ports go back to the system first, since the system that takes them is deleted right
        // after.
        system->ReleaseOutputPort(&out);
        system->ReleaseInputPort(&in);
        delete system;
        EXPECT_EQ(sim.Terminate(), 0) << "qst-sim ends cleanly on SIGTERM";
    }
}

// Channel messages and MMC commands from the simulated controller's output.
struct PressWaiter {
    // Both callbacks below go through Add, so this one mutex covers short messages and SysEx
    // alike, and they keep a common order of arrival.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Bytes> messages;

    void Add(Bytes message) {
        std::lock_guard lock(mutex);
        messages.push_back(std::move(message));
        arrived.notify_all();
    }
    // Copies three bytes whatever the message is. That fits three-byte channel messages such as
    // control changes; a two-byte one, such as a program change, would carry an extra byte into
    // the comparison.
    static void OnShort(void* context, const std::uint8_t* bytes) {
        static_cast<PressWaiter*>(context)->Add(Bytes(bytes, bytes + 3));
    }
    // MMC commands are SysEx messages of the universal real-time class, so they arrive here and
    // not through the short callback.
    static bool OnMMC(TvMIDIDeviceIO* io, void* context, std::uint32_t, std::uint32_t,
                      std::uint32_t start, std::uint32_t length) {
        Bytes copy(length);
        copy.resize(io->ReadSysEx(start, copy.data(), length));
        static_cast<PressWaiter*>(context)->Add(std::move(copy));
        return true;
    }
    // Waits for the message numbered count, starting at 1, and returns it without removing it. The
    // caller therefore passes a running total, and 0 is not a valid count.
    std::optional<Bytes> Wait(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, timeout, [&] { return messages.size() >= count; }))
            return std::nullopt;
        return messages[count - 1];
    }
};

TEST(QstSimProcess, PressesAControlFromItsStandardInput) {
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    QstSimProcess sim;
    ASSERT_TRUE(sim.StartAndWaitReady({"--jack-server=" + server.Name(), "dravik"}));
    TvMIDISys_JACK* system = nullptr;
    ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &system), kTvOK);
    ITvMIDIOutPort* out = system->CreateOutputPort("Dravik:Dravik MIDI 1 in");
    ITvMIDIInPort* in = system->CreateInputPort("Dravik:Dravik MIDI 1 out");
    ASSERT_TRUE(out && in);
    {
        TvMIDIDeviceIO io(0x20000);
        PressWaiter waiter;
        io.AddShortCallback(&PressWaiter::OnShort, &waiter);
        // Both callbacks fill the same waiter, so the test need not know which kind of message a
        // control sends.
        io.AddSysExCallback(kTvMIDIUniversalRealTime, kTvMIDIAny, &PressWaiter::OnMMC, &waiter);
        ASSERT_EQ(io.SetPorts(out, in), kTvOK);
        ASSERT_EQ(io.Start(), kTvOK);
        ASSERT_EQ(io.Discover(1000), kTvOK) << "the ports are connected";
        // The process starts with these same default records, which makes them the source of the
        // expected messages.
        const ControllerSettings records = QSTUtilityDeviceSimulator::DefaultRecords();
        std::size_t count = 0;
        for (std::uint8_t control : {std::uint8_t{6}, std::uint8_t{11}}) {
            SCOPED_TRACE(control);
            ASSERT_TRUE(sim.WriteLine("press " + std::to_string(control)));
            // Reading the confirmation of this press also keeps the output in step: a line left
            // unread would be taken for the answer to the next press.
            EXPECT_EQ(sim.ReadLine(kTestPatience), "qst-sim: pressed " + std::to_string(control));
            // The count goes up before the wait: control 6 waits for one message and gets the
            // first, control 11 waits for two and gets the second.
            const auto message = waiter.Wait(++count, kTestPatience);
            ASSERT_TRUE(message);
            EXPECT_EQ(*message, ControlPressMessage(records[control]));
        }
        (void)io.ClosePorts();
    }
    system->ReleaseOutputPort(&out);
    system->ReleaseInputPort(&in);
    delete system;
    EXPECT_EQ(sim.Terminate(), 0);
}

TEST(QstSimProcess, HoldsItsDumpUntilReleased) {
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    QstSimProcess sim;
    ASSERT_TRUE(sim.StartAndWaitReady({"--jack-server=" + server.Name(), "--hold-dump", "dravik"}));
    TvMIDISys_JACK* system = nullptr;
    ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &system), kTvOK);
    ITvMIDIOutPort* out = system->CreateOutputPort("Dravik:Dravik MIDI 1 in");
    ITvMIDIInPort* in = system->CreateInputPort("Dravik:Dravik MIDI 1 out");
    ASSERT_TRUE(out && in);
    {
        TvMIDIDeviceIO io(0x20000);
        DumpWaiter waiter;
        io.AddSysExCallback(0x0011007F, kTvMIDIAny, &DumpWaiter::OnMessage, &waiter);
        (void)io.SetPorts(out, in);
        ASSERT_EQ(io.Start(), kTvOK);
        ASSERT_EQ(io.Discover(1000), kTvOK) << "identity requests are answered at once";
        const auto request = BuildSettingsRequest(kModelDravik);
        ASSERT_EQ(io.SendSysEx(request.data(), request.size(), 5000), kTvOK);
        // This line proves that the request has arrived, so the silence checked next comes from
        // holding the dump and not from a slow request.
        EXPECT_EQ(sim.ReadLine(kTestPatience), "qst-sim: settings requested");
        // Held: a dump sent anyway would be here well within this time.
        EXPECT_FALSE(waiter.Wait(std::chrono::milliseconds(300)));
        ASSERT_TRUE(sim.WriteLine("release"));
        EXPECT_EQ(sim.ReadLine(kTestPatience), "qst-sim: released");
        // The earlier wait ended with an empty list, so what this one returns was sent after the
        // release.
        const auto dump = waiter.Wait(kTestPatience);
        ASSERT_TRUE(dump) << "no dump after the release";
        EXPECT_EQ(dump->size(), kDravikDumpLength);
        (void)io.ClosePorts();
    }
    system->ReleaseOutputPort(&out);
    system->ReleaseInputPort(&in);
    delete system;
    EXPECT_EQ(sim.Terminate(), 0);
}

TEST(QstSimProcess, RefusesBadArgumentsAndAMissingServer) {
    // In turn: no model at all, an unknown model, a version part that is not a number, and a MIDI
    // system the simulator does not accept.
    const std::vector<std::vector<std::string>> bad = {
        {}, {"robot"}, {"--version=1.x.0", "dravik"}, {"--midi=mme", "dravik"}};
    for (const auto& args : bad) {
        QstSimProcess sim;
        ASSERT_TRUE(sim.Start(args));
        // No line may come at all: a ready line would mean that the arguments were accepted.
        EXPECT_FALSE(sim.ReadLine(std::chrono::seconds(5)));
        // Status 2 stands for unusable arguments, apart from the 1 used below when the arguments
        // are fine but the server or the dump file is missing.
        EXPECT_EQ(sim.Terminate(), 2);
    }
    // Usable arguments that still cannot run: exit status 1.
    const std::vector<std::vector<std::string>> unusable = {
        {"--jack-server=qst-no-such-server", "dravik"},
        {"--sim-dump=/nonexistent/dump.syx", "dravik"}};
    for (const auto& args : unusable) {
        QstSimProcess sim;
        ASSERT_TRUE(sim.Start(args));
        EXPECT_FALSE(sim.ReadLine(std::chrono::seconds(5)));
        EXPECT_EQ(sim.Terminate(), 1);
    }
}

TEST(QstSimProcess, EndsWithAMessageWhenItsJackServerGoesAway) {
    JackTestServer server; // of its own: this test ends it
    if (!server.Start())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    QstSimProcess sim;
    ASSERT_TRUE(sim.Start({"--midi=jack", "--jack-server=" + server.Name(), "dravik"}, true));
    // Its error output comes too: skip what a sanitizer or the MIDI library may print.
    auto lineWith = [&](const std::string& text) {
        // The time limit applies to a single line, not to the whole search. The loop ends without
        // a match when no further line comes.
        for (auto line = sim.ReadLine(kTestPatience); line; line = sim.ReadLine(kTestPatience))
            if (line->find(text) != std::string::npos)
                return true;
        return false;
    };
    // The ready line need not come first with the error output mixed in, so it is searched for
    // instead of read directly.
    ASSERT_TRUE(lineWith(" ready: "));
    server.Stop();
    EXPECT_TRUE(lineWith("qst-sim: the JACK server went away"));
    // Nothing signals the process here: it has to end on its own, and with a failure status.
    EXPECT_EQ(sim.WaitExit(kTestPatience), 1);
}

TEST(QstSimProcess, SilentControllerAnswersNothing) {
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    QstSimProcess sim;
    ASSERT_TRUE(sim.Start({"--jack-server=" + server.Name(), "--silent", "dravik"}));
    // A silent simulator still announces itself, so its ports exist and the timeout below comes
    // from the missing answer alone.
    ASSERT_TRUE(sim.ReadLine(kTestPatience));
    TvMIDISys_JACK* system = nullptr;
    ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &system), kTvOK);
    ITvMIDIOutPort* out = system->CreateOutputPort("Dravik:Dravik MIDI 1 in");
    ITvMIDIInPort* in = system->CreateInputPort("Dravik:Dravik MIDI 1 out");
    ASSERT_TRUE(out && in);
    {
        TvMIDIDeviceIO io(0x20000);
        (void)io.SetPorts(out, in);
        ASSERT_EQ(io.Start(), kTvOK);
        // The ports open and the device I/O starts as usual; with no identity reply the discovery
        // runs out its 300 ms.
        EXPECT_EQ(io.Discover(300), kTvMIDIErrTimeout);
        (void)io.ClosePorts();
    }
    system->ReleaseOutputPort(&out);
    system->ReleaseInputPort(&in);
    delete system;
    EXPECT_EQ(sim.Terminate(), 0);
}

} // namespace
