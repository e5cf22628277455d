#include "support/gtk/TvDialogBackendGtk.h"

#include <algorithm>

#include "support/TvDialogRules.h"
#include "support/gtk/TvDlgImplGtk.h"

namespace {

TvDlgRect Rect(int x, int y, int width, int height) {
    return TvDlgRect{x, y, x + width, y + height};
}

TvDlgRect Rect(const GdkRectangle& r) {
    return Rect(r.x, r.y, r.width, r.height);
}

GdkMonitor* MonitorOf(GdkDisplay* display, GtkWindow* reference) {
    GdkWindow* native = reference ? gtk_widget_get_window(GTK_WIDGET(reference)) : nullptr;
    GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
    if (monitor == nullptr)
        monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr)
        monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

} // namespace

void TvDialogBackendGtk::Install() {
    TvDialogBackend::Install(&Get());
}

TvDialogBackendGtk& TvDialogBackendGtk::Get() {
    static TvDialogBackendGtk backend;
    return backend;
}

GtkWindow* TvDialogBackendGtk::AsWindow(TvWindowHandle handle) {
    if (handle == nullptr || !GTK_IS_WINDOW(handle))
        return nullptr;
    return GTK_WINDOW(handle);
}

void TvDialogBackendGtk::CenterOn(GtkWindow* window, GtkWindow* reference) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = MonitorOf(display, reference);
    if (monitor == nullptr)
        return;
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    // Some windows (the file chooser) take their size when realized.
    gtk_widget_realize(GTK_WIDGET(window));
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(GTK_WIDGET(window), nullptr, &natural);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    width = std::max(width, natural.width);
    height = std::max(height, natural.height);
    if (gtk_window_get_resizable(window) && (width > work.width || height > work.height)) {
        // Larger than the screen, its buttons would be out of reach.
        width = std::min(width, work.width);
        height = std::min(height, work.height);
        gtk_window_resize(window, width, height);
    }
    TvDlgRect target = Rect(work);
    if (reference != nullptr && gtk_widget_get_visible(GTK_WIDGET(reference))) {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        gtk_window_get_position(reference, &x, &y);
        gtk_window_get_size(reference, &w, &h);
        target = Rect(x, y, w, h);
    }
    const TvDlgRect placed = TvCenterRect(Rect(0, 0, width, height), target, Rect(work));
    gtk_window_move(window, placed.left, placed.top);
}

std::unique_ptr<TvDlgImpl> TvDialogBackendGtk::CreateDialog(TvDialog& owner, TvDlgModule module,
                                                            std::int32_t templateId,
                                                            TvWindowHandle parent) {
    return std::make_unique<TvDlgImplGtk>(owner, module, templateId, AsWindow(parent));
}

void TvDialogBackendGtk::CenterWindow(TvWindowHandle window, TvWindowHandle reference) {
    if (GtkWindow* native = AsWindow(window))
        CenterOn(native, AsWindow(reference));
}
