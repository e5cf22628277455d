/*
 * Shows an assertion report in a modal GTK dialog and turns the button pressed into the caller's
 * choice. Present declines on a foreign thread or without a display; otherwise it builds the
 * dialog, waits in gtk_dialog_run, destroys the dialog and maps the response. The presenter
 * records its thread when constructed, so the first call of TvAssertionInstallGtk settles which
 * thread may show dialogs.
 */
#include "support/gtk/TvAssertionPresenterGtk.h"

#include <string>

#include <gtk/gtk.h>

namespace {

// Positive, because GTK's predefined responses, such as the one for a closed dialog, are negative
// and so cannot be mistaken for a button.
enum : gint { kResponseAbort = 1, kResponseRetry = 2, kResponseIgnore = 3 };

// The report pads its fields for a fixed-width box; the dialog shows them without the blanks.
std::string WithoutTrailingBlanks(const char* report) {
    std::string text;
    std::string line;
    for (const char* p = report; *p != '\0'; ++p) {
        if (*p == '\n') {
            // For "ab  " the last non-blank is at 1, so erase(2) leaves "ab". In a blank line the
            // search gives npos, and npos + 1 wraps to 0, which erases everything.
            text += line.erase(line.find_last_not_of(' ') + 1) + '\n';
            line.clear();
        } else {
            line += *p;
        }
    }
    return text + line.erase(line.find_last_not_of(' ') + 1);
}

GtkWindow* ActiveWindow() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* active = nullptr;
    for (GList* item = toplevels; item != nullptr && active == nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (gtk_window_is_active(window))
            active = window;
    }
    // The list belongs to the caller but the windows in it do not, so only the list is freed.
    g_list_free(toplevels);
    return active;
}

// The report can be selected and copied into a message to a maintainer.
void MakeTextSelectable(GtkWidget* dialog) {
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* item = children; item != nullptr; item = item->next) {
        if (GTK_IS_LABEL(item->data))
            gtk_label_set_selectable(GTK_LABEL(item->data), TRUE);
    }
    g_list_free(children);
}

GtkWidget* NewDialog(const char* title, const char* report, bool abortRetryIgnore) {
    // Title and report pass through "%s" because an asserted expression may hold percent signs,
    // which would otherwise be read as format directives.
    GtkWidget* dialog =
        gtk_message_dialog_new(ActiveWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                               abortRetryIgnore ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s", title);
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             WithoutTrailingBlanks(report).c_str());
    MakeTextSelectable(dialog);
    if (abortRetryIgnore) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Abort", kResponseAbort, "_Retry",
                               kResponseRetry, "_Ignore", kResponseIgnore, nullptr);
        // Return must not end the program (and lose unsaved settings) by accident.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), kResponseIgnore);
    } else {
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    }
    return dialog;
}

ITvAssertionPresenter::Choice ChoiceOf(gint response, bool abortRetryIgnore) {
    if (!abortRetryIgnore)
        return ITvAssertionPresenter::kOK;
    switch (response) {
    case kResponseAbort:
        return ITvAssertionPresenter::kAbort;
    case kResponseRetry:
        return ITvAssertionPresenter::kRetry;
    default: // Ignore, or the dialog closed without a choice
        return ITvAssertionPresenter::kIgnore;
    }
}

} // namespace

ITvAssertionPresenter::Choice
TvAssertionPresenterGtk::Present(const char* title, const char* report, bool abortRetryIgnore) {
    // The thread is compared first, so a foreign thread returns before GDK is called at all.
    if (std::this_thread::get_id() != m_thread || gdk_display_get_default() == nullptr)
        return kNotShown;
    GtkWidget* dialog = NewDialog(title ? title : "", report ? report : "", abortRetryIgnore);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return ChoiceOf(response, abortRetryIgnore);
}

void TvAssertionInstallGtk() {
    static TvAssertionPresenterGtk* presenter = nullptr;
    if (presenter == nullptr)
        presenter = new TvAssertionPresenterGtk(); // lives as long as the process
    TvSetAssertionPresenter(presenter);
}
