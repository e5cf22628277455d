#pragma once
// How the main window comes up at the end of start-up: placed a tenth of the work area in from
// the top-left corner of its monitor (on X11; a Wayland compositor places windows itself),
// shown, with the splash raised above it and then closed.
#include <gtk/gtk.h>

class QSTUtilityMainWindowGtk;
class QSTUtilitySplashWindow;

// The place of the window's top-left corner on X11: the work area's corner plus a tenth of its
// width and height, rounded. False (and the window left alone) on other window systems.
bool QSTUtilityPlaceMainWindow(GtkWindow* window);

void QSTUtilityShowMainWindow(QSTUtilityMainWindowGtk& window, QSTUtilitySplashWindow& splash);
