// The editor's start-up and shutdown with a window that records what it is asked: a simulated
// controller found by the scan, the saved ports tried first, a MIDI system that cannot start,
// the model shown without a controller, the recent list, the patch named on the command line,
// and what shutdown leaves in the settings file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "QSTUtilityControllerRig.h"
#include "app/IQSTUtilityStartupDialogs.h"
#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityAppStartup.h"
#include "app/QSTUtilityCommandTable.h"
#include "app/TvPrefAccessors.h"
#include "app/TvPrefStorage.h"
#include "app/support/FakeProgramWindow.h"
#include "common/TempFolder.h"
#include "device/QSTPatch.h"
#include "midi/TvMIDIStatus.h"
#include "midi/TvMIDISys.h"

namespace {

using namespace qsttest;
using Answer = IQSTUtilityMainWindow::Answer;

// The no-hardware dialog as a user answers it: chooses a model and does not ask again.
class AnsweringDialogs : public IQSTUtilityStartupDialogs {
public:
    void RunNoHardwareDialog(TvPrefStorage& settings) override {
        ++noHardware;
        if (whileAsking)
            whileAsking();
        if (choosePellor) {
            SetPrefBool(settings, TvStringEx("Device"), TvStringEx("PromptIfNoHW"), false);
            SetPrefInt(settings, TvStringEx("Device"), TvStringEx("PrefDevice"), kIdentityPellor);
        }
    }
    void ShowStartMessage(TvPrefStorage&) override { ++startMessages; }
    void ShowPreferences(TvPrefStorage&) override { ++preferences; }

    bool choosePellor = false;
    std::function<void()> whileAsking;
    int preferences = 0;
    int noHardware = 0;
    int startMessages = 0;
};

class AppStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_services.settingsPath = TvStringEx((m_folder + "/QST Control.ini").c_str());
        m_window.answer = Answer::kNo;
        m_services.window = &m_window;
        m_services.dialogs = &m_dialogs;
        m_services.usbNotify = FakeUSBFactory(m_usb);
        m_services.timing = FastTiming();
    }
    void TearDown() override {
        m_startup.reset();
        m_rig.reset();
    }

    // The settings file as a test wrote it before start-up.
    void WriteSettings(const std::string& text) {
        std::ofstream(m_folder + "/QST Control.ini") << text;
    }
    std::string ReadSetting(const char* section, const char* key) {
        TvPrefStorage store(m_services.settingsPath);
        TvStringEx value;
        store.ReadString(TvStringEx(section), TvStringEx(key), TvStringEx(), value);
        return value.CStr();
    }
    // A controller on loopback ports among other devices, as the program's MIDI system.
    void UseRig(ControllerModel model) {
        m_rig = std::make_unique<ControllerRig>(model);
        m_services.midiKind = kTvMIDISysLoopback;
    }
    // Start-up, then the window's events until the search for the controller and what follows it
    // are over: the window is up before the controller is found.
    TvStatus Start(QSTUtilityStartOptions options = {}) {
        m_startup = std::make_unique<QSTUtilityAppStartup>(m_shell, options, m_services);
        const TvStatus status = m_startup->Start();
        if (TvSucceeded(status))
            Settle();
        return status;
    }
    void Settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            m_shell.DrainEvents();
            if (m_startup->IsSearchDone() && !Worker().IsBusy() &&
                m_shell.GetWaitingEventCount() == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "start-up never settled";
    }
    // The connection as the window sees it.
    IQSTUtilityControllerLink& Worker() { return *m_startup->GetWorker(); }
    std::string WritePatch(const std::string& name, const ControllerSettings& settings) {
        const std::string path = m_folder + "/" + name;
        const QSTPatch::Image image =
            QSTPatch::Build(settings, kNoDeviceIdentity, 0, QSTPatch::ProgramVersion());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), image.size());
        return path;
    }

    const TempFolder m_temp{"qst-startup"};
    const std::string m_folder = m_temp.Path();
    std::shared_ptr<FakeUSBNotify::Shared> m_usb = std::make_shared<FakeUSBNotify::Shared>();
    FakeProgramWindow m_window;
    AnsweringDialogs m_dialogs;
    QSTUtilityStartupServices m_services;
    QSTUtilityAppShell m_shell;
    std::unique_ptr<ControllerRig> m_rig;
    std::unique_ptr<QSTUtilityAppStartup> m_startup;
};

TEST_F(AppStartupTest, SimulatedPellorIsFoundReadAndShownAsAnUntitledCleanDocument) {
    QSTUtilityStartOptions options;
    options.simulate = kModelPellor;
    ASSERT_EQ(Start(options), kTvOK);
    EXPECT_TRUE(Worker().IsDevicePresent());
    EXPECT_EQ(Worker().GetModel(), kModelPellor);
    EXPECT_EQ(m_window.attached, 1);
    EXPECT_EQ(m_dialogs.noHardware, 0);
    EXPECT_EQ(m_window.problemLine, "");
    // The controller keeps its own settings: reading them leaves nothing to save or ask about.
    ASSERT_FALSE(m_window.titles.empty());
    EXPECT_EQ(m_window.titles.back(), "Tavrin QST Control - Untitled.qst");
    EXPECT_FALSE(m_shell.Document().IsModified());
    EXPECT_TRUE(m_shell.OnCloseRequest());
    EXPECT_TRUE(m_window.messages.empty());
    // The first settings request filled the model with the controller's own settings.
    const ControllerSettings shown = m_shell.Settings().Snapshot();
    const ControllerSettings held = m_startup->GetSimulator()->Records();
    for (const ControlDescriptor& d : ControlsOfModel(kModelPellor))
        EXPECT_TRUE(RecordsEqual(shown[d.control], held[d.control]))
            << "control " << int(d.control);

    m_startup->Shutdown();
    EXPECT_EQ(m_startup->GetConnection(), nullptr);
    // A simulated controller's ports are no place to look for the real one next time.
    EXPECT_EQ(ReadSetting("Device", "Pref_InPort"), "");
}

TEST_F(AppStartupTest, SavedPortsAreTriedBeforeAScanAndTheChosenOnesSavedAtShutdown) {
    struct Case {
        const char* name;
        bool savedAreTheController;
        std::size_t identityRequests; // Discover only, or the scan's probes and Discover
    };
    const Case cases[] = {
        {"saved ports answer", true, 1},
        {"saved ports are gone", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseRig(kModelDravik);
        const std::string port = m_rig->PortName().CStr();
        const std::string saved = c.savedAreTheController ? port : "Gone:Gone MIDI 1";
        WriteSettings("[Device]\nPref_InPort=" + saved + "\nPref_OutPort=" + saved + "\n");
        ASSERT_EQ(Start(), kTvOK);
        EXPECT_TRUE(Worker().IsDevicePresent());
        EXPECT_EQ(m_rig->CountIdentityRequests(), c.identityRequests);
        m_startup->Shutdown();
        EXPECT_EQ(ReadSetting("Device", "Pref_InPort"), port);
        EXPECT_EQ(ReadSetting("Device", "Pref_OutPort"), port);
        m_startup.reset();
        m_rig.reset();
    }
}

TEST_F(AppStartupTest, NoMIDISystemStillOpensTheEditorAndSaysWhyAndWhatToDo) {
    struct Case {
        const char* name;
        int kind;
        const char* says;
    };
    const Case cases[] = {
        {"ALSA", kTvMIDISysALSA, "snd-seq"},
        {"JACK", kTvMIDISysJACK, "JACK server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TvMIDISysSetFactory(c.kind, [](ITvMIDISys**) { return kTvMIDIErrGeneral; });
        m_services.midiKind = c.kind;
        WriteSettings(
            "[Device]\nPref_InPort=Saved:Saved MIDI 1\nPref_OutPort=Saved:Saved MIDI 1\n");
        ASSERT_EQ(Start(), kTvOK);
        TvMIDISysSetFactory(c.kind, {});
        ASSERT_TRUE(m_window.problemLine.has_value());
        EXPECT_NE(m_window.problemLine->find(c.says), std::string::npos) << *m_window.problemLine;
        EXPECT_EQ(m_window.problemLine->find('.'), std::string::npos)
            << "one sentence, on one line of the window";
        EXPECT_EQ(m_window.attached, 1);
        EXPECT_FALSE(Worker().IsDevicePresent());
        // No controller: no "error communicating" box, only the no-hardware dialog.
        EXPECT_TRUE(m_window.messages.empty());
        EXPECT_EQ(m_dialogs.noHardware, 1);
        m_startup->Shutdown();
        // This run knows nothing about where the controller is: what was saved stays.
        EXPECT_EQ(ReadSetting("Device", "Pref_InPort"), "Saved:Saved MIDI 1");
        m_startup.reset();
        m_window = FakeProgramWindow();
        m_window.answer = Answer::kNo;
        m_dialogs.noHardware = 0;
    }
}

TEST_F(AppStartupTest, WithoutAControllerTheModelComesFromTheSettingsOrTheDialog) {
    struct Case {
        const char* name;
        const char* settings;
        bool dialogChoosesPellor;
        int dialogs;
        std::uint8_t model;
    };
    const Case cases[] = {
        {"defaults: asked, Dravik", "", false, 1, kModelDravik},
        {"dialog chooses the Pellor", "", true, 1, kModelPellor},
        {"not asked, Pellor", "[Device]\nPromptIfNoHW=0\nPrefDevice=0x110001\n", false, 0,
         kModelPellor},
        {"not asked, anything else is the Dravik", "[Device]\nPromptIfNoHW=No\nPrefDevice=7\n",
         false, 0, kModelDravik},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseRig(kModelDravik);
        m_rig->Link().Detach(); // nothing answers
        WriteSettings(c.settings);
        m_dialogs.choosePellor = c.dialogChoosesPellor;
        m_dialogs.noHardware = 0;
        ASSERT_EQ(Start(), kTvOK);
        EXPECT_EQ(m_dialogs.noHardware, c.dialogs);
        EXPECT_EQ(Worker().GetModel(), c.model);
        EXPECT_FALSE(m_window.problemLine.value_or("x").size() > 0);
        m_startup.reset();
        m_rig.reset();
    }
}

TEST_F(AppStartupTest, RecentListSkipsGapsAndRepeatsAndIsWrittenBackFromTheFirstKey) {
    WriteSettings("[Patches]\nRecentPatch_0=/a.qst\nRecentPatch_2=/b.qst\nRecentPatch_3=/a.qst\n"
                  "RecentPatch_9=/c.qst\n[Device]\nPromptIfNoHW=0\n");
    TvMIDISysSetFactory(kTvMIDISysALSA, [](ITvMIDISys**) { return kTvMIDIErrGeneral; });
    m_services.midiKind = kTvMIDISysALSA;
    ASSERT_EQ(Start(), kTvOK);
    TvMIDISysSetFactory(kTvMIDISysALSA, {});
    const TvArray<TvStringEx>& recent = m_shell.Document().GetRecentPatches();
    ASSERT_EQ(recent.GetCount(), 3u);
    EXPECT_EQ(recent.GetAt(0), TvStringEx("/a.qst"));
    EXPECT_EQ(recent.GetAt(1), TvStringEx("/b.qst"));
    EXPECT_EQ(recent.GetAt(2), TvStringEx("/c.qst"));
    m_shell.Document().AddRecentPatch(TvStringEx("/d.qst"));
    m_startup->Shutdown();
    EXPECT_EQ(ReadSetting("Patches", "RecentPatch_0"), "/d.qst");
    EXPECT_EQ(ReadSetting("Patches", "RecentPatch_3"), "/c.qst");
}

// What a double-click on a patch does: it opens without a question about blank records that
// were never read, and the loaded patch is the clean document.
TEST_F(AppStartupTest, TheFirstExistingPathIsOpenedWithoutAQuestion) {
    ControllerSettings settings = m_shell.Settings().Snapshot();
    settings[4] = ControlRecord{4, kMsgMidiCC, 0, kModeToggle, 1, 3, {64, 127, 0, 0}};
    const std::string patch = WritePatch("Live Set.qst", settings);
    TvMIDISysSetFactory(kTvMIDISysALSA, [](ITvMIDISys**) { return kTvMIDIErrGeneral; });
    m_services.midiKind = kTvMIDISysALSA;
    WriteSettings("[Device]\nPromptIfNoHW=0\n");
    QSTUtilityStartOptions options;
    options.paths = {m_folder + "/missing.qst", m_folder + "/./Live Set.qst", m_folder};
    m_window.answer = Answer::kYes; // a question would save the blank records somewhere
    ASSERT_EQ(Start(options), kTvOK);
    TvMIDISysSetFactory(kTvMIDISysALSA, {});
    EXPECT_EQ(m_startup->GetStartFile(), TvStringEx(patch.c_str()));
    m_shell.DrainEvents();
    EXPECT_TRUE(m_window.messages.empty()) << "nothing was asked";
    EXPECT_TRUE(m_window.documentMessages.empty());
    EXPECT_EQ(m_shell.Document().GetPath(), TvStringEx(patch.c_str()));
    EXPECT_FALSE(m_shell.Document().IsModified());
    ASSERT_FALSE(m_window.titles.empty());
    EXPECT_EQ(m_window.titles.back(), "Tavrin QST Control - Live Set.qst");
    EXPECT_TRUE(RecordsEqual(m_shell.Settings().Snapshot()[4], settings[4]));
    m_startup->Shutdown();
    EXPECT_EQ(ReadSetting("Patches", "RecentPatch_0"), patch);
}

TEST_F(AppStartupTest, AControllerThatDoesNotAnswerTheRequestIsReported) {
    UseRig(kModelDravik);
    m_rig->Simulator().SetDumpOverride({{0xF0, 0x7E, 0xF7}}); // answers, but sends no dump
    ASSERT_EQ(Start(), kTvOK);
    EXPECT_TRUE(Worker().IsDevicePresent());
    EXPECT_EQ(m_window.MessageEntries(), std::vector<std::uint32_t>{TvFourCC("NODV")});
}

// The window does not wait for the controller: it is up, with the model shown last, while the
// worker looks; then it follows the controller found, and only then comes the start message.
TEST_F(AppStartupTest, TheWindowIsUpWithTheLastModelWhileTheControllerIsLookedFor) {
    UseRig(kModelDravik);
    WriteSettings("[Device]\nLastModel=0x110001\n");
    m_startup =
        std::make_unique<QSTUtilityAppStartup>(m_shell, QSTUtilityStartOptions{}, m_services);
    ASSERT_EQ(m_startup->Start(), kTvOK);
    EXPECT_EQ(m_window.attached, 1);
    EXPECT_FALSE(m_startup->IsSearchDone());
    EXPECT_EQ(Worker().GetProgress().activity, IQSTUtilityControllerLink::Activity::kLooking);
    m_startup->ShowStartMessage();
    EXPECT_EQ(m_dialogs.startMessages, 0) << "not over a search still under way";

    Settle();
    EXPECT_TRUE(Worker().IsDevicePresent());
    EXPECT_EQ(Worker().GetModel(), kModelDravik);
    EXPECT_EQ(m_window.rebuilt, 1) << "the Pellor's view gives way to the Dravik's";
    EXPECT_EQ(m_dialogs.noHardware, 0) << "asked only when nothing was found";
    EXPECT_EQ(m_dialogs.startMessages, 1);
    m_startup->Shutdown();
    EXPECT_EQ(ReadSetting("Device", "LastModel"), "1114114"); // 0x110002
}

// SIGTERM while the no-hardware question is open ends the window (and the question with it):
// the start goes no further, no start message stands alone on the screen.
TEST_F(AppStartupTest, AStopWhileTheNoHardwareQuestionIsOpenEndsTheStartThere) {
    UseRig(kModelPellor);
    m_rig->Link().Detach(); // nothing answers
    m_dialogs.whileAsking = [this] { m_window.exists = false; };
    m_startup =
        std::make_unique<QSTUtilityAppStartup>(m_shell, QSTUtilityStartOptions{}, m_services);
    ASSERT_EQ(m_startup->Start(), kTvOK);
    m_startup->ShowStartMessage(); // the window is up; the message waits for the search
    Settle();
    EXPECT_EQ(m_dialogs.noHardware, 1);
    EXPECT_EQ(m_dialogs.startMessages, 0);
    EXPECT_EQ(m_window.rebuilt, 0);
}

TEST_F(AppStartupTest, WithoutAMainWindowStartUpStopsAndLeavesNothingRunning) {
    m_services.window = nullptr;
    TvMIDISysSetFactory(kTvMIDISysALSA, [](ITvMIDISys**) { return kTvMIDIErrGeneral; });
    m_services.midiKind = kTvMIDISysALSA;
    EXPECT_EQ(Start(), QSTUtilityAppStartup::kErrNoMainWindow);
    TvMIDISysSetFactory(kTvMIDISysALSA, {});
    EXPECT_EQ(m_startup->GetConnection(), nullptr);
    EXPECT_EQ(m_startup->GetSettings(), nullptr);
    EXPECT_EQ(m_usb->starts, m_usb->stops);
}

TEST_F(AppStartupTest, AnEditorThatCannotBeAttachedStopsStartUpAndLeavesNothingRunning) {
    m_window.attachAnswer = false;
    TvMIDISysSetFactory(kTvMIDISysALSA, [](ITvMIDISys**) { return kTvMIDIErrGeneral; });
    m_services.midiKind = kTvMIDISysALSA;
    EXPECT_EQ(Start(), QSTUtilityAppStartup::kErrNoMainWindow);
    TvMIDISysSetFactory(kTvMIDISysALSA, {});
    EXPECT_EQ(m_window.attached, 1);
    EXPECT_EQ(m_startup->GetConnection(), nullptr);
    EXPECT_EQ(m_startup->GetSettings(), nullptr);
    EXPECT_EQ(m_usb->starts, m_usb->stops);
}

TEST_F(AppStartupTest, TheStartMessageAndThePreferencesAreTheDialogsToShow) {
    TvMIDISysSetFactory(kTvMIDISysALSA, [](ITvMIDISys**) { return kTvMIDIErrGeneral; });
    m_services.midiKind = kTvMIDISysALSA;
    ASSERT_EQ(Start(), kTvOK);
    TvMIDISysSetFactory(kTvMIDISysALSA, {});
    m_startup->ShowStartMessage();
    EXPECT_EQ(m_dialogs.startMessages, 1);
    EXPECT_TRUE(m_shell.OnMenuCommand(kCmdPreferences));
    m_shell.DrainEvents();
    EXPECT_EQ(m_dialogs.preferences, 1);
}

} // namespace
