// The device connection on a real MIDI server: a JACK server of the test's own with the
// stand-alone simulator in its own process, found by a scan of every JACK port.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "QSTUtilityControllerRig.h"
#include "common/JackTestServer.h"
#include "midi/jack/TvMIDISys_JACK.h"

extern char** environ;

namespace {

using namespace qsttest;

// qst-sim as a child process; ready once it has printed its first line.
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

    bool StartAndWaitReady(const std::string& binary, std::vector<std::string> args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_stdout = fds[0];
        if (spawned != 0) {
            m_pid = -1;
            return false;
        }
        pollfd p{m_stdout, POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 10000) > 0 && read(m_stdout, &c, 1) == 1)
            if (c == '\n')
                return true;
        return false;
    }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
};

TEST(ControllerOverJack, ScanFindsTheSimulatorAndEditsRoundTrip) {
    const std::string binary = std::string(QST_BINARY_DIR) + "/tools/qst-sim";
    struct stat info;
    if (stat(binary.c_str(), &info) != 0)
        GTEST_SKIP() << "qst-sim is not built: " << binary;
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    SimProcess sim;
    ASSERT_TRUE(
        sim.StartAndWaitReady(binary, {"--midi=jack", "--jack-server=" + server.Name(), "pellor"}));

    TvMIDISysStartup();
    TvMIDISysInstallJACK(server.Name());
    TvMIDISysSetPreferredKind(kTvMIDISysJACK);
    {
        RecordingSink sink;
        ControllerSettings settings;
        QSTUtilityMIDIController controller;
        ASSERT_EQ(controller.Init(&sink, &settings), kTvOK);
        ASSERT_EQ(controller.ScanPorts(), kTvOK);
        EXPECT_EQ(controller.GetModel(), kModelPellor);
        EXPECT_NE(controller.GetInPortName().View().find("Pellor:Pellor MIDI 1"),
                  std::string_view::npos)
            << controller.GetInPortName().CStr();

        ASSERT_EQ(controller.RequestSettings(), kTvOK);
        const ControllerSettings device = QSTUtilityDeviceSimulator::DefaultRecords();
        for (const ControlDescriptor& c : ControlsOfModel(kModelPellor))
            EXPECT_TRUE(RecordsEqual(settings[c.control], device[c.control])) << +c.control;

        const ControlRecord edit{13, kMsgMidiCC, 0, kModePedal, 2, 9, {11, 0x7F, 0, 0}};
        controller.SendControl(edit);
        EXPECT_FALSE(controller.HasWriteError());
        ASSERT_EQ(controller.RequestSettings(), kTvOK);
        EXPECT_TRUE(RecordsEqual(settings[13], edit));
        controller.Disconnect();
    }
    TvMIDISysShutdown();
    TvMIDISysSetPreferredKind(kTvMIDISysALSA);
}

} // namespace
