// The device connection on a real MIDI server: a JACK server of the test's own with the
// stand-alone simulator in its own process, found by a scan of every JACK port.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "QSTUtilityControllerRig.h"
#include "common/QstSimProcess.h"
#include "common/jack/JackTestServer.h"
#include "midi/jack/TvMIDISys_JACK.h"

namespace {

using namespace qsttest;

// Runs the real device connection against a qst-sim child process over JACK, once for a full read,
// write and read back, and once for identity answers that come late. Each test first gets the
// simulator ready, so its ports exist before the scan looks for them. It then makes JACK the
// preferred MIDI kind, which the connection picks up, and at the end shuts the MIDI system down
// and prefers ALSA again, because that choice outlives the test.
TEST(ControllerOverJack, ScanFindsTheSimulatorAndEditsRoundTrip) {
    const std::string binary = std::string(QST_BINARY_DIR) + "/tools/qst-sim";
    struct stat info;
    // Both skips return before TvMIDISysStartup, so they leave no MIDI state to undo.
    if (stat(binary.c_str(), &info) != 0)
        GTEST_SKIP() << "qst-sim is not built: " << binary;
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    QstSimProcess sim;
    ASSERT_TRUE(sim.StartAndWaitReady({"--midi=jack", "--jack-server=" + server.Name(), "pellor"}));

    TvMIDISysStartup();
    TvMIDISysInstallJACK(server.Name());
    TvMIDISysSetPreferredKind(kTvMIDISysJACK);
    {
        // The inner scope destroys the controller before TvMIDISysShutdown. The sink and settings
        // are declared ahead of it, so they outlive the connection that refers to them.
        RecordingSink sink;
        ControllerSettingsModel settings;
        QSTUtilityMIDIController controller(settings);
        ASSERT_EQ(controller.Init(&sink), kTvOK);
        ASSERT_EQ(controller.ScanPorts(), kTvOK);
        EXPECT_EQ(controller.GetModel(), kModelPellor);
        EXPECT_NE(controller.GetInPortName().View().find("Pellor:Pellor MIDI 1"),
                  std::string_view::npos)
            << controller.GetInPortName().CStr();

        ASSERT_EQ(controller.RequestSettings(), kTvOK);
        const ControllerSettings device = QSTUtilityDeviceSimulator::DefaultRecords();
        for (const ControlDescriptor& c : ControlsOfModel(kModelPellor))
            EXPECT_TRUE(RecordsEqual(settings.Record(c.control), device[c.control])) << +c.control;

        // Control 13 on channel 9.
        const ControlRecord edit{13, kMsgMidiCC, 0, kModePedal, 2, 9, {11, 0x7F, 0, 0}};
        EXPECT_EQ(controller.SendControl(edit), kTvOK);
        EXPECT_FALSE(controller.HasWriteError());
        // Reads the device again, so the check of record 13 rests on what the simulator stored and
        // not just on the write's status.
        ASSERT_EQ(controller.RequestSettings(), kTvOK);
        EXPECT_TRUE(RecordsEqual(settings.Record(13), edit));
        controller.Disconnect();
    }
    TvMIDISysShutdown();
    TvMIDISysSetPreferredKind(kTvMIDISysALSA);
}

// A controller slow to wake, on ports named as the real one's (so each open wakes it with the
// burst): one that answers 300 ms late is still found, one that answers 1.5 s late is not.
TEST(ControllerOverJack, AControllerThatAnswersLateIsFoundWithinTheWaits) {
    const std::string binary = std::string(QST_BINARY_DIR) + "/tools/qst-sim";
    struct stat info;
    if (stat(binary.c_str(), &info) != 0)
        GTEST_SKIP() << "qst-sim is not built: " << binary;
    JackTestServer& server = JackTestServer::Shared();
    if (!server.IsRunning())
        GTEST_SKIP() << "no JACK server for the test: " << server.Problem();
    struct Case {
        const char* delay;
        TvStatus scan;
    };
    // The delay is a start argument, so each pass runs its own simulator and its own MIDI startup
    // and shutdown.
    for (const Case& c : {Case{"300", kTvOK}, Case{"1500", kTvErrFailed}}) {
        SCOPED_TRACE(c.delay);
        QstSimProcess sim;
        ASSERT_TRUE(sim.StartAndWaitReady({"--midi=jack", "--jack-server=" + server.Name(),
                                           "--name=QST Dravik MkII",
                                           std::string("--identity-delay=") + c.delay, "dravik"}));
        TvMIDISysStartup();
        TvMIDISysInstallJACK(server.Name());
        TvMIDISysSetPreferredKind(kTvMIDISysJACK);
        {
            RecordingSink sink;
            ControllerSettingsModel settings;
            // Keeps the default waits: the rig's FastTiming cuts discovery to 250 ms, less than
            // the 300 ms delay of the first case.
            QSTUtilityMIDIController controller(settings);
            ASSERT_EQ(controller.Init(&sink), kTvOK);
            EXPECT_EQ(controller.ScanPorts(), c.scan);
            // A failed scan must leave no device behind: with 1500 ms both the status and the
            // presence say so.
            EXPECT_EQ(controller.IsDevicePresent(), c.scan == kTvOK);
            if (c.scan == kTvOK) {
                // The simulator's input port is the connection's output, hence the "in" at the end
                // of the name.
                EXPECT_EQ(controller.GetOutPortName(),
                          TvStringEx("QST Dravik MkII:QST Dravik MkII MIDI 1 in"));
                EXPECT_EQ(controller.RequestSettings(), kTvOK);
            }
            controller.Disconnect();
        }
        TvMIDISysShutdown();
        TvMIDISysSetPreferredKind(kTvMIDISysALSA);
    }
}

} // namespace
