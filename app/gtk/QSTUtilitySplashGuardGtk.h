#pragma once
// Keeps the splash from hiding a dialog: the splash is an override-redirect window, which a
// window manager keeps above every window it manages, dialogs included. While the guard lives,
// the first top-level window other than the main window that maps (the no-hardware dialog, a
// message box, ...) takes the splash down first. User-interface thread only.
#include <gtk/gtk.h>

class QSTUtilitySplashWindow;

class QSTUtilitySplashGuardGtk {
public:
    // Both must outlive the guard.
    QSTUtilitySplashGuardGtk(QSTUtilitySplashWindow& splash, GtkWindow* mainWindow);
    ~QSTUtilitySplashGuardGtk();
    QSTUtilitySplashGuardGtk(const QSTUtilitySplashGuardGtk&) = delete;
    QSTUtilitySplashGuardGtk& operator=(const QSTUtilitySplashGuardGtk&) = delete;

    // Whether it still watches: false once it has closed the splash for a window.
    bool IsWatching() const { return m_hook != 0; }

private:
    static gboolean OnMap(GSignalInvocationHint* hint, guint count, const GValue* values,
                          gpointer self);

    QSTUtilitySplashWindow& m_splash;
    GtkWindow* m_mainWindow;
    guint m_signal = 0;
    gulong m_hook = 0;
};
