#pragma once
// The window port's drawing area: a GtkDrawingArea whose accessible is the top of the widget
// tree's accessibility tree (XGAccessibleAtkBridge), so that assistive technologies see the XG
// widgets as its children instead of one empty area.
#include <gtk/gtk.h>

class XGWindowPortGtk;

// A new drawing area of the port (which tells it when it goes, with XGDrawingAreaSetPort).
GtkWidget* XGDrawingAreaNew(XGWindowPortGtk* port);
void XGDrawingAreaSetPort(GtkWidget* area, XGWindowPortGtk* port);
XGWindowPortGtk* XGDrawingAreaGetPort(GtkWidget* area);
