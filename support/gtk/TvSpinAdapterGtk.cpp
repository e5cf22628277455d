/*
 * Reads and writes a GtkSpinButton's number as an integer; GTK clamps a value set outside the
 * button's range to the nearest bound.
 */
#include "support/gtk/TvSpinAdapterGtk.h"

TvStatus TvSpinAdapterGtk::SetValue(std::int32_t value) {
    if (m_widget == nullptr)
        return kTvDlgErrNoWindow;
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_widget), value);
    return kTvOK;
}

std::int32_t TvSpinAdapterGtk::GetValue() {
    if (m_widget == nullptr)
        return Unreadable();
    return static_cast<std::int32_t>(
        Answer(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(m_widget))));
}
