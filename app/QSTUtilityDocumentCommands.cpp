#include "app/QSTUtilityDocumentCommands.h"

#include <algorithm>
#include <utility>

#include "app/IQSTUtilityAboutBox.h"
#include "app/IQSTUtilityDocumentHost.h"
#include "app/IQSTUtilityEditorView.h"
#include "app/IQSTUtilityMainWindow.h"
#include "app/IQSTUtilityPatchFileChooser.h"
#include "app/QSTUtilityAppEvents.h"
#include "app/QSTUtilityHelp.h"
#include "app/QSTUtilityPatchDocument.h"
#include "app/QSTUtilitySettingKeys.h"
#include "app/QSTUtilityTexts.h"
#include "device/IQSTUtilityControllerLink.h"
#include "device/QSTPatch.h"

namespace {

using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;
using Answer = IQSTUtilityMainWindow::Answer;

constexpr QSTUtilityText kSaveQuestion = QSTText("DIAL", "NEWP");
constexpr QSTUtilityText kUnwritten = QSTText("DIAL", "UNWR");

} // namespace

QSTUtilityDocumentCommands::QSTUtilityDocumentCommands(IQSTUtilityDocumentHost& shell,
                                                       IQSTUtilityMainWindow* window,
                                                       IQSTUtilityPatchFileChooser& files,
                                                       std::function<void()> preferences)
    : m_shell(shell), m_window(window), m_files(files), m_preferences(std::move(preferences)) {
    // A patch that came during a load is opened once the load is over.
    m_shell.Document().SetLoadFinishedHandler([this](TvStatus) {
        if (!m_waiting)
            PostDeferredOpens();
    });
}

QSTUtilityDocumentCommands::~QSTUtilityDocumentCommands() {
    m_shell.Document().SetLoadFinishedHandler({});
}

void QSTUtilityDocumentCommands::PostDeferredOpens() {
    for (const TvStringEx& path : std::exchange(m_deferredOpens, {}))
        m_shell.PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path));
}

void QSTUtilityDocumentCommands::ShowPreferences() {
    if (m_preferences)
        m_preferences();
}

QSTUtilityDocumentCommands::Choice QSTUtilityDocumentCommands::AskToSaveChanges() {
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
    m_shell.Document().SetPath(path);
    (void)m_shell.Document().SavePatch();
    return true;
}

bool QSTUtilityDocumentCommands::WaitForController() {
    if (m_waiting)
        return false;
    const IQSTUtilityControllerLink* link = m_shell.GetControllerLink();
    const QSTUtilityPatchDocument& document = m_shell.Document();
    const auto settled = [link, &document] {
        return !document.IsLoading() && (link == nullptr || !link->IsBusy());
    };
    if (settled() || m_window == nullptr)
        return true;
    m_waiting = true;
    const bool done = m_window->WaitUntil(settled, kWriteWaitMs);
    m_waiting = false;
    if (!m_shell.Document().IsLoading())
        PostDeferredOpens();
    const std::vector<std::uint8_t> unwritten = document.UnwrittenControls();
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
    if (index >= recent.GetCount())
        return;
    // The question is asked once, by the event's handler.
    const TvStringEx path = recent.GetAt(index);
    m_shell.PostEvent(TvAppEvent(kQSTAppEventOpenFile, 0, 0, 0, 0, 0, 0, 0, &path));
}

bool QSTUtilityDocumentCommands::OpenFileEvent(const TvStringEx& path) {
    if (m_waiting || m_shell.Document().IsLoading()) {
        m_deferredOpens.push_back(path);
        return true;
    }
    if (!WaitForController() || AskToSaveChanges() == Choice::kCancel)
        return false;
    if (!path.IsEmpty())
        (void)m_shell.Document().LoadPatch(path);
    return true;
}

// Nothing the user did is lost on the way out: the edits on their way reach the controller
// first.
bool QSTUtilityDocumentCommands::ConfirmClose() {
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
    const std::uint8_t shown = view->GetSelectedControl().value_or(controls.front());
    QSTUtilityChannelChoice initial;
    initial.channel = std::min<std::uint8_t>(m_shell.Document().GetRecord(shown).channel, 15);
    const std::optional<QSTUtilityChannelChoice> chosen = m_chooseChannel(initial);
    if (chosen)
        (void)m_shell.Document().SetChannelAndPort(controls, chosen->channel, chosen->selector);
}

void QSTUtilityDocumentCommands::LookForController() {
    m_shell.LookForController();
}

void QSTUtilityDocumentCommands::ToggleMIDIMonitor() {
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
