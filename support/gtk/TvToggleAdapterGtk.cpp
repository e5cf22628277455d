#include "support/gtk/TvToggleAdapterGtk.h"

TvStatus TvToggleAdapterGtk::SetValue(std::int32_t value) {
    if (m_widget == nullptr)
        return kTvDlgErrNoWindow;
    // "toggled" tells the dialog, and only when the state changes.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_widget), value != 0);
    return kTvOK;
}

std::int32_t TvToggleAdapterGtk::GetValue() {
    if (m_widget == nullptr)
        return Unreadable();
    m_status = kTvOK;
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_widget)) ? 1 : 0;
}
