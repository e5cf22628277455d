#include "app/gtk/QSTUtilityShowMainWindowGtk.h"

#include "app/gtk/QSTUtilityMainWindowGtk.h"
#include "app/x11/QSTUtilitySplashWindow.h"
#include "support/gtk/TvWindowFrameGtk.h"
#include "xg/XGToolkit.h"
#include "xg/gtk/XGWindowPortGtk.h"

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace {

GdkRectangle WorkAreaOf(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(window)));
    if (monitor == nullptr)
        monitor = gdk_display_get_primary_monitor(display);
    GdkRectangle work{0, 0, 0, 0};
    if (monitor != nullptr)
        gdk_monitor_get_workarea(monitor, &work);
    return work;
}

GtkRequisition WholeSize(GtkWindow* window) {
    GtkRequisition size{};
    gtk_widget_get_preferred_size(GTK_WIDGET(window), nullptr, &size);
    return size;
}

// The editor's view takes what the work area leaves beside the frame, the menu bar and the
// problem line; beyond that it scrolls. A window that fits keeps its size.
void FitToWorkArea(GtkWindow* window, const GdkRectangle& work, const TvWindowFrameGtk& frame) {
    auto* port = dynamic_cast<XGWindowPortGtk*>(XGFindWindowPort(window));
    if (port == nullptr || work.width <= 0 || work.height <= 0)
        return;
    port->SetMaximumClientSize(0, 0);
    const GtkRequisition whole = WholeSize(window);
    if (whole.width + frame.Width() <= work.width && whole.height + frame.Height() <= work.height)
        return;
    GtkRequisition client{};
    gtk_widget_get_preferred_size(port->GetScroller(), nullptr, &client);
    int width = work.width - frame.Width() - (whole.width - client.width);
    int height = work.height - frame.Height() - (whole.height - client.height);
    port->SetMaximumClientSize(width, height);
    // The scroll bars take room of their own: what still overflows comes off the view.
    const GtkRequisition limited = WholeSize(window);
    width -= std::max(0, limited.width + frame.Width() - work.width);
    height -= std::max(0, limited.height + frame.Height() - work.height);
    port->SetMaximumClientSize(std::max(1, width), std::max(1, height));
}

} // namespace

namespace {

// Fits the window and moves its frame's top-left corner from (x, y) as little as keeps all of it
// on the work area. False off X11, where the window system places windows.
bool PlaceWithin(GtkWindow* window, const GdkRectangle& work, const TvWindowFrameGtk& frame, int x,
                 int y) {
#ifdef GDK_WINDOWING_X11
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))) || work.width <= 0)
        return false;
    const GtkRequisition size = WholeSize(window);
    const int width = size.width + frame.Width(), height = size.height + frame.Height();
    x = std::max(work.x, std::min(x, work.x + work.width - width));
    y = std::max(work.y, std::min(y, work.y + work.height - height));
    gtk_window_move(window, x, y);
    return true;
#else
    (void)window, (void)work, (void)frame, (void)x, (void)y;
    return false;
#endif
}

} // namespace

bool QSTUtilityPlaceMainWindow(GtkWindow* window) {
    if (window == nullptr)
        return false;
    gtk_widget_realize(GTK_WIDGET(window));
    const GdkRectangle work = WorkAreaOf(window);
    const TvWindowFrameGtk frame = TvGetWindowFrameGtk(window).value_or(TvWindowFrameGtk{});
    FitToWorkArea(window, work, frame);
    return PlaceWithin(window, work, frame, work.x + static_cast<int>(0.1 * work.width + 0.5),
                       work.y + static_cast<int>(0.1 * work.height + 0.5));
}

void QSTUtilityKeepMainWindowOnScreen(GtkWindow* window) {
    if (window == nullptr || !gtk_widget_get_realized(GTK_WIDGET(window)))
        return;
    const GdkRectangle work = WorkAreaOf(window);
    const TvWindowFrameGtk frame = TvGetWindowFrameGtk(window).value_or(TvWindowFrameGtk{});
    FitToWorkArea(window, work, frame);
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    (void)PlaceWithin(window, work, frame, x, y);
}

void QSTUtilityShowMainWindow(QSTUtilityMainWindowGtk& window, QSTUtilitySplashWindow& splash) {
    QSTUtilityPlaceMainWindow(window.GetWindow());
    window.Present();
    // The splash stays in sight above the window until it goes.
    splash.MakeTopMost();
    QSTUtilityPlaceMainWindow(window.GetWindow());
    window.Present();
    splash.Close();
    window.Present();
}
