#include "app/gtk/QSTUtilityMainWindowGtk.h"

#include <chrono>
#include <string>

#include "app/IQSTUtilityEditorView.h"
#include "app/IQSTUtilityWindowMessages.h"
#include "app/QSTUtilityDocumentMessageText.h"
#include "app/QSTUtilityMessageBox.h"
#include "app/QSTUtilityPatchDocument.h"
#include "app/QSTUtilityPortWakeUp.h"
#include "app/QSTUtilityTexts.h"
#include "app/gtk/QSTUtilityMenuBarGtk.h"
#include "app/gtk/QSTUtilityShowMainWindowGtk.h"
#include "support/TvFileSystem.h"
#include "support/TvStringManager.h"
#include "support/gtk/TvLabelWidthGtk.h"
#include "xg/XGPostLink.h"
#include "xg/XGRootWidget.h"

namespace {

using Icon = IQSTUtilityMainWindow::Icon;
using Buttons = IQSTUtilityMainWindow::Buttons;
using Answer = IQSTUtilityMainWindow::Answer;

// The problem line says why and what to do in a sentence or two.
constexpr int kProblemLineMaxLines = 3;

// Amber on the editor's dark grey, so the line reads as part of the editor, not of the theme.
void StyleProblemLine(GtkWidget* label) {
    static GtkCssProvider* css = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(provider,
                                        "label.qst-problem-line { color: #f2c14e; "
                                        "background-color: #202124; padding: 5px 9px; }",
                                        -1, nullptr);
        return provider;
    }();
    GtkStyleContext* style = gtk_widget_get_style_context(label);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(style, "qst-problem-line");
}

// The icon theme is read only for the window's icon: after the first frame, not before it. The
// installation's own icons come first (a build tree's share folder included).
gboolean SetIcon(gpointer window) {
    TvStringEx data;
    if (TvSucceeded(TvFileSystem::Get().GetSystemFolder(TvFileSystem::kApplicationDataFolder,
                                                        TvFileSystem::kAllUsers, data)))
        gtk_icon_theme_prepend_search_path(gtk_icon_theme_get_default(),
                                           TvFileSystem::Get().JoinPath(data, "icons").CStr());
    gtk_window_set_icon_name(GTK_WINDOW(window), "qst-control");
    g_object_unref(window);
    return G_SOURCE_REMOVE;
}

// On the editor's dark grey, as part of the editor (its labels are grey and small: they tell,
// they do not call for attention).
void StyleStatusLine(GtkWidget* line) {
    static GtkCssProvider* css = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            provider, "box.qst-status-line { background-color: #202124; }", -1, nullptr);
        return provider;
    }();
    GtkStyleContext* style = gtk_widget_get_style_context(line);
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(style, "qst-status-line");
}

// One line, cut with an ellipsis: the editor sets the window's width, never a text. A label
// that takes what is left asks for the width of a few letters only.
GtkWidget* NewStatusLabel(float xalign, bool takesTheRest) {
    GtkWidget* label = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(label), xalign);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_width_chars(GTK_LABEL(label), 4);
    if (takesTheRest)
        gtk_label_set_max_width_chars(GTK_LABEL(label), 4);
    gtk_widget_set_can_focus(label, FALSE);
    static GtkCssProvider* css = [] {
        GtkCssProvider* provider = gtk_css_provider_new();
        gtk_css_provider_load_from_data(
            provider, "label { color: #c7c7c9; font-size: 9pt; padding: 3px 9px; }", -1, nullptr);
        return provider;
    }();
    gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return label;
}

// The port's user message after a pause: the shell's next frame of row refreshes.
class DelayedPortWakeUp final : public QSTUtilityPortWakeUp {
public:
    using QSTUtilityPortWakeUp::QSTUtilityPortWakeUp;
    void WakeUpAfter(std::uint32_t ms) override {
        if (!GetLink())
            return;
        g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &Fire,
                           new std::shared_ptr<XGPostLink>(GetLink()), &Free);
    }

private:
    static gboolean Fire(gpointer data) {
        (void)(*static_cast<std::shared_ptr<XGPostLink>*>(data))
            ->Post(IQSTUtilityWindowMessages::kMsgEventsWaiting, 0);
        return G_SOURCE_REMOVE;
    }
    static void Free(gpointer data) { delete static_cast<std::shared_ptr<XGPostLink>*>(data); }
};

gboolean OnFirstDraw(GtkWidget* window, cairo_t*, gpointer) {
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(OnFirstDraw), nullptr);
    g_idle_add_full(G_PRIORITY_LOW, SetIcon, g_object_ref(window), nullptr);
    return FALSE;
}

} // namespace

QSTUtilityMainWindowGtk::QSTUtilityMainWindowGtk(IQSTUtilityWindowMessages& shell,
                                                 QSTUtilityEditorFrame::ViewFactory factory)
    : m_shell(shell), m_frame(shell, std::move(factory)) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, QSTGetText(QSTText("APP_", "TITL")).CStr());
    gtk_window_set_resizable(m_window, FALSE);
    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDeleteEvent), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(OnDestroy), this);
    g_signal_connect_after(m_window, "draw", G_CALLBACK(OnFirstDraw), nullptr);
}

QSTUtilityMainWindowGtk::~QSTUtilityMainWindowGtk() {
    Destroy();
    m_shell.SetWakeUp(nullptr);
}

void QSTUtilityMainWindowGtk::Present() {
    if (m_window == nullptr)
        return;
    gtk_widget_show_all(m_box);
    if (m_problemLine != nullptr && *gtk_label_get_text(GTK_LABEL(m_problemLine)) == '\0')
        gtk_widget_hide(m_problemLine);
    gtk_window_present(m_window);
}

void QSTUtilityMainWindowGtk::Destroy() {
    // Its open message boxes go with it, each answered as its Escape key would; each ends its
    // own loop once this returns to it.
    if (m_window != nullptr)
        gtk_widget_destroy(GTK_WIDGET(m_window));
}

bool QSTUtilityMainWindowGtk::AttachEditor() {
    if (m_window == nullptr)
        return false;
    // Before the toolkit attaches: the port puts the editor below what the box holds.
    if (!m_menuBar) {
        m_menuBar = std::make_unique<QSTUtilityMenuBarGtk>(m_shell);
        gtk_box_pack_start(GTK_BOX(m_box), m_menuBar->GetWidget(), FALSE, FALSE, 0);
    }
    if (!m_frame.Attach(m_window))
        return false;
    m_wakeUp = std::make_unique<DelayedPortWakeUp>(*m_frame.GetRoot()->GetWindowPort());
    m_shell.SetWakeUp(m_wakeUp.get());
    // Below the drawing area, which the port has just packed into the box.
    m_problemLine = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(m_problemLine), TRUE);
    gtk_label_set_xalign(GTK_LABEL(m_problemLine), 0.0f);
    gtk_widget_set_can_focus(m_problemLine, FALSE);
    // A wrapping label that asks for the width of a few words only: the editor sets the
    // window's width, and the line wraps within it.
    gtk_label_set_width_chars(GTK_LABEL(m_problemLine), 10);
    gtk_label_set_max_width_chars(GTK_LABEL(m_problemLine), 10);
    TvBoundLabelWidthGtk(GTK_LABEL(m_problemLine));
    // Nor may it make the window taller than the screen.
    gtk_label_set_lines(GTK_LABEL(m_problemLine), kProblemLineMaxLines);
    gtk_label_set_ellipsize(GTK_LABEL(m_problemLine), PANGO_ELLIPSIZE_END);
    StyleProblemLine(m_problemLine);
    // The status line at the very bottom, the problem line above it.
    m_statusLine = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    StyleStatusLine(m_statusLine);
    m_connectionLabel = NewStatusLabel(0.0f, true);
    m_activityLabel = NewStatusLabel(1.0f, false);
    gtk_box_pack_start(GTK_BOX(m_statusLine), m_connectionLabel, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(m_statusLine), m_activityLabel, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(m_box), m_statusLine, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(m_box), m_problemLine, FALSE, FALSE, 0);
    return true;
}

void QSTUtilityMainWindowGtk::ShowStatus(const TvStringEx& connection, const TvStringEx& activity) {
    if (m_connectionLabel == nullptr)
        return;
    gtk_label_set_text(GTK_LABEL(m_connectionLabel), connection.CStr());
    gtk_label_set_text(GTK_LABEL(m_activityLabel), activity.CStr());
    // The whole text shows on hovering when the line cuts it.
    gtk_widget_set_tooltip_text(
        m_statusLine,
        activity.IsEmpty()
            ? connection.CStr()
            : (std::string(connection.View()) + " \u2014 " + std::string(activity.View())).c_str());
}

std::string QSTUtilityMainWindowGtk::GetConnectionText() const {
    return m_connectionLabel ? gtk_label_get_text(GTK_LABEL(m_connectionLabel)) : "";
}

std::string QSTUtilityMainWindowGtk::GetActivityText() const {
    return m_activityLabel ? gtk_label_get_text(GTK_LABEL(m_activityLabel)) : "";
}

bool QSTUtilityMainWindowGtk::WaitUntil(const std::function<bool()>& done,
                                        std::uint32_t timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The loop blocks only until the next event; this one comes every 20 ms.
    const guint look = g_timeout_add(
        20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && m_window != nullptr && std::chrono::steady_clock::now() < end)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(look);
    return done();
}

void QSTUtilityMainWindowGtk::SetEditingEnabled(bool enabled) {
    if (m_box == nullptr || m_window == nullptr)
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(m_box));
    for (GList* item = children; item; item = item->next) {
        GtkWidget* child = GTK_WIDGET(item->data);
        if (!GTK_IS_OVERLAY(child))
            continue;
        gtk_widget_set_sensitive(child, enabled);
        // The keyboard goes back to the editor, as it was before.
        if (enabled && gtk_window_get_focus(m_window) == nullptr)
            (void)gtk_widget_child_focus(child, GTK_DIR_TAB_FORWARD);
    }
    g_list_free(children);
}

void QSTUtilityMainWindowGtk::ShowProblemLine(const TvStringEx& text) {
    if (m_problemLine == nullptr)
        return;
    gtk_label_set_text(GTK_LABEL(m_problemLine), text.CStr());
    gtk_widget_set_visible(m_problemLine, !text.IsEmpty());
}

void QSTUtilityMainWindowGtk::RebuildEditorView() {
    m_frame.Rebuild();
    QSTUtilityKeepMainWindowOnScreen(m_window);
}

IQSTUtilityMainWindow::Answer QSTUtilityMainWindowGtk::ShowMessage(std::uint32_t group,
                                                                   std::uint32_t entry,
                                                                   const char* defaultText,
                                                                   Icon icon, Buttons buttons) {
    return ShowMessageText(TvGetString(group, entry, defaultText), icon, buttons);
}

IQSTUtilityMainWindow::Answer QSTUtilityMainWindowGtk::ShowMessageText(const TvStringEx& text,
                                                                       Icon icon, Buttons buttons) {
    // After a stop nothing more is asked: the program is on its way out.
    if (m_window == nullptr)
        return QSTUtilityEscapeAnswer(buttons);
    return QSTUtilityShowMessage(m_window, QSTUtilityMessage(text, icon, buttons));
}

void QSTUtilityMainWindowGtk::RequestClose() {
    if (m_window != nullptr)
        gtk_window_close(m_window);
}

void QSTUtilityMainWindowGtk::ShowDocumentMessage(const QSTUtilityDocumentMessage& message) {
    ShowMessageText(QSTUtilityDocumentMessageText(message), Icon::kError, Buttons::kOk);
}

bool QSTUtilityMainWindowGtk::AskToGoOn(const QSTUtilityDocumentMessage& problem,
                                        std::uint32_t questionEntry, const char* questionText) {
    if (m_window == nullptr)
        return false; // stopped: nothing more is asked
    QSTUtilityMessage question(QSTUtilityDocumentMessageText(problem), Icon::kWarning,
                               Buttons::kYesNo);
    question.detail =
        TvGetString(QSTUtilityPatchDocument::kGroupDialogs, questionEntry, questionText);
    // Going on loses the controller's settings for good: only a deliberate Yes does it.
    question.noIsDefault = true;
    return QSTUtilityShowMessage(m_window, question) == Answer::kYes;
}

void QSTUtilityMainWindowGtk::RefreshRow(const ControlRecord& record) {
    if (IQSTUtilityEditorView* view = m_frame.GetEditorView())
        view->RefreshRow(record);
}

void QSTUtilityMainWindowGtk::ShowTitle(const TvStringEx& title) {
    if (m_window != nullptr)
        gtk_window_set_title(m_window, title.CStr());
}

gboolean QSTUtilityMainWindowGtk::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<QSTUtilityMainWindowGtk*>(self);
    // TRUE keeps the window: the user cancelled the unsaved-changes question.
    return window->m_shell.OnCloseRequest() ? FALSE : TRUE;
}

void QSTUtilityMainWindowGtk::OnDestroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<QSTUtilityMainWindowGtk*>(self);
    window->m_window = nullptr;
    window->m_problemLine = nullptr;
    window->m_statusLine = nullptr;
    window->m_connectionLabel = nullptr;
    window->m_activityLabel = nullptr;
    window->m_frame.OnWindowDestroyed();
    if (gtk_main_level() > 0)
        gtk_main_quit();
}
