/*
 * Handles a group of radio buttons as one control whose value is the index of the active button,
 * counted from 0. Buttons asks GTK for the group on each call, so enabling, showing, setting and
 * reading all cover its present members. Without a widget the list is empty and the loops do
 * nothing.
 */
#include "support/gtk/TvRadioAdapterGtk.h"

#include "support/gtk/TvDlgImplGtk.h"

TvRadioAdapterGtk::TvRadioAdapterGtk(TvDlgImplGtk& dialog, GtkWidget* firstButton, std::int32_t id)
    : TvCtrlAdapterGtk(dialog, firstButton, id) {}

TvRadioAdapterGtk::~TvRadioAdapterGtk() = default;

std::vector<GtkRadioButton*> TvRadioAdapterGtk::GroupInOrder(GtkRadioButton* member) {
    std::vector<GtkRadioButton*> buttons;
    // GTK puts each new member at the head of its list. Buttons joined as A, B, C are listed C, B,
    // A, and inserting at the front restores A, B, C.
    for (GSList* item = gtk_radio_button_get_group(member); item != nullptr; item = item->next)
        buttons.insert(buttons.begin(), GTK_RADIO_BUTTON(item->data));
    return buttons;
}

bool TvRadioAdapterGtk::IsFirstOfGroup(GtkRadioButton* button) {
    GSList* group = gtk_radio_button_get_group(button);
    // For the same reason the first button is the last in the list.
    return g_slist_last(group)->data == button;
}

std::vector<GtkRadioButton*> TvRadioAdapterGtk::Buttons() const {
    if (m_widget == nullptr)
        return {};
    return GroupInOrder(GTK_RADIO_BUTTON(m_widget));
}

void TvRadioAdapterGtk::Enable(bool on) {
    for (GtkRadioButton* button : Buttons())
        gtk_widget_set_sensitive(GTK_WIDGET(button), on);
}

void TvRadioAdapterGtk::Show(bool on) {
    for (GtkRadioButton* button : Buttons())
        gtk_widget_set_visible(GTK_WIDGET(button), on);
}

TvStatus TvRadioAdapterGtk::SetValue(std::int32_t value) {
    if (m_widget == nullptr)
        return kTvDlgErrNoWindow;
    const auto buttons = Buttons();
    if (value < 0 || value >= static_cast<std::int32_t>(buttons.size()))
        return kTvDlgErrCannotSet;
    // Activating a button also switches off the old one; neither change is reported while this
    // lives.
    TvDlgImplGtk::Quiet quiet(m_dialog);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[value]), TRUE);
    return kTvOK;
}

std::int32_t TvRadioAdapterGtk::GetValue() {
    const auto buttons = Buttons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(buttons[i])))
            return static_cast<std::int32_t>(Answer(static_cast<std::intptr_t>(i)));
    }
    // Reached when no button is active or there is no widget.
    return Unreadable();
}
