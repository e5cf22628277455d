/*
 * Runs the user's commands against the shell's patch document and asks before unsaved changes are
 * abandoned. New, Open, the open-file event and closing keep one order: WaitForController lets the
 * edits on their way finish, AskToSaveChanges puts its question, and then the command acts. The
 * window stays alive during the wait, so m_waiting turns away a second command that would wait,
 * and patches arriving meanwhile go to m_deferredOpens. Compare and Revert start a read of the
 * controller and finish in its callback.
 */
#include "app/QSTUtilityDocumentCommands.h"

#include <algorithm>
#include <utility>

#include "app/IQSTUtilityAboutBox.h"
#include "app/IQSTUtilityControllerDialogs.h"
#include "app/IQSTUtilityDocumentHost.h"
#include "app/IQSTUtilityEditorView.h"
#include "app/IQSTUtilityMainWindow.h"
#include "app/IQSTUtilityPatchFileChooser.h"
#include "app/QSTUtilityAppEvents.h"
#include "app/QSTUtilityHelp.h"
#include "app/QSTUtilityPatchBackups.h"
#include "app/QSTUtilityPatchDocument.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilitySettingsDifferences.h"
#include "app/QSTUtilityTexts.h"
#include "device/IQSTUtilityControllerLink.h"
#include "device/QSTPatch.h"

namespace {

using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;
using Answer = IQSTUtilityMainWindow::Answer;

constexpr QSTUtilityText kSaveQuestion = QSTText("DIAL", "NEWP");
constexpr QSTUtilityText kUnwritten = QSTText("DIAL", "UNWR");
constexpr QSTUtilityText kNoAnswer = QSTText("DIAL", "BKNA");
constexpr QSTUtilityText kSameSettings = QSTText("CMPR", "SAME");
constexpr QSTUtilityText kNoBackups = QSTText("BKUP", "NONE");

} // namespace

QSTUtilityDocumentCommands::QSTUtilityDocumentCommands(IQSTUtilityDocumentHost& shell,
                                                       IQSTUtilityMainWindow* window,
                                                       IQSTUtilityPatchFileChooser& files,
                                                       std::function<void()> preferences)
    : m_shell(shell), m_window(window), m_files(files), m_preferences(std::move(preferences)) {
    // A patch that came during a load is opened once the load is over.
    m_shell.Document().SetLoadFinishedHandler([this](TvStatus) {
        // During a wait the paths stay queued, and WaitForController posts them once its flag is
        // down. An event handled while the flag is still up would put its path straight back in
        // the queue.
        if (!m_waiting)
            PostDeferredOpens();
    });
}

QSTUtilityDocumentCommands::~QSTUtilityDocumentCommands() {
    // The handler holds this, and the document outlives the commands: left in place, it would be
    // called on a destroyed object after the next load.
    m_shell.Document().SetLoadFinishedHandler({});
}

void QSTUtilityDocumentCommands::PostDeferredOpens() {
    // The queue is emptied before the first post, so a path that is deferred again meanwhile lands
    // in the new list and not in the one being walked.
    for (const TvStringEx& path : std::exchange(m_deferredOpens, {}))
        m_shell.PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path));
}

void QSTUtilityDocumentCommands::ShowPreferences() {
    if (m_preferences)
        m_preferences();
}

QSTUtilityDocumentCommands::Choice QSTUtilityDocumentCommands::AskToSaveChanges() {
    // Without a window there is nobody to ask, so even a modified document lets the caller go on.
    if (!m_shell.Document().IsModified() || m_window == nullptr)
        return Choice::kContinue;
    const Answer answer =
        m_window->ShowMessage(kSaveQuestion.group, kSaveQuestion.entry, kSaveQuestion.text,
                              Icon::kQuestion, Buttons::kYesNoCancel);
    if (answer == Answer::kCancel)
        return Choice::kCancel;
    if (answer == Answer::kYes)
        (void)Save();
    return Choice::kContinue;
}

// The result says whether a save was attempted, not whether it worked: false comes only from a
// file chooser that gave no path.
bool QSTUtilityDocumentCommands::Save() {
    if (m_shell.Document().GetPath().IsEmpty())
        return SaveAs();
    // A failure has shown its message; the document stays modified.
    (void)m_shell.Document().SavePatch();
    return true;
}

bool QSTUtilityDocumentCommands::SaveAs() {
    TvStringEx path;
    if (!m_files.ChoosePatchToSave(m_shell.Document().GetPath(), path))
        return false;
    // The path is set first because SavePatch takes no path of its own and writes to the
    // document's.
    m_shell.Document().SetPath(path);
    (void)m_shell.Document().SavePatch();
    return true;
}

bool QSTUtilityDocumentCommands::WaitForController() {
    // The window handles events during a wait, so a second command can get here before the first
    // has finished. False makes it give up instead of nesting another wait.
    if (m_waiting)
        return false;
    const IQSTUtilityControllerLink* link = m_shell.GetControllerLink();
    const QSTUtilityPatchDocument& document = m_shell.Document();
    // Evaluated again and again during the wait, so it reads the live state through the captured
    // pointers. No link counts as idle; a load under way still holds things up.
    const auto settled = [link, &document] {
        return !document.IsLoading() && (link == nullptr || !link->IsBusy());
    };
    // Without a window nothing can run the wait, so the caller goes on at once even when edits are
    // still pending.
    if (settled() || m_window == nullptr)
        return true;
    m_waiting = true;
    const bool done = m_window->WaitUntil(settled, kWriteWaitMs);
    m_waiting = false;
    // If the wait ran out while a load was still going, the queue is left to the load-finished
    // handler, which now finds m_waiting false.
    if (!m_shell.Document().IsLoading())
        PostDeferredOpens();
    const std::vector<std::uint8_t> unwritten = document.UnwrittenControls();
    // A timeout is reported only when edits remain: if just a load was slow, nothing is said. With
    // controls 3 and 7 still unwritten after 8000 ms, the message names these two, and the result
    // is true all the same, so the command goes on.
    if (!done && !unwritten.empty()) {
        QSTUtilityDocumentMessage message;
        message.group = kUnwritten.group;
        message.entry = kUnwritten.entry;
        message.defaultText = kUnwritten.text;
        message.status = kTvErrTimeout;
        message.controls = unwritten;
        m_shell.Document().ShowMessage(message);
    }
    return true;
}

void QSTUtilityDocumentCommands::Open() {
    if (!WaitForController() || AskToSaveChanges() == Choice::kCancel)
        return;
    TvStringEx path;
    // The file is chosen after the question, so cancelling either one leaves the current document
    // in place.
    if (m_files.ChoosePatchToOpen(path))
        (void)m_shell.Document().LoadPatch(path);
}

void QSTUtilityDocumentCommands::New() {
    if (!WaitForController() || AskToSaveChanges() == Choice::kCancel)
        return;
    m_shell.Document().MakeUntitled();
}

void QSTUtilityDocumentCommands::OpenRecent(std::uint32_t index) {
    const TvArray<TvStringEx>& recent = m_shell.Document().GetRecentPatches();
    // An index past the end of the list, or any index into an empty one, is ignored.
    if (index >= recent.GetCount())
        return;
    // The question is asked once, by the event's handler.
    const TvStringEx path = recent.GetAt(index);
    m_shell.PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path));
}

bool QSTUtilityDocumentCommands::OpenFileEvent(const TvStringEx& path) {
    // True here means that the path was taken over, not that it is open yet. If patches A and B
    // are posted together and A is still loading when B's event arrives, B goes back in the queue
    // and is posted again when A's load ends.
    if (m_waiting || m_shell.Document().IsLoading()) {
        m_deferredOpens.push_back(path);
        return true;
    }
    if (!WaitForController() || AskToSaveChanges() == Choice::kCancel)
        return false;
    // An empty path still goes through the wait and the question, but loads nothing and counts as
    // handled.
    if (!path.IsEmpty())
        (void)m_shell.Document().LoadPatch(path);
    return true;
}

// Nothing the user did is lost on the way out: the edits on their way reach the controller
// first.
bool QSTUtilityDocumentCommands::ConfirmClose() {
    // The wait has to come first: false from it, while another command is waiting, refuses the
    // close without asking anything.
    return WaitForController() && AskToSaveChanges() == Choice::kContinue;
}

void QSTUtilityDocumentCommands::Undo() {
    // A refused write has shown its message.
    (void)m_shell.Document().Undo();
}

void QSTUtilityDocumentCommands::Redo() {
    (void)m_shell.Document().Redo();
}

IQSTUtilityEditorView* QSTUtilityDocumentCommands::CopyPasteView() const {
    IQSTUtilityEditorView* view = m_window != nullptr ? m_window->GetEditorView() : nullptr;
    // Null while a text field is being edited, so that copy and paste then leave the selected
    // control alone. Both callers treat null like having no selection.
    return view != nullptr && !view->IsEditingText() ? view : nullptr;
}

void QSTUtilityDocumentCommands::CopyControl() {
    const IQSTUtilityEditorView* view = CopyPasteView();
    if (const std::optional<std::uint8_t> control =
            view ? view->GetSelectedControl() : std::nullopt)
        m_shell.Document().CopyControl(*control);
}

void QSTUtilityDocumentCommands::PasteControl() {
    const IQSTUtilityEditorView* view = CopyPasteView();
    // A refusal has shown its message; the write goes on without the window.
    if (const std::optional<std::uint8_t> control =
            view ? view->GetSelectedControl() : std::nullopt)
        (void)m_shell.Document().PasteControl(*control);
}

void QSTUtilityDocumentCommands::SetChannelForAll() {
    IQSTUtilityEditorView* view = m_window != nullptr ? m_window->GetEditorView() : nullptr;
    if (view == nullptr || !m_chooseChannel || m_shell.Document().IsLoading())
        return;
    const std::vector<std::uint8_t> controls = view->GetControls();
    if (controls.empty())
        return;
    // With no row selected the chooser starts from the first control, which exists because an
    // empty list has returned above.
    const std::uint8_t shown = view->GetSelectedControl().value_or(controls.front());
    QSTUtilityChannelChoice initial;
    // Keeps the starting channel within 0 to 15: a stored 5 stays 5, a stored 127 becomes 15. The
    // selector keeps the default of QSTUtilityChannelChoice.
    initial.channel = std::min<std::uint8_t>(m_shell.Document().GetRecord(shown).channel, 15);
    const std::optional<QSTUtilityChannelChoice> chosen = m_chooseChannel(initial);
    if (chosen)
        (void)m_shell.Document().SetChannelAndPort(controls, chosen->channel, chosen->selector);
}

void QSTUtilityDocumentCommands::LookForController() {
    m_shell.LookForController();
}

void QSTUtilityDocumentCommands::ToggleMIDIMonitor() {
    // The new state is worked out once, so what is shown and what is stored agree. Without
    // settings the monitor still toggles, but the state is not stored.
    const bool shown = !m_shell.IsMIDIMonitorShown();
    m_shell.ShowMIDIMonitor(shown);
    if (m_settings != nullptr)
        (void)QSTWriteSetting(*m_settings, kQSTSettingMIDIMonitor, shown);
}

bool QSTUtilityDocumentCommands::IsMIDIMonitorShown() const {
    return m_shell.IsMIDIMonitorShown();
}

void QSTUtilityDocumentCommands::ShowAbout() {
    if (m_about == nullptr)
        return;
    const _TvMIDI_DEVICE device = m_shell.Document().GetConnectedDevice();
    m_about->ShowAboutBox(QSTPatch::ProgramVersion(), device.identity, device.version);
}

void QSTUtilityDocumentCommands::OpenHelp() {
    (void)QSTUtilityOpenHelp(m_window);
}

void QSTUtilityDocumentCommands::OpenSupportPage() {
    if (m_settings != nullptr)
        (void)QSTUtilityOpenSupportPage(*m_settings, m_window);
}

// ---- The editor beside the controller ----

void QSTUtilityDocumentCommands::Tell(const QSTUtilityText& text, Icon icon) {
    if (m_window != nullptr)
        (void)m_window->ShowMessage(text.group, text.entry, text.text, icon, Buttons::kOk);
}

// Without a controller, or while a load waits, the items are greyed: nothing to say then.
void QSTUtilityDocumentCommands::CompareWithController() {
    // An edit still on its way would otherwise turn up as a difference the user never meant to
    // see.
    if (!WaitForController())
        return;
    (void)m_shell.Document().ReadController([this](TvStatus status,
                                                   const ControllerSettings& editor,
                                                   const ControllerSettings& controller) {
        OnComparedWithController(status, editor, controller);
    });
}

void QSTUtilityDocumentCommands::OnComparedWithController(TvStatus status,
                                                          const ControllerSettings& editor,
                                                          const ControllerSettings& controller) {
    if (TvFailed(status)) {
        Tell(kNoAnswer, Icon::kError);
        return;
    }
    // Fetched when the answer arrives, not when the command began, and it may be null by then.
    const IQSTUtilityControllerLink* link = m_shell.GetControllerLink();
    const auto model = static_cast<ControllerModel>(link != nullptr ? link->GetModel() : 2);
    const std::vector<QSTUtilitySettingsDifference> differences =
        QSTUtilitySettingsDifferences(model, editor, controller);
    if (differences.empty()) {
        Tell(kSameSettings, Icon::kInformation);
        return;
    }
    if (m_controllerDialogs == nullptr)
        return;
    // Just the differing controls are collected, so either choice leaves the ones that already
    // agree untouched.
    std::vector<std::uint8_t> controls;
    for (const QSTUtilitySettingsDifference& difference : differences)
        controls.push_back(difference.control);
    switch (m_controllerDialogs->AskAboutDifferences(differences)) {
    case IQSTUtilityControllerDialogs::CompareChoice::kSendEditor:
        m_shell.Document().SendControls(controls);
        break;
    case IQSTUtilityControllerDialogs::CompareChoice::kTakeController:
        // Takes the records from the answer that was compared, so the user gets the values the
        // dialog listed.
        m_shell.Document().TakeControllerRecords(controller, controls);
        break;
    case IQSTUtilityControllerDialogs::CompareChoice::kCancel:
        break;
    }
}

// Every slot, the ones the model lacks too: the editor then holds what the controller holds.
void QSTUtilityDocumentCommands::RevertToController() {
    if (!WaitForController())
        return;
    (void)m_shell.Document().ReadController(
        [this](TvStatus status, const ControllerSettings&, const ControllerSettings& controller) {
            if (TvFailed(status)) {
                Tell(kNoAnswer, Icon::kError);
                return;
            }
            std::vector<std::uint8_t> all;
            // The counter is a uint8_t, so kControllerSettingsCount must stay at 255 or below: at
            // 256 it would wrap to 0 and the loop would not end.
            for (std::uint8_t control = 0; control < kControllerSettingsCount; ++control)
                all.push_back(control);
            m_shell.Document().TakeControllerRecords(controller, all);
        });
}

void QSTUtilityDocumentCommands::RestoreBackup() {
    const QSTUtilityPatchBackups* backups = m_shell.Document().GetBackups();
    std::vector<TvStringEx> list = backups != nullptr ? backups->List() : std::vector<TvStringEx>();
    std::reverse(list.begin(), list.end());
    // No backup store and an empty one look the same here and give the same message.
    if (list.empty()) {
        Tell(kNoBackups, Icon::kInformation);
        return;
    }
    // The dialogs are checked first, so the user is not kept waiting or asked about changes when
    // no list can be offered.
    if (m_controllerDialogs == nullptr || !WaitForController() ||
        AskToSaveChanges() == Choice::kCancel)
        return;
    TvStringEx chosen;
    if (m_controllerDialogs->ChooseBackup(list, chosen))
        (void)m_shell.Document().LoadPatch(chosen, true);
}
