#include "support/gtk/TvWindowFrameGtk.h"

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif

namespace {

#ifdef GDK_WINDOWING_X11

// _NET_FRAME_EXTENTS, which a window manager keeps on the windows it frames (and sets on one
// that asked beforehand): left, right, top, bottom in device pixels.
std::optional<TvWindowFrameGtk> FrameProperty(GdkWindow* native) {
    GdkDisplay* display = gdk_window_get_display(native);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<TvWindowFrameGtk> frame;
    gdk_x11_display_error_trap_push(display);
    if (XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(native),
                           gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS"), 0,
                           4, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        type == XA_CARDINAL && format == 32 && items == 4) {
        const auto* v = reinterpret_cast<const long*>(data);
        // GDK counts logical pixels; a part of one counts whole.
        const long scale = std::max(1, gdk_window_get_scale_factor(native));
        const auto logical = [scale](long device) {
            return static_cast<int>((std::max(0L, device) + scale - 1) / scale);
        };
        frame = TvWindowFrameGtk{logical(v[0]), logical(v[1]), logical(v[2]), logical(v[3])};
    }
    if (data != nullptr)
        XFree(data);
    gdk_x11_display_error_trap_pop_ignored(display);
    return frame;
}

// Asks the window manager for the frame it will give the window; it answers by setting the
// property, at once (a tenth of a second bounds a busy one).
std::optional<TvWindowFrameGtk> AskForFrame(GdkWindow* native) {
    GdkDisplay* display = gdk_window_get_display(native);
    if (!gdk_x11_screen_supports_net_wm_hint(
            gdk_window_get_screen(native),
            gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
        return std::nullopt;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = GDK_WINDOW_XID(native);
    request.xclient.message_type =
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    gdk_x11_display_error_trap_push(display);
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    gdk_x11_display_error_trap_pop_ignored(display);
    std::optional<TvWindowFrameGtk> frame;
    for (int waited = 0; waited < 100 && !(frame = FrameProperty(native)); ++waited)
        g_usleep(1000);
    return frame;
}

#endif

} // namespace

std::optional<TvWindowFrameGtk> TvGetWindowFrameGtk(GtkWindow* window) {
    GdkWindow* native = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (native == nullptr)
        return std::nullopt;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gdk_window_get_display(native))) {
        if (const std::optional<TvWindowFrameGtk> frame = FrameProperty(native))
            return frame;
        // Mapped without the property: no window manager frames it (or not yet).
        if (gtk_widget_get_mapped(GTK_WIDGET(window)))
            return std::nullopt;
        return AskForFrame(native);
    }
#endif
    return std::nullopt;
}
