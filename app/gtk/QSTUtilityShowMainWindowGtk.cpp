#include "app/gtk/QSTUtilityShowMainWindowGtk.h"

#include "app/gtk/QSTUtilityMainWindowGtk.h"
#include "app/x11/QSTUtilitySplashWindow.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

bool QSTUtilityPlaceMainWindow(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
    if (window == nullptr || !GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window))))
        return false;
    gtk_widget_realize(GTK_WIDGET(window));
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(window)));
    if (monitor == nullptr)
        return false;
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    gtk_window_move(window, work.x + static_cast<int>(0.1 * work.width + 0.5),
                    work.y + static_cast<int>(0.1 * work.height + 0.5));
    return true;
#else
    (void)window;
    return false;
#endif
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
