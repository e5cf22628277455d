#pragma once
// The document commands over the shell's patch document: the unsaved-changes question before
// anything that abandons changes, New, Open, Open Recent, Save, Save As and the open-file
// event (a patch named at start-up, handed over or dropped), Undo and Redo, and the About box,
// help, the support page and the preferences through what start-up plugs in.
// User-interface thread only.
#include <functional>
#include <optional>
#include <vector>

#include "app/IQSTUtilityCommands.h"
#include "app/IQSTUtilityMainWindow.h"
#include "app/QSTUtilityChannelChoice.h"
#include "app/QSTUtilityTexts.h"
#include "device/ControlRecord.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class IQSTUtilityAboutBox;
class IQSTUtilityControllerDialogs;
class IQSTUtilityMainWindow;
class IQSTUtilityPatchFileChooser;
class IQSTUtilityDocumentHost;
class IQSTUtilityEditorView;
class TvPrefStorage;

class QSTUtilityDocumentCommands final : public IQSTUtilityCommands {
public:
    enum class Choice { kContinue, kCancel };
    // Asks for the channel and port of every control, starting from `initial`; nothing when
    // the user cancelled.
    using ChannelChooser =
        std::function<std::optional<QSTUtilityChannelChoice>(const QSTUtilityChannelChoice&)>;
    // How long Exit, New, Open and a patch handed over or dropped wait for the edits still on
    // their way to the controller (a refused write alone is tried for about five seconds).
    static constexpr std::uint32_t kWriteWaitMs = 8000;

    // All must outlive the commands; window may be null (no question is asked then).
    // preferences shows the preferences dialog (empty: Preferences does nothing).
    QSTUtilityDocumentCommands(IQSTUtilityDocumentHost& shell, IQSTUtilityMainWindow* window,
                               IQSTUtilityPatchFileChooser& files,
                               std::function<void()> preferences = {});
    ~QSTUtilityDocumentCommands() override;
    QSTUtilityDocumentCommands(const QSTUtilityDocumentCommands&) = delete;
    QSTUtilityDocumentCommands& operator=(const QSTUtilityDocumentCommands&) = delete;

    // Each may be null or empty: its command then does nothing. All must outlive the commands.
    void SetAboutBox(IQSTUtilityAboutBox* about) { m_about = about; }
    void SetSettings(TvPrefStorage* settings) { m_settings = settings; }
    void SetChannelChooser(ChannelChooser chooser) { m_chooseChannel = std::move(chooser); }
    // Compare with Controller's dialog and Restore Backup's list.
    void SetControllerDialogs(IQSTUtilityControllerDialogs* dialogs) {
        m_controllerDialogs = dialogs;
    }

    // Modified: 'DIAL'/'NEWP' (Yes, No, Cancel); Yes saves, and whatever came of that the
    // caller goes on.
    Choice AskToSaveChanges();

    void ShowAbout() override;
    bool Save() override;
    bool SaveAs() override;
    void Open() override;
    void New() override;
    void OpenSupportPage() override;
    void OpenHelp() override;
    void ShowPreferences() override;
    void Undo() override;
    void Redo() override;
    // The selected row's settings, copied and pasted through the document; the channel and port
    // of every row, chosen in the chooser (it starts from the selected row's channel).
    void CopyControl() override;
    void PasteControl() override;
    void SetChannelForAll() override;
    void LookForController() override;
    void ToggleMIDIMonitor() override;
    bool IsMIDIMonitorShown() const override;
    // Each waits for the edits on their way first; the controller's answer comes later (the
    // window goes on meanwhile), and then the differences are shown or taken.
    void CompareWithController() override;
    void RevertToController() override;
    // Offers the backups newest first (or says there are none) and loads the one chosen, after
    // the unsaved-changes question, as an untitled document.
    void RestoreBackup() override;
    void OpenRecent(std::uint32_t index) override;
    bool OpenFileEvent(const TvStringEx& path) override;
    bool ConfirmClose() override;

    // Waits (the window stays responsive) until the controller has every edit and no load is
    // under way, at most kWriteWaitMs; then names what it did not take ('DIAL'/'UNWR'). False
    // while another command is waiting already.
    bool WaitForController();

private:
    void PostDeferredOpens();
    // The editor view when it takes copy and paste now (no text field is being edited).
    IQSTUtilityEditorView* CopyPasteView() const;
    void OnComparedWithController(TvStatus status, const ControllerSettings& editor,
                                  const ControllerSettings& controller);
    // A box with one of the texts of app/QSTUtilityTexts.h and an OK button.
    void Tell(const QSTUtilityText& text, IQSTUtilityMainWindow::Icon icon);

    IQSTUtilityDocumentHost& m_shell;
    IQSTUtilityMainWindow* m_window;
    IQSTUtilityPatchFileChooser& m_files;
    IQSTUtilityAboutBox* m_about = nullptr;
    IQSTUtilityControllerDialogs* m_controllerDialogs = nullptr;
    TvPrefStorage* m_settings = nullptr;
    std::function<void()> m_preferences;
    ChannelChooser m_chooseChannel;
    bool m_waiting = false;
    // Patches handed over or dropped while a command waited: opened after it, in their order.
    std::vector<TvStringEx> m_deferredOpens;
};
