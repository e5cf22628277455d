// Message boxes of TvDialogBackendGtk.
#include "support/gtk/TvDialogBackendGtk.h"

#include "support/TvDialogRules.h"
#include "support/TvFourCC.h"
#include "support/TvStringManager.h"
#include "support/gtk/TvDialogTraceGtk.h"
#include "support/gtk/TvLabelWidthGtk.h"

namespace {

// An icon value not listed here gives the information kind; IconName falls back the same way, so
// kind and picture agree.
GtkMessageType MessageType(std::int32_t icon) {
    switch (icon) {
    case kTvMsgIconWarning:
        return GTK_MESSAGE_WARNING;
    case kTvMsgIconError:
        return GTK_MESSAGE_ERROR;
    case kTvMsgIconQuestion:
        return GTK_MESSAGE_QUESTION;
    default:
        return GTK_MESSAGE_INFO;
    }
}

const char* IconName(std::int32_t icon) {
    switch (icon) {
    case kTvMsgIconWarning:
        return "dialog-warning";
    case kTvMsgIconError:
        return "dialog-error";
    case kTvMsgIconQuestion:
        return "dialog-question";
    default:
        return "dialog-information";
    }
}

// GTK 3 message dialogs no longer show their kind's icon; ours do, beside the text.
void AddIcon(GtkWidget* dialog, std::int32_t icon) {
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GtkWidget* row = gtk_widget_get_parent(area);
    // The row around the message area is part of GTK's own layout. If it is no box, the dialog
    // simply goes without an icon.
    if (!GTK_IS_BOX(row))
        return;
    GtkWidget* image = gtk_image_new_from_icon_name(IconName(icon), GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    // Packing puts the image after the message area that is already there; moving it to position 0
    // places it before the text.
    gtk_box_reorder_child(GTK_BOX(row), image, 0);
    gtk_widget_show(image);
}

// The answers the key and close handlers give. The handlers receive a pointer to a local of
// ShowMessageBox, so they must be disconnected before that function returns.
struct BoxKeys {
    std::int32_t defaultResult;
    std::int32_t escapeResult;
};

// Return answers the default button unless a push button has the focus (it answers itself);
// Escape answers what changes nothing.
gboolean OnBoxKey(GtkWidget* dialog, GdkEventKey* event, gpointer data) {
    const auto* keys = static_cast<const BoxKeys*>(data);
    // Combinations with Ctrl or Alt stay with GTK, which handles the buttons' access keys.
    if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0)
        return FALSE;
    if (event->keyval == GDK_KEY_Escape) {
        // The response ends gtk_dialog_run with this result, and TRUE stops GTK from handling
        // Escape a second time as a close request.
        gtk_dialog_response(GTK_DIALOG(dialog), keys->escapeResult);
        return TRUE;
    }
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter &&
        event->keyval != GDK_KEY_ISO_Enter)
        return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    // A check box is a toggle button and so a GtkButton too, but it gives no answer of its own:
    // Return on it goes on to the default button.
    if (focus != nullptr && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus))
        return FALSE;
    gtk_dialog_response(GTK_DIALOG(dialog), keys->defaultResult);
    return TRUE;
}

// Turns the close box into the Escape answer. TRUE ends the signal here, so GTK neither reports
// its own delete response nor destroys the window before ShowMessageBox has read the check box.
gboolean OnBoxDelete(GtkWidget* dialog, GdkEvent*, gpointer data) {
    gtk_dialog_response(GTK_DIALOG(dialog), static_cast<const BoxKeys*>(data)->escapeResult);
    return TRUE;
}

GtkWidget* AddCheckBox(GtkWidget* dialog, const TvMessageBoxRequest& request) {
    GtkWidget* check = gtk_check_button_new_with_label(request.checkBoxText.CStr());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), request.checked);
    gtk_widget_set_margin_top(check, 10);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_box_pack_end(GTK_BOX(area), check, FALSE, FALSE, 0);
    gtk_widget_show(check);
    // The caller gets a reference of its own and must release it. With it the state can still be
    // read after the box has been destroyed along with its owner.
    return GTK_WIDGET(g_object_ref(check));
}

// The box with its icon, texts and buttons, Return on the default button.
GtkWidget* NewMessageBox(GtkWindow* owner, const TvMessageBoxRequest& request,
                         std::int32_t defaultResult) {
    // A box goes with its owner (the program ending on a signal, say) as if cancelled.
    const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL |
                                                   (owner ? GTK_DIALOG_DESTROY_WITH_PARENT : 0));
    GtkWidget* dialog = gtk_message_dialog_new(owner, flags, MessageType(request.icon),
                                               GTK_BUTTONS_NONE, "%s", request.text.CStr());
    // Held for the caller, which releases it after destroying the dialog; the pointer stays valid
    // even if the owner takes the box down during the run.
    g_object_ref_sink(dialog);
    if (!request.detail.IsEmpty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 request.detail.CStr());
    gtk_window_set_title(GTK_WINDOW(dialog), request.caption.CStr());
    AddIcon(dialog, request.icon);
    // Each button's result serves directly as its GTK response id. Results must be above 0, since
    // GTK's own responses are negative and ShowMessageBox takes anything else as no answer.
    for (const TvMessageBoxButton& button : TvMessageBoxButtons(request.buttons)) {
        const TvStringEx label = TvGetString(TvFourCC("BASE"), button.entry, button.defaultText);
        gtk_dialog_add_button(GTK_DIALOG(dialog), TvAccessKeyToUnderline(label).CStr(),
                              button.result);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultResult);
    // With the focus on the default button, Return reaches it as a focused push button and
    // OnBoxKey does not step in.
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultResult));
    return dialog;
}

} // namespace

std::int32_t TvDialogBackendGtk::ShowMessageBox(TvMessageBoxRequest& request) {
    GtkWindow* owner = AsWindow(request.owner);
    BoxKeys keys{TvMessageBoxDefaultResult(request.buttons, request.defaultResult),
                 TvMessageBoxEscapeResult(request.buttons)};
    GtkWidget* dialog = NewMessageBox(owner, request, keys.defaultResult);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(OnBoxKey), &keys);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnBoxDelete), &keys);
    GtkWidget* check = request.withCheckBox ? AddCheckBox(dialog, request) : nullptr;
    // Comes after the icon, buttons and check box are in place, because it bounds only the labels
    // it finds, and before centring, because it can change the size.
    TvBoundLabelWidthsGtk(dialog);
    CenterOn(GTK_WINDOW(dialog), owner);
    TvTraceDialogWhenShown(GTK_WINDOW(dialog));

    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (check != nullptr) {
        // The state is handed back whatever the answer was, Escape included.
        request.checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
        g_object_unref(check);
    }
    // Done before the destruction, so that no handler can run with keys afterwards.
    g_signal_handlers_disconnect_by_data(dialog, &keys);
    gtk_widget_destroy(dialog);
    g_object_unref(dialog);
    // The box went without an answer (its owner went): as Escape would.
    return response > 0 ? response : keys.escapeResult;
}
