#include "app/QSTUtilityAppShell.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "app/IQSTUtilityCommands.h"
#include "app/IQSTUtilityControlRow.h"
#include "app/IQSTUtilityEditorView.h"
#include "app/IQSTUtilityMainWindow.h"
#include "app/IQSTUtilityWakeUp.h"
#include "app/QSTUtilityAppEvents.h"
#include "app/QSTUtilityCommandTable.h"
#include "app/QSTUtilityHandOver.h"
#include "app/QSTUtilityTexts.h"
#include "device/ControlMessages.h"
#include "device/ControllerModel.h"
#include "device/IQSTUtilityControllerLink.h"
#include "device/QSTDeviceStatus.h"
#include "support/TvAppEventBlock.h"
#include "support/TvExternalApp.h"
#include "support/TvExternalAppRegistry.h"
#include "support/TvVersion.h"

namespace {

using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;
using Answer = IQSTUtilityMainWindow::Answer;

constexpr std::uint32_t kPowerSuspend = 4;
constexpr std::uint32_t kPowerResumeAutomatic = 18;

// What the shell tells the user (texts in app/QSTUtilityTexts.h).
constexpr QSTUtilityText kConnected = QSTText("DIAL", "RCNC");
constexpr QSTUtilityText kConnectedUnsaved = QSTText("DIAL", "RCSV");
// Only the string files had this text; the table gives it an English one.
constexpr QSTUtilityText kResumeFailed = QSTText("\0ETC", "rFAL");

std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

QSTUtilityAppShell::QSTUtilityAppShell() : m_clock(&SteadyMs) {}

void QSTUtilityAppShell::SetConnectionKind(const TvStringEx& midiSystem, bool simulated) {
    m_midiSystemName = midiSystem;
    m_simulated = simulated;
}

bool QSTUtilityAppShell::IsSemaphoreHolderAnswering() {
    TvExternalApp* running =
        TvExternalAppRegistry::GetRegistry(true).FindProgram(kTvQSTUtilityProgramId);
    return running != nullptr && running->HasWindow();
}

bool QSTUtilityAppShell::PostEvent(const TvAppEvent& event) {
    if (!m_queue.Push(event))
        return false;
    if (IQSTUtilityWakeUp* wakeUp = m_wakeUp.load())
        wakeUp->WakeUp();
    return true;
}

void QSTUtilityAppShell::OnSettingsReceived() {
    // The model holds the newest dump already: one event shows it, however many came meanwhile.
    if (!m_settingsQueued.exchange(true) && !PostEvent(TvAppEvent(kQSTAppEventSettingsReceived)))
        m_settingsQueued.store(false);
}

bool QSTUtilityAppShell::OnControllerWorkDone() {
    return PostEvent(TvAppEvent(kQSTAppEventControllerWork));
}

void QSTUtilityAppShell::OnControllerAttached() {
    PostSimple(kQSTAppEventDeviceAttached);
}

void QSTUtilityAppShell::OnControllerRemoved() {
    PostSimple(kQSTAppEventDeviceRemoved);
}

void QSTUtilityAppShell::OnControllerMessage(const std::uint8_t* bytes, std::size_t length) {
    const std::optional<ControllerMessage> message = ReadControllerMessage(bytes, length);
    if (!message)
        return;
    m_monitorRing.Push(bytes, length, QSTUtilityMessageRing::Now());
    // A full queue drops the event; the next message tries again (the ring keeps them).
    if (!m_monitorQueued.exchange(true) && !PostEvent(TvAppEvent(kQSTAppEventMonitorMessages)))
        m_monitorQueued.store(false);
    if (!m_followController.load())
        return;
    m_controllerMessage.store(std::uint32_t{message->status} | std::uint32_t{message->data1} << 8 |
                              std::uint32_t{message->data2} << 16);
    // A full queue drops the event; the next message tries again.
    if (!m_controllerMessageQueued.exchange(true) &&
        !PostEvent(TvAppEvent(kQSTAppEventControllerMessage)))
        m_controllerMessageQueued.store(false);
}

TvAppEvent QSTUtilityAppShell::TakeControllerMessage() {
    m_controllerMessageQueued.store(false);
    const std::uint32_t packed = m_controllerMessage.load();
    return TvAppEvent(kQSTAppEventControllerMessage, static_cast<std::int32_t>(packed & 0xFF),
                      static_cast<std::int32_t>((packed >> 8) & 0xFF),
                      static_cast<std::int32_t>((packed >> 16) & 0xFF));
}

namespace {

// The row a notification came from: only the widgets of a row count, never the row itself, the
// picture or a pop-up.
IQSTUtilityControlRow* RowOfSender(XGWidget* sender) {
    if (sender == nullptr || (sender->GetID() & IQSTUtilityControlRow::kWidgetIDMask) !=
                                 IQSTUtilityControlRow::kWidgetIDMask)
        return nullptr;
    XGWidget* parent = sender->GetParent();
    if (parent == nullptr || parent->GetType() != IQSTUtilityControlRow::kWidgetType)
        return nullptr;
    return dynamic_cast<IQSTUtilityControlRow*>(parent);
}

} // namespace

void QSTUtilityAppShell::OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t,
                                  std::uint32_t) {
    if (code != kXGNotifyTrackEnd && code != kXGNotifyCommitted)
        return;
    IQSTUtilityControlRow* row = RowOfSender(sender);
    // A drag reports every step as committed; only its release counts.
    if (row == nullptr || row->IsTracking())
        return;
    // A load waits for the controller: the row shows again what the model holds.
    if (m_document.IsLoading()) {
        if (IQSTUtilityEditorView* view = m_window ? m_window->GetEditorView() : nullptr)
            view->RefreshRow(m_settings.Record(row->GetControlNumber()));
        return;
    }
    // The write goes on without the window; a refusal is shown by the document, once for this
    // edit, and the control goes back to what the controller holds.
    (void)m_document.ApplyEdit(row->BuildRecord());
    m_document.ShowTitle(m_document.IsModified());
}

void QSTUtilityAppShell::OnMessage(std::uint32_t wParam, std::uint32_t, std::uint32_t) {
    if (wParam == kMsgEventsWaiting)
        DrainEvents();
}

void QSTUtilityAppShell::RunInBackground(QSTUtilityBackgroundWork::Work work,
                                         QSTUtilityBackgroundWork::Done done) {
    m_background.Run(std::move(work), std::move(done));
}

void QSTUtilityAppShell::DrainEvents() {
    // Also when its event found the queue full.
    m_background.Deliver();
    // A wake-up after a frame's pause: the rows of the settings that came meanwhile.
    if (m_refreshWanted && m_clock() - m_lastRefreshMs >= kRefreshIntervalMs)
        RefreshRowsFromModel();
    const std::uint32_t count = m_queue.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        TvAppEvent event;
        // The lock is held only inside Pop: a handler may post new events.
        if (m_queue.Pop(&event))
            DispatchEvent(event);
    }
}

// A question or dialog runs a nested loop that drains events: an open-file event that comes
// meanwhile (a hand-over, Open Recent) waits until the command that asks is over, then goes
// back into the queue in the order it came. Run inside, it would stack a second question over
// the first and load its patch before the one the user asked for first.
void QSTUtilityAppShell::DispatchEvent(const TvAppEvent& event) {
    if (event.GetType() == kQSTAppEventOpenFile && m_commandsRunning > 0) {
        m_waitingOpens.push_back(event);
        return;
    }
    ++m_commandsRunning;
    Dispatch(event);
    EndCommand();
}

void QSTUtilityAppShell::EndCommand() {
    if (--m_commandsRunning > 0)
        return;
    std::deque<TvAppEvent> waiting;
    waiting.swap(m_waitingOpens);
    for (const TvAppEvent& event : waiting)
        PostEvent(event);
}

void QSTUtilityAppShell::Dispatch(const TvAppEvent& event) {
    if (event.GetType() == kQSTAppEventControllerMessage) {
        ShowControllerMessage();
        return;
    }
    if (event.GetType() == kQSTAppEventMonitorMessages) {
        TakeMonitorMessages(event);
        return;
    }
    switch (event.GetType()) {
    case kQSTAppEventMenuCommand:
        RunMenuCommand(event.GetA());
        break;
    case kQSTAppEventSettingsReceived:
        OnSettingsEvent();
        break;
    case kQSTAppEventOpenFile: {
        const TvStringEx* path = event.GetS1();
        if (m_commands != nullptr && !m_commands->OpenFileEvent(path ? *path : TvStringEx()))
            return; // cancelled: the view does not see it either
        break;
    }
    case kQSTAppEventDeviceRemoved:
        if (m_link != nullptr)
            m_link->Disconnect();
        break;
    case kQSTAppEventDeviceAttached:
        OnDeviceAttached(kAttachSettleMs);
        break;
    case kQSTAppEventSuspend:
        OnSuspend();
        break;
    case kQSTAppEventResume:
        OnResume();
        break;
    case kQSTAppEventControllerWork:
        if (m_link != nullptr) {
            // A result may ask the user (a comparison's dialog): the status line says first
            // that the work is over.
            ShowStatusLine();
            m_link->DeliverResults();
        }
        break;
    case kQSTAppEventBackgroundWork:
        m_background.Deliver();
        break;
    default:
        break;
    }
    // The view hears of the controller's coming and going again once it has happened (below).
    if (IQSTUtilityEditorView* view = m_window ? m_window->GetEditorView() : nullptr)
        view->OnAppEvent(event);
    // Received settings change no connection (and come many a second).
    if (event.GetType() != kQSTAppEventSettingsReceived)
        ShowConnection();
}

void QSTUtilityAppShell::ShowControllerMessage() {
    const TvAppEvent latest = TakeControllerMessage();
    if (IQSTUtilityEditorView* view = m_window ? m_window->GetEditorView() : nullptr)
        view->OnAppEvent(latest);
}

void QSTUtilityAppShell::TakeMonitorMessages(const TvAppEvent& event) {
    m_monitorQueued.store(false);
    m_monitorTaken.clear();
    const std::size_t lost = m_monitorRing.TakeAll(m_monitorTaken);
    if (m_monitorTaken.empty() && lost == 0)
        return;
    const ControllerModel model =
        m_link != nullptr && m_link->GetModel() == kModelPellor ? kModelPellor : kModelDravik;
    m_monitor.Add(m_monitorTaken, lost, model, m_settings.Snapshot());
    if (IQSTUtilityEditorView* view = m_window ? m_window->GetEditorView() : nullptr)
        view->OnAppEvent(event);
}

void QSTUtilityAppShell::ShowMIDIMonitor(bool shown) {
    m_monitorShown = shown;
    if (IQSTUtilityEditorView* view = m_window ? m_window->GetEditorView() : nullptr)
        view->ShowMIDIMonitor(shown);
}

void QSTUtilityAppShell::RunMenuCommand(std::int32_t index) {
    if (const QSTUtilityCommand* command = QSTFindCommandByIndex(index))
        command->run(CommandContext(), 0);
}

const TvArray<TvStringEx>& QSTUtilityAppShell::GetRecentPatches() const {
    return m_document.GetRecentPatches();
}

QSTUtilityCommandContext QSTUtilityAppShell::CommandContext() {
    return {m_commands, m_window, m_link, &m_document};
}

// Dumps can come faster than a window draws: the rows show the newest settings at most once a
// frame. The model holds every dump already (each was answered on the input thread).
void QSTUtilityAppShell::OnSettingsEvent() {
    m_settingsQueued.store(false);
    m_document.OnSettingsReceived();
    // A dump read for a comparison is not the document: the rows keep showing the document.
    if (m_document.IsReadingController())
        return;
    const std::uint64_t since = m_clock() - m_lastRefreshMs;
    if (since >= kRefreshIntervalMs) {
        RefreshRowsFromModel();
        return;
    }
    if (!m_refreshWanted) {
        m_refreshWanted = true;
        if (IQSTUtilityWakeUp* wakeUp = m_wakeUp.load())
            wakeUp->WakeUpAfter(static_cast<std::uint32_t>(kRefreshIntervalMs - since));
    }
}

// Every row shows its record as the model holds it now; the model does not change.
void QSTUtilityAppShell::RefreshRowsFromModel() {
    m_refreshWanted = false;
    m_lastRefreshMs = m_clock();
    IQSTUtilityEditorView* view = m_window ? m_window->GetEditorView() : nullptr;
    if (view == nullptr)
        return;
    m_settings.RefreshRows([view](const ControlRecord& record) { view->RefreshRow(record); });
}

// The search runs on the worker; the window goes on. The message box that greets the controller
// runs a nested loop that drains events: a notice that comes while the search or the message is
// under way waits for it. Handled inside, it would stack a second modal box over the first (the
// user answers one, the other keeps its hold on the window).
void QSTUtilityAppShell::OnDeviceAttached(std::uint32_t settleMs) {
    IQSTUtilityControllerLink::Search search;
    search.lastPorts = true;
    search.settleMs = settleMs;
    Search(search);
}

void QSTUtilityAppShell::Search(const IQSTUtilityControllerLink::Search& search) {
    if (m_link == nullptr)
        return;
    if (m_attaching) {
        m_attachAgain = true;
        return;
    }
    m_attaching = true;
    m_link->Find(search, [this](TvStatus status) { OnAttachSearched(status); });
    ShowConnection();
}

void QSTUtilityAppShell::LookForController() {
    OnDeviceAttached(0);
}

void QSTUtilityAppShell::LookForControllerOn(const TvStringEx& inPort, const TvStringEx& outPort) {
    IQSTUtilityControllerLink::Search search;
    search.inPort = inPort;
    search.outPort = outPort;
    Search(search);
}

void QSTUtilityAppShell::OnAttachSearched(TvStatus status) {
    if (TvSucceeded(status) && m_link != nullptr) {
        if (m_window != nullptr && m_window->Exists())
            m_window->RebuildEditorView();
        ShowConnection();
        if (m_window != nullptr) {
            if (!m_document.IsModified()) {
                ShowText(kConnected, Icon::kInformation, Buttons::kOk);
            } else if (ShowText(kConnectedUnsaved, Icon::kQuestion, Buttons::kYesNo) ==
                           Answer::kYes &&
                       m_commands != nullptr) {
                m_commands->Save();
            }
        }
        // A failed request leaves the rows as they are; the controller may still send a dump.
        m_link->ReadSettings([](TvStatus) {});
        m_document.OnControllerAttached();
    }
    m_attaching = false;
    // The controller just greeted is still there: the later notice has nothing to add.
    if (std::exchange(m_attachAgain, false) && (m_link == nullptr || !m_link->IsDevicePresent()))
        PostSimple(kQSTAppEventDeviceAttached);
    ShowConnection();
}

void QSTUtilityAppShell::OnSuspend() {
    if (m_link == nullptr)
        return;
    if (m_link->IsDevicePresent())
        PostSimple(kQSTAppEventDeviceRemoved);
    m_link->Suspend();
}

// The pause and the MIDI system's return happen on the worker; resumes that come meanwhile add
// nothing to the one on its way.
void QSTUtilityAppShell::OnResume() {
    if (m_link == nullptr || m_resumeWaiting)
        return;
    m_resumeWaiting = true;
    m_link->Resume(kResumeSettleMs, [this](TvStatus status) {
        m_resumeWaiting = false;
        if (TvSucceeded(status)) {
            PostSimple(kQSTAppEventDeviceAttached);
            return;
        }
        if (m_window != nullptr)
            ShowText(kResumeFailed, Icon::kError, Buttons::kOk);
    });
}

// ---- The status line ---------------------------------------------------------------------------

namespace {

TvStringEx ModelName(std::uint32_t identity) {
    // The model names are the product's own: never translated.
    return TvStringEx(identity == kIdentityPellor ? "QST Pellor MkII" : "QST Dravik MkII");
}

} // namespace

TvStringEx QSTUtilityAppShell::ConnectionText() const {
    if (m_link == nullptr || !m_link->IsDevicePresent())
        return QSTGetText(QSTText("GUI_", "NODV"));
    const IQSTUtilityControllerLink::State state = m_link->GetState();
    const TvStringEx model = ModelName(state.device.identity);
    const TvStringEx firmware = FormatVersion(state.device.version, kTvVersionDropZeroBuild);
    if (m_simulated)
        return QSTGetFormattedText(QSTText("STAT", "SIMU"), {model, firmware});
    return QSTGetFormattedText(QSTText("STAT", "CONN"),
                               {model, firmware, m_midiSystemName, state.outPort});
}

TvStringEx QSTUtilityAppShell::ActivityText() const {
    using Activity = IQSTUtilityControllerLink::Activity;
    switch (m_document.GetActivity()) {
    case QSTUtilityPatchDocument::Activity::kKeepingBackup:
        return QSTGetText(QSTText("STAT", "BKUP"));
    case QSTUtilityPatchDocument::Activity::kSendingPatch:
        return QSTGetText(QSTText("STAT", "SALL"));
    case QSTUtilityPatchDocument::Activity::kReadingBack:
        return QSTGetText(QSTText("STAT", "RDBK"));
    case QSTUtilityPatchDocument::Activity::kIdle:
        break;
    }
    if (m_link == nullptr)
        return TvStringEx();
    const IQSTUtilityControllerLink::Progress progress = m_link->GetProgress();
    switch (progress.activity) {
    case Activity::kLooking:
        return QSTGetText(QSTText("STAT", "LOOK"));
    case Activity::kReading:
        return QSTGetText(QSTText("STAT", "READ"));
    case Activity::kWriting:
        // One write at a time: a lone one is over before anyone could read about it.
        if (progress.writesTotal < 2)
            return TvStringEx();
        return QSTGetFormattedText(
            QSTText("STAT", "SEND"),
            {TvStringEx(
                 std::to_string(std::min(progress.writesDone + 1, progress.writesTotal)).c_str()),
             TvStringEx(std::to_string(progress.writesTotal).c_str())});
    case Activity::kWritingAll:
        return QSTGetText(QSTText("STAT", "SALL"));
    case Activity::kWaking:
        return QSTGetText(QSTText("STAT", "WAKE"));
    case Activity::kDisconnecting:
    case Activity::kIdle:
        break;
    }
    return TvStringEx();
}

void QSTUtilityAppShell::ShowConnection() {
    if (m_window == nullptr)
        return;
    const bool present = m_link != nullptr && m_link->IsDevicePresent();
    const bool looking = m_link != nullptr && m_link->GetProgress().activity ==
                                                  IQSTUtilityControllerLink::Activity::kLooking;
    if (m_shownPresent != present || m_shownLooking != looking) {
        m_shownPresent = present;
        m_shownLooking = looking;
        if (IQSTUtilityEditorView* view = m_window->GetEditorView())
            view->OnAppEvent(TvAppEvent(kQSTAppEventConnectionChanged));
    }
    ShowStatusLine();
}

void QSTUtilityAppShell::ShowStatusLine() {
    if (m_window == nullptr)
        return;
    const TvStringEx connection = ConnectionText();
    const TvStringEx activity = ActivityText();
    if (connection == m_shownConnection && activity == m_shownActivity)
        return;
    m_shownConnection = connection;
    m_shownActivity = activity;
    m_window->ShowStatus(connection, activity);
}

IQSTUtilityMainWindow::Answer QSTUtilityAppShell::ShowText(const QSTUtilityText& text,
                                                           IQSTUtilityMainWindow::Icon icon,
                                                           IQSTUtilityMainWindow::Buttons buttons) {
    return m_window->ShowMessage(text.group, text.entry, text.text, icon, buttons);
}

void QSTUtilityAppShell::PostSimple(std::uint32_t type) {
    PostEvent(TvAppEvent(type));
}

bool QSTUtilityAppShell::OnMenuCommand(std::uint32_t commandId) {
    const QSTUtilityCommand* command = QSTFindCommand(commandId);
    if (command == nullptr)
        return false;
    // Ctrl+C and Ctrl+V copy and paste the text of a field being edited, not a control.
    IQSTUtilityEditorView* view = m_window != nullptr ? m_window->GetEditorView() : nullptr;
    if ((command->flags & kItemKeyYieldsToText) != 0 && view != nullptr && view->IsEditingText())
        return false;
    if (command->index == kRunsAtOnce)
        command->run(CommandContext(), commandId - command->id);
    else
        PostEvent(TvAppEvent(kQSTAppEventMenuCommand, command->index));
    return true;
}

std::intptr_t QSTUtilityAppShell::OnCopyData(std::uint32_t dataId, const void* bytes,
                                             std::size_t size) {
    if (dataId != TvAppEventBlock::kCopyDataId)
        return 0;
    std::string path;
    switch (QSTUtilityHandOver::Read(static_cast<const std::uint8_t*>(bytes), size, &path)) {
    case QSTUtilityHandOver::Request::kOpenFile: {
        const TvStringEx file{std::string_view(path)};
        return PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &file)) ? 1 : 0;
    }
    case QSTUtilityHandOver::Request::kRaise:
        return 1;
    default:
        return 0;
    }
}

bool QSTUtilityAppShell::OnCloseRequest() {
    ++m_commandsRunning;
    const bool close = m_commands == nullptr || m_commands->ConfirmClose();
    EndCommand();
    return close;
}

void QSTUtilityAppShell::OnPowerBroadcast(std::uint32_t code) {
    if (code == kPowerSuspend)
        PostSimple(kQSTAppEventSuspend);
    else if (code == kPowerResumeAutomatic)
        PostSimple(kQSTAppEventResume);
}
