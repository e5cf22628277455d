// XGWindowPortGtk: the native edit control, a GtkEntry placed over the widget being edited.
#include "xg/gtk/XGWindowPortGtk.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <string>

#include "xg/XGTextEditWidget.h"

namespace {

// Font names go into a CSS string literal: keep only characters that cannot end it.
std::string CssFamily(const XGFontDesc& font) {
    std::string face;
    for (const char* p = font.faceName; *p; ++p) {
        if (*p != '"' && *p != '\\' && *p != ';' && *p != '{' && *p != '}' && *p != '\n')
            face += *p;
    }
    const char* generic =
        font.familyKind == kXGFontFamilyModernFixed || font.familyKind == kXGFontFamilyFixed
            ? "monospace"
        : font.familyKind == kXGFontFamilySerif ? "serif"
                                                : "sans-serif";
    return face.empty() ? generic : "\"" + face + "\", " + generic;
}

std::string CssColour(XGColor c) {
    return "rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
           std::to_string(c.blue) + ")";
}

// A widget without a background of its own (drawn over a picture) edits on white, not on the
// black its transparent colour would give.
XGColor EntryBackground(const XGTextEditClient& client) {
    const XGColor colour = client.GetEditBackgroundColor();
    return colour.alpha == 0 ? XGColor{255, 255, 255, 255} : colour;
}

void StyleEntry(GtkWidget* entry, const XGTextEditClient& client) {
    const XGFontDesc& font = client.GetEditFont();
    const std::string css =
        "entry { min-height: 0; min-width: 0; padding: 0 1px; margin: 0; border: none; "
        "border-radius: 0; box-shadow: none; outline: none; background-image: none; "
        "background-color: " +
        CssColour(EntryBackground(client)) + "; color: " + CssColour(client.GetEditTextColor()) +
        "; font-family: " + CssFamily(font) +
        "; font-size: " + std::to_string(std::max(1, client.GetEditFontSize())) +
        "px; font-weight: " + ((font.style & kXGFontStyleBold) ? "bold" : "normal") +
        "; font-style: " + ((font.style & kXGFontStyleItalic) ? "italic" : "normal") + "; }";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(entry),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

gboolean DestroyWidgetLater(gpointer widget) {
    gtk_widget_destroy(GTK_WIDGET(widget));
    g_object_unref(widget);
    return G_SOURCE_REMOVE;
}

} // namespace

// ---- Text editing ------------------------------------------------------------------------------

void XGWindowPortGtk::BeginTextEdit(XGTextEditWidget* widget) {
    if (!widget || m_entry || !m_overlay || m_detaching)
        return;
    const XGTextEditClient& client = *widget;
    m_editWidget = widget;
    m_editCommit = false;
    const XGRect frame = client.GetEditFrame();
    m_editRect = {frame.left + 1, frame.top + 1, std::max(1, XGRectWidth(frame) - 2),
                  std::max(1, XGRectHeight(frame) - 2)};

    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
    StyleEntry(entry, client);
    const std::uint8_t alignment = client.GetEditAlignment() & 0x0F;
    gtk_entry_set_alignment(GTK_ENTRY(entry), alignment == 1 ? 0.5f : alignment == 2 ? 1.0f : 0.0f);
    const char* text = client.GetCurrentText();
    gtk_entry_set_text(GTK_ENTRY(entry), text ? text : "");
    m_entry = entry;
    g_signal_connect(entry, "key-press-event", G_CALLBACK(OnEntryKeyPress), this);
    g_signal_connect(entry, "changed", G_CALLBACK(OnEntryChanged), this);
    g_signal_connect(entry, "focus-out-event", G_CALLBACK(OnEntryFocusOut), this);
    gtk_overlay_add_overlay(GTK_OVERLAY(m_overlay), entry);
    gtk_widget_show(entry);
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
}

gboolean XGWindowPortGtk::OnOverlayChildPosition(GtkOverlay*, GtkWidget* widget,
                                                 GdkRectangle* allocation, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (widget != port->m_entry)
        return FALSE;
    *allocation = port->m_editRect;
    return TRUE;
}

gboolean XGWindowPortGtk::OnEntryKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        port->m_editCommit = true;
        break;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_Escape:
        port->m_editCommit = false;
        break;
    default:
        return FALSE;
    }
    // Focus back to the window ends the edit (focus-out decides about the text). A window
    // without the input focus sends no focus-out: end it here then.
    gtk_widget_grab_focus(port->m_drawingArea);
    port->EndTextEdit();
    return TRUE;
}

void XGWindowPortGtk::OnEntryChanged(GtkEditable* editable, gpointer self) {
    auto* port = static_cast<XGWindowPortGtk*>(self);
    if (port->m_editWidget && GTK_WIDGET(editable) == port->m_entry)
        port->m_editWidget->OnEditTextChanged(gtk_entry_get_text(GTK_ENTRY(editable)));
}

gboolean XGWindowPortGtk::OnEntryFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
    static_cast<XGWindowPortGtk*>(self)->EndTextEdit();
    return FALSE;
}

void XGWindowPortGtk::CancelTextEdit() {
    if (!m_entry)
        return;
    GtkWidget* entry = m_entry;
    m_entry = nullptr;
    m_editWidget = nullptr;
    g_signal_handlers_disconnect_by_data(entry, this);
    // Moving the focus first keeps GTK from handing it to another child of the window.
    if (!m_detaching && m_drawingArea && gtk_widget_is_focus(entry))
        gtk_widget_grab_focus(m_drawingArea);
    gtk_widget_hide(entry);
    g_idle_add(DestroyWidgetLater, g_object_ref(entry));
}

void XGWindowPortGtk::EndTextEdit() {
    if (!m_entry)
        return;
    GtkWidget* entry = m_entry;
    XGTextEditWidget* widget = m_editWidget;
    const std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
    const bool commit = m_editCommit || widget->CommitsOnFocusLoss();
    // Cleared first: the widget's handlers may start another edit.
    m_entry = nullptr;
    m_editWidget = nullptr;
    g_signal_handlers_disconnect_by_data(entry, this);
    XGWidget::Watch watch(widget);
    if (commit)
        widget->CommitText(text.c_str());
    // The commit's receivers may have removed and deleted the widget.
    if (watch.IsAlive())
        widget->OnEditEnded();
    // The entry is inside its own focus-out handler: destroy it once that has returned.
    gtk_widget_hide(entry);
    g_idle_add(DestroyWidgetLater, g_object_ref(entry));
}
