#pragma once
// The program's keyboard accelerators on the main window: Ctrl+N, Ctrl+O, Ctrl+S,
// Ctrl+Shift+S, Ctrl+comma (Preferences), Ctrl+0 to Ctrl+9 (Open Recent), F1, Alt+X and Alt+?,
// each running its menu command through the shell. They work before the window has a menu bar;
// the menu items can show them from the same group.
#include <gtk/gtk.h>

class QSTUtilityAppShell;

// The group attached to window; it lives as long as the window. The shell must outlive it.
GtkAccelGroup* QSTUtilityInstallAccelerators(GtkWindow* window, QSTUtilityAppShell& shell);
