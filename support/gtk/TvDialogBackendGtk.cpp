#include "support/gtk/TvDialogBackendGtk.h"

#include <algorithm>
#include <optional>

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif

#include "support/TvDialogRules.h"
#include "support/gtk/TvDlgImplGtk.h"

namespace {

TvDlgRect Rect(int x, int y, int width, int height) {
    return TvDlgRect{x, y, x + width, y + height};
}

TvDlgRect Rect(const GdkRectangle& r) {
    return Rect(r.x, r.y, r.width, r.height);
}

GdkMonitor* MonitorOf(GdkDisplay* display, GtkWindow* reference) {
    GdkWindow* native = reference ? gtk_widget_get_window(GTK_WIDGET(reference)) : nullptr;
    GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
    if (monitor == nullptr)
        monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr)
        monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

} // namespace

void TvDialogBackendGtk::Install() {
    TvDialogBackend::Install(&Get());
}

TvDialogBackendGtk& TvDialogBackendGtk::Get() {
    static TvDialogBackendGtk backend;
    return backend;
}

GtkWindow* TvDialogBackendGtk::AsWindow(TvWindowHandle handle) {
    if (handle == nullptr || !GTK_IS_WINDOW(handle))
        return nullptr;
    return GTK_WINDOW(handle);
}

namespace {

// A mapped window's frame on the screen, its window manager's decorations included (none
// without one), and how much wider and taller the frame is than the window itself.
struct Frame {
    TvDlgRect rect;
    int extraWidth = 0;
    int extraHeight = 0;
};

std::optional<Frame> FrameOf(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window)))
        return std::nullopt;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    return Frame{Rect(frame), std::max(0, frame.width - gdk_window_get_width(native)),
                 std::max(0, frame.height - gdk_window_get_height(native))};
}

// The frame a window manager will give a window it has not mapped yet, asked of it
// (_NET_REQUEST_FRAME_EXTENTS, which it answers by setting _NET_FRAME_EXTENTS on the window):
// how much wider and taller than the window. Nothing when no window manager answers that.
std::optional<Frame> PromisedFrame(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    GdkDisplay* display = native ? gdk_window_get_display(native) : nullptr;
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display) ||
        !gdk_x11_screen_supports_net_wm_hint(
            gdk_window_get_screen(native),
            gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
        return std::nullopt;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const Window xid = GDK_WINDOW_XID(native);
    const Atom extents = gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS");
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = xid;
    request.xclient.message_type =
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_REQUEST_FRAME_EXTENTS");
    request.xclient.format = 32;
    gdk_x11_display_error_trap_push(display);
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    std::optional<Frame> frame;
    // The window manager answers at once; a tenth of a second bounds a busy one.
    for (int waited = 0; waited < 100 && !frame; ++waited) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, xid, extents, 0, 4, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success &&
            type == XA_CARDINAL && format == 32 && items == 4) {
            const auto* v = reinterpret_cast<const long*>(data); // left, right, top, bottom
            frame = Frame{{}, static_cast<int>(v[0] + v[1]), static_cast<int>(v[2] + v[3])};
        }
        if (data != nullptr)
            XFree(data);
        if (!frame)
            g_usleep(1000);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return frame;
#else
    (void)window;
    return std::nullopt;
#endif
}

// The window is centred again on the frame it got once it is mapped: a window manager that
// cannot say beforehand frames it only then, and its size may have changed by a pixel or two.
struct Recentre {
    GtkWindow* reference = nullptr; // weak: cleared when it goes first
};

gboolean OnFramed(GtkWidget* window, GdkEvent*, gpointer data) {
    auto* recentre = static_cast<Recentre*>(data);
    GtkWindow* reference = recentre->reference;
    // The handler goes first: it frees recentre.
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(&OnFramed), data);
    TvDialogBackendGtk::CenterOn(GTK_WINDOW(window), reference);
    return FALSE;
}

void ForgetRecentre(gpointer data, GClosure*) {
    auto* recentre = static_cast<Recentre*>(data);
    if (recentre->reference != nullptr)
        g_object_remove_weak_pointer(G_OBJECT(recentre->reference),
                                     reinterpret_cast<gpointer*>(&recentre->reference));
    delete recentre;
}

void RecentreWhenFramed(GtkWindow* window, GtkWindow* reference) {
    g_signal_handlers_disconnect_matched(window, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(&OnFramed), nullptr);
    auto* recentre = new Recentre{reference};
    if (reference != nullptr)
        g_object_add_weak_pointer(G_OBJECT(reference),
                                  reinterpret_cast<gpointer*>(&recentre->reference));
    g_signal_connect_data(window, "map-event", G_CALLBACK(OnFramed), recentre, &ForgetRecentre,
                          GConnectFlags(0));
}

} // namespace

// What the user sees is each window with its frame: the frames are centred on each other. Before
// the window is on the screen its frame is the one its window manager promises, else taken to be
// as thick as its owner's (a window manager frames its windows alike); checked once framed.
void TvDialogBackendGtk::CenterOn(GtkWindow* window, GtkWindow* reference) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = MonitorOf(display, reference);
    if (monitor == nullptr)
        return;
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    // Some windows (the file chooser) take their size when realized.
    gtk_widget_realize(GTK_WIDGET(window));
    GtkRequisition natural{};
    gtk_widget_get_preferred_size(GTK_WIDGET(window), nullptr, &natural);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    width = std::max(width, natural.width);
    height = std::max(height, natural.height);
    if (gtk_window_get_resizable(window) && (width > work.width || height > work.height)) {
        // Larger than the screen, its buttons would be out of reach.
        width = std::min(width, work.width);
        height = std::min(height, work.height);
        gtk_window_resize(window, width, height);
    }
    const std::optional<Frame> owner =
        reference != nullptr && gtk_widget_get_visible(GTK_WIDGET(reference)) ? FrameOf(reference)
                                                                              : std::nullopt;
    const std::optional<Frame> own = FrameOf(window);
    const std::optional<Frame> promised = own ? std::nullopt : PromisedFrame(window);
    const Frame frame = own ? *own : promised ? *promised : owner.value_or(Frame{});
    const TvDlgRect target = owner ? owner->rect : Rect(work);
    const TvDlgRect placed = TvCenterRect(
        Rect(0, 0, width + frame.extraWidth, height + frame.extraHeight), target, Rect(work));
    // The frame's top-left corner goes there (the window's gravity is the north-west one).
    gtk_window_move(window, placed.left, placed.top);
    if (!own)
        RecentreWhenFramed(window, reference);
}

std::unique_ptr<TvDlgImpl> TvDialogBackendGtk::CreateDialog(TvDialog& owner, TvDlgModule module,
                                                            std::int32_t templateId,
                                                            TvWindowHandle parent) {
    return std::make_unique<TvDlgImplGtk>(owner, module, templateId, AsWindow(parent));
}

void TvDialogBackendGtk::CenterWindow(TvWindowHandle window, TvWindowHandle reference) {
    if (GtkWindow* native = AsWindow(window))
        CenterOn(native, AsWindow(reference));
}
