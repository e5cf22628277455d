#pragma once
// The program's keyboard accelerators on the main window: Ctrl+N, Ctrl+O, Ctrl+S,
// Ctrl+Shift+S, Ctrl+comma (Preferences), Ctrl+0 to Ctrl+9 (Open Recent), F1, Alt+X, Alt+?,
// Ctrl+Z (Undo) and Ctrl+Shift+Z (Redo), each running its menu command through the shell. They
// work before the window has a menu bar, and whether a menu is open or not.
#include <gtk/gtk.h>

#include <cstdint>

class QSTUtilityAppShell;

// The group attached to window; it lives as long as the window. The shell must outlive it.
GtkAccelGroup* QSTUtilityInstallAccelerators(GtkWindow* window, QSTUtilityAppShell& shell);

// The keys a menu item shows beside its text: false for a command without them (Exit and
// About show none, as their menu texts have none).
bool QSTUtilityShownAccelerator(std::uint32_t commandId, guint& key, GdkModifierType& modifiers);
