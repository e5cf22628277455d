#include "app/gtk/QSTUtilitySplashGuardGtk.h"

#include "app/x11/QSTUtilitySplashWindow.h"

QSTUtilitySplashGuardGtk::QSTUtilitySplashGuardGtk(QSTUtilitySplashWindow& splash,
                                                   GtkWindow* mainWindow)
    : m_splash(splash), m_mainWindow(mainWindow),
      m_signal(g_signal_lookup("map", GTK_TYPE_WIDGET)) {
    m_hook = g_signal_add_emission_hook(m_signal, 0, &OnMap, this, nullptr);
}

QSTUtilitySplashGuardGtk::~QSTUtilitySplashGuardGtk() {
    if (m_hook != 0)
        g_signal_remove_emission_hook(m_signal, m_hook);
}

// Runs for every widget that maps; only a window of its own counts (pop-up menus and tooltips
// never come up during start-up, and the main window is the splash's to cover until it goes).
gboolean QSTUtilitySplashGuardGtk::OnMap(GSignalInvocationHint*, guint count, const GValue* values,
                                         gpointer self) {
    auto* guard = static_cast<QSTUtilitySplashGuardGtk*>(self);
    gpointer widget = count > 0 ? g_value_get_object(&values[0]) : nullptr;
    if (!GTK_IS_WINDOW(widget) || GTK_WINDOW(widget) == guard->m_mainWindow ||
        gtk_window_get_window_type(GTK_WINDOW(widget)) != GTK_WINDOW_TOPLEVEL)
        return TRUE;
    (void)guard->m_splash.Close();
    guard->m_hook = 0;
    return FALSE; // the hook goes: the splash is gone for good
}
