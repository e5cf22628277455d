#include "support/gtk/TvDialogBackendGtk.h"

#include <algorithm>
#include <optional>

#include "support/TvDialogRules.h"
#include "support/gtk/TvDlgImplGtk.h"
#include "support/gtk/TvWindowFrameGtk.h"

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
    std::optional<Frame> promised;
    if (!own)
        if (const std::optional<TvWindowFrameGtk> f = TvGetWindowFrameGtk(window))
            promised = Frame{{}, f->Width(), f->Height()};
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
