/*
 * Carries out the one command that moves a dialog's default button. Switching it on targets this
 * button; switching it off targets OK, or clears the window's default when OK is absent or is this
 * very button.
 */
#include "support/gtk/TvButtonAdapterGtk.h"

#include "support/gtk/TvDlgImplGtk.h"

std::intptr_t TvButtonAdapterGtk::Command(std::int32_t operation, std::intptr_t a1, std::intptr_t,
                                          std::intptr_t, std::intptr_t, std::intptr_t,
                                          std::intptr_t) {
    if (operation != kCmdSetDefault || m_widget == nullptr)
        return Unsupported();
    GtkWidget* target = m_widget;
    if (a1 == 0) {
        // Win32 dialogs fall back on the OK button; so do ours.
        target = m_dialog.FindItem(TvDialog::kIdOK);
        if (target == m_widget)
            target = nullptr;
    }
    GtkWindow* window = m_dialog.GetWindow();
    if (target != nullptr) {
        // GTK lets a widget grab the default only once it has this flag.
        gtk_widget_set_can_default(target, TRUE);
        gtk_widget_grab_default(target);
    } else if (window != nullptr) {
        gtk_window_set_default(window, nullptr);
    }
    return Answer(0);
}
