#pragma once
// The editor's start-up and shutdown, in the program's order: settings file, resource folder
// and string files, the MIDI layer (with a simulated controller when asked), the device
// connection with its USB listener and its worker, the recent list, the toolkit and the image
// bundles, the editor view in the main window (for the model shown last), then the search for the
// controller on the worker: the saved ports, then a scan. The window does not wait for it: when it
// ends, the view follows the controller found, or the no-hardware question asks which model to
// show; then the first settings request or the patch named on the command line, and the start
// message once the window is up. Shutdown saves the port names, the model shown and the recent
// list and stops what start-up started.
//
// Where the platform differs from a bare start-up it plugs in services: the USB listener, the
// start-up dialogs and the main window. No MIDI system is not fatal: the editor runs without a
// controller and says why (GetMIDIProblem). User-interface thread only.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/IQSTUtilityPatchFileChooser.h"
#include "app/QSTUtilityStartOptions.h"
#include "device/QSTUtilityControllerWorker.h"
#include "device/QSTUtilityMIDIController.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class IQSTUtilityAboutBox;
class IQSTUtilityControllerDialogs;
class IQSTUtilityProgramWindow;
class QSTUtilityDocumentCommands;
class IQSTUtilityStartupDialogs;
class ITvMIDISys;
class QSTUtilityAppShell;
class QSTUtilityDeviceSimulator;
class QSTUtilityPatchBackups;
class QSTUtilitySimulatorLoopback;
class TvPrefStorage;
class TvStringManager;

struct QSTUtilityStartupServices {
    QSTUSBNotifyFactory usbNotify;                // empty: no USB notices
    IQSTUtilityStartupDialogs* dialogs = nullptr; // null: no dialog is shown
    IQSTUtilityProgramWindow* window = nullptr;   // null: no main window, start-up stops
    IQSTUtilityPatchFileChooser* files = nullptr; // null: Open and Save As choose nothing
    IQSTUtilityAboutBox* about = nullptr;         // null: About shows nothing
    // null: Compare with Controller only says when nothing differs, Restore Backup chooses none
    IQSTUtilityControllerDialogs* controllerDialogs = nullptr;
    // Where a patch load keeps the controller's settings before replacing them; empty: the
    // user's data folder (Tavrin/QST/Backups).
    TvStringEx backupFolder;
    // Empty: the settings file of the user, made with its folders when missing.
    TvStringEx settingsPath;
    // Tests: a MIDI system kind instead of the command line's and the settings file's choice,
    // and shorter protocol waits.
    std::optional<int> midiKind;
    std::optional<QSTUtilityMIDIController::Timing> timing;
};

class QSTUtilityAppStartup {
public:
    // Start without a main window: everything before the window was started and stopped again.
    static constexpr TvStatus kErrNoMainWindow = kTvErrBadArgument;

    QSTUtilityAppStartup(QSTUtilityAppShell& shell, QSTUtilityStartOptions options,
                         QSTUtilityStartupServices services);
    // Shuts down when Start ran and Shutdown did not.
    ~QSTUtilityAppStartup();
    QSTUtilityAppStartup(const QSTUtilityAppStartup&) = delete;
    QSTUtilityAppStartup& operator=(const QSTUtilityAppStartup&) = delete;

    // 0 when the editor is up; kErrNoMainWindow without a window, or when the toolkit could
    // not attach to it (shut down again in both cases).
    [[nodiscard]] TvStatus Start();
    // Once the main window is shown: the start message, as soon as the search for the controller
    // has ended (and its question, if any, was answered).
    void ShowStartMessage();
    void Shutdown();

    // Why there is no MIDI system and what to do, one line; empty when there is one.
    const TvStringEx& GetMIDIProblem() const { return m_midiProblem; }
    // The patch start-up opens (the first path that names a file), or empty.
    const TvStringEx& GetStartFile() const { return m_startFile; }
    // Null before Start and after Shutdown.
    TvPrefStorage* GetSettings() const { return m_settings.get(); }
    QSTUtilityMIDIController* GetConnection() const { return m_connection.get(); }
    QSTUtilityControllerWorker* GetWorker() const { return m_worker.get(); }
    // The search for the controller that start-up began has ended.
    bool IsSearchDone() const { return m_searchDone; }
    // The simulated controller of --simulate, and its place on the loopback system.
    QSTUtilityDeviceSimulator* GetSimulator() const { return m_simulator.get(); }
    QSTUtilitySimulatorLoopback* GetSimulatorPlug() const { return m_simulatorPlug.get(); }

private:
    void OpenSettings();
    void StartMIDI();
    void StartSimulator();
    void StartConnection();
    void ShowLastModel();
    void SearchController();
    void OnSearched();
    void ChooseModelWithoutController();
    void OfferStartMessage();
    void ShowPreferences();
    void LoadRecentList();
    void StartToolkit();
    bool BuildEditor();
    void OpenStartFileOrAskController();
    void SaveAtExit(const TvStringEx& inPort, const TvStringEx& outPort);
    void StopConnection(TvStringEx& inPort, TvStringEx& outPort);

    QSTUtilityAppShell& m_shell;
    const QSTUtilityStartOptions m_options;
    QSTUtilityStartupServices m_services;
    bool m_started = false;
    bool m_midiStarted = false;
    bool m_toolkitStarted = false;
    int m_midiKind = 0;
    TvStringEx m_midiProblem;
    TvStringEx m_resourceFolder;
    TvStringEx m_startFile;
    std::unique_ptr<TvPrefStorage> m_settings;
    std::unique_ptr<TvStringManager> m_strings;
    ITvMIDISys* m_simulatorSystem = nullptr;
    std::unique_ptr<QSTUtilityDeviceSimulator> m_simulator;
    std::unique_ptr<QSTUtilitySimulatorLoopback> m_simulatorPlug;
    std::unique_ptr<QSTUtilityMIDIController> m_connection;
    std::unique_ptr<QSTUtilityControllerWorker> m_worker;
    bool m_searchDone = false;
    bool m_windowShown = false;
    bool m_startMessageShown = false;
    std::uint8_t m_lastModel = 0;  // the model shown when the connection stopped
    std::uint8_t m_shownModel = 0; // the model the editor view was built for
    QSTUtilityPatchFileChooserNone m_noFileChooser;
    std::unique_ptr<QSTUtilityDocumentCommands> m_commands;
    std::unique_ptr<QSTUtilityPatchBackups> m_backups;
};
