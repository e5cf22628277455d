#pragma once
// The program's keyboard accelerators on the main window: the keys of every command of the
// command table (app/QSTUtilityCommandTable.h), each running its command through the shell.
// They work before the window has a menu bar, and whether a menu is open or not.
#include <gtk/gtk.h>

#include "app/QSTUtilityCommandTable.h"

class IQSTUtilityWindowMessages;

// The group attached to window; it lives as long as the window. The shell must outlive it.
GtkAccelGroup* QSTUtilityInstallAccelerators(GtkWindow* window, IQSTUtilityWindowMessages& shell);

// The GTK key value and modifiers of a key of the table; false for no key.
bool QSTUtilityKeyGtk(QSTUtilityKey key, guint& keyval, GdkModifierType& modifiers);
