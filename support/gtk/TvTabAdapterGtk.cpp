/*
 * Drives a GtkNotebook by page index: selecting, reading, showing and adding pages. Both ways of
 * selecting check the index against the current page count first.
 */
#include "support/gtk/TvTabAdapterGtk.h"

void TvTabAdapterGtk::Show(bool on) {
    if (m_widget == nullptr)
        return;
    GtkNotebook* notebook = GTK_NOTEBOOK(m_widget);
    // Read once before the loop, because hiding the current page can make GTK select another.
    const gint selected = gtk_notebook_get_current_page(notebook);
    for (gint i = 0; i < gtk_notebook_get_n_pages(notebook); ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(notebook, i);
        gtk_widget_set_visible(page, on && i == selected);
    }
    // Turning off hides the pages only; the notebook's own visibility flag is left alone.
    if (on)
        gtk_widget_set_visible(m_widget, TRUE);
}

TvStatus TvTabAdapterGtk::SetValue(std::int32_t value) {
    if (m_widget == nullptr)
        return kTvDlgErrNoWindow;
    if (value < 0 || value >= gtk_notebook_get_n_pages(GTK_NOTEBOOK(m_widget)))
        return kTvDlgErrCannotSet;
    gtk_notebook_set_current_page(GTK_NOTEBOOK(m_widget), value);
    return kTvOK;
}

std::int32_t TvTabAdapterGtk::GetValue() {
    if (m_widget == nullptr)
        return Unreadable();
    const gint page = gtk_notebook_get_current_page(GTK_NOTEBOOK(m_widget));
    // GTK gives -1 for a notebook without pages, which is reported as unreadable rather than as an
    // index.
    return page < 0 ? Unreadable() : static_cast<std::int32_t>(Answer(page));
}

std::intptr_t TvTabAdapterGtk::Command(std::int32_t operation, std::intptr_t a1, std::intptr_t a2,
                                       std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
    if (m_widget == nullptr || operation != kCmdPage)
        return Unsupported();
    GtkNotebook* notebook = GTK_NOTEBOOK(m_widget);
    const auto* label = reinterpret_cast<const char*>(a2);
    if (label == nullptr) {
        if (a1 < 0 || a1 >= gtk_notebook_get_n_pages(notebook))
            return Answer(-1, kTvDlgErrOperationFailed);
        gtk_notebook_set_current_page(notebook, static_cast<gint>(a1));
        return Answer(a1);
    }
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // GTK does not switch to a page whose child is hidden, so the new box is shown at once.
    gtk_widget_show(page);
    // The answer is the index GTK really used: with three pages, -1 appends and answers 3.
    const gint index = gtk_notebook_insert_page(notebook, page, gtk_label_new(label),
                                                a1 < 0 ? -1 : static_cast<gint>(a1));
    return index < 0 ? Answer(-1, kTvDlgErrOperationFailed) : Answer(index);
}
