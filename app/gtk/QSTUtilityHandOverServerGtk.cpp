/*
 * Accepts hand-over connections in the main loop and answers each one. The listener's watch leads
 * to AcceptWaiting, which gives each connection a watch and a timer of its own; whichever ends it
 * first calls Drop, which cancels the other and frees the connection. Serve passes a complete
 * block to the shell and raises the window if the shell takes it.
 */
#include "app/gtk/QSTUtilityHandOverServerGtk.h"

#include <glib-unix.h>

#include <vector>

#include "app/IQSTUtilityWindowMessages.h"
#include "support/TvAppEventBlock.h"
#include "support/TvExternalApp.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace {

// An X server takes a raise from a program only with a time of its own; elsewhere "now".
guint32 PresentTime(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native != nullptr && GDK_IS_X11_WINDOW(native))
        return gdk_x11_get_server_time(native);
#endif
    return GDK_CURRENT_TIME;
}

// A modal dialog over the window, which must stay above it.
GtkWindow* DialogOver(GtkWindow* window) {
    // If several dialogs match, the last in GTK's list wins. Only the list itself is freed, as its
    // windows are not owned here.
    GtkWindow* dialog = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* candidate = GTK_WINDOW(item->data);
        if (candidate != window && gtk_window_get_transient_for(candidate) == window &&
            gtk_window_get_modal(candidate) && gtk_widget_get_visible(GTK_WIDGET(candidate)))
            dialog = candidate;
    }
    g_list_free(toplevels);
    return dialog;
}

} // namespace

TvStatus QSTUtilityHandOverServerGtk::Start(const std::string& path) {
    // Starting again first ends the earlier listener and its connections; if a later step fails,
    // the server stays stopped.
    Stop();
    std::string where = path;
    if (where.empty()) {
        const TvStatus status =
            TvHandOver::SocketPath(TvExternalApp::WindowClassOf(kTvKnownPrograms[0]), &where);
        if (TvFailed(status))
            return status;
    }
    const TvStatus status = m_listener.Listen(where);
    if (TvFailed(status))
        return status;
    m_listenerWatch = g_unix_fd_add(m_listener.GetDescriptor(), G_IO_IN, &OnListenerReady, this);
    return kTvOK;
}

void QSTUtilityHandOverServerGtk::Stop() {
    // Each Drop removes the front entry, so the loop ends. Sources go before the objects their
    // callbacks point to.
    while (!m_pending.empty())
        Drop(m_pending.front().get());
    if (m_listenerWatch != 0)
        g_source_remove(m_listenerWatch);
    m_listenerWatch = 0;
    m_listener.Close();
}

gboolean QSTUtilityHandOverServerGtk::OnListenerReady(gint, GIOCondition, gpointer self) {
    static_cast<QSTUtilityHandOverServerGtk*>(self)->AcceptWaiting();
    return G_SOURCE_CONTINUE;
}

// Accepts until Accept fails, so one wake-up takes in all the connections already queued.
void QSTUtilityHandOverServerGtk::AcceptWaiting() {
    for (;;) {
        auto pending = std::make_unique<Pending>();
        if (TvFailed(m_listener.Accept(&pending->connection)))
            return;
        // The size does not yet count the new connection: with eight held, the ninth is refused,
        // and its Pending is freed on continue.
        if (m_pending.size() >= kMaxConnections) {
            pending->connection.Answer(false);
            continue;
        }
        pending->server = this;
        // The list owns the Pending, but its address stays the same when the pointer moves, so
        // both callbacks can hold it.
        Pending* raw = pending.get();
        raw->watch = g_unix_fd_add(raw->connection.GetDescriptor(),
                                   static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                   &OnConnectionReady, raw);
        raw->timer = g_timeout_add(kConnectionTimeoutMs, &OnConnectionTimeout, raw);
        m_pending.push_back(std::move(pending));
    }
}

gboolean QSTUtilityHandOverServerGtk::OnConnectionReady(gint, GIOCondition, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (!pending->server->Serve(*pending))
        return G_SOURCE_CONTINUE;
    pending->watch = 0; // removed by returning G_SOURCE_REMOVE
    pending->server->Drop(pending);
    return G_SOURCE_REMOVE;
}

gboolean QSTUtilityHandOverServerGtk::OnConnectionTimeout(gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    // This timer ends by the return value, so it is zeroed to keep Drop from removing it a second
    // time.
    pending->timer = 0;
    pending->connection.Answer(false);
    pending->server->Drop(pending);
    return G_SOURCE_REMOVE;
}

bool QSTUtilityHandOverServerGtk::Serve(Pending& pending) {
    std::vector<std::uint8_t> block;
    const TvStatus status = pending.connection.Receive(&block);
    // The block is not complete yet: the connection stays, and its timer keeps running from the
    // moment it was accepted.
    if (status == kTvErrTimeout)
        return false;
    if (status == kTvErrCancelled) { // a probe: someone asked whether we run
        pending.connection.Close();
        return true;
    }
    // Only a result of exactly 1 from the shell counts as taken. A failed receive never reaches
    // the shell.
    const bool taken = TvSucceeded(status) && m_shell.OnCopyData(TvAppEventBlock::kCopyDataId,
                                                                 block.data(), block.size()) == 1;
    // The answer goes out before the window is raised, so the sender need not wait for that.
    pending.connection.Answer(taken);
    if (taken)
        Present();
    return true;
}

// Destroys the Pending, so callers must not touch it afterwards. A source id of 0 means there is
// nothing to remove.
void QSTUtilityHandOverServerGtk::Drop(Pending* pending) {
    if (pending->watch != 0)
        g_source_remove(pending->watch);
    if (pending->timer != 0)
        g_source_remove(pending->timer);
    m_pending.remove_if(
        [pending](const std::unique_ptr<Pending>& p) { return p.get() == pending; });
}

void QSTUtilityHandOverServerGtk::Present() {
    if (m_window == nullptr)
        return;
    gtk_window_deiconify(m_window);
    gtk_window_present_with_time(m_window, PresentTime(m_window));
    // Raised after the main window, so that the dialog ends up on top.
    if (GtkWindow* dialog = DialogOver(m_window))
        gtk_window_present_with_time(dialog, PresentTime(dialog));
}
