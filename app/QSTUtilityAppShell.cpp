#include "app/QSTUtilityAppShell.h"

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
#include "device/IQSTUtilityDeviceConnection.h"
#include "device/QSTDeviceStatus.h"
#include "support/TvAppEventBlock.h"
#include "support/TvExternalApp.h"
#include "support/TvExternalAppRegistry.h"
#include "support/TvSleep.h"

namespace {

using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;
using Answer = IQSTUtilityMainWindow::Answer;

constexpr std::uint32_t kPowerSuspend = 4;
constexpr std::uint32_t kPowerResumeAutomatic = 18;
// The controller's ports appear a little after its USB arrival.
constexpr std::uint32_t kAttachSettleMs = 100;
// The MIDI services need a moment after the system wakes before they work again.
constexpr std::uint32_t kResumeSettleMs = 2000;

// What the shell tells the user (texts in app/QSTUtilityTexts.h).
constexpr QSTUtilityText kConnected = QSTText("DIAL", "RCNC");
constexpr QSTUtilityText kConnectedUnsaved = QSTText("DIAL", "RCSV");
// Only the string files had this text; the table gives it an English one.
constexpr QSTUtilityText kResumeFailed = QSTText("\0ETC", "rFAL");

} // namespace

QSTUtilityAppShell::QSTUtilityAppShell() : m_sleep(&Sleep) {}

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
    PostSimple(kQSTAppEventSettingsReceived);
}

void QSTUtilityAppShell::OnControllerAttached() {
    PostSimple(kQSTAppEventDeviceAttached);
}

void QSTUtilityAppShell::OnControllerRemoved() {
    PostSimple(kQSTAppEventDeviceRemoved);
}

void QSTUtilityAppShell::OnControllerMessage(const std::uint8_t* bytes, std::size_t length) {
    const std::optional<ControllerMessage> message = ReadControllerMessage(bytes, length);
    if (!message || !m_followController.load())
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
    const ControlRecord record = row->BuildRecord();
    const ControlRecord held = m_settings.Record(record.control);
    const bool wasModified = m_document.IsModified();
    // A refusal is shown by the document, once for this edit.
    if (m_document.ApplyEdit(record) == kQSTErrWriteRefused)
        KeepRefusedRecord(held, wasModified);
    m_document.ShowTitle(m_document.IsModified());
}

// The controller kept the record it held: the model and the row go back to it, so what the
// editor shows is what the controller does, and the same edit can be tried again.
void QSTUtilityAppShell::KeepRefusedRecord(const ControlRecord& held, bool wasModified) {
    IQSTUtilityEditorView* view = m_window ? m_window->GetEditorView() : nullptr;
    (void)m_settings.Store(held, [view](const ControlRecord& record) {
        if (view != nullptr)
            view->RefreshRow(record);
    });
    m_document.SetModified(wasModified);
}

void QSTUtilityAppShell::OnMessage(std::uint32_t wParam, std::uint32_t, std::uint32_t) {
    if (wParam == kMsgEventsWaiting)
        DrainEvents();
}

void QSTUtilityAppShell::DrainEvents() {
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
    switch (event.GetType()) {
    case kQSTAppEventMenuCommand:
        RunMenuCommand(event.GetA());
        break;
    case kQSTAppEventSettingsReceived:
        RefreshRowsFromModel();
        break;
    case kQSTAppEventOpenFile: {
        const TvStringEx* path = event.GetS1();
        if (m_commands != nullptr && !m_commands->OpenFileEvent(path ? *path : TvStringEx()))
            return; // cancelled: the view does not see it either
        break;
    }
    case kQSTAppEventDeviceRemoved:
        if (m_connection != nullptr)
            m_connection->Disconnect();
        break;
    case kQSTAppEventDeviceAttached:
        OnDeviceAttached();
        break;
    case kQSTAppEventSuspend:
        OnSuspend();
        break;
    case kQSTAppEventResume:
        OnResume();
        break;
    default:
        break;
    }
    IQSTUtilityEditorView* view = m_window ? m_window->GetEditorView() : nullptr;
    if (view != nullptr)
        view->OnAppEvent(event);
}

void QSTUtilityAppShell::ShowControllerMessage() {
    const TvAppEvent latest = TakeControllerMessage();
    if (IQSTUtilityEditorView* view = m_window ? m_window->GetEditorView() : nullptr)
        view->OnAppEvent(latest);
}

void QSTUtilityAppShell::RunMenuCommand(std::int32_t index) {
    if (const QSTUtilityCommand* command = QSTFindCommandByIndex(index))
        command->run(CommandContext(), 0);
}

QSTUtilityCommandContext QSTUtilityAppShell::CommandContext() {
    return {m_commands, m_window, m_connection, &m_document};
}

// Every row shows its record as the model holds it now; the model does not change.
void QSTUtilityAppShell::RefreshRowsFromModel() {
    IQSTUtilityEditorView* view = m_window ? m_window->GetEditorView() : nullptr;
    if (view == nullptr)
        return;
    m_settings.RefreshRows([view](const ControlRecord& record) { view->RefreshRow(record); });
}

// The message box runs a nested loop that drains events: a notice that comes while it is open
// waits for it. Handled inside, it would stack a second modal box over the first (the user
// answers one, the other keeps its hold on the window) and block the window while it connects.
void QSTUtilityAppShell::OnDeviceAttached() {
    if (m_attaching) {
        m_attachAgain = true;
        return;
    }
    m_attaching = true;
    ConnectAttachedDevice();
    m_attaching = false;
    // The controller just greeted is still there: the later notice has nothing to add.
    if (std::exchange(m_attachAgain, false) &&
        (m_connection == nullptr || !m_connection->IsDevicePresent()))
        PostSimple(kQSTAppEventDeviceAttached);
}

void QSTUtilityAppShell::ConnectAttachedDevice() {
    m_sleep(kAttachSettleMs);
    if (m_connection == nullptr)
        return;
    if (TvFailed(
            m_connection->Connect(m_connection->GetInPortName(), m_connection->GetOutPortName())) &&
        TvFailed(m_connection->ScanPorts()))
        return;
    if (m_window != nullptr && m_window->Exists())
        m_window->RebuildEditorView();
    if (m_window != nullptr) {
        if (!m_document.IsModified()) {
            ShowText(kConnected, Icon::kInformation, Buttons::kOk);
        } else if (ShowText(kConnectedUnsaved, Icon::kQuestion, Buttons::kYesNo) == Answer::kYes &&
                   m_commands != nullptr) {
            m_commands->Save();
        }
    }
    // A failed request leaves the rows as they are; the controller may still send a dump.
    (void)m_connection->RequestSettings();
    m_document.OnControllerAttached();
}

void QSTUtilityAppShell::OnSuspend() {
    if (m_connection == nullptr)
        return;
    if (m_connection->IsDevicePresent())
        PostSimple(kQSTAppEventDeviceRemoved);
    m_connection->Disconnect();
    m_connection->ReleaseMIDISystem();
}

void QSTUtilityAppShell::OnResume() {
    m_sleep(kResumeSettleMs);
    if (m_connection == nullptr)
        return;
    if (TvFailed(m_connection->Init(this))) {
        if (m_window != nullptr)
            ShowText(kResumeFailed, Icon::kError, Buttons::kOk);
        return;
    }
    PostSimple(kQSTAppEventDeviceAttached);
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
