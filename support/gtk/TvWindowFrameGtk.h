#pragma once
// How much room a window's frame takes on the screen: the decorations a window manager puts
// around it, on each side, in GDK's (logical) pixels. A framed window has the frame its window
// manager says it has (_NET_FRAME_EXTENTS); one not mapped yet the one its window manager
// promises when asked (_NET_REQUEST_FRAME_EXTENTS). Nothing without a window manager that
// tells, and off X11. User-interface thread only.
#include <gtk/gtk.h>

#include <optional>

struct TvWindowFrameGtk {
    int left = 0, right = 0, top = 0, bottom = 0;
    int Width() const { return left + right; }
    int Height() const { return top + bottom; }
};

// window must be realized.
std::optional<TvWindowFrameGtk> TvGetWindowFrameGtk(GtkWindow* window);
