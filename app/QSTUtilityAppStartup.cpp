#include "app/QSTUtilityAppStartup.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/IQSTUtilityPatchFileChooser.h"
#include "app/IQSTUtilityProgramWindow.h"
#include "app/IQSTUtilityStartupDialogs.h"
#include "app/QSTUtilityAppEvents.h"
#include "app/QSTUtilityAppShell.h"
#include "app/QSTUtilityDocumentCommands.h"
#include "app/QSTUtilityMIDIChoice.h"
#include "app/QSTUtilityPatchBackups.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityStrings.h"
#include "app/QSTUtilityTexts.h"
#include "app/TvPrefStorage.h"
#include "device/sim/QSTUtilityDeviceSimulator.h"
#include "device/sim/QSTUtilitySimulatorLoopback.h"
#include "midi/TvMIDISys.h"
#include "midi/loopback/TvMIDISys_Loopback.h"
#include "support/TvFileSystem.h"
#include "support/TvStringManager.h"
#include "xg/XGImageDB.h"
#include "xg/XGToolkit.h"

namespace {

using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;

constexpr const char* kImageBundle = "App.imb";

// A relative path is made absolute now: the recent list and the title outlive this folder.
TvStringEx AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return TvStringEx((error ? path : absolute.lexically_normal().string()).c_str());
}

// Why, and what to do: one line.
TvStringEx MIDIProblemText(int kind) {
    return kind == kTvMIDISysJACK ? QSTGetText(QSTText("DIAL", "NOJK"))
                                  : QSTGetText(QSTText("DIAL", "NOAL"));
}

} // namespace

QSTUtilityAppStartup::QSTUtilityAppStartup(QSTUtilityAppShell& shell,
                                           QSTUtilityStartOptions options,
                                           QSTUtilityStartupServices services)
    : m_shell(shell), m_options(std::move(options)), m_services(std::move(services)) {}

QSTUtilityAppStartup::~QSTUtilityAppStartup() {
    Shutdown();
}

TvStatus QSTUtilityAppStartup::Start() {
    m_started = true;
    OpenSettings();
    m_resourceFolder = QSTUtilityResourceFolder();
    m_strings = QSTUtilityLoadStrings(*m_settings, m_resourceFolder);
    StartMIDI();
    StartConnection();
    ShowLastModel();
    LoadRecentList();
    StartToolkit();
    if (m_services.window == nullptr || !BuildEditor()) {
        Shutdown();
        return kErrNoMainWindow;
    }
    // Reading the controller (or a start file) changes nothing of the user's: the controller keeps
    // its own settings, so nothing is lost without a question, and the document starts clean.
    SearchController();
    return kTvOK;
}

void QSTUtilityAppStartup::OpenSettings() {
    TvStringEx path = m_services.settingsPath;
    if (path.IsEmpty() && TvFailed(TvPrefStorage::GetProgramSettingsPath(path)))
        path.Empty(); // the store's own default place
    m_settings = std::make_unique<TvPrefStorage>(path);
}

void QSTUtilityAppStartup::StartMIDI() {
    (void)TvMIDISysStartup();
    m_midiStarted = true;
    m_midiKind = m_services.midiKind ? *m_services.midiKind
                                     : ChooseMIDISystemKind(m_options.midi, *m_settings,
                                                            m_options.simulate.has_value());
    TvMIDISysSetPreferredKind(m_midiKind);
    if (m_options.simulate)
        StartSimulator();
}

// The simulated controller sits on the in-process loopback system, as a real one sits on the
// sequencer: the connection finds it by scanning.
void QSTUtilityAppStartup::StartSimulator() {
    m_simulatorSystem = TvMIDISysAcquire(kTvMIDISysLoopback);
    TvMIDISys_Loopback* loopback = TvMIDISys_Loopback::FromSystem(m_simulatorSystem);
    if (loopback == nullptr)
        return;
    m_simulator = std::make_unique<QSTUtilityDeviceSimulator>(*m_options.simulate);
    m_simulatorPlug = std::make_unique<QSTUtilitySimulatorLoopback>(*loopback, *m_simulator);
    if (TvFailed(m_simulatorPlug->Attach()))
        std::fprintf(stderr, "qst-control: the simulated controller has no MIDI ports\n");
}

void QSTUtilityAppStartup::StartConnection() {
    m_connection =
        std::make_unique<QSTUtilityMIDIController>(m_shell.Settings(), m_services.usbNotify);
    if (m_services.timing)
        m_connection->SetTiming(*m_services.timing);
    m_shell.SetFollowController(QSTReadSetting(*m_settings, kQSTSettingFollowController));
    m_shell.ShowMIDIMonitor(QSTReadSetting(*m_settings, kQSTSettingMIDIMonitor));
    const TvStatus initialised = m_connection->Init(&m_shell);
    // From here on the connection is the worker's.
    m_worker = std::make_unique<QSTUtilityControllerWorker>(*m_connection, m_shell);
    m_shell.SetControllerLink(m_worker.get());
    m_shell.SetConnectionKind(TvStringEx(m_midiKind == kTvMIDISysJACK ? "JACK" : "ALSA"),
                              m_options.simulate.has_value());
    m_shell.Document().SetDevice(m_worker.get());
    if (TvSucceeded(initialised))
        return;
    // Not fatal here: the editor still opens, edits and saves patch files.
    m_midiProblem = MIDIProblemText(m_midiKind);
    std::fprintf(stderr, "qst-control: %s\n",
                 QSTGetFormattedText(QSTText("DIAL", "NOMS"), {m_midiProblem}).CStr());
}

// The window opens at once, with the model shown last (or the one chosen for working without a
// controller), while the controller is looked for.
void QSTUtilityAppStartup::ShowLastModel() {
    std::uint32_t identity = QSTReadSetting(*m_settings, kQSTSettingLastModel);
    if (identity != kIdentityDravik && identity != kIdentityPellor)
        identity = QSTReadSetting(*m_settings, kQSTSettingPrefDevice);
    m_shownModel = identity == kIdentityPellor ? kModelPellor : kModelDravik;
    m_worker->SetModel(m_shownModel);
}

void QSTUtilityAppStartup::SearchController() {
    IQSTUtilityControllerLink::Search search;
    // A simulated controller is never on the ports a real one was last seen on.
    if (m_midiProblem.IsEmpty() && !m_options.simulate) {
        search.inPort = QSTReadSetting(*m_settings, kQSTSettingInPort);
        search.outPort = QSTReadSetting(*m_settings, kQSTSettingOutPort);
    }
    m_worker->Find(search, [this](TvStatus) { OnSearched(); });
}

void QSTUtilityAppStartup::OnSearched() {
    m_searchDone = true;
    ChooseModelWithoutController();
    IQSTUtilityProgramWindow* window = m_services.window;
    // A stop signal while the no-hardware question was open has ended the window: the program
    // is ending, and nothing more of the start may show (the start message would stand alone).
    if (window != nullptr && !window->Exists())
        return;
    if (window != nullptr && m_worker->GetModel() != m_shownModel)
        window->RebuildEditorView();
    m_shownModel = m_worker->GetModel();
    OpenStartFileOrAskController();
    OfferStartMessage();
}

// The question comes only when the search found nothing.
void QSTUtilityAppStartup::ChooseModelWithoutController() {
    if (m_worker->IsDevicePresent())
        return;
    if (QSTReadSetting(*m_settings, kQSTSettingPromptIfNoHW) && m_services.dialogs != nullptr)
        m_services.dialogs->RunNoHardwareDialog(*m_settings);
    const std::uint32_t preferred = QSTReadSetting(*m_settings, kQSTSettingPrefDevice);
    m_worker->SetModel(preferred == kIdentityPellor ? kModelPellor : kModelDravik);
}

// A file edited by hand may name a patch twice (keys past the list's end stay in the file when
// it shrinks): the list keeps it once.
void QSTUtilityAppStartup::LoadRecentList() {
    const TvArray<TvStringEx> saved = QSTReadSetting(*m_settings, kQSTSettingRecentPatches);
    TvArray<TvStringEx> recent(8);
    for (std::uint32_t i = 0; i < saved.GetCount(); ++i) {
        bool listed = false;
        for (std::uint32_t j = 0; j < recent.GetCount() && !listed; ++j)
            listed = recent.GetAt(j) == saved.GetAt(i);
        if (!listed)
            recent.Add(saved.GetAt(i));
    }
    m_shell.Document().SetRecentPatches(recent);
}

void QSTUtilityAppStartup::StartToolkit() {
    XGInitialize(nullptr, kXGToolkitDragAndDrop);
    m_toolkitStarted = true;
    const TvStringEx bundle = TvFileSystem::Get().JoinPath(m_resourceFolder, kImageBundle);
    if (TvFailed(XGImageDB::Get().Load(bundle.CStr())))
        std::fprintf(stderr, "qst-control: no pictures at %s: the editor is drawn without them\n",
                     bundle.CStr());
}

bool QSTUtilityAppStartup::BuildEditor() {
    IQSTUtilityProgramWindow& window = *m_services.window;
    m_shell.SetMainWindow(&window);
    m_shell.Document().SetView(&window);
    IQSTUtilityPatchFileChooser& files =
        m_services.files != nullptr ? *m_services.files : m_noFileChooser;
    m_commands = std::make_unique<QSTUtilityDocumentCommands>(m_shell, &window, files,
                                                              [this] { ShowPreferences(); });
    m_commands->SetAboutBox(m_services.about);
    m_commands->SetSettings(m_settings.get());
    m_commands->SetChannelChooser([this](const QSTUtilityChannelChoice& initial) {
        return m_services.dialogs != nullptr ? m_services.dialogs->ChooseChannelForAll(initial)
                                             : std::nullopt;
    });
    m_commands->SetControllerDialogs(m_services.controllerDialogs);
    m_shell.SetCommands(m_commands.get());
    m_backups = std::make_unique<QSTUtilityPatchBackups>(m_services.backupFolder);
    m_shell.Document().SetBackups(m_backups.get());
    m_shell.Document().SetBackgroundRunner(
        [this](QSTUtilityBackgroundWork::Work work, QSTUtilityBackgroundWork::Done done) {
            m_shell.RunInBackground(std::move(work), std::move(done));
        });
    if (!window.AttachEditor()) {
        std::fprintf(stderr, "qst-control: the editor cannot be attached to its window\n");
        return false;
    }
    m_shell.DrainEvents();
    m_shell.Document().ShowTitle(m_shell.Document().IsModified());
    window.ShowProblemLine(m_midiProblem);
    return true;
}

void QSTUtilityAppStartup::OpenStartFileOrAskController() {
    for (const std::string& path : m_options.paths) {
        const TvStringEx absolute = AbsolutePath(path);
        if (TvFileSystem::Get().IsFile(absolute)) {
            m_startFile = absolute;
            break;
        }
    }
    if (!m_startFile.IsEmpty()) {
        m_shell.PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &m_startFile));
        return;
    }
    if (!m_worker->IsDevicePresent())
        return;
    m_worker->ReadSettings([this](TvStatus status) {
        if (TvSucceeded(status) || !m_worker->IsDevicePresent() || m_services.window == nullptr)
            return;
        constexpr QSTUtilityText kNoAnswer = QSTText("DIAL", "NODV");
        m_services.window->ShowMessage(kNoAnswer.group, kNoAnswer.entry, kNoAnswer.text,
                                       Icon::kError, Buttons::kOk);
    });
}

// The ports offered are the ones the last search saw; a new choice is looked on at once.
void QSTUtilityAppStartup::ShowPreferences() {
    if (!m_settings || m_services.dialogs == nullptr)
        return;
    if (m_worker) {
        const IQSTUtilityControllerLink::State state = m_worker->GetState();
        m_services.dialogs->SetMIDIPorts({state.inputs, state.outputs});
    }
    const TvStringEx in = QSTReadSetting(*m_settings, kQSTSettingInPort);
    const TvStringEx out = QSTReadSetting(*m_settings, kQSTSettingOutPort);
    m_services.dialogs->ShowPreferences(*m_settings);
    const TvStringEx chosenIn = QSTReadSetting(*m_settings, kQSTSettingInPort);
    const TvStringEx chosenOut = QSTReadSetting(*m_settings, kQSTSettingOutPort);
    if (m_worker && m_midiProblem.IsEmpty() && (chosenIn != in || chosenOut != out))
        m_shell.LookForControllerOn(chosenIn, chosenOut);
}

void QSTUtilityAppStartup::ShowStartMessage() {
    m_windowShown = true;
    OfferStartMessage();
}

void QSTUtilityAppStartup::OfferStartMessage() {
    if (!m_windowShown || !m_searchDone || m_startMessageShown)
        return;
    m_startMessageShown = true;
    if (m_settings && m_services.dialogs != nullptr)
        m_services.dialogs->ShowStartMessage(*m_settings);
}

void QSTUtilityAppStartup::Shutdown() {
    if (!m_started)
        return;
    m_started = false;
    TvStringEx inPort, outPort;
    StopConnection(inPort, outPort);
    m_simulatorPlug.reset();
    m_simulator.reset();
    if (m_simulatorSystem != nullptr)
        TvMIDISysRelease(m_simulatorSystem);
    m_simulatorSystem = nullptr;
    if (m_settings)
        SaveAtExit(inPort, outPort);
    if (m_midiStarted)
        TvMIDISysShutdown();
    m_midiStarted = false;
    if (m_toolkitStarted)
        XGTerminate();
    m_toolkitStarted = false;
    m_shell.SetCommands(nullptr);
    m_commands.reset();
    // A backup being written uses them.
    m_shell.StopBackgroundWork();
    m_shell.Document().SetBackgroundRunner({});
    m_shell.Document().SetBackups(nullptr);
    m_backups.reset();
    m_shell.SetMainWindow(nullptr);
    m_shell.Document().SetView(nullptr);
    m_strings.reset();
    m_settings.reset();
}

void QSTUtilityAppStartup::StopConnection(TvStringEx& inPort, TvStringEx& outPort) {
    if (!m_connection)
        return;
    if (const IQSTUtilityControllerLink::State state = m_worker->GetState(); state.present) {
        inPort = state.inPort;
        outPort = state.outPort;
    }
    m_lastModel = m_worker->GetModel();
    m_shell.SetControllerLink(nullptr);
    m_shell.Document().SetDevice(nullptr);
    m_worker->Shutdown();
    m_worker.reset();
    m_connection.reset();
}

void QSTUtilityAppStartup::SaveAtExit(const TvStringEx& inPort, const TvStringEx& outPort) {
    (void)m_shell.Document().WriteRecentPatches(*m_settings);
    if (m_lastModel != 0)
        QSTWriteSetting(*m_settings, kQSTSettingLastModel,
                        m_lastModel == kModelPellor ? kIdentityPellor : kIdentityDravik);
    // Without a MIDI system, with a simulated controller or with none connected, this run says
    // nothing about where the user's controller is: the names saved before (or chosen in the
    // preferences) are kept.
    if (!m_midiProblem.IsEmpty() || m_options.simulate || inPort.IsEmpty() || outPort.IsEmpty())
        return;
    QSTWriteSetting(*m_settings, kQSTSettingInPort, inPort);
    QSTWriteSetting(*m_settings, kQSTSettingOutPort, outPort);
}
