/*
 * Writes a dialog's title and the screen position of its controls to the trace when GTK maps it.
 * TvTraceDialogWhenShown connects OnMapped, which walks the widget tree, asks NameOf for a name
 * and skips what has none. Whether tracing is on is tested at each mapping, so it may be switched
 * on after the dialog is made.
 */
#include "support/gtk/TvDialogTraceGtk.h"

#include <functional>
#include <string>

#include "support/TvTrace.h"
#include "support/gtk/TvDlgImplGtk.h"

namespace {

void ForEachWidget(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
    visit(widget);
    if (!GTK_IS_CONTAINER(widget))
        return;
    // The list belongs to the caller, the widgets in it do not.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c != nullptr; c = c->next)
        ForEachWidget(GTK_WIDGET(c->data), visit);
    g_list_free(children);
}

// The name a script knows the widget by, or empty for one it cannot click.
std::string NameOf(GtkWindow* dialog, GtkWidget* widget) {
    const std::int32_t id = TvDlgImplGtk::WidgetId(widget);
    if (id > 0 && widget != GTK_WIDGET(dialog))
        return std::to_string(id);
    if (!GTK_IS_MESSAGE_DIALOG(dialog))
        return {};
    // Tested before GTK_IS_BUTTON because a check button is a button too.
    if (GTK_IS_CHECK_BUTTON(widget))
        return "check";
    if (GTK_IS_BUTTON(widget)) {
        const gint answer = gtk_dialog_get_response_for_widget(GTK_DIALOG(dialog), widget);
        // GTK's predefined responses are negative, as is the answer for a widget that has none, so
        // these stay unnamed.
        if (answer > 0)
            return "button " + std::to_string(answer);
    }
    return {};
}

gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer) {
    if (!TvTraceIsOn())
        return FALSE;
    GtkWindow* dialog = GTK_WINDOW(widget);
    const char* title = gtk_window_get_title(dialog);
    const std::string name = std::string("dialog \"") + (title ? title : "") + "\"";
    int originX = 0;
    int originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &originX, &originY);
    TvTraceBlock together;
    TraceFormat(kTvTraceNormal, "%s shown\n", name.c_str());
    ForEachWidget(widget, [&](GtkWidget* control) {
        const std::string id = NameOf(dialog, control);
        // gtk_widget_is_visible looks at the parents too, so a control in a hidden box is left
        // out.
        if (id.empty() || !gtk_widget_is_visible(control))
            return;
        int x = 0;
        int y = 0;
        // An 80 by 30 control at 20,100 in the window has its centre at 60,115; with the window's
        // origin at 300,200 the trace says 360,315.
        gtk_widget_translate_coordinates(control, widget,
                                         gtk_widget_get_allocated_width(control) / 2,
                                         gtk_widget_get_allocated_height(control) / 2, &x, &y);
        TraceFormat(kTvTraceNormal, "%s control %s at %d,%d\n", name.c_str(), id.c_str(),
                    originX + x, originY + y);
    });
    // FALSE lets other "map-event" handlers run.
    return FALSE;
}

} // namespace

void TvTraceDialogWhenShown(GtkWindow* dialog) {
    g_signal_connect(dialog, "map-event", G_CALLBACK(OnMapped), nullptr);
}
