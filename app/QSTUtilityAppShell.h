#pragma once
// The application object: owns the controller settings, the event queue and the patch
// document, and is the one place where work from other threads and other processes reaches
// the user-interface thread. It hears the device connection's reports (on their threads) as
// events. The device connection (through the controller worker, so the window never waits for
// MIDI), the document commands and the main window are reached through interfaces that start-up
// plugs in (none is owned here).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "app/IQSTUtilityDocumentHost.h"
#include "app/IQSTUtilityEditorHost.h"
#include "app/IQSTUtilityMainWindow.h"
#include "app/IQSTUtilityWindowMessages.h"
#include "app/QSTUtilityAppEvents.h"
#include "app/QSTUtilityBackgroundWork.h"
#include "app/QSTUtilityEventQueue.h"
#include "app/QSTUtilityMIDIMonitor.h"
#include "app/QSTUtilityMessageRing.h"
#include "app/QSTUtilityPatchDocument.h"
#include "device/ControllerSettingsModel.h"
#include "device/IQSTUtilityConnectionListener.h"
#include "device/IQSTUtilityControllerLink.h"
#include "support/TvApp.h"
#include "support/TvAppEvent.h"
#include "support/TvStringEx.h"
#include "xg/XGWidget.h"
#include "xg/XGWindowPort.h"

class IQSTUtilityCommands;
class IQSTUtilityWakeUp;
struct QSTUtilityCommandContext;
struct QSTUtilityText;

// The application base holds the program's single-instance semaphore from start-up's
// Init(argc, argv, kTvQSTUtilityProgramId, ...) until Shutdown.
class QSTUtilityAppShell : public TvApp,
                           public IQSTUtilityConnectionListener,
                           public IQSTUtilityWindowMessages,
                           public IQSTUtilityEditorHost,
                           public IQSTUtilityDocumentHost {
public:
    // Milliseconds of a steady clock.
    using ClockFunction = std::uint64_t (*)();

    // The controller's ports appear a little after its USB arrival.
    static constexpr std::uint32_t kAttachSettleMs = 100;
    // The MIDI services need a moment after the system wakes before they work again.
    static constexpr std::uint32_t kResumeSettleMs = 2000;
    // Rows are refreshed from received settings at most this often (one frame).
    static constexpr std::uint32_t kRefreshIntervalMs = 16;

    QSTUtilityAppShell();
    ~QSTUtilityAppShell() override = default;
    QSTUtilityAppShell(const QSTUtilityAppShell&) = delete;
    QSTUtilityAppShell& operator=(const QSTUtilityAppShell&) = delete;

    // Wiring, on the user-interface thread. The wake-up may change while other threads post;
    // whoever clears it must keep the old one alive until posting threads are done.
    // The controller, through the worker that waits for it. Null: no MIDI at all.
    void SetControllerLink(IQSTUtilityControllerLink* link) { m_link = link; }
    IQSTUtilityControllerLink* GetControllerLink() const override { return m_link; }
    void SetCommands(IQSTUtilityCommands* commands) { m_commands = commands; }
    void SetMainWindow(IQSTUtilityMainWindow* window) { m_window = window; }
    void SetWakeUp(IQSTUtilityWakeUp* wakeUp) override { m_wakeUp.store(wakeUp); }
    // Tests replace the clock that spaces row refreshes.
    void SetClockFunction(ClockFunction clock) { m_clock = clock; }
    // How the connection is made, for the status line: the MIDI system's name ("ALSA", "JACK"),
    // or a simulated controller.
    void SetConnectionKind(const TvStringEx& midiSystem, bool simulated);

    // Any thread: queues a copy; when it was queued, wakes the user-interface thread.
    bool PostEvent(const TvAppEvent& event) override;
    // The device connection's reports become the events kQSTAppEventSettingsReceived,
    // kQSTAppEventDeviceAttached and kQSTAppEventDeviceRemoved. Settings received while a
    // kQSTAppEventSettingsReceived waits post no other: it shows the newest.
    void OnSettingsReceived() override;
    void OnControllerAttached() override;
    void OnControllerRemoved() override;
    // The controller worker's outcomes become kQSTAppEventControllerWork.
    bool OnControllerWorkDone() override;
    // A message from the controller's switches and pedals: the latest is kept and one
    // kQSTAppEventControllerMessage is posted for it, so a pedal sweep takes one slot of the queue,
    // not hundreds. Every message also goes to the MIDI monitor through a ring of fixed size
    // (one kQSTAppEventMonitorMessages waits for all of them): the MIDI thread never waits for
    // the window, and the window never for MIDI.
    void OnControllerMessage(const std::uint8_t* bytes, std::size_t length) override;
    // The editor follows the controller (selects the control it just used) unless turned off.
    void SetFollowController(bool follow) { m_followController.store(follow); }
    bool IsFollowingController() const { return m_followController.load(); }
    // The MIDI monitor: every message the controller sent, whether the pane shows or not.
    QSTUtilityMIDIMonitor* GetMIDIMonitor() override { return &m_monitor; }
    bool IsMIDIMonitorShown() const override { return m_monitorShown; }
    // Tells the view (a view built later asks).
    void ShowMIDIMonitor(bool shown) override;
    // The edit path: a value committed (3) or a drag ended (2) in a control row's widget stores
    // the row's record and, when that changed the control, sends it; the title follows the
    // modified flag. A drag sends once, at its release; an unchanged record sends nothing; a
    // record the controller refuses is told once and leaves the control as the controller has it.
    // While a load waits for the controller, rows take no edits.
    void OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument,
                  std::uint32_t userValue) override;
    // wParam 1: events are waiting, so drain them; other messages are ignored.
    void OnMessage(std::uint32_t wParam, std::uint32_t lParam, std::uint32_t userValue) override;
    // Dispatches as many events as were waiting when it began; later ones wait for their own
    // wake-up, so a steady stream of posts cannot starve the message loop.
    void DrainEvents();
    // One command at a time: an open-file event that comes while a command runs (in the nested
    // loop of its question or dialog) waits for it to end, in the order such events came.
    void DispatchEvent(const TvAppEvent& event);
    std::uint32_t GetWaitingEventCount() { return m_queue.GetCount(); }

    // The main window's messages, without the window system.
    // A menu or accelerator command (app/QSTUtilityCommandTable.h): posted as a menu-command
    // event, or run at once; false when it is not ours (the default procedure runs), and for a
    // key that belongs to the text field being edited (Ctrl+C, Ctrl+V: the field gets it).
    bool OnMenuCommand(std::uint32_t commandId) override;
    // What the commands' handlers act on and their menu items are enabled by.
    QSTUtilityCommandContext CommandContext() override;
    const TvArray<TvStringEx>& GetRecentPatches() const override;
    // Copy-data from another process: identifier 0x10C carries an event block. Only the
    // open-file event is posted (its path read as QSTUtilityHandOver reads it); the empty event
    // posts nothing and only asks the window to come to the front. Answers 1 for those two, 0
    // for anything else (refused: nothing is posted).
    std::intptr_t OnCopyData(std::uint32_t dataId, const void* bytes, std::size_t size) override;
    // The close box: true when the window may close (the user did not cancel the question).
    bool OnCloseRequest() override;
    // Power notices: suspend (4) and automatic resume (18) become kQSTAppEventSuspend and
    // kQSTAppEventResume.
    void OnPowerBroadcast(std::uint32_t code) override;
    // Looks for the controller again (the saved ports, then every port), as a plug-in does.
    void LookForController() override;
    // Looks for it on these ports (the preferences' choice), then on every port; empty names
    // scan them all.
    void LookForControllerOn(const TvStringEx& inPort, const TvStringEx& outPort);
    // The status line: the connection and what is under way.
    TvStringEx ConnectionText() const;
    TvStringEx ActivityText() const;

    // Work that would keep the window waiting on the disk, on a thread of its own; its outcome
    // comes back on the user-interface thread (kQSTAppEventBackgroundWork). Stop waits for it
    // and drops the outcome (shutdown, before what the work uses goes).
    void RunInBackground(QSTUtilityBackgroundWork::Work work, QSTUtilityBackgroundWork::Done done);
    void StopBackgroundWork() { m_background.Stop(); }

    // The controller settings model; the device connection stores dumps into it.
    ControllerSettingsModel& Settings() override { return m_settings; }
    // The document over those settings: path, modified flag, title, recent list, patches.
    QSTUtilityPatchDocument& Document() override { return m_document; }

protected:
    // The copy holding the semaphore answers on its hand-over socket once it is up.
    bool IsSemaphoreHolderAnswering() override;

private:
    void Dispatch(const TvAppEvent& event);
    // The outermost command is over: the open-file events that waited for it are queued.
    void EndCommand();
    void RunMenuCommand(std::int32_t index);
    void OnSettingsEvent();
    void RefreshRowsFromModel();
    void OnDeviceAttached(std::uint32_t settleMs);
    void Search(const IQSTUtilityControllerLink::Search& search);
    void OnAttachSearched(TvStatus status);
    void OnSuspend();
    void OnResume();
    // After every event: the status line and the view's notice follow the connection.
    void ShowConnection();
    // The status line alone.
    void ShowStatusLine();
    void PostSimple(std::uint32_t type);
    // A message box of the main window (which must exist) with a text of the text table.
    IQSTUtilityMainWindow::Answer ShowText(const QSTUtilityText& text,
                                           IQSTUtilityMainWindow::Icon icon,
                                           IQSTUtilityMainWindow::Buttons buttons);
    // kQSTAppEventControllerMessage as the view sees it: the latest message, after which a new one
    // posts again.
    TvAppEvent TakeControllerMessage();
    void ShowControllerMessage();
    // kQSTAppEventMonitorMessages: the ring's messages into the monitor, then the view is told.
    void TakeMonitorMessages(const TvAppEvent& event);

    IQSTUtilityControllerLink* m_link = nullptr;
    IQSTUtilityCommands* m_commands = nullptr;
    IQSTUtilityMainWindow* m_window = nullptr;
    std::atomic<IQSTUtilityWakeUp*> m_wakeUp{nullptr};
    std::atomic<bool> m_followController{true};
    std::atomic<std::uint32_t> m_controllerMessage{0}; // status | data1 << 8 | data2 << 16
    std::atomic<bool> m_controllerMessageQueued{false};
    std::atomic<bool> m_settingsQueued{false};
    QSTUtilityMessageRing m_monitorRing;
    std::atomic<bool> m_monitorQueued{false};
    std::vector<QSTUtilityMessageRing::Message> m_monitorTaken; // reused: no allocation a batch
    QSTUtilityMIDIMonitor m_monitor;
    bool m_monitorShown = false;
    ClockFunction m_clock;
    std::uint64_t m_lastRefreshMs = 0;
    bool m_refreshWanted = false; // settings came and their rows wait for the next frame
    bool m_attaching = false;     // an attach notice is being handled (its message may be open)
    bool m_attachAgain = false;   // another notice came meanwhile
    bool m_resumeWaiting = false; // a resume waits on the worker: another adds nothing
    TvStringEx m_midiSystemName;
    bool m_simulated = false;
    // What the view and the status line last showed (a view built since looked for itself).
    bool m_shownPresent = false;
    bool m_shownLooking = false;
    TvStringEx m_shownConnection;
    TvStringEx m_shownActivity;
    int m_commandsRunning = 0; // events and close requests being handled, nested ones too
    std::deque<TvAppEvent> m_waitingOpens;

    ControllerSettingsModel m_settings;
    QSTUtilityPatchDocument m_document{m_settings};
    QSTUtilityEventQueue m_queue;
    // Last: its thread posts to the queue until it is joined.
    QSTUtilityBackgroundWork m_background{
        [this] { (void)PostEvent(TvAppEvent(kQSTAppEventBackgroundWork)); }};
};
