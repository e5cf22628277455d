/*
 * Ties a control adapter to one GTK widget it does not own and turns text, enabling and visibility
 * calls into GTK calls. A weak pointer clears m_widget when the widget goes, and the methods test
 * it, so a dead widget answers kTvDlgErrNoWindow or false. The static text functions pick the GTK
 * call by widget type and need no adapter. The value and command defaults refuse and leave the
 * reason in m_status.
 */
#include "support/gtk/TvCtrlAdapterGtk.h"

#include "support/TvDialogRules.h"
#include "support/gtk/TvLabelWidthGtk.h"

TvCtrlAdapterGtk::TvCtrlAdapterGtk(TvDlgImplGtk& dialog, GtkWidget* widget, std::int32_t id)
    : m_dialog(dialog), m_widget(widget), m_id(id) {
    // GTK keeps the address of m_widget itself, so the adapter must not move in memory. The widget
    // must not be null here.
    g_object_add_weak_pointer(G_OBJECT(m_widget), reinterpret_cast<gpointer*>(&m_widget));
}

TvCtrlAdapterGtk::~TvCtrlAdapterGtk() {
    // Left registered, GTK would later write null into the freed adapter. A null m_widget means
    // the widget went first.
    if (m_widget)
        g_object_remove_weak_pointer(G_OBJECT(m_widget), reinterpret_cast<gpointer*>(&m_widget));
}

TvStatus TvCtrlAdapterGtk::SetWidgetText(GtkWidget* widget, const TvStringEx& text) {
    if (widget == nullptr)
        return kTvDlgErrNoWindow;
    if (GTK_IS_BUTTON(widget)) {
        // GTK marks the access key with an underscore, "&Open" becoming "_Open", and honours it
        // only with underline use on.
        gtk_button_set_use_underline(GTK_BUTTON(widget), TRUE);
        gtk_button_set_label(GTK_BUTTON(widget), TvAccessKeyToUnderline(text).CStr());
        // Setting the label makes GTK build a new child label, so its width has to be bounded
        // again afterwards.
        TvBoundChildLabelWidthGtk(widget);
    } else if (GTK_IS_LABEL(widget)) {
        gtk_label_set_text(GTK_LABEL(widget), text.CStr());
        TvBoundLabelWidthGtk(GTK_LABEL(widget));
    } else if (GTK_IS_ENTRY(widget)) {
        gtk_entry_set_text(GTK_ENTRY(widget), text.CStr());
    } else if (GTK_IS_TEXT_VIEW(widget)) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), text.CStr(), -1);
    } else if (GTK_IS_FRAME(widget)) {
        // Null takes the title off; an empty string would leave an empty label in the frame.
        gtk_frame_set_label(GTK_FRAME(widget), text.IsEmpty() ? nullptr : text.CStr());
        TvBoundChildLabelWidthGtk(widget);
    } else if (GTK_IS_WINDOW(widget)) {
        gtk_window_set_title(GTK_WINDOW(widget), text.CStr());
    } else {
        return kTvDlgErrCannotSet;
    }
    return kTvOK;
}

TvStringEx TvCtrlAdapterGtk::GetWidgetText(GtkWidget* widget) {
    const char* text = nullptr;
    if (widget == nullptr)
        return TvStringEx();
    if (GTK_IS_BUTTON(widget)) {
        const char* label = gtk_button_get_label(GTK_BUTTON(widget));
        if (label == nullptr)
            return TvStringEx();
        // With underline use off, an underscore is plain text and must not turn into "&".
        return gtk_button_get_use_underline(GTK_BUTTON(widget))
                   ? TvUnderlineToAccessKey(TvStringEx(label))
                   : TvStringEx(label);
    }
    if (GTK_IS_TEXT_VIEW(widget)) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start;
        GtkTextIter end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        char* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        TvStringEx result(all);
        g_free(all);
        return result;
    }
    if (GTK_IS_LABEL(widget))
        text = gtk_label_get_text(GTK_LABEL(widget));
    else if (GTK_IS_ENTRY(widget))
        text = gtk_entry_get_text(GTK_ENTRY(widget));
    else if (GTK_IS_FRAME(widget))
        text = gtk_frame_get_label(GTK_FRAME(widget));
    else if (GTK_IS_WINDOW(widget))
        text = gtk_window_get_title(GTK_WINDOW(widget));
    // An untitled frame or window gives null, and a type not listed leaves text null; both read as
    // empty.
    return TvStringEx(text ? text : "");
}

void TvCtrlAdapterGtk::Enable(bool on) {
    if (m_widget)
        gtk_widget_set_sensitive(m_widget, on);
}

bool TvCtrlAdapterGtk::IsEnabled() const {
    // This is the widget's own flag: a control inside a disabled container still counts as
    // enabled.
    return m_widget && gtk_widget_get_sensitive(m_widget);
}

void TvCtrlAdapterGtk::Show(bool on) {
    if (m_widget)
        gtk_widget_set_visible(m_widget, on);
}

bool TvCtrlAdapterGtk::IsVisible() const {
    return m_widget && gtk_widget_get_visible(m_widget);
}

TvStatus TvCtrlAdapterGtk::SetValue(std::int32_t) {
    return m_widget ? kTvDlgErrNotSupported : kTvDlgErrNoWindow;
}

std::int32_t TvCtrlAdapterGtk::GetValue() {
    return Unreadable();
}

TvStatus TvCtrlAdapterGtk::SetText(const TvStringEx& text) {
    return SetWidgetText(m_widget, text);
}

TvStatus TvCtrlAdapterGtk::GetText(char* buffer, std::uint32_t& size) {
    if (m_widget == nullptr) {
        size = 0;
        return kTvDlgErrNoWindow;
    }
    return TvDlgCopyText(GetWidgetText(m_widget), buffer, size);
}

std::intptr_t TvCtrlAdapterGtk::Command(std::int32_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                        std::intptr_t, std::intptr_t, std::intptr_t) {
    return Unsupported();
}

std::int32_t TvCtrlAdapterGtk::Unreadable(TvStatus status) {
    // -1 alone does not say why; a missing widget outranks the status given.
    m_status = m_widget ? status : kTvDlgErrNoWindow;
    return -1;
}

std::intptr_t TvCtrlAdapterGtk::Unsupported() {
    m_status = m_widget ? kTvDlgErrNotSupported : kTvDlgErrNoWindow;
    return -1;
}

std::intptr_t TvCtrlAdapterGtk::Answer(std::intptr_t value, TvStatus status) {
    m_status = status;
    return value;
}
