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
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/JackTestServer.h"
#include "device/ControllerModel.h"
#include "device/QSTSysEx.h"
#include "midi/TvMIDIDeviceIO.h"
#include "midi/jack/TvMIDISys_JACK.h"
#include "support/TvStringEx.h"

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// qst-sim as a child process whose standard output is read for its ready line.
class SimProcess {
public:
    ~SimProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_stdout >= 0)
            close(m_stdout);
    }

    bool Start(const std::vector<std::string>& args) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        const std::string binary = std::string(QST_BINARY_DIR) + "/tools/qst-sim";
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        m_stdout = pipeFds[0];
        if (spawned != 0)
            m_pid = -1;
        return spawned == 0;
    }

    // The first line the simulator prints, or nothing when it exits or stays quiet.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
        std::string line;
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            pollfd p{m_stdout, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
                continue;
            char c;
            if (read(m_stdout, &c, 1) != 1)
                return std::nullopt;
            if (c == '\n')
                return line;
            line += c;
        }
        return std::nullopt;
    }

    // Sends SIGTERM and returns the exit status, or -1 when it did not end normally.
    int Terminate() {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
};

// Settings dumps of family 0x0011 copied out on the MIDI input thread.
struct DumpWaiter {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Bytes> dumps;

    static bool OnMessage(TvMIDIDeviceIO* io, void* context, std::uint32_t, std::uint32_t sub,
                          std::uint32_t start, std::uint32_t length) {
        if (sub != 0x01)
            return false;
        Bytes copy(length);
        copy.resize(io->ReadSysEx(start, copy.data(), length));
        auto* self = static_cast<DumpWaiter*>(context);
        std::lock_guard lock(self->mutex);
        self->dumps.push_back(copy);
        self->arrived.notify_all();
        return true;
    }
    std::optional<Bytes> Wait(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, timeout, [this] { return !dumps.empty(); }))
            return std::nullopt;
        return dumps.front();
    }
};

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
    if (!server.IsRunning())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SimProcess sim;
        std::vector<std::string> args = {"--midi=jack", "--jack-server=" + server.Name()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_TRUE(sim.Start(args));
        const auto ready = sim.ReadLine(std::chrono::seconds(10));
        ASSERT_TRUE(ready) << "qst-sim printed no ready line";
        const std::string portBase = c.model == kModelDravik ? "Dravik:Dravik" : "Pellor:Pellor";
        EXPECT_NE(ready->find(portBase + " MIDI 1 out"), std::string::npos) << *ready;

        TvMIDISys_JACK* system = nullptr;
        ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &system), kTvOK);
        ITvMIDIOutPort* out = system->CreateOutputPort((portBase + " MIDI 1 in").c_str());
        ITvMIDIInPort* in = system->CreateInputPort((portBase + " MIDI 1 out").c_str());
        ASSERT_TRUE(out && in);
        {
            TvMIDIDeviceIO io(0x20000);
            DumpWaiter waiter;
            io.AddSysExCallback(0x0011007F, kTvMIDIAny, &DumpWaiter::OnMessage, &waiter);
            io.SetPorts(out, in);
            ASSERT_EQ(io.Start(), kTvOK);
            ASSERT_EQ(io.Discover(1000), kTvOK);
            _TvMIDI_DEVICE record;
            EXPECT_EQ(io.GetSelectedRecord(record).identity, IdentityOfModel(c.model));
            EXPECT_EQ(record.version, c.version);

            const auto request = BuildSettingsRequest(c.model);
            ASSERT_EQ(io.SendSysEx(request.data(), request.size(), 5000), kTvOK);
            const auto dump = waiter.Wait(std::chrono::seconds(5));
            ASSERT_TRUE(dump) << "no dump";
            EXPECT_EQ(dump->size(),
                      c.model == kModelDravik ? kDravikDumpLength : kPellorDumpLength);
            EXPECT_EQ(
                ParseDeviceMessage(dump->data(), dump->size(), IdentityOfModel(c.model), c.model)
                    .kind,
                c.dumpKind);
            io.ClosePorts();
        }
        system->ReleaseOutputPort(&out);
        system->ReleaseInputPort(&in);
        delete system;
        EXPECT_EQ(sim.Terminate(), 0) << "qst-sim ends cleanly on SIGTERM";
    }
}

TEST(QstSimProcess, RefusesBadArgumentsAndAMissingServer) {
    const std::vector<std::vector<std::string>> bad = {
        {}, {"robot"}, {"--version=1.x.0", "dravik"}, {"--midi=mme", "dravik"}};
    for (const auto& args : bad) {
        SimProcess sim;
        ASSERT_TRUE(sim.Start(args));
        EXPECT_FALSE(sim.ReadLine(std::chrono::seconds(5)));
        EXPECT_EQ(sim.Terminate(), 2);
    }
    // Usable arguments that still cannot run: exit status 1.
    const std::vector<std::vector<std::string>> unusable = {
        {"--jack-server=qst-no-such-server", "dravik"},
        {"--sim-dump=/nonexistent/dump.syx", "dravik"}};
    for (const auto& args : unusable) {
        SimProcess sim;
        ASSERT_TRUE(sim.Start(args));
        EXPECT_FALSE(sim.ReadLine(std::chrono::seconds(5)));
        EXPECT_EQ(sim.Terminate(), 1);
    }
}

TEST(QstSimProcess, SilentControllerAnswersNothing) {
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--jack-server=" + server.Name(), "--silent", "dravik"}));
    ASSERT_TRUE(sim.ReadLine(std::chrono::seconds(10)));
    TvMIDISys_JACK* system = nullptr;
    ASSERT_EQ(TvMIDISys_JACK::Create(server.Name(), kTvMIDIJackClientName, &system), kTvOK);
    ITvMIDIOutPort* out = system->CreateOutputPort("Dravik:Dravik MIDI 1 in");
    ITvMIDIInPort* in = system->CreateInputPort("Dravik:Dravik MIDI 1 out");
    ASSERT_TRUE(out && in);
    {
        TvMIDIDeviceIO io(0x20000);
        io.SetPorts(out, in);
        ASSERT_EQ(io.Start(), kTvOK);
        EXPECT_EQ(io.Discover(300), kTvMIDIErrTimeout);
        io.ClosePorts();
    }
    system->ReleaseOutputPort(&out);
    system->ReleaseInputPort(&in);
    delete system;
    EXPECT_EQ(sim.Terminate(), 0);
}

} // namespace
