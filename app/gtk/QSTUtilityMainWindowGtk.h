#pragma once
// The program's main window on GTK: a GtkWindow that is not resizable, sized to the editor view
// drawn in it by the toolkit, titled by the document, with a line below the editor for a
// problem the user can act on. Its close box asks the shell (unsaved changes) and its end ends
// the main loop. Its message boxes are the dialog layer's (app/QSTUtilityMessageBox.h), owned by
// it. User-interface thread only.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "app/IQSTUtilityProgramWindow.h"
#include "app/editor/QSTUtilityEditorFrame.h"

class IQSTUtilityWindowMessages;
class QSTUtilityMenuBarGtk;
class QSTUtilityPortWakeUp;

class QSTUtilityMainWindowGtk final : public IQSTUtilityProgramWindow {
public:
    // Creates the window, hidden. The shell must outlive it.
    QSTUtilityMainWindowGtk(IQSTUtilityWindowMessages& shell,
                            QSTUtilityEditorFrame::ViewFactory factory);
    // Destroys the window when it still exists.
    ~QSTUtilityMainWindowGtk() override;
    QSTUtilityMainWindowGtk(const QSTUtilityMainWindowGtk&) = delete;
    QSTUtilityMainWindowGtk& operator=(const QSTUtilityMainWindowGtk&) = delete;

    // Null once the window is gone.
    GtkWindow* GetWindow() const { return m_window; }
    QSTUtilityEditorFrame& GetFrame() { return m_frame; }
    // Null until the editor is attached.
    QSTUtilityMenuBarGtk* GetMenuBar() const { return m_menuBar.get(); }
    // The status line's texts now (tests).
    std::string GetConnectionText() const;
    std::string GetActivityText() const;
    // Shows the window and brings it to the front.
    void Present();
    // Destroys the window, which ends the main loop; an open message box closes first with the
    // answer that changes nothing, as its Escape key would.
    void Destroy();

    // IQSTUtilityMainWindow
    bool Exists() const override { return m_window != nullptr; }
    IQSTUtilityEditorView* GetEditorView() override { return m_frame.GetEditorView(); }
    void RebuildEditorView() override;
    Answer ShowMessage(std::uint32_t group, std::uint32_t entry, const char* defaultText, Icon icon,
                       Buttons buttons) override;
    void RequestClose() override;
    void ShowStatus(const TvStringEx& connection, const TvStringEx& activity) override;
    // A main loop of its own until done() or the timeout; a look every 20 ms.
    bool WaitUntil(const std::function<bool()>& done, std::uint32_t timeoutMs) override;

    // IQSTUtilityDocumentView
    void ShowDocumentMessage(const QSTUtilityDocumentMessage& message) override;
    bool AskToGoOn(const QSTUtilityDocumentMessage& problem, std::uint32_t questionEntry,
                   const char* questionText) override;
    void RefreshRow(const ControlRecord& record) override;
    void ShowTitle(const TvStringEx& title) override;
    void SetEditingEnabled(bool enabled) override;

    // IQSTUtilityProgramWindow: the menu bar (in the texts of the string files, read by now)
    // above the editor.
    bool AttachEditor() override;
    void ShowProblemLine(const TvStringEx& text) override;

    // The message box itself; the text is shown as it stands.
    Answer ShowMessageText(const TvStringEx& text, Icon icon, Buttons buttons);

private:
    static gboolean OnDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void OnDestroy(GtkWidget* widget, gpointer self);

    IQSTUtilityWindowMessages& m_shell;
    QSTUtilityEditorFrame m_frame;
    GtkWindow* m_window = nullptr;
    GtkWidget* m_box = nullptr;
    GtkWidget* m_problemLine = nullptr;
    // The status line: the connection on the left, what is under way on the right.
    GtkWidget* m_statusLine = nullptr;
    GtkWidget* m_connectionLabel = nullptr;
    GtkWidget* m_activityLabel = nullptr;
    std::unique_ptr<QSTUtilityMenuBarGtk> m_menuBar;
    std::unique_ptr<QSTUtilityPortWakeUp> m_wakeUp;
};
