#pragma once
// How the main window comes up at the end of start-up: fitted to the work area of its monitor
// (its view scrolls where the window would be larger), placed a tenth of the work area in from
// the top-left corner and then moved so that all of it is on the work area (on X11; a Wayland
// compositor places windows itself), shown, with the splash raised above it and then closed.
#include <gtk/gtk.h>

class QSTUtilityMainWindowGtk;
class QSTUtilitySplashWindow;

// Fits the window to its monitor's work area, frame included; on X11 also places its frame's
// top-left corner at the work area's corner plus a tenth of its width and height, rounded, moved
// back so that the whole window lies on the work area. False (the window not moved) on other
// window systems.
bool QSTUtilityPlaceMainWindow(GtkWindow* window);

// After the view changed size (another model's view): fitted to the work area again, and moved
// only as far as keeps all of the window on it.
void QSTUtilityKeepMainWindowOnScreen(GtkWindow* window);

void QSTUtilityShowMainWindow(QSTUtilityMainWindowGtk& window, QSTUtilitySplashWindow& splash);
