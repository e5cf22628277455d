/*
 * Passes logind's sleep signal on to the shell and holds a delay lock between sleeps. Start asks
 * for a bus connection without blocking; the finished request goes through Connected to Subscribe,
 * which registers OnSignal and asks for the lock. The lock is an open file descriptor in
 * m_inhibitor: closing it lets the system sleep, and a wake-up asks for a new one. The callbacks
 * carry a bare object pointer, so Stop has to cancel or remove what is pending before the object
 * goes.
 */
#include "app/gtk/QSTUtilitySleepListenerGtk.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "app/IQSTUtilityWindowMessages.h"
#include "support/TvTrace.h"

namespace {

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

} // namespace

void QSTUtilitySleepListenerGtk::Start(const std::string& busAddress) {
    Stop();
    m_cancellable = g_cancellable_new();
    if (busAddress.empty()) {
        g_bus_get(G_BUS_TYPE_SYSTEM, m_cancellable, &OnSystemBus, this);
        return;
    }
    // Without the message-bus flag GDBus would treat the other end as a plain peer and skip the
    // Hello call a bus demands first.
    g_dbus_connection_new_for_address(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, m_cancellable, &OnPrivateBus, this);
}

void QSTUtilitySleepListenerGtk::Stop() {
    if (m_cancellable != nullptr) {
        // A connection or a call still under way comes back cancelled, without us.
        g_cancellable_cancel(m_cancellable);
        g_clear_object(&m_cancellable);
    }
    // The queued idle holds this object's pointer, so it must not outlive the object.
    if (m_releaseIdle != 0)
        g_source_remove(m_releaseIdle);
    m_releaseIdle = 0;
    // Unsubscribing needs the connection, so it comes before the reference is dropped.
    if (m_subscription != 0)
        g_dbus_connection_signal_unsubscribe(m_connection, m_subscription);
    m_subscription = 0;
    g_clear_object(&m_connection);
    ReleaseInhibitor();
}

void QSTUtilitySleepListenerGtk::OnSystemBus(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &error);
    Connected(connection, error, self);
}

void QSTUtilitySleepListenerGtk::OnPrivateBus(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    Connected(connection, error, self);
}

void QSTUtilitySleepListenerGtk::Connected(GDBusConnection* connection, GError* error,
                                           gpointer self) {
    if (connection != nullptr) {
        static_cast<QSTUtilitySleepListenerGtk*>(self)->Subscribe(connection);
        return;
    }
    // Cancelled: Stop ran, and self may be gone.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        TraceFormat(kTvTraceNormal, "suspend and resume: no system bus (%s)\n",
                    error != nullptr ? error->message : "unknown");
    g_clear_error(&error);
}

void QSTUtilitySleepListenerGtk::Subscribe(GDBusConnection* connection) {
    // Keeps the reference that the finish call handed over; Stop gives it up.
    m_connection = connection;
    m_subscription = g_dbus_connection_signal_subscribe(
        connection, kLogin, kManager, "PrepareForSleep", kManagerPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &OnSignal, this, nullptr);
    TakeInhibitor();
}

void QSTUtilitySleepListenerGtk::OnSignal(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar*, GVariant* parameters,
                                          gpointer data) {
    auto* self = static_cast<QSTUtilitySleepListenerGtk*>(data);
    // g_variant_get demands a matching type, so a signal of another shape is dropped here.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        return;
    // A gboolean, not a bool: GLib writes an int-sized value through the pointer.
    gboolean sleeping = FALSE;
    g_variant_get(parameters, "(b)", &sleeping);
    if (sleeping) {
        self->m_shell.OnPowerBroadcast(kPowerSuspend);
        // After the event queue's wake-up, which runs at default priority, has handled it.
        if (self->m_releaseIdle == 0)
            self->m_releaseIdle = g_idle_add_full(G_PRIORITY_LOW, &OnSuspendHandled, self, nullptr);
    } else {
        self->m_shell.OnPowerBroadcast(kPowerResumeAutomatic);
        self->TakeInhibitor();
    }
}

gboolean QSTUtilitySleepListenerGtk::OnSuspendHandled(gpointer data) {
    auto* self = static_cast<QSTUtilitySleepListenerGtk*>(data);
    // Returning G_SOURCE_REMOVE ends the source, so the id is cleared to keep Stop from removing
    // it a second time.
    self->m_releaseIdle = 0;
    self->ReleaseInhibitor();
    return G_SOURCE_REMOVE;
}

void QSTUtilitySleepListenerGtk::TakeInhibitor() {
    // Only a lock already received counts here; a request still under way does not, so two can
    // overlap and OnInhibited has to sort them out.
    if (m_connection == nullptr || m_inhibitor >= 0)
        return;
    g_dbus_connection_call_with_unix_fd_list(
        m_connection, kLogin, kManagerPath, kManager, "Inhibit",
        g_variant_new("(ssss)", "sleep", "Tavrin QST Control",
                      "Closing the connection to the controller", "delay"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, m_cancellable, &OnInhibited,
        this);
}

void QSTUtilitySleepListenerGtk::OnInhibited(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source),
                                                                      &fds, result, &error);
    if (reply == nullptr) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (!cancelled)
            TraceFormat(kTvTraceNormal, "suspend and resume: no inhibitor lock (%s)\n",
                        error->message);
        g_error_free(error);
        return;
    }
    gint32 index = -1;
    // The reply carries an index into the descriptor list, not a descriptor: 0 means the list's
    // first entry. g_unix_fd_list_get returns a duplicate that belongs to us, so the list can go
    // while the lock stays held.
    g_variant_get(reply, "(h)", &index);
    const int fd = fds != nullptr ? g_unix_fd_list_get(fds, index, nullptr) : -1;
    g_variant_unref(reply);
    g_clear_object(&fds);
    auto* self = static_cast<QSTUtilitySleepListenerGtk*>(data);
    if (self->m_inhibitor >= 0 && fd >= 0)
        close(fd); // two requests crossed: one lock is enough
    else
        self->m_inhibitor = fd;
}

void QSTUtilitySleepListenerGtk::ReleaseInhibitor() {
    if (m_inhibitor >= 0)
        close(m_inhibitor);
    // With -1 a second call closes nothing; the old number may by then belong to another file.
    m_inhibitor = -1;
}
